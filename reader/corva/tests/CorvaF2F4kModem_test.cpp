/*
 * Feeds synthetic 16-bit samples to the 4k demodulator and checks which frames come out and when.
 * A signal comes either from CorvaF2FModulator at its 4k rate or from the harness's square waves,
 * and may pass through a simulated channel before it is cut into blocks. The call order is
 * inputsample for a block, getsamples to decode it, then GetFskData to take one queued record,
 * whose bytes are read through result; -1 means nothing is waiting. Some tests drive these calls
 * themselves, the others leave them to decodeAll.
 */
#include <gtest/gtest.h>

#include "reader/corva/CorvaF2F4kDemodulator.h"
#include "reader/corva/CorvaF2FModulator.h"
#include "reader/corva/tests/LoopbackHarness.h"

namespace corva::testing {
namespace {

// The independent path bypasses the modulator, so an error shared by modulator and demodulator
// cannot cancel itself out. The other path copies the samples out while the local modulator still
// exists.
std::vector<int16_t> fourKReply(const fnd::Bytes& frame, bool independent) {
    if (independent) return squareReply(frame, 32767);
    CorvaF2FModulator modulator(CorvaF2FModulator::Rate::F2F4k);
    const auto samples = modulator.GetPlayData(frame);
    return {samples.begin(), samples.end()};
}

// Overwrites whatever rate the configuration holds, so a case need only name its impairments.
sim::ChannelConfig at32k(sim::ChannelConfig c) {
    c.sampleRate = 32000;
    return c;
}

void append(std::vector<int16_t>& to, const std::vector<int16_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

TEST(CorvaF2F4kDemodulator, LoopbackDeliversExactBytes) {
    // About a tenth of 32767, the reply's level at gain 0.1. The noise is sized from it, which is
    // why the combined case, with gain 0.3, passes 3 * level.
    const double level = 3277;
    struct Case {
        const char* name;
        sim::ChannelConfig channel;
        size_t payload;
        bool independent;
    };
    // Fixed payloads start at 6 bytes, the smallest that gives a deliverable 10-byte frame.
    const Case kCases[] = {
        {"clean, 6 bytes", at32k({}), 6, false},
        {"clean, 7 bytes", at32k({}), 7, true},
        {"clean, 380 bytes", at32k({}), 380, false},
        {"gain 0.05", at32k({.gain = 0.05}), 64, true},
        {"40 dB", at32k({.gain = 0.1, .noiseSigma = sigmaFor(level, 40), .seed = 3}), 200, false},
        {"25 dB", at32k({.gain = 0.1, .noiseSigma = sigmaFor(level, 25), .seed = 4}), 64, true},
        {"15 dB", at32k({.gain = 0.1, .noiseSigma = sigmaFor(level, 15), .seed = 5}), 64, false},
        {"DC +2000", at32k({.dcOffset = 2000}), 64, false},
        {"DC -2000", at32k({.dcOffset = -2000}), 7, true},
        {"inverted", at32k({.invert = true}), 200, false},
        {"low-pass 6 kHz", at32k({.gain = 0.3, .lowPassHz = 6000}), 64, true},
        {"drift -0.5 %", at32k({.drift = -0.005}), 64, false},
        {"drift +1 %", at32k({.drift = 0.01}), 380, true},
        {"drift +2 %", at32k({.drift = 0.02}), 200, false},
        {"drift -2 %", at32k({.drift = -0.02}), 64, false},
        {"random length, small blocks", at32k({.gain = 0.3}), kRandomLength, true},
        {"combined", at32k({.gain = 0.3, .noiseSigma = sigmaFor(3 * level, 25), .dcOffset = 1000, .invert = true,
                            .lowPassHz = 9600, .drift = -0.01, .seed = 6}),
         200, false},
    };
    uint64_t seed = 31;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own payload bytes. Inserting a case shifts the seeds, and so the
        // data, of those after it.
        ++seed;
        const auto frame = replyFrame(randomBytes(payloadLength(c.payload, seed), seed));
        const auto received = throughChannel(padded(fourKReply(frame, c.independent), 500, 3000), c.channel);
        CorvaF2F4kDemodulator demodulator;
        // At 8 samples per bit, a 64-sample block holds at most 8 bits, so a frame spans many
        // blocks and decoding must carry its state across them.
        const size_t maxBlock = c.payload == kRandomLength ? 64 : CorvaF2F4kDemodulator::kMaxBlock;
        const auto frames = decodeAll(demodulator, received, maxBlock, seed);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], frame);
    }
}

// Frames under 10 bytes (payloads 0 to 5) are not replies of this modem and are dropped.
TEST(CorvaF2F4kDemodulator, DropsShortFrames) {
    // The loop runs one past the limit: payload 5 makes a 9-byte frame and is dropped, payload 6
    // makes 10 bytes and is delivered.
    for (size_t payload = 0; payload <= 6; ++payload) {
        const auto frame = replyFrame(randomBytes(payload, payload));
        CorvaF2F4kDemodulator demodulator;
        EXPECT_EQ(decodeAll(demodulator, padded(fourKReply(frame, false), 500, 3000), 6400).size(),
                  payload == 6 ? 1u : 0u)
            << payload;
    }
}

TEST(CorvaF2F4kDemodulator, TwoRepliesInOneBlockComeOutOnSuccessiveBlocks) {
    const auto first = replyFrame(randomBytes(8, 1)), second = replyFrame(randomBytes(9, 2));
    std::vector<int16_t> block = padded(fourKReply(first, false), 100, 400);
    append(block, padded(fourKReply(second, true), 0, 400));
    // Both replies must fit in one accepted block, or the test would not cover two bursts in a
    // single getsamples call.
    ASSERT_LE(block.size(), CorvaF2F4kDemodulator::kMaxBlock);

    CorvaF2F4kDemodulator demodulator;
    ASSERT_TRUE(demodulator.inputsample(block));
    demodulator.getsamples();
    ASSERT_EQ(demodulator.GetFskData(), CorvaF2F4kDemodulator::DECODEOK);
    EXPECT_EQ(fnd::Bytes(demodulator.result().begin(), demodulator.result().end()), first);
    // Silence carries no reply, so the second frame can only stem from the first block.
    const std::vector<int16_t> silence(6400, 0);
    ASSERT_TRUE(demodulator.inputsample(silence));
    demodulator.getsamples();
    ASSERT_EQ(demodulator.GetFskData(), CorvaF2F4kDemodulator::DECODEOK);
    EXPECT_EQ(fnd::Bytes(demodulator.result().begin(), demodulator.result().end()), second);
    EXPECT_EQ(demodulator.GetFskData(), -1);
}

// What the burst holds before the 'm' decides whether the reply is delivered.
TEST(CorvaF2F4kDemodulator, FrameMustStartTheBurst) {
    const auto frame = replyFrame(randomBytes(12, 3));
    auto spoiled = frame;
    spoiled.back() ^= 0x80;
    auto bitsOf = [](const fnd::Bytes& bytes, size_t idle) { return frameBits(bytes, 0, idle); };
    struct Case {
        const char* name;
        std::vector<int> bits;
        int state;  // of the record taken, -1 for none
    };
    // Builds one unbroken burst: a stray byte, a run of idle ones, then the reply.
    auto strayThen = [&](size_t idle) {
        auto bits = frameBits(fnd::Bytes{0x42}, 0, 100);
        // Left in, these three would add to the idle run, and 10 idle bits would act as 13.
        bits.resize(bits.size() - 3);  // no trailing ones after the stray byte
        auto rest = bitsOf(frame, idle);
        bits.insert(bits.end(), rest.begin(), rest.end());
        return bits;
    };
    // Ten idle bits do not part the stray byte from the reply, and not even an error is queued;
    // twenty do. The exact limit between them is not pinned down here.
    const Case kCases[] = {
        {"plain reply", bitsOf(frame, 100), CorvaF2F4kDemodulator::DECODEOK},
        {"stray byte, 10 idle bits, reply", strayThen(10), -1},
        {"stray byte, 20 idle bits, reply", strayThen(20), CorvaF2F4kDemodulator::DECODEOK},
        {"wrong check byte", bitsOf(spoiled, 100), CorvaF2F4kDemodulator::DECODEERR},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CorvaF2F4kDemodulator demodulator;
        ASSERT_TRUE(demodulator.inputsample(padded(squareBits(c.bits, 30000), 200, 1000)));
        demodulator.getsamples();
        const int state = demodulator.GetFskData();
        EXPECT_EQ(state, c.state);
        if (state == CorvaF2F4kDemodulator::DECODEOK) {
            EXPECT_EQ(fnd::Bytes(demodulator.result().begin(), demodulator.result().end()), frame);
        } else if (state == CorvaF2F4kDemodulator::DECODEERR) {
            // A failed check still yields a record, but one without bytes.
            EXPECT_TRUE(demodulator.result().empty());
        }
    }
}

// More than 60 samples without a zero crossing end a burst even while the level stays high, so two
// replies separated by a held level are two bursts; a shorter hold joins them and the second reply's
// idle bits discard the first.
TEST(CorvaF2F4kDemodulator, GapWithoutCrossingEndsTheBurst) {
    const auto first = replyFrame(randomBytes(10, 4)), second = replyFrame(randomBytes(11, 5));
    // The hold may merge with a 4-sample half-period on either side, so 40 can become 48, still
    // under 60, while 70 is over it from the start.
    for (size_t hold : {40, 70}) {
        SCOPED_TRACE(hold);
        auto signal = squareBits(frameBits(first, 0, 100), 30000);
        signal.insert(signal.end(), hold, 30000);
        append(signal, squareBits(frameBits(second, 0, 100), 30000));
        CorvaF2F4kDemodulator demodulator;
        const auto frames = decodeAll(demodulator, padded(signal, 200, 1000), 8192);
        ASSERT_EQ(frames.size(), hold > 60 ? 2u : 1u);
        // Holds in both cases: the second reply is the only frame when the bursts join and the
        // later one when they part.
        EXPECT_EQ(frames.back(), second);
    }
}

// Records wait in a 1024-byte queue; when a new one does not fit, the oldest give way.
TEST(CorvaF2F4kDemodulator, FullQueueDropsTheOldestRecords) {
    std::vector<fnd::Bytes> frames;
    std::vector<int16_t> signal;
    for (uint64_t i = 0; i < 4; ++i) {
        // A 300-byte payload makes a 304-byte frame. Three take 912 of the 1024 bytes, a fourth
        // would bring them to 1216, so the first must go.
        frames.push_back(replyFrame(randomBytes(300, 40 + i)));
        append(signal, padded(fourKReply(frames.back(), false), 200, 200));
    }
    CorvaF2F4kDemodulator demodulator;
    // No record is taken inside this loop; calling GetFskData here would empty the queue and
    // nothing would be displaced.
    for (size_t at = 0; at < signal.size(); at += 6400) {
        ASSERT_TRUE(demodulator.inputsample(std::span(signal).subspan(at, std::min<size_t>(6400, signal.size() - at))));
        demodulator.getsamples();
    }
    // Starts at 1 because frame 0 was displaced; the rest come out oldest first.
    for (size_t i = 1; i < 4; ++i) {
        ASSERT_EQ(demodulator.GetFskData(), CorvaF2F4kDemodulator::DECODEOK);
        EXPECT_EQ(fnd::Bytes(demodulator.result().begin(), demodulator.result().end()), frames[i]);
    }
    EXPECT_EQ(demodulator.GetFskData(), -1);
}

TEST(CorvaF2F4kDemodulator, NoFrameFromSilenceNoiseOrOversizedBlocks) {
    // One demodulator serves the refused block and all three noise levels, so anything left over
    // from one step would show in the next.
    CorvaF2F4kDemodulator demodulator;
    EXPECT_FALSE(demodulator.inputsample(std::vector<int16_t>(CorvaF2F4kDemodulator::kMaxBlock + 1, 5000)));
    for (double sigma : {0.0, 300.0, 12000.0}) {
        SCOPED_TRACE(sigma);
        sim::ChannelConfig config{.noiseSigma = sigma, .sampleRate = 32000, .seed = 22};
        // The input is all zeros, so only the channel's noise reaches the demodulator. The loudest
        // level runs for 200000 samples, 6.25 s at 32 kHz, against 1 s for the others.
        const auto received = throughChannel(std::vector<int16_t>(sigma > 1000 ? 200000 : 32000, 0), config);
        EXPECT_TRUE(decodeAll(demodulator, received, 8192, 9).empty());
    }
}

}  // namespace
}  // namespace corva::testing
