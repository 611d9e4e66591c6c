/*
 * Turns a hex command into play samples: the text is framed, then silence, lead bits, framed bytes
 * and tail bits are appended to one play buffer as a square wave. Phase and sample fraction carry
 * over between bits and commands. Room is checked before the first sample is written, because the
 * bit writer checks nothing itself. Returned spans point into the object's own buffers, which the
 * next command overwrites.
 */
#include "reader/corva/CorvaF2FModulator.h"

#include <cmath>

namespace corva {

namespace {
// The angular factor of the tones; the reader was built against this value rather than an exact 2 pi.
constexpr double kTwoPi = 6.2831853;
constexpr size_t kLeadingSilence = 64;
constexpr size_t kTrailingOnes = 3;

size_t frameBits(size_t preamble, size_t frameBytes) { return preamble + 10 * frameBytes + kTrailingOnes; }
}  // namespace

CorvaF2FModulator::CorvaF2FModulator(Rate rate)
    : rate_(rate),
      sampleFrequency_(rate == Rate::F2F ? 16000 : 32000),
      commrate_(rate == Rate::F2F ? 1000 : 4000),
      frequency1_(rate == Rate::F2F ? 1000 : 4000),
      frequency0_(rate == Rate::F2F ? 2000 : 8000),
      playbuffer_(kPlayBufferSamples) {}

// Has to round just as SetOneBit does, since GetPlayData relies on this count to stay inside the
// buffer.
size_t CorvaF2FModulator::samplesFor(size_t bits) const {
    // Replays the fraction carry so the count is exact for the current state.
    double difference = difference_;
    size_t samples = kLeadingSilence;
    for (size_t i = 0; i < bits; ++i) {
        const double exact = double(sampleFrequency_) / commrate_ + difference;
        const auto count = size_t(exact);
        difference = exact - double(count);
        samples += count;
    }
    return samples;
}

// At F2F a bit takes 16 samples: 63936 / 16 = 3996 bits, less 103 for lead and tail, leaves 389
// bytes. At F2F4k it takes 8, which leaves 788.
size_t CorvaF2FModulator::maxFrameBytes() const {
    const size_t perBit = size_t(sampleFrequency_ / commrate_);
    const size_t bits = (kPlayBufferSamples - kLeadingSilence) / perBit;
    return (bits - count1_ - kTrailingOnes) / 10;
}

std::span<const uint8_t> CorvaF2FModulator::MakeCmd(std::string_view hex) {
    const auto variant = rate_ == Rate::F2F ? FrameVariant::F2F : FrameVariant::F2F4k;
    auto length = CorvaAudioFrame::MakeCmd(variant, hex, cmd1_);
    if (!length) return {};
    cmdlen1_ = *length;
    return {cmd1_.data(), cmdlen1_};
}

std::span<const int16_t> CorvaF2FModulator::GetCmdData(std::string_view hex) {
    auto frame = MakeCmd(hex);
    if (frame.empty()) return {};
    return GetPlayData(frame);
}

std::span<const int16_t> CorvaF2FModulator::GetPlayData(fnd::ByteView frame) {
    if (samplesFor(frameBits(count1_, frame.size())) > playbuffer_.size()) return {};
    playbufferPos_ = 0;
    for (size_t i = 0; i < kLeadingSilence; ++i) playbuffer_[playbufferPos_++] = 0;
    for (int i = 0; i < count1_; ++i) SetOneBit(1);
    for (uint8_t byte : frame) {
        SetOneBit(0);
        // 0x6D goes out as start bit 0, then 1 0 1 1 0 1 1 0, then stop bit 1.
        for (int k = 0; k < 8; ++k) SetOneBit((byte >> k) & 1);
        SetOneBit(1);
    }
    for (size_t i = 0; i < kTrailingOnes; ++i) SetOneBit(1);
    return {playbuffer_.data(), playbufferPos_};
}

void CorvaF2FModulator::SetOneBit(int bit) {
    const double fs = sampleFrequency_;
    const double carried = difference_;
    const double exact = fs / commrate_ + difference_;
    const int count = int(exact);
    difference_ = exact - count;
    const double w = (bit ? frequency1_ : frequency0_) * kTwoPi;
    for (int j = 0; j < count; ++j) {
        // The previous bit already advanced the phase by its leftover fraction, so the first step
        // is shorter by that much. With the step after the loop, a bit advances the phase by w /
        // commrate_ in all: one turn for a 1, two for a 0.
        phase_ += j == 0 ? w * (1 - carried) / fs : w / fs;
        const int level = int(std::sin(phase_) * 32760);
        playbuffer_[playbufferPos_++] = level > 0 ? 32767 : -32767;
    }
    phase_ += w * difference_ / fs;
}

}  // namespace corva
