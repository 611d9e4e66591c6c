// Waveform generator: commands built per second (a 64-byte frame at the common bit rates and in the
// frequency-shift mode) and render throughput of the player as a real-time factor (frames per second
// divided by 44,100).
#include <benchmark/benchmark.h>

#include <vector>

#include "reader/zenta/engine/AE1_CommandGenerator.h"
#include "reader/zenta/engine/tests/AE1_TestSignals.h"

namespace {

using namespace zenta;

fnd::Bytes command() {
    fnd::Bytes frame(64);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 53 + 7);
    return frame;
}

void BM_BuildCommand(benchmark::State& state) {
    const double rate = double(state.range(0));
    const int mode = int(state.range(1));
    const auto frame = command();
    AE1_CommandGenerator generator;
    generator.setCmdOutputFrequency(rate);
    const int length = testsignals::manchesterLength(rate, frame.size());
    for (auto _ : state) generator.GenerateTone_Command(frame, length, mode);
    state.counters["commands_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildCommand)->Args({3000, 0})->Args({7350, 0})->Args({11025, 0})->Args({3000, 4});

void BM_Render(benchmark::State& state) {
    const int code = int(state.range(0));
    // A long command, so that the waveform itself is rendered; it is started again when it has played out.
    fnd::Bytes frame;
    for (int i = 0; i < 16; ++i) {
        const auto part = command();
        frame.insert(frame.end(), part.begin(), part.end());
    }
    AE1_CommandGenerator generator;
    generator.setAudioCallbackCode(code);
    generator.setCmdOutputFrequency(3000);
    const int length = testsignals::manchesterLength(3000, frame.size());
    generator.GenerateTone_Command(frame, length);
    std::vector<uint8_t> out(512 * 4);
    for (auto _ : state) {
        generator.playerCallbackHandler(512, out);
        benchmark::DoNotOptimize(out.data());
        if (generator.totalPlayedPackage() * 2 > length) generator.GenerateTone_Command(frame, length);
    }
    state.counters["realtime_x"] =
        benchmark::Counter(512.0 * double(state.iterations()) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Render)->ArgName("code")->Arg(1)->Arg(3)->Arg(4)->Arg(5)->Arg(6);

void BM_RenderTone(benchmark::State& state) {
    AE1_CommandGenerator generator;
    generator.setAudioCallbackCode(int(state.range(0)));
    generator.GenerateTone_Frequency(1000, 3600);
    std::vector<uint8_t> out(512 * 4);
    for (auto _ : state) {
        generator.playerCallbackHandler(512, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime_x"] =
        benchmark::Counter(512.0 * double(state.iterations()) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTone)->ArgName("code")->Arg(4)->Arg(6);

}  // namespace
