#pragma once
// Coefficients of the eighth-order Butterworth low-pass that cleans the captured reader signal before it is
// sliced: bilinear transform with the cut-off pre-warped, scaled to unity gain at 0 Hz.
#include <array>

namespace zenta {

struct AE1_ButterworthLowPass {
    static constexpr int kOrder = 8;

    // y[n] = sum(k=0..8) b[k]·x[n−k] − sum(k=1..8) a[k]·y[n−k]; a[0] is 1.
    std::array<double, kOrder + 1> b{};
    std::array<double, kOrder + 1> a{};

    static AE1_ButterworthLowPass design(double cutoffHz, double sampleRate);
};

}  // namespace zenta
