/*
 * Sends the reader's general commands: echo, buzzer, LEDs, clock, random bytes, non-volatile
 * memory, system information and command mode. Each method checks what arguments it must, writes
 * the parameters, sends them and maps the status to 0, a byte count or a negative code; `getDate`
 * returns an optional string instead. Replies with data are accepted only if the number of bytes
 * copied matches the length expected. The facade methods supply fixed local buffers and copy the
 * result out on success.
 */
#include "reader/zf200/arq/ArqMiscCpp.h"

#include <algorithm>
#include <cstring>

#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {
constexpr uint8_t kType = 0x0B;
constexpr const char* kTag = "ArqMisc";
}  // namespace

int ArqMiscCpp::echoWithOutPermission(int timeOutMs) {
    auto t = transceiver();
    t->setArqTimeOut(timeOutMs);
    // Uses command type 0x00 and calls `sendRecvMessage` directly rather than through `exchange`.
    // The reply's status is not looked at: an answer of any kind means the link works.
    const int ret = sendRecvMessage(0x00, 0x01, t);
    if (ret < 0) {
        Log::e(kTag, "IO Error! ret = %d", ret);
        return -1;
    }
    return 0;
}

int ArqMiscCpp::buzzerCtl(int repeat, int onTime, int offTime) {
    if (onTime < 0 || offTime < 0 || repeat < 1) {
        Log::e(kTag, "Bad args: ontime/offtime < 0 or repeat < 1");
        return -2;
    }
    // Total length of the pattern in milliseconds, worked out in long so that the sum and product
    // are not formed in int.
    const long pattern = long(repeat) * (long(onTime) + offTime);
    auto t = transceiver();
    // The wait covers the whole pattern plus half a second. Three rounds of 200 on and 100 off
    // take 900, so the floor of 1500 applies; five rounds take 1500 and wait 2000. The cap keeps a
    // very long pattern within the int range.
    t->setArqTimeOut(pattern < 1000 ? 1500 : int(std::min<long>(pattern + 500, 0x7FFFFFFF)));
    t->write(repeat);
    t->appendParameterDec2Bcd(onTime, 4);
    t->appendParameterDec2Bcd(offTime, 4);
    if (exchange(kTag, kType, 0x01, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond != 0) {
        Log::e(kTag, "unknown error: respond = %d", respond);
        return -3;
    }
    return 0;
}

int ArqMiscCpp::led(int id, int on) {
    // Four LEDs, numbered from 1; `on` is passed along unchecked.
    if (id < 1 || id > 4) {
        Log::e(kTag, "Bad args: id = %d", id);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(id);
    t->write(on);
    if (exchange(kTag, kType, 0x02, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond != 0) {
        Log::e(kTag, "unknown error: respond =%d  ret = %d ", respond, 0);
        return -3;
    }
    Log::i(kTag, "led control success.");
    return 0;
}

int ArqMiscCpp::setDate(const char* date) {
    // A null date counts as length 0 and is refused like any other length but 14. The characters
    // are not checked here; the reader reports a bad format with 0x0B01, which gives -3.
    const size_t len = date == nullptr ? 0 : std::strlen(date);
    if (len != 14) {
        Log::e(kTag, "Bad Args: date = %s", date == nullptr ? "(null)" : date);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->appendParameter(reinterpret_cast<const uint8_t*>(date), 14);
    if (exchange(kTag, kType, 0x03, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond == 0x0B01) {
        Log::e(kTag, "Wrong date format.");
        return -3;
    }
    if (respond != 0) {
        Log::e(kTag, "unknown error: respond = %d", respond);
        return -4;
    }
    return 0;
}

// The same request as setDate: the reader answers it without any permission.
int ArqMiscCpp::setDateWithOutPermission(const char* date) { return setDate(date); }

std::optional<std::string> ArqMiscCpp::getDate() {
    auto t = transceiver();
    t->setArqTimeOut();
    if (exchange(kTag, kType, 0x04, t) < 0) return std::nullopt;
    const int respond = t->getFrameRespond();
    if (respond == 0) {
        const int len = t->getFrameDataLen();
        uint8_t date[14];
        // The 14 bytes carry no terminator, so the string is built from the range. Failures of
        // every kind come back as nullopt, with the cause in the log.
        if (len == 14 && t->getFrameData(date, 14, 0, 14) == 14) return std::string(date, date + 14);
        Log::e(kTag, "Got frame data length = %d != 14", len);
    }
    Log::e(kTag, "unknown error: respond = %d", respond);
    return std::nullopt;
}

int ArqMiscCpp::getRnd(uint8_t* rnd, int count) {
    if (rnd == nullptr) {
        Log::e(kTag, "Bad args: rnd == null.");
        return -2;
    }
    // A count of 0 is allowed. The upper limit of 255 is also what lets the facade use a 256-byte
    // buffer.
    if (count < 0 || count > 255) {
        Log::e(kTag, "Bad args: len = %d", count);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(count);
    if (exchange(kTag, kType, 0x05, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    int ret = 0;
    if (respond == 0) {
        const int len = t->getFrameDataLen();
        // The reader must deliver exactly the count asked for; a shorter or longer reply is not
        // copied and ends as -3.
        if (len != count) {
            Log::e(kTag, "Got frame data length = %d != %d", len, count);
        } else {
            ret = t->getFrameData(rnd, count, 0, count);
            if (ret == count) return 0;
        }
    }
    Log::e(kTag, "unknown error: respond = %d  ret = %d", respond, ret);
    return -3;
}

int ArqMiscCpp::readNvSram(int offset, int length, uint8_t* buf, int capacity) {
    if (buf == nullptr) {
        Log::e(kTag, "Bad args: rbuf == null.");
        return -2;
    }
    // Only the requested length is compared here. The copy after the exchange goes by the count in
    // the reply and is given `capacity` as well.
    if (capacity < length) {
        Log::e(kTag, "Bad args: rbuf.length = %d  < %d", capacity, length);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->appendParameterDec2Bcd(offset, 4);
    t->appendParameterDec2Bcd(length, 2);
    if (exchange(kTag, kType, 0x06, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond == 0x0B02) {
        Log::e(kTag, "Read nvsram failed.");
        return -3;
    }
    int ret = 0;
    if (respond == 0) {
        long count = 0;
        // The reply opens with its byte count in two BCD bytes and the data follows at offset 2.
        // For 16 bytes read, the frame holds 18, and 16 is returned.
        ret = t->getFrameBcd(0, 2, count);
        if (ret == 2) {
            ret = t->getFrameData(buf, capacity, 2, int(count));
            if (ret == count) return ret;
        }
    }
    Log::e(kTag, "unknown error: respond = %d  ret = %d", respond, ret);
    return -4;
}

int ArqMiscCpp::writeNvSram(int offset, int length, const uint8_t* data, int size) {
    if (data == nullptr) {
        Log::e(kTag, "Bad args: wbuf == null.");
        return -2;
    }
    // Keeps the append below from reading past the end of the caller's data.
    if (size < length) {
        Log::e(kTag, "Bad args: wbuf.length = %d  < ^%d", size, length);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->appendParameterDec2Bcd(offset, 4);
    t->appendParameterDec2Bcd(length, 2);
    t->appendParameter(data, length);
    if (exchange(kTag, kType, 0x07, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond == 0x0B03) {
        Log::e(kTag, "Write nvsram failed.");
        return -3;
    }
    long count = 0;
    // On success the reader returns the number of bytes written as two BCD bytes, and that number
    // is the result, not the length asked for. With a non-zero status `ret` is 0, so the call
    // falls through to -4.
    const int ret = respond == 0 ? t->getFrameBcd(0, 2, count) : 0;
    if (ret == 2) return int(count);
    Log::e(kTag, "unknown error: respond = %d   ret = %d ", respond, ret);
    return -4;
}

int ArqMiscCpp::getSystemInfo(int index, uint8_t* buf, int capacity) {
    // The six valid indexes start at 1. A null buffer shares the same result, -2.
    if (buf == nullptr || index < 1 || index > 6) {
        Log::e(kTag, "Bad args: rbuf == null or index = %d", index);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(index);
    if (exchange(kTag, kType, 0x08, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond == 0x0B04) {
        Log::e(kTag, "parameter type error.");
        return -3;
    }
    int ret = 0;
    if (respond == 0) {
        uint8_t n = 0;
        // The first byte gives the length and the data follows at offset 1: a first byte of 10
        // means ten more bytes and a result of 10. A length of 0 is a valid, empty answer.
        ret = t->getFrameData(&n, 1, 0, 1);
        if (ret == 1) {
            ret = t->getFrameData(buf, capacity, 1, n);
            if (ret == n) return n;
        }
    }
    Log::e(kTag, "unknown error: respond = %d  ret = %d", respond, ret);
    return -4;
}

int ArqMiscCpp::setSystemInfo(int key, int value) {
    if (key < 1) {
        Log::e(kTag, "Bad args: key = %d", key);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(key);
    t->write(value);
    if (exchange(kTag, kType, 0x09, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    // The same status as in `getSystemInfo`, and the same result, -3.
    if (respond == 0x0B04) {
        Log::e(kTag, "parameter type error.");
        return -3;
    }
    if (respond != 0) {
        Log::e(kTag, "unknown error: respond = %d", respond);
        return -4;
    }
    return 0;
}

int ArqMiscCpp::enterCmdMode() {
    auto t = transceiver();
    // 86400000 ms is 24 hours, so the calling thread can be held that long waiting for the reply.
    t->setArqTimeOut(86400000);
    if (exchange(kTag, kType, 0x0A, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond != 0) {
        Log::e(kTag, "unknown error: respond = %d", respond);
        return -2;
    }
    return 0;
}

int ArqMiscCpp::getRdpVer(uint8_t* buf, int capacity) {
    auto t = transceiver();
    t->setArqTimeOut();
    if (exchange(kTag, kType, 0x0B, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond != 0) {
        Log::e(kTag, "unknown error: respond = %d", respond);
        return -2;
    }
    const int len = t->getFrameDataLen();
    Log::e(kTag, "len:%d", len);
    // The first data byte is skipped, so at least one must be present. An empty frame gives -2,
    // the same as a non-zero status.
    if (len < 1) return -2;
    return t->getFrameData(buf, capacity, 1, len - 1);
}

int ArqMisc::getRnd(fnd::Bytes& out, int len) {
    uint8_t buf[256];
    const int r = pCppObj->getRnd(buf, len);
    // A result of 0 proves that `len` passed the 0 to 255 check, so the range stays inside `buf`.
    if (r == 0) out.assign(buf, buf + len);
    return r;
}

int ArqMisc::readNvSramOffset(int offset, int len, fnd::Bytes& returnBuffer) {
    // The buffer size is the limit for one read: a `len` above 2048 is refused with -2 before
    // anything is sent.
    uint8_t buf[2048];
    const int r = pCppObj->readNvSram(offset, len, buf, int(sizeof buf));
    // A read of 0 bytes leaves `returnBuffer` as it was, unlike `getSystemInfoIndex`, where 0
    // empties it.
    if (r > 0) returnBuffer.assign(buf, buf + r);
    return r;
}

int ArqMisc::getSystemInfoIndex(int index, fnd::Bytes& returnBuffer) {
    uint8_t buf[200];
    const int r = pCppObj->getSystemInfo(index, buf, int(sizeof buf));
    if (r >= 0) returnBuffer.assign(buf, buf + r);
    return r;
}

int ArqMisc::getRdpVer(fnd::Bytes& out) {
    uint8_t buf[256];
    const int r = pCppObj->getRdpVer(buf, int(sizeof buf));
    // The version bytes are copied only when there are some; a result of 0 leaves `out` unchanged.
    if (r > 0) out.assign(buf, buf + r);
    return r;
}

}  // namespace zf200
