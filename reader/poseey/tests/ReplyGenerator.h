#pragma once
// Test-side model of the reader's transmitter, written from the bit code alone and independent of the
// decoders: it lays out half-wave lengths (alternating sign, with optional seeded +-1 sample jitter per
// half-wave) and renders them as a square wave. Channel effects come from sim::AudioChannel.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace poseey::testing {

class ReplyGenerator {
public:
    explicit ReplyGenerator(uint64_t seed = 1, int jitter = 0, int16_t amplitude = 20000)
        : state_(seed), jitter_(jitter), amplitude_(amplitude) {}

    // The 9 bits of a byte, least significant first, with the even-parity bit (optionally flipped).
    static std::vector<int> byteBits(uint8_t byte, bool flipParity = false) {
        std::vector<int> bits;
        int ones = 0;
        for (int k = 0; k < 8; ++k) {
            bits.push_back((byte >> k) & 1);
            ones += bits.back();
        }
        bits.push_back((ones % 2) ^ (flipParity ? 1 : 0));
        return bits;
    }

    void silence(size_t samples) { out_.insert(out_.end(), samples, int16_t{0}); }
    void halfWave(int length) {
        length += draw();
        for (int i = 0; i < length; ++i) out_.push_back(positive_ ? amplitude_ : static_cast<int16_t>(-amplitude_));
        positive_ = !positive_;
    }
    void halfWaves(int length, size_t count) {
        for (size_t i = 0; i < count; ++i) halfWave(length);
    }

    // Reader -> phone reply at 44100 samples/s: a head tone of 14-sample half-waves, the frame with every
    // bit one period (7 + 7 for a 1, 14 + 14 for a 0), and a closing run of 1 bits.
    void reply(fnd::ByteView frame, size_t headHalfWaves = 200, size_t closingOnes = 20, int flipParityOf = -1) {
        halfWaves(14, headHalfWaves);
        for (size_t i = 0; i < frame.size(); ++i)
            for (int bit : byteBits(frame[i], static_cast<int>(i) == flipParityOf)) halfWaves(bit ? 7 : 14, 2);
        halfWaves(7, 2 * closingOnes);
    }

    // Calibration reply at 44100 samples/s: a 1 kHz head (22-sample half-waves), then the bytes with a 0
    // bit as one 22-sample half-wave and a 1 bit as two 11-sample ones, then more 1 kHz tone.
    void caliReply(fnd::ByteView bytes, size_t headHalfWaves = 100, size_t tailHalfWaves = 60, int lastHeadHalfWave = 22) {
        halfWaves(22, headHalfWaves - 1);
        halfWave(lastHeadHalfWave);
        for (uint8_t byte : bytes)
            for (int bit : byteBits(byte)) {
                if (bit) halfWaves(11, 2);
                else halfWave(22);
            }
        halfWaves(22, tailHalfWaves);
    }

    const std::vector<int16_t>& samples() const { return out_; }
    std::vector<int16_t> take() { return std::move(out_); }

private:
    int draw() {
        if (jitter_ == 0) return 0;
        state_ += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return static_cast<int>(z % (2 * jitter_ + 1)) - jitter_;
    }

    uint64_t state_;
    int jitter_;
    int16_t amplitude_;
    bool positive_ = true;
    std::vector<int16_t> out_;
};

// A reader reply frame: 0x5B, serial, n, code, status, data, XOR of everything before.
inline fnd::Bytes replyFrame(uint8_t serial, uint8_t code, uint8_t status, fnd::ByteView data) {
    fnd::Bytes f{0x5B, serial, static_cast<uint8_t>(data.size() + 2), code, status};
    f.insert(f.end(), data.begin(), data.end());
    uint8_t x = 0;
    for (uint8_t b : f) x ^= b;
    f.push_back(x);
    return f;
}

}  // namespace poseey::testing
