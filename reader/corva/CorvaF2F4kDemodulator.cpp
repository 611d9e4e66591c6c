/*
 * Turns blocks of audio samples into checked reply frames. inputsample() puts a block into the
 * window; getsamples() runs decode() on its samples to find a burst and measure the widths between
 * zero crossings, decodebyte() gathers the widths into runs, and emit() writes the runs as bits.
 * When the burst ends, finishBurst() makes bytes of the bits and queues the outcome, which
 * GetFskData() takes out one record at a time. A burst may span several blocks, so its state stays
 * in the object between calls.
 */
#include "reader/corva/CorvaF2F4kDemodulator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "reader/corva/CorvaAudioFrame.h"

namespace corva {

namespace {
constexpr size_t kHistory = CorvaSampleWindow::kHistory;
constexpr int kCriticalPoint = 3;       // half-period width between short (0 bit) and long (1 bit)
constexpr int kHighFPoint = 2;          // share of a width of 3 given to the long run at a transition
constexpr int kEndCriticalPoint = 50;   // widths of at least this many samples end a run
// With the sample rate below, a bit lasts 32000 / 4000 = 8 samples: two long halves of 4 or four
// short ones of 2.
constexpr double kDataFrequency = 4000;
constexpr double kSampleFrequency = 32000;
constexpr int kMaxGap = 60;             // samples without a zero crossing that end a burst
constexpr size_t kMinFrameBytes = 10;
}  // namespace

CorvaF2F4kDemodulator::CorvaF2F4kDemodulator()
    : window_(kMaxBlock),
      widths_(kMaxWidths),
      bits_(kMaxBits),
      bytes_(kMaxBytes),
      queue_(kQueueBytes),
      f2fRes_(kMaxResult) {}

bool CorvaF2F4kDemodulator::inputsample(std::span<const int16_t> block) { return window_.input(block); }

void CorvaF2F4kDemodulator::getsamples() {
    if (!window_.pending()) return;
    const size_t previous = window_.advance();
    // Positions are indexes into the window, whose contents have just moved, so those of a burst
    // begun in an earlier block are rebased.
    if (startPoint_ >= previous) startPoint_ -= previous;
    if (zeroPositon_ >= double(previous)) zeroPositon_ -= double(previous);
    const int16_t* x = window_.data();
    // Starts behind the history, because decode() looks back as far as n - 20.
    for (size_t n = kHistory; n < kHistory + window_.length(); ++n) {
        const int w = decode(x, n);
        if (flag_ == SINGLESTART) {
            decodeFlag_ = DECODING;
            if (w != 0) {
                if (!appendWidth(w)) {
                    clearBurst();
                    continue;
                }
                // Each width is decoded as soon as its successor is known.
                if (widthCount_ == 3) count1_ = widths_[0] + widths_[1];
                // The first two widths are not classified; their sum opens the run of ones. The
                // fourth width then lets decoding start at index 2.
                if (widthCount_ >= 4 && !decodebyte(widthCount_ - 2)) {
                    clearBurst();
                    continue;
                }
            }
        }
        if (flag_ == SINGLEEND) {
            // With three widths or fewer decodebyte() has not run yet, so there is nothing to
            // finish.
            if (widthCount_ <= 3) {
                clearBurst();
                continue;
            }
            finishBurst();
        }
    }
}

void CorvaF2F4kDemodulator::finishBurst() {
    bool ok = true;
    // Decoding lags one width behind. With 20 widths the mark becomes index 20 and index 19 is
    // decoded; a last width above 50 is already a mark.
    if (widths_[widthCount_ - 1] <= kEndCriticalPoint) {
        // An end mark after the last width so that it, too, is decoded.
        ok = appendWidth(kEndCriticalPoint + 1) && decodebyte(widthCount_ - 2);
    }
    // No transition follows to write the open run of ones, so it is written here.
    if (ok) ok = emit(count1_, 1);
    std::optional<size_t> byteCount;
    if (ok) byteCount = CorvaAudioFrame::getrecdata({bits_.data(), bitCount_}, bytes_, true);
    bitCount_ = 0;
    count0_ = count1_ = 0;
    widthCount_ = 0;
    flag_ = SINGLENONE;
    if (!byteCount) {
        clearBurst();
        return;
    }
    // A short burst or a wrong first byte leaves no record. A frame that has the mark but fails
    // its check is queued as DECODEERR, so the caller hears of a damaged reply.
    if (*byteCount < kMinFrameBytes || bytes_[0] != kReplyMark) return;
    const fnd::ByteView decoded(bytes_.data(), *byteCount);
    if (CorvaAudioFrame::CheckReply(decoded) && decoded.size() <= f2fRes_.size()) {
        enqueue(DECODEOK, decoded);
    } else {
        enqueue(DECODEERR, {});
    }
    decodeFlag_ = WAIT;
}

// Also drops queued results. clearBurst() alone keeps them, so a broken burst does not cost frames
// already decoded.
void CorvaF2F4kDemodulator::restart() {
    window_.clear();
    clearBurst();
    zeroPositon_ = 0.0;
    queueLen_ = 0;
}

void CorvaF2F4kDemodulator::clearBurst() {
    widthCount_ = 0;
    bitCount_ = 0;
    count0_ = count1_ = 0;
    startPoint_ = 0;
    status_ = IDLE;
    flag_ = SINGLENONE;
    delaycount_ = pzc_ = 0;
    decodeFlag_ = WAIT;
    thredShould_ = kThresholdFloor;
}

// Unlike clearBurst(), keeps the widths, bits and runs, which finishBurst() needs in the same pass
// of getsamples().
void CorvaF2F4kDemodulator::endBurst() {
    status_ = IDLE;
    delaycount_ = pzc_ = 0;
    flag_ = SINGLEEND;
    thredShould_ = kThresholdFloor;
}

// False when the list is full, and the burst is then given up. Widths are stored as signed bytes,
// so they must stay below 128.
bool CorvaF2F4kDemodulator::appendWidth(int width) {
    if (widthCount_ == widths_.size()) return false;
    widths_[widthCount_++] = int8_t(width);
    return true;
}

// Takes one sample through the burst states and returns a width to add, or 0 for none.
int CorvaF2F4kDemodulator::decode(const int16_t* x, size_t n) {
    const double t = thredShould_;
    switch (status_) {
    case IDLE:
        if (CorvaSampleWindow::meanAbs(x, n - 2, n) < t) return 0;
        if (n < 20 || CorvaSampleWindow::meanAbs(x, n - 20, n) < t) return 0;
        // Quiet samples return above without touching the counters, so the 100 loud samples need
        // not be adjacent. The next loud one makes the start.
        if (delaycount_ > 99) {
            status_ = START;
            startPoint_ = n;
            return 0;
        }
        // A start needs 100 loud samples with no stretch of 30 samples without a zero crossing.
        if (int(x[n - 1]) * int(x[n]) <= 0) {
            pzc_ = 0;
        } else {
            if (pzc_ >= 29) delaycount_ = 0;
            ++pzc_;
        }
        ++delaycount_;
        return 0;
    case START:
        if (n < startPoint_ + 10) return 0;
        if (CorvaSampleWindow::meanAbs(x, n - 9, n) < t) {
            status_ = IDLE;
            delaycount_ = pzc_ = 0;
        } else {
            status_ = DELAY1;
            startPoint_ = n;
        }
        return 0;
    case DELAY1: {
        if (n < startPoint_ + 10) return 0;
        if (n == startPoint_ + 10) {
            // Adapt the threshold to this burst: 2 % of its peak-to-peak swing.
            int hi = 0, lo = 0;
            for (size_t i = startPoint_ + 2; i <= startPoint_ + 8; ++i) {
                hi = std::max(hi, int(x[i]));
                lo = std::min(lo, int(x[i]));
            }
            // A high of 8000 and a low of -7000 give 0.02 * 15000 = 300. It applies from the next
            // sample, since t was read on entry.
            thredShould_ = std::max(0.02 * (hi - lo), kThresholdFloor);
            return 0;
        }
        if (CorvaSampleWindow::meanAbs(x, n - 9, n) < t) {
            status_ = IDLE;
            delaycount_ = pzc_ = 0;
            return 0;
        }
        status_ = SINGLE;
        flag_ = SINGLESTART;
        startPoint_ = n;
        // No crossing has been measured yet, so the first width counts from this sample.
        zeroPositon_ = double(n);
        return 0;
    }
    case SINGLE:
        if (double(n) - zeroPositon_ > kMaxGap) {
            const double gap = double(n) - zeroPositon_;
            endBurst();
            return CorvaSampleWindow::toWidth(gap);
        }
        if (CorvaSampleWindow::meanAbs(x, n - 2, n) < t) {
            // The signal is briefly quiet near a crossing, so the burst ends only if the longer
            // stretch is quiet too.
            if (CorvaSampleWindow::meanAbs(x, n - 20, n) < t) endBurst();
            return 0;
        }
        return CorvaSampleWindow::crossingWidth(x, n, zeroPositon_);
    }
    return 0;
}

// Rounds samples to whole bits: 12 samples are 1.5 bits and write 2, while 3 samples are 0.375 and
// write none, which still counts as success.
bool CorvaF2F4kDemodulator::emit(int run, uint8_t bit) {
    const int count = int(run * kDataFrequency / kSampleFrequency + 0.5);
    if (count < 1) return true;
    if (size_t(count) > bits_.size() - bitCount_) return false;
    std::fill_n(bits_.begin() + long(bitCount_), count, bit);
    bitCount_ += size_t(count);
    return true;
}

// Decodes the width at index k once its successor is known; the run rules are those of the F2F
// demodulator, with a width of 50 or more first writing out the current run. False when the bit list
// would overflow.
bool CorvaF2F4kDemodulator::decodebyte(size_t k) {
    const int w = widths_[k], p = widths_[k - 1], q = widths_[k + 1];
    int& shortRun = count0_;
    int& longRun = count1_;
    bool ok = true;
    // The run in progress, picked by the width before, is written first. The wide one then passes
    // through the branch for long widths and opens a new long run.
    if (w >= kEndCriticalPoint) {
        if (p < kCriticalPoint) {
            ok = emit(shortRun, 0);
            shortRun = 0;
        } else {
            ok = emit(longRun, 1);
            longRun = 0;
        }
    }
    if (w == kCriticalPoint) {
        // A width of exactly 3 follows its neighbours. Between 4 and 2 it is split: a long run of
        // 6 becomes 8 and writes one 1 bit, and the remaining 1 opens the short run. From short to
        // long, 1 goes to the short run and the long run opens with 2.
        if (p >= kCriticalPoint && q < kCriticalPoint) {
            ok = ok && emit(longRun + kHighFPoint, 1);
            longRun = 0;
            shortRun = kCriticalPoint - kHighFPoint;
        } else if (p >= kCriticalPoint) {
            longRun += w;
        } else if (q < kCriticalPoint) {
            shortRun += w;
        } else {
            ok = ok && emit(shortRun + kCriticalPoint - kHighFPoint, 0);
            shortRun = 0;
            longRun = kHighFPoint;
        }
    } else if (w > kCriticalPoint) {
        longRun += w;
        if (p < kCriticalPoint) {
            ok = ok && emit(shortRun, 0);
            shortRun = 0;
        }
    } else {
        shortRun += w;
        // A previous width of exactly 3 needs no flush here, because its own step looked ahead to
        // this width and already changed runs.
        if (p > kCriticalPoint) {
            ok = ok && emit(longRun, 1);
            longRun = 0;
        }
    }
    return ok;
}

// A record is a big-endian length, a state byte and the payload; the length counts state and
// payload. A 12-byte frame is stored with length 13 and takes 15 bytes.
void CorvaF2F4kDemodulator::enqueue(uint8_t state, fnd::ByteView bytes) {
    const size_t record = bytes.size() + 3;
    // Oldest records give way when the queue is full.
    while (queueLen_ > 0 && queueLen_ + record > queue_.size()) {
        const size_t oldest = (size_t(queue_[0]) << 8 | queue_[1]) + 2;
        std::memmove(queue_.data(), queue_.data() + oldest, queueLen_ - oldest);
        queueLen_ -= oldest;
    }
    const size_t length = bytes.size() + 1;
    queue_[queueLen_] = uint8_t(length >> 8);
    queue_[queueLen_ + 1] = uint8_t(length & 0xFF);
    queue_[queueLen_ + 2] = state;
    std::copy(bytes.begin(), bytes.end(), queue_.begin() + long(queueLen_ + 3));
    queueLen_ += record;
}

// Moves the oldest record's payload to f2fRes_ and returns its state, or -1 when the queue is
// empty. A DECODEERR record has no payload, so f2fResLen_ becomes 0.
int CorvaF2F4kDemodulator::GetFskData() {
    if (queueLen_ == 0) {
        decodeFlag_ = WAIT;
        thredShould_ = kThresholdFloor;
        return -1;
    }
    const size_t length = size_t(queue_[0]) << 8 | queue_[1];
    const int state = queue_[2];
    std::copy_n(queue_.begin() + 3, length - 1, f2fRes_.begin());
    f2fResLen_ = length - 1;
    f2fResState_ = state;
    const size_t taken = length + 2;
    std::memmove(queue_.data(), queue_.data() + taken, queueLen_ - taken);
    queueLen_ -= taken;
    return state;
}

}  // namespace corva
