// The core's TLV, device-information, CAPK and glyph utilities, which the legacy cores reach through the
// shared controller; the work is done by the stateless helpers they share.
#include "reader/zenta/emvcommon/EmvTlvUtility.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

// The lookup runs in a static helper and reads no controller state, so the answer depends on the
// argument alone. A change to the lookup belongs in EmvTlvUtility, where direct callers of the
// helper get it too.
std::string EmvDeviceController::getTagIdByTagName(const std::string& tagName) const {
    return EmvTlvUtility::getTagIdByTagName(tagName);
}
std::string EmvDeviceController::getTagNameByTagID(const std::string& tagID) const {
    return EmvTlvUtility::getTagNameByTagID(tagID);
}
fnd::Dictionary EmvDeviceController::getTlvDictWithKeyName(const fnd::Dictionary& tlvByTagId) const {
    return EmvTlvUtility::getTlvDictWithKeyName(tlvByTagId);
}
// The optional passes through as the helper returns it, so a caller must test it before using the
// bytes.
std::optional<fnd::Bytes> EmvDeviceController::getTlvData(const std::string& tagID, const fnd::Value& value) const {
    return EmvTlvUtility::getTlvData(tagID, value);
}
fnd::Dictionary EmvDeviceController::Utility_getDeviceInfoDict(const fnd::Dictionary& tlv) const {
    return EmvTlvUtility::Utility_getDeviceInfoDict(tlv);
}
fnd::Dictionary EmvDeviceController::getEncryptionMethodDict(const std::string& bits) const {
    return EmvTlvUtility::getEncryptionMethodDict(bits);
}
// Takes a dictionary and gives a string, the other way round from getEncryptionMethodDict, which
// takes a string of bits.
std::string EmvDeviceController::getEncryptionMethodTlv(const fnd::Dictionary& encryptionMethod) const {
    return EmvTlvUtility::getEncryptionMethodTlv(encryptionMethod);
}
fnd::Array EmvDeviceController::CAPKUtility_getCAPKListArray(const std::string& tlvHex) const {
    return EmvTlvUtility::CAPKUtility_getCAPKListArray(tlvHex);
}
// The pointer is handed on without a null check here, and the caller shares ownership of the
// object it gets.
std::shared_ptr<CAPK> EmvDeviceController::CAPKUtility_getCAPKListDetailObject(const std::string& tlvHex) const {
    return EmvTlvUtility::CAPKUtility_getCAPKListDetailObject(tlvHex);
}
std::string EmvDeviceController::CAPKUtility_findCAPKLocationString(const std::string& tlvHex) const {
    return EmvTlvUtility::CAPKUtility_findCAPKLocationString(tlvHex);
}
fnd::Dictionary EmvDeviceController::EmvReportUtility_getEmvReportDict(const std::string& tlvHex) const {
    return EmvTlvUtility::EmvReportUtility_getEmvReportDict(tlvHex);
}
// The index is not range-checked at this level; whatever the helper does with an unknown index is
// what the caller sees.
std::string EmvDeviceController::getCurrencyCharacterHexString(int index) const {
    return EmvTlvUtility::getCurrencyCharacterHexString(index);
}

}  // namespace zenta
