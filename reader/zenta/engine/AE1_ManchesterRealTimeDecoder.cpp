/*
 * Measures the time between signal edges and turns it into bits. InputSample filters and slices
 * one sample into the rings, then looks for an edge a fixed distance back; handleEdge converts it
 * to an interval and hands that to the handler for the current receive state. Idle waits for two
 * half-bit intervals, preamble checks the rhythm until its end pattern, and data queues intervals
 * for decideBits, which passes bits to state_. That object owns the receive state and may return
 * to idle by itself when a frame is complete. Lost rhythm or a long gap leads to goIdle.
 */
#include "reader/zenta/engine/AE1_ManchesterRealTimeDecoder.h"

#include <algorithm>
#include <cmath>

namespace zenta {
namespace {

constexpr double kHigh = 32767.0;
constexpr double kLow = -32768.0;

// Truncation toward zero that stays defined for the huge or infinite bit periods of absurd rates.
int truncInt(double v) {
    if (!(v == v)) return 0;
    // The limit leaves room in an int for the small additions made to the result in SetDataRate.
    if (v >= 1e9) return 1000000000;
    if (v <= -1e9) return -1000000000;
    return static_cast<int>(v);
}

bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }

}  // namespace

AE1_ManchesterRealTimeDecoder::AE1_ManchesterRealTimeDecoder()
    : filter8k_(AE1_ButterworthLowPass::design(8000.0, AE1_ManchesterState::kSampleRate)),
      filter12k_(AE1_ButterworthLowPass::design(12000.0, AE1_ManchesterState::kSampleRate)) {
    SetDataRate(4000);
}

// Derives the rate-dependent limits. At 4000 the bit period T is 44100 / 4000 = 11.025 samples,
// which gives a peak window of 11 and accepts preamble intervals from min(3, 9) = 3 to max(7, 13)
// = 13.
void AE1_ManchesterRealTimeDecoder::SetDataRate(int rate) {
    state_.SetDataRate(rate);
    const unsigned r = state_.dataRate();
    const double t = state_.timing().T;
    // Both filters work on the same x_ and y_ rings, so a rate change in mid-stream continues from
    // the existing history.
    filter_ = r < 6000 ? &filter8k_ : &filter12k_;
    spikeRule1_ = r < 6000;
    spikeRule2_ = r < 5000;
    // The peak search looks back from the edge position; only kRingSize − kEdgeLag filtered values are held.
    peakWindow_ = std::clamp(truncInt(t), 0, kRingSize - kEdgeLag);
    preambleLo_ = std::min(truncInt(t * 0.7 * 0.5), truncInt(t) - 2);
    preambleHi_ = std::max(truncInt(t * 1.3 * 0.5), truncInt(t) + 2);
}

// Zero or a negative n switches batch mode off. Otherwise the mode is armed, and handlePreamble
// sets it running when the first frame's data begins.
void AE1_ManchesterRealTimeDecoder::startBatchMode(int n) {
    batchCount_ = std::max(n, 0);
    batchFlag_ = n > 0 ? 1 : 0;
}

void AE1_ManchesterRealTimeDecoder::resetReception() noexcept {
    // Reset is used instead of goIdle because, in silence mode, leaving the data state would
    // finish the half-received frame and offer it for reading.
    state_.Reset();
    // Assigning through the base class replaces the reception fields alone; the filters, the rate
    // limits and the batch fields belong to the derived class and keep their values.
    static_cast<AE1_ManchesterReception&>(*this) = AE1_ManchesterReception{};
}

uint8_t AE1_ManchesterRealTimeDecoder::InputSample(short value) noexcept {
    const int n = n_;
    x_[n] = value;

    // Plain idle skips the filter and copies raw samples into y_, which then serve as the filter's
    // history when a preamble starts. The warm-up count keeps the filter running for its 150
    // samples even if reception drops back to idle.
    if (state_.state() != AE1_ManchesterState_Idle || warmUp_ > 0 || batchFlag_ != 0) {
        const auto& b = filter_->b;
        const auto& a = filter_->a;
        double acc = b[0] * x_[n];
        for (int k = 1; k <= AE1_ButterworthLowPass::kOrder; ++k) {
            // The mask in at() also wraps negative positions: n = 0 with k = 1 gives 63.
            const int i = at(n - k);
            acc += b[k] * x_[i] - a[k] * y_[i];
        }
        y_[n] = acc;
        if (warmUp_ > 0) --warmUp_;
    } else {
        y_[n] = x_[n];
    }

    // Slicer with hysteresis: between the thresholds the previous level holds.
    const double yn = y_[n];
    if (yn >= upperThreshold_) s_[n] = kHigh;
    else if (yn <= lowerThreshold_) s_[n] = kLow;
    else s_[n] = s_[at(n - 1)];

    if (spikeRule1_) {
        double& s1 = s_[at(n - 1)];
        const double s0 = s_[n], s2 = s_[at(n - 2)];
        // A single sample that differs from two equal neighbours is rewritten in the ring: low,
        // high, low becomes low, low, low. Later samples then see the smoothed level.
        if (s2 == kLow && s1 == kHigh && s0 == kLow) s1 = kLow;
        else if (s2 == kHigh && s1 == kLow && s0 == kHigh) s1 = kHigh;
        if (spikeRule2_) {
            double& s2r = s_[at(n - 2)];
            const double s3 = s_[at(n - 3)];
            if (s3 == kLow && s2r == kHigh && s1 == kHigh && s0 == kLow) s2r = s1 = kLow;
            else if (s3 == kHigh && s2r == kLow && s1 == kLow && s0 == kHigh) s2r = s1 = kHigh;
        }
    }

    // Edges are looked for kEdgeLag samples back, where the spike rules have finished.
    const int e = at(n - kEdgeLag);
    const double se = s_[e], sp = s_[at(e - 1)];
    if (se > sp) handleEdge(AE1_Edge_Rising);
    else if (se < sp) handleEdge(AE1_Edge_Falling);

    // At rate 4000 the limit is 66.15 samples without an accepted edge. In silence mode this is
    // what normally ends a frame, since goIdle finishes whatever whole bytes have arrived.
    if (++samplesSinceEdge_ > state_.timing().T6) {
        samplesSinceEdge_ = 0;
        goIdle();
    }

    n_ = at(n + 1);
    ++sampleCounter_;
    return state_.frameReady() ? 1 : 0;
}

void AE1_ManchesterRealTimeDecoder::handleEdge(AE1_ManchesterRealTimeDecoderEdgeType edge) {
    const uint32_t now = sampleCounter_;
    // The first edge has nothing to be measured from, so it just sets the reference point.
    // kNoInterval is larger than any limit of a whole-number rate, so the next edge cannot pass as
    // the second half of a bit.
    if (lastEdgeType_ == AE1_Edge_None) {
        lastEdgeCounter_ = now;
        lastEdgeType_ = edge;
        previousInterval_ = kNoInterval;
        goIdle();
        return;
    }
    // A repeated direction is ignored, and the interval keeps running from the earlier edge.
    if (edge == lastEdgeType_) return;

    // Capped so that sums of a few intervals stay far from overflow; the cap fits no bit period.
    const int interval = int(std::min<uint32_t>(now - lastEdgeCounter_, 1u << 28));
    samplesSinceEdge_ = 0;
    interval_ = interval;
    const int previous = previousInterval_;
    switch (state_.state()) {
        case AE1_ManchesterState_Idle: handleIdle(previous, interval); break;
        case AE1_ManchesterState_Preamble: handlePreamble(previous, interval, edge); break;
        case AE1_ManchesterState_Data: handleData(interval, edge); break;
    }
    lastEdgeCounter_ = now;
    lastEdgeType_ = edge;
    previousInterval_ = interval;
}

// Restores the fixed thresholds even when the state is already idle, as ChangeState then returns
// early but the lines after it still run.
void AE1_ManchesterRealTimeDecoder::goIdle() {
    state_.ChangeState(AE1_ManchesterState_Idle);
    upperThreshold_ = kInitialThreshold;
    lowerThreshold_ = -kInitialThreshold;
    maxIndex_ = 0;
    minIndex_ = 0;
}

void AE1_ManchesterRealTimeDecoder::handleIdle(int previous, int interval) {
    const auto& t = state_.timing();
    // At 4000 each interval must lie within 2.76 to 8.27 samples and their sum within 8.27 to
    // 13.78. So 5 and 6 start a preamble, while 5 and 3 do not.
    if (within(previous, t.T0_25, t.T0_75) && within(interval, t.T0_25, t.T0_75) &&
        within(previous + interval, t.T0_75, t.T1_25)) {
        state_.ChangeState(AE1_ManchesterState_Preamble);
        preambleEdges_ = 0;
        upperThreshold_ = kInitialThreshold;
        lowerThreshold_ = -kInitialThreshold;
        maxima_.fill(0);
        minima_.fill(0);
        maxIndex_ = 0;
        minIndex_ = 0;
        preambleRing_.fill(0);
        preambleIndex_ = 0;
        preambleSum_ = 0;
        preambleAverage_ = 0;
        warmUp_ = kWarmUpSamples;
    } else {
        goIdle();
    }
}

void AE1_ManchesterRealTimeDecoder::handlePreamble(int previous, int interval,
                                                   AE1_ManchesterRealTimeDecoderEdgeType edge) {
    const auto& t = state_.timing();
    // A half-bit interval followed by a whole one ends the preamble; at 4000, 5 then 11 fits, with
    // the sum 16 inside 13.78 to 19.29.
    const bool endPattern = within(previous + interval, t.T1_25, t.T1_75) && within(interval, t.T0_75, t.T1_25) &&
                            within(previous, t.T0_25, t.T0_75);
    // Requiring 48 edges makes sure the averaging ring is full; before that its starting zeros
    // would pull the average down.
    const bool preambleSeen = preambleEdges_ >= kPreambleRingSize && within(preambleAverage_, t.T0_4, t.T0_6);
    const bool batchStart = batchFlag_ == 2 && batchCount_ > 0;
    if (endPattern && (preambleSeen || batchStart)) {
        // The end pattern is the preamble's last bit, a 1; the first data bit follows it.
        previousBit_ = 1;
        state_.ChangeState(AE1_ManchesterState_Data);
        reCalculateTh();
        intervals_.fill(0);
        writeIndex_ = 0;
        readIndex_ = 0;
        // With n = 3 the count goes to 2, 1 and 0 as the three frames start. The flag stays 2 but
        // no longer allows a short start, and the next frame with a full preamble sets it to 0.
        if (batchFlag_ == 1) batchFlag_ = 2;
        if (batchCount_ < 1) batchFlag_ = 0;
        else --batchCount_;
    } else if (within(previous + interval, t.T0_75, t.T1_25)) {
        ++preambleEdges_;
        recordPeak(edge);
        addPreamblePeriod(interval);
    } else {
        goIdle();
    }
}

void AE1_ManchesterRealTimeDecoder::handleData(int interval, AE1_ManchesterRealTimeDecoderEdgeType edge) {
    intervals_[writeIndex_] = interval;
    // Counts the unread intervals before this one; adding the ring size keeps the result from
    // being negative, so write 2 and read 17 give 5. With this one included, six are available
    // when decideBits looks at up to four.
    const int held = ((writeIndex_ - readIndex_) % kIntervalRingSize + kIntervalRingSize) % kIntervalRingSize;
    if (held >= 5) decideBits();
    writeIndex_ = (writeIndex_ + 1) % kIntervalRingSize;
    recordPeak(edge);
}

void AE1_ManchesterRealTimeDecoder::emitChange() {
    previousBit_ = previousBit_ == 0 ? 1 : 0;
    emit(previousBit_);
}

// Decodes from the oldest unread intervals. A repeated bit shows as two half-bit intervals and a
// changed bit as one whole interval, so a repeat consumes two entries and a change one. Because
// bits are relative to previousBit_, one wrong decision inverts what follows until the next change
// is misread or the frame ends.
void AE1_ManchesterRealTimeDecoder::decideBits() {
    const auto& t = state_.timing();
    auto read = [this](int k) { readIndex_ = (readIndex_ + k) % kIntervalRingSize; };
    const int r = readIndex_;
    const int i0 = intervals_[r];
    const int i1 = intervals_[(r + 1) % kIntervalRingSize];
    const int i2 = intervals_[(r + 2) % kIntervalRingSize];
    const int i3 = intervals_[(r + 3) % kIntervalRingSize];
    auto half = [&](int v) { return within(v, t.T0_2, t.T0_8); };
    auto whole = [&](int v) { return within(v, t.T0_7, t.T1_3); };
    auto twoBits = [&](int v) { return within(v, t.T1_75, t.T2_25); };
    auto oneBit = [&](int v) { return within(v, t.T0_75, t.T1_25); };
    // A change, then a repeat of the new value.
    auto changeThenRepeat = [&] {
        emitChange();
        read(1);
        emit(previousBit_);
        read(2);
    };
    auto changeTwice = [&] {
        emitChange();
        read(1);
        emitChange();
        read(1);
    };

    // Sums over two bits are tried first, since uneven halves balance out in them: at 4000, 4 + 7
    // + 5 + 6 = 22 lies within 19.29 to 24.81 and gives two repeats. The later tests settle for
    // weaker evidence.
    if (twoBits(i0 + i1 + i2 + i3)) {
        emit(previousBit_);
        read(2);
        emit(previousBit_);
        read(2);
    } else if (twoBits(i0 + i1 + i2) && half(i0) && half(i1) && whole(i2)) {
        emit(previousBit_);
        read(2);
        emitChange();
        read(1);
    } else if (twoBits(i0 + i1 + i2) && whole(i0) && half(i1) && half(i2)) {
        changeThenRepeat();
    } else if (twoBits(i0 + i1) && whole(i0) && whole(i1)) {
        changeTwice();
    } else if (oneBit(i0 + i1)) {
        emit(previousBit_);
        read(2);
    } else if (within(i0, t.T0_75, t.T2)) {
        emitChange();
        read(1);
    } else if (oneBit(i1 + i2)) {
        changeThenRepeat();
    } else if (within(i1, t.T0_75, t.T2)) {
        changeTwice();
    } else {
        goIdle();
    }
}

void AE1_ManchesterRealTimeDecoder::recordPeak(AE1_ManchesterRealTimeDecoderEdgeType edge) {
    if (!silenceMode()) return;
    addFallingOrRaisingBuffer(edge);
    // maxIndex_ moves on falling edges alone, so the thresholds are computed at the falling edge
    // that brings it to 21 and again at the rising edge after it, with one more minimum.
    if (maxIndex_ == 21) reCalculateTh();
}

void AE1_ManchesterRealTimeDecoder::addFallingOrRaisingBuffer(AE1_ManchesterRealTimeDecoderEdgeType edge) {
    const int e = at(n_ - kEdgeLag);
    if (edge == AE1_Edge_Falling) {
        double peak = kLow;
        // A falling edge closes a high phase, so the highest filtered value of about the last bit
        // period is its peak; n_ still names the current sample here.
        for (int k = 0; k < peakWindow_; ++k) peak = std::max(peak, y_[at(e - k)]);
        maxima_[maxIndex_] = peak;
        maxIndex_ = (maxIndex_ + 1) % kPeakCount;
    } else if (edge == AE1_Edge_Rising) {
        double peak = kHigh;
        for (int k = 0; k < peakWindow_; ++k) peak = std::min(peak, y_[at(e - k)]);
        minima_[minIndex_] = peak;
        minIndex_ = (minIndex_ + 1) % kPeakCount;
    }
}

void AE1_ManchesterRealTimeDecoder::reCalculateTh() {
    // Length mode keeps the fixed thresholds; no peaks are gathered there.
    if (!silenceMode()) return;
    int sumMax = 0, sumMin = 0;
    for (int i = 0; i < kPeakCount; ++i) {
        sumMax += truncInt(maxima_[i]);
        sumMin += truncInt(minima_[i]);
    }
    // Dividing by twice the count sets each threshold at half the mean peak: 24 maxima of 9600 sum
    // to 230400, and 230400 / 48 = 4800. Entries not yet filled count as 0 and pull it toward
    // zero.
    upperThreshold_ = sumMax / (2 * kPeakCount);
    lowerThreshold_ = sumMin / (2 * kPeakCount);
}

void AE1_ManchesterRealTimeDecoder::addPreamblePeriod(int interval) {
    // One rejected interval adds at least 9999 / 48, about 208, to the average. At 4000 the upper
    // limit is 6.6, so a single misfit blocks the normal preamble end until 48 newer intervals
    // have pushed it out.
    const int value = (preambleLo_ <= interval && interval <= preambleHi_) ? interval : 9999;
    preambleSum_ += value - preambleRing_[preambleIndex_];
    preambleRing_[preambleIndex_] = value;
    preambleAverage_ = double(preambleSum_) / double(kPreambleRingSize);
    preambleIndex_ = (preambleIndex_ + 1) % kPreambleRingSize;
}

}  // namespace zenta
