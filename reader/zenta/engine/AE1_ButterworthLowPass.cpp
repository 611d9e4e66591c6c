#include "reader/zenta/engine/AE1_ButterworthLowPass.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace zenta {

AE1_ButterworthLowPass AE1_ButterworthLowPass::design(double cutoffHz, double sampleRate) {
    constexpr int n = kOrder;
    const double pi = std::numbers::pi;
    const double fs2 = 2.0 * sampleRate;
    // The analogue cut-off that the bilinear transform maps onto cutoffHz.
    const double warped = fs2 * std::tan(pi * cutoffHz / sampleRate);

    // Denominator: product of (1 − z_k·z⁻¹) over the mapped analogue poles, built up as a polynomial in z⁻¹.
    std::array<std::complex<double>, n + 1> poly{};
    poly[0] = 1.0;
    for (int k = 0; k < n; ++k) {
        const double angle = pi * double(2 * k + n + 1) / double(2 * n);
        const std::complex<double> s = warped * std::complex<double>(std::cos(angle), std::sin(angle));
        const std::complex<double> z = (fs2 + s) / (fs2 - s);
        for (int j = k + 1; j >= 1; --j) poly[j] -= z * poly[j - 1];
    }

    AE1_ButterworthLowPass filter;
    double sumA = 0.0;
    for (int j = 0; j <= n; ++j) {
        filter.a[j] = poly[j].real();  // the poles come in conjugate pairs, so the imaginary parts cancel
        sumA += filter.a[j];
    }
    // Numerator (1 + z⁻¹)^8 scaled so that the response at z = 1 is exactly 1.
    const double gain = sumA / std::pow(2.0, n);
    double binomial = 1.0;
    for (int j = 0; j <= n; ++j) {
        filter.b[j] = gain * binomial;
        binomial = binomial * double(n - j) / double(j + 1);
    }
    return filter;
}

}  // namespace zenta
