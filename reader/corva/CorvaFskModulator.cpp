/*
 * Turns a framed command into samples: a dry run counts what the frame needs, then the bits are
 * written one by one into a reused buffer. The fraction of a sample left over by a bit is carried
 * into the next, and so is the sine phase, even between frames. A returned span is overwritten
 * when the next frame is built.
 */
#include "reader/corva/CorvaFskModulator.h"

#include <cmath>

namespace corva {

namespace {
constexpr double kBitRate = 1200;
constexpr double kOmega1 = 7539.816;   // 1200 Hz
constexpr double kOmega0 = 13822.996;  // 2200 Hz
constexpr double kAmplitude = 32760;
constexpr size_t kAlternatingPairs = 160;
constexpr size_t kLeadingOnes = 80;
constexpr size_t kTrailingOnes = 3;

size_t frameBits(size_t frameBytes) { return 2 * kAlternatingPairs + kLeadingOnes + 10 * frameBytes + kTrailingOnes; }
}  // namespace

CorvaFskModulator::CorvaFskModulator(fnd::ByteView macKey)
    : macKey_(macKey.begin(), macKey.end()), playbuffer_(kPlayBufferSamples) {}

// Repeats the arithmetic of SetOneBit from the current difference_ without changing it, so the
// count matches what will be written. A bit lasts 13.33 samples and takes 13 or 14.
size_t CorvaFskModulator::samplesFor(size_t bits) const {
    double difference = difference_;
    size_t samples = 0;
    for (size_t i = 0; i < bits; ++i) {
        const double exact = kSampleFrequency / kBitRate + difference;
        const auto count = size_t(exact);
        difference = exact - double(count);
        samples += count;
    }
    return samples;
}

// A frame of n bytes takes 403 + 10n bits: 439 bytes need about 63907 samples and fit, 440 need
// about 64040 and do not.
size_t CorvaFskModulator::maxFrameBytes() const {
    size_t bytes = 0;
    while (samplesFor(frameBits(bytes + 1)) <= kPlayBufferSamples) ++bytes;
    return bytes;
}

std::span<const uint8_t> CorvaFskModulator::MakeCmd(std::string_view hex) {
    auto length = CorvaAudioFrame::MakeCmd(FrameVariant::Fsk, hex, cmd1_, macKey_);
    if (!length) return {};
    cmdlen1_ = *length;
    return {cmd1_.data(), cmdlen1_};
}

std::span<const int16_t> CorvaFskModulator::GetCmdData(std::string_view hex) {
    auto frame = MakeCmd(hex);
    if (frame.empty()) return {};
    return GetPlayData(frame);
}

std::span<const int16_t> CorvaFskModulator::GetPlayData(fnd::ByteView frame) {
    // Must precede the first bit, because SetOneBit writes without a bounds check and moves the
    // phase.
    if (samplesFor(frameBits(frame.size())) > playbuffer_.size()) return {};
    pbpos_ = 0;
    for (size_t i = 0; i < kAlternatingPairs; ++i) {
        SetOneBit(0);
        SetOneBit(1);
    }
    for (size_t i = 0; i < kLeadingOnes; ++i) SetOneBit(1);
    for (uint8_t byte : frame) {
        SetOneBit(0);
        for (int k = 0; k < 8; ++k) SetOneBit((byte >> k) & 1);
        SetOneBit(1);
    }
    for (size_t i = 0; i < kTrailingOnes; ++i) SetOneBit(1);
    return {playbuffer_.data(), pbpos_};
}

void CorvaFskModulator::SetOneBit(int bit) {
    const double fs = kSampleFrequency;
    const double carried = difference_;
    const double exact = fs / kBitRate + difference_;
    const int count = int(exact);
    difference_ = exact - count;
    const double w = bit ? kOmega1 : kOmega0;
    for (int j = 0; j < count; ++j) {
        // The previous bit already advanced the phase by the carried fraction at its own
        // frequency; the first sample adds the remainder at the new one.
        phase_ += j == 0 ? w * (1 - carried) / fs : w / fs;
        playbuffer_[pbpos_++] = int16_t(int(std::sin(phase_) * kAmplitude));
    }
    phase_ += w * difference_ / fs;
}

}  // namespace corva
