/*
 * Normalizes Bluetooth UUID text to one canonical form, so that comparison and ordering can work
 * on plain strings, and builds error values with readable texts.
 */
#include "platform/device/BleTypes.h"

#include <cctype>

namespace dev {
namespace {

// Upper case, because it is compared with text that is already in upper case. Its 28 characters
// follow the first 8 of the 36-character form.
const char* kBaseSuffix = "-0000-1000-8000-00805F9B34FB";

// True for empty text, so callers check the length first. The cast matters because isxdigit is
// undefined for negative char values.
bool allHex(std::string_view s) {
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Text of any other length or shape leaves text_ empty, which is what valid() tests. For example,
// "0000ffa0-0000-1000-8000-00805f9b34fb" ends as "FFA0", while the same base with "1234abcd" in
// front ends as "1234ABCD".
BleUuid::BleUuid(std::string_view text) {
    std::string t = upper(text);
    if ((t.size() == 4 || t.size() == 8) && allHex(t)) {
        text_ = t;
    } else if (t.size() == 32 && allHex(t)) {
        text_ = t.substr(0, 8) + "-" + t.substr(8, 4) + "-" + t.substr(12, 4) + "-" + t.substr(16, 4) + "-" + t.substr(20);
    } else if (t.size() == 36 && t[8] == '-' && t[13] == '-' && t[18] == '-' && t[23] == '-') {
        std::string digits = t.substr(0, 8) + t.substr(9, 4) + t.substr(14, 4) + t.substr(19, 4) + t.substr(24);
        if (allHex(digits)) text_ = t;
    }
    // On the Bluetooth base UUID: the short form.
    if (text_.size() == 36 && text_.compare(8, std::string::npos, kBaseSuffix) == 0)
        text_ = text_.compare(0, 4, "0000") == 0 ? text_.substr(4, 4) : text_.substr(0, 8);
}

// "FFA0" gives the two bytes FF A0. An invalid UUID gives no bytes.
fnd::Bytes BleUuid::data() const {
    std::string digits;
    for (char c : text_)
        if (c != '-') digits += c;
    return fnd::fromHex(digits).value_or(fnd::Bytes{});
}

// A code without its own text keeps its number and gets the general text, so callers can still
// compare codes.
BleError bleCentralError(int code) {
    const char* text = "Unknown error.";
    switch (code) {
        case kBleErrorInvalidParameters: text = "Invalid parameters."; break;
        case kBleErrorNotConnected: text = "Not connected."; break;
        case kBleErrorConnectionTimeout: text = "The link timed out."; break;
        case kBleErrorPeripheralDisconnected: text = "The peripheral ended the link."; break;
        case kBleErrorConnectionFailed: text = "The connection failed."; break;
        default: break;
    }
    return {BleError::Domain::Central, code, text};
}

// kBleAttUnlikelyError has no case because the default text is already its own.
BleError bleAttError(int code) {
    const char* text = "Unlikely error.";
    switch (code) {
        case kBleAttReadNotPermitted: text = "Read not permitted."; break;
        case kBleAttWriteNotPermitted: text = "Write not permitted."; break;
        case kBleAttRequestNotSupported: text = "Request not supported."; break;
        case kBleAttInvalidAttributeValueLength: text = "Invalid value length."; break;
        default: break;
    }
    return {BleError::Domain::Att, code, text};
}

}  // namespace dev
