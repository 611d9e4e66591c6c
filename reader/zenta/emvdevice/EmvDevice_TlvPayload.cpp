#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"

#include "platform/foundation/Format.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

namespace {
// One item in the core's form (the form of its getTlvData): the tag's bytes, the length (one byte up to
// 126; 81 and one byte for 128 to 255; 82 and two bytes big-endian otherwise, 127 included), the value.
// Local until the core's TLV utilities are in; then every item comes from getTlvData.
fnd::Bytes item(std::string_view tag, fnd::ByteView value) {
    fnd::Bytes out = GA_DataConversions::hexStringToBytes(tag);
    const size_t n = value.size();
    if (n <= 126) {
        out.push_back(uint8_t(n));
    } else if (n >= 128 && n <= 255) {
        out.push_back(0x81);
        out.push_back(uint8_t(n));
    } else {
        out.push_back(0x82);
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n));
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}
}  // namespace

fnd::Bytes EmvDevice_TlvPayload::decimalDigits(int value, int width) {
    return GA_DataConversions::hexStringToBytes(fnd::format("%0*d", width, value));
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::add(std::string_view tag, fnd::ByteView value) {
    return append(item(tag, value));
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::addHex(std::string_view tag, std::string_view valueHex) {
    return add(tag, GA_DataConversions::hexStringToBytes(valueHex));
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::addByte(std::string_view tag, uint8_t value) {
    const uint8_t one[] = {value};
    return add(tag, one);
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::addDecimal(std::string_view tag, int value, int width) {
    return add(tag, decimalDigits(value, width));
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::addValue(std::string_view tag, const fnd::Value& value) {
    if (const std::string* text = value.text()) return addHex(tag, *text);
    if (const fnd::Bytes* bytes = value.bytes()) return add(tag, *bytes);
    return *this;
}

EmvDevice_TlvPayload& EmvDevice_TlvPayload::append(fnd::ByteView items) {
    bytes_.insert(bytes_.end(), items.begin(), items.end());
    return *this;
}

}  // namespace zenta
