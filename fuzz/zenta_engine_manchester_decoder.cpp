// Captured audio into the Manchester decoder: byte 0 picks the data rate, byte 1 the end method and batch
// mode, byte 2 the capture block size; the rest are 16-bit little-endian samples.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "reader/zenta/engine/AE1_DecoderController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const double kRates[] = {2000, 3000, 4000, 7350, 5500, 11025, 0, -1};
    zenta::AE1_DecoderController controller;
    controller.SetDataRate(kRates[data[0] & 7]);
    if (data[1] & 1) controller.setDecodeMethod_EndDetectBySlience();
    if (data[1] & 2) controller.setBatchMode((data[1] >> 2) & 7);
    const size_t block = 1 + size_t(data[2]) * 4;

    std::vector<int16_t> samples;
    for (size_t i = 3; i + 1 < size; i += 2) samples.push_back(int16_t(uint16_t(data[i] | data[i + 1] << 8)));
    for (size_t at = 0; at < samples.size(); at += block) {
        const size_t n = samples.size() - at < block ? samples.size() - at : block;
        controller.decodeSignal(std::span<const int16_t>(samples.data() + at, n));
        // Read only now and then, so the store also overflows.
        if ((at / block) % 3 == 2) {
            if (controller.getSignalResult().size() > size_t(zenta::AE1_DecoderController::kResultSize)) std::abort();
        }
    }
    for (int i = 0; i < 5; ++i)
        if (controller.getSignalResult().size() > size_t(zenta::AE1_DecoderController::kResultSize)) std::abort();
    return 0;
}
