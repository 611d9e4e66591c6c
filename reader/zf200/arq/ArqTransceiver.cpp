/*
 * Holds one command's parameters and then its reply, converting both to and from the link's
 * format. accumulator_ gathers the parameters, and buildSendPackage copies them behind a four-byte
 * header in package_. Both buffers then serve the reply: receiveframe collects the frame in
 * accumulator_ and, once it checks out, overwrites package_. The reading methods take their bytes
 * from package_ and give nothing until receiveFlag_ is up, so a reply must be read before the next
 * package is built.
 */
#include "reader/zf200/arq/ArqTransceiver.h"

#include <algorithm>
#include <string>

#include "reader/zf200/arq/ArqConverts.h"
#include "reader/zf200/arq/CRC16.h"
#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {
constexpr const char* kTag = "ArqTransceiver";
constexpr const char* kSimpleTag = "ArqSimpleTransceiver";
}  // namespace

void ArqTransceiver::appendParameter(const uint8_t* bytes, int n) {
    if (bytes == nullptr || n <= 0) return;
    accumulator_.insert(accumulator_.end(), bytes, bytes + n);
}

void ArqTransceiver::appendParameterDec2Bcd(long value, int n) { ArqConverts::appendBcd(accumulator_, value, n); }

// States 0 to 6 take the start byte, the 0x01/0x81 pair in either order, three bytes (sequence,
// type, id), the BCD length, the parameters, the CRC and the end byte. A failed check returns to
// state 0, which hunts for another 0x02 in the bytes that follow.
int ArqTransceiver::receiveframe(const uint8_t* bytes, int len) {
    Log::i(kTag, "+++++++++++++++++++++receiveframe +++++++++++++++++++++");
    if (bytes == nullptr || len < 1) return -1;
    int state = 0, count = 0, pos = 0;
    long n = 0;
    uint16_t crc = 0;
    auto computeCrc = [&] {
        crc = CRC16::crc16(0, accumulator_.data(), 1, int(accumulator_.size()) - 1);
        count = 0;
        state = 5;
    };
    while (pos < len) {
        const uint8_t b = bytes[pos];
        switch (state) {
        case 0:
            ++pos;
            if (b == 0x02) {
                accumulator_.clear();
                accumulator_.push_back(b);
                count = 0;
                state = 1;
            }
            break;
        case 1: {
            accumulator_.push_back(b);
            const uint8_t previous = accumulator_[accumulator_.size() - 2];
            const bool good = count == 0 ? (b == 0x01 || b == 0x81)
                                         : ((previous == 0x81 && b == 0x01) || (previous == 0x01 && b == 0x81));
            if (good) {
                ++pos;
                if (++count == 2) {
                    count = 0;
                    state = 2;
                }
            } else {
                count = 0;
                state = 0;
                // A 0x02 is left unconsumed, so that state 0 reads it again as the start of a new
                // frame.
                if (b != 0x02) ++pos;
            }
            break;
        }
        case 2:
            accumulator_.push_back(b);
            ++pos;
            if (++count == 3) {
                count = 0;
                state = 3;
            }
            break;
        case 3:
            accumulator_.push_back(b);
            ++pos;
            if (++count == 2) {
                n = ArqConverts::bcd2Dec(accumulator_.data() + accumulator_.size() - 2, 2);
                count = 0;
                // A reply that would not fit the package buffer is not a frame of this link.
                if (n + 4 > kPackageSize) {
                    state = 0;
                    break;
                }
                state = 4;
                // With no parameters, state 4 would count past n and never match, so the CRC is
                // due at once.
                if (n == 0) computeCrc();
            }
            break;
        case 4:
            accumulator_.push_back(b);
            ++pos;
            if (++count == n) computeCrc();
            break;
        case 5:
            accumulator_.push_back(b);
            ++pos;
            if (++count == 2) {
                const size_t size = accumulator_.size();
                // Low byte first: 0x34 0x12 is 0x1234.
                const uint16_t received = uint16_t(accumulator_[size - 2] | accumulator_[size - 1] << 8);
                count = 0;
                state = received == crc ? 6 : 0;
            }
            break;
        case 6:
            ++pos;
            if (b == 0x03) {
                const int packageLen = int(n) + 4;
                // Skipping the start byte, the pair and the sequence puts the type at package_[0]
                // and the status at package_[4].
                std::copy_n(accumulator_.begin() + 4, packageLen, package_.begin());
                accumulator_.clear();
                return packageLen;
            }
            state = 0;
            break;
        }
    }
    return -1;
}

int ArqTransceiver::getFrameRespond() const {
    if (!receiveFlag_) return -1;
    // A status with its top bit set comes out negative: 0x83 0x21 gives -31967.
    return int16_t(uint16_t(package_[4] << 8 | package_[5]));
}

int ArqTransceiver::check83TypeRespond() const {
    if (!receiveFlag_ || package_[4] != 0x83) return 0;
    // Status 0x83 0x21 gives -3033; the range is -3000 to -3255.
    return -(3000 + package_[5]);
}

int ArqTransceiver::check50TypeRespond() const {
    if (!receiveFlag_ || package_[4] != 0x50) return 0;
    return -(5000 + package_[5]);
}

int ArqTransceiver::getFrameDataLen() const {
    if (!receiveFlag_) return 0;
    // The length counts the two status bytes: a BCD length of 00 10 leaves 8 data bytes.
    return std::max(0, int(ArqConverts::bcd2Dec(package_.data(), 2, 2)) - 2);
}

int ArqTransceiver::getFrameData(uint8_t* dst, int capacity, int offset, int count) const {
    if (capacity < count) {
        Log::e(kTag, "msg buffer not enought for data");
        return -2;
    }
    if (!receiveFlag_) return -1;
    // With 8 data bytes, offset 5 and count 3 fit, while count 4 is refused whole with nothing
    // copied.
    if (dst == nullptr || offset < 0 || count < 0 || long(offset) + count > getFrameDataLen()) {
        Log::e(kTag, "request data len is out of receive data area");
        return -2;
    }
    std::copy_n(package_.begin() + 6 + offset, count, dst);
    return count;
}

int ArqTransceiver::getFrameBcd(int offset, int count, long& value) const {
    uint8_t bcd[8] = {};
    // The local buffer limits count to 8 bytes, or 16 digits; on failure value stays untouched.
    const int r = getFrameData(bcd, int(sizeof bcd), offset, count);
    if (r != count) return r < 0 ? r : -2;
    value = ArqConverts::bcd2Dec(bcd, count);
    return count;
}

uint8_t* ArqSimpleTransceiver::buildSendPackage(uint8_t type, uint8_t id, int& len) {
    package_[0] = type;
    package_[1] = id;
    const int count = int(accumulator_.size());
    if (count > kMaxParameters) {
        Log::e(kSimpleTag, "Send Package Data Length must <= 1024; len = %d", count);
        return nullptr;
    }
    ArqConverts::dec2Bcd(count, package_.data(), 2, 2);
    std::copy(accumulator_.begin(), accumulator_.end(), package_.begin() + 4);
    len = count + 4;
    // Kept apart from package_, which the reply overwrites, so arqOnFrameReceived can match the
    // reply's type and id against the request.
    cmdType_ = type;
    cmdId_ = id;
    return package_.data();
}

}  // namespace zf200
