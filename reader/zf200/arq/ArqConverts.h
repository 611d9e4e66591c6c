#pragma once
// Packed BCD, big-endian, as the reader link carries lengths, amounts, handles and time-outs.
#include <cstdint>

#include "platform/foundation/Bytes.h"

namespace zf200 {

class ArqConverts {
public:
    // Value of len packed-BCD bytes; nibbles above 9 count as their value; len 0 or less gives 0.
    static long bcd2Dec(const uint8_t* bytes, int len);
    static long bcd2Dec(const uint8_t* bytes, int offset, int len);
    // Writes len bytes, last byte first, two decimal digits each; digits beyond the width are dropped.
    static int dec2Bcd(long value, uint8_t* out, int len);
    static int dec2Bcd(long value, uint8_t* out, int offset, int len);
    // Appends value as len bytes of packed BCD.
    static void appendBcd(fnd::Bytes& out, long value, int len);
    static unsigned Uint8(uint8_t b) { return b; }
};

}  // namespace zf200
