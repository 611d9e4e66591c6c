#pragma once
// The magnetic read (type 0x03) and the chip slot (type 0x04), with their facades.
#include <cstdint>

#include "reader/zf200/arq/ArqServerFunction.h"
#include "reader/zf200/arq/MagcCard.h"

namespace zf200 {

class ArqMagcCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;
    int magcRead(MagcCard* magc);
};

class ArqIccCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;
    // Copies the five slot status bytes.
    int iccPresent(uint8_t* status, int capacity);
};

class ArqMagc : public ArqFacade<ArqMagcCpp> {
public:
    using ArqFacade::ArqFacade;
    int magcRead(MagcCard& magc) { return pCppObj->magcRead(&magc); }
};

class ArqIcc : public ArqFacade<ArqIccCpp> {
public:
    using ArqFacade::ArqFacade;
    int iccPresent(fnd::Bytes& status);
};

}  // namespace zf200
