/*
 * Exercises the channel through pass and the noise generator directly. The tests cover
 * independence from block boundaries, the effect of drift and gain on length and level, and the
 * noise statistics together with 16-bit clipping. Expected values come either from a second object
 * with the same seed or from arithmetic on the settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "sim/channel/AudioChannel.h"

namespace {

std::vector<int16_t> sine(size_t n, double hz, double rate, double amplitude) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = int16_t(std::lround(amplitude * std::sin(2 * 3.14159265358979323846 * hz * double(i) / rate)));
    return out;
}

TEST(AudioChannel, AnyBlockSplitGivesTheSameOutput) {
    sim::ChannelConfig config;
    config.gain = 0.5;
    config.noiseSigma = 100;
    config.dcOffset = 300;
    config.invert = true;
    config.lowPassHz = 5000;
    config.drift = 0.02;
    config.delaySamples = 17;
    config.dropoutEvery = 1000;
    config.dropoutLength = 10;
    auto input = sine(20000, 1000, 44100, 20000);

    // Both channels copy the same seed and draw noise once per output sample, so the noise lines
    // up however the input is cut.
    sim::AudioChannel whole(config);
    auto expected = whole.pass(input);

    sim::AudioChannel pieces(config);
    std::vector<int16_t> got;
    size_t at = 0;
    for (size_t n : sim::randomSplits(input.size(), 7, 700)) {
        auto part = pieces.pass(std::span<const int16_t>(input).subspan(at, n));
        got.insert(got.end(), part.begin(), part.end());
        at += n;
    }
    EXPECT_EQ(got, expected);
}

TEST(AudioChannel, DriftChangesTheLengthAndGainTheLevel) {
    struct Case { double drift; double gain; size_t length; double peak; };
    const Case cases[] = {
        {0.0, 1.0, 44100, 10000},
        {0.02, 0.5, 43236, 5000},   // 44100 / 1.02
        {-0.02, 2.0, 45000, 20000}, // 44100 / 0.98
    };
    for (const auto& c : cases) {
        sim::ChannelConfig config;
        config.drift = c.drift;
        config.gain = c.gain;
        sim::AudioChannel channel(config);
        // At 441 Hz and 44100 samples per second a period is 100 samples, so sample 25 lands on
        // the crest and the undrifted peak is exact. The 1 % tolerance leaves room for
        // interpolation flattening the crest.
        auto out = channel.pass(sine(44100, 441, 44100, 10000));
        EXPECT_NEAR(double(out.size()), double(c.length), 2.0) << c.drift;
        int peak = 0;
        for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
        EXPECT_NEAR(peak, c.peak, c.peak * 0.01) << c.drift;
    }
}

TEST(AudioChannel, NoiseIsSeededGaussianAndOutputClipsTo16Bits) {
    sim::GaussianNoise a(42), b(42);
    double sum = 0, sumSq = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        double x = a.next();
        EXPECT_EQ(x, b.next());
        sum += x;
        sumSq += x * x;
    }
    // The mean of 20000 unit draws has a standard error of about 0.007, so 0.03 is a little over
    // four of them; the fixed seed makes the result repeatable.
    EXPECT_NEAR(sum / n, 0.0, 0.03);
    EXPECT_NEAR(std::sqrt(sumSq / n), 1.0, 0.03);

    sim::ChannelConfig config;
    config.gain = 4.0;
    config.dcOffset = -1000;
    sim::AudioChannel channel(config);
    auto out = channel.pass(std::vector<int16_t>{20000, -20000, 100});
    // Gain comes before offset, and clipping last: 20000 becomes 79000 and -20000 becomes -81000,
    // both clipped, while 100 becomes 400 - 1000 = -600.
    EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768, -600}));
}

}  // namespace
