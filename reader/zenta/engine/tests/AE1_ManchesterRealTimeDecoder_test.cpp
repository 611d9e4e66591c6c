/*
 * Drives the decoder one sample at a time and checks its inner stages: low-pass design, spike
 * removal, preamble recognition, thresholds and batch reception. The signals are built from lists
 * of intervals between edges, in samples, or from whole encoded replies, and the checks read the
 * decoder's state between samples. Reception goes from idle through preamble to data, and a
 * finished frame is fetched as soon as InputSample returns 1. Rate, end-detection method and batch
 * count are set before the first sample.
 */
#include "reader/zenta/engine/AE1_ManchesterRealTimeDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "reader/zenta/engine/AE1_ButterworthLowPass.h"
#include "reader/zenta/engine/tests/AE1_TestSignals.h"

namespace zenta {
namespace {

using namespace testsignals;

// Evaluates the filter's transfer function on the unit circle: the b polynomial over the a
// polynomial in powers of z1, the delay of one sample at the given frequency. The running power zk
// starts at 1 and is multiplied after each term, so coefficient k meets the k-th power.
std::complex<double> response(const AE1_ButterworthLowPass& f, double hz, double sampleRate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / sampleRate);
    std::complex<double> num = 0, den = 0, zk = 1;
    for (int k = 0; k <= AE1_ButterworthLowPass::kOrder; ++k, zk *= z1) {
        num += f.b[size_t(k)] * zk;
        den += f.a[size_t(k)] * zk;
    }
    return num / den;
}

TEST(AE1_ButterworthLowPass, DesignMatchesKnownCoefficientsAndResponse) {
    // Coefficients computed independently with two separate filter-design models.
    struct Case {
        double cutoff, b0, a1;
    };
    const Case kCases[] = {{8000.0, 0.001221302190550, -2.182803717235219},
                           {12000.0, 0.015790482894183, 0.703089537654632}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.cutoff);
        const auto f = AE1_ButterworthLowPass::design(c.cutoff, 44100.0);
        EXPECT_NEAR(f.b[0], c.b0, 1e-14);
        EXPECT_NEAR(f.a[1], c.a1, 1e-12);
        EXPECT_DOUBLE_EQ(f.a[0], 1.0);
        // At 0 Hz z1 is 1, so this checks that the b and a coefficients have equal sums. At the
        // cut-off the gain must be the square root of one half, about 0.707, and at 22,050 Hz,
        // half the sample rate, it must vanish.
        EXPECT_NEAR(std::abs(response(f, 0.0, 44100.0)), 1.0, 1e-12);
        EXPECT_NEAR(std::abs(response(f, c.cutoff, 44100.0)), std::sqrt(0.5), 1e-9);
        EXPECT_NEAR(std::abs(response(f, 22050.0, 44100.0)), 0.0, 1e-9);
    }
    // The decoder picks the cut-off by its data rate.
    AE1_ManchesterRealTimeDecoder decoder;
    // No rate has been set yet, so this is the filter a new decoder starts with, the 8,000 Hz one.
    EXPECT_NEAR(decoder.filter().b[0], 0.001221302190550, 1e-14);
    decoder.SetDataRate(7350);
    EXPECT_NEAR(decoder.filter().b[0], 0.015790482894183, 1e-14);
    // Going back down shows that the filter is designed anew on a rate change in both directions.
    // The switch to 12,000 Hz lies somewhere above 5999 and no higher than 7350.
    decoder.SetDataRate(5999);
    EXPECT_NEAR(decoder.filter().b[0], 0.001221302190550, 1e-14);
}

TEST(AE1_ManchesterRealTimeDecoder, SpikeRulesDependOnTheDataRate) {
    struct Case {
        int rate;
        int width;       // samples of the opposite level
        int16_t level;   // the steady level around the spike
        int survivors;   // spike samples left in the sliced signal
    };
    // Faster signals have shorter half bits, about 5.5, 4 and 3 samples at these rates, so less
    // may be removed as a spike: up to two samples at 4000, one at 5500 and none at 7350.
    const Case kCases[] = {
        {4000, 1, 1000, 0}, {4000, 2, 1000, 0}, {4000, 1, -1000, 0}, {4000, 2, -1000, 0},
        {5500, 1, 1000, 0}, {5500, 2, 1000, 2}, {5500, 1, -1000, 0},
        {7350, 1, 1000, 1}, {7350, 2, -1000, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rate << " bit/s, width " << c.width << ", level " << c.level);
        AE1_ManchesterRealTimeDecoder decoder;
        decoder.SetDataRate(c.rate);
        std::vector<int16_t> samples(20, c.level);
        samples.insert(samples.end(), size_t(c.width), int16_t(-c.level));
        samples.insert(samples.end(), 6, c.level);
        for (int16_t v : samples) decoder.InputSample(v);
        int survivors = 0;
        // Twelve samples reach back past the six after the spike and the spike itself into the
        // steady stretch before it. Comparing signs with the steady level lets one count serve
        // both polarities.
        for (int age = 0; age < 12; ++age) survivors += (decoder.slicedSample(age) > 0) != (c.level > 0);
        EXPECT_EQ(survivors, c.survivors);
    }
}

TEST(AE1_ManchesterRealTimeDecoder, DataStartsOnlyAfterEnoughPreambleEdges) {
    // At 4,000 bit/s a half bit is 5.5 samples and a whole bit 11.
    for (int halfBits : {30, 70}) {
        SCOPED_TRACE(halfBits);
        AE1_ManchesterRealTimeDecoder decoder;
        decoder.SetDataRate(4000);
        std::vector<int> intervals;
        // Alternating 5 and 6 averages the 5.5 samples of a half bit, since intervals can only be
        // whole samples.
        for (int i = 0; i < halfBits; ++i) intervals.push_back(i % 2 ? 6 : 5);
        // The first two values, a half bit and then a whole bit, form the pattern that ends a
        // preamble. Only the number of edges before it differs between the two runs.
        for (int v : {5, 11, 6, 5, 6, 5, 11, 11}) intervals.push_back(v);
        std::vector<int16_t> samples(50, 0);
        append(samples, squareWave(intervals, 8000));
        int maxState = 0;
        int preambleSeen = 0;
        for (int16_t v : samples) {
            decoder.InputSample(v);
            // Taking the maximum relies on the state values rising from idle through preamble to
            // data.
            maxState = std::max(maxState, decoder.GetState());
            preambleSeen += decoder.GetState() == AE1_ManchesterState_Preamble;
        }
        // Without this the short run could pass by never leaving idle, and would say nothing about
        // the number of edges.
        EXPECT_GT(preambleSeen, 0);
        EXPECT_EQ(maxState, halfBits >= 60 ? AE1_ManchesterState_Data : AE1_ManchesterState_Preamble);
    }
}

TEST(AE1_ManchesterRealTimeDecoder, PreambleEndsOnAHalfBitThenAWholeBit) {
    // At 4,000 bit/s: the whole bit must be 8.27 to 13.78 samples and the pair 13.78 to 19.29.
    struct Case {
        int half, whole;
        bool starts;
    };
    // The limits are 0.75 and 1.25 bit periods for the whole bit and 1.25 and 1.75 for the pair,
    // with 11.025 samples to a bit. So 5 then 14 fails on the whole bit, 4 then 9 makes 13 and
    // falls short as a pair, 7 then 12 makes 19 and fits, and 7 then 13 makes 20 and is too long.
    const Case kCases[] = {{5, 8, false}, {5, 9, true},  {5, 11, true}, {5, 13, true},
                           {5, 14, false}, {4, 9, false}, {7, 12, true}, {7, 13, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.half << " then " << c.whole);
        // No rate is set, so the limits above hold only while a new decoder starts out at 4,000
        // bit/s.
        AE1_ManchesterRealTimeDecoder decoder;
        std::vector<int> intervals;
        for (int i = 0; i < 70; ++i) intervals.push_back(i % 2 ? 6 : 5);
        // Half bits alone follow the pair, so nothing later in the signal can start the data in
        // its place.
        for (int v : {c.half, c.whole, 5, 6, 5, 6}) intervals.push_back(v);
        std::vector<int16_t> samples(50, 0);
        append(samples, squareWave(intervals, 8000));
        bool started = false;
        for (int16_t v : samples) {
            decoder.InputSample(v);
            // The result is latched, because the decoder may leave the data state again before the
            // samples run out.
            started |= decoder.GetState() == AE1_ManchesterState_Data;
        }
        EXPECT_EQ(started, c.starts);
    }
}

TEST(AE1_ManchesterRealTimeDecoder, SilenceModeThresholdsFollowHalfThePeak) {
    std::vector<int> intervals;
    // Half bits alone never form the end pattern, so the decoder stays in the preamble, where the
    // thresholds are to be read.
    for (int i = 0; i < 200; ++i) intervals.push_back(i % 2 ? 6 : 5);
    std::vector<int16_t> samples(50, 0);
    append(samples, squareWave(intervals, 4000));
    for (unsigned method : {AE1_EndDetectingMethod_BySilence, AE1_EndDetectingMethod_ByLength}) {
        SCOPED_TRACE(method);
        AE1_ManchesterRealTimeDecoder decoder;
        decoder.SetEndDetectingMethod(method);
        for (int16_t v : samples) decoder.InputSample(v);
        ASSERT_EQ(decoder.GetState(), AE1_ManchesterState_Preamble);
        if (method == AE1_EndDetectingMethod_BySilence) {
            // A 4,000-sample square wave filtered at 8 kHz peaks a little above 4,000.
            EXPECT_GT(decoder.upperThreshold(), 1800);
            EXPECT_LT(decoder.upperThreshold(), 3200);
            EXPECT_LT(decoder.lowerThreshold(), -1800);
            EXPECT_GT(decoder.lowerThreshold(), -3200);
        } else {
            // In length mode the thresholds do not follow the signal, however strong it is.
            EXPECT_EQ(decoder.upperThreshold(), 300);
            EXPECT_EQ(decoder.lowerThreshold(), -300);
        }
        // More than 6 bit periods without an edge: idle again, thresholds back to their start.
        for (int i = 0; i < 200; ++i) decoder.InputSample(0);
        EXPECT_EQ(decoder.GetState(), AE1_ManchesterState_Idle);
        EXPECT_EQ(decoder.upperThreshold(), 300);
        EXPECT_EQ(decoder.lowerThreshold(), -300);
    }
}

std::vector<std::vector<uint8_t>> decodeAll(AE1_ManchesterRealTimeDecoder& decoder, std::span<const int16_t> samples) {
    std::vector<std::vector<uint8_t>> frames;
    for (int16_t v : samples) {
        // The return value 1 marks the very sample that completes a frame, so the packet is
        // fetched before another sample goes in. GetPacket returns the length, to which the
        // 2000-byte buffer is then cut.
        if (decoder.InputSample(v) == 1) {
            std::vector<uint8_t> frame(2000);
            frame.resize(size_t(decoder.GetPacket(frame.data(), 2000)));
            frames.push_back(frame);
        }
    }
    return frames;
}

TEST(AE1_ManchesterRealTimeDecoder, BatchModeLetsFollowingFramesStartOnTheEndPattern) {
    const std::vector<uint8_t> frame = {0x02, 0x80, 0x00, 0x02, 0x01, 0x02, 0x08};
    // One frame with a full preamble, then two with only eight preamble bits.
    std::vector<int16_t> samples;
    // The second argument sets the preamble length in bytes. Eight bits give at most 16 half-bit
    // intervals, fewer than the 30 that were too few in the edge-count test, so the later frames
    // cannot start in the normal way.
    append(samples, manchesterSignal(4000, replyBytes(frame, 16)));
    append(samples, manchesterSignal(4000, replyBytes(frame, 1)));
    append(samples, manchesterSignal(4000, replyBytes(frame, 1)));
    struct Case {
        int batch;
        size_t frames;
    };
    // The batch number counts the first frame too: 2 lets one short-preamble frame follow and 3
    // lets two, while 0 and 1 both leave just the first.
    for (const auto& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}}) {
        SCOPED_TRACE(c.batch);
        AE1_ManchesterRealTimeDecoder decoder;
        // The frame begins with 0x02, a first byte for which the controller's length mode drops
        // the frame, so silence mode is needed here.
        decoder.SetEndDetectingMethod(AE1_EndDetectingMethod_BySilence);
        decoder.startBatchMode(c.batch);
        auto frames = decodeAll(decoder, samples);
        ASSERT_EQ(frames.size(), c.frames);
        for (const auto& f : frames) EXPECT_EQ(f, frame);
    }
}

}  // namespace
}  // namespace zenta
