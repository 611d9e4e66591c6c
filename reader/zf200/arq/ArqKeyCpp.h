#pragma once
// Keypad commands (type 0x02) and their facade. The link waits one second longer than the reader does.
#include <cstdint>

#include "reader/zf200/arq/ArqServerFunction.h"

namespace zf200 {

class ArqKeyCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;

    int getKey(uint8_t* keyval, int timeOut);
    // The count of characters entered, copied to buf.
    int getAsciiStr(int x, int y, int minLen, int maxLen, int display, int mode, int timeOut, uint8_t* buf,
                    int capacity);
    // The six amount bytes, copied to buf.
    int getTransAmount(int x, int y, int timeOut, uint8_t* buf, int capacity);

private:
    // The keypad statuses shared by the three commands: -3, -4, -5 (ESC, when `escape`), else `other`.
    static int keypadStatus(const char* tag, int respond, int ret, bool escape, int other);
};

class ArqKey : public ArqFacade<ArqKeyCpp> {
public:
    using ArqFacade::ArqFacade;
    int getKey(uint8_t& key, int timeOut) { return pCppObj->getKey(&key, timeOut); }
    int getAsciiStrNWriteAtX(int x, int y, int minLen, int maxLen, int display, int mode, int timeOut,
                             fnd::Bytes& returnKeyValues);
    int getTransAmountAtX(int x, int y, int timeOut, fnd::Bytes& returnKeyValues);
};

}  // namespace zf200
