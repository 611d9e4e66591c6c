#include "reader/poseey/ComCali.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "reader/poseey/tests/ReplyGenerator.h"
#include "sim/channel/AudioChannel.h"

namespace poseey {
namespace {

using testing::ReplyGenerator;

constexpr size_t kRecordBlock = 8820;

struct CaliRun {
    int result = 0;
    uint8_t outcome = 0;
    size_t samplesFed = 0;  // up to and including the block that ended the calibration
};

CaliRun feed(ComCali& cali, std::span<const int16_t> samples, size_t block = kRecordBlock) {
    CaliRun run;
    for (size_t pos = 0; pos < samples.size() && run.result == 0; pos += block) {
        const size_t n = std::min(block, samples.size() - pos);
        size_t len = 0;
        run.result = cali.decode(samples.subspan(pos, n), &run.outcome, &len);
        run.samplesFed = pos + n;
        if (run.result == 1) {
            EXPECT_EQ(len, 1u);
        }
    }
    return run;
}

std::unique_ptr<ComCali> makeCali() {
    auto c = std::make_unique<ComCali>();
    EXPECT_EQ(c->decode_init(20480, 44100), 0);
    return c;
}

// A data frame after the key byte whose bytes XOR (key byte included) to `target`.
fnd::Bytes caliFrame(uint8_t target) {
    fnd::Bytes f{0x5B, 0x00, 0x01, 0x3C};
    uint8_t x = 0;
    for (uint8_t b : f) x ^= b;
    f.push_back(static_cast<uint8_t>(x ^ target));
    return f;
}

std::vector<int16_t> burst(fnd::ByteView bytes, int lastHeadHalfWave = 22, uint64_t seed = 1, int jitter = 0) {
    ReplyGenerator g(seed, jitter);
    g.silence(4000);
    g.caliReply(bytes, 100, 60, lastHeadHalfWave);
    g.silence(2000);
    return g.take();
}

std::vector<int16_t> then(std::vector<int16_t> a, size_t silence) {
    a.insert(a.end(), silence, int16_t{0});
    return a;
}

TEST(ComCali, Outcomes) {
    fnd::Bytes bb(14, 0xBB);
    bb[0] = 0x5B;
    const fnd::Bytes sixBb = fnd::fromHex("5B010ABBBBBBBBBBBB0000000000").value();
    const fnd::Bytes sevenBb = fnd::fromHex("5B010ABBBBBBBBBBBBBB00000000").value();
    struct Case {
        const char* name;
        std::vector<int16_t> signal;
        int result;
        uint8_t outcome;
        bool noSignal;
    };
    const Case kCases[] = {
        {"a second of silence", std::vector<int16_t>(44100, 0), 1, 'U', true},
        {"just under a second of silence", std::vector<int16_t>(44099, 0), 0, 0, false},
        {"frame XOR 1", burst(caliFrame(1)), 1, 'E', false},
        {"frame XOR 0", burst(caliFrame(0)), 1, 'U', false},
        {"14 bytes of 0xBB", burst(bb), 1, 'E', false},
        {"seven 0xBB in a row", burst(sevenBb), 1, 'E', false},
        {"six 0xBB in a row", burst(sixBb), 1, 'U', false},
        // The last head half-wave stretched to 15 or 16 samples: the key byte is found from the later start.
        {"key after an adjusted head end (15)", burst(caliFrame(1), 15), 1, 'E', false},
        {"key after an adjusted head end (16)", burst(caliFrame(1), 16), 1, 'E', false},
    };
    for (const auto& c : kCases) {
        auto cali = makeCali();
        const auto run = feed(*cali, c.signal);
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_EQ(run.outcome, c.outcome) << c.name;
        EXPECT_EQ(cali->noSignal(), c.noSignal) << c.name;
    }
}

TEST(ComCali, HeadPeriodWindow) {
    // Two half-waves of the head must add up to more than 38 and less than 50 samples (about 1 kHz).
    struct Case {
        int headHalfWave;
        uint8_t outcome;
    };
    const Case kCases[] = {{19, 'U'}, {20, 'E'}, {24, 'E'}, {25, 'U'}};
    for (const auto& c : kCases) {
        ReplyGenerator g;
        g.silence(4000);
        g.caliReply(caliFrame(1), 100, 60, c.headHalfWave, c.headHalfWave);
        g.silence(44100);
        auto cali = makeCali();
        EXPECT_EQ(feed(*cali, g.take()).outcome, c.outcome) << c.headHalfWave;
    }
}

TEST(ComCali, FrameBytesAreReadBack) {
    const fnd::Bytes frame = fnd::fromHex("5B020477006E5A1F").value();
    auto cali = makeCali();
    EXPECT_EQ(feed(*cali, burst(frame)).result, 1);
    EXPECT_EQ(fnd::toHex(cali->frameBytes()), "5B020477006E5A1F");  // XOR 0x01
}

TEST(ComCali, ThroughTheChannel) {
    struct Case {
        const char* name;
        double gain, noise, drift, lowPass;
    };
    const Case kCases[] = {{"quiet", 0.2, 200, 0, 0}, {"2 % fast", 0.6, 500, 0.02, 15000}, {"2 % slow", 1.0, 800, -0.02, 0}};
    for (const auto& c : kCases) {
        for (uint64_t seed = 1; seed <= 3; ++seed) {
            sim::ChannelConfig cfg;
            cfg.gain = c.gain;
            cfg.noiseSigma = c.noise;
            cfg.drift = c.drift;
            cfg.lowPassHz = c.lowPass;
            cfg.seed = seed;
            sim::AudioChannel channel(cfg);
            auto cali = makeCali();
            const auto run = feed(*cali, channel.pass(burst(caliFrame(1), 22, seed, 1)));
            EXPECT_EQ(run.result, 1) << c.name << " seed " << seed;
            EXPECT_EQ(run.outcome, 'E') << c.name << " seed " << seed;
        }
    }
}

TEST(ComCali, AnyBlockSplitGivesTheSameOutcome) {
    const auto signal = burst(caliFrame(1), 15, 4, 1);  // adjusted head end, jittered edges
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        auto cali = makeCali();
        int result = 0;
        uint8_t outcome = 0;
        size_t pos = 0;
        for (size_t n : sim::randomSplits(signal.size(), seed, 600)) {
            size_t len = 0;
            if (result == 0) result = cali->decode(std::span(signal).subspan(pos, n), &outcome, &len);
            pos += n;
        }
        EXPECT_EQ(result, 1) << seed;
        EXPECT_EQ(outcome, 'E') << seed;
    }
}

TEST(ComCali, ThreeSoundBlocksWithoutAFrame) {
    const fnd::Bytes wrongKey = fnd::fromHex("5A00013C66").value();
    auto cali = makeCali();
    EXPECT_EQ(feed(*cali, then(burst(wrongKey), 9000)).result, 0);
    EXPECT_EQ(feed(*cali, then(burst(wrongKey), 9000)).result, 0);
    EXPECT_EQ(cali->attemptCount(), 2u);
    const auto run = feed(*cali, then(burst(wrongKey), 9000));
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.outcome, 'U');
    EXPECT_FALSE(cali->noSignal());
    // A good burst after the end changes nothing.
    EXPECT_EQ(feed(*cali, burst(caliFrame(1))).outcome, 'U');
}

// Pulses of alternating sign, each `length` samples, separated by `gap` quiet samples, then silence.
std::vector<int16_t> pulses(size_t count, size_t length, size_t gap, size_t longCount = 0) {
    std::vector<int16_t> s(2000, 0);
    for (size_t p = 0; p < count; ++p) {
        const size_t len = p + longCount >= count ? 29 : length;  // the last ones are long runs
        s.insert(s.end(), len, p % 2 ? int16_t{-20000} : int16_t{20000});
        if (p + 1 < count) s.insert(s.end(), gap, int16_t{0});
    }
    s.insert(s.end(), 12000, int16_t{0});
    return s;
}

TEST(ComCali, SoundBlockCheck) {
    // A pulse train has no 1 kHz head, so an accepted sound block ends the calibration at once (head
    // search past its limit, 'U'); a rejected one leaves it waiting for the next sound.
    struct Case {
        const char* name;
        std::vector<int16_t> signal;
        bool accepted;
    };
    const Case kCases[] = {
        {"80 transitions", pulses(81, 20, 30), false},
        {"81 transitions", pulses(82, 20, 30), true},
        {"81 transitions, two long runs", pulses(82, 20, 30, 2), true},
        {"81 transitions, three long runs", pulses(82, 20, 30, 3), false},
        {"81 transitions over too few samples", pulses(82, 20, 25), false},
    };
    for (const auto& c : kCases) {
        auto cali = makeCali();
        const auto run = feed(*cali, c.signal);
        EXPECT_EQ(run.result, c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(cali->attemptCount(), c.accepted ? 3u : 0u) << c.name;
        if (c.accepted) {
            EXPECT_TRUE(cali->noSignal()) << c.name;
        }
    }
}

TEST(ComCali, SetUp) {
    ComCali cali;
    EXPECT_EQ(cali.decode(std::vector<int16_t>(100, 0), nullptr, nullptr), 0);  // not set up
    EXPECT_EQ(cali.decode_init(20480, 16000), -1);
    EXPECT_EQ(cali.decode_init(0, 44100), -1);
    ASSERT_EQ(cali.decode_init(20480, 44100), 0);
    EXPECT_EQ(feed(cali, std::vector<int16_t>(44100, 0)).outcome, 'U');
    // A new set-up starts a calibration afresh.
    ASSERT_EQ(cali.decode_init(20480, 44100), 0);
    EXPECT_EQ(feed(cali, burst(caliFrame(1))).outcome, 'E');
    EXPECT_EQ(cali.decode_close(), 0);
}

TEST(ComCali, CalibrationTone) {
    std::vector<int16_t> out(ComCali::kCaliDataSamples + 1, 5);
    EXPECT_EQ(ComCali::get_calidata(out), 12800u);
    for (size_t i = 0; i < 12800; ++i) ASSERT_EQ(out[i], (i % 32) < 16 ? 32767 : -32767) << i;
    EXPECT_EQ(out[12800], 5);
    std::vector<int16_t> small(12799, 5);
    EXPECT_EQ(ComCali::get_calidata(small), 0u);
    EXPECT_EQ(small[0], 5);
}

}  // namespace
}  // namespace poseey
