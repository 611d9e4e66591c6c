/*
 * Has the reader compute digests, DES and triple DES, MACs, PIN blocks and track encryption, and
 * runs PIN entry on it. The Cpp classes check the arguments, lay out a frame in the field order
 * the reader expects, exchange it and decode the reply; helpers share the layouts and reply forms
 * that several commands have in common. The facade classes at the end supply fixed local buffers
 * and copy a result to the caller only on success. Across the commands -1 means the exchange
 * failed and -2 a bad argument or, for replies of variable length, a buffer that is too small.
 */
#include "reader/zf200/arq/ArqEncryptionCpp.h"

#include <algorithm>
#include <cstring>

#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {

constexpr uint8_t kType = 0x06;
constexpr const char* kTag = "ArqEncryption";

// The reply texts of the commands that answer with exactly 8 bytes (a MAC or a PIN block).
struct EightByteTexts {
    // A format with one %d, for the length received.
    const char* length;
    // A format with two %d, for the status and then the count of bytes copied.
    const char* failure;
};

// 0, or -(3000 + code) for a 0x83-class reply, or -3.
int eightByteReply(const char* tag, const ArqTransceiver& t, const EightByteTexts& texts, uint8_t* out, int capacity) {
    // Looked at before the plain status, so that the code inside such a reply reaches the caller:
    // code 5 comes back as -3005 instead of the general -3.
    if (const int c83 = t.check83TypeRespond(); c83 != 0) return c83;
    const int respond = t.getFrameRespond();
    int ret = 0;
    if (respond == 0) {
        const int len = t.getFrameDataLen();
        if (len != 8) {
            Log::e(tag, texts.length, len);
        } else {
            ret = t.getFrameData(out, capacity, 0, 8);
            if (ret == 8) return 0;
        }
    }
    // Reached by a nonzero status, a wrong length and a short copy alike; the logged ret is 0 in
    // the first two cases.
    Log::e(tag, texts.failure, respond, ret);
    return -3;
}

// The data length after copying it to out, or -(3000 + code), -3 (status) or -2 (does not fit).
int variableReply(const char* tag, const ArqTransceiver& t, const char* failure, uint8_t* out, int capacity) {
    if (const int c83 = t.check83TypeRespond(); c83 != 0) return c83;
    const int respond = t.getFrameRespond();
    if (respond != 0) {
        Log::e(tag, failure, respond, 0);
        return -3;
    }
    const int len = t.getFrameDataLen();
    // The reply is measured against the buffer before anything is copied, so a result that does
    // not fit gives -2 and no partial data.
    if (out == nullptr || len > capacity || t.getFrameData(out, capacity, 0, len) != len) {
        Log::e(tag, "Bad args: recbuf == null || ret > recbuf.length");
        return -2;
    }
    // Can be 0 when the reader reports success without data, so callers have to treat 0 as an
    // empty result and not as a failure.
    return len;
}

}  // namespace

// The 20 is the digest size; the last reply must hold 22 bytes, the two counter bytes and the
// digest.
int ArqEncryptionCpp::sha1(const uint8_t* msg, int len, uint8_t* out, int capacity) {
    return digest({kTag, 0x01, 20, "Bad args: sha1buf == null.", "Bad args: sha1buf.length = %d < 20 ",
                   "return frame with respond = %d", "return frame Count = %d != %d", "Frame data length != 22."},
                  msg, len, out, capacity);
}

// Same exchange as sha1 under command 0x02, with a 32-byte digest and therefore a last reply of 34
// bytes.
int ArqEncryptionCpp::sha256(const uint8_t* msg, int len, uint8_t* out, int capacity) {
    return digest({kTag, 0x02, 32, "Bad args: sha256buf == NULL.", "Bad args: sha256buf.length = %d < 32",
                   "return frame with respond =  %d", "return frame Count = %d  !=  %d", "Frame data length != 34."},
                  msg, len, out, capacity);
}

// Sends the message in pieces, one exchange each, and takes the digest from the reply to the last
// piece. The reader numbers its replies, and a number out of step aborts with -3. The Digest
// argument carries what differs between the two hash commands.
int ArqEncryptionCpp::digest(const Digest& d, const uint8_t* msg, int len, uint8_t* out, int capacity) {
    if (msg == nullptr) {
        Log::e(d.tag, "Bad args: msg == null.");
        return -2;
    }
    if (out == nullptr) {
        Log::e(d.tag, d.noBufferText);
        return -2;
    }
    if (capacity < d.size) {
        Log::e(d.tag, d.capacityText, capacity);
        return -2;
    }
    int sent = 0;
    for (int chunk = 1;; ++chunk) {
        // Clamped at 0, so a negative length is handled as an empty message, which still sends one
        // empty last piece.
        const int remaining = std::max(len - sent, 0);
        // A piece holds at most 1023 bytes. 3000 bytes go out as 1023, 1023 and 954; exactly 1023
        // bytes fit in a single last piece.
        const bool last = remaining < 1024;
        const int size = last ? remaining : 1023;
        auto t = transceiver();
        t->setArqTimeOut();
        // Marks the piece's position: 0 first, 1 middle, 2 last. A message that fits in one piece
        // is sent with 2 alone, so the last mark wins over the first.
        t->write(last ? 2 : (chunk == 1 ? 0 : 1));
        t->appendParameter(msg + sent, size);
        if (exchange(d.tag, kType, d.id, t) < 0) return -1;
        const int respond = t->getFrameRespond();
        if (respond != 0) {
            Log::e(d.tag, d.respondText, respond);
            return -4;
        }
        // Starts at -1, which matches no piece number, as pieces count from 1.
        long counter = -1;
        if (t->getFrameBcd(0, 2, counter) != 2 || counter != chunk) {
            Log::e(d.tag, d.countText, counter, chunk);
            return -3;
        }
        sent += size;
        // Replies to earlier pieces carry only the counter that matters here; the digest is read
        // from the last one.
        if (!last) continue;
        if (t->getFrameDataLen() != d.size + 2) {
            Log::e(d.tag, d.lengthText);
            Log::e(d.tag, "unknown error: respond = %d", respond);
            return -5;
        }
        // Skips the two counter bytes in front of the digest.
        return t->getFrameData(out, capacity, 2, d.size) == d.size ? 0 : -5;
    }
}

// Common part of the single and triple DES commands. Returns the length of the output, -3 when the
// reader refuses the key, -4 when the operation fails and -5 for another status or an incomplete
// copy. The arguments are checked by the two callers.
int ArqEncryptionCpp::des(const char* tag, uint8_t id, int mode, const uint8_t* key, int keyLen, bool sendKeyLen,
                          const uint8_t* data, int dataLen, uint8_t* out, int capacity) {
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(mode);
    // Triple DES takes 16 or 24 key bytes, so the reader has to be told which; for DES the length
    // is fixed at 8 and is left out of the frame.
    if (sendKeyLen) t->write(keyLen);
    t->appendParameter(key, keyLen);
    t->appendParameter(data, dataLen);
    if (exchange(tag, kType, id, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    // The named statuses: 0x0601/0x0602 for DES, 0x0603/0x0604 for triple DES.
    const int keyFailed = id == 0x03 ? 0x0601 : 0x0603;
    if (respond == keyFailed) {
        Log::e(tag, id == 0x03 ? "set des key failed." : "set 3des key failed.");
        return -3;
    }
    // The operation's failure status directly follows the key's: 0x0602 for DES, 0x0604 for triple
    // DES.
    if (respond == keyFailed + 1) {
        Log::e(tag, id == 0x03 ? "des operation failed." : "3des operation failed.");
        return -4;
    }
    int ret = 0;
    if (respond == 0) {
        const int len = t->getFrameDataLen();
        ret = t->getFrameData(out, capacity, 0, len);
        if (ret == len) return len;
    }
    Log::e(tag, id == 0x03 ? "unknown error: respond = %d   ret = %d" : "unknown error: respond = %d  ret = %d",
           respond, ret);
    return -5;
}

int ArqEncryptionCpp::desOperation(int mode, const uint8_t* key, int keyLen, const uint8_t* data, int dataLen,
                                   uint8_t* out, int capacity) {
    if (key == nullptr) {
        Log::e(kTag, "Bad args: keybuf == null.");
        return -2;
    }
    if (keyLen < 8) {
        Log::e(kTag, "Bad args: keybuf.length = %d   < 8", keyLen);
        return -2;
    }
    if (data == nullptr) {
        Log::e(kTag, "Bad args: databuf == null.");
        return -2;
    }
    // Data must be whole 8-byte blocks, as no padding is added here: 12 bytes leave a remainder of
    // 4 and are refused, while 0 bytes pass.
    if (dataLen % 8 != 0) {
        Log::e(kTag, "Bad args: datalen %% 8 = %d  != 0", dataLen % 8);
        return -2;
    }
    if (out == nullptr) {
        Log::e(kTag, "Bad args: recbuf == null.");
        return -2;
    }
    // Only the first 8 bytes of the key are sent, even when the caller's key is longer.
    return des(kTag, 0x03, mode, key, 8, false, data, dataLen, out, capacity);
}

int ArqEncryptionCpp::des3Operation(int mode, const uint8_t* key, int keyLen, const uint8_t* data, int dataLen,
                                    uint8_t* out, int capacity) {
    if (key == nullptr) {
        Log::e(kTag, "Bad args: keybuf == null.");
        return -2;
    }
    // Unlike desOperation, which accepts a longer key, this one wants an exact length, because the
    // length itself is sent.
    if (keyLen != 16 && keyLen != 24) {
        Log::e(kTag, "Only 16/24-Bytes keylen allowed. keylen = %d", keyLen);
        return -2;
    }
    if (data == nullptr) {
        Log::e(kTag, "Bad args: databuf == null.");
        return -2;
    }
    if (dataLen % 8 != 0) {
        Log::e(kTag, "Bad args: datalen %% 8 =  %d != 0", dataLen % 8);
        return -2;
    }
    if (out == nullptr) {
        Log::e(kTag, "Bad args: recbuf == null.");
        return -2;
    }
    return des(kTag, 0x04, mode, key, keyLen, true, data, dataLen, out, capacity);
}

int ArqEncryptionCpp::macCalculate(int index, const uint8_t* data, int len, const uint8_t* para, int paraLen,
                                   uint8_t* out, int capacity) {
    // Uses the 8-byte minimum because the MAC in the reply is exactly that long.
    if (const int r = checkIndexed(kTag, data, out, capacity, "Bad args: recbuf.length = %d   < 8"); r != 0) return r;
    auto t = indexedExchange(kTag, 0x05, index, data, len, para, paraLen);
    // A null transceiver means the exchange failed; the reply is otherwise still held in t for
    // decoding.
    if (!t) return -1;
    return eightByteReply(kTag, *t, {"Frame data length = %d != 8", "unknown error: respond = %d   ret = %d"}, out,
                          capacity);
}

// Sends the key index, then the PIN and the PAN, each behind its own length byte, and gets back an
// 8-byte block.
int ArqEncryptionCpp::pinCipherText(int index, const char* password, const char* pan, uint8_t* out, int capacity) {
    if (password == nullptr) {
        Log::e(kTag, "Bad args: password == null.");
        return -2;
    }
    // Length is counted up to the terminating zero, so the PIN must be a terminated string of 4 to
    // 12 characters.
    const int pinLen = int(std::strlen(password));
    if (pinLen < 4 || pinLen > 12) {
        Log::e(kTag, "Bad args: password.length = %d", pinLen);
        return -2;
    }
    // The PAN is optional: null is sent as length 0. The limit of 255 comes from the single length
    // byte in the frame.
    const int panLen = pan == nullptr ? 0 : int(std::strlen(pan));
    if (panLen > 255) {
        Log::e(kTag, "Bad args: pan.length = %d", panLen);
        return -2;
    }
    if (out == nullptr) return -2;
    if (capacity < 8) {
        Log::e(kTag, "Bad args: retPin.length = %d", capacity);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(index);
    t->write(pinLen);
    t->appendParameter(reinterpret_cast<const uint8_t*>(password), pinLen);
    t->write(panLen);
    t->appendParameter(reinterpret_cast<const uint8_t*>(pan), panLen);
    if (exchange(kTag, kType, 0x06, t) < 0) return -1;
    return eightByteReply(kTag, *t, {"Frame data length = %d  != 8", "unknown error: respond = %d   ret = %d "}, out,
                          capacity);
}

// The frame has the same layout as for macCalculate, but the output length is the reader's to
// decide, so the result is that length and not 0.
int ArqEncryptionCpp::trackEncrypt(int index, const uint8_t* data, int len, const uint8_t* para, int paraLen,
                                   uint8_t* out, int capacity) {
    if (const int r = checkIndexed(kTag, data, out, capacity, "Bad args: recbuf.length = %d"); r != 0) return r;
    auto t = indexedExchange(kTag, 0x07, index, data, len, para, paraLen);
    if (!t) return -1;
    return variableReply(kTag, *t, "unknown error: respond = %d  ret = %d", out, capacity);
}

int ArqEncryptionCpp::commMac(int index, const uint8_t* data, int len, const uint8_t* para, int paraLen, uint8_t* out,
                              int capacity) {
    static constexpr const char* tag = "commMac";
    // The null text turns off the size check in checkIndexed; the buffer must take the 8-byte MAC,
    // and eightByteReply passes the capacity on to the copy.
    if (const int r = checkIndexed(tag, data, out, capacity, nullptr); r != 0) return r;
    auto t = indexedExchange(tag, 0x09, index, data, len, para, paraLen);
    if (!t) return -1;
    return eightByteReply(tag, *t, {"Frame data length = %d != 8", "unknown error: respond = %d ret = %d"}, out,
                          capacity);
}

int ArqEncryptionCpp::commDataEncrypt(int index, const uint8_t* data, int len, const uint8_t* para, int paraLen,
                                      uint8_t* out, int capacity) {
    static constexpr const char* tag = "commDataEncrypt";
    if (const int r = checkIndexed(tag, data, out, capacity, "Bad args: recbuf.length = %d < 8"); r != 0) return r;
    auto t = indexedExchange(tag, 0x0A, index, data, len, para, paraLen);
    if (!t) return -1;
    // Returns the length of the encrypted data. The 8-byte minimum checked above is only a lower
    // bound; a longer reply is measured against the real capacity here.
    return variableReply(tag, *t, "unknown error: respond = %d ret = %d", out, capacity);
}

// Argument checks for the commands that go through indexedExchange. Returns 0 or -2, and has to
// run before a frame is built.
int ArqEncryptionCpp::checkIndexed(const char* tag, const uint8_t* data, const uint8_t* out, int capacity,
                                   const char* capacityText) {
    if (data == nullptr) {
        Log::e(tag, "Bad args: macbuf == null.");
        return -2;
    }
    if (out == nullptr) {
        Log::e(tag, "Bad args: recbuf == null.");
        return -2;
    }
    // The text doubles as a switch: with null the capacity is not tested.
    if (capacityText != nullptr && capacity < 8) {
        Log::e(tag, capacityText, capacity);
        return -2;
    }
    return 0;
}

// Builds the frame shared by the MAC and encryption commands: key index, data length, data,
// parameter length, parameter. Both lengths are two BCD bytes, so 16 data bytes without a
// parameter give 00 16, the data, then 00 00. The reply stays in the returned transceiver.
std::shared_ptr<ArqTransceiver> ArqEncryptionCpp::indexedExchange(const char* tag, uint8_t id, int index,
                                                                  const uint8_t* data, int len, const uint8_t* para,
                                                                  int paraLen) {
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(index);
    t->appendParameterDec2Bcd(len, 2);
    t->appendParameter(data, len);
    // Keeps the length field in step with what is sent: a null parameter with a nonzero length
    // would announce bytes that do not follow.
    if (para == nullptr) paraLen = 0;
    t->appendParameterDec2Bcd(paraLen, 2);
    t->appendParameter(para, paraLen);
    if (exchange(tag, kType, id, t) < 0) return nullptr;
    return t;
}

// Sends both tracks as one data field with a length byte ahead of each track, followed by the
// optional parameter. Track 2 is required, while track 3 and the parameter may be null.
int ArqEncryptionCpp::commTrackEncrypt(int index, const uint8_t* tk2, int tk2Len, const uint8_t* tk3, int tk3Len,
                                       const uint8_t* para, int paraLen, uint8_t* out, int capacity) {
    static constexpr const char* tag = "commTrackEncrypt";
    Log::e(tag, "commTrackEncrypt");
    if (tk2 == nullptr || tk2Len <= 0) return -2;
    if (out == nullptr) {
        Log::e(tag, "Bad args: recbuf == null.");
        return -2;
    }
    if (capacity < 8) {
        Log::e(tag, "Bad args: recbuf.length = %d < 8", capacity);
        return -2;
    }
    if (tk3 == nullptr) tk3Len = 0;
    if (para == nullptr) paraLen = 0;
    // Each track's length is one byte on the wire.
    if (tk2Len > 255 || tk3Len < 0 || tk3Len > 255 || paraLen < 0) {
        Log::e(tag, "Bad args: tk2Len = %d, tk3Len = %d, paraLen = %d", tk2Len, tk3Len, paraLen);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(index);
    // The 2 counts the length bytes of the tracks. Tracks of 37 and 104 bytes give 143, sent as 01
    // 43; without track 3 the field is 37 + 0 + 2 = 39 and its length byte is still sent as 0.
    t->appendParameterDec2Bcd(tk2Len + tk3Len + 2, 2);
    t->write(tk2Len);
    t->appendParameter(tk2, tk2Len);
    t->write(tk3Len);
    t->appendParameter(tk3, tk3Len);
    t->appendParameterDec2Bcd(paraLen, 2);
    t->appendParameter(para, paraLen);
    if (exchange(tag, kType, 0x0B, t) < 0) return -1;
    return variableReply(tag, *t, "unknown error: respond = %d ret = %d", out, capacity);
}

int ArqInputCpp::pinInput(const PinInput_II* pin, uint8_t* out, int capacity) {
    static constexpr const char* tag = "ArqKeyRel";
    if (pin == nullptr) {
        Log::e(tag, "Bad args: result = %d", 0);
        return -2;
    }
    auto t = transceiver();
    // The time-out is given in seconds and the link counts milliseconds, so 30 becomes 30000. The
    // wait is tied to the time allowed for the entry, because the reply comes only when that has
    // ended.
    t->setArqTimeOut(pin->getTimeOutS() * 1000);
    const fnd::Bytes request = pin->outParam();
    t->appendParameter(request.data(), int(request.size()));
    if (exchange(tag, 0xE3, 0x03, t) < 0) return -1;
    return eightByteReply(tag, *t, {"Frame data length = %d  != 8", "serious error: respond = %d ret = %d "}, out,
                          capacity);
}

// PIN entry like pinInput, but sent under type 0x06 with a key index in front and a
// length-prefixed parameter behind the entry settings.
int ArqInputCpp::commPinInput(int index, const PinInput_II* pin, int paraLen, const uint8_t* para, uint8_t* out,
                              int capacity) {
    static constexpr const char* tag = "commPinInput";
    if (pin == nullptr) {
        Log::e(tag, "Bad args: result = %d", 0);
        return -2;
    }
    // Makes the length sent below 0 when there is no parameter to follow it.
    if (para == nullptr) paraLen = 0;
    auto t = transceiver();
    t->setArqTimeOut(pin->getTimeOutS() * 1000);
    t->write(index);
    const fnd::Bytes request = pin->outParam();
    t->appendParameter(request.data(), int(request.size()));
    t->appendParameterDec2Bcd(paraLen, 2);
    t->appendParameter(para, paraLen);
    if (exchange(tag, kType, 0x08, t) < 0) return -1;
    return eightByteReply(tag, *t, {"Frame data length = %d != 8", "serious error: respond = %d , ret = %d."}, out,
                          capacity);
}

namespace {

// Hands out the first r bytes of buf when r is positive.
int handOut(int r, const uint8_t* buf, fnd::Bytes& out) {
    // A result of 0 or an error leaves the caller's bytes as they were, so the return value has to
    // be checked before they are used.
    if (r > 0) out.assign(buf, buf + r);
    return r;
}

// Hands out `count` bytes of buf when the result is 0.
int handOutOnSuccess(int r, const uint8_t* buf, int count, fnd::Bytes& out) {
    // For commands whose result is a status: the size is fixed, so the caller supplies the count.
    if (r == 0) out.assign(buf, buf + count);
    return r;
}

// The pointer belongs to the string inside the optional and is valid only while that lives
// unchanged. No text becomes null, which pinCipherText refuses for the PIN and accepts for the
// PAN.
const char* textOf(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

int ArqEncryption::sha1(const std::optional<fnd::Bytes>& msg, fnd::Bytes& returnData) {
    uint8_t buf[20];
    // The inner call is an argument, so it has finished and filled buf before handOutOnSuccess
    // looks at the bytes.
    return handOutOnSuccess(pCppObj->sha1(dataOf(msg), sizeOf(msg), buf, 20), buf, 20, returnData);
}

int ArqEncryption::sha256(const std::optional<fnd::Bytes>& msg, fnd::Bytes& returnData) {
    uint8_t buf[32];
    return handOutOnSuccess(pCppObj->sha256(dataOf(msg), sizeOf(msg), buf, 32), buf, 32, returnData);
}

int ArqEncryption::desOperationMode(int mode, const std::optional<fnd::Bytes>& key,
                                    const std::optional<fnd::Bytes>& data, fnd::Bytes& returnData) {
    // Bounds the output: data that the reply holds beyond 1024 bytes cannot be returned through
    // this facade.
    uint8_t buf[1024];
    return handOut(pCppObj->desOperation(mode, dataOf(key), sizeOf(key), dataOf(data), sizeOf(data), buf, 1024), buf,
                   returnData);
}

int ArqEncryption::des3OperationMode(int mode, const std::optional<fnd::Bytes>& key,
                                     const std::optional<fnd::Bytes>& data, fnd::Bytes& returnData) {
    uint8_t buf[1024];
    return handOut(pCppObj->des3Operation(mode, dataOf(key), sizeOf(key), dataOf(data), sizeOf(data), buf, 1024), buf,
                   returnData);
}

int ArqEncryption::macCalculateIndex(int index, const std::optional<fnd::Bytes>& mac,
                                     const std::optional<fnd::Bytes>& para, fnd::Bytes& returnData) {
    // Exactly the size of a MAC, which also meets the minimum in checkIndexed.
    uint8_t buf[8];
    return handOutOnSuccess(
        pCppObj->macCalculate(index, dataOf(mac), sizeOf(mac), dataOf(para), sizeOf(para), buf, 8), buf, 8,
        returnData);
}

int ArqEncryption::pinCipherTextIndex(int index, const std::optional<std::string>& password,
                                      const std::optional<std::string>& pan, fnd::Bytes& returnData) {
    uint8_t buf[8];
    return handOutOnSuccess(pCppObj->pinCipherText(index, textOf(password), textOf(pan), buf, 8), buf, 8, returnData);
}

int ArqEncryption::trackEncryptIndex(int index, const std::optional<fnd::Bytes>& input,
                                     const std::optional<fnd::Bytes>& para, fnd::Bytes& retrun) {
    // A reply longer than this buffer comes back as -2 from variableReply, and the caller's bytes
    // stay unchanged.
    uint8_t buf[1024];
    return handOut(pCppObj->trackEncrypt(index, dataOf(input), sizeOf(input), dataOf(para), sizeOf(para), buf, 1024),
                   buf, retrun);
}

int ArqEncryption::commMac(int index, const std::optional<fnd::Bytes>& mac, const std::optional<fnd::Bytes>& para,
                           fnd::Bytes& returnData) {
    uint8_t buf[8];
    return handOutOnSuccess(pCppObj->commMac(index, dataOf(mac), sizeOf(mac), dataOf(para), sizeOf(para), buf, 8),
                            buf, 8, returnData);
}

int ArqEncryption::commDataEncrypt(int index, const std::optional<fnd::Bytes>& iData,
                                   const std::optional<fnd::Bytes>& para, fnd::Bytes& returnData) {
    uint8_t buf[1024];
    return handOut(
        pCppObj->commDataEncrypt(index, dataOf(iData), sizeOf(iData), dataOf(para), sizeOf(para), buf, 1024), buf,
        returnData);
}

int ArqEncryption::commTrackEncrypt(int index, const std::optional<std::string>& tk2,
                                    const std::optional<std::string>& tk3, const std::optional<fnd::Bytes>& para,
                                    fnd::Bytes& retrun) {
    // The converted tracks are kept in named locals because the call below works with raw
    // pointers, which must stay valid until the exchange is over.
    const std::optional<fnd::Bytes> track2 = arqText(tk2), track3 = arqText(tk3);
    uint8_t buf[1024];
    return handOut(pCppObj->commTrackEncrypt(index, dataOf(track2), sizeOf(track2), dataOf(track3), sizeOf(track3),
                                             dataOf(para), sizeOf(para), buf, 1024),
                   buf, retrun);
}

int ArqInput::pinInput(const PinInput_II& pin, fnd::Bytes& returnPin) {
    uint8_t buf[8];
    return handOutOnSuccess(pCppObj->pinInput(&pin, buf, 8), buf, 8, returnPin);
}

int ArqInput::commPinInput(int index, const PinInput_II& pin, const std::optional<fnd::Bytes>& iPara,
                           fnd::Bytes& returnPin) {
    uint8_t buf[8];
    // The parameter's length goes before its pointer here, the reverse of the MAC and encryption
    // calls.
    return handOutOnSuccess(pCppObj->commPinInput(index, &pin, sizeOf(iPara), dataOf(iPara), buf, 8), buf, 8,
                            returnPin);
}

}  // namespace zf200
