#include "reader/zf200/arq/ArqFrameAssembler.h"

#include <algorithm>

#include "reader/zf200/arq/ArqConverts.h"

namespace zf200 {

int ArqFrameAssembler::take(const uint8_t* bytes, int len) {
    if (bytes == nullptr || len <= 0) return held_ > 0 ? 0 : -1;
    if (held_ == 0 && bytes[0] != 0x02) return -1;
    // Take only what the frame can still need: once its length is known, bytes past its end are ignored.
    const int take = std::min(len, kMaxFrame - held_);
    std::copy_n(bytes, take, buffer_.begin() + held_);
    held_ += take;
    if (held_ < kHeaderSize) return 0;
    const long frameLen = ArqConverts::bcd2Dec(buffer_.data(), 6, 2) + 11;
    if (frameLen > kMaxFrame) {
        reset();
        return -1;
    }
    if (held_ < frameLen) return 0;
    reset();
    return int(frameLen);
}

}  // namespace zf200
