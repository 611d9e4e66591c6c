/*
 * Builds a command payload by appending encoded items to one byte buffer. The typed adders turn
 * their input into a value and pass through addValue, which encodes it with getTlvData and hands
 * the bytes to append. Calls chain, and their order is the order of the items in the payload.
 */
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"

#include "platform/foundation/Format.h"
#include "reader/zenta/emvcommon/EmvTlvUtility.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

fnd::Bytes EmvDevice_TlvPayload::decimalDigits(int value, int width) {
    return GA_DataConversions::hexStringToBytes(fnd::format("%0*d", width, value));
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::add(std::string_view tag, fnd::ByteView value) {
    return addValue(tag, fnd::Bytes(value.begin(), value.end()));
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::addHex(std::string_view tag, std::string_view valueHex) {
    return addValue(tag, std::string(valueHex));
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::addByte(std::string_view tag, uint8_t value) {
    const uint8_t one[] = {value};
    return add(tag, one);
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::addDecimal(std::string_view tag, int value, int width) {
    return add(tag, decimalDigits(value, width));
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::addValue(std::string_view tag, const fnd::Value& value) {
    // When getTlvData yields no item the buffer stays as it was, and the caller sees this just by
    // the missing bytes.
    if (const std::optional<fnd::Bytes> item = EmvTlvUtility::getTlvData(tag, value)) append(*item);
    return *this;
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::append(fnd::ByteView items) {
    bytes_.insert(bytes_.end(), items.begin(), items.end());
    return *this;
}

}  // namespace zenta
