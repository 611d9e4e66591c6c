#pragma once
// Reply signals of a Corva reader on the audio jack, made without the phone-side modem code: reply frames,
// their bits, the square-wave F2F and 4k bursts (8 samples a bit at 8000 or 32000 samples/s) and the
// continuous-phase FSK burst at 8000 samples/s. The simulated reader answers with them, and the modem
// tests use them as independent generators.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "sim/channel/AudioChannel.h"

namespace sim::corva_signal {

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
    GaussianNoise source(seed);
    fnd::Bytes out(count);
    for (auto& b : out) b = uint8_t(source.nextBits());
    return out;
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
    out.reserve(bits.size() * 8);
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
    out.reserve(total);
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

}  // namespace sim::corva_signal
