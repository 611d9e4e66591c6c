#pragma once
// EMV transaction commands (type 0xE0), the kernel's initialisation (type 0xE2), and their facades.
#include <cstdint>
#include <vector>

#include "reader/zf200/arq/ArqServerFunction.h"
#include "reader/zf200/arq/EmvParam.h"
#include "reader/zf200/arq/EmvReturn.h"

namespace zf200 {

class ArqEmvLibCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;

    // The reader's answer to a kernel run whose card is not (or no longer) in the slot.
    static constexpr int kNoCardStatus = 0xE001;
    // startEmv's result for that answer: the card was taken out before the kernel finished.
    static constexpr int kCardOut = -4;
    // The reader's answer to a kernel run whose PIN entry on the pad ran out with no key pressed (the keypad's
    // time-out status), and startEmv's result for it: the cardholder did not type the PIN in time.
    static constexpr int kPinTimeOutStatus = 0x0202;
    static constexpr int kPinTimedOut = -5;

    // Runs the reader's kernel (up to two minutes for the cardholder) and fills the outcome.
    int startEmv(const EmvParam* param, EmvReturn* ret);
    int stopEmv(int mode, int res);
    // The TLV length; the TLV bytes of the asked tags go to tlvBuf. A negative time-out keeps the previous one.
    int getEmvData(int numOfTag, const int* tags, uint8_t* tlvBuf, int capacity, int timeOut);
};

class ArqEmvCommonCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;
    int emvInit(int mode);
};

class ArqEmvLib : public ArqFacade<ArqEmvLibCpp> {
public:
    using ArqFacade::ArqFacade;
    int startEmv(const EmvParam& param, EmvReturn& ret) { return pCppObj->startEmv(&param, &ret); }
    int stopEmv(int mode, int res) { return pCppObj->stopEmv(mode, res); }
    int getEmvData(int numOfTag, const std::vector<int>& tags, fnd::Bytes& returnTlvBuf, int timeOut);
};

class ArqEmvCommon : public ArqFacade<ArqEmvCommonCpp> {
public:
    using ArqFacade::ArqFacade;
    int emvInit(int mode) { return pCppObj->emvInit(mode); }
};

}  // namespace zf200
