#pragma once
// Demodulator of the FSK replies captured at 8000 samples/s: the signal multiplied by itself four samples
// earlier and low-pass filtered is negative for the 1200 Hz tone and positive for 2200 Hz. A detector
// qualifies a burst over three windows and sets the decision level from the preamble; runs of decisions
// become bits, bits become bytes, and the reply frame is checked. Nothing is allocated per block.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CorvaSampleWindow.h"

namespace corva {

class CorvaFskDemodulator {
public:
    static constexpr size_t kMaxBlock = 2048;
    static constexpr size_t kMaxDecisions = 35000;
    static constexpr size_t kMaxBits = 5000;
    static constexpr size_t kMaxBytes = 500;
    static constexpr double kThreshold = 200000.0;

    CorvaFskDemodulator();

    // Takes one captured block (16-bit mono, 8000 Hz); false for a block over kMaxBlock samples.
    bool inputsample(std::span<const int16_t> block);
    // Demodulates the block and returns the decode flag: 0 none, 1 decoding, 2 a checked reply frame is
    // ready (take it with GetFskData before the next block; the rest of this block is skipped), 3 a burst
    // failed its check.
    int getsamples();
    // The reply frame from its 'm' when the flag is 2, else empty; always clears the flag.
    fnd::ByteView GetFskData();
    size_t GetFskDataLen() const { return fskDataLen_; }
    // A new capture starts: the burst in progress, a frame not yet taken and the samples kept from the last
    // capture are dropped, since what comes next does not continue them.
    void restart();

private:
    int decode(size_t i);
    int levelStep(size_t i, int decision);
    bool decodebyte();
    void clearBurst();
    double meanAbsFilter(size_t from, size_t to) const;

    CorvaSampleWindow window_;
    std::vector<int32_t> mmult_;
    std::vector<int32_t> filter_;
    int status_ = 0;  // 0 idle, 1 and 3 qualifying, 4 setting the level, 2 decoding
    int flag_ = 0;    // 0 none, 1 decoding, 2 burst ended
    size_t startPoint_ = 0;
    int64_t average_ = 0;  // decision level
    // Running sums of the level window startPoint_..levelNext_-1 (the level does not change meanwhile).
    bool levelValid_ = false;
    size_t levelNext_ = 0;
    int64_t squre_ = 0;
    int tl_ = 0;
    int tk_ = 0;
    std::vector<uint8_t> decisions_;
    size_t decisionCount_ = 0;
    std::vector<uint8_t> bits_;
    size_t bitCount_ = 0;
    std::vector<uint8_t> fskData_;
    size_t frameOffset_ = 0;
    size_t fskDataLen_ = 0;
    int decodeFlag_ = 0;
};

}  // namespace corva
