/*
 * Splits each load in two: the facade takes whole objects or byte vectors and passes them on as
 * pointer and length, and the class behind it talks to the reader.
 */
#pragma once
// EMV parameter loads (type 0xE1): terminal configuration, AID and CAPK records, and their facade.
#include <cstdint>
#include <optional>

#include "reader/zf200/arq/ArqServerFunction.h"
#include "reader/zf200/arq/EmvConfig.h"

namespace zf200 {

class ArqEmvFileCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;
    int emvConfigSet(EmvConfig config);
    int emvAidUpdate(const uint8_t* data, int len);
    int emvCapkUpdate(const uint8_t* data, int len);

private:
    // The failure argument is what the call returns when the reader answers with a nonzero status.
    int update(const char* tag, uint8_t id, const uint8_t* data, int len, int failure);
};

class ArqEmvFile : public ArqFacade<ArqEmvFileCpp> {
public:
    using ArqFacade::ArqFacade;
    // The callee takes its configuration by value, so it works on a copy.
    int emvConfigSet(const EmvConfig& config) { return pCppObj->emvConfigSet(config); }
    int emvAidUpdate(const fnd::Bytes& data) { return pCppObj->emvAidUpdate(data.data(), int(data.size())); }
    int emvCapkUpdate(const fnd::Bytes& data) { return pCppObj->emvCapkUpdate(data.data(), int(data.size())); }
};

}  // namespace zf200
