/*
 * Runs file commands on the reader by exchanging one request and one reply per call, with thin
 * facade wrappers that adapt strings and byte vectors. A command first rejects bad arguments with
 * -2, then fills a fresh transceiver in the order the reader parses, and returns -1 if the
 * exchange fails. Only then is the reply examined: the check50TypeRespond result first, the
 * respond code next, the payload last. A handle obtained from open is what close, read, write and
 * lseek expect, so open must come before them, while unlink and getFileSize work by name alone.
 */
#include "reader/zf200/arq/ArqFileOpsCpp.h"

#include <algorithm>

#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {
// Sent as the type of each command here. The failure codes tested below carry it in the high byte
// and the command id in the low one, so 0x0803 is the failure of command 0x03.
constexpr uint8_t kType = 0x08;
}

int ArqFileOpsCpp::checkName(const char* tag, const uint8_t* name, int nameLen) {
    if (name == nullptr || nameLen <= 0) {
        Log::e(tag, "Bad args: filename == null.");
        return -2;
    }
    // Names of 1 to 13 bytes pass; 14 is already refused, before anything is sent.
    if (nameLen >= 14) {
        Log::e(tag, "Bad args: filename.length = %d", nameLen);
        return -2;
    }
    return 0;
}

int ArqFileOpsCpp::open(const uint8_t* name, int nameLen, int mode) {
    static constexpr const char* tag = "ArqFileCpp.FileOpen";
    if (checkName(tag, name, nameLen) != 0) return -2;
    auto t = transceiver();
    t->setArqTimeOut();
    // The order is part of the request: mode, then name length, then the name bytes. The other
    // commands that take a name send the same pair without a mode.
    t->write(mode);
    t->write(nameLen);
    t->appendParameter(name, nameLen);
    if (exchange(tag, kType, 0x01, t) < 0) return -1;
    // A nonzero result goes back to the caller unchanged and ends the call before the respond code
    // is read, so callers can see values other than the -1 to -4 produced here.
    if (const int c50 = t->check50TypeRespond(); c50 != 0) return c50;
    const int respond = t->getFrameRespond();
    if (respond == 0x0801) {
        Log::e(tag, "open or create file failed.");
        return -3;
    }
    // Stays 0 unless the BCD conversion is tried, so the final log line tells a wrong payload
    // length (ret = 0, with the length logged too) from a conversion that failed.
    int ret = 0;
    if (respond == 0) {
        const int len = t->getFrameDataLen();
        long handle = 0;
        // The handle is accepted only when the payload is exactly four bytes and all four convert;
        // the bytes 00 00 00 12 give handle 12. Anything else ends as -4.
        if (len == 4 && (ret = t->getFrameBcd(0, 4, handle)) == 4) return int(handle);
        if (len != 4) Log::e(tag, "Frame data length = %d", len);
    }
    Log::e(tag, "unknown error: respond = %d ret = %d", respond, ret);
    return -4;
}

int ArqFileOpsCpp::close(int handle) {
    static constexpr const char* tag = "ArqFileCpp.FileClose";
    if (handle < 0) {
        Log::e(tag, "Bad args.");
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    // Four BCD bytes hold eight decimal digits, so handle 12 travels as 00 00 00 12. Open decodes
    // the handle from the same form.
    t->appendParameterDec2Bcd(handle, 4);
    if (exchange(tag, kType, 0x02, t) < 0) return -1;
    if (const int c50 = t->check50TypeRespond(); c50 != 0) return c50;
    const int respond = t->getFrameRespond();
    if (respond == 0x0802) {
        Log::e(tag, "file close failed.");
        return -3;
    }
    if (respond != 0) {
        Log::e(tag, "unknown error: respond = %d", respond);
        return -4;
    }
    Log::i(tag, "file close success.");
    return 0;
}

int ArqFileOpsCpp::read(int handle, uint8_t* buf, int len) {
    static constexpr const char* tag = "ArqFileCpp.FileRead";
    if (handle < 0) {
        Log::e(tag, "Bad args: handle = %d", handle);
        return -2;
    }
    // The largest request is 1020 bytes. The reply puts a two-byte count ahead of the data, which
    // makes 1022 payload bytes at that size.
    if (len >= 1021) {
        Log::e(tag, "Bad args: rlen = %d", len);
        return -2;
    }
    if (buf == nullptr) {
        Log::e(tag, "Bad args: rbuf == null.");
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->appendParameterDec2Bcd(handle, 4);
    t->appendParameterDec2Bcd(len, 2);
    if (exchange(tag, kType, 0x03, t) < 0) return -1;
    if (const int c50 = t->check50TypeRespond(); c50 != 0) return c50;
    const int respond = t->getFrameRespond();
    if (respond == 0x0803) {
        Log::e(tag, "read file failed.");
        return -3;
    }
    int ret = 0;
    if (respond == 0) {
        long count = 0;
        // The count comes first as two BCD bytes, and the data starts at offset 2. With 01 28 in
        // front, 128 bytes are copied from there.
        ret = t->getFrameBcd(0, 2, count);
        if (ret != 2) {
            Log::e(tag, "Got 2-Bytes BCD failed.");
        } else {
            ret = t->getFrameData(buf, len, 2, int(count));
            // Success needs as many bytes copied as the reader announced; a shortfall is reported
            // as -4, although buf may already have been written to.
            if (ret == count) return ret;
        }
    }
    Log::e(tag, "unknown error: respond = %d ret = %d", respond, ret);
    return -4;
}

int ArqFileOpsCpp::write(int handle, const uint8_t* data, int len) {
    static constexpr const char* tag = "ArqFileCpp.FileWrite";
    if (handle < 0) {
        Log::e(tag, "Bad args: handle = %d", handle);
        return -2;
    }
    // At the limit of 1018 data bytes the parameters total 1024: four for the handle, two for the
    // length and the data itself.
    if (len >= 1019) {
        Log::e(tag, "Bad args: wlen = %d", len);
        return -2;
    }
    if (data == nullptr) {
        Log::e(tag, "Bad args: wbuf == null.");
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->appendParameterDec2Bcd(handle, 4);
    t->appendParameterDec2Bcd(len, 2);
    t->appendParameter(data, len);
    if (exchange(tag, kType, 0x04, t) < 0) return -1;
    if (const int c50 = t->check50TypeRespond(); c50 != 0) return c50;
    const int respond = t->getFrameRespond();
    if (respond == 0x0804) {
        Log::e(tag, "write file failed.");
        return -3;
    }
    long count = 0;
    // The count is decoded only after a zero respond code; otherwise ret is 0 and the call ends in
    // -4. The reader's count is returned without comparison to len, so a caller that needs a
    // complete write must compare them.
    const int ret = respond == 0 ? t->getFrameBcd(0, 2, count) : 0;
    if (ret == 2) return int(count);
    Log::e(tag, "unknown error: respond = %d  ret = %d", respond, ret);
    return -4;
}

int ArqFileOpsCpp::lseek(int handle, int offset, int mode) {
    static constexpr const char* tag = "ArqFileCpp.FileLseek";
    if (handle < 0) {
        Log::e(tag, "Bad args: handle = %d", handle);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->appendParameterDec2Bcd(handle, 4);
    // The offset follows the handle in the same four-byte BCD form, and the mode comes last. The
    // reply is a four-byte BCD position.
    t->appendParameterDec2Bcd(offset, 4);
    t->write(mode);
    if (exchange(tag, kType, 0x05, t) < 0) return -1;
    if (const int c50 = t->check50TypeRespond(); c50 != 0) return c50;
    const int respond = t->getFrameRespond();
    if (respond == 0x0805) {
        Log::e(tag, "lseek file failed.");
        return -3;
    }
    long position = 0;
    const int ret = respond == 0 ? t->getFrameBcd(0, 4, position) : 0;
    if (ret == 4) return int(position);
    Log::e(tag, "unknown error: respond =%d   ret = %d ", respond, ret);
    return -4;
}

int ArqFileOpsCpp::unlink(const uint8_t* name, int nameLen) {
    static constexpr const char* tag = "ArqFileCpp.FileUnlink";
    if (checkName(tag, name, nameLen) != 0) return -2;
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(nameLen);
    t->appendParameter(name, nameLen);
    if (exchange(tag, kType, 0x06, t) < 0) return -1;
    if (const int c50 = t->check50TypeRespond(); c50 != 0) return c50;
    const int respond = t->getFrameRespond();
    if (respond == 0x0806) {
        Log::e(tag, "unlink file failed.");
        return -3;
    }
    if (respond != 0) {
        Log::e(tag, "unknown error: respond = %d", respond);
        return -4;
    }
    Log::i(tag, "unlink file success.");
    return 0;
}

// Has no branch for a specific failure code, so a nonzero respond code and a malformed size both
// give -3, where open would tell them apart as -3 and -4.
int ArqFileOpsCpp::getFileSize(const uint8_t* name, int nameLen) {
    static constexpr const char* tag = "ArqFileCpp.FileGetFileSize";
    if (checkName(tag, name, nameLen) != 0) return -2;
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(nameLen);
    t->appendParameter(name, nameLen);
    if (exchange(tag, kType, 0x07, t) < 0) return -1;
    if (const int c50 = t->check50TypeRespond(); c50 != 0) return c50;
    const int respond = t->getFrameRespond();
    int ret = 0;
    if (respond == 0) {
        const int len = t->getFrameDataLen();
        long size = 0;
        if (len == 4 && (ret = t->getFrameBcd(0, 4, size)) == 4) return int(size);
        if (len != 4) Log::e(tag, "Frame data length = %d", len);
    }
    Log::e(tag, "unknown error: respond = %d  ret = %d", respond, ret);
    return -3;
}

int ArqFile::FileOpen(const std::optional<std::string>& name, int mode) {
    const std::optional<fnd::Bytes> bytes = arqText(name);
    return pCppObj->open(dataOf(bytes), sizeOf(bytes), mode);
}

int ArqFile::FileRead(int handle, fnd::Bytes& readBuf, int rlen) {
    uint8_t buf[1024];
    // The cap keeps the length within the stack buffer, but read still applies its own limit: an
    // rlen of 2000 becomes 1024 and returns -2, not a shortened read. readBuf is replaced only
    // when bytes arrived, so after 0 or an error it keeps its old contents.
    const int r = pCppObj->read(handle, buf, std::min(rlen, int(sizeof buf)));
    if (r > 0) readBuf.assign(buf, buf + r);
    return r;
}

int ArqFile::FileWrite(int handle, const fnd::Bytes& writeBuf, int wlen) {
    // Stops write from reading past the vector: with 10 bytes held, a wlen of 11 returns -2 and
    // nothing is sent.
    if (wlen > int(writeBuf.size())) {
        Log::e("ArqFileCpp.FileWrite", "Bad args: wlen = %d", wlen);
        return -2;
    }
    // An empty vector may return a null data pointer, which write refuses. This stand-by address
    // lets a zero-length write reach the reader, and its byte is not sent.
    static const uint8_t kNone = 0;
    return pCppObj->write(handle, writeBuf.empty() ? &kNone : writeBuf.data(), wlen);
}

int ArqFile::FileUnlink(const std::optional<std::string>& name) {
    const std::optional<fnd::Bytes> bytes = arqText(name);
    return pCppObj->unlink(dataOf(bytes), sizeOf(bytes));
}

int ArqFile::FileGetFileSize(const std::optional<std::string>& name) {
    const std::optional<fnd::Bytes> bytes = arqText(name);
    return pCppObj->getFileSize(dataOf(bytes), sizeOf(bytes));
}

}  // namespace zf200
