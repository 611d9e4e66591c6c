/*
 * Decodes the outcome front to back, checking the bytes left before each part is read. The parts
 * go into a copy that replaces the record at the end, so a truncated outcome changes nothing.
 */
#include "reader/zf200/arq/EmvReturn.h"

#include <algorithm>

#include "reader/zf200/arq/ArqConverts.h"

namespace zf200 {

int EmvReturn::inEmvReturn(const uint8_t* bytes, int len, int offset) {
    if (bytes == nullptr || offset < 0 || len - offset < 2) return -1;
    const uint8_t* p = bytes + offset;
    const int available = len - offset;
    // A non-zero status ends the reading: only transRet_ changes, and the count returned is 0.
    if (p[0] != 0 || p[1] != 0) {
        transRet_ = -1;
        return 0;
    }
    EmvReturn next = *this;
    int at = 2;
    if (available < at + 12) return -1;
    // Results travel with 10000 added, so negatives fit in BCD: 00 00 99 99 is 9999 - 10000 = -1.
    next.transRet_ = int32_t(ArqConverts::bcd2Dec(p, at, 4) - 10000);
    next.result_ = int32_t(ArqConverts::bcd2Dec(p, at + 4, 4) - 10000);
    for (int i = 0; i < 3; ++i) next.flags_[size_t(i)] = p[at + 8 + i] != 0;
    next.pinExist_ = p[at + 11] != 0;
    at += 12;
    if (next.pinExist_) {
        if (available < at + 8) return -1;
        std::copy_n(p + at, 8, next.pin_.begin());
        at += 8;
    }
    if (available < at + 2) return -1;
    const long dataLen = ArqConverts::bcd2Dec(p, at, 2);
    at += 2;
    if (dataLen > kDataCapacity || available < at + dataLen) return -1;
    next.dataLen_ = int32_t(dataLen);
    std::copy_n(p + at, dataLen, next.data_.begin());
    at += int(dataLen);
    *this = next;
    return at;
}

}  // namespace zf200
