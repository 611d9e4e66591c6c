/*
 * Builds the key-group and security-status requests for the reader, sends each through `exchange`
 * and turns the reply status into small negative results. Commands answered by a bare status share
 * `simple`, the two injections share `injection`, and the getters read the frame data themselves
 * once the status is 0. Arguments are checked before a transceiver is asked for, so a refused call
 * sends nothing. The facade methods at the end turn optional byte strings into pointers and
 * lengths, and fill their outputs on success alone. Apart from -1 for a failed exchange, the
 * meaning of a negative code depends on the method called.
 */
#include "reader/zf200/arq/ArqKeyRelCpp.h"

#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {

constexpr uint8_t kType = 0x0A;
constexpr const char* kTag = "ArqKeyRel";
// Indexed by the status minus 0x0A01, so the order must follow the status codes: 0x0A03 gives
// index 2, the work key type text.
constexpr const char* kNamedTexts[4] = {"invalid key type.", "invalid key group id.", "invalid Work key type.",
                                        "invalid key length."};
// Zero can mark an empty slot because the results listed in the `named` tables are negative.
constexpr int kNone = 0;

// The check block: its length byte, the data and the 4-byte check value, or the single 0 byte without data.
bool appendCheck(fnd::Bytes& out, const ArqKeyRelCpp::Check& check) {
    // Absent data is not an error: the reader still gets a length byte of 0, and a check value
    // passed without data is ignored.
    if (check.data == nullptr || check.len <= 0) {
        out.push_back(0);
        return true;
    }
    // The length travels in one byte, so 300 would go out as 44 and the reader would split the
    // block in the wrong place. The copy below also reads four bytes of the value, whatever length
    // it has.
    if (check.len > 255 || check.value == nullptr || check.valueLen < 4) return false;
    out.push_back(uint8_t(check.len));
    out.insert(out.end(), check.data, check.data + check.len);
    // A longer check value is cut to its first four bytes. With 8 bytes of data the block is 1 + 8
    // + 4 = 13 bytes.
    out.insert(out.end(), check.value, check.value + 4);
    return true;
}

// Reads `len` bytes without a test of its own; callers must have ruled out a null pointer and a
// negative length.
void appendBytes(fnd::Bytes& out, const uint8_t* bytes, int len) { out.insert(out.end(), bytes, bytes + len); }

}  // namespace

// An exchange whose reply is a status only. With `named`: the 0x83 class first, then the 0x0A01..0x0A04 codes
// that `named` gives a result for (kNone where it does not); any other non-zero status gives `other`.
int ArqKeyRelCpp::simple(const char* tag, uint8_t id, const fnd::Bytes& params, const char* success,
                         const char* unknown, const int named[4], int other) {
    auto t = transceiver();
    t->setArqTimeOut();
    t->appendParameter(params.data(), int(params.size()));
    if (exchange(tag, kType, id, t) < 0) return -1;
    // A null `named` switches off the 0x83 test as well as the named codes, which leaves 0,
    // `other` and the -1 of a failed exchange as the possible results.
    if (named != nullptr)
        if (const int c83 = t->check83TypeRespond(); c83 != 0) return c83;
    const int respond = t->getFrameRespond();
    if (respond == 0) {
        Log::i(tag, success);
        return 0;
    }
    // The range test has to come before the table is indexed. With the table {-2, -3, kNone,
    // kNone}, status 0x0A02 gives -3, while 0x0A03 meets kNone and drops through to `other`.
    if (named != nullptr && respond >= 0x0A01 && respond <= 0x0A04 && named[respond - 0x0A01] != kNone) {
        Log::e(tag, kNamedTexts[respond - 0x0A01]);
        return named[respond - 0x0A01];
    }
    // `unknown` is used as a format string with the status as its one argument, so the texts
    // passed in must hold exactly one %d.
    Log::e(tag, unknown, respond);
    return other;
}

int ArqKeyRelCpp::clearAllKeyGroups() {
    // With no table, every non-zero status ends as -2.
    return simple(kTag, 0x01, {}, "clear all key group success.", "unknown error: respond = %d", nullptr, -2);
}

int ArqKeyRelCpp::clearSpeKeyGroup(int fid, int gid) {
    // The request carries neither a key type nor a key length, so 0x0A03 and 0x0A04 have no result
    // of their own and give -4.
    static constexpr int named[4] = {-2, -3, kNone, kNone};
    // Each id is sent as a single byte, so just the low eight bits of the int reach the reader.
    return simple(kTag, 0x02, {uint8_t(fid), uint8_t(gid)}, "clear specified key group success.",
                  "unknown error: respond =  %d ", named, -4);
}

int ArqKeyRelCpp::importMainKeyGroup(int fid, int gid, const uint8_t* key, int keyLen, const Check& check) {
    // Every refusal made on this side returns -2, which keeps it apart from the codes derived from
    // the reader's status, starting at -3.
    if (keyLen != 8 && keyLen != 16) {
        Log::e(kTag, "bad args: keylen = %d", keyLen);
        return -2;
    }
    if (key == nullptr) {
        Log::e(kTag, "Bad args: keybuf == null.");
        return -2;
    }
    // The order on the wire is both ids, key length, key, check block. A 16-byte key without check
    // data makes 3 + 16 + 1 = 20 bytes.
    fnd::Bytes params{uint8_t(fid), uint8_t(gid), uint8_t(keyLen)};
    appendBytes(params, key, keyLen);
    if (!appendCheck(params, check)) return -2;
    // A main key request has no type byte, so 0x0A03 is left to the general -6, while a length the
    // reader refuses (0x0A04) gives -5.
    static constexpr int named[4] = {-3, -4, kNone, -5};
    return simple(kTag, 0x03, params, "import main key group success.", "unknown error: respond = %d", named, -6);
}

int ArqKeyRelCpp::importWorkKeyGroup(int fid, int gid, int type, const uint8_t* key, int keyLen, const Check& check) {
    if (keyLen != 8 && keyLen != 16) {
        Log::e(kTag, "bad args: keyLen = %d", keyLen);
        return -2;
    }
    if (key == nullptr) {
        Log::e(kTag, "Bad args: keybuf == null");
        return -2;
    }
    // Same layout as the main key with the type byte put before the length. A 16-byte key with 8
    // bytes of check data makes 4 + 16 + 13 = 33 bytes.
    fnd::Bytes params{uint8_t(fid), uint8_t(gid), uint8_t(type), uint8_t(keyLen)};
    appendBytes(params, key, keyLen);
    if (!appendCheck(params, check)) return -2;
    // All four codes have a result here because the request also carries a type; the general error
    // therefore moves down to -7.
    static constexpr int named[4] = {-3, -4, -5, -6};
    return simple(kTag, 0x04, params, "import WORK key group success.", "unknown error: respond =  %d", named, -7);
}

int ArqKeyRelCpp::setCurKeyGroup(int fid, int gid) {
    static constexpr int named[4] = {-2, -3, kNone, kNone};
    return simple(kTag, 0x05, {uint8_t(fid), uint8_t(gid)}, "set current key group success.",
                  "unknown error: respond =  %d", named, -4);
}

int ArqKeyRelCpp::getCurKeyGroup(uint8_t* buf, int capacity) {
    if (buf == nullptr) {
        Log::e(kTag, "Bad args: retbuf == null.");
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    if (exchange(kTag, kType, 0x06, t) < 0) return -1;
    if (const int c83 = t->check83TypeRespond(); c83 != 0) return c83;
    const int respond = t->getFrameRespond();
    int ret = 0;
    if (respond == 0) {
        // A reply of another length is not copied at all. `ret` then stays 0 and the call ends in
        // the shared log line and -3, as it does for a non-zero status.
        if (t->getFrameDataLen() != 2) {
            Log::e(kTag, "Got Frame data length failed.");
        } else {
            ret = t->getFrameData(buf, capacity, 0, 2);
            if (ret == 2) return 0;
        }
    }
    Log::e(kTag, "unknown error: respond = %d   ret = %d ", respond, ret);
    return -3;
}

int ArqKeyRelCpp::getKeyGroupStatus(int fid, int gid, uint8_t* status) {
    if (status == nullptr) {
        Log::e(kTag, "Bad args: stabuf == null.");
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->write(fid);
    t->write(gid);
    if (exchange(kTag, kType, 0x07, t) < 0) return -1;
    if (const int c83 = t->check83TypeRespond(); c83 != 0) return c83;
    const int respond = t->getFrameRespond();
    // The codes start at -3 because -2 already means a null `status` pointer. For 0x0A01 and
    // 0x0A02 the log text comes from the shared table, the result from the line below it.
    if (respond == 0x0A01 || respond == 0x0A02) {
        Log::e(kTag, kNamedTexts[respond - 0x0A01]);
        return respond == 0x0A01 ? -3 : -4;
    }
    int ret = 0;
    if (respond == 0) {
        const int len = t->getFrameDataLen();
        // The status is exactly one byte. It is handed back through the pointer, so the return
        // value stays free for 0 or an error.
        if (len != 1) {
            Log::e(kTag, "Got frame data length = %d != 1", len);
        } else {
            ret = t->getFrameData(status, 1, 0, 1);
            if (ret == 1) return 0;
        }
    }
    Log::e(kTag, "unknown error: respond = %d; ret = %d", respond, ret);
    return -5;
}

// Runs one injection command without parameters. A result of zero or more is the reader's number,
// so errors must stay negative. The command's own failure status is tested first and gives -2; the
// 0x83 class has no separate result here and ends as -3.
int ArqKeyRelCpp::injection(uint8_t id, int failStatus, const char* failText, const char* unknown,
                            const char* success) {
    auto t = transceiver();
    // Allows up to 90 seconds for the reply instead of the default wait.
    t->setArqTimeOut(90000);
    if (exchange(kTag, kType, id, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond == failStatus) {
        Log::e(kTag, failText);
        return -2;
    }
    long value = 0;
    // Status 0 alone is not enough: all four bytes must be there, or the call gives -3. Four BCD
    // bytes hold at most eight digits, so the largest value, 99999999, fits the int returned.
    if (respond == 0 && t->getFrameBcd(0, 4, value) == 4) {
        Log::i(kTag, success);
        return int(value);
    }
    Log::e(kTag, unknown, respond);
    return -3;
}

int ArqKeyRelCpp::keyInjection() {
    return injection(0x08, 0x0A05, "Key Inject Fail", "unknown error: respond = %d", "Key Inject Success");
}

int ArqKeyRelCpp::crlInjection() {
    return injection(0x09, 0x0A06, "Crl Inject Fail", "unknown error: respond = %d ", "Crl Inject Success");
}

int ArqKeyRelCpp::importDukptKeyGroup(int gid, const uint8_t* key, int keyLen, const Check& keyCheck,
                                      const uint8_t* ksn, int ksnLen, const Check& ksnCheck) {
    static constexpr const char* tag = "ArqKeyRel.importDukptKeyGroup";
    Log::i(tag, "enter into importDukptKeyGroup");
    if (key == nullptr) {
        Log::e(tag, "Bad args: keybuf == null");
        return -2;
    }
    if (keyLen != 16 && keyLen != 32) {
        Log::e(tag, "bad args: keyLen = %d", keyLen);
        return -2;
    }
    if (ksn == nullptr) {
        Log::e(tag, "Bad args: ksn == null");
        return -2;
    }
    // Both check blocks are tested before anything is built, so that the log can name the reason;
    // `appendCheck` would refuse the same cases silently. The upper limit of 255 bytes is left to
    // `appendCheck`.
    for (const Check* check : {&keyCheck, &ksnCheck}) {
        if (check->data == nullptr || check->len <= 0) continue;
        if (check->value == nullptr) {
            Log::e(tag, "Bad args: checkValue == null");
            return -2;
        }
        if (check->valueLen < 4) {
            Log::e(tag, "Bad args: checkValue.length < 4");
            return -2;
        }
    }
    fnd::Bytes params{uint8_t(gid), uint8_t(keyLen)};
    appendBytes(params, key, keyLen);
    // The KSN length is also sent as one byte, hence the limit of 255. A length of 0 passes and
    // sends the 0 byte with nothing after it.
    if (!appendCheck(params, keyCheck) || ksnLen < 0 || ksnLen > 255) return -2;
    params.push_back(uint8_t(ksnLen));
    appendBytes(params, ksn, ksnLen);
    if (!appendCheck(params, ksnCheck)) return -2;
    static constexpr int named[4] = {-3, -4, -5, -6};
    return simple(tag, 0x0A, params, "import WORK key group success.", "unknown error: respond = %d", named, -7);
}

int ArqKeyRelCpp::getCurrKsn(uint8_t* buf, int capacity) {
    static constexpr const char* tag = "ArqKeyRel.getCurrKsn";
    if (buf == nullptr) {
        Log::e(tag, "Bad args: retbuf == null.");
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    if (exchange(tag, kType, 0x0B, t) < 0) return -1;
    if (const int c83 = t->check83TypeRespond(); c83 != 0) return c83;
    const int respond = t->getFrameRespond();
    int ret = 0;
    if (respond == 0) {
        // The first data byte is skipped and the KSN is taken from offset 1: an 11-byte frame
        // gives a 10-byte KSN.
        const int len = t->getFrameDataLen() - 1;
        ret = t->getFrameData(buf, capacity, 1, len);
        // An empty frame makes `len` -1, and the sign test keeps that from being returned as a
        // length. A `len` of 0 is a valid, empty KSN.
        if (len >= 0 && ret == len) return len;
        Log::e(tag, "Got Frame data length failed.");
    }
    Log::e(tag, "unknown error: respond = %d; ret =%d;", respond, ret);
    return -3;
}

int ArqSecurityCpp::getStatus(uint8_t* buf, int capacity) {
    static constexpr const char* tag = "ArqSecurityCpp.getStatus";
    if (buf == nullptr) {
        Log::e(tag, "Bad args: stabuf == null.");
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    // The security status belongs to command type 0x07, not to this file's kType.
    if (exchange(tag, 0x07, 0x01, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    int ret = 0;
    if (respond == 0) {
        const int len = t->getFrameDataLen();
        if (len != 8) {
            Log::e(tag, "Frame data length = %d", len);
        } else {
            ret = t->getFrameData(buf, capacity, 0, 8);
            if (ret == 8) return 0;
        }
    }
    // Status 0 with a wrong length also arrives here, passes this test and ends as -4.
    if (respond == 0x0701) {
        Log::e(tag, "get security status failed.");
        return -3;
    }
    Log::e(tag, "unknown error: respond = %d  ret = %d", respond, ret);
    return -4;
}

namespace {
// The result holds bare pointers, so both arguments must stay alive until the call that uses it
// has returned.
ArqKeyRelCpp::Check checkOf(const ArqKeyRel::Data& data, const ArqKeyRel::Data& value) {
    return {dataOf(data), sizeOf(data), dataOf(value), sizeOf(value)};
}
}  // namespace

int ArqKeyRel::importMainKeyGroupFid(int fid, int gid, const Data& keys, const Data& verify, const Data& val) {
    return pCppObj->importMainKeyGroup(fid, gid, dataOf(keys), sizeOf(keys), checkOf(verify, val));
}

int ArqKeyRel::importWorkKeyGroupFid(int fid, int gid, int type, const Data& keys, const Data& verify,
                                     const Data& val) {
    return pCppObj->importWorkKeyGroup(fid, gid, type, dataOf(keys), sizeOf(keys), checkOf(verify, val));
}

int ArqKeyRel::getCurKeyGroup(fnd::Bytes& out) {
    uint8_t buf[1024];
    const int r = pCppObj->getCurKeyGroup(buf, int(sizeof buf));
    // The length is fixed at two because the call returns 0 only after copying exactly two bytes;
    // `out` keeps its old content on failure.
    if (r == 0) out.assign(buf, buf + 2);
    return r;
}

int ArqKeyRel::getKeyGroupStatusFid(int fid, int gid, uint8_t& returnStatus) {
    // A local takes the byte, so `returnStatus` is left untouched unless the call succeeds.
    uint8_t status = 0;
    const int r = pCppObj->getKeyGroupStatus(fid, gid, &status);
    if (r == 0) returnStatus = status;
    return r;
}

int ArqKeyRel::importDukptKeyGroup(int gid, const Data& strKeyBuf, const Data& strCheckData, const Data& strCheckValue,
                                   const Data& strKsn, const Data& strKsnCheckData, const Data& strKsnCheckValue) {
    return pCppObj->importDukptKeyGroup(gid, dataOf(strKeyBuf), sizeOf(strKeyBuf), checkOf(strCheckData, strCheckValue),
                                        dataOf(strKsn), sizeOf(strKsn), checkOf(strKsnCheckData, strKsnCheckValue));
}

int ArqKeyRel::getCurrKsn(fnd::Bytes& out) {
    uint8_t buf[100];
    const int r = pCppObj->getCurrKsn(buf, int(sizeof buf));
    // Here the result is the length, so 0 counts as success and empties `out`.
    if (r >= 0) out.assign(buf, buf + r);
    return r;
}

int ArqSecurity::getStatus(fnd::Bytes& out) {
    uint8_t buf[8];
    const int r = pCppObj->getStatus(buf, int(sizeof buf));
    if (r == 0) out.assign(buf, buf + 8);
    return r;
}

}  // namespace zf200
