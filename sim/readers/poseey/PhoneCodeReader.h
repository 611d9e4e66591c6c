#pragma once
// Test-side reader of the phone -> reader code, written from the code's description and independent of
// the encoder: at 16000 samples/s a 1 bit is one 1000 Hz period (half-waves of 8 samples) and a 0 bit two
// 2000 Hz periods (half-waves of 4). The signal is a preamble (32 ones, four times 0 then 1, 8 ones), the
// data bytes least significant bit first, 20 ones and silence.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace poseey::testing {

inline std::optional<fnd::Bytes> readPhoneCode(std::span<const int16_t> samples) {
    // Half-wave lengths of the burst: runs of one sign; zero samples are silence and end the burst.
    std::vector<int> runs;
    size_t i = 0;
    while (i < samples.size() && samples[i] == 0) ++i;
    while (i < samples.size() && samples[i] != 0) {
        const bool positive = samples[i] > 0;
        int len = 0;
        while (i < samples.size() && samples[i] != 0 && (samples[i] > 0) == positive) {
            ++len;
            ++i;
        }
        runs.push_back(len);
    }
    std::vector<int> bits;
    for (size_t r = 0; r < runs.size();) {
        if (runs[r] >= 6) {  // half of a 1000 Hz period
            if (r + 1 >= runs.size() || runs[r + 1] < 6) return std::nullopt;
            bits.push_back(1);
            r += 2;
        } else {  // a quarter of a 0 bit
            if (r + 3 >= runs.size()) return std::nullopt;
            for (size_t k = 1; k < 4; ++k)
                if (runs[r + k] >= 6) return std::nullopt;
            bits.push_back(0);
            r += 4;
        }
    }
    const std::vector<int> preamble = [] {
        std::vector<int> p(32, 1);
        for (int k = 0; k < 4; ++k) {
            p.push_back(0);
            p.push_back(1);
        }
        p.insert(p.end(), 8, 1);
        return p;
    }();
    if (bits.size() < preamble.size() + 20) return std::nullopt;
    if (!std::equal(preamble.begin(), preamble.end(), bits.begin())) return std::nullopt;
    for (size_t k = bits.size() - 20; k < bits.size(); ++k)
        if (bits[k] != 1) return std::nullopt;
    const size_t dataBits = bits.size() - preamble.size() - 20;
    if (dataBits % 8 != 0) return std::nullopt;
    fnd::Bytes out(dataBits / 8, 0);
    for (size_t k = 0; k < dataBits; ++k)
        if (bits[preamble.size() + k]) out[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
    return out;
}

}  // namespace poseey::testing
