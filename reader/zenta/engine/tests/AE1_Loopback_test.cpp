// The generator's Manchester commands played through a simulated audio channel into the decoder, as the
// reader's replies arrive: routine C03's data channel, decoded in silence mode at the same bit rate.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reader/zenta/engine/AE1_DecoderController.h"
#include "reader/zenta/engine/tests/AE1_TestSignals.h"
#include "sim/channel/AudioChannel.h"

namespace zenta {
namespace {

using namespace testsignals;

// At 44,100 samples per second a bit lasts 22.05, 14.7, 11.025 and 6 samples. Three of the rates
// therefore put bit edges between samples, and 7350 leaves just three samples for a half bit.
constexpr double kRates[] = {2000, 3000, 4000, 7350};

// Feeds the samples in random block sizes, as capture callbacks deliver them.
std::vector<fnd::Bytes> decode(AE1_DecoderController& controller, std::span<const int16_t> samples, uint64_t seed) {
    size_t at = 0;
    // The splits must add up to the whole input, since the running offset is the only thing that
    // keeps the blocks joined without gap or overlap.
    for (size_t n : sim::randomSplits(samples.size(), seed, 600)) {
        controller.decodeSignal(samples.subspan(at, n));
        at += n;
    }
    std::vector<fnd::Bytes> frames;
    // Reading stops at the first empty result. The controller's store holds three frames, and once
    // a fourth has overwritten one the next read is empty, so this helper suits signals of at most
    // three frames.
    for (auto f = controller.getSignalResult(); !f.empty(); f = controller.getSignalResult()) frames.push_back(f);
    return frames;
}

// A new controller for each call keeps reception state from leaking between runs; both settings
// are made before the first block.
std::vector<fnd::Bytes> decodeAt(double rate, std::span<const int16_t> samples, uint64_t seed) {
    AE1_DecoderController controller;
    controller.SetDataRate(rate);
    controller.setDecodeMethod_EndDetectBySlience();
    return decode(controller, samples, seed);
}

std::vector<int16_t> through(const sim::ChannelConfig& config, std::span<const int16_t> signal) {
    sim::AudioChannel channel(config);
    auto out = channel.pass(signal);
    // Let the channel's tail (delay, resampling) drain with silence.
    const std::vector<int16_t> silence(600, 0);
    // The silence must pass through the same channel object, which still holds the end of the
    // signal. At the slowest rate, 2,000 bit/s, 600 samples are about 27 bit periods, which also
    // covers the silence that ends a frame.
    append(out, channel.pass(silence));
    return out;
}

TEST(AE1_Loopback, FramesSurviveRatesBlockSizesAndChannelConditions) {
    struct Condition {
        std::string name;
        sim::ChannelConfig channel;
    };
    // A positive drift stands for a fast sender, a negative one for a slow sender: 0.03 shortens
    // an 11.025-sample bit to about 10.7 samples.
    auto cfg = [](double gain, double noise, double dc, double drift, bool invert = false, double lowPass = 0) {
        sim::ChannelConfig c;
        c.gain = gain;
        c.noiseSigma = noise;
        c.dcOffset = dc;
        c.drift = drift;
        c.invert = invert;
        c.lowPassHz = lowPass;
        return c;
    };
    const Condition kConditions[] = {
        {"clean", cfg(1.0, 0, 0, 0)},
        {"gain 0.3, noise 150", cfg(0.3, 150, 0, 0)},
        {"gain 0.02, noise 150", cfg(0.02, 150, 0, 0)},
        {"DC offset", cfg(0.5, 50, 2000, 0)},
        {"sender 3 % fast", cfg(1.0, 0, 0, 0.03)},
        {"sender 3 % slow", cfg(1.0, 0, 0, -0.03)},
        {"sender 2 % fast, gain 0.02, noise 150", cfg(0.02, 150, 0, 0.02)},
        {"sender 2 % slow, gain 0.02, noise 150", cfg(0.02, 150, 0, -0.02)},
        {"inverted, low-pass 15 kHz", cfg(0.2, 100, 0, 0, true, 15000)},
    };
    // These sizes go into making the signal; the receiving side is split separately at random.
    // With four rates and nine conditions they give 216 runs.
    constexpr size_t kBlocks[] = {1, 64, 471, 512, 1024, 4096};
    // The fixed seed makes the runs repeatable. Each run draws three numbers, for noise, delay and
    // splitting, so adding or moving a condition changes the draws of the runs after it.
    std::mt19937_64 random(20261212);
    for (double rate : kRates) {
        for (size_t b = 0; b < std::size(kBlocks); ++b) {
            const auto signal = manchesterSignal(rate, replyBytes(kReplyFrame), kBlocks[b]);
            for (const auto& condition : kConditions) {
                SCOPED_TRACE(testing::Message() << rate << " bit/s, blocks of " << kBlocks[b] << ", "
                                                << condition.name);
                // A copy, so that the seed and delay of one run do not stay in the table.
                auto config = condition.channel;
                config.seed = random();
                config.delaySamples = random() % 3000;  // leading silence
                const auto received = through(config, signal);
                // The comparison is with a list of exactly one frame, so a false extra frame fails
                // as well as a lost one.
                EXPECT_EQ(decodeAt(rate, received, random()), std::vector<fnd::Bytes>{kReplyFrame});
            }
        }
    }
}

TEST(AE1_Loopback, BackToBackFramesComeOutInOrder) {
    // The bytes mix both edge spacings: alternating bits as in 0x55 give edges a whole bit apart,
    // runs of equal bits as in 0x00 and 0xFF give edges half a bit apart.
    const fnd::Bytes second = {0x55, 0xAA, 0x00, 0xFF, 0x0F, 0xF0, 0x81, 0x7E, 0x33};
    for (double rate : kRates) {
        SCOPED_TRACE(rate);
        std::vector<int16_t> signal;
        // Each reply is followed by just over six bit periods of silence, the least that ends a frame.
        const size_t gap = size_t(6.5 * 44100.0 / rate);
        // The gap is cut to whole samples: 71 at 4,000 bit/s, about 6.4 bit periods, and 39 at
        // 7,350, exactly 6.5.
        append(signal, manchesterSignal(rate, replyBytes(kReplyFrame), 512, gap));
        append(signal, manchesterSignal(rate, replyBytes(second), 512, gap));
        sim::ChannelConfig config;
        config.gain = 0.1;
        config.noiseSigma = 100;
        config.seed = uint64_t(rate);
        EXPECT_EQ(decodeAt(rate, through(config, signal), 5), (std::vector<fnd::Bytes>{kReplyFrame, second}));
    }
}

TEST(AE1_Loopback, TwoDecodersOnTheSameSamplesEachTakeTheirOwnRate) {
    const fnd::Bytes fast = {0x15, 0x02, 0x00, 0x00, 0x7F, 0x80};
    const fnd::Bytes slow = {0xF1, 0x03, 0x01, 0x02, 0x03};
    std::vector<int16_t> signal(1000, 0);
    append(signal, manchesterSignal(7350, replyBytes(fast)));
    append(signal, manchesterSignal(4000, replyBytes(slow)));
    sim::ChannelConfig config;
    config.gain = 0.05;
    config.noiseSigma = 120;
    config.seed = 42;
    const auto received = through(config, signal);

    AE1_DecoderController at7350, at4000;
    at7350.SetDataRate(7350);
    at4000.SetDataRate(4000);
    // The list holds pointers because a braced list of the controllers would copy them and leave
    // the originals in length mode.
    for (auto* c : {&at7350, &at4000}) c->setDecodeMethod_EndDetectBySlience();
    size_t at = 0;
    for (size_t n : sim::randomSplits(received.size(), 9, 1024)) {
        const auto block = std::span<const int16_t>(received).subspan(at, n);
        at7350.decodeSignal(block);
        at4000.decodeSignal(block);
        at += n;
    }
    // Each decoder also hears the other's reply. The one at 4,000 has to pick up its frame after a
    // signal at the wrong rate, and neither may make a second frame out of foreign edges.
    EXPECT_EQ(at7350.getSignalResult(), fast);
    EXPECT_TRUE(at7350.getSignalResult().empty());
    EXPECT_EQ(at4000.getSignalResult(), slow);
    EXPECT_TRUE(at4000.getSignalResult().empty());
}

TEST(AE1_Loopback, QuietInputGivesNoFrame) {
    for (double rate : kRates) {
        for (double noise : {0.0, 150.0}) {
            SCOPED_TRACE(testing::Message() << rate << " bit/s, noise " << noise);
            sim::ChannelConfig config;
            config.noiseSigma = noise;
            // The offset comes with the noisy case only, so that the other case is pure silence.
            // It is half the starting threshold of 300 that the decoder tests check.
            config.dcOffset = noise > 0 ? 150 : 0;
            config.seed = 77;
            const auto received = through(config, std::vector<int16_t>(44100, 0));
            EXPECT_TRUE(decodeAt(rate, received, 3).empty());
            // The same samples also go through the default mode, which uses other rules to end a
            // frame.
            AE1_DecoderController lengthMode;
            lengthMode.SetDataRate(rate);
            EXPECT_TRUE(decode(lengthMode, received, 4).empty());
        }
    }
}

}  // namespace
}  // namespace zenta
