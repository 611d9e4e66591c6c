#pragma once
// Modulator of the F2F modem and of its four-times-faster 4k variant: each bit is one period of a square
// wave at the bit rate (1) or two periods at twice the bit rate (0), phase-continuous across bits and
// frames. Samples go into a buffer preallocated at construction; modulating allocates nothing.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CorvaAudioFrame.h"

namespace corva {

class CorvaF2FModulator {
public:
    enum class Rate {
        F2F,    // 1000 bit/s at 16000 samples/s, tones 1000 and 2000 Hz
        F2F4k,  // 4000 bit/s at 32000 samples/s, tones 4000 and 8000 Hz
    };
    static constexpr size_t kPlayBufferSamples = 64000;

    explicit CorvaF2FModulator(Rate rate = Rate::F2F);

    // Builds the command frame of hex text and modulates it. Empty when the text is not hex or the frame
    // does not fit the frame or play buffer; the modulator's phase is then left untouched.
    std::span<const int16_t> GetCmdData(std::string_view hex);
    // Builds the command frame (the 4k variant carries no zero padding). Empty on the same refusals.
    std::span<const uint8_t> MakeCmd(std::string_view hex);
    // Modulates frame bytes: 64 samples of silence, 100 one-bits, every byte as a 0 start bit, 8 data bits
    // least significant first and a 1 stop bit, then three 1 bits. Empty when the play buffer is too small.
    std::span<const int16_t> GetPlayData(fnd::ByteView frame);

    int sampleFrequency() const { return sampleFrequency_; }
    // Largest frame, in bytes, whose samples fit the play buffer.
    size_t maxFrameBytes() const;

private:
    size_t samplesFor(size_t bits) const;
    void SetOneBit(int bit);

    Rate rate_;
    int sampleFrequency_;
    int commrate_;
    int frequency1_;
    int frequency0_;
    int count1_ = 100;
    double difference_ = 0.01;  // fraction of a sample carried from one bit to the next
    double phase_ = 0.0;
    std::array<uint8_t, CorvaAudioFrame::kMaxFrame> cmd1_{};
    size_t cmdlen1_ = 0;
    std::vector<int16_t> playbuffer_;
    size_t playbufferPos_ = 0;
};

}  // namespace corva
