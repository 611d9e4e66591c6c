#include "reader/poseey/ComCali.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "sim/readers/poseey/ReplyGenerator.h"
#include "sim/channel/AudioChannel.h"

namespace poseey {

// The tests' view of the bit rules: one key-byte bit from laid-out half-waves and one data byte from a list
// of half-wave lengths, each starting from a given timing error.
struct ComCaliProbe {
    struct Bit {
        bool one;
        size_t used;
        int64_t timingError;
    };
    static Bit keyBit(ComCali& c, bool secondRule, const std::vector<int>& halfWaves, int64_t timingError) {
        std::vector<int16_t> s;
        bool positive = true;
        for (int n : halfWaves) {
            s.insert(s.end(), static_cast<size_t>(n), positive ? int16_t{20000} : int16_t{-20000});
            positive = !positive;
        }
        c.timing_error = timingError;
        size_t used = 0;
        const bool one = secondRule ? c.check_onebit3(s.data(), s.size(), &used) : c.check_onebit2(s.data(), s.size(), &used);
        return {one, used, c.timing_error};
    }

    struct Byte {
        uint16_t bits;
        size_t used;
        int64_t timingError;
        size_t candidates;
    };
    static Byte dataByte(ComCali& c, const std::vector<uint32_t>& runs, int64_t timingError) {
        c.timing_error = timingError;
        c.candidate_count = 0;
        size_t used = 0;
        const uint16_t bits = c.convert_pointtobit(runs.data(), runs.size(), -1, true, nullptr, &used);
        return {bits, used, c.timing_error, c.candidate_count};
    }
};

namespace {

using testing::ReplyGenerator;

constexpr size_t kCaptureBlock = 8820;

struct CaliRun {
    int result = 0;
    uint8_t outcome = 0;
    size_t samplesFed = 0;  // up to and including the block that ended the calibration
};

CaliRun feed(ComCali& cali, std::span<const int16_t> samples, size_t block = kCaptureBlock) {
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

TEST(ComCali, ThirdSoundBlockStillReadsItsFrame) {
    // The stages run on after the third good sound block: its head, key byte and data are read in the same
    // call, and the calibration ends with that call. A frame still unread when the call ends is unchecked
    // and never counts as good. The third burst has a long head and a 14-byte frame (XOR 0x01), so its
    // data runs past the samples the sound-block check waits for.
    const fnd::Bytes wrongKey = fnd::fromHex("5A00013C66").value();
    fnd::Bytes longFrame(14, 0x00);
    longFrame[0] = 0x5B;
    longFrame[13] = 0x5A;
    ReplyGenerator g;
    g.silence(4000);
    g.caliReply(longFrame, 150, 60);
    const auto third = g.take();
    const size_t firstLoud = 4000 + 5;  // the sixth loud sample
    struct Case {
        const char* name;
        size_t firstPart;  // samples of the third burst given in the call that checks its sound block
        int result;
        uint8_t outcome;
        const char* frame;
    };
    const Case kCases[] = {
        {"whole burst in one call", third.size(), 1, 'E', "5B0000000000000000000000005A"},
        {"data still arriving when the call ends", firstLoud + 5280, 1, 'U', ""},
    };
    for (const auto& c : kCases) {
        auto cali = makeCali();
        ASSERT_EQ(feed(*cali, then(burst(wrongKey), 9000)).result, 0) << c.name;
        ASSERT_EQ(feed(*cali, then(burst(wrongKey), 2000)).result, 0) << c.name;
        ASSERT_EQ(cali->attemptCount(), 2u) << c.name;
        uint8_t outcome = 0;
        size_t len = 0;
        const int result = cali->decode(std::span(third).first(c.firstPart), &outcome, &len);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_FALSE(cali->noSignal()) << c.name;
        if (*c.frame) {
            EXPECT_EQ(fnd::toHex(cali->frameBytes()), c.frame) << c.name;
        }
    }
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

// The 16000 and 8000 samples per second calibration: the same burst in time, on a coarser grid.
struct RateTiming {
    uint32_t rate;
    int shortHalf, longHalf;
};
constexpr RateTiming k16000 = {16000, 4, 8};
constexpr RateTiming k8000 = {8000, 2, 4};

std::vector<int16_t> burstAt(const RateTiming& r, fnd::ByteView bytes, int lastHeadHalfWave = 0, uint64_t seed = 1,
                             int jitter = 0, std::span<const ReplyGenerator::BentBit> bent = {}) {
    ReplyGenerator g(seed, jitter);
    g.setCaliTiming(r.shortHalf, r.longHalf);
    g.silence(r.rate / 10);
    g.caliReply(bytes, 100, 60, lastHeadHalfWave, 0, bent);
    g.silence(r.rate / 20);
    return g.take();
}

std::unique_ptr<ComCali> makeCaliAt(uint32_t rate) {
    auto c = std::make_unique<ComCali>();
    EXPECT_EQ(c->decode_init(20480, rate), 0);
    return c;
}

TEST(ComCali16k, Outcomes) {
    const fnd::Bytes frame = fnd::fromHex("5B020477006E5A1F").value();  // XOR 0x01
    // A 0 bit cut to 6 samples before a 1 bit: read as a 1 first, the parity retry flips it back.
    const ReplyGenerator::BentBit bent16[] = {{1, 0, 6, 0}};
    const ReplyGenerator::BentBit bent8[] = {{2, 7, 3, 0}};
    struct Case {
        const char* name;
        RateTiming timing;
        std::vector<int16_t> signal;
        int result;
        uint8_t outcome;
        bool noSignal;
        const char* frame;
    };
    const Case kCases[] = {
        {"16000: a second of silence", k16000, std::vector<int16_t>(16000, 0), 1, 'U', true, ""},
        {"16000: just under a second of silence", k16000, std::vector<int16_t>(15999, 0), 0, 0, false, ""},
        {"16000: frame XOR 1", k16000, burstAt(k16000, frame), 1, 'E', false, "5B020477006E5A1F"},
        {"16000: frame XOR 0", k16000, burstAt(k16000, caliFrame(0)), 1, 'U', false, ""},
        // The last head half-wave shortened to 6 or 7 samples: the key byte is found from the later start.
        {"16000: adjusted head end (6)", k16000, burstAt(k16000, caliFrame(1), 6), 1, 'E', false, "5B00013C67"},
        {"16000: adjusted head end (7)", k16000, burstAt(k16000, caliFrame(1), 7), 1, 'E', false, "5B00013C67"},
        {"16000: bent bit rescued by the parity retry", k16000, burstAt(k16000, frame, 0, 1, 0, bent16), 1, 'E', false,
         "5B020477006E5A1F"},
        {"8000: a second of silence", k8000, std::vector<int16_t>(8000, 0), 1, 'U', true, ""},
        {"8000: just under a second of silence", k8000, std::vector<int16_t>(7999, 0), 0, 0, false, ""},
        // The head's 4-sample half-waves always count as a stretched short one before the key byte's first
        // half-wave, so the key byte is found from the later start.
        {"8000: frame XOR 1", k8000, burstAt(k8000, frame), 1, 'E', false, "5B020477006E5A1F"},
        {"8000: frame XOR 0", k8000, burstAt(k8000, caliFrame(0)), 1, 'U', false, ""},
        {"8000: head end not adjusted (5)", k8000, burstAt(k8000, caliFrame(1), 5), 1, 'E', false, "5B00013C67"},
        {"8000: bent bit rescued by the parity retry", k8000, burstAt(k8000, frame, 0, 1, 0, bent8), 1, 'E', false,
         "5B020477006E5A1F"},
    };
    for (const auto& c : kCases) {
        auto cali = makeCaliAt(c.timing.rate);
        const auto run = feed(*cali, c.signal, c.timing.rate / 5);
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_EQ(run.outcome, c.outcome) << c.name;
        EXPECT_EQ(cali->noSignal(), c.noSignal) << c.name;
        if (*c.frame) {
            EXPECT_EQ(fnd::toHex(cali->frameBytes()), c.frame) << c.name;
        }
    }
}

// At 8000 samples per second a sender running fast is left out: its 0 bits shrink to 3 samples, and a 3
// followed by a 1 bit's 2 reads as a 1.
TEST(ComCali16k, ThroughTheChannel) {
    struct Case {
        const char* name;
        RateTiming timing;
        double gain, noise, drift, lowPass;
    };
    const Case kCases[] = {
        {"16000 quiet", k16000, 0.2, 200, 0, 0},
        {"16000 2 % fast", k16000, 0.6, 500, 0.02, 6000},
        {"16000 2 % slow", k16000, 1.0, 800, -0.02, 0},
        {"8000 quiet", k8000, 0.2, 200, 0, 0},
        {"8000 low-pass", k8000, 0.6, 500, 0, 3000},
        {"8000 2 % slow", k8000, 1.0, 800, -0.02, 0},
    };
    for (const auto& c : kCases) {
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            sim::ChannelConfig cfg;
            cfg.gain = c.gain;
            cfg.noiseSigma = c.noise;
            cfg.drift = c.drift;
            cfg.lowPassHz = c.lowPass;
            cfg.sampleRate = c.timing.rate;
            cfg.seed = seed;
            sim::AudioChannel channel(cfg);
            auto cali = makeCaliAt(c.timing.rate);
            const auto run = feed(*cali, channel.pass(burstAt(c.timing, caliFrame(1), 0, seed, 1)), c.timing.rate / 5);
            EXPECT_EQ(run.result, 1) << c.name << " seed " << seed;
            EXPECT_EQ(run.outcome, 'E') << c.name << " seed " << seed;
        }
    }
}

TEST(ComCali16k, KeyBitRules) {
    // 16000: boundary 6, nominal 8 (a 1 is 4 + 4). 8000: boundary 3, nominal 4 (a 1 is 2 + 2).
    struct Case {
        const char* name;
        uint32_t rate;
        bool secondRule;
        int64_t timingError;
        std::vector<int> halfWaves;
        bool one;
        size_t used;
        int64_t timingErrorAfter;
    };
    const Case kCases[] = {
        {"16000 first: borderline 1 before a 1", 16000, false, 1, {5, 3, 4, 4}, true, 8, 1},
        {"16000 first: borderline 1 before a 0", 16000, false, 1, {5, 3, 8}, true, 8, 1},
        {"16000 first: borderline 0 before a 1", 16000, false, 1, {6, 4, 4}, false, 6, -1},
        {"16000 first: second half-wave too long", 16000, false, 1, {5, 7, 8}, false, 5, -2},
        {"16000 first: judged before the reset", 16000, false, 2, {4, 4, 8}, false, 4, -4},
        {"16000 second: reset first", 16000, true, 2, {4, 4, 8}, true, 8, 0},
        {"16000 second: short b", 16000, true, 1, {5, 5, 4}, true, 10, 3},
        {"16000 second: long b", 16000, true, 1, {6, 7, 8}, false, 6, -1},
        {"16000 second: b at the boundary, a below", 16000, true, 1, {5, 6, 8}, true, 11, 4},
        {"16000 second: b and a at the boundary", 16000, true, 1, {6, 6, 8}, false, 6, -1},
        {"8000 first: nominal 0 at the boundary", 8000, false, -1, {4, 2, 2}, false, 4, 0},
        {"8000 first: nominal half at the boundary", 8000, false, 1, {2, 2, 4}, true, 4, 0},
        {"8000 first: 3 before a short one", 8000, false, 0, {3, 2, 4}, true, 5, 1},
        {"8000 first: 3 before a 3", 8000, false, 0, {3, 3, 4}, false, 3, -1},
        {"8000 first: past the boundary", 8000, false, 1, {3, 2, 4}, false, 3, 0},
        {"8000 second: reset first", 8000, true, 1, {2, 2, 4}, true, 4, 0},
    };
    for (const auto& c : kCases) {
        auto cali = makeCaliAt(c.rate);
        const auto bit = ComCaliProbe::keyBit(*cali, c.secondRule, c.halfWaves, c.timingError);
        EXPECT_EQ(bit.one, c.one) << c.name;
        EXPECT_EQ(bit.used, c.used) << c.name;
        EXPECT_EQ(bit.timingError, c.timingErrorAfter) << c.name;
    }
}

TEST(ComCali16k, DataBitRules) {
    struct Case {
        const char* name;
        uint32_t rate;
        int64_t timingError;
        std::vector<uint32_t> runs;
        uint16_t bits;
        size_t used;
        int64_t timingErrorAfter;
        size_t candidates;
    };
    const Case kCases[] = {
        // One past the boundary is a 0 at once (the 44100 rules would call it ambiguous).
        {"16000: 7 is a 0", 16000, 0, {7, 8, 8, 8, 8, 8, 8, 8, 8}, 0x000, 71, 0, 0},
        {"16000: ambiguous, short b", 16000, 0, {5, 4, 8, 8, 8, 8, 8, 8, 8, 8}, 0x001, 73, 0, 1},
        // A 1 longer than nominal + 2 becomes a 0 ...
        {"16000: long 1 becomes a 0", 16000, 0, {4, 11, 8, 8, 8, 8, 8, 8, 8}, 0x000, 71, 0, 0},
        // ... unless its first half-wave is long yet ended before the boundary.
        {"16000: long 1 kept", 16000, -2, {7, 4, 8, 8, 8, 8, 8, 8, 8, 8}, 0x001, 75, 0, 1},
        // After a 1 turned into a 0, a following nominal half-wave keeps the timing error (-4): read as a 1.
        {"16000: timing kept after a turned 1", 16000, 0, {4, 8, 4, 8, 8, 8, 8, 8, 8, 8}, 0x002, 72, 0, 0},
        {"8000: a clean 1 is ambiguous and read by b", 8000, 0, {2, 2, 4, 4, 4, 4, 4, 4, 4, 4}, 0x001, 36, 0, 1},
        {"8000: a clean 0", 8000, 0, {4, 4, 4, 4, 4, 4, 4, 4, 4}, 0x000, 36, 0, 0},
    };
    for (const auto& c : kCases) {
        auto cali = makeCaliAt(c.rate);
        const auto byte = ComCaliProbe::dataByte(*cali, c.runs, c.timingError);
        EXPECT_EQ(byte.bits, c.bits) << c.name;
        EXPECT_EQ(byte.used, c.used) << c.name;
        EXPECT_EQ(byte.timingError, c.timingErrorAfter) << c.name;
        EXPECT_EQ(byte.candidates, c.candidates) << c.name;
    }
}

}  // namespace
}  // namespace poseey
