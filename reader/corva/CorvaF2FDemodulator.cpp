/*
 * Turns captured audio blocks into checked reply frames, sample by sample. The detector decides
 * whether a burst is starting, running or over; getsamples collects its half-period widths until
 * it ends, and only then are they turned into bits, bytes and a frame. State, widths and threshold
 * outlive a call, so a burst may span several blocks. Each block must go through inputsample
 * first, as getsamples without a pending block just repeats the last flag.
 */
#include "reader/corva/CorvaF2FDemodulator.h"

#include <algorithm>
#include <cstdlib>

#include "reader/corva/CorvaAudioFrame.h"

namespace corva {

namespace {
constexpr size_t kHistory = CorvaSampleWindow::kHistory;
constexpr size_t kMinWidths = 4;
}  // namespace

CorvaF2FDemodulator::CorvaF2FDemodulator()
    : window_(kMaxBlock), widths_(kMaxWidths), bits_(kMaxBits), bytes_(kMaxBytes), f2fRes_(kMaxResult) {}

bool CorvaF2FDemodulator::inputsample(std::span<const int16_t> block) { return window_.input(block); }

int CorvaF2FDemodulator::getsamples() {
    if (!window_.pending()) return decodeFlag_;
    // startPoint_ and zeroPositon_ are indices into the window, so they move down with its
    // samples; otherwise a burst running across two blocks would get a wrong width at the join.
    const size_t previous = window_.advance();
    if (startPoint_ >= previous) startPoint_ -= previous;
    if (zeroPositon_ >= double(previous)) zeroPositon_ -= double(previous);
    const int16_t* x = window_.data();
    bool failed = false;
    for (size_t n = kHistory; n < kHistory + window_.length(); ++n) {
        if (decodeFlag_ == DECODEOK || decodeFlag_ == DECODEERR) {
            decodeFlag_ = WAIT;
            continue;
        }
        const int w = decode(x, n);
        if (status_ == SINGLE && ++burstSamples_ > kMaxBurstSamples) {
            clearBurst();
            continue;
        }
        if (flag_ == SINGLESTART) {
            decodeFlag_ = DECODING;
            if (w != 0) {
                if (widthCount_ == widths_.size()) {
                    // Endless loud noise: give the burst up rather than overrun the list.
                    clearBurst();
                    continue;
                }
                widths_[widthCount_++] = int8_t(w);
            }
        }
        if (flag_ == SINGLEEND) {
            if (widthCount_ < kMinWidths) {
                // A click, not a reply. The rest of the block is still examined: a reply may follow.
                clearBurst();
                // clearBurst leaves the threshold alone, so the level a loud click has set is
                // undone here; a quieter reply after it could otherwise be missed.
                thredShould_ = kThresholdFloor;
                continue;
            }
            const int outcome = finishBurst();
            if (outcome == DECODEOK) return DECODEOK;
            if (outcome == DECODEERR) failed = true;
        }
    }
    // A failed burst is reported even when the next one has already begun in this block: that one is still
    // being decoded, and a garbled reply closely followed by another must not pass unheard.
    if (failed) return DECODEERR;
    return decodeFlag_;
}

// Decodes the widths of an ended burst; returns the new DecodeFlag, or DECODING when too few bytes came out.
int CorvaF2FDemodulator::finishBurst() {
    const auto bitCount = decodebyte({widths_.data(), widthCount_}, bits_);
    widthCount_ = 0;
    burstSamples_ = 0;
    startPoint_ = 0;
    flag_ = SINGLENONE;
    if (!bitCount) {
        clearBurst();
        return WAIT;
    }
    auto byteCount = CorvaAudioFrame::getrecdata({bits_.data(), *bitCount}, bytes_);
    if (!byteCount) {
        clearBurst();
        return WAIT;
    }
    // decodeFlag_ stays at DECODING, so getsamples counts such a short burst neither as a reply
    // nor as a failure.
    if (*byteCount < 4) return DECODING;
    auto frame = CorvaAudioFrame::CheckReply({bytes_.data(), *byteCount});
    // The frame is a view into bytes_, which the next burst overwrites, so it is copied out. A
    // frame too long for f2fRes_ ends as DECODEERR, and a failure leaves the previous result
    // untouched.
    if (frame && frame->size() <= f2fRes_.size()) {
        std::copy(frame->begin(), frame->end(), f2fRes_.begin());
        f2fResLen_ = frame->size();
        decodeFlag_ = DECODEOK;
        return DECODEOK;
    }
    decodeFlag_ = DECODEERR;
    return DECODEERR;
}

void CorvaF2FDemodulator::restart() {
    window_.clear();
    clearBurst();
    zeroPositon_ = 0.0;
}

void CorvaF2FDemodulator::clearBurst() {
    widthCount_ = 0;
    burstSamples_ = 0;
    startPoint_ = 0;
    status_ = IDLE;
    flag_ = SINGLENONE;
    decodeFlag_ = WAIT;
}

// One detector step for sample n; returns a width only in SINGLE, otherwise 0. A burst must pass a
// level check in IDLE, START and DELAY1 before widths are taken, and failing one returns it to
// IDLE. A quiet moment in START or DELAY1 only postpones the next check.
int CorvaF2FDemodulator::decode(const int16_t* x, size_t n) {
    const double t = thredShould_;
    const int a3 = CorvaSampleWindow::meanAbs(x, n - 2, n);
    if (a3 < t) {
        // The short average can dip inside a burst, so the end also needs the average reaching
        // back 20 samples to be below the threshold.
        if (status_ == SINGLE && CorvaSampleWindow::meanAbs(x, n - 20, n) < t) {
            status_ = IDLE;
            flag_ = SINGLEEND;
        }
        return 0;
    }
    switch (status_) {
    case IDLE:
        if (n < 20 || CorvaSampleWindow::meanAbs(x, n - 20, n) < t) return 0;
        status_ = START;
        startPoint_ = n;
        return 0;
    case START:
        if (n < startPoint_ + 10) return 0;
        if (CorvaSampleWindow::meanAbs(x, n - 9, n) < t) {
            status_ = IDLE;
        } else {
            status_ = DELAY1;
            startPoint_ = n;
        }
        return 0;
    case DELAY1:
        if (n == startPoint_ + 9) {
            // Adapt the threshold to this burst: 5 % of its largest sample step.
            int largest = 0;
            // The last step read ends at the current sample n. A largest step of 30000 gives a
            // threshold of 1500; one of 12000 gives 600, so the floor of 1000 applies.
            for (size_t i = startPoint_; i <= startPoint_ + 8; ++i)
                largest = std::max(largest, std::abs(int(x[i + 1]) - int(x[i])));
            thredShould_ = std::max(0.05 * largest, kThresholdFloor);
            return 0;
        }
        if (n < startPoint_ + 10) return 0;
        if (CorvaSampleWindow::meanAbs(x, n - 9, n) < t) {
            status_ = IDLE;
            return 0;
        }
        status_ = SINGLE;
        flag_ = SINGLESTART;
        startPoint_ = n;
        zeroPositon_ = double(n);
        [[fallthrough]];
    case SINGLE:
        return CorvaSampleWindow::crossingWidth(x, n, zeroPositon_);
    }
    return 0;
}

std::optional<size_t> CorvaF2FDemodulator::decodebyte(std::span<const int8_t> w, std::span<uint8_t> bits) {
    size_t count = 0;
    auto emit = [&](int run, uint8_t bit) {
        // Halves round up: a run of 3 samples gives no bit, 4 to 11 give one, 12 gives two.
        const int copies = int(run * 0.125 + 0.5);
        if (copies < 1) return true;
        if (size_t(copies) > bits.size() - count) return false;
        std::fill_n(bits.begin() + long(count), copies, bit);
        count += size_t(copies);
        return true;
    };
    const size_t n = w.size();
    if (n < 3) return count;
    // The first two widths count as long whatever they are. Widths 4 4 2 2 2 2 4 4 give longRun 8,
    // emitted as a 1 at the first 2, then shortRun 8, emitted as a 0 at the next 4; the last width
    // closes another 1.
    int longRun = w[0] + w[1];
    int shortRun = 0;
    bool ok = true;
    for (size_t i = 2; i < n && ok; ++i) {
        const int cur = w[i];
        const int p = w[i - 1];
        if (cur >= 10) {
            if (p >= 3) {
                ok = emit(longRun, 1);
                longRun = 0;
            } else {
                ok = emit(shortRun, 0);
                shortRun = 0;
            }
            break;
        }
        if (i == n - 1) {
            if (w[n - 2] >= 3) {
                ok = emit(longRun + cur, 1);
                longRun = 0;
            } else {
                ok = emit(shortRun + cur, 0);
                shortRun = 0;
            }
        } else if (cur == 3) {
            const int q = w[i + 1];
            if (p >= 3 && q < 3) {
                // Widths 4 4 3 1 arrive here with longRun 8: 10 samples round to one 1 bit, and
                // the short run starts at 1.
                ok = emit(longRun + 2, 1);
                longRun = 0;
                shortRun = 1;
            } else if (p >= 3) {
                longRun += 3;
            } else if (q <= 2) {
                shortRun += 3;
            } else {
                ok = emit(shortRun + 1, 0);
                shortRun = 0;
                longRun = 2;
            }
        } else if (cur >= 4) {
            longRun += cur;
            if (p <= 2) {
                ok = emit(shortRun, 0);
                shortRun = 0;
            }
        } else {
            shortRun += cur;
            if (p >= 4) {
                ok = emit(longRun, 1);
                longRun = 0;
            }
        }
    }
    if (!ok) return std::nullopt;
    return count;
}

}  // namespace corva
