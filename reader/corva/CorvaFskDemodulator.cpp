#include "reader/corva/CorvaFskDemodulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "reader/corva/CorvaAudioFrame.h"

namespace corva {

namespace {
constexpr size_t kHistory = CorvaSampleWindow::kHistory;
constexpr size_t kSampleDelay = 4;
constexpr size_t kQualifyWindow = 70;
constexpr size_t kLevelWindow = 53;
constexpr int kMinSide = 5;  // decisions needed on each side of the level
constexpr size_t kMinFrameBytes = 11;

// Samples per bit at 8000 Hz and 1200 bit/s is 6.67; a run of r equal decisions is that many bits, rounded.
int bitsOfRun(int run) { return (run * 1200 + 4000) / 8000; }
}  // namespace

CorvaFskDemodulator::CorvaFskDemodulator()
    : window_(kMaxBlock),
      mmult_(kHistory + kMaxBlock),
      filter_(kHistory + kMaxBlock),
      decisions_(kMaxDecisions),
      bits_(kMaxBits),
      fskData_(kMaxBytes) {}

bool CorvaFskDemodulator::inputsample(std::span<const int16_t> block) { return window_.input(block); }

int CorvaFskDemodulator::getsamples() {
    if (!window_.pending()) return decodeFlag_;
    const size_t previous = window_.advance();
    std::memmove(mmult_.data(), mmult_.data() + previous, kHistory * sizeof(int32_t));
    std::memmove(filter_.data(), filter_.data() + previous, kHistory * sizeof(int32_t));
    if (startPoint_ >= previous) startPoint_ -= previous;
    levelValid_ = false;
    for (size_t i = kHistory; i < kHistory + window_.length() && decodeFlag_ != 2; ++i) {
        const int decision = decode(i);
        if (flag_ == 1) {
            decodeFlag_ = 1;
            if (decisionCount_ == decisions_.size()) {
                // Endless loud noise: give the burst up rather than overrun the list.
                clearBurst();
                decodeFlag_ = 0;
                continue;
            }
            decisions_[decisionCount_++] = uint8_t(decision);
        }
        if (flag_ == 2) {
            std::optional<size_t> byteCount;
            if (decisionCount_ < decisions_.size()) {
                decisions_[decisionCount_++] = 0;  // closes a trailing run of 1s
                if (decodebyte()) byteCount = CorvaAudioFrame::getrecdata({bits_.data(), bitCount_}, fskData_);
            }
            clearBurst();
            if (!byteCount) continue;
            if (*byteCount >= kMinFrameBytes) {
                const fnd::ByteView decoded(fskData_.data(), *byteCount);
                // The length of the frame at the first 'm' is taken before its check, so GetFskDataLen
                // also reports the frame that failed.
                const auto mark = std::find(decoded.begin(), decoded.end(), kReplyMark);
                if (decoded.end() - mark >= 4) fskDataLen_ = (size_t(mark[1]) << 8 | mark[2]) + 4;
                auto frame = CorvaAudioFrame::CheckReply(decoded);
                if (frame) {
                    frameOffset_ = size_t(frame->data() - fskData_.data());
                    fskDataLen_ = frame->size();
                    decodeFlag_ = 2;
                } else {
                    decodeFlag_ = 3;
                }
            }
        }
    }
    return decodeFlag_;
}

fnd::ByteView CorvaFskDemodulator::GetFskData() {
    const bool ready = decodeFlag_ == 2;
    decodeFlag_ = 0;
    if (!ready) return {};
    return {fskData_.data() + frameOffset_, fskDataLen_};
}

void CorvaFskDemodulator::restart() {
    window_.clear();
    std::fill(mmult_.begin(), mmult_.begin() + long(kHistory), 0);
    std::fill(filter_.begin(), filter_.begin() + long(kHistory), 0);
    clearBurst();
    decodeFlag_ = 0;
}

void CorvaFskDemodulator::clearBurst() {
    decisionCount_ = 0;
    bitCount_ = 0;
    average_ = 0;
    startPoint_ = 0;
    flag_ = 0;
    status_ = 0;
    levelValid_ = false;
}

double CorvaFskDemodulator::meanAbsFilter(size_t from, size_t to) const {
    int64_t sum = 0;
    for (size_t i = from; i <= to; ++i) sum += std::llabs(int64_t(filter_[i]));
    return double(sum) / double(to - from + 1);
}

int CorvaFskDemodulator::decode(size_t i) {
    const int16_t* sv = window_.data();
    mmult_[i] = int32_t(sv[i]) * int32_t(sv[i - kSampleDelay]);
    const double filtered = 0.0255299887121979 * mmult_[i - 4] + 0.172189820939763 * mmult_[i - 3] +
                            0.2999999999 * mmult_[i - 2] + 0.172189820939763 * mmult_[i - 1] +
                            0.0255299889121979;
    const auto f = int32_t(filtered);
    filter_[i] = f;
    const int decision = f <= average_ ? 1 : 0;
    const bool loud = double(std::llabs(int64_t(f))) >= kThreshold;

    switch (status_) {
    case 0:
        if (!loud) return 1;
        if (i < 20 || meanAbsFilter(i - 20, i) < kThreshold) return 1;
        status_ = 1;
        startPoint_ = i;
        return 1;
    case 1:
    case 3:
        if (!loud) return decision;
        if (i < startPoint_ + kQualifyWindow) return 1;
        if (meanAbsFilter(i - kQualifyWindow, i) < kThreshold) {
            status_ = 0;
            return 1;
        }
        startPoint_ = i;
        if (status_ == 1) {
            status_ = 3;
            return 1;
        }
        status_ = 4;
        levelValid_ = false;
        return decision;
    case 4:
        return levelStep(i, decision);
    case 2:
        if (!loud && meanAbsFilter(i - 20, i) < kThreshold) {
            status_ = 0;
            flag_ = 2;
            return 1;
        }
        return decision;
    }
    return decision;
}

// Sets the decision level from the filtered values since the burst qualified, once at least 53 samples
// with at least 5 on each side of the present level are in. The sum covers every value of the window but
// is divided by 53, as the reader's decoder has always done.
int CorvaFskDemodulator::levelStep(size_t i, int decision) {
    if (i < startPoint_ + kLevelWindow) return decision;
    if (!levelValid_) {
        levelValid_ = true;
        levelNext_ = startPoint_;
        squre_ = 0;
        tl_ = tk_ = 0;
    }
    for (; levelNext_ <= i; ++levelNext_) {
        const int32_t v = filter_[levelNext_];
        squre_ += v;
        if (v > average_) ++tl_; else ++tk_;
    }
    if (tl_ < kMinSide || tk_ < kMinSide) return decision;
    average_ = squre_ / int64_t(kLevelWindow);
    status_ = 2;
    flag_ = 1;
    levelValid_ = false;
    return filter_[i] <= average_ ? 1 : 0;
}

// Runs of equal decisions to bits; at most one bit per six decisions is written. False when the bit
// list would overflow.
bool CorvaFskDemodulator::decodebyte() {
    const size_t limit = decisionCount_ / 6;
    bitCount_ = 0;
    auto write = [&](int count, uint8_t bit) {
        for (int k = 0; k < count && bitCount_ < limit; ++k) {
            if (bitCount_ == bits_.size()) return false;
            bits_[bitCount_++] = bit;
        }
        return true;
    };
    int ones = 0, zeros = 0;
    for (size_t d = 0; d < decisionCount_; ++d) {
        if (decisions_[d] == 0) {
            if (ones > 0) {
                const int bits = bitsOfRun(ones);
                if (bits == 0) zeros += ones;
                else if (!write(bits, 1)) return false;
            }
            ones = 0;
            ++zeros;
        } else {
            if (zeros > 0) {
                const int bits = bitsOfRun(zeros);
                if (bits == 0) ones += zeros;
                else if (!write(bits, 0)) return false;
            }
            zeros = 0;
            ++ones;
        }
    }
    return true;
}

}  // namespace corva
