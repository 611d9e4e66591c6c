/*
 * Checks the PIN length limit and the card number, and packs the request as six single bytes
 * followed by the PAN, whose size setPan keeps within one byte.
 */
#include "reader/zf200/arq/PinInput_II.h"

#include <algorithm>

namespace zf200 {

int PinInput_II::setLimitLen(int len) {
    if (len < 4 || len > 12) return -1;
    limitLen_ = uint8_t(len);
    return 0;
}

int PinInput_II::setPan(std::string_view pan) {
    if (pan.empty()) return 0;
    if (pan.size() > 255) return -2;
    pan_ = fnd::bytesOf(pan);
    return int(pan_.size());
}

fnd::Bytes PinInput_II::outParam() const {
    fnd::Bytes out(6 + pan_.size());
    out[0] = uint8_t(x_);
    out[1] = uint8_t(y_);
    out[2] = uint8_t(type_);
    // Capped because a plain cast would wrap: 300 seconds would go out as 44.
    out[3] = uint8_t(timeOutS_ > 255 ? 0xFF : timeOutS_);
    out[4] = limitLen_;
    out[5] = uint8_t(pan_.size());
    std::copy(pan_.begin(), pan_.end(), out.begin() + 6);
    return out;
}

}  // namespace zf200
