// Manchester decoder throughput as a real-time factor: samples decoded per second divided by 44,100, for
// an idle line (low noise) and a line carrying replies back to back, with one decoder and with the two
// decoders the audio unit runs on the same samples.
#include <benchmark/benchmark.h>

#include <vector>

#include "reader/zenta/engine/AE1_DecoderController.h"
#include "reader/zenta/engine/tests/AE1_TestSignals.h"
#include "sim/channel/AudioChannel.h"

namespace {

using namespace zenta;
using namespace zenta::testsignals;

constexpr size_t kBlock = 512;  // a typical capture callback

std::vector<int16_t> idleLine() {
    sim::ChannelConfig config;
    config.noiseSigma = 40;
    sim::AudioChannel channel(config);
    return channel.pass(std::vector<int16_t>(44100, 0));
}

// Replies at the given rate, one after another, with noise.
std::vector<int16_t> busyLine(double rate) {
    fnd::Bytes frame(64);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 37 + 11);
    std::vector<int16_t> signal;
    while (signal.size() < 44100) append(signal, manchesterSignal(rate, replyBytes(frame), 512, 200));
    sim::ChannelConfig config;
    config.gain = 0.2;
    config.noiseSigma = 100;
    sim::AudioChannel channel(config);
    return channel.pass(signal);
}

void run(benchmark::State& state, const std::vector<int16_t>& samples, std::vector<AE1_DecoderController*> decoders) {
    size_t frames = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < samples.size(); at += kBlock) {
            const auto block = std::span<const int16_t>(samples).subspan(at, std::min(kBlock, samples.size() - at));
            for (auto* d : decoders) {
                d->decodeSignal(block);
                while (!d->getSignalResult().empty()) ++frames;
            }
        }
    }
    state.counters["realtime_x"] =
        benchmark::Counter(double(samples.size()) * double(state.iterations()) / 44100.0, benchmark::Counter::kIsRate);
    state.counters["frames"] = double(frames) / double(state.iterations());
}

void BM_DecoderIdle(benchmark::State& state) {
    static const auto samples = idleLine();
    AE1_DecoderController decoder;
    decoder.SetDataRate(4000);
    decoder.setDecodeMethod_EndDetectBySlience();
    run(state, samples, {&decoder});
}
BENCHMARK(BM_DecoderIdle);

void BM_DecoderActive(benchmark::State& state) {
    const double rate = double(state.range(0));
    const auto samples = busyLine(rate);
    AE1_DecoderController decoder;
    decoder.SetDataRate(rate);
    decoder.setDecodeMethod_EndDetectBySlience();
    run(state, samples, {&decoder});
}
BENCHMARK(BM_DecoderActive)->Arg(2000)->Arg(4000)->Arg(7350);

void BM_TwoDecoders(benchmark::State& state) {
    const auto samples = state.range(0) ? busyLine(7350) : idleLine();
    AE1_DecoderController at7350, at4000;
    at7350.SetDataRate(7350);
    at4000.SetDataRate(4000);
    for (auto* d : {&at7350, &at4000}) d->setDecodeMethod_EndDetectBySlience();
    run(state, samples, {&at7350, &at4000});
}
BENCHMARK(BM_TwoDecoders)->ArgName("busy")->Arg(0)->Arg(1);

}  // namespace
