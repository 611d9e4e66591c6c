#pragma once
// Test helpers shared by the modem tests: reply frames, independent reply generators that do not share
// code with the modulators, the simulated channel and block-by-block decoding.
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CorvaF2F4kDemodulator.h"
#include "reader/corva/CorvaF2FDemodulator.h"
#include "reader/corva/CorvaFskDemodulator.h"
#include "sim/channel/AudioChannel.h"

namespace corva::testing {

// 'm', big-endian length, data, XOR check byte.
inline fnd::Bytes replyFrame(fnd::ByteView data) {
    fnd::Bytes frame;
    frame.reserve(data.size() + 4);
    frame.push_back(0x6D);
    frame.push_back(uint8_t(data.size() >> 8));
    frame.push_back(uint8_t(data.size() & 0xFF));
    frame.insert(frame.end(), data.begin(), data.end());
    uint8_t check = 0;
    for (uint8_t b : frame) check ^= b;
    frame.push_back(check);
    return frame;
}

inline fnd::Bytes randomBytes(size_t count, uint64_t seed) {
    sim::GaussianNoise source(seed);
    fnd::Bytes out(count);
    for (auto& b : out) b = uint8_t(source.nextBits());
    return out;
}

// A payload length for grid rows marked kRandomLength: drawn from the row's seed, 0 to 380.
inline constexpr size_t kRandomLength = SIZE_MAX;
inline size_t payloadLength(size_t payload, uint64_t seed) {
    return payload == kRandomLength ? size_t(sim::GaussianNoise(seed).nextBits() % 381) : payload;
}

// The bits of a frame as the reader sends them: preamble of 1 bits (or alternating pairs), each byte as
// start bit, 8 data bits least significant first and stop bit, then three 1 bits.
inline std::vector<int> frameBits(fnd::ByteView frame, size_t alternatingPairs, size_t ones) {
    std::vector<int> bits;
    for (size_t i = 0; i < alternatingPairs; ++i) {
        bits.push_back(0);
        bits.push_back(1);
    }
    bits.insert(bits.end(), ones, 1);
    for (uint8_t byte : frame) {
        bits.push_back(0);
        for (int k = 0; k < 8; ++k) bits.push_back((byte >> k) & 1);
        bits.push_back(1);
    }
    bits.insert(bits.end(), 3, 1);
    return bits;
}

// Square wave at 8 samples per bit (F2F at 8000 Hz, 4k at 32000 Hz): a 1 bit is 4 high and 4 low
// samples, a 0 bit 2 high, 2 low, 2 high, 2 low.
inline std::vector<int16_t> squareBits(const std::vector<int>& bits, int amplitude) {
    std::vector<int16_t> out;
    for (int bit : bits) {
        const int half = bit ? 4 : 2;
        for (int i = 0; i < 8; ++i) out.push_back(int16_t(((i / half) % 2 == 0) ? amplitude : -amplitude));
    }
    return out;
}

inline std::vector<int16_t> squareReply(fnd::ByteView frame, int amplitude) {
    std::vector<int16_t> out(64, 0);
    const auto wave = squareBits(frameBits(frame, 0, 100), amplitude);
    out.insert(out.end(), wave.begin(), wave.end());
    return out;
}

// Continuous-phase FSK reply at 8000 Hz: 1200 bit/s, 1200 Hz for a 1 bit, 2200 Hz for a 0 bit.
inline std::vector<int16_t> fskReply(fnd::ByteView frame, double amplitude) {
    const auto bits = frameBits(frame, 160, 80);
    const double samplesPerBit = 8000.0 / 1200.0;
    const auto total = size_t(double(bits.size()) * samplesPerBit);
    std::vector<int16_t> out;
    double phase = 0;
    for (size_t n = 0; n < total; ++n) {
        const int bit = bits[std::min(bits.size() - 1, size_t(double(n) / samplesPerBit))];
        phase += 2 * M_PI * (bit ? 1200.0 : 2200.0) / 8000.0;
        out.push_back(int16_t(std::lround(amplitude * std::sin(phase))));
    }
    return out;
}

inline std::vector<int16_t> decimate2(std::span<const int16_t> in) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < in.size(); i += 2) out.push_back(in[i]);
    return out;
}

inline std::vector<int16_t> padded(std::vector<int16_t> signal, size_t before, size_t after) {
    signal.insert(signal.begin(), before, 0);
    signal.insert(signal.end(), after, 0);
    return signal;
}

inline std::vector<int16_t> throughChannel(std::span<const int16_t> signal, const sim::ChannelConfig& config) {
    sim::AudioChannel channel(config);
    return channel.pass(signal);
}

// Noise sigma for a signal-to-noise ratio, given the signal's RMS level.
inline double sigmaFor(double signalRms, double snrDb) { return signalRms / std::pow(10.0, snrDb / 20.0); }

// Block sizes: random up to maxBlock with a seed, else maxBlock each.
inline std::vector<size_t> blockSizes(size_t total, size_t maxBlock, uint64_t seed) {
    if (seed) return sim::randomSplits(total, seed, maxBlock);
    std::vector<size_t> splits;
    for (size_t at = 0; at < total; at += maxBlock) splits.push_back(std::min(maxBlock, total - at));
    return splits;
}

// Feeds the samples block by block and returns every frame delivered.
inline std::vector<fnd::Bytes> decodeAll(CorvaF2FDemodulator& demod, std::span<const int16_t> samples,
                                         size_t maxBlock, uint64_t seed = 0) {
    std::vector<fnd::Bytes> frames;
    size_t at = 0;
    for (size_t size : blockSizes(samples.size(), maxBlock, seed)) {
        if (!demod.inputsample(samples.subspan(at, size))) return frames;
        at += size;
        if (demod.getsamples() == CorvaF2FDemodulator::DECODEOK) frames.emplace_back(demod.result().begin(), demod.result().end());
    }
    return frames;
}

inline std::vector<fnd::Bytes> decodeAll(CorvaF2F4kDemodulator& demod, std::span<const int16_t> samples,
                                         size_t maxBlock, uint64_t seed = 0) {
    std::vector<fnd::Bytes> frames;
    size_t at = 0;
    for (size_t size : blockSizes(samples.size(), maxBlock, seed)) {
        if (!demod.inputsample(samples.subspan(at, size))) return frames;
        at += size;
        demod.getsamples();
        if (demod.GetFskData() == CorvaF2F4kDemodulator::DECODEOK) frames.emplace_back(demod.result().begin(), demod.result().end());
    }
    // Capture goes on: later blocks take the records still queued, one each.
    for (int state; (state = demod.GetFskData()) != -1;)
        if (state == CorvaF2F4kDemodulator::DECODEOK) frames.emplace_back(demod.result().begin(), demod.result().end());
    return frames;
}

inline std::vector<fnd::Bytes> decodeAll(CorvaFskDemodulator& demod, std::span<const int16_t> samples,
                                         size_t maxBlock, uint64_t seed = 0) {
    std::vector<fnd::Bytes> frames;
    size_t at = 0;
    for (size_t size : blockSizes(samples.size(), maxBlock, seed)) {
        if (!demod.inputsample(samples.subspan(at, size))) return frames;
        at += size;
        if (demod.getsamples() == 2) {
            auto frame = demod.GetFskData();
            frames.emplace_back(frame.begin(), frame.end());
        }
    }
    return frames;
}

}  // namespace corva::testing
