// Arbitrary recorded audio into the Poseey reply decoder and calibration decoder, in blocks of varying
// size. The first byte chooses the options: bit 0 magnetic-read mode (and 8000 rather than 16000 samples
// per second for the second calibration decoder), bit 1 how the rest is read (raw little-endian samples,
// or one half-wave per byte: length from the low 6 bits, level from the top 2, so that short inputs reach
// the deeper decoding states), bits 2-7 the block size (0: the whole input in one call). The calibration
// runs twice, at 44100 and at a rate with the other bit rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "reader/poseey/AudDecode.h"
#include "reader/poseey/ComCali.h"

namespace {

std::vector<int16_t> samplesOf(const uint8_t* data, size_t size, bool halfWaves) {
    std::vector<int16_t> out;
    if (!halfWaves) {
        for (size_t i = 0; i + 1 < size; i += 2) out.push_back(static_cast<int16_t>(data[i] | (data[i + 1] << 8)));
        return out;
    }
    static const int16_t kLevels[4] = {20000, 3000, 800, 0};
    bool positive = true;
    for (size_t i = 0; i < size && out.size() < 400000; ++i) {
        const int16_t level = kLevels[data[i] >> 6];
        out.insert(out.end(), (data[i] & 0x3F) + 1u, positive ? level : static_cast<int16_t>(-level));
        positive = !positive;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    const std::vector<int16_t> samples = samplesOf(data + 1, size - 1, options & 2);
    const size_t selector = options >> 2;
    const size_t block = selector == 0 ? std::max<size_t>(samples.size(), 1) : selector * 150;

    static poseey::AudDecode decoder;
    static poseey::ComCali cali, caliLow;
    if (decoder.decode_init(10240, 44100) != 0 || cali.decode_init(20480, 44100) != 0 ||
        caliLow.decode_init(20480, (options & 1) ? 8000 : 16000) != 0)
        return 0;
    if (options & 1) decoder.mgcardread_mark();

    uint8_t frame[256];
    for (size_t pos = 0; pos < samples.size(); pos += block) {
        const std::span<const int16_t> part(samples.data() + pos, std::min(block, samples.size() - pos));
        size_t len = 0;
        const int r = decoder.decode(part, frame, &len);
        if (r == poseey::AudDecode::kFrame && (len < 4 || len > poseey::AudDecode::kMaxFrame)) __builtin_trap();
        for (poseey::ComCali* c : {&cali, &caliLow}) {
            uint8_t outcome = 0;
            size_t outcomeLen = 0;
            if (c->decode(part, &outcome, &outcomeLen) == 1 && (outcomeLen != 1 || (outcome != 'U' && outcome != 'E')))
                __builtin_trap();
        }
    }
    return 0;
}
