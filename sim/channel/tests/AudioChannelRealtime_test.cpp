/*
 * Checks the caller-supplied-buffer path of AudioChannel and its restart. Both tests compare a
 * channel's output, sample for sample, with that of a freshly built channel given the same input,
 * so state that is lost or left over between calls shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "sim/channel/AudioChannel.h"

namespace sim {
namespace {

std::vector<int16_t> ramp(size_t n) {
    std::vector<int16_t> s(n);
    // The subtraction wraps in size_t, and the narrowing cast brings it back: i = 0 gives -10000.
    // The result is a sawtooth from -10000 to at most 9999.
    for (size_t i = 0; i < n; ++i) s[i] = int16_t((i * 37) % 20000 - 10000);
    return s;
}

// The allocation-free form gives what the allocating form gives, over any split, and never writes past
// its stated bound.
TEST(AudioChannelRealtime, PassIntoMatchesPassOverAnySplit) {
    const auto input = ramp(5000);
    for (double drift : {0.0, 0.013, -0.3, 0.3}) {
        ChannelConfig config{.gain = 0.7, .noiseSigma = 40, .lowPassHz = 3000, .drift = drift, .delaySamples = 17,
                             .dropoutEvery = 700, .dropoutLength = 5, .seed = 9};
        AudioChannel whole(config);
        const auto expected = whole.pass(input);

        AudioChannel split(config);
        split.reserve(257);
        std::vector<int16_t> got, out(2000);
        size_t offset = 0;
        for (size_t n : randomSplits(input.size(), 5, 257)) {
            std::span<const int16_t> block(input.data() + offset, n);
            size_t bound = split.maxOutput(n);
            ASSERT_LE(bound, out.size());
            // The span is cut to exactly the stated bound, so passInto's size check is exercised
            // at its limit.
            size_t written = split.passInto(block, std::span<int16_t>(out.data(), bound));
            ASSERT_LE(written, bound);
            got.insert(got.end(), out.begin(), out.begin() + std::ptrdiff_t(written));
            offset += n;
        }
        EXPECT_EQ(got, expected) << drift;
    }
}

TEST(AudioChannelRealtime, RestartBeginsTheStreamAgainAtTheNewRate) {
    ChannelConfig config{.gain = 0.5, .lowPassHz = 1000, .drift = 0.01, .delaySamples = 30, .sampleRate = 44100};
    AudioChannel channel(config);
    const auto input = ramp(3000);
    channel.pass(input);
    channel.restart(8000);
    ChannelConfig fresh = config;
    fresh.sampleRate = 8000;
    // Exact equality needs noiseSigma at 0 here, because restart does not rewind the noise
    // sequence.
    EXPECT_EQ(channel.pass(input), AudioChannel(fresh).pass(input));
    std::vector<int16_t> small(10);
    EXPECT_THROW(channel.passInto(input, small), std::length_error);
}

}  // namespace
}  // namespace sim
