#pragma once
// The sample window of the Corva demodulators: 80 samples of history followed by the current captured
// block, so the detectors can look back across block borders. Storage is allocated at construction.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace corva {

class CorvaSampleWindow {
public:
    static constexpr size_t kHistory = 80;

    explicit CorvaSampleWindow(size_t maxBlock)
        : maxBlock_(maxBlock), samples_(kHistory + maxBlock), input_(maxBlock) {}

    // Copies a captured block for the next advance; a block larger than the window is refused.
    bool input(std::span<const int16_t> block) {
        if (block.size() > maxBlock_) return false;
        std::copy(block.begin(), block.end(), input_.begin());
        inputLength_ = block.size();
        pending_ = true;
        return true;
    }
    bool pending() const { return pending_; }

    // Keeps the last kHistory samples as history and appends the pending block after them. Returns the
    // previous block length, by which indices into the window move down.
    size_t advance() {
        std::memmove(samples_.data(), samples_.data() + length_, kHistory * sizeof(int16_t));
        std::copy(input_.begin(), input_.begin() + long(inputLength_), samples_.begin() + long(kHistory));
        const size_t previous = length_;
        length_ = inputLength_;
        pending_ = false;
        return previous;
    }

    // Forgets the history and any pending block: the next block is the first of a new capture.
    void clear() {
        std::fill(samples_.begin(), samples_.begin() + long(kHistory), int16_t(0));
        inputLength_ = length_ = 0;
        pending_ = false;
    }

    const int16_t* data() const { return samples_.data(); }
    size_t length() const { return length_; }

    // Integer mean of |x| over x[from..to].
    static int meanAbs(const int16_t* x, size_t from, size_t to) {
        int sum = 0;
        for (size_t i = from; i <= to; ++i) sum += std::abs(int(x[i]));
        return sum / int(to - from + 1);
    }

    // A width in samples as the signed 8-bit value the width lists hold: truncated, saturated to 32 bits,
    // then wrapped to 8 bits as a narrowing store does.
    static int8_t toWidth(double value) {
        const double t = std::trunc(value);
        const int32_t wide = t >= 2147483647.0 ? INT32_MAX : t <= -2147483648.0 ? INT32_MIN : int32_t(t);
        return static_cast<int8_t>(wide);
    }

    // The zero-crossing timer of the F2F detectors: a crossing lies at n when x[n-1] * x[n] <= 0, at
    // n + |x[n-1]| / |x[n-1] - x[n]| (integer division). Returns the width since the previous crossing
    // and moves it, or 0 when there is no crossing.
    static int crossingWidth(const int16_t* x, size_t n, double& zeroPosition) {
        const int a = x[n - 1], b = x[n];
        if (a * b > 0) return 0;
        const int span = std::abs(a - b);
        const int q = span == 0 ? 0 : std::abs(a) / span;
        const double z = double(n) + q;
        const int8_t width = toWidth(z - zeroPosition + 0.5);
        zeroPosition = z;
        return width;
    }

private:
    size_t maxBlock_;
    std::vector<int16_t> samples_;
    std::vector<int16_t> input_;
    size_t inputLength_ = 0;
    size_t length_ = 0;
    bool pending_ = false;
};

}  // namespace corva
