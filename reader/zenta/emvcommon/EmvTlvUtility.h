#pragma once
// Stateless helpers shared by the EMV device core and the legacy cores: the reader's tag names, the TLV
// item encoder of the core's commands, the device-information and encryption-method dictionaries, the CAPK
// and EMV report readers, the currency-character glyphs and the battery percentage of a voltage.
//
//   auto item = EmvTlvUtility::getTlvData("9F02", fnd::Value("000000000123"));   // 9F 02 06 00 .. 23
//   fnd::Dictionary info = EmvTlvUtility::Utility_getDeviceInfoDict(tlv);       // "firmwareVersion", ...
//
// Every reader value is taken as it comes: missing tags leave keys out, short values give defaults, and
// nothing here reports an error.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/CAPK.h"

namespace zenta {

inline constexpr char kKey_EncryptionMethod_EncryptionAlgorithm[] = "kKey_EncryptionMethod_EncryptionAlgorithm";
inline constexpr char kKey_EncryptionMethod_EncryptionMode[] = "kKey_EncryptionMethod_EncryptionMode";
inline constexpr char kKey_EncryptionMethod_PaddingMethod[] = "kKey_EncryptionMethod_PaddingMethod";
inline constexpr char kKey_EncryptionMethod_KeyManagement[] = "kKey_EncryptionMethod_KeyManagement";
inline constexpr char kKey_EncryptionMethod_TrackFormat[] = "kKey_EncryptionMethod_TrackFormat";
inline constexpr char kKey_EncryptionMethod_TrackEncoding[] = "kKey_EncryptionMethod_TrackEncoding";

namespace EmvTlvUtility {

// Tag id (hex text) of a tag name of the engine's tag table; empty when unknown.
std::string getTagIdByTagName(std::string_view tagName);
// The first name the tag table gives an id; empty when none.
std::string getTagNameByTagID(std::string_view tagID);
// The same dictionary keyed by tag name; an id without a name is keyed by the empty text.
fnd::Dictionary getTlvDictWithKeyName(const fnd::Dictionary& tlvByTagId);

// One TLV item for a hex-text or bytes value; nothing for any other value, a malformed tag or a value
// longer than two length bytes can carry. Lengths: up to 126 one byte, 128 to 255 "81 n", 127 and from
// 256 on "82 hi lo". A hex text of odd length loses its last digit.
std::optional<fnd::Bytes> getTlvData(std::string_view tagID, const fnd::Value& value);

// The device-information dictionary of a device-information reply's TLV dictionary.
fnd::Dictionary Utility_getDeviceInfoDict(const fnd::Dictionary& tlv);
// The six GlobalEmvEnum values of an encryption-method bit string ("0"/"1", most significant first); a
// string shorter than 12 counts its missing bits as 0.
fnd::Dictionary getEncryptionMethodDict(std::string_view bits);
// Back to four hex digits.
std::string getEncryptionMethodTlv(const fnd::Dictionary& encryptionMethod);

// CAPK list, detail and location replies (TLV hex text), in the reader's order.
fnd::Array CAPKUtility_getCAPKListArray(std::string_view tlvHex);
std::shared_ptr<CAPK> CAPKUtility_getCAPKListDetailObject(std::string_view tlvHex);
std::string CAPKUtility_findCAPKLocationString(std::string_view tlvHex);
// Application index (DF24) to AID (9F06) of an EMV report list reply; a later index replaces an earlier one.
fnd::Dictionary EmvReportUtility_getEmvReportDict(std::string_view tlvHex);

// 32 hex digits of the 8x16 glyph of currency character 0 to 38; "NotFound" otherwise.
std::string getCurrencyCharacterHexString(int index);

// Percentage (decimal text) of a battery voltage (decimal text, volts); "0" for a text that is no number.
std::string batteryVoltageToPercentage(std::string_view voltage);

}  // namespace EmvTlvUtility
}  // namespace zenta
