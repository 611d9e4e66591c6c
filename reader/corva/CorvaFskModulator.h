#pragma once
// Modulator of the FSK modem: 1200 bit/s at 16000 samples/s, a 1 bit as a 1200 Hz sine and a 0 bit as a
// 2200 Hz sine, phase-continuous across bits and frames. Command frames carry the 4-byte MAC under the
// reader protocol's key, which the caller supplies. Samples go into a buffer preallocated at construction.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CorvaAudioFrame.h"

namespace corva {

class CorvaFskModulator {
public:
    static constexpr int kSampleFrequency = 16000;
    static constexpr size_t kPlayBufferSamples = 64001;

    explicit CorvaFskModulator(fnd::ByteView macKey);

    // Builds the command frame of hex text and modulates it. Empty when the text is not hex, the key is
    // unusable, or the frame does not fit the frame or play buffer; the phase is then left untouched.
    std::span<const int16_t> GetCmdData(std::string_view hex);
    // 'M', length (payload + 4), payload with the zero padding of 496 to 503 hex characters, MAC, XOR.
    std::span<const uint8_t> MakeCmd(std::string_view hex);
    // 160 pairs of a 0 and a 1 bit, 80 one-bits, every byte as a 0 start bit, 8 data bits least
    // significant first and a 1 stop bit, then three 1 bits; no leading silence.
    std::span<const int16_t> GetPlayData(fnd::ByteView frame);

    // Largest frame, in bytes, whose samples fit the play buffer.
    size_t maxFrameBytes() const;

private:
    size_t samplesFor(size_t bits) const;
    void SetOneBit(int bit);

    fnd::Bytes macKey_;
    double difference_ = 0.0;
    double phase_ = 0.0;
    std::array<uint8_t, CorvaAudioFrame::kMaxFrame> cmd1_{};
    size_t cmdlen1_ = 0;
    std::vector<int16_t> playbuffer_;
    size_t pbpos_ = 0;
};

}  // namespace corva
