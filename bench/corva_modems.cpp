// Corva audio modems: each demodulator's speed as a multiple of real time (seconds of captured audio
// decoded per second), over a reply followed by as much silence, over steady loud noise, and for FSK over
// a steady tone that never yields a decision level; and the modulators' speed likewise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "reader/corva/CorvaF2F4kDemodulator.h"
#include "reader/corva/CorvaF2FDemodulator.h"
#include "reader/corva/CorvaF2FModulator.h"
#include "reader/corva/CorvaFskDemodulator.h"
#include "reader/corva/CorvaFskModulator.h"
#include "sim/channel/AudioChannel.h"

namespace {

// Times the audio modems on synthetic signals. For a demodulator, replyFrame's bytes are modulated
// and capture turns them into about two seconds of channel output, or ignores them for noise or a
// tone. runDemodulator then feeds that capture to the demodulator in 0.2 s blocks. The signal is
// built before the timed loop, so only demodulation is measured. One demodulator serves all
// iterations, so its state runs on from the end of one pass into the start of the next. The enum's
// values arrive as benchmark arguments and are cast back to Signal.
enum Signal { Reply = 0, Noise = 1, Tone = 2 };

// The frame is 0x6D, a two-byte big-endian payload length, the payload and an XOR check over
// everything before it, so the XOR of a whole frame is zero. A payload of 200 gives the length
// bytes 00 C8 and a frame of 204 bytes. The length field holds at most 65535.
fnd::Bytes replyFrame(size_t payload) {
    fnd::Bytes frame{0x6D, uint8_t(payload >> 8), uint8_t(payload & 0xFF)};
    for (size_t i = 0; i < payload; ++i) frame.push_back(uint8_t(i * 37 + 11));
    uint8_t check = 0;
    for (uint8_t b : frame) check ^= b;
    frame.push_back(check);
    return frame;
}

const fnd::Bytes kMacKey(8, 0x5A);  // any key: the MAC's value does not change the timing

// Halves the sample rate by keeping the even indexes, without filtering: the modulator's 16000 Hz
// output becomes the 8000 Hz that the F2F and FSK captures are declared to have. An odd count
// keeps its last sample, so five samples give three.
std::vector<int16_t> everyOther(std::span<const int16_t> in) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < in.size(); i += 2) out.push_back(in[i]);
    return out;
}

// About two seconds of capture at the modem's rate.
std::vector<int16_t> capture(Signal signal, double rate, std::vector<int16_t> reply) {
    sim::ChannelConfig config;
    config.sampleRate = rate;
    const auto total = size_t(2 * rate);
    std::vector<int16_t> clean(total, 0);
    if (signal == Reply) {
        config.gain = 0.3;
        config.noiseSigma = 100;
        // Cuts the reply to half the capture at most, which guarantees the silence after it and
        // keeps the copy inside clean. At 8000 Hz that is 8000 of 16000 samples; a shorter reply
        // is not lengthened.
        reply.resize(std::min(reply.size(), total / 2));
        std::copy(reply.begin(), reply.end(), clean.begin());
    } else if (signal == Noise) {
        // clean stays all zero here, so the channel's output is noise alone and the reply argument
        // goes unused.
        config.noiseSigma = 12000;
    } else {
        // At 8000 Hz one period of the 1200 Hz tone spans about 6.7 samples. The peak of 20000
        // stays inside the int16_t range.
        for (size_t i = 0; i < total; ++i) clean[i] = int16_t(20000 * std::sin(2 * M_PI * 1200 * double(i) / rate));
    }
    sim::AudioChannel channel(config);
    return channel.pass(clean);
}

// One iteration passes the whole capture through step in order, block by block; the last block is
// shorter when the size is not a multiple of block. Both block sizes in use last 0.2 s: 1600
// samples at 8000 Hz and 6400 at 32000 Hz. rate must be the rate of samples, or the reported speed
// is scaled wrongly.
template <class Step>
void runDemodulator(benchmark::State& state, const std::vector<int16_t>& samples, size_t block, double rate,
                    Step step) {
    for (auto _ : state) {
        for (size_t at = 0; at < samples.size(); at += block) step(std::span(samples).subspan(at, std::min(block, samples.size() - at)));
    }
    // Seconds of audio over all iterations, which kIsRate divides by the elapsed time. With 16000
    // samples at 8000 Hz, 100 iterations are 200 s of audio; done in 0.5 s, they report 400.
    state.counters["xRealTime"] =
        benchmark::Counter(double(samples.size()) * double(state.iterations()) / rate, benchmark::Counter::kIsRate);
}

void BM_F2FDemodulator(benchmark::State& state) {
    corva::CorvaF2FModulator modulator;
    const auto samples = capture(Signal(state.range(0)), 8000, everyOther(modulator.GetPlayData(replyFrame(200))));
    corva::CorvaF2FDemodulator demodulator;
    runDemodulator(state, samples, 1600, 8000, [&](std::span<const int16_t> block) {
        demodulator.inputsample(block);
        benchmark::DoNotOptimize(demodulator.getsamples());
    });
}
BENCHMARK(BM_F2FDemodulator)->ArgName("signal")->Arg(Reply)->Arg(Noise);

void BM_F2F4kDemodulator(benchmark::State& state) {
    corva::CorvaF2FModulator modulator(corva::CorvaF2FModulator::Rate::F2F4k);
    const auto reply = modulator.GetPlayData(replyFrame(200));
    // The 4k modulator's output is already at 32000 Hz, so it goes in without everyOther. The
    // braces copy it into the vector type that capture takes.
    const auto samples = capture(Signal(state.range(0)), 32000, {reply.begin(), reply.end()});
    corva::CorvaF2F4kDemodulator demodulator;
    runDemodulator(state, samples, 6400, 32000, [&](std::span<const int16_t> block) {
        demodulator.inputsample(block);
        // getsamples has to come before GetFskData, since it works on the block just put in. Its
        // result is not tested here, unlike in the FSK benchmark.
        demodulator.getsamples();
        benchmark::DoNotOptimize(demodulator.GetFskData());
    });
}
BENCHMARK(BM_F2F4kDemodulator)->ArgName("signal")->Arg(Reply)->Arg(Noise);

void BM_FskDemodulator(benchmark::State& state) {
    corva::CorvaFskModulator modulator(kMacKey);
    const auto samples = capture(Signal(state.range(0)), 8000, everyOther(modulator.GetPlayData(replyFrame(200))));
    corva::CorvaFskDemodulator demodulator;
    runDemodulator(state, samples, 1600, 8000, [&](std::span<const int16_t> block) {
        demodulator.inputsample(block);
        // Data is fetched only after getsamples returns 2, so noise and the tone cost just the
        // search unless something decodes.
        if (demodulator.getsamples() == 2) benchmark::DoNotOptimize(demodulator.GetFskData());
    });
}
BENCHMARK(BM_FskDemodulator)->ArgName("signal")->Arg(Reply)->Arg(Noise)->Arg(Tone);

// A 64-byte command, framed and modulated.
template <class Modulator>
void runModulator(benchmark::State& state, Modulator& modulator, double rate) {
    const std::string command(128, '3');
    size_t samples = 0;
    for (auto _ : state) {
        const auto out = modulator.GetCmdData(command);
        // Summed over all iterations, so the counter below does not multiply by the iteration
        // count as runDemodulator's does.
        samples += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(double(samples) / rate, benchmark::Counter::kIsRate);
}

void BM_F2FModulator(benchmark::State& state) {
    corva::CorvaF2FModulator modulator(state.range(0) ? corva::CorvaF2FModulator::Rate::F2F4k
                                                      : corva::CorvaF2FModulator::Rate::F2F);
    // The rate must follow the modulator chosen above, because it converts the sample count into
    // seconds.
    runModulator(state, modulator, state.range(0) ? 32000 : 16000);
}
BENCHMARK(BM_F2FModulator)->ArgName("fourK")->Arg(0)->Arg(1);

void BM_FskModulator(benchmark::State& state) {
    corva::CorvaFskModulator modulator(kMacKey);
    runModulator(state, modulator, 16000);
}
BENCHMARK(BM_FskModulator);

}  // namespace
