#pragma once
// Demodulator of the 4k replies captured at 32000 samples/s. The detector and the half-period rules are
// those of the F2F demodulator, but widths become bits while the burst is still arriving, a burst also
// ends after more than 60 samples without a zero crossing, the frame must start at the first decoded
// byte, and decoded frames wait in a small queue from which the capture handler takes one per block.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CorvaSampleWindow.h"

namespace corva {

class CorvaF2F4kDemodulator {
public:
    enum DecodeFlag : int { WAIT = 0, DECODING = 1, DECODEOK = 2, DECODEERR = 3 };

    static constexpr size_t kMaxBlock = 8192;
    static constexpr size_t kMaxWidths = 16000;
    static constexpr size_t kMaxBits = 16000;
    static constexpr size_t kMaxBytes = 1024;
    static constexpr size_t kMaxResult = 500;
    static constexpr size_t kQueueBytes = 1024;
    static constexpr double kThresholdFloor = 500.0;

    CorvaF2F4kDemodulator();

    // Takes one captured block (16-bit mono, 32000 Hz); false for a block over kMaxBlock samples.
    bool inputsample(std::span<const int16_t> block);
    // Demodulates the whole block; every burst that decodes to a frame starting with 'm' queues a record.
    void getsamples();
    // Takes the next queued record into result(): 2 (DECODEOK) for a checked frame, 3 (DECODEERR) for one
    // that failed its check, -1 when the queue is empty.
    int GetFskData();

    // A new capture starts: the burst in progress, the records not yet taken and the samples kept from the
    // last capture are dropped, since what comes next does not continue them.
    void restart();

    fnd::ByteView result() const { return {f2fRes_.data(), f2fResLen_}; }
    int resultState() const { return f2fResState_; }
    double threshold() const { return thredShould_; }

private:
    enum Status { IDLE = 0, START = 1, SINGLE = 2, DELAY1 = 3 };
    enum Flag { SINGLENONE = 0, SINGLESTART = 1, SINGLEEND = 2 };

    int decode(const int16_t* x, size_t n);
    void endBurst();
    bool appendWidth(int width);
    bool decodebyte(size_t k);
    bool emit(int run, uint8_t bit);
    void finishBurst();
    void clearBurst();
    void enqueue(uint8_t state, fnd::ByteView bytes);

    CorvaSampleWindow window_;
    Status status_ = IDLE;
    Flag flag_ = SINGLENONE;
    size_t startPoint_ = 0;
    double zeroPositon_ = 0.0;
    double thredShould_ = kThresholdFloor;
    int delaycount_ = 0;  // signal samples counted towards a start
    int pzc_ = 0;         // samples since the last zero crossing while idle
    std::vector<int8_t> widths_;
    size_t widthCount_ = 0;
    int count0_ = 0;  // short run, samples
    int count1_ = 0;  // long run, samples
    std::vector<uint8_t> bits_;
    size_t bitCount_ = 0;
    std::vector<uint8_t> bytes_;
    int decodeFlag_ = WAIT;
    std::vector<uint8_t> queue_;
    size_t queueLen_ = 0;
    std::vector<uint8_t> f2fRes_;
    size_t f2fResLen_ = 0;
    int f2fResState_ = 0;
};

}  // namespace corva
