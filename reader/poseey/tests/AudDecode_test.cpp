#include "reader/poseey/AudDecode.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "sim/readers/poseey/ReplyGenerator.h"
#include "sim/channel/AudioChannel.h"

namespace poseey {
namespace {

using testing::ReplyGenerator;
using testing::replyFrame;

constexpr size_t kRecordBlock = 8820;  // 0.2 s at 44100 Hz, as the recorder delivers it

struct Outcome {
    std::vector<int> results;  // every non-zero result, in order
    std::vector<fnd::Bytes> frames;
};

// Feeds `samples` in blocks of the given sizes (repeating the last) and collects what the decoder says.
Outcome feed(AudDecode& decoder, std::span<const int16_t> samples, std::span<const size_t> blocks) {
    Outcome o;
    uint8_t out[256];
    size_t pos = 0, b = 0;
    while (pos < samples.size()) {
        const size_t n = std::min(blocks[std::min(b++, blocks.size() - 1)], samples.size() - pos);
        size_t len = 0;
        const int r = decoder.decode(samples.subspan(pos, n), out, &len);
        pos += n;
        if (r == AudDecode::kFrame) o.frames.emplace_back(out, out + len);
        if (r != AudDecode::kNothing) o.results.push_back(r);
    }
    return o;
}

Outcome feed(AudDecode& decoder, std::span<const int16_t> samples, size_t block = kRecordBlock) {
    const size_t blocks[] = {block};
    return feed(decoder, samples, blocks);
}

std::unique_ptr<AudDecode> makeDecoder(uint32_t block = 10240) {
    auto d = std::make_unique<AudDecode>();
    EXPECT_EQ(d->decode_init(block, 44100), 0);
    return d;
}

std::vector<int16_t> replySignal(fnd::ByteView frame, uint64_t seed = 1, int jitter = 0) {
    ReplyGenerator g(seed, jitter);
    g.silence(3000);
    g.reply(frame);
    g.silence(6000);
    return g.take();
}

fnd::Bytes cardReply() {
    const fnd::Bytes data = fnd::fromHex("3132333435363738393031323334353637383930").value();
    return replyFrame(0x03, 0x03, 0x00, data);
}

TEST(AudDecodeCrc, KnownAnswers) {
    // CRC-16/XMODEM check value from the public catalogue of CRC parameters.
    EXPECT_EQ(do_crc_table(fnd::view("123456789")), 0x31C3);
    EXPECT_EQ(do_crc_table({}), 0x0000);
}

TEST(AudDecodeCrc, FrameCheck) {
    // A frame that ends 55 AA <crc hi> <crc lo> <xor>, CRC over the bytes before the CRC.
    auto crcFrame = [](fnd::Bytes body, bool breakCrc) {
        body.push_back(0x55);
        body.push_back(0xAA);
        uint16_t crc = do_crc_table(body);
        if (breakCrc) crc ^= 0x0100;
        body.push_back(static_cast<uint8_t>(crc >> 8));
        body.push_back(static_cast<uint8_t>(crc));
        uint8_t x = 0;
        for (uint8_t b : body) x ^= b;
        body.push_back(x);
        return body;
    };
    struct Case {
        const char* name;
        fnd::Bytes frame;
        int expected;
    };
    const Case kCases[] = {
        {"xor only, good", replyFrame(3, 0x10, 0, fnd::fromHex("0102").value()), 0},
        {"xor only, bad", fnd::fromHex("5B0302100000").value(), 1},
        {"crc good", crcFrame(fnd::fromHex("5B030810001122").value(), false), 0},
        {"crc wrong, xor right", crcFrame(fnd::fromHex("5B030810001122").value(), true), 1},
        {"four bytes, xor only", fnd::fromHex("5B00005B").value(), 0},
        {"55 AA at the very start", fnd::fromHex("55AA000000").value(), 1},
    };
    for (const auto& c : kCases) EXPECT_EQ(AudDecode::check_lrc(c.frame), c.expected) << c.name;
}

TEST(AudDecode, DecodesRepliesThroughTheChannel) {
    struct Case {
        const char* name;
        sim::ChannelConfig channel;
        int jitter;
    };
    sim::ChannelConfig clean;
    sim::ChannelConfig quiet;
    quiet.gain = 0.15;
    quiet.noiseSigma = 150;
    sim::ChannelConfig fast;
    fast.drift = 0.02;
    fast.noiseSigma = 600;
    fast.lowPassHz = 12000;
    sim::ChannelConfig slow;
    slow.drift = -0.02;
    slow.gain = 0.5;
    slow.noiseSigma = 400;
    slow.invert = true;
    slow.dcOffset = 300;
    const Case kCases[] = {{"clean", clean, 0}, {"clean, jitter", clean, 1}, {"quiet, noise, jitter", quiet, 1},
                           {"2 % fast, low-pass, jitter", fast, 1}, {"2 % slow, inverted, jitter", slow, 1}};
    const fnd::Bytes frame = cardReply();
    for (const auto& c : kCases) {
        for (uint64_t seed = 1; seed <= 3; ++seed) {
            sim::ChannelConfig cfg = c.channel;
            cfg.seed = seed;
            sim::AudioChannel channel(cfg);
            const auto rx = channel.pass(replySignal(frame, seed, c.jitter));
            auto d = makeDecoder();
            const auto o = feed(*d, rx);
            ASSERT_EQ(o.results, std::vector<int>{AudDecode::kFrame}) << c.name << " seed " << seed;
            EXPECT_EQ(fnd::toHex(o.frames[0]), fnd::toHex(frame)) << c.name << " seed " << seed;
        }
    }
}

TEST(AudDecode, OtherSampleRates) {
    struct Case {
        uint32_t rate;
        int shortHalf, longHalf;
    };
    const Case kCases[] = {{32000, 8, 16}, {16000, 4, 8}, {8000, 2, 4}};
    const fnd::Bytes frame = cardReply();
    for (const auto& c : kCases) {
        ReplyGenerator g;
        g.setReplyTiming(c.shortHalf, c.longHalf);
        g.silence(2000);
        g.reply(frame, 400);
        g.silence(4000);
        AudDecode d;
        ASSERT_EQ(d.decode_init(10240, c.rate), 0);
        const auto o = feed(d, g.take(), c.rate / 5);
        ASSERT_EQ(o.frames.size(), 1u) << c.rate;
        EXPECT_EQ(fnd::toHex(o.frames[0]), fnd::toHex(frame)) << c.rate;
    }
}

TEST(AudDecode, AnyBlockSplitGivesTheSameFrame) {
    ReplyGenerator g(5, 1);
    g.silence(1000);
    g.reply(cardReply());
    g.silence(3000);
    const auto signal = g.take();
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        const auto blocks = sim::randomSplits(signal.size(), seed, 700);
        auto d = makeDecoder();
        const auto o = feed(*d, signal, blocks);
        ASSERT_EQ(o.frames.size(), 1u) << seed;
        EXPECT_EQ(fnd::toHex(o.frames[0]), fnd::toHex(cardReply()));
    }
}

TEST(AudDecode, FramesAcrossTheEndOfTheRing) {
    // Back-to-back replies without silence keep the ring counters running, so the ring wraps and reads
    // straddle its end: with the command layer's ring (10 x 10240) and with a small one.
    std::mt19937 rng(3);
    std::vector<fnd::Bytes> frames;
    ReplyGenerator g(9, 1);
    for (int i = 0; i < 24; ++i) {
        fnd::Bytes data(10 + rng() % 30);
        for (auto& b : data) b = static_cast<uint8_t>(rng() % 0xFE);  // no 0xFE 0xFF pair
        frames.push_back(replyFrame(static_cast<uint8_t>(2 * i + 1), 0x05, 0, data));
        g.reply(frames.back(), 120 + rng() % 100, 20);
    }
    g.silence(1000);
    const auto signal = g.take();
    for (uint32_t ringBlock : {10240u, 1000u}) {
        auto d = makeDecoder(ringBlock);
        uint8_t out[256];
        std::vector<fnd::Bytes> got;
        uint64_t mostWritten = 0;
        const size_t block = ringBlock == 10240 ? kRecordBlock : 882;
        for (size_t pos = 0; pos < signal.size(); pos += block) {
            size_t len = 0;
            const size_t n = std::min(block, signal.size() - pos);
            if (d->decode(std::span(signal).subspan(pos, n), out, &len) == AudDecode::kFrame) got.emplace_back(out, out + len);
            mostWritten = std::max(mostWritten, d->writeCount());
        }
        EXPECT_GT(mostWritten, uint64_t{ringBlock} * 10) << ringBlock;
        ASSERT_EQ(got.size(), frames.size()) << ringBlock;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(fnd::toHex(got[i]), fnd::toHex(frames[i])) << ringBlock << " #" << i;
    }
}

TEST(AudDecode, ByteWithBadParityIsKeptForTheFrameCheck) {
    // The reader's parity bit of byte 5 is wrong; every bit rule then fails the parity test and the
    // byte is stored as read, so the frame still passes its XOR.
    const fnd::Bytes frame = cardReply();
    ReplyGenerator g;
    g.silence(2000);
    g.reply(frame, 200, 20, 5);
    g.silence(4000);
    auto d = makeDecoder();
    const auto o = feed(*d, g.take());
    ASSERT_EQ(o.frames.size(), 1u);
    EXPECT_EQ(fnd::toHex(o.frames[0]), fnd::toHex(frame));
}

TEST(AudDecode, BentBitsAreStillReadRight) {
    // Byte 5 is 0x00. Its bent bits read as 1 under the plain rules (odd parity); the timing-corrected
    // rule or the pair-sum rule reads them right, and the frame passes its check. Half-wave lengths
    // computed independently against the 44.1 kHz thresholds (short below 11, nominal 14, pair limit 20).
    // A stretched first half-wave of the first 1 bit leaves an odd run of short half-waves, and the
    // data then starts one half-wave earlier.
    struct Case {
        const char* name;
        std::vector<ReplyGenerator::BentBit> bent;
    };
    const Case kCases[] = {
        // 17 + 17 leaves a timing error of +3, so a following 10 counts as 13: a 0.
        {"timing-corrected rule", {{5, 0, 17, 17}, {5, 1, 10, 10}}},
        // 10 + 12 is ambiguous to the timing rule, but a pair sum above 20 is a 0.
        {"pair-sum rule", {{5, 1, 10, 12}}},
        {"stretched first half-wave", {{0, 0, 12, 7}}},
    };
    const fnd::Bytes frame = replyFrame(3, 0x07, 0, fnd::fromHex("00112233").value());
    ASSERT_EQ(frame[5], 0x00);
    for (const auto& c : kCases) {
        ReplyGenerator g;
        g.silence(2000);
        g.reply(frame, 200, 20, -1, c.bent);
        g.silence(4000);
        auto d = makeDecoder();
        const auto o = feed(*d, g.take());
        ASSERT_EQ(o.frames.size(), 1u) << c.name;
        EXPECT_EQ(fnd::toHex(o.frames[0]), fnd::toHex(frame)) << c.name;
    }
}

TEST(AudDecode, SixteenOnesInTheDataCutTheFrame) {
    // 0xFE then 0xFF send sixteen 1 bits in a row (0xFE's seven high bits and its parity, then 0xFF's
    // eight bits): 32 short half-waves read as the closing run, so the frame ends early and is lost.
    struct Case {
        const char* name;
        fnd::Bytes data;
        bool decodes;
    };
    const Case kCases[] = {
        {"FE FF", fnd::fromHex("11FEFF22").value(), false},
        {"FF FE", fnd::fromHex("11FFFE22").value(), true},
        {"FE FE", fnd::fromHex("11FEFE22").value(), true},
        {"FF FF", fnd::fromHex("11FFFF22").value(), true},
    };
    for (const auto& c : kCases) {
        const fnd::Bytes frame = replyFrame(3, 0x07, 0, c.data);
        auto d = makeDecoder();
        const auto o = feed(*d, replySignal(frame));
        EXPECT_EQ(o.frames.size(), c.decodes ? 1u : 0u) << c.name;
        EXPECT_EQ(d->failCount(), c.decodes ? 0u : 1u) << c.name;
    }
}

TEST(AudDecode, LongFramesStopAt151Bytes) {
    // A length byte of 0xF0 announces 244 bytes; the decoder takes the first 151 as the frame.
    fnd::Bytes frame{0x5B, 0x03, 0xF0};
    for (int i = 3; i < 150; ++i) frame.push_back(static_cast<uint8_t>(i));
    uint8_t x = 0;
    for (uint8_t b : frame) x ^= b;
    frame.push_back(x);
    fnd::Bytes sent = frame;
    sent.insert(sent.end(), {0x10, 0x20, 0x30});  // more bytes on the air than the decoder keeps
    auto d = makeDecoder();
    const auto o = feed(*d, replySignal(sent));
    ASSERT_EQ(o.frames.size(), 1u);
    EXPECT_EQ(o.frames[0].size(), 151u);
    EXPECT_EQ(fnd::toHex(o.frames[0]), fnd::toHex(frame));
}

TEST(AudDecode, SmallOutputBufferGetsTheLengthOnly) {
    const fnd::Bytes frame = cardReply();
    auto d = makeDecoder();
    const auto signal = replySignal(frame);
    uint8_t small[8] = {};
    size_t len = 0;
    int result = 0;
    for (size_t pos = 0; pos < signal.size() && result == 0; pos += kRecordBlock)
        result = d->decode(std::span(signal).subspan(pos, std::min(kRecordBlock, signal.size() - pos)), small, &len);
    EXPECT_EQ(result, AudDecode::kFrame);
    EXPECT_EQ(len, frame.size());
    EXPECT_EQ(fnd::toHex(small), "0000000000000000");
}

TEST(AudDecode, MagneticModeReportsHighToneAndRepeatedFailures) {
    ReplyGenerator tone;
    tone.silence(1000);
    tone.halfWaves(7, 200);  // 1400 samples of high tone: nine blocks and a little more
    tone.silence(2000);
    const auto toneSignal = tone.take();

    fnd::Bytes badXor = cardReply();
    badXor.back() ^= 0x01;
    ReplyGenerator failures;
    failures.silence(1000);
    failures.reply(badXor);
    failures.silence(9000);
    failures.reply({});  // a head and a closing run only: no frame
    failures.silence(9000);
    failures.reply(badXor);
    failures.silence(9000);
    const auto failureSignal = failures.take();

    struct Case {
        const char* name;
        bool magnetic;
        const std::vector<int16_t>& signal;
        std::vector<int> results;
    };
    const Case kCases[] = {
        {"high tone, magnetic mode", true, toneSignal, {AudDecode::kHighTone}},
        {"high tone, normal mode", false, toneSignal, {}},
        {"three failures, magnetic mode", true, failureSignal, {AudDecode::kFailures}},
        {"three failures, normal mode", false, failureSignal, {}},
    };
    for (const auto& c : kCases) {
        auto d = makeDecoder();
        if (c.magnetic) {
            EXPECT_EQ(d->mgcardread_mark(), 1);
        }
        const auto o = feed(*d, c.signal, 4410);
        EXPECT_EQ(o.results, c.results) << c.name;
    }
    // Leaving the mode clears the count.
    auto d = makeDecoder();
    d->mgcardread_mark();
    feed(*d, failureSignal);
    EXPECT_EQ(d->mgcardread_unmark(), 0);
    EXPECT_EQ(d->failCount(), 0u);
}

TEST(AudDecode, RingCountersRestartWhenNothingIsInProgress) {
    auto d = makeDecoder();
    const std::vector<int16_t> quiet(8820 + 100, 0);
    feed(*d, quiet);
    EXPECT_EQ(d->writeCount(), 0u);
    EXPECT_EQ(d->readPos(), 0u);
    // With a head in progress the remainder is kept.
    ReplyGenerator g;
    g.halfWaves(14, 40);  // 560 samples: four head blocks and a remainder
    feed(*d, g.take(), 10000);
    EXPECT_EQ(d->writeCount(), 560u);
    EXPECT_EQ(d->readPos(), 512u);
}

TEST(AudDecode, FedBeforeSetUpOrAfterCloseDoesNothing) {
    AudDecode d;
    const auto signal = replySignal(cardReply());
    EXPECT_TRUE(feed(d, signal).results.empty());
    ASSERT_EQ(d.decode_init(10240, 44100), 0);
    d.decode_close();
    EXPECT_TRUE(feed(d, signal).results.empty());
    EXPECT_EQ(d.decode_init(0, 44100), -1);
}

}  // namespace
}  // namespace poseey
