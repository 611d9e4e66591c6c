/*
 * Converts between integers and packed BCD, two decimal digits to a byte.
 */
#include "reader/zf200/arq/ArqConverts.h"

namespace zf200 {

long ArqConverts::bcd2Dec(const uint8_t* bytes, int len) {
    if (bytes == nullptr || len <= 0) return 0;
    // Unsigned arithmetic: an overlong run wraps instead of overflowing.
    uint64_t value = 0;
    // 0x12 0x34 gives 12, then 12 * 100 + 34 = 1234.
    for (int i = 0; i < len; ++i) value = value * 100 + uint64_t((bytes[i] >> 4) * 10 + (bytes[i] & 0x0F));
    return long(value);
}

long ArqConverts::bcd2Dec(const uint8_t* bytes, int offset, int len) {
    // Tested before the offset is added, as null plus an offset would pass the other overload's
    // null check.
    if (bytes == nullptr) return 0;
    return bcd2Dec(bytes + offset, len);
}

int ArqConverts::dec2Bcd(long value, uint8_t* out, int len) {
    if (out == nullptr) return 0;
    for (int i = len - 1; i >= 0; --i) {
        // 1234 in two bytes puts 0x34 last, then 0x12 before it.
        out[i] = uint8_t(((value % 100) / 10) << 4 | (value % 10));
        value /= 100;
    }
    return 0;
}

int ArqConverts::dec2Bcd(long value, uint8_t* out, int offset, int len) {
    if (out == nullptr) return 0;
    return dec2Bcd(value, out + offset, len);
}

void ArqConverts::appendBcd(fnd::Bytes& out, long value, int len) {
    if (len <= 0) return;
    const size_t at = out.size();
    out.resize(at + size_t(len));
    // The address is taken after resize, which may move the buffer.
    dec2Bcd(value, out.data() + at, len);
}

}  // namespace zf200
