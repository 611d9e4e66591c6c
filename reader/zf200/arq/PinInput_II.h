#pragma once
// A PIN entry request for the reader's keypad: where to show it, how long to wait, how many digits, and the
// card number the PIN block is bound to.
#include <cstdint>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace zf200 {

class PinInput_II {
public:
    void setX(int x) { x_ = x; }
    void setY(int y) { y_ = y; }
    void setType(int type) { type_ = type; }
    void setTimeOutS(int seconds) { timeOutS_ = seconds; }
    int getTimeOutS() const { return timeOutS_; }
    // 4 to 12 digits (0), else -1.
    int setLimitLen(int len);
    // An empty text changes nothing (0); one longer than its length byte can say is refused (-2); otherwise
    // the length.
    int setPan(std::string_view pan);

    // x, y, type, time-out (0xFF above 255 s), maximum PIN length, PAN length, PAN.
    fnd::Bytes outParam() const;

private:
    int x_ = 0;
    int y_ = 0;
    int type_ = 0;
    int timeOutS_ = 60;
    uint8_t limitLen_ = 12;
    fnd::Bytes pan_;
};

}  // namespace zf200
