/*
 * Converts between mono 16-bit samples and interleaved 16-bit frames. Bytes are placed and read
 * singly, so neither the host's byte order nor the buffer's alignment matters.
 */
#include "platform/device/AudioTypes.h"

namespace dev {

void writeSamples(const StreamFormat& format, std::span<const int16_t> mono, void* data) noexcept {
    auto* out = static_cast<uint8_t*>(data);
    const bool big = format.formatFlags & kFormatFlagIsBigEndian;
    const uint32_t channels = format.channelsPerFrame;
    for (size_t i = 0; i < mono.size(); ++i) {
        uint16_t v = uint16_t(mono[i]);
        for (uint32_t c = 0; c < channels; ++c) {
            // With two channels, channel 1 of frame 3 starts at byte (3 * 2 + 1) * 2 = 14.
            uint8_t* p = out + (i * channels + c) * 2;
            p[big ? 0 : 1] = uint8_t(v >> 8);
            p[big ? 1 : 0] = uint8_t(v & 0xFF);
        }
    }
}

void readLeftChannel(const StreamFormat& format, const void* data, std::span<int16_t> mono) noexcept {
    auto* in = static_cast<const uint8_t*>(data);
    const bool big = format.formatFlags & kFormatFlagIsBigEndian;
    const uint32_t channels = format.channelsPerFrame;
    // The span sets the frame count, so data must hold mono.size() * channels * 2 bytes.
    for (size_t i = 0; i < mono.size(); ++i) {
        const uint8_t* p = in + i * channels * 2;
        mono[i] = int16_t(big ? (uint16_t(p[0]) << 8 | p[1]) : (uint16_t(p[1]) << 8 | p[0]));
    }
}

}  // namespace dev
