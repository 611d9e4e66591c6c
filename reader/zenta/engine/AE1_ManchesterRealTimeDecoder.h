#pragma once
// The per-sample chain that turns 44.1 kHz captured samples into Manchester bits: low-pass filter, slicer
// with hysteresis, spike removal, edge detection, interval measurement, preamble recognition and the bit
// decisions. Fixed-size state only; InputSample allocates nothing, locks nothing and never blocks.
#include <array>
#include <cstdint>

#include "reader/zenta/engine/AE1_ButterworthLowPass.h"
#include "reader/zenta/engine/AE1_ManchesterState.h"

namespace zenta {

enum AE1_ManchesterRealTimeDecoderEdgeType : int {
    AE1_Edge_None = 0,
    AE1_Edge_Rising = 1,
    AE1_Edge_Falling = 2,
};

// What the decoder has taken from the signal so far: the filter's history, the edges, the thresholds, the preamble
// and the bit intervals. Dropping a reception puts all of it back as it starts, in one assignment.
struct AE1_ManchesterReception {
    static constexpr int kRingSize = 64;
    static constexpr int kEdgeLag = 10;
    static constexpr int kPeakCount = 24;
    static constexpr int kPreambleRingSize = 48;
    static constexpr int kIntervalRingSize = 20;
    static constexpr int kWarmUpSamples = 150;
    static constexpr int kInitialThreshold = 300;
    static constexpr int kNoInterval = 99999;

    std::array<double, kRingSize> x_{}, y_{}, s_{};
    int n_ = 0;  // ring position of the current sample; the edge position trails it by kEdgeLag

    uint32_t sampleCounter_ = 0;
    uint32_t lastEdgeCounter_ = 0;
    AE1_ManchesterRealTimeDecoderEdgeType lastEdgeType_ = AE1_Edge_None;
    int interval_ = kNoInterval;
    int previousInterval_ = kNoInterval;
    int samplesSinceEdge_ = 0;

    int upperThreshold_ = kInitialThreshold;
    int lowerThreshold_ = -kInitialThreshold;
    std::array<double, kPeakCount> maxima_{}, minima_{};
    int maxIndex_ = 0, minIndex_ = 0;

    int preambleEdges_ = 0;
    std::array<int, kPreambleRingSize> preambleRing_{};
    int preambleIndex_ = 0;
    long long preambleSum_ = 0;
    double preambleAverage_ = 0;

    std::array<int, kIntervalRingSize> intervals_{};
    int writeIndex_ = 0, readIndex_ = 0;

    int previousBit_ = 2;  // 2: none yet
    int warmUp_ = 0;
};

class AE1_ManchesterRealTimeDecoder : private AE1_ManchesterReception {
public:
    AE1_ManchesterRealTimeDecoder();

    // Feeds one sample; returns 1 while a finished frame waits to be taken with GetPacket.
    uint8_t InputSample(short value) noexcept;
    int GetPacket(unsigned char* destination, int maxLength) noexcept { return state_.GetPacket(destination, maxLength); }
    int GetState() const noexcept { return state_.state(); }
    void SetDataRate(int rate);
    void SetEndDetectingMethod(unsigned method) { state_.SetEndDetectingMethod(method); }
    // With n > 0 the first frame needs a full preamble and the next n − 1 start on its end pattern alone.
    void startBatchMode(int n);
    // Forgets the signal heard so far, a frame half received included, as before the first sample; the rate,
    // end method and batch mode stay. For a new stream, whose first sample does not follow the last one heard.
    void resetReception() noexcept;
    const char* getVersion() const { return "133"; }

    const AE1_ManchesterState& manchesterState() const { return state_; }
    int upperThreshold() const { return upperThreshold_; }
    int lowerThreshold() const { return lowerThreshold_; }
    const AE1_ButterworthLowPass& filter() const { return *filter_; }
    // The slicer's output `age` samples before the newest one (0 = newest), for diagnostics.
    double slicedSample(int age) const { return s_[at(n_ - 1 - age)]; }

private:
    void reCalculateTh();
    void addPreamblePeriod(int interval);
    void addFallingOrRaisingBuffer(AE1_ManchesterRealTimeDecoderEdgeType edge);
    void handleEdge(AE1_ManchesterRealTimeDecoderEdgeType edge);
    void handleIdle(int previous, int interval);
    void handlePreamble(int previous, int interval, AE1_ManchesterRealTimeDecoderEdgeType edge);
    void handleData(int interval, AE1_ManchesterRealTimeDecoderEdgeType edge);
    void decideBits();
    void emit(int bit) { state_.ReceiveBit(unsigned(bit)); }
    void emitChange();
    void goIdle();
    // Silence mode only: the filtered peak before this edge, and new thresholds every 24 falling edges.
    void recordPeak(AE1_ManchesterRealTimeDecoderEdgeType edge);
    bool silenceMode() const { return state_.endMethod() == AE1_EndDetectingMethod_BySilence; }
    static int at(int index) { return index & (kRingSize - 1); }

    AE1_ManchesterState state_;
    AE1_ButterworthLowPass filter8k_;
    AE1_ButterworthLowPass filter12k_;
    const AE1_ButterworthLowPass* filter_ = &filter8k_;
    bool spikeRule1_ = true;  // one-sample spikes (rates below 6,000)
    bool spikeRule2_ = true;  // two-sample spikes (rates below 5,000)
    int peakWindow_ = 11;     // trunc(T), at most the filtered history that is still in the ring
    int preambleLo_ = 0, preambleHi_ = 0;

    int batchCount_ = 0;
    int batchFlag_ = 0;  // 0 off, 1 armed, 2 running
};

}  // namespace zenta
