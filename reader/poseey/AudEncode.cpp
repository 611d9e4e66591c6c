/*
 * Writes a command frame as a square-wave signal in a single pass, copying one 16-sample cell per
 * bit between a fixed preamble and a tail that ends in silence.
 */
#include "reader/poseey/AudEncode.h"

#include <algorithm>

namespace poseey {

namespace {
constexpr int16_t kHi = 32767;
constexpr int16_t kLo = -32767;
}  // namespace

const int16_t wave_data[2][16] = {
    {kHi, kHi, kHi, kHi, kHi, kHi, kHi, kHi, kLo, kLo, kLo, kLo, kLo, kLo, kLo, kLo},
    {kHi, kHi, kHi, kHi, kLo, kLo, kLo, kLo, kHi, kHi, kHi, kHi, kLo, kLo, kLo, kLo},
};

size_t audencode_encode_old(fnd::ByteView bytes, std::span<int16_t> samples) {
    // Checked before the first write, so a failure leaves the buffer untouched. In 10240 samples,
    // 68 bytes fit (1409 + 8704 = 10113), while 69 would need 10241.
    const size_t total = audencode_written_samples(bytes.size());
    if (total > samples.size()) return 0;

    int16_t* out = samples.data();
    auto cell = [&out](int entry) { out = std::copy(std::begin(wave_data[entry]), std::end(wave_data[entry]), out); };
    auto ones = [&cell](int n) {
        for (int i = 0; i < n; ++i) cell(0);
    };

    *out++ = 0;
    ones(32);
    for (int i = 0; i < 4; ++i) {
        cell(1);
        cell(0);
    }
    ones(8);
    for (uint8_t byte : bytes)
        for (int bit = 0; bit < 8; ++bit) cell((byte >> bit) & 1 ? 0 : 1);
    ones(20);
    out = std::fill_n(out, 20 * 16, int16_t{0});
    return static_cast<size_t>(out - samples.data()) & ~size_t{1};
}

}  // namespace poseey
