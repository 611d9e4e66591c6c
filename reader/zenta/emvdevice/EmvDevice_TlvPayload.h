#pragma once
// The TLV payload of one command of the core's own protocol, built item by item (getTlvData) in the order
// the command lists them. A value given as text is sent as the bytes its hexadecimal digits spell (a text
// that is not hex adds no item); a decimal number written with "%04d" or "%02d" is therefore sent as those
// digits read as hex (120 s → 01 20).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace zenta {

class EmvDevice_TlvPayload {
public:
    EmvDevice_TlvPayload& add(std::string_view tag, fnd::ByteView value);
    EmvDevice_TlvPayload& addHex(std::string_view tag, std::string_view valueHex);
    EmvDevice_TlvPayload& addByte(std::string_view tag, uint8_t value);
    // The number written with `width` decimal digits, read as hex ("%04d" of 120 → 01 20).
    EmvDevice_TlvPayload& addDecimal(std::string_view tag, int value, int width);
    // A text value as hex digits, or bytes as they are; other values add nothing.
    EmvDevice_TlvPayload& addValue(std::string_view tag, const fnd::Value& value);
    EmvDevice_TlvPayload& append(fnd::ByteView items);

    const fnd::Bytes& bytes() const { return bytes_; }
    fnd::Bytes take() { return std::move(bytes_); }

    // The digits of `value` with `width` places (leading zeros) read as hex bytes.
    static fnd::Bytes decimalDigits(int value, int width);

private:
    fnd::Bytes bytes_;
};

}  // namespace zenta
