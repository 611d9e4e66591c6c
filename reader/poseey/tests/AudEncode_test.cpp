/*
 * Checks how audencode_encode_old turns a byte frame into 16-bit samples, from sample counts and
 * exact waveform to a full round trip. A frame of n bytes fills 1409 + 128 x n samples; the call
 * returns one less than that, or 0 when the buffer is too short. The earlier tests inspect the
 * samples directly, while the last one hands them to the simulated reader and compares the bytes
 * that come back.
 */
#include "reader/poseey/AudEncode.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sim/readers/poseey/PhoneCodeReader.h"

namespace poseey {
namespace {

constexpr size_t kCommandBuffer = 10240;  // the command layer's sample buffer

TEST(AudEncode, SampleCountsAndBufferFit) {
    struct Case {
        size_t bytes;
        size_t returned;
    };
    // Counts computed independently: 1 + 16 x (32 + 8 + 8 + 20 + 8n) + 320 written, lowest bit cleared.
    const Case kCases[] = {{0, 1408}, {1, 1536}, {10, 2688}, {68, 10112}};
    std::vector<int16_t> out(kCommandBuffer + 1000, 7);
    for (const auto& c : kCases) {
        fnd::Bytes frame(c.bytes, 0xA5);
        // 7 is neither silence nor a wave level, so a sample still holding 7 was not written by
        // this case.
        std::fill(out.begin(), out.end(), int16_t{7});
        EXPECT_EQ(audencode_encode_old(frame, std::span(out).first(kCommandBuffer)), c.returned) << c.bytes;
        // The written count is one more than the returned one, and nothing beyond it is touched.
        const size_t written = audencode_written_samples(c.bytes);
        EXPECT_EQ(written, c.returned + 1);
        EXPECT_EQ(out[written - 1], 0);
        EXPECT_EQ(out[written], 7);
    }
}

TEST(AudEncode, FrameThatDoesNotFitWritesNothing) {
    std::vector<int16_t> out(kCommandBuffer, 7);
    fnd::Bytes frame(69, 0x00);  // needs 10241 samples
    EXPECT_EQ(audencode_encode_old(frame, out), 0u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 7; }));
    // An exact fit is accepted.
    std::vector<int16_t> exact(audencode_written_samples(3));
    EXPECT_EQ(audencode_encode_old(fnd::Bytes(3, 1), exact), exact.size() - 1);
    // 3 bytes write 1793 samples and return 1792. A buffer of 1792 is refused, so buffers must be
    // sized by audencode_written_samples, not by the returned count.
    std::vector<int16_t> shortBy1(exact.size() - 1);
    EXPECT_EQ(audencode_encode_old(fnd::Bytes(3, 1), shortBy1), 0u);
}

TEST(AudEncode, LayoutOfPreambleByteAndTail) {
    std::vector<int16_t> out(kCommandBuffer);
    const fnd::Bytes frame{0x01};
    ASSERT_EQ(audencode_encode_old(frame, out), 1536u);
    const std::vector<int16_t> one = {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767,
                                      -32767, -32767, -32767, -32767, -32767, -32767, -32767, -32767};
    const std::vector<int16_t> zero = {32767, 32767, 32767, 32767, -32767, -32767, -32767, -32767,
                                       32767, 32767, 32767, 32767, -32767, -32767, -32767, -32767};
    // Sample 0 is a lone zero, so cell k starts at 1 + 16 x k; cell 48, the first data bit, covers
    // samples 769 to 784.
    auto cellAt = [&](size_t index) { return std::vector<int16_t>(out.begin() + 1 + 16 * index, out.begin() + 17 + 16 * index); };
    EXPECT_EQ(out[0], 0);
    for (size_t k = 0; k < 32; ++k) EXPECT_EQ(cellAt(k), one) << k;
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(cellAt(32 + 2 * k), zero);
        EXPECT_EQ(cellAt(33 + 2 * k), one);
    }
    for (size_t k = 40; k < 48; ++k) EXPECT_EQ(cellAt(k), one) << k;
    // 0x01, least significant bit first, no start or stop bit: a 1 then seven 0s.
    EXPECT_EQ(cellAt(48), one);
    for (size_t k = 49; k < 56; ++k) EXPECT_EQ(cellAt(k), zero) << k;
    for (size_t k = 56; k < 76; ++k) EXPECT_EQ(cellAt(k), one) << k;
    for (size_t s = 1 + 16 * 76; s < 1 + 16 * 96; ++s) EXPECT_EQ(out[s], 0) << s;
}

TEST(AudEncode, RoundTripsFramesUpToTheBufferLimit) {
    std::mt19937 rng(12);
    std::vector<int16_t> out(kCommandBuffer);
    for (size_t n = 0; n <= 68; ++n) {
        fnd::Bytes frame(n);
        for (auto& b : frame) b = static_cast<uint8_t>(rng());
        // With n = 2 the last assignment overwrites the 0xFF, leaving 9B 00; n = 0 and n = 1 keep
        // their random content.
        if (n > 1) frame[0] = 0x9B, frame[1] = 0xFF, frame[n - 1] = 0x00;  // edges of all ones and all zeros
        const size_t count = audencode_encode_old(frame, out);
        ASSERT_GT(count, 0u) << n;
        const auto decoded = testing::readPhoneCode(std::span(out).first(count));
        ASSERT_TRUE(decoded.has_value()) << n;
        EXPECT_EQ(fnd::toHex(*decoded), fnd::toHex(frame)) << n;
    }
}

}  // namespace
}  // namespace poseey
