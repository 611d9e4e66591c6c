#pragma once
// Level and frequency of a captured signal, for the jack's loopback tests.
#include <cmath>
#include <cstdint>
#include <span>

namespace sim::testing {

inline double rms(std::span<const int16_t> s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return std::sqrt(sum / double(s.size()));
}

// Frequency from the rising crossings of +threshold after the signal was below -threshold (hysteresis
// against the noise), over the span between the first and the last.
inline double frequency(std::span<const int16_t> s, double rate, int threshold = 2000) {
    long first = -1, last = -1, count = 0;
    bool low = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] < -threshold) low = true;
        if (low && s[i] > threshold) {
            low = false;
            if (first < 0) first = long(i);
            last = long(i);
            ++count;
        }
    }
    return double(count - 1) * rate / double(last - first);
}

}  // namespace sim::testing
