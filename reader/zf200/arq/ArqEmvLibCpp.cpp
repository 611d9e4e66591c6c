/*
 * Drives an EMV transaction on the reader: initialise the kernel, run it, fetch its data objects
 * and stop it. Each call builds a request, exchanges it and turns the reply's status into 0, a
 * length or a negative code. The facade's getEmvData adds a local buffer and a check on the tag
 * count.
 */
#include "reader/zf200/arq/ArqEmvLibCpp.h"

#include <algorithm>

#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {
constexpr uint8_t kType = 0xE0;
}

int ArqEmvLibCpp::startEmv(const EmvParam* param, EmvReturn* ret) {
    static constexpr const char* tag = "Arq.EmvStartWithEmvRet";
    if (param == nullptr) {
        Log::e(tag, "Bad args: emvTrans == null.");
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut(120000);
    const fnd::Bytes request = param->outEmvParam();
    t->appendParameter(request.data(), int(request.size()));
    if (exchange(tag, kType, 0x01, t) < 0) return -1;
    // The cast turns 0xE001 into -8191, the form a 16-bit signed status takes. 0x0202 below fits
    // in the positive range and needs no cast.
    if (t->getFrameRespond() == int16_t(kNoCardStatus)) return kCardOut;
    if (t->getFrameRespond() == kPinTimeOutStatus) {
        Log::e(tag, "TimeOut: No Key Pressed.");
        return kPinTimedOut;
    }
    if (t->getFrameRespond() != 0) return -3;
    // The outcome reader expects the two status bytes before the data.
    uint8_t outcome[2 + 1024] = {0, 0};
    const int len = t->getFrameDataLen();
    if (t->getFrameData(outcome + 2, 1024, 0, len) != len) return -3;
    // Parsing works on a copy that starts from the caller's values, so a reply that fails to parse
    // leaves the caller's object unchanged.
    EmvReturn parsed = ret ? *ret : EmvReturn{};
    if (parsed.inEmvReturn(outcome, len + 2, 0) < 0) return -3;
    if (ret) *ret = parsed;
    return 0;
}

int ArqEmvLibCpp::stopEmv(int mode, int res) {
    static constexpr const char* tag = "Arq.StopEmv";
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(mode);
    t->write(res);
    if (exchange(tag, kType, 0x02, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond != 0) {
        Log::e(tag, "serious error: respond = %d    ret = %d", respond, 0);
        return -3;
    }
    Log::e(tag, "Stop emv Processing success.");
    return 0;
}

int ArqEmvLibCpp::getEmvData(int numOfTag, const int* tags, uint8_t* tlvBuf, int capacity, int timeOut) {
    static constexpr const char* tag = "Arq.getEmvData";
    if (tlvBuf == nullptr) {
        Log::e(tag, "Bad args: tlvBuf = null");
        return -2;
    }
    if (tags == nullptr) {
        Log::e(tag, "Warn: tagBuf == null, set numOfTag to 0");
        numOfTag = 0;
    }
    auto t = transceiver();
    t->setArqTimeOut(timeOut);
    t->write(numOfTag);
    for (int i = 0; i < numOfTag; ++i) {
        // A tag goes out as two bytes, high one first: 0x9F26 as 0x9F and 0x26, 0x82 as 0x00 and
        // 0x82.
        t->write(tags[i] >> 8);
        t->write(tags[i]);
    }
    if (exchange(tag, kType, 0x03, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    int ret = 0;
    if (respond == 0) {
        long tlvLen = 0;
        // The reply opens with the TLV length as two BCD bytes, so 0x01 0x20 means 120 bytes,
        // starting at offset 2. A short read of either part ends in -4.
        ret = t->getFrameBcd(0, 2, tlvLen);
        if (ret != 2) {
            Log::e(tag, "Got 2-Bytes BCD failed.");
        } else {
            ret = t->getFrameData(tlvBuf, capacity, 2, int(tlvLen));
            if (ret == tlvLen) return ret;
        }
    }
    Log::e(tag, "serious error: respond = %d    ret = %d", respond, ret);
    return -4;
}

int ArqEmvCommonCpp::emvInit(int mode) {
    static constexpr const char* tag = "Arq.EmvInit";
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(mode);
    if (exchange(tag, 0xE2, 0x01, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond != 0) {
        Log::e(tag, "other error: respond = %d  ret = %d", respond, 0);
        return -4;
    }
    return 0;
}

int ArqEmvLib::getEmvData(int numOfTag, const std::vector<int>& tags, fnd::Bytes& returnTlvBuf, int timeOut) {
    uint8_t buf[1024];
    // Keeps the callee from reading past the end of the vector when the caller's count is too
    // large.
    const int count = std::min<int>(numOfTag, int(tags.size()));
    const int r = pCppObj->getEmvData(count, tags.empty() ? nullptr : tags.data(), buf, int(sizeof buf), timeOut);
    // A result of 0 empties the caller's buffer, while an error leaves it as it was.
    if (r >= 0) returnTlvBuf.assign(buf, buf + r);
    return r;
}

}  // namespace zf200
