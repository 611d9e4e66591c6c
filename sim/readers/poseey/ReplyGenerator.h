#pragma once
// Model of the reader's transmitter, written from the bit code alone and independent of the decoders: it
// lays out half-waves (alternating sign, with optional seeded jitter of the edges) and renders them as a
// square wave. Channel effects come from sim::AudioChannel. Within reserved capacity it allocates nothing,
// so the simulated reader renders with it on its real-time thread.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace poseey::testing {

class ReplyGenerator {
public:
    explicit ReplyGenerator(uint64_t seed = 1, int jitter = 0, int16_t amplitude = 20000)
        : state_(seed), jitter_(jitter), amplitude_(amplitude) {}

    // The 9 bits of a byte, least significant first, with the even-parity bit (optionally flipped).
    static std::array<int, 9> byteBits(uint8_t byte, bool flipParity = false) {
        std::array<int, 9> bits{};
        int ones = 0;
        for (int k = 0; k < 8; ++k) {
            bits[size_t(k)] = (byte >> k) & 1;
            ones += bits[size_t(k)];
        }
        bits[8] = (ones % 2) ^ (flipParity ? 1 : 0);
        return bits;
    }

    void silence(size_t samples) {
        out_.insert(out_.end(), samples, int16_t{0});
        ideal_ += static_cast<double>(samples);
        edge_ += static_cast<long>(samples);
    }
    // One half-wave of nominal `length`. With jitter, every edge moves by up to half a sample either way
    // before rounding, so a length varies by +-1 sample while the timing does not drift.
    void halfWave(int length) {
        ideal_ += length;
        const long edge = std::lround(ideal_ + (jitter_ ? draw() * jitter_ : 0.0));
        const long n = std::max(1L, edge - edge_);
        edge_ += n;
        out_.insert(out_.end(), static_cast<size_t>(n), positive_ ? amplitude_ : static_cast<int16_t>(-amplitude_));
        positive_ = !positive_;
    }
    void halfWaves(int length, size_t count) {
        for (size_t i = 0; i < count; ++i) halfWave(length);
    }

    // Reader -> phone reply: a head tone of long half-waves, the frame with every bit one period (two short
    // half-waves for a 1, two long ones for a 0), and a closing run of 1 bits. At 44100 samples/s the
    // half-waves are 7 and 14 samples; other rates scale them.
    void setReplyTiming(int shortHalf, int longHalf) {
        short_ = shortHalf;
        long_ = longHalf;
    }
    // `bent` replaces the two half-waves of chosen bits, as a distorted channel might.
    struct BentBit {
        size_t byte;
        int bit;
        int a, b;
    };
    void reply(fnd::ByteView frame, size_t headHalfWaves = 200, size_t closingOnes = 20, int flipParityOf = -1,
               std::span<const BentBit> bent = {}) {
        halfWaves(long_, headHalfWaves);
        for (size_t i = 0; i < frame.size(); ++i) {
            const auto bits = byteBits(frame[i], static_cast<int>(i) == flipParityOf);
            for (int k = 0; k < 9; ++k) {
                auto it = std::find_if(bent.begin(), bent.end(), [&](const BentBit& x) { return x.byte == i && x.bit == k; });
                if (it != bent.end()) {
                    halfWave(it->a);
                    halfWave(it->b);
                } else {
                    halfWaves(bits[k] ? short_ : long_, 2);
                }
            }
        }
        halfWaves(short_, 2 * closingOnes);
    }

    // Calibration reply: a 1 kHz head, then the bytes with a 0 bit as one long half-wave and a 1 bit as two
    // short ones, then more 1 kHz tone. The half-waves are 11 and 22 samples at 44100 samples/s (the
    // default), 4 and 8 at 16000, 2 and 4 at 8000. A head half-wave length of 0 means the long one. `bent`
    // replaces a bit's half-waves (b = 0: a single half-wave).
    void setCaliTiming(int shortHalf, int longHalf) {
        caliShort_ = shortHalf;
        caliLong_ = longHalf;
    }
    void caliReply(fnd::ByteView bytes, size_t headHalfWaves = 100, size_t tailHalfWaves = 60, int lastHeadHalfWave = 0,
                   int headHalfWave = 0, std::span<const BentBit> bent = {}) {
        halfWaves(headHalfWave ? headHalfWave : caliLong_, headHalfWaves - 1);
        halfWave(lastHeadHalfWave ? lastHeadHalfWave : caliLong_);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto bits = byteBits(bytes[i]);
            for (int k = 0; k < 9; ++k) {
                auto it = std::find_if(bent.begin(), bent.end(), [&](const BentBit& x) { return x.byte == i && x.bit == k; });
                if (it != bent.end()) {
                    halfWave(it->a);
                    if (it->b) halfWave(it->b);
                } else if (bits[k]) {
                    halfWaves(caliShort_, 2);
                } else {
                    halfWave(caliLong_);
                }
            }
        }
        halfWaves(caliLong_, tailHalfWaves);
    }

    void reserve(size_t samples) { out_.reserve(samples); }
    size_t capacity() const { return out_.capacity(); }
    // Drops what was rendered (keeping the capacity) and starts the timing afresh.
    void restart() noexcept {
        out_.clear();
        ideal_ = 0;
        edge_ = 0;
        positive_ = true;
    }

    const std::vector<int16_t>& samples() const { return out_; }
    std::vector<int16_t> take() { return std::move(out_); }

private:
    // Uniform in [-0.5, 0.5), from splitmix64.
    double draw() {
        state_ += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) / 9007199254740992.0 - 0.5;
    }

    uint64_t state_;
    int jitter_;
    int16_t amplitude_;
    bool positive_ = true;
    int short_ = 7, long_ = 14;
    int caliShort_ = 11, caliLong_ = 22;
    double ideal_ = 0;  // where the next edge belongs
    long edge_ = 0;     // where the last edge was placed
    std::vector<int16_t> out_;
};

// A reader reply frame: 0x5B, serial, n, code, status, data, XOR of everything before.
inline fnd::Bytes replyFrame(uint8_t serial, uint8_t code, uint8_t status, fnd::ByteView data) {
    fnd::Bytes f(data.size() + 5);
    f[0] = 0x5B;
    f[1] = serial;
    f[2] = static_cast<uint8_t>(data.size() + 2);
    f[3] = code;
    f[4] = status;
    std::copy(data.begin(), data.end(), f.begin() + 5);
    uint8_t x = 0;
    for (uint8_t b : f) x ^= b;
    f.push_back(x);
    return f;
}

}  // namespace poseey::testing
