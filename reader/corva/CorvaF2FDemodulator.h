#pragma once
// Demodulator of the F2F replies captured at 8000 samples/s: a burst detector with an adaptive amplitude
// threshold, half-period widths from zero crossings, widths to bits, bits to bytes, and the reply frame
// check. Feed it with inputsample then getsamples for every captured block; it allocates nothing there.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CorvaSampleWindow.h"

namespace corva {

class CorvaF2FDemodulator {
public:
    enum DecodeFlag : int { WAIT = 0, DECODING = 1, DECODEOK = 2, DECODEERR = 3 };

    static constexpr size_t kMaxBlock = 2048;
    static constexpr size_t kMaxWidths = 16000;
    static constexpr size_t kMaxBits = 16000;
    static constexpr size_t kMaxBytes = 1024;
    static constexpr size_t kMaxResult = 500;
    static constexpr double kThresholdFloor = 1000.0;
    // The longest reply: a frame of kMaxResult bytes at 10 bits a byte, with up to 1000 bits of lead and
    // tail, 8 samples a bit. A burst still open after that is not a reply (a DC offset holds the level
    // up) and is dropped, so a reply heard inside it is never delivered late.
    static constexpr size_t kMaxBurstSamples = (kMaxResult * 10 + 1000) * 8;

    CorvaF2FDemodulator();

    // Takes one captured block (16-bit mono, 8000 Hz); false for a block over kMaxBlock samples, which must
    // then not be demodulated.
    bool inputsample(std::span<const int16_t> block);
    // Demodulates the block given to inputsample. DECODEOK: a checked reply frame is in result().
    // DECODEERR: a burst ended in this block without a valid frame.
    int getsamples();

    // A new capture starts: the burst in progress and the samples kept from the last one are dropped, since
    // what comes next does not continue them. The threshold stays as the last replies set it.
    void restart();

    // The last checked reply frame, 'm' to check byte.
    fnd::ByteView result() const { return {f2fRes_.data(), f2fResLen_}; }
    double threshold() const { return thredShould_; }

    // Half-period widths of a burst to bits. At 8000 samples/s a bit lasts 8 samples: a 1 bit shows as
    // half-periods of about 4 samples, a 0 bit as half-periods of about 2. Long and short runs are summed
    // and each run becomes as many bits as it holds bit times, rounded; a width of 3 at a transition is
    // split 2 to the long run and 1 to the short run; a width of 10 or more ends the burst. Returns the
    // number of bits, or nothing when bits fills up.
    static std::optional<size_t> decodebyte(std::span<const int8_t> widths, std::span<uint8_t> bits);

private:
    enum Status { IDLE = 0, START = 1, SINGLE = 2, DELAY1 = 3 };
    enum Flag { SINGLENONE = 0, SINGLESTART = 1, SINGLEEND = 2 };

    int decode(const int16_t* x, size_t n);
    void clearBurst();
    int finishBurst();

    CorvaSampleWindow window_;
    Status status_ = IDLE;
    Flag flag_ = SINGLENONE;
    size_t startPoint_ = 0;
    double zeroPositon_ = 0.0;
    double thredShould_ = kThresholdFloor;
    std::vector<int8_t> widths_;
    size_t widthCount_ = 0;
    size_t burstSamples_ = 0;
    std::vector<uint8_t> bits_;
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> f2fRes_;
    size_t f2fResLen_ = 0;
    int decodeFlag_ = WAIT;
};

}  // namespace corva
