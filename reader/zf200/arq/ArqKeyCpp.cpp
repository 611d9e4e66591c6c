/*
 * Asks the reader for keypad input and turns each reply into data or a negative status. The three
 * commands send their parameters with a time limit, wait somewhat longer than that limit for the
 * reply, and take the payload only when the respond code is 0. Every other outcome after a
 * completed exchange goes through one shared status mapping, whose fallback value the command
 * chooses. The facade wrappers supply a stack buffer and copy it out only on success.
 */
#include "reader/zf200/arq/ArqKeyCpp.h"

#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {
constexpr uint8_t kType = 0x02;
}

// The meaning of -5 depends on the command. With escape set, 0x0203 returns -5 and unknown results
// return other, which is -6 there; getKey clears escape and passes -5 as other, so its -5 covers
// 0x0203 and anything unrecognised.
int ArqKeyCpp::keypadStatus(const char* tag, int respond, int ret, bool escape, int other) {
    switch (respond) {
    case 0x0201:
        Log::e(tag, "get key failed.");
        return -3;
    case 0x0202:
        Log::e(tag, "TimeOut: No Key Pressed.");
        return -4;
    case 0x0203:
        if (!escape) break;
        Log::e(tag, "user press ESC to quit.");
        return -5;
    default:
        break;
    }
    Log::e(tag, "unknown error: respond = %d  ret =  %d", respond, ret);
    return other;
}

int ArqKeyCpp::getKey(uint8_t* keyval, int timeOut) {
    static constexpr const char* tag = "ArqKey.getKey";
    if (keyval == nullptr) {
        Log::e(tag, "Bad args: keyval == null");
        return -2;
    }
    auto t = transceiver();
    // The link waits 1000 longer than the reader is told to, leaving room for its own timeout
    // reply 0x0202 to arrive. A timeOut of 30000 waits 31000 and is sent as 00 03 00 00.
    t->setArqTimeOut(timeOut + 1000);
    t->appendParameterDec2Bcd(timeOut, 4);
    if (exchange(tag, kType, 0x01, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    int ret = 0;
    if (respond == 0) {
        ret = t->getFrameData(keyval, 1, 0, 1);
        if (ret == 1) return 0;
    }
    return keypadStatus(tag, respond, ret, false, -5);
}

int ArqKeyCpp::getAsciiStr(int x, int y, int minLen, int maxLen, int display, int mode, int timeOut, uint8_t* buf,
                           int capacity) {
    static constexpr const char* tag = "ArqKey.getAsciiStr";
    if (buf == nullptr) {
        Log::e(tag, "Bad args: buf == null");
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut(timeOut + 1000);
    for (int v : {x, y, minLen, maxLen, display, mode}) t->write(v);
    t->appendParameterDec2Bcd(timeOut, 4);
    if (exchange(tag, kType, 0x02, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    int ret = 0;
    if (respond == 0) {
        uint8_t count = 0;
        // The first payload byte is the count and the characters follow at offset 1. Being one
        // byte, it cannot exceed 255, which fits the facade's 256-byte buffer.
        ret = t->getFrameData(&count, 1, 0, 1);
        if (ret == 1) {
            ret = t->getFrameData(buf, capacity, 1, count);
            if (ret == count) return count;
        }
    }
    return keypadStatus(tag, respond, ret, true, -6);
}

int ArqKeyCpp::getTransAmount(int x, int y, int timeOut, uint8_t* buf, int capacity) {
    static constexpr const char* tag = "ArqKey.getTransAmount";
    auto t = transceiver();
    t->setArqTimeOut(timeOut + 1000);
    t->write(x), t->write(y);
    t->appendParameterDec2Bcd(timeOut, 4);
    if (exchange(tag, kType, 0x03, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    int ret = 0;
    if (respond == 0) {
        // The amount must be exactly six bytes. Another length leaves ret at 0 and ends as -6
        // through keypadStatus.
        if (t->getFrameDataLen() != 6) {
            Log::e(tag, "Frame data length != 6");
        } else {
            ret = t->getFrameData(buf, capacity, 0, 6);
            if (ret == 6) return 0;
        }
    }
    return keypadStatus(tag, respond, ret, true, -6);
}

int ArqKey::getAsciiStrNWriteAtX(int x, int y, int minLen, int maxLen, int display, int mode, int timeOut,
                                 fnd::Bytes& returnKeyValues) {
    uint8_t buf[256];
    const int r = pCppObj->getAsciiStr(x, y, minLen, maxLen, display, mode, timeOut, buf, int(sizeof buf));
    if (r > 0) returnKeyValues.assign(buf, buf + r);
    return r;
}

int ArqKey::getTransAmountAtX(int x, int y, int timeOut, fnd::Bytes& returnKeyValues) {
    uint8_t buf[256];
    const int r = pCppObj->getTransAmount(x, y, timeOut, buf, int(sizeof buf));
    // Success is 0 here, not a length as in getAsciiStr, so the fixed six bytes are copied.
    if (r == 0) returnKeyValues.assign(buf, buf + 6);
    return r;
}

}  // namespace zf200
