#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/Settings.h"
#include "reader/corva/CorvaFskDemodulator.h"
#include "reader/corva/CorvaFskModulator.h"
#include "reader/corva/tests/LoopbackHarness.h"

namespace corva::testing {
namespace {

fnd::Bytes fskKey() { return fnd::Settings::current().hexBytes("corva.fskMacKey").value_or(fnd::Bytes{}); }

std::vector<int16_t> fskReplyAt8k(const fnd::Bytes& frame, bool independent) {
    if (independent) return fskReply(frame, 32760);
    CorvaFskModulator modulator(fskKey());
    return decimate2(modulator.GetPlayData(frame));
}

TEST(CorvaFskModulator, SampleCountsContinueAcrossFrames) {
    CorvaFskModulator modulator(fskKey());
    // 403 + 10k bits per frame; from a zero carry the bits take 13, 13, 14, ... samples, so after b bits
    // in all exactly floor(40 b / 3) samples have been written.
    size_t bits = 0, samples = 0;
    for (size_t k : {0, 1, 2, 5, 439}) {
        bits += 403 + 10 * k;
        samples += modulator.GetPlayData(fnd::Bytes(k, 0xC3)).size();
        EXPECT_EQ(samples, 40 * bits / 3) << k;
    }
    EXPECT_EQ(modulator.maxFrameBytes(), 439u);
    EXPECT_TRUE(modulator.GetPlayData(fnd::Bytes(440)).empty());
    EXPECT_TRUE(modulator.GetCmdData("0g").empty());
    EXPECT_TRUE(CorvaFskModulator(fnd::Bytes(7)).GetCmdData("00").empty());
}

// The tone follows sin(phase) x 32760 with the phase running on from bit to bit and frame to frame:
// a 0 bit (2200 Hz) starts the preamble, and the next frame starts where the last one stopped.
TEST(CorvaFskModulator, PhaseContinuousSine) {
    CorvaFskModulator modulator(fskKey());
    const fnd::Bytes frame{0x4D, 0x00, 0x00, 0x4D};
    const auto first = modulator.GetPlayData(frame);
    const double w0 = 6.28318 * 2200, w1 = 6.28318 * 1200;  // the modem's rounded 2 pi
    for (int n = 0; n < 13; ++n) EXPECT_NEAR(first[size_t(n)], 32760 * std::sin(w0 * (n + 1) / 16000), 2) << n;
    for (int16_t s : first) ASSERT_LE(std::abs(s), 32760);

    // Phase after the frame: every bit advances it by w / 1200.
    const auto bits = frameBits(frame, 160, 80);
    double phase = 0;
    for (int bit : bits) phase += (bit ? w1 : w0) / 1200;
    const double carry = 40.0 * double(bits.size()) / 3 - std::floor(40.0 * double(bits.size()) / 3);
    const auto second = modulator.GetPlayData(frame);
    EXPECT_NEAR(second[0], 32760 * std::sin(phase + w0 * (1 - carry) / 16000), 3);
    EXPECT_NEAR(second[1], 32760 * std::sin(phase + w0 * (2 - carry) / 16000), 3);
}

TEST(CorvaFskDemodulator, LoopbackDeliversExactBytes) {
    const double level = 0.1 * 32760 / std::sqrt(2.0);
    struct Case {
        const char* name;
        sim::ChannelConfig channel;
        size_t payload;
        bool independent;
    };
    const Case kCases[] = {
        {"clean, 7 bytes", at8k({}), 7, false},
        {"clean, 1 byte", at8k({}), 1, true},
        {"clean, 380 bytes", at8k({}), 380, false},
        {"gain 0.05", at8k({.gain = 0.05}), 64, true},
        {"40 dB", at8k({.gain = 0.1, .noiseSigma = sigmaFor(level, 40), .seed = 3}), 200, false},
        {"25 dB", at8k({.gain = 0.1, .noiseSigma = sigmaFor(level, 25), .seed = 4}), 64, true},
        {"15 dB", at8k({.gain = 0.1, .noiseSigma = sigmaFor(level, 15), .seed = 5}), 64, false},
        {"DC +300", at8k({.gain = 0.3, .dcOffset = 300}), 64, false},
        {"DC -300", at8k({.gain = 0.3, .dcOffset = -300}), 7, true},
        {"inverted", at8k({.invert = true}), 200, false},
        {"low-pass 1.2 kHz", at8k({.lowPassHz = 1200}), 64, true},
        {"drift +0.5 %", at8k({.drift = 0.005}), 64, false},
        {"drift -1 %", at8k({.drift = -0.01}), 380, true},
        {"drift +2 %", at8k({.drift = 0.02}), 200, false},
        {"drift -2 %", at8k({.drift = -0.02}), 64, false},
        {"random length, small blocks", at8k({.gain = 0.3}), kRandomLength, true},
        {"combined", at8k({.gain = 0.1, .noiseSigma = sigmaFor(level, 25), .dcOffset = 200, .invert = true,
                           .lowPassHz = 2400, .drift = 0.01, .seed = 6}),
         200, false},
    };
    uint64_t seed = 51;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ++seed;
        const auto frame = replyFrame(randomBytes(payloadLength(c.payload, seed), seed));
        const auto received = throughChannel(padded(fskReplyAt8k(frame, c.independent), 300, 1200), c.channel);
        CorvaFskDemodulator demodulator;
        const size_t maxBlock = c.payload == kRandomLength ? 64 : CorvaFskDemodulator::kMaxBlock;
        const auto frames = decodeAll(demodulator, received, maxBlock, seed);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], frame);
        EXPECT_EQ(demodulator.GetFskDataLen(), frame.size());
    }
}

// The preamble's alternating bits decode as bytes too, so every burst holds well over the 11 bytes that
// are checked; an empty reply is delivered and a spoiled one is reported as a failed check.
TEST(CorvaFskDemodulator, EmptyAndSpoiledReplies) {
    struct Case {
        size_t payload;
        bool spoil;
    };
    const Case kCases[] = {{0, false}, {0, true}, {7, false}, {7, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.payload << (c.spoil ? " spoiled" : ""));
        auto frame = replyFrame(randomBytes(c.payload, 70 + c.payload));
        if (c.spoil) frame.back() ^= 0x10;
        const auto received = padded(fskReplyAt8k(frame, false), 300, 1200);
        CorvaFskDemodulator demodulator;
        size_t frames = 0;
        int errors = 0;
        for (size_t at = 0; at < received.size(); at += 1600) {
            ASSERT_TRUE(demodulator.inputsample(std::span(received).subspan(at, std::min<size_t>(1600, received.size() - at))));
            const int flag = demodulator.getsamples();
            errors += flag == 3;
            // The frame length is known from its header even when the check fails.
            if (flag == 3) {
                EXPECT_EQ(demodulator.GetFskDataLen(), frame.size());
            }
            if (flag == 2) {
                const auto data = demodulator.GetFskData();
                EXPECT_EQ(fnd::Bytes(data.begin(), data.end()), frame);
                ++frames;
            }
            // Taking the frame, or finding none, clears the flag.
            EXPECT_TRUE(demodulator.GetFskData().empty());
            if (flag == 3) break;
        }
        EXPECT_EQ(frames, c.spoil ? 0u : 1u);
        EXPECT_EQ(errors, c.spoil ? 1 : 0);
    }
}

// The detector needs 70 + 70 + 53 samples of signal before it decides anything: a shorter burst is
// nothing, whatever it holds.
TEST(CorvaFskDemodulator, BurstShorterThanQualificationYieldsNothing) {
    CorvaFskModulator modulator(fskKey());
    auto tone = decimate2(modulator.GetPlayData(replyFrame(randomBytes(20, 1))));
    tone.resize(190);
    CorvaFskDemodulator demodulator;
    EXPECT_TRUE(decodeAll(demodulator, padded(tone, 300, 1200), 2048).empty());
}

TEST(CorvaFskDemodulator, NoFrameFromSilenceNoiseOrOversizedBlocks) {
    CorvaFskDemodulator demodulator;
    EXPECT_FALSE(demodulator.inputsample(std::vector<int16_t>(CorvaFskDemodulator::kMaxBlock + 1, 5000)));
    for (double sigma : {0.0, 300.0, 12000.0}) {
        SCOPED_TRACE(sigma);
        sim::ChannelConfig config{.noiseSigma = sigma, .sampleRate = 8000, .seed = 23};
        // Loud noise runs long enough to fill the decision list.
        const auto received = throughChannel(std::vector<int16_t>(sigma > 1000 ? 60000 : 8000, 0), config);
        EXPECT_TRUE(decodeAll(demodulator, received, 2048, 10).empty());
    }
}

}  // namespace
}  // namespace corva::testing
