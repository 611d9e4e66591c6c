#pragma once
// Key groups of the reader's secure module (type 0x0A), its security status (type 0x07), and their facades.
// Key material comes from the caller and is only passed through.
#include <cstdint>
#include <optional>

#include "reader/zf200/arq/ArqServerFunction.h"

namespace zf200 {

class ArqKeyRelCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;

    // Optional check data (up to 255 bytes) with its check value (at least 4 bytes, 4 sent).
    struct Check {
        const uint8_t* data = nullptr;
        int len = 0;
        const uint8_t* value = nullptr;
        int valueLen = 0;
    };

    int clearAllKeyGroups();
    int clearSpeKeyGroup(int fid, int gid);
    int importMainKeyGroup(int fid, int gid, const uint8_t* key, int keyLen, const Check& check);
    int importWorkKeyGroup(int fid, int gid, int type, const uint8_t* key, int keyLen, const Check& check);
    int setCurKeyGroup(int fid, int gid);
    int getCurKeyGroup(uint8_t* buf, int capacity);
    int getKeyGroupStatus(int fid, int gid, uint8_t* status);
    // The reader's 4-byte result as a number.
    int keyInjection();
    int crlInjection();
    int importDukptKeyGroup(int gid, const uint8_t* key, int keyLen, const Check& keyCheck, const uint8_t* ksn,
                            int ksnLen, const Check& ksnCheck);
    // The KSN length, the KSN copied to buf.
    int getCurrKsn(uint8_t* buf, int capacity);

private:
    int simple(const char* tag, uint8_t id, const fnd::Bytes& params, const char* success, const char* unknown,
               const int named[4], int other);
    int injection(uint8_t id, int failStatus, const char* failText, const char* unknown, const char* success);
};

class ArqSecurityCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;
    // The eight security status bytes.
    int getStatus(uint8_t* buf, int capacity);
};

class ArqKeyRel : public ArqFacade<ArqKeyRelCpp> {
public:
    using ArqFacade::ArqFacade;
    using Data = std::optional<fnd::Bytes>;
    int clearAllKeyGroups() { return pCppObj->clearAllKeyGroups(); }
    int clearSpeKeyGroupFid(int fid, int gid) { return pCppObj->clearSpeKeyGroup(fid, gid); }
    int importMainKeyGroupFid(int fid, int gid, const Data& keys, const Data& verify, const Data& val);
    int importWorkKeyGroupFid(int fid, int gid, int type, const Data& keys, const Data& verify, const Data& val);
    int setCurKeyGroupFid(int fid, int gid) { return pCppObj->setCurKeyGroup(fid, gid); }
    int getCurKeyGroup(fnd::Bytes& out);
    int getKeyGroupStatusFid(int fid, int gid, uint8_t& returnStatus);
    int keyInjection() { return pCppObj->keyInjection(); }
    int crlInjection() { return pCppObj->crlInjection(); }
    int importDukptKeyGroup(int gid, const Data& strKeyBuf, const Data& strCheckData, const Data& strCheckValue,
                            const Data& strKsn, const Data& strKsnCheckData, const Data& strKsnCheckValue);
    int getCurrKsn(fnd::Bytes& out);
};

class ArqSecurity : public ArqFacade<ArqSecurityCpp> {
public:
    using ArqFacade::ArqFacade;
    int getStatus(fnd::Bytes& out);
};

}  // namespace zf200
