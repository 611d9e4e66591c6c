#pragma once
// Device services (type 0x0B) and the link test (type 0x00), with their facade.
#include <cstdint>
#include <optional>
#include <string>

#include "reader/zf200/arq/ArqServerFunction.h"

namespace zf200 {

class ArqMiscCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;

    // 0 whenever the reader answers, whatever its status; a negative time-out keeps the previous one.
    int echoWithOutPermission(int timeOutMs);
    // Waits for the whole beep pattern (at least 1.5 s).
    int buzzerCtl(int repeat, int onTime, int offTime);
    int led(int id, int on);
    // A 14-character date and time text.
    int setDate(const char* date);
    int setDateWithOutPermission(const char* date);
    std::optional<std::string> getDate();
    // count (at most 255) random bytes into rnd.
    int getRnd(uint8_t* rnd, int count);
    // The count read or written.
    int readNvSram(int offset, int length, uint8_t* buf, int capacity);
    int writeNvSram(int offset, int length, const uint8_t* data, int size);
    // The entry's length, its bytes copied to buf.
    int getSystemInfo(int index, uint8_t* buf, int capacity);
    int setSystemInfo(int key, int value);
    int enterCmdMode();
    // The version length, its bytes copied to buf.
    int getRdpVer(uint8_t* buf, int capacity);
};

class ArqMisc : public ArqFacade<ArqMiscCpp> {
public:
    using ArqFacade::ArqFacade;
    int echoWithOutPermissionTimeout(int ms) { return pCppObj->echoWithOutPermission(ms); }
    int buzzerCtlRepeat(int repeat, int onTime, int offTime) { return pCppObj->buzzerCtl(repeat, onTime, offTime); }
    int ledId(int id, int on) { return pCppObj->led(id, on); }
    int setDate(const std::string& date) { return pCppObj->setDate(date.c_str()); }
    int setDateWithOutPermission(const std::string& date) { return pCppObj->setDateWithOutPermission(date.c_str()); }
    std::optional<std::string> getDate() { return pCppObj->getDate(); }
    int getRnd(fnd::Bytes& out, int len);
    int readNvSramOffset(int offset, int len, fnd::Bytes& returnBuffer);
    int writeNvSramOffset(int offset, int len, const fnd::Bytes& data) {
        return pCppObj->writeNvSram(offset, len, data.data(), int(data.size()));
    }
    int getSystemInfoIndex(int index, fnd::Bytes& returnBuffer);
    int setSystemInfoKey(int key, int value) { return pCppObj->setSystemInfo(key, value); }
    int enterCmdMode() { return pCppObj->enterCmdMode(); }
    int getRdpVer(fnd::Bytes& out);
};

}  // namespace zf200
