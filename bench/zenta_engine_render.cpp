// The audio unit's render work per cycle (two decoders on the captured samples, the generator filling the
// stereo output) against the cycle's real-time budget: realtime_x is the audio seconds rendered per
// second, so 1 means the cycle takes all of its N / 44,100 s; the frames decoded are read between cycles.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/device/AudioTypes.h"
#include "reader/zenta/engine/AE1_AudioPlayerAndRecorder.h"
#include "reader/zenta/engine/AE1_CommandGenerator.h"
#include "reader/zenta/engine/tests/AE1_TestSignals.h"
#include "sim/channel/AudioChannel.h"

namespace {

using namespace zenta;
using namespace zenta::testsignals;

// A second of noisy line carrying 7350 bit/s replies back to back.
std::vector<int16_t> busyLine() {
    fnd::Bytes frame(64);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 37 + 11);
    std::vector<int16_t> signal;
    while (signal.size() < 44100) append(signal, manchesterSignal(7350, replyBytes(frame), 512, 200));
    sim::ChannelConfig config;
    config.gain = 0.2;
    config.noiseSigma = 100;
    sim::AudioChannel channel(config);
    return channel.pass(signal);
}

void BM_RenderCycle(benchmark::State& state) {
    static const auto line = busyLine();
    const size_t frames = size_t(state.range(0));
    AE1_CommandGenerator generator;
    generator.setAudioCallbackCode(3);
    generator.setCmdOutputFrequency(3000);
    const fnd::Bytes command(32, 0x5A);
    AE1_AudioPlayerAndRecorder unit;
    unit.SetCommandGenerator(&generator);
    unit.SetDataRate(7350, 4000);
    unit.setDecodeMethod_EndDetectBySlience();
    std::vector<uint8_t> output(frames * 4);
    dev::AudioBufferList list;
    list.buffers[0] = {2, uint32_t(output.size()), output.data()};

    size_t at = 0, cycles = 0, replies = 0;
    for (auto _ : state) {
        if (at + frames > line.size()) {
            at = 0;
            generator.GenerateTone_Command(command, manchesterLength(3000, command.size()));
        }
        unit.decodeAndPlay(std::span<const int16_t>(line).subspan(at, frames), &list);
        benchmark::DoNotOptimize(output.data());
        // The engine reads each reply soon after its end notice; an empty read costs one atomic load.
        while (!unit.getSignalResult().empty()) ++replies;
        at += frames;
        ++cycles;
    }
    state.counters["realtime_x"] =
        benchmark::Counter(double(cycles * frames) / 44100.0, benchmark::Counter::kIsRate);
    state.counters["replies_per_s"] = double(replies) * 44100.0 / double(cycles * frames);
}
BENCHMARK(BM_RenderCycle)->ArgName("N")->Arg(256)->Arg(512)->Arg(1024);

}  // namespace
