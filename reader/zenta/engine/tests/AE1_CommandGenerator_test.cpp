#include "reader/zenta/engine/AE1_CommandGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "reader/zenta/engine/tests/AE1_TestSignals.h"

namespace zenta {
namespace {

using namespace testsignals;

std::vector<int16_t> playedWave(const AE1_CommandGenerator& g) {
    auto w = g.wavResult(g.isUseWavResult1() ? 1 : 2);
    return {w.begin(), w.end()};
}

std::vector<int16_t> commandWave(double rate, const fnd::Bytes& bytes, int length, int mode = 0) {
    AE1_CommandGenerator g;
    g.setCmdOutputFrequency(rate);
    g.GenerateTone_Command(bytes, length, mode);
    return playedWave(g);
}

// Exact bit boundaries of the Manchester writer, with integer arithmetic (computed independently).
int64_t exactBitEnd(int64_t k, int64_t rate) { return (k + 1) * 44100 / rate; }

TEST(AE1_CommandGenerator, ManchesterBitsSitOnTheAbsoluteBitGrid) {
    const fnd::Bytes bytes = {0xA5, 0x3C};
    for (int rate : {2000, 3000, 4000, 7350}) {
        SCOPED_TRACE(rate);
        const int length = manchesterLength(rate, bytes.size());
        const auto wave = commandWave(rate, bytes, length);
        ASSERT_EQ(wave.size(), size_t(length));
        for (int64_t k = 0; k < 16; ++k) {
            const int64_t start = k == 0 ? 0 : exactBitEnd(k - 1, rate), end = exactBitEnd(k, rate);
            const int64_t middle = start + (end - start) / 2;
            const bool one = (bytes[size_t(k / 8)] >> (7 - k % 8)) & 1;
            for (int64_t j = start; j < end; ++j) {
                SCOPED_TRACE(testing::Message() << "bit " << k << ", frame " << j);
                const bool first = j < middle;
                // Left: a clock, high then low in every bit. Right: a 1 rises and a 0 falls in the middle.
                ASSERT_EQ(wave[size_t(2 * j)], first ? 32767 : -32768);
                ASSERT_EQ(wave[size_t(2 * j + 1)], (first == one) ? -32768 : 32767);
            }
        }
        // Nothing past the last bit.
        for (size_t i = size_t(2 * exactBitEnd(15, rate)); i < wave.size(); ++i) ASSERT_EQ(wave[i], 0);
    }
    // At 4,000 bit/s the bits end at frames 11, 22, 33, ... and 16 bits at frame 176.
    EXPECT_EQ(exactBitEnd(0, 4000), 11);
    EXPECT_EQ(exactBitEnd(7, 4000), 88);
    EXPECT_EQ(exactBitEnd(15, 4000), 176);
}

TEST(AE1_CommandGenerator, SinglePrecisionProductMovesLateBitBoundaries) {
    // The first bit whose end differs from the exact grid, found independently by hand: there the exact
    // product (k + 1) × 44,100 is an odd multiple of half the float spacing and rounds down to even.
    struct Case {
        int rate;
        size_t bytes;
        int64_t firstMovedBit;
    };
    for (const auto& c : {Case{3000, 383, 3049}, Case{4000, 1526, 12199}}) {
        SCOPED_TRACE(c.rate);
        const fnd::Bytes bytes(c.bytes, 0x00);
        const auto wave = commandWave(c.rate, bytes, manchesterLength(c.rate, bytes.size()));
        // A bit starts where the left-channel clock rises.
        std::vector<int64_t> ends;
        for (size_t f = 1; f < wave.size() / 2; ++f)
            if (wave[2 * f - 2] < 0 && wave[2 * f] > 0) ends.push_back(int64_t(f));
        int64_t firstMoved = -1;
        for (size_t k = 0; k < ends.size() && firstMoved < 0; ++k)
            if (ends[k] != exactBitEnd(int64_t(k), c.rate)) firstMoved = int64_t(k);
        EXPECT_EQ(firstMoved, c.firstMovedBit);
        ASSERT_GT(ends.size(), size_t(c.firstMovedBit));
        EXPECT_EQ(ends[size_t(c.firstMovedBit)], exactBitEnd(c.firstMovedBit, c.rate) - 1);
    }
}

// Reads the 11,025 bit/s coding back: four frames per bit; samples at frames 1 and 3 of the same sign mean
// the bit changed, of opposite signs that it repeated. The bit before the first is 0.
fnd::Bytes decode11025(const std::vector<int16_t>& wave, size_t bytes) {
    fnd::Bytes out(bytes, 0);
    int previous = 0;
    for (size_t b = 0; b < bytes * 8; ++b) {
        const int16_t a = wave[8 * b + 2], c = wave[8 * b + 6];
        const bool changed = (a > 0) == (c > 0);
        previous = changed ? 1 - previous : previous;
        if (previous) out[b / 8] |= uint8_t(0x80 >> (b % 8));
    }
    return out;
}

TEST(AE1_CommandGenerator, ShapesAt11025BitsPerSecondCarryTheBits) {
    const std::vector<int16_t> rise = {0, 0, -32768, -32768, 0, 0, 32767, 32767};
    const std::vector<int16_t> fall = {0, 0, 32767, 32767, 0, 0, -32768, -32768};
    const std::vector<int16_t> low = {0, 0, -23170, -23170, -32768, -32768, -23170, -23170};
    // 0x00 after a reset is a steady 11,025 Hz tone; 0xFF is a hump, then seven falling cycles.
    auto zeros = commandWave(11025, {0x00}, 64);
    auto ones = commandWave(11025, {0xFF}, 64);
    for (size_t bit = 0; bit < 8; ++bit) {
        EXPECT_EQ(std::vector<int16_t>(zeros.begin() + 8 * bit, zeros.begin() + 8 * bit + 8), rise);
        EXPECT_EQ(std::vector<int16_t>(ones.begin() + 8 * bit, ones.begin() + 8 * bit + 8), bit == 0 ? low : fall);
    }

    std::mt19937 random(11025);
    fnd::Bytes bytes(40);
    for (auto& b : bytes) b = uint8_t(random());
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const int length = manchesterLength(11025, bytes.size());
        ASSERT_EQ(length, int(64 * bytes.size()));
        const auto wave = commandWave(11025, bytes, length, mode);
        EXPECT_EQ(decode11025(wave, bytes.size()), bytes);
        // Every bit boundary is a level change, so the reader's clock never starves.
        for (size_t b = 1; b < bytes.size() * 8; ++b) {
            const int16_t before = wave[8 * b - 1], after = wave[8 * b + (mode == 1 ? 0 : 2)];
            EXPECT_TRUE((before > 0) != (after > 0)) << "boundary before bit " << b;
        }
    }
    // Square shapes only take the two full levels.
    for (int16_t v : commandWave(11025, bytes, 64 * 40, 1)) EXPECT_TRUE(v == 32767 || v == -32768);
}

// Reads frequency-shift symbols back by the length of each cycle in frames; a cycle starts on a silent
// frame followed by a negative one.
std::vector<int> fskCycleLengths(const std::vector<int16_t>& wave) {
    size_t end = wave.size() / 2;
    while (end > 0 && wave[2 * end - 2] == 0) --end;
    std::vector<size_t> starts;
    for (size_t f = 0; f + 1 < end; ++f)
        if (wave[2 * f] == 0 && wave[2 * f + 2] < 0) starts.push_back(f);
    std::vector<int> lengths;
    for (size_t i = 0; i < starts.size(); ++i) lengths.push_back(int((i + 1 < starts.size() ? starts[i + 1] : end) - starts[i]));
    return lengths;
}

TEST(AE1_CommandGenerator, FrequencyShiftModesSizeTheirBufferAndCarryTheBits) {
    struct Case {
        int mode;
        size_t valuesPerByte;
        int oneFrames, zeroFrames;
    };
    const Case kCases[] = {{2, 96, 6, 4}, {3, 128, 8, 4}, {4, 576, 36, 24}, {7, 576, 36, 24}};
    std::mt19937 random(7350);
    fnd::Bytes bytes(12);
    for (auto& b : bytes) b = uint8_t(random());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        // Modes 2 to 4 size the buffer themselves; from mode 5 on the caller's length stands.
        const int callerLength = c.mode >= 5 ? int(c.valuesPerByte * bytes.size()) : 5;
        const auto wave = commandWave(3000, bytes, callerLength, c.mode);
        ASSERT_EQ(wave.size(), c.valuesPerByte * bytes.size());
        std::vector<int> expected;
        for (size_t b = 0; b < bytes.size() * 8; ++b)
            expected.push_back((bytes[b / 8] >> (7 - b % 8)) & 1 ? c.oneFrames : c.zeroFrames);
        EXPECT_EQ(fskCycleLengths(wave), expected);
    }
    // Two bytes in mode 2: bits 1, 1, 0 take 12 + 12 + 8 values, and what no bit reaches stays silent.
    const auto wave = commandWave(3000, {0xC0, 0x00}, 1, 2);
    ASSERT_EQ(wave.size(), 192u);
    const std::vector<int16_t> cycle7350 = {0, 0, -28416, -28416, -28416, -28416, 0, 0, 28160, 28160, 28160, 28160};
    EXPECT_EQ(std::vector<int16_t>(wave.begin(), wave.begin() + 12), cycle7350);
    EXPECT_EQ(std::vector<int16_t>(wave.begin() + 12, wave.begin() + 24), cycle7350);
    for (size_t i = 24 + 14 * 8; i < wave.size(); ++i) EXPECT_EQ(wave[i], 0);
}

TEST(AE1_CommandGenerator, ALengthEndingInsideABitKeepsWhatFitsUnchanged) {
    // The values that fit are the ones the bits would have had with room to spare: a bit cut off by the end
    // of the buffer keeps its middle where its whole length puts it.
    struct Case {
        double rate;
        int mode;
        int shortLength;
    };
    const Case kCases[] = {
        {2000, 0, 60}, {4000, 0, 50}, {1200, 0, 254}, {3000, 1, 281}, {7350, 0, 17},
        {11025, 0, 37}, {11025, 1, 90}, {3000, 5, 100},
    };
    const fnd::Bytes bytes = {0x00, 0xFF, 0x5A};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rate << " bit/s, mode " << c.mode << ", length " << c.shortLength);
        const int fullLength = c.mode >= 5 ? int(576 * bytes.size()) : manchesterLength(c.rate, bytes.size());
        const auto full = commandWave(c.rate, bytes, fullLength, c.mode);
        const auto cut = commandWave(c.rate, bytes, c.shortLength, c.mode);
        ASSERT_EQ(cut.size(), size_t(c.shortLength));
        EXPECT_EQ(cut, std::vector<int16_t>(full.begin(), full.begin() + c.shortLength));
    }
}

TEST(AE1_CommandGenerator, ShortLengthsNeverOverrunAndEmptyCommandsTurnSilenceOn) {
    // Lengths far too short for the bits: the writers stop at the end of their scratch.
    for (int mode : {0, 1, 5, 9}) {
        for (double rate : {2000.0, 11025.0}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << rate);
            EXPECT_EQ(commandWave(rate, fnd::Bytes(50, 0x5A), 3, mode).size(), 3u);
        }
    }
    // Rates that cannot place a bit boundary do not crash either.
    for (double rate : {0.0, -3000.0, 1e9, std::nan("")}) EXPECT_EQ(commandWave(rate, {0xFF, 0x00}, 100).size(), 100u);

    AE1_CommandGenerator g;
    EXPECT_TRUE(g.isPlayZero());
    EXPECT_TRUE(g.isUseWavResult1());
    g.GenerateTone_Command(fnd::Bytes{0x12, 0x34}, 200);
    EXPECT_FALSE(g.isPlayZero());
    EXPECT_TRUE(g.isNeedToResetPacket());
    EXPECT_FALSE(g.isUseWavResult1());  // the new waveform went into buffer 2, which now plays
    const auto before = playedWave(g);
    EXPECT_EQ(before.size(), 200u);
    EXPECT_TRUE(g.wavResult(1).empty());

    g.GenerateTone_Frequency(1000, 1);
    for (int length : {0, -4}) {
        g.GenerateTone_Command({}, 200);
        g.GenerateTone_Command(fnd::Bytes{0x01}, length);
    }
    EXPECT_TRUE(g.isPlayZero());
    EXPECT_FALSE(g.isPlayFrequencyAndNonCmd());
    EXPECT_FALSE(g.isUseWavResult1());
    EXPECT_EQ(playedWave(g), before);

    // A second command goes into the other buffer and the first stays where it was.
    g.GenerateTone_Command(fnd::Bytes{0x56}, 100);
    EXPECT_TRUE(g.isUseWavResult1());
    EXPECT_EQ(g.wavResult(1).size(), 100u);
    EXPECT_EQ(std::vector<int16_t>(g.wavResult(2).begin(), g.wavResult(2).end()), before);

    g.Clear();
    EXPECT_TRUE(g.wavResult(1).empty());
    EXPECT_TRUE(g.wavResult(2).empty());
    EXPECT_TRUE(g.isUseWavResult1());
    EXPECT_FALSE(g.isNeedToResetPacket());
}

// ---- Player routines ----

struct Frame {
    int16_t left, right;
    bool operator==(const Frame&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Frame& f) { return os << "(" << f.left << ", " << f.right << ")"; }

std::vector<Frame> frames(AE1_CommandGenerator& g, size_t count, size_t block) {
    const auto values = play(g, count, block);
    std::vector<Frame> out;
    for (size_t i = 0; i + 1 < values.size(); i += 2) out.push_back({values[i], values[i + 1]});
    return out;
}

int16_t level(int16_t w) { return w > 0 ? 32760 : -32760; }
double tone(double f, size_t i) { return 32760.0 * std::sin(2.0 * std::numbers::pi * f * double(i) / 44100.0); }
int16_t square(double f, size_t i) { return std::trunc(tone(f, i)) > 0 ? 32760 : -32760; }

const fnd::Bytes kCommand = {0xA5};
constexpr double kCommandRate = 7350;  // six frames per bit: 48 frames

std::unique_ptr<AE1_CommandGenerator> withCommand(int code) {
    auto g = std::make_unique<AE1_CommandGenerator>();
    g->setAudioCallbackCode(code);
    g->setCmdOutputFrequency(kCommandRate);
    g->GenerateTone_Command(kCommand, manchesterLength(kCommandRate, kCommand.size()));
    return g;
}

TEST(AE1_CommandGenerator, RoutinesPutTheWaveformOnTheirChannels) {
    struct Case {
        int code;
        std::function<Frame(int16_t)> map;  // from the waveform's right value
    };
    const Case kCases[] = {
        {1, [](int16_t w) { return Frame{level(w), 0}; }},
        {3, [](int16_t w) { return Frame{w, w}; }},
        {4, [](int16_t w) { return Frame{w, w}; }},
        {5, [](int16_t w) { return Frame{level(w), level(w)}; }},
        {6, [](int16_t w) { return Frame{level(w), 0}; }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        auto owner = withCommand(c.code);
        auto& g = *owner;
        const auto wave = playedWave(g);
        ASSERT_EQ(wave.size(), 96u);
        const auto out = frames(g, 80, 7);
        for (size_t i = 0; i < out.size(); ++i) {
            SCOPED_TRACE(i);
            // The waveform plays once, then silence.
            EXPECT_EQ(out[i], (i < 48 ? c.map(wave[2 * i + 1]) : Frame{0, 0}));
        }
        EXPECT_EQ(g.totalPlayedPackage(), 80);
        EXPECT_FALSE(g.isNeedToResetPacket());
    }
    // Output values are big-endian, left first: the first half of a 1 bit is low on the data channel.
    auto owner = withCommand(5);
    auto& g = *owner;
    std::vector<uint8_t> out(8, 0xEE);
    g.playerCallbackHandler(2, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0x08, 0x80, 0x08, 0x80, 0x08, 0x80, 0x08}));
    // An output smaller than the frame count asked for is filled only as far as it goes.
    std::vector<uint8_t> small(6, 0xEE);
    g.playerCallbackHandler(4, small);
    EXPECT_EQ(small[4], 0xEE);
    // Other callback codes write nothing.
    for (int code : {0, 2, 7, -1}) {
        auto other = withCommand(code);
        std::vector<uint8_t> untouched(64, 0xEE);
        other->playerCallbackHandler(16, untouched);
        EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xEE));
    }
}

TEST(AE1_CommandGenerator, SilenceZeroesTheOutputAndWrapsTheFrameCount) {
    for (int code : {1, 3, 4, 5, 6}) {
        SCOPED_TRACE(code);
        auto owner = withCommand(code);
        auto& g = *owner;
        g.GenerateTone_PlayZero();
        EXPECT_TRUE(g.isPlayZero());
        std::vector<uint8_t> out(4000, 0xEE);
        for (int call = 1; call <= 12; ++call) {
            g.playerCallbackHandler(1000, out);
            ASSERT_EQ(out, std::vector<uint8_t>(4000, 0));
            // 10,000 frames are counted; past 10,001 the count starts again. Routine C04 does not count.
            const int expected = code == 4 ? 0 : (call <= 11 ? call * 1000 : 1000);
            EXPECT_EQ(g.totalPlayedPackage(), expected) << "call " << call;
        }
    }
}

TEST(AE1_CommandGenerator, PowerToneRidesOnTheRightChannelFromPhaseZeroInEveryCall) {
    auto owner = withCommand(1);
    auto& g = *owner;
    g.GenerateTone_PlayZero();
    g.GenerateTone_PlayNonStopPowerFreq();
    EXPECT_FALSE(g.isPlayZero());
    EXPECT_TRUE(g.isPlayNonStopPowerFreq());
    const auto out = frames(g, 60, 20);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], (Frame{0, square(5000, i % 20)})) << i;
    // Playing silence stops it.
    g.GenerateTone_PlayZero();
    EXPECT_FALSE(g.isPlayNonStopPowerFreq());
    for (const auto& f : frames(g, 40, 20)) EXPECT_EQ(f, (Frame{0, 0}));
}

TEST(AE1_CommandGenerator, TonesPlayForTheirDurationInEachStyle) {
    // Two-part request: 441 frames at 2 kHz, then 882 frames at 1 kHz.
    const size_t prefix = 441, second = 882;
    struct Case {
        int code;
        bool playsPrefix;
        bool sine;
    };
    for (const auto& c : {Case{4, true, false}, Case{5, false, false}, Case{6, true, true}}) {
        SCOPED_TRACE(c.code);
        AE1_CommandGenerator g;
        g.setAudioCallbackCode(c.code);
        g.GenerateTone_Frequency(2000, 0.01, 1000, 0.02);
        EXPECT_TRUE(g.isPlayPrefixFreq());
        const auto out = frames(g, 1500, 100);
        auto toneFrame = [&](double f, size_t i) {
            return c.sine ? Frame{0, int16_t(tone(f, i))} : Frame{square(f, i), square(f, i)};
        };
        std::vector<Frame> expected;
        if (c.playsPrefix) {
            for (size_t i = 0; i < prefix; ++i) expected.push_back(toneFrame(2000, i));
            expected.push_back({0, 0});  // the frame on which the prefix ends
        }
        for (size_t i = 0; i < second; ++i) expected.push_back(toneFrame(1000, i));
        expected.resize(out.size(), Frame{0, 0});
        EXPECT_EQ(out, expected);
        EXPECT_EQ(g.isPlayPrefixFreq(), !c.playsPrefix);
    }
    // A single tone has no prefix.
    AE1_CommandGenerator g;
    g.setAudioCallbackCode(4);
    g.GenerateTone_Frequency(3000, 0.001);
    const auto out = frames(g, 60, 16);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], (i < 44 ? Frame{square(3000, i), square(3000, i)} : Frame{0, 0}));
}

TEST(AE1_CommandGenerator, PrefixToneBeforeACommandDoesNotDependOnBlockSize) {
    std::vector<Frame> first;
    for (size_t block : {1, 64, 471, 4096}) {
        SCOPED_TRACE(block);
        AE1_CommandGenerator g;
        g.setAudioCallbackCode(4);
        g.setCmdOutputFrequency(kCommandRate);
        g.GenerateTone_FreqAndCommand(9000, 0.1, kCommand, manchesterLength(kCommandRate, kCommand.size()));
        const auto wave = playedWave(g);
        const auto out = frames(g, 4500, block);
        // 4,410 frames of tone, one silent frame, then the command from its first frame.
        for (size_t i = 0; i < 4410; ++i) ASSERT_EQ(out[i], (Frame{square(9000, i), square(9000, i)})) << i;
        EXPECT_EQ(out[4410], (Frame{0, 0}));
        for (size_t i = 0; i < 48; ++i) ASSERT_EQ(out[4411 + i], (Frame{wave[2 * i + 1], wave[2 * i + 1]})) << i;
        if (first.empty()) first = out;
        EXPECT_EQ(out, first);
    }
}

TEST(AE1_CommandGenerator, ToneRequestsReplayTheLastCommandOnRoutinesWithoutTones) {
    for (int code : {1, 3}) {
        SCOPED_TRACE(code);
        auto owner = withCommand(code);
        auto& g = *owner;
        const auto once = frames(g, 60, 25);
        EXPECT_EQ(frames(g, 200, 25), std::vector<Frame>(200, Frame{0, 0}));
        g.GenerateTone_Frequency(1000, 1);
        EXPECT_EQ(frames(g, 60, 25), once);
    }
}

TEST(AE1_CommandGenerator, ANewCommandRestartsPlaybackAtItsFirstFrame) {
    auto owner = withCommand(3);
    auto& g = *owner;
    frames(g, 20, 20);  // part of the first command
    g.GenerateTone_Command(fnd::Bytes{0x0F}, manchesterLength(kCommandRate, 1));
    const auto wave = playedWave(g);
    const auto out = frames(g, 48, 48);
    for (size_t i = 0; i < 48; ++i) EXPECT_EQ(out[i], (Frame{wave[2 * i + 1], wave[2 * i + 1]})) << i;
    // Clearing leaves nothing to play.
    g.Clear();
    EXPECT_EQ(frames(g, 48, 48), std::vector<Frame>(48, Frame{0, 0}));
}

}  // namespace
}  // namespace zenta
