/*
 * Checks the transaction type and the buffers handed in, and serialises the request in a fixed
 * field order. Buffers are copied, so the caller's memory need only last for the call. Field 55
 * and the PIN parameters each follow a two-byte BCD count, which is sent even when it is zero.
 */
#include "reader/zf200/arq/EmvParam.h"

#include <cmath>

#include "reader/zf200/arq/ArqConverts.h"

namespace zf200 {

// Several types share a wire code (0, 11 and 21 all give 0x01), so a code cannot be turned back
// into its type.
const std::array<uint8_t, 33> EmvParam::TransTypeTable = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x01, 0x02, 0x21, 0x22, 0x23, 0x24,
    0x0A, 0x25, 0x26, 0x27, 0x01, 0x02, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x0A, 0x38, 0x27};

int EmvParam::setTransType(int type) {
    // Keeps the lookup in outEmvParam inside the table. Type 0 passes here but is refused by
    // store, so it is only ever the default.
    if (type < 0 || type >= int(TransTypeTable.size())) return -1;
    return store(transType_, type);
}

int EmvParam::setAuthRespCode(const uint8_t* bytes, int length, int offset) {
    if (bytes == nullptr || offset < 0 || length < offset + 2) return -1;
    authRespCode_ = {bytes[offset], bytes[offset + 1]};
    return 0;
}

int EmvParam::setRecvField55(const uint8_t* data, int offset, int n) {
    // No buffer length is passed, so the caller must make sure that data holds offset + n bytes.
    if (data == nullptr || offset < 0 || n < 0 || n > kField55Capacity) return -1;
    field55_.assign(data + offset, data + offset + n);
    return 0;
}

void EmvParam::setPinParam(const uint8_t* bytes, int length) {
    if (bytes == nullptr || length <= 0) {
        pinParam_.clear();
        return;
    }
    pinParam_.assign(bytes, bytes + length);
}

fnd::Bytes EmvParam::outEmvParam() const {
    fnd::Bytes out;
    auto bcd = [&out](long value, int len) { ArqConverts::appendBcd(out, value, len); };
    out.push_back(uint8_t(transMode_));
    out.push_back(TransTypeTable[size_t(transType_)]);
    out.push_back(uint8_t(emvSeq_));
    out.push_back(uint8_t(reqAmt_));
    out.push_back(uint8_t(rfTransId_));
    out.push_back(forceOnline_ ? 1 : 0);
    out.push_back(accountSel_ ? 1 : 0);
    // Rounded, not truncated: 0.29 yuan is 29 fen although 0.29 * 100 is 28.999...
    bcd(std::lround(cash_ * 100), 6);
    bcd(std::lround(secondAmount_ * 100), 6);
    out.insert(out.end(), block_.begin(), block_.end());
    out.insert(out.end(), authRespCode_.begin(), authRespCode_.end());
    out.push_back(uint8_t(onlineResult_));
    // Decimal digits, not binary: 512 bytes go out as 05 12.
    bcd(long(field55_.size()), 2);
    out.insert(out.end(), field55_.begin(), field55_.end());
    out.push_back(uint8_t(pinAlgorithm_));
    bcd(long(pinParam_.size()), 2);
    out.insert(out.end(), pinParam_.begin(), pinParam_.end());
    return out;
}

}  // namespace zf200
