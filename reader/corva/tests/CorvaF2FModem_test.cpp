#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reader/corva/CorvaF2FDemodulator.h"
#include "reader/corva/CorvaF2FModulator.h"
#include "reader/corva/tests/LoopbackHarness.h"

namespace corva::testing {
namespace {

std::string signs(std::span<const int16_t> samples) {
    std::string out;
    for (int16_t s : samples) out += s > 0 ? '+' : s < 0 ? '-' : '0';
    return out;
}

TEST(CorvaF2FModulator, BitShapesAndFrameLength) {
    CorvaF2FModulator modulator;
    const fnd::Bytes frame{0x00};
    const auto samples = modulator.GetPlayData(frame);
    ASSERT_EQ(samples.size(), 64u + 16 * (100 + 10 + 3));
    EXPECT_EQ(signs(samples.first(64)), std::string(64, '0'));
    for (size_t bit = 0; bit < 100; ++bit)
        ASSERT_EQ(signs(samples.subspan(64 + 16 * bit, 16)), "++++++++--------") << bit;
    // The start bit and the eight data bits of 0x00 are 0 bits, the stop bit a 1.
    for (size_t bit = 100; bit < 109; ++bit)
        ASSERT_EQ(signs(samples.subspan(64 + 16 * bit, 16)), "++++----++++----") << bit;
    EXPECT_EQ(signs(samples.subspan(64 + 16 * 109, 16)), "++++++++--------");
    for (int16_t s : samples.subspan(64)) ASSERT_EQ(std::abs(s), 32767);
}

TEST(CorvaF2FModulator, SampleCountsAndLimits) {
    struct Case {
        CorvaF2FModulator::Rate rate;
        size_t samplesPerBit;
        size_t maxFrame;
    };
    const Case kCases[] = {{CorvaF2FModulator::Rate::F2F, 16, 389}, {CorvaF2FModulator::Rate::F2F4k, 8, 788}};
    for (const auto& c : kCases) {
        CorvaF2FModulator modulator(c.rate);
        EXPECT_EQ(modulator.maxFrameBytes(), c.maxFrame);
        for (size_t k : {size_t(0), size_t(1), size_t(37), c.maxFrame}) {
            EXPECT_EQ(modulator.GetPlayData(fnd::Bytes(k, 0x5A)).size(), 64 + c.samplesPerBit * (103 + 10 * k)) << k;
        }
        EXPECT_TRUE(modulator.GetPlayData(fnd::Bytes(c.maxFrame + 1)).empty());
        // Through the command builder: an empty command is a 4-byte frame.
        EXPECT_EQ(modulator.GetCmdData("").size(), 64 + c.samplesPerBit * (103 + 40));
        EXPECT_TRUE(modulator.GetCmdData(std::string(2 * (c.maxFrame - 3), '0')).empty());
        EXPECT_FALSE(modulator.GetCmdData(std::string(2 * (c.maxFrame - 4), '0')).empty());
        EXPECT_TRUE(modulator.GetCmdData("zz").empty());
    }
}

TEST(CorvaF2FModulator, FourKFrameHasNoZeroPadding) {
    CorvaF2FModulator f2f(CorvaF2FModulator::Rate::F2F), fourK(CorvaF2FModulator::Rate::F2F4k);
    const std::string command(496, '7');
    EXPECT_EQ(f2f.MakeCmd(command).size(), 256u);
    EXPECT_EQ(fourK.MakeCmd(command).size(), 252u);
}

struct F2FCase {
    const char* name;
    sim::ChannelConfig channel;
    size_t payload;
    bool independent;  // the test's own square-wave generator instead of the modulator
};

std::vector<int16_t> f2fReply(const fnd::Bytes& frame, bool independent, double gain = 1.0) {
    if (independent) return squareReply(frame, int(32767 * gain));
    CorvaF2FModulator modulator;
    return decimate2(modulator.GetPlayData(frame));
}

// Noise is relative to the reply's level. A loud noise floor (above the detector's threshold) or a DC offset
// near it keeps a burst from ending: the capture path is AC-coupled and quiet enough in practice.
TEST(CorvaF2FDemodulator, LoopbackDeliversExactBytes) {
    const double level = 3277;
    const F2FCase kCases[] = {
        {"clean, empty", at8k({}), 0, false},
        {"clean, 1 byte", at8k({}), 1, true},
        {"clean, 380 bytes", at8k({}), 380, false},
        {"gain 0.1", at8k({.gain = 0.1}), 64, false},
        {"gain 0.05", at8k({.gain = 0.05}), 7, true},
        {"40 dB", at8k({.gain = 0.1, .noiseSigma = sigmaFor(level, 40), .seed = 3}), 200, false},
        {"25 dB", at8k({.gain = 0.1, .noiseSigma = sigmaFor(level, 25), .seed = 4}), 64, true},
        {"15 dB", at8k({.gain = 0.1, .noiseSigma = sigmaFor(level, 15), .seed = 5}), 64, false},
        {"DC +500", at8k({.gain = 0.1, .dcOffset = 500}), 64, false},
        {"DC -500", at8k({.gain = 0.1, .dcOffset = -500}), 7, true},
        {"inverted", at8k({.invert = true}), 200, false},
        {"low-pass 1.5 kHz", at8k({.gain = 0.3, .lowPassHz = 1500}), 64, true},
        {"drift +0.5 %", at8k({.drift = 0.005}), 64, false},
        {"drift -1 %", at8k({.drift = -0.01}), 380, true},
        {"drift +2 %", at8k({.drift = 0.02}), 200, false},
        {"drift -2 %", at8k({.drift = -0.02}), 64, false},
        {"random length, small blocks", at8k({.gain = 0.3}), kRandomLength, true},
        {"combined", at8k({.gain = 0.3, .noiseSigma = sigmaFor(3 * level, 25), .dcOffset = 300, .invert = true,
                           .lowPassHz = 2400, .drift = 0.01, .seed = 6}),
         200, false},
    };
    uint64_t seed = 11;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ++seed;
        const auto frame = replyFrame(randomBytes(payloadLength(c.payload, seed), seed));
        const auto received = throughChannel(padded(f2fReply(frame, c.independent), 300, 1200), c.channel);
        CorvaF2FDemodulator demodulator;
        const size_t maxBlock = c.payload == kRandomLength ? 64 : CorvaF2FDemodulator::kMaxBlock;
        const auto frames = decodeAll(demodulator, received, maxBlock, seed);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], frame);
    }
}

TEST(CorvaF2FDemodulator, WidthsToBits) {
    struct Case {
        const char* name;
        std::vector<int8_t> widths;
        std::string bits;
    };
    const Case kCases[] = {
        {"too few widths", {4, 4}, ""},
        {"ones then zeros", {4, 4, 4, 4, 2, 2, 2, 2, 4, 4}, "11" "0" "1"},
        // A 3 between a long and a short half-period goes 2 to the long run, 1 to the short one: 4+5+2 = 11
        // is one bit (11 / 8 rounds to 1); taking the whole 3 would make 12, two bits.
        {"3 split at long to short", {4, 5, 3, 2, 2, 2, 4, 4}, "1" "0" "1"},
        // Short to long: 1 to the short run (2+2+2+1 = 7, one bit), 2 to the long run.
        {"3 split at short to long", {4, 4, 2, 2, 2, 3, 4, 4}, "1" "0" "1"},
        {"3 inside a long run", {4, 4, 3, 3, 4, 4}, "11" "1"},
        {"a width of 10 ends the bits", {4, 4, 4, 4, 12, 2, 2, 2, 2}, "11"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        uint8_t bits[64];
        auto count = CorvaF2FDemodulator::decodebyte(c.widths, bits);
        ASSERT_TRUE(count);
        std::string text;
        for (size_t i = 0; i < *count; ++i) text += char('0' + bits[i]);
        EXPECT_EQ(text, c.bits);
    }
    // An output that would overflow ends with nothing.
    uint8_t small[2];
    const int8_t widths[] = {4, 4, 4, 4, 4, 4, 4, 4, 2, 2};
    EXPECT_FALSE(CorvaF2FDemodulator::decodebyte(widths, small));
}

// The frame bytes of one burst, check byte spoiled, arrive as a failed decode and nothing is delivered.
TEST(CorvaF2FDemodulator, WrongCheckByteIsAnErrorNotAFrame) {
    auto frame = replyFrame(randomBytes(20, 5));
    frame.back() ^= 0x01;
    const auto received = padded(f2fReply(frame, false), 300, 1200);
    CorvaF2FDemodulator demodulator;
    int errors = 0;
    for (size_t at = 0; at < received.size(); at += 1600) {
        const size_t size = std::min<size_t>(1600, received.size() - at);
        ASSERT_TRUE(demodulator.inputsample(std::span(received).subspan(at, size)));
        const int flag = demodulator.getsamples();
        EXPECT_NE(flag, CorvaF2FDemodulator::DECODEOK);
        errors += flag == CorvaF2FDemodulator::DECODEERR;
    }
    EXPECT_EQ(errors, 1);
}

// A burst that fails its check does not hide a reply that follows it within the same captured block.
TEST(CorvaF2FDemodulator, ReplyAfterAFailedBurstInTheSameBlock) {
    auto spoiled = replyFrame({});
    spoiled.back() ^= 0x01;
    const auto frame = replyFrame(fnd::Bytes{0x0A});
    std::vector<int16_t> block = padded(squareBits(frameBits(spoiled, 0, 10), 30000), 50, 150);
    const auto reply = padded(squareReply(frame, 30000), 0, 80);
    block.insert(block.end(), reply.begin(), reply.end());
    ASSERT_LE(block.size(), CorvaF2FDemodulator::kMaxBlock);

    CorvaF2FDemodulator demodulator;
    ASSERT_TRUE(demodulator.inputsample(block));
    ASSERT_EQ(demodulator.getsamples(), CorvaF2FDemodulator::DECODEOK);
    EXPECT_EQ(fnd::Bytes(demodulator.result().begin(), demodulator.result().end()), frame);
}

// A garbled reply closely followed by another (the reader's next reply 100 ms after it): wherever the block
// borders fall, the garbled one is reported as an error before the next is delivered, and never as a frame.
TEST(CorvaF2FDemodulator, GarbledReplyCloselyFollowedIsReportedWhereverTheBlocksFall) {
    auto garbled = replyFrame(randomBytes(80, 7));
    garbled.back() ^= 0x5A;
    const auto next = replyFrame(fnd::Bytes{0x00, 0x02, 0x03, 0x80, 0x00, 0x00});
    struct Case {
        size_t gapSamples;
        size_t block;
    };
    const Case kCases[] = {{800, 1600}, {400, 1600}, {800, 2048}, {1600, 1600}};
    for (const auto& c : kCases) {
        for (size_t lead = 0; lead < c.block; lead += 100) {
            SCOPED_TRACE(::testing::Message() << "gap " << c.gapSamples << ", block " << c.block << ", lead " << lead);
            std::vector<int16_t> signal(lead, 0);
            const auto first = squareReply(garbled, 20000), second = squareReply(next, 20000);
            signal.insert(signal.end(), first.begin(), first.end());
            signal.insert(signal.end(), c.gapSamples, 0);
            signal.insert(signal.end(), second.begin(), second.end());
            signal.insert(signal.end(), 2 * c.block, 0);
            CorvaF2FDemodulator demodulator;
            std::string outcomes;
            for (size_t at = 0; at < signal.size(); at += c.block) {
                ASSERT_TRUE(demodulator.inputsample(std::span(signal).subspan(at, std::min(c.block, signal.size() - at))));
                const int flag = demodulator.getsamples();
                if (flag == CorvaF2FDemodulator::DECODEERR) outcomes += "error ";
                if (flag == CorvaF2FDemodulator::DECODEOK) {
                    EXPECT_EQ(fnd::Bytes(demodulator.result().begin(), demodulator.result().end()), next);
                    outcomes += "frame ";
                }
            }
            EXPECT_EQ(outcomes, "error frame ");
        }
    }
}

// When each outcome is told: a reply's frame, or the error of a garbled one, comes from the getsamples of the very
// block in which its burst ends (its last tone, then at most 20 quiet samples), also when the next reply has already
// begun in that block; nothing is held for a later block, which would be heard a block's time (0.1 s to 0.25 s) late.
TEST(CorvaF2FDemodulator, EachOutcomeComesInTheBlockWhereItsBurstEnds) {
    auto garbled = replyFrame(randomBytes(80, 7));
    garbled.back() ^= 0x5A;
    const auto good = replyFrame(fnd::Bytes{0x00, 0x02, 0x03, 0x80, 0x00, 0x00});
    struct Case {
        bool firstGarbled;
        std::optional<size_t> gapToTheNext;  // none: no reply follows
        size_t block;
    };
    const Case kCases[] = {{true, {}, 1600}, {false, {}, 800}, {true, 400, 800}, {true, 400, 1600},
                           {true, 800, 1600}, {true, 1600, 2048}};
    for (const auto& c : kCases) {
        for (size_t lead = 0; lead < c.block; lead += 97) {
            SCOPED_TRACE(::testing::Message() << (c.firstGarbled ? "garbled" : "good") << ", gap "
                                              << (c.gapToTheNext ? int(*c.gapToTheNext) : -1) << ", block " << c.block
                                              << ", lead " << lead);
            std::vector<int16_t> signal(lead, 0);
            const auto first = squareReply(c.firstGarbled ? garbled : good, 20000);
            signal.insert(signal.end(), first.begin(), first.end());
            // Each burst's end and the outcome it makes, in the order they come.
            std::vector<std::pair<size_t, std::string>> expected{{signal.size(), c.firstGarbled ? "error" : "frame"}};
            if (c.gapToTheNext) {
                const auto second = squareReply(good, 20000);
                signal.insert(signal.end(), *c.gapToTheNext, 0);
                signal.insert(signal.end(), second.begin(), second.end());
                expected.emplace_back(signal.size(), "frame");
            }
            signal.insert(signal.end(), 2 * c.block, 0);
            CorvaF2FDemodulator demodulator;
            std::vector<std::pair<size_t, std::string>> told;  // the block and the outcome
            for (size_t at = 0; at < signal.size(); at += c.block) {
                ASSERT_TRUE(demodulator.inputsample(std::span(signal).subspan(at, std::min(c.block, signal.size() - at))));
                const int flag = demodulator.getsamples();
                if (flag == CorvaF2FDemodulator::DECODEERR) told.emplace_back(at / c.block, "error");
                if (flag == CorvaF2FDemodulator::DECODEOK) {
                    EXPECT_EQ(fnd::Bytes(demodulator.result().begin(), demodulator.result().end()), good);
                    told.emplace_back(at / c.block, "frame");
                }
            }
            ASSERT_EQ(told.size(), expected.size());
            for (size_t i = 0; i < told.size(); ++i) {
                const auto [end, outcome] = expected[i];
                EXPECT_EQ(told[i].second, outcome) << i;
                EXPECT_GE(told[i].first, end / c.block) << outcome << " told before its burst ended";
                EXPECT_LE(told[i].first, (end + 20) / c.block) << outcome << " told a block late";
            }
        }
    }
}

// The threshold adapts to a burst's largest sample step and falls back to its floor only after a burst
// too short to decode: after a full-scale reply, one below 5 % of that step is not seen until a click
// has reset it.
TEST(CorvaF2FDemodulator, ThresholdStaysHighAfterALoudReplyUntilAClick) {
    const auto frame = replyFrame(randomBytes(10, 9));
    const auto loud = padded(squareReply(frame, 32767), 200, 1200);
    const auto quiet = padded(squareReply(frame, 1300), 200, 1200);
    std::vector<int16_t> click(60, 20000);
    click.resize(600, 0);

    CorvaF2FDemodulator demodulator;
    EXPECT_EQ(decodeAll(demodulator, loud, 1600).size(), 1u);
    EXPECT_NEAR(demodulator.threshold(), 0.05 * 65534, 1e-6);
    EXPECT_TRUE(decodeAll(demodulator, quiet, 1600).empty());
    EXPECT_GT(demodulator.threshold(), 3000);

    // The click and the quiet reply in one block: the reply after the discarded click is still decoded.
    std::vector<int16_t> clickThenQuiet = click;
    clickThenQuiet.insert(clickThenQuiet.end(), quiet.begin(), quiet.end());
    ASSERT_LE(click.size() + 200, CorvaF2FDemodulator::kMaxBlock);
    const auto frames = decodeAll(demodulator, clickThenQuiet, CorvaF2FDemodulator::kMaxBlock);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frame);
}

// A DC offset right after a reply holds the burst open. A short one ends and the reply is decoded; one that
// outlasts the longest reply drops the burst, so the reply is not delivered late when the offset goes.
TEST(CorvaF2FDemodulator, BurstHeldOpenPastTheLongestReplyIsDropped) {
    const auto frame = replyFrame(randomBytes(20, 17));
    struct Case {
        const char* name;
        size_t offsetSamples;
        size_t frames;
    };
    const Case kCases[] = {
        {"offset of 0.5 s", 4000, 1},
        {"offset past the longest reply", CorvaF2FDemodulator::kMaxBurstSamples + 8000, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> signal = padded(squareReply(frame, 30000), 200, 0);
        signal.insert(signal.end(), c.offsetSamples, 8000);
        signal.insert(signal.end(), 1200, 0);
        CorvaF2FDemodulator demodulator;
        EXPECT_EQ(decodeAll(demodulator, signal, 1600).size(), c.frames);
        // The detector is free for the next reply.
        const auto next = padded(squareReply(frame, 30000), 200, 1200);
        const auto frames = decodeAll(demodulator, next, 1600);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], frame);
    }
}

TEST(CorvaF2FDemodulator, RefusesOversizedBlocks) {
    CorvaF2FDemodulator demodulator;
    std::vector<int16_t> block(CorvaF2FDemodulator::kMaxBlock + 1, 1000);
    EXPECT_FALSE(demodulator.inputsample(block));
    EXPECT_EQ(demodulator.getsamples(), CorvaF2FDemodulator::WAIT);
    block.pop_back();
    EXPECT_TRUE(demodulator.inputsample(block));
}

// Silence, noise and endless loud noise (which fills the width list) give no frame.
TEST(CorvaF2FDemodulator, NoFrameFromSilenceOrNoise) {
    struct Case {
        const char* name;
        double sigma;
        size_t samples;
    };
    const Case kCases[] = {{"silence", 0, 8000}, {"quiet noise", 300, 8000}, {"loud noise", 12000, 80000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::ChannelConfig config{.noiseSigma = c.sigma, .sampleRate = 8000, .seed = 21};
        const auto received = throughChannel(std::vector<int16_t>(c.samples, 0), config);
        CorvaF2FDemodulator demodulator;
        EXPECT_TRUE(decodeAll(demodulator, received, 2048, 8).empty());
    }
}

}  // namespace
}  // namespace corva::testing
