// Real-time factor of the Poseey decoders on 0.2 s recorder blocks (8820 samples at 44100 Hz): each
// iteration decodes one block; "x_realtime" is seconds of audio decoded per second of CPU time. The
// decoding runs on the application's main thread, so a block should take well under 2 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "reader/poseey/AudDecode.h"
#include "reader/poseey/AudEncode.h"
#include "reader/poseey/ComCali.h"
#include "sim/readers/poseey/ReplyGenerator.h"
#include "sim/channel/AudioChannel.h"

namespace {

constexpr size_t kBlock = 8820;

// About 10 s of recording: replies with gaps (or back to back), through a noisy channel.
std::vector<int16_t> recording(bool backToBack) {
    poseey::testing::ReplyGenerator g(7, 1);
    const fnd::Bytes frame =
        poseey::testing::replyFrame(3, 0x03, 0, fnd::fromHex("31323334353637383930313233343536373839303132333435363738").value());
    while (g.samples().size() < 441000) {
        if (!backToBack) g.silence(20000);
        g.reply(frame);
    }
    sim::ChannelConfig cfg;
    cfg.gain = 0.5;
    cfg.noiseSigma = 300;
    cfg.lowPassHz = 15000;
    sim::AudioChannel channel(cfg);
    auto out = channel.pass(g.samples());
    out.resize(out.size() / kBlock * kBlock);
    return out;
}

void report(benchmark::State& state) {
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / 44100.0, benchmark::Counter::kIsRate);
}

void BM_ReplyDecoder(benchmark::State& state) {
    const auto audio = recording(state.range(0) != 0);
    poseey::AudDecode decoder;
    decoder.decode_init(10240, 44100);
    uint8_t out[256];
    size_t pos = 0, frames = 0;
    for (auto _ : state) {
        size_t len = 0;
        if (decoder.decode(std::span(audio).subspan(pos, kBlock), out, &len) == poseey::AudDecode::kFrame) ++frames;
        pos = (pos + kBlock) % audio.size();
    }
    benchmark::DoNotOptimize(frames);
    state.counters["frames"] = static_cast<double>(frames);
    report(state);
}
BENCHMARK(BM_ReplyDecoder)->Arg(0)->Arg(1)->ArgName("back_to_back");

void BM_CalibrationDecoder(benchmark::State& state) {
    // A 1 kHz burst that passes every stage, then silence; the calibration restarts when it ends.
    poseey::testing::ReplyGenerator g(3, 1);
    g.silence(4000);
    g.caliReply(fnd::fromHex("5B000137001B").value(), 100, 60);
    g.silence(kBlock * 4 - g.samples().size() % kBlock);
    const auto audio = g.take();
    poseey::ComCali cali;
    cali.decode_init(20480, 44100);
    size_t pos = 0;
    for (auto _ : state) {
        uint8_t outcome = 0;
        size_t len = 0;
        if (cali.decode(std::span(audio).subspan(pos, kBlock), &outcome, &len) == 1) {
            state.PauseTiming();
            cali.decode_init(20480, 44100);
            pos = audio.size() - kBlock;
            state.ResumeTiming();
        }
        pos = (pos + kBlock) % audio.size();
    }
    report(state);
}
BENCHMARK(BM_CalibrationDecoder);

void BM_Encoder68Bytes(benchmark::State& state) {
    const fnd::Bytes frame(68, 0x5A);
    std::vector<int16_t> out(10240);
    for (auto _ : state) benchmark::DoNotOptimize(poseey::audencode_encode_old(frame, out));
}
BENCHMARK(BM_Encoder68Bytes);

}  // namespace
