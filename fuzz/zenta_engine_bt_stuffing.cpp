// Round trips arbitrary frames through the byte stuffing and the C08 sub-packets: unstuffing a stuffed frame and
// joining the payloads of its sub-packets give the frame back, and every packet sums to 0 mod 256.
#include <cstdint>
#include <cstdlib>

#include "reader/zenta/engine/GA_BTFraming.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zenta::GA_ValidateSignalResult;
    const fnd::ByteView frame(data, size);

    const fnd::Bytes stuffed = GA_ValidateSignalResult::addByteStuffing(frame);
    if (!zenta::isCompleteStuffedFrame(stuffed)) std::abort();
    zenta::GA_BTReplyAssembler a;
    zenta::GA_BTReplyAssembler::Output out;
    a.feedAABB(stuffed);
    a.checkAABB(out);
    if (size > 0 && (out.replies.size() != 1 || out.replies[0] != fnd::Bytes(frame.begin(), frame.end())))
        std::abort();

    if (size < 2 || data[1] == 0xF1) return 0;
    const int subSize = 1 + data[0] % 120;
    fnd::Bytes joined;
    for (const auto& p : zenta::repackageForC08_BLE_Array(frame, subSize)) {
        uint8_t sum = 0;
        for (uint8_t b : p) sum = uint8_t(sum + b);
        if (sum != 0 || p[0] != 0xF0 || p[1] > subSize || p.size() != size_t(p[1]) + 3) std::abort();
        joined.insert(joined.end(), p.begin() + 2, p.end() - 1);
    }
    if (joined != fnd::Bytes(frame.begin() + 1, frame.end())) std::abort();
    return 0;
}
