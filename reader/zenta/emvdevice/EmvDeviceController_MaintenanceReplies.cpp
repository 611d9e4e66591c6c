// The replies that answer the device, data, key, printing and maintenance commands: each fills a callback
// record from the reply's tags and reports it 0.12 s later; the print pull, the batch pass-through and the
// master-key steps send their next command themselves.
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDeviceController_Reports.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

namespace {

// The same value as for status "00", so a reply without DF52 cannot be told from one that carries
// "00".
constexpr int kPrinterStatusAbsent = 183;
// Both setting tables below also hold 190 at index 1, so status "01" and an unknown status give
// the same value; only the extra error report tells them apart.
constexpr int kSettingStatusUnknown = 190;
constexpr char kTarvoExchange[] = "HostCmd_tarvoExchangeApdu_0x8234";

// The reply's tags, read by the value rules of this family.
class ReplyTags {
public:
    // Only a reference is kept, so an instance must not outlive the dictionary. The handlers use
    // it while they run and put the texts they need into the record that is reported later.
    explicit ReplyTags(const fnd::Dictionary& tlv) : tlv_(tlv) {}
    // Absent and empty are different cases: hex gives an empty text for both, so a handler that
    // cares must ask here first.
    bool has(std::string_view tag) const { return tlv_.find(tag) != nullptr; }
    // The tag's hex text; empty when absent.
    std::string hex(std::string_view tag) const { return tlv_[tag].stringValue(); }
    // DE-style status: "00" is YES; an absent tag gives `absent`.
    bool status(std::string_view tag, bool absent) const { return has(tag) ? hex(tag) == "00" : absent; }
    // The two number readers differ in base: the text "10" is 16 here and 10 in intDecimal. Which
    // one fits depends on the tag, so they must not be swapped.
    int intHex(std::string_view tag) const { return int(GA_DataConversions::hexStringToInt(hex(tag))); }
    int intDecimal(std::string_view tag) const { return fnd::text::intValue(hex(tag)); }
    // Writes the tag's hex text under `key` when the tag is present.
    void copy(fnd::Dictionary& out, std::string_view tag, std::string key) const {
        // An absent tag leaves the key out of the record altogether, so the receiver can tell "not
        // sent" from an empty value.
        if (has(tag)) out.set(std::move(key), hex(tag));
    }
    void copyStatus(fnd::Dictionary& out, std::string_view tag = "DE") const {
        // The presence check comes first, so the false passed for an absent tag is never used.
        // Anything other than "00", such as "01", is stored as false.
        if (has(tag)) out.set(kKey_Wrapper_BoolStatus1, status(tag, false));
    }
    void copyDecimal(fnd::Dictionary& out, std::string_view tag, std::string key) const {
        if (has(tag)) out.set(std::move(key), intDecimal(tag));
    }

private:
    const fnd::Dictionary& tlv_;
};

using C = EmvDeviceController;
constexpr double kReportDelay = 0.12;

// The record is taken by value, so a handler can pass the same one to two reports, as the print
// mode reply does.
void later(C& core, const char* selector, EmvDeviceReports::Report report, fnd::Dictionary record) {
    EmvDeviceReports::reportAfterDelay(core, selector, report, std::move(record), kReportDelay);
}

// The DF822D status text with its DF827C detail.
std::string df822dMessage(const C& core, const ReplyTags& tags) {
    // Without DF827C the detail stays unset and is not passed as an empty text, which keeps the
    // two cases apart for the lookup.
    std::optional<std::string> additional;
    if (tags.has("DF827C")) additional = tags.hex("DF827C");
    return core.getStringTagValue_DF822D_InvalidInputErrorStatus(tags.hex("DF822D"), additional);
}

// Printer status of DF52: "00" 183 ... "03" 186, other 187, absent 183.
int printerStatus(const EmvDeviceController& core, const ReplyTags& tags) {
    return tags.has("DF52") ? core.getPrinterStatus_DF52(tags.hex("DF52")) : kPrinterStatusAbsent;
}

}  // namespace

// --- Device information and presence ---

void EmvDeviceController::DeviceResult_GetDeviceInfo_0x0001(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    // One reply serves three kinds of request and does not say which one it answers. The sender
    // left the kind in the command data, and the branches below go by that text.
    auto data = cmdTempData();
    const std::string type = data->allCommandData(kKey_AllCommandData_getDeviceInfoType).stringValue();
    // The kind is cleared as soon as it is read, so a later reply that nobody asked for is not
    // taken for an answer to this request.
    data->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "");
    fnd::Dictionary record;
    if (type == "isDeviceHere") {
        // That the reader answered at all is the result, so the tags are not looked at.
        record.set(kKey_Wrapper_BoolStatus1, true);
        later(*this, "PS_onReturnDeviceHere:", &C::PS_onReturnDeviceHere, record);
    } else if (type == "getDeviceInfo") {
        record.set(kKey_Wrapper_DictData, Utility_getDeviceInfoDict(tlv));
        later(*this, "PS_onReturnDeviceInfo:", &C::PS_onReturnDeviceInfo, record);
    } else if (type == "getDeviceInfo_OTA") {
        const fnd::Dictionary info = Utility_getDeviceInfoDict(tlv);
        // The updater is called at once and not after the usual delay. The cast gives null when
        // there is no updater or when it lacks this capability, and the reply is then dropped.
        if (auto* ota = dynamic_cast<EmvDevice_OTAControllerCapability*>(data->OTAController().get()))
            ota->receiveOTAResponse(fnd::Dictionary{{"deviceInfoDict", info}, {"isTlvCommandFormat", true}});
    } else {
        // With no known kind the callback is still made, but with an empty record that holds no
        // device dictionary.
        later(*this, "PS_onReturnDeviceInfo:", &C::PS_onReturnDeviceInfo, record);
    }
}

// --- Simple results ---

void EmvDeviceController::DeviceResult_GetKsn_0x0239(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    // Only the tags that came are entered, so the dictionary may hold some of the six names or
    // none; the callback is made either way.
    const ReplyTags tags(tlv);
    fnd::Dictionary ksn;
    tags.copy(ksn, "DF05", "pinKsn");
    tags.copy(ksn, "DF06", "emvKsn");
    tags.copy(ksn, "DF07", "trackKsn");
    tags.copy(ksn, "DF08", "macKsn");
    tags.copy(ksn, "DF31", "csn");
    tags.copy(ksn, "D8", "uid");
    later(*this, "PS_onReturnKsn:", &C::PS_onReturnKsn, fnd::Dictionary{{kKey_Wrapper_DictData, ksn}});
}

void EmvDeviceController::DeviceResult_GetEmvCardBalance_0x0276(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    // Here the text is stored even if DF7E is absent: the receiver then finds an empty string and
    // not a missing key.
    later(*this, "PS_onReturnEmvCardBalance:", &C::PS_onReturnEmvCardBalance,
          fnd::Dictionary{{kKey_Wrapper_StringData1, ReplyTags(tlv).hex("DF7E")}});
}

void EmvDeviceController::DeviceResult_APDU_PowerOnIcc_0x0251(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    fnd::Dictionary record;
    tags.copyStatus(record);
    // DF42 is decimal text, so "12" gives 12 and not 18.
    tags.copyDecimal(record, "DF42", kKey_Wrapper_IntValue1);
    // The KSN first and the ATR second, as every other reporter of this result orders them.
    tags.copy(record, "DF06", kKey_Wrapper_StringData1);
    tags.copy(record, "DF13", kKey_Wrapper_StringData2);
    tags.copy(record, "CD", kKey_Wrapper_EncryptionMethod);
    later(*this, "PS_onReturnPowerOnIccResult:", &C::PS_onReturnPowerOnIccResult, record);
}

void EmvDeviceController::DeviceResult_APDU_PowerOffIcc_0x0253(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    fnd::Dictionary record;
    ReplyTags(tlv).copyStatus(record);
    later(*this, "PS_onReturnPowerOffIccResult:", &C::PS_onReturnPowerOffIccResult, record);
}

void EmvDeviceController::DeviceResult_APDU_ExchangeCommand_0x0255(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    fnd::Dictionary record;
    tags.copyStatus(record);
    tags.copy(record, "DF15", kKey_Wrapper_StringData1);
    // Like DF42, DF43 is read as decimal: "20" gives 20, not 32.
    tags.copyDecimal(record, "DF43", kKey_Wrapper_IntValue1);
    later(*this, "PS_onReturnApduResult:", &C::PS_onReturnApduResult, record);
}

void EmvDeviceController::DeviceResult_NFC_PowerOnNfc_0x0261(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    fnd::Dictionary record;
    tags.copyStatus(record);
    tags.copyDecimal(record, "DF42", kKey_Wrapper_IntValue1);
    // The order is the reverse of the ICC power-on: there DF06 is the first string, here it is the
    // second and DF16 comes first. Code shared by the two callbacks must allow for that.
    tags.copy(record, "DF16", kKey_Wrapper_StringData1);
    tags.copy(record, "DF06", kKey_Wrapper_StringData2);
    later(*this, "PS_onReturnPowerOnNfcResult:", &C::PS_onReturnPowerOnNfcResult, record);
}

void EmvDeviceController::DeviceResult_NFC_PowerOffNfc_0x0263(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    fnd::Dictionary record;
    ReplyTags(tlv).copyStatus(record);
    later(*this, "PS_onReturnPowerOffNfcResult:", &C::PS_onReturnPowerOffNfcResult, record);
}

// Same shape as the ICC exchange, with the response data taken from DF18 in place of DF15.
void EmvDeviceController::DeviceResult_NFC_ExchangeCommand_0x0265(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    fnd::Dictionary record;
    tags.copyStatus(record);
    tags.copy(record, "DF18", kKey_Wrapper_StringData1);
    tags.copyDecimal(record, "DF43", kKey_Wrapper_IntValue1);
    later(*this, "PS_onReturnNfcDataResult:", &C::PS_onReturnNfcDataResult, record);
}

// --- Encryption by the reader ---

void EmvDeviceController::DeviceResult_EncryptPin_0x0237(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    // CE and DF05 are reported twice, by name in the dictionary and as the two plain strings of
    // the record. A change to one form has to be made in the other too.
    fnd::Dictionary result;
    tags.copy(result, "CE", "epb");
    tags.copy(result, "DF05", "ksn");
    tags.copy(result, "DF5C", "encWorkingKey");
    tags.copy(result, "CA", "randomNumber");
    if (tags.has("DF822D")) result.set("errorMessage", df822dMessage(*this, tags));
    fnd::Dictionary record{{kKey_Wrapper_DictData, result}};
    tags.copy(record, "CE", kKey_Wrapper_StringData1);
    tags.copy(record, "DF05", kKey_Wrapper_StringData2);
    later(*this, "PS_onReturnEncryptPinResult:", &C::PS_onReturnEncryptPinResult, record);
}

void EmvDeviceController::DeviceResult_EncryptData_0x0112(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    fnd::Dictionary result;
    fnd::Dictionary record;
    // Without DE the record has neither isSuccess nor the boolean status, so the receiver can see
    // that no status was sent. The error text is looked up only together with DE.
    if (tags.has("DE")) {
        result.set("isSuccess", tags.status("DE", false));
        tags.copyStatus(record);
        if (tags.has("DF822D")) result.set("errorMessage", df822dMessage(*this, tags));
    }
    tags.copy(result, "DF1F", "encData");
    tags.copy(record, "DF1F", kKey_Wrapper_StringData1);
    tags.copy(result, "DF06", "ksn");
    tags.copy(record, "DF06", kKey_Wrapper_StringData2);
    tags.copy(result, "DF0B", "mac");
    tags.copy(result, "CA", "randomNumber");
    // The dictionary goes into the record after its last entry has been filled in.
    record.set(kKey_Wrapper_DictData, result);
    later(*this, "PS_onReturnEncryptDataResult:", &C::PS_onReturnEncryptDataResult, record);
}

void EmvDeviceController::DeviceAck_HostRequestEnableBluetooth_0x0033(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    // An acknowledgement without DE counts as success.
    const fnd::Dictionary record{{kKey_Wrapper_BoolStatus1, ReplyTags(tlv).status("DE", true)}};
    // The reply does not tell which way the switch went; the flag stored by
    // enableBluetoothByAudio_Internal before sending decides which callback is made.
    if (cmdTempData()->isEnableBluetoothByAudio())
        later(*this, "PS_onReturnEnableBluetoothByAudioResult:", &C::PS_onReturnEnableBluetoothByAudioResult, record);
    else
        later(*this, "PS_onReturnDisableBluetoothByAudioResult:", &C::PS_onReturnDisableBluetoothByAudioResult, record);
}

// --- CAPK and EMV reports ---

void EmvDeviceController::DeviceResult_CAPK_getCAPKList_0x0281(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& data) {
    // The key list is parsed from the raw body as hex text, not from the tags. The key detail, key
    // location and report list replies work in the same way.
    later(*this, "PS_onReturnCAPKList:", &C::PS_onReturnCAPKList,
          fnd::Dictionary{{kKey_Wrapper_ArrayData1, CAPKUtility_getCAPKListArray(fnd::toHex(data))}});
}

void EmvDeviceController::DeviceResult_CAPK_getCAPKDetail_0x0283(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& data) {
    // A reply without a key reports no record object.
    fnd::Dictionary record;
    if (auto capk = CAPKUtility_getCAPKListDetailObject(fnd::toHex(data))) record.set(kKey_Wrapper_NSObject, capk);
    later(*this, "PS_onReturnCAPKDetail:", &C::PS_onReturnCAPKDetail, record);
}

void EmvDeviceController::DeviceResult_CAPK_findCAPKLocation_0x0285(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& data) {
    later(*this, "PS_onReturnCAPKLocation:", &C::PS_onReturnCAPKLocation,
          fnd::Dictionary{{kKey_Wrapper_StringData1, CAPKUtility_findCAPKLocationString(fnd::toHex(data))}});
}

// Unlike the other key replies this one is read by its tags, and a missing DE means the update
// succeeded.
void EmvDeviceController::DeviceResult_CAPK_updateCAPK_0x0287(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    later(*this, "PS_onReturnUpdateCAPKResult:", &C::PS_onReturnUpdateCAPKResult,
          fnd::Dictionary{{kKey_Wrapper_BoolStatus1, ReplyTags(tlv).status("DE", true)}});
}

void EmvDeviceController::DeviceResult_CAPK_getEmvReportList_0x0289(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& data) {
    later(*this, "PS_onReturnEmvReportList:", &C::PS_onReturnEmvReportList,
          fnd::Dictionary{{kKey_Wrapper_DictData, EmvReportUtility_getEmvReportDict(fnd::toHex(data))}});
}

void EmvDeviceController::DeviceResult_CAPK_getEmvReport_0x028B(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& data) {
    // The report is handed on as the hex text of the whole body, without being parsed.
    later(*this, "PS_onReturnEmvReport:", &C::PS_onReturnEmvReport, fnd::Dictionary{{kKey_Wrapper_StringData1, fnd::toHex(data)}});
}

// --- Card data, logs and the phone number ---

void EmvDeviceController::DeviceResult_GetEmvCardData_0x0230(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const std::string cardData = ReplyTags(tlv).hex("DF46");
    // Requests for the card data and for the card number share this reply, and the flag left in
    // the command data tells them apart. For the data request DF46 is passed on unchanged.
    if (!cmdTempData()->allCommandData(kKey_AllCommandData_IsGetEmvCardNumber).boolValue()) {
        later(*this, "PS_onReturnEmvCardDataResult:", &C::PS_onReturnEmvCardDataResult,
              fnd::Dictionary{{kKey_Wrapper_StringData1, cardData}});
        return;
    }
    // The value of DF46 is itself a TLV string, so it is parsed once more to get at C4.
    std::string number = GA_DataConversions::convertTlvHexStringToDict(cardData)["C4"].stringValue();
    // Hex text comes in whole bytes, so a number with an odd count of digits ends in a filler F:
    // "12345F" becomes "12345". Only one F is taken off, and a text shorter than one byte is left
    // as it is.
    if (number.size() >= 2 && number.back() == 'F') number.pop_back();
    later(*this, "PS_onReturnEmvCardNumber:", &C::PS_onReturnEmvCardNumber, fnd::Dictionary{{kKey_Wrapper_StringData1, number}});
}

// The log arrives as a run of replies with one entry each, gathered in the command data. A reply
// with an empty or absent DF7F closes the run, and only then is the list reported; if it is the
// first reply, the list holds whatever the command data held before.
void EmvDeviceController::collectEmvLogRecord(const std::string& replyName, const fnd::Dictionary& tlv, bool isLoadLog) {
    auto data = cmdTempData();
    const std::string entry = ReplyTags(tlv).hex("DF7F");
    fnd::Array log = data->emvTransactionLogResultArray();
    if (!entry.empty()) {
        // One record per reply; the next is awaited for 5 s.
        log.push_back(entry);
        data->setEmvTransactionLogResultArray(std::move(log));
        // The timer is started again for each entry, so the 5 s limit the gap between two replies
        // and not the length of the whole log.
        startNewTimer(5.0, 0, false, replyName);
        return;
    }
    const fnd::Dictionary record{{kKey_Wrapper_ArrayData1, log}};
    // The two logs are collected alike; the flag only chooses the callback.
    if (isLoadLog) later(*this, "PS_onReturnEmvLoadLog:", &C::PS_onReturnEmvLoadLog, record);
    else later(*this, "PS_onReturnEmvTransactionLog:", &C::PS_onReturnEmvTransactionLog, record);
}

void EmvDeviceController::DeviceResult_GetEmvTransactionLog_0x027A(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    collectEmvLogRecord("DeviceResult_GetEmvTransactionLog_0x027A", tlv, false);
}

void EmvDeviceController::DeviceResult_GetEmvLoadLog_0x027E(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    collectEmvLogRecord("DeviceResult_GetEmvLoadLog_0x027E", tlv, true);
}

void EmvDeviceController::DeviceResult_GetPhoneNumber_0x023C(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    // The values 0 to 4 map to 193 to 197, so "00" gives 193 and "04" gives 197. An absent tag
    // becomes -1 and, like "05" or above, falls back to 196, the value that "03" also gives.
    const int status = tags.has("DF56") ? tags.intHex("DF56") : -1;
    fnd::Dictionary record{{kKey_Wrapper_EnumValue1, status >= 0 && status <= 4 ? 193 + status : 196}};
    if (tags.has("DF2D")) {
        // Each ASCII digit byte 3x gives its digit x: the characters at the odd positions.
        const std::string hex = tags.hex("DF2D");
        std::string digits;
        // For "313233" the loop visits indexes 1, 3 and 5 and yields "123". This holds for digit
        // bytes only: a byte such as 2A would add the character A.
        for (size_t i = 1; i < hex.size(); i += 2) digits.push_back(hex[i]);
        record.set(kKey_Wrapper_StringData1, digits);
    }
    later(*this, "PS_onReturnPhoneNumber:", &C::PS_onReturnPhoneNumber, record);
}

// --- Keys ---

namespace {
// Shared by the key injection and key exchange replies. A missing DE counts as success, and "data"
// is entered even when DF827E is absent, then as an empty text.
fnd::Dictionary keyResultRecord(const ReplyTags& tags) {
    fnd::Dictionary result{{"data", tags.hex("DF827E")}};
    // DF827F carries its message as hex of ASCII characters, for instance "4641494C" for "FAIL".
    // The message is added whenever it is not empty, whatever the status says.
    const std::string message = GA_DataConversions::hexStringToAscii(tags.hex("DF827F"));
    if (!message.empty()) result.set("errorMessage", message);
    return fnd::Dictionary{{kKey_Wrapper_BoolStatus1, tags.status("DE", true)}, {kKey_Wrapper_DictData, result}};
}
}  // namespace

void EmvDeviceController::DeviceResult_InjectKey_0x0037(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    later(*this, "PS_onReturnInjectMasterKeyResult:", &C::PS_onReturnInjectMasterKeyResult, keyResultRecord(ReplyTags(tlv)));
}

void EmvDeviceController::DeviceResult_KeyExchange_0x0035(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    later(*this, "PS_onReturnKeyExchangeResult:", &C::PS_onReturnKeyExchangeResult, keyResultRecord(ReplyTags(tlv)));
}

void EmvDeviceController::DeviceResult_InjectSessionKey_0x0307(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    // A missing DE means failure here, the opposite of keyResultRecord.
    const bool ok = tags.status("DE", false);
    fnd::Dictionary result{{"isSuccess", ok}};
    // The text is given only when the reader really sent a failing status; without DE the result
    // is a plain false with no message.
    if (tags.has("DE") && !ok) result.set("errorMessage", "Failed to inject session key");
    later(*this, "PS_onReturnInjectSessionKeyResult:", &C::PS_onReturnInjectSessionKeyResult,
          fnd::Dictionary{{kKey_Wrapper_DictData, result}, {kKey_Wrapper_BoolStatus1, ok}});
}

// The four master-key replies form a chain: each success sends the next command, and a null `next`
// marks the last step. The application hears nothing of the steps in between, only the first
// failure or the final success.
void EmvDeviceController::masterKeyStepDone(const fnd::Bytes& data, void (EmvDeviceController::*next)(const fnd::Dictionary&),
                                            const char* failure) {
    auto scratch = cmdTempData();
    // The whole body must be the single byte 00. An empty body or a longer one such as 0000 counts
    // as a failure.
    const bool done = fnd::toHex(data) == "00";
    // The input dictionary feeds all the steps, so it has to survive until the last one. There it
    // is emptied whether the step succeeded or not.
    if (!next) scratch->setInjectMasterKeyInputDict({});
    if (done && next) {
        (this->*next)(scratch->injectMasterKeyInputDict());
        // No report is made here, because the reply to the command just sent will carry the chain
        // on.
        return;
    }
    later(*this, "PS_onReturnInjectMasterKeyResult:", &C::PS_onReturnInjectMasterKeyResult,
          fnd::Dictionary{{kKey_Wrapper_DictData, done ? fnd::Dictionary() : fnd::Dictionary{{"errorMessage", failure}}},
                          {kKey_Wrapper_BoolStatus1, done}});
}

// The chain runs TSK, TKEK, TCMACK and then the key bundle. The order is set only by the `next`
// method that each of these handlers passes.
void EmvDeviceController::DeviceResult_InjectMasterKey_SetTSK_0x0C33(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& data) {
    masterKeyStepDone(data, &C::injectMasterKey_SetTKEK_Internal, "Failed to set TSK.");
}
void EmvDeviceController::DeviceResult_InjectMasterKey_SetTKEK_0x0C37(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& data) {
    masterKeyStepDone(data, &C::injectMasterKey_SetTCMACK_Internal, "Failed to set TKEK.");
}
void EmvDeviceController::DeviceResult_InjectMasterKey_SetTCMACK_0x0C3B(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& data) {
    masterKeyStepDone(data, &C::injectMasterKey_InjectKeybundle_Internal, "Failed to set TCMACK.");
}
void EmvDeviceController::DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F(const fnd::Dictionary& /*tlv*/,
                                                                              const fnd::Bytes& data) {
    // Null makes this the end of the chain: a success is reported to the application and the
    // inputs are emptied.
    masterKeyStepDone(data, nullptr, "Failed to inject key bundle.");
}

// --- Terminal settings ---

namespace {
// The status value of a setting reply's status tag; an unknown status is reported as error 52 first.
int settingStatus(C& core, const ReplyTags& tags, const char* tag, const std::vector<int>& statuses) {
    // A reply without the status tag gives 190 quietly, with no error report.
    if (!tags.has(tag)) return kSettingStatusUnknown;
    const uint32_t value = GA_DataConversions::hexStringToInt(tags.hex(tag));
    // The value is used as an index into the table. With the four entries of the read reply "03"
    // gives 192, while "04" is outside and leads to the error. The value is unsigned, so this one
    // comparison covers the whole range.
    if (value < statuses.size()) return statuses[value];
    // The error does not replace the result: the caller goes on to report the setting result with
    // 190, so the application gets both callbacks.
    later(core, "PS_onError:", &C::PS_onError,
          makeErrorRecord(GlobalEmvEnum::ErrorType_UnknownCommandStatus,
                          fnd::format("ErrorType_UnknownCommandStatus %@(%@)", tag, tags.hex(tag))));
    return kSettingStatusUnknown;
}
}  // namespace

void EmvDeviceController::DeviceResult_ReadTerminalSetting_0x0271(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    // The position in this table is the reader's status code, so the order matters. Code "03"
    // means 192 here but 189 in the update table, where 192 has moved to "04".
    const int status = settingStatus(*this, tags, "DF54", {188, 190, 191, 192});
    later(*this, "PS_onReturnReadTerminalSettingResult:", &C::PS_onReturnReadTerminalSettingResult,
          fnd::Dictionary{{kKey_Wrapper_EnumValue1, status}, {kKey_Wrapper_StringData1, tags.hex("E0")}});
}

void EmvDeviceController::DeviceResult_UpdateTerminalSetting_0x0273(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const int status = settingStatus(*this, ReplyTags(tlv), "DF55", {188, 190, 191, 189, 192});
    later(*this, "PS_onReturnUpdateTerminalSettingResult:", &C::PS_onReturnUpdateTerminalSettingResult,
          fnd::Dictionary{{kKey_Wrapper_EnumValue1, status}});
}

// --- Pass-through APDU, single and batch ---

void EmvDeviceController::DeviceResult_tarvoExchangeApdu_0x0235(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    // The key of the batch command last sent decides how the reply is treated: no key means a
    // single exchange, which is reported directly.
    const ReplyTags tags(tlv);
    auto data = cmdTempData();
    fnd::Dictionary record;
    tags.copy(record, "DF2C", kKey_Wrapper_StringData1);
    const fnd::Value key = data->currKeyOfSentBatch();
    if (key.isNil()) {
        later(*this, "PS_onReturnTarvoExchangeApduResult:", &C::PS_onReturnTarvoExchangeApduResult, record);
        return;
    }
    // With a total of 3, the first and second replies make this 1 and 2 and cause another send;
    // the third makes it 3, which ends the batch and reports it.
    const int received = data->currNumOfReceicedBatch() + 1;
    data->setCurrNumOfReceicedBatch(received);
    fnd::Dictionary results = data->batchResponseResultDict();
    // The response is filed under the key of the command it answers. If DF2C is absent an empty
    // text is filed, so the key still shows up in the results.
    results.set(key.stringValue(), tags.hex("DF2C"));
    data->setBatchResponseResultDict(results);
    // The key is dropped before the next command goes out, so one reply uses up one key.
    data->setCurrKeyOfSentBatch(fnd::Value());
    if (received != data->totalNumberOfBatch()) {
        sendOneTarvoBatchApduCommand(kTarvoExchange);
        return;
    }
    record.set(kKey_Wrapper_DictData, results);
    // The batch data can be cleared ahead of the delayed report because the results are already in
    // the record. The record also carries the last response as its plain string, besides the
    // dictionary of all of them.
    data->clearTarvoBatchExApduTempData();
    later(*this, "PS_onReturnTarvoBatchExchangeApduResult:", &C::PS_onReturnTarvoBatchExchangeApduResult, record);
}

// --- Printing ---

void EmvDeviceController::DeviceAck_StartPrintMode_0x0109(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    // DF35 with "00" means the printing was cancelled, and this ends the handling: neither the
    // print result nor the prompt for the next print follows.
    if (tags.has("DF35") && tags.hex("DF35") == "00") {
        later(*this, "PS_onPrintDataCancelled:", &C::PS_onPrintDataCancelled, {});
        return;
    }
    const fnd::Dictionary record{{kKey_Wrapper_EnumValue1, printerStatus(*this, tags)}};
    // Two reports are made from the same record, the result first and then the notice that the
    // reader waits for a reprint or the next data.
    later(*this, "PS_onReturnPrintResult:", &C::PS_onReturnPrintResult, record);
    later(*this, "PS_onWaitingReprintOrPrintNext:", &C::PS_onWaitingReprintOrPrintNext, record);
}

// The reader pulls the print data block by block. Block 0 is a request to the application for the
// data; later blocks are served from the stored pieces without asking it again.
void EmvDeviceController::DeviceCmd_DeviceRequestPrintData_0x010A(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    auto data = cmdTempData();
    const bool reprint = tags.hex("DF1A") == "01";
    // Both numbers are hex text, so block "0A" is index 10.
    const int number = tags.intHex("DF1B");
    const int block = tags.intHex("DF8222");
    data->setPrinterCommandData("Printer_printDataNo", number);
    data->setPrinterCommandData("Printer_printDataBlockIndex", block);
    if (block == 0) {
        // On a reprint the old pieces are dropped, so that a later block cannot be served from
        // them before new data has been stored.
        if (reprint) data->setPrinterCommandData("Printer_xByteDataStringArray", fnd::Value());
        later(*this, "PS_onRequestPrintData:", &C::PS_onRequestPrintData,
              fnd::Dictionary{{kKey_Wrapper_IntValue1, number}, {kKey_Wrapper_BoolStatus1, reprint}});
        return;
    }
    const fnd::Value pieces = data->printerCommandData("Printer_xByteDataStringArray");
    // With 4 pieces the blocks 1 to 3 are valid and 4 is an error. The type check must come first,
    // because the entry holds no array after a reprint request has emptied it. This error is
    // reported at once, without the usual delay.
    if (!pieces.isArray() || size_t(block) >= pieces.count()) {
        PS_onError(makeErrorRecord(GlobalEmvEnum::ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: 010A index error"));
        return;
    }
    // The stored piece is hex text and is turned back into bytes for sending. The second number is
    // the index of the last piece, not the count: 3 for 4 pieces.
    sendPrintData_Internal(fnd::Dictionary{
        {kKey_Wrapper_NSDataData, GA_DataConversions::hexStringToBytes(pieces[size_t(block)].stringValue())},
        {kKey_Wrapper_IntValue1, block},
        {kKey_Wrapper_IntValue2, int(pieces.count()) - 1}});
}

void EmvDeviceController::DeviceCmd_PrintResult_0x010C(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    later(*this, "PS_onReturnPrintResult:", &C::PS_onReturnPrintResult,
          fnd::Dictionary{{kKey_Wrapper_EnumValue1, printerStatus(*this, ReplyTags(tlv))}});
}

void EmvDeviceController::DeviceCmd_PrintDataEnd_0x0118(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    const ReplyTags tags(tlv);
    // The print data is cleared before the tag is looked at, so it goes even when the reply has no
    // DF8216 and nothing is reported.
    clearPrintModeDict();
    if (!tags.has("DF8216")) return;
    // Here "01" stands for cancelled, whereas in the print mode acknowledgement it is "00" in
    // DF35. Any other value counts as a normal end.
    if (tags.hex("DF8216") == "01") later(*this, "PS_onPrintDataCancelled:", &C::PS_onPrintDataCancelled, {});
    else later(*this, "PS_onPrintDataEnd:", &C::PS_onPrintDataEnd, {});
}

// --- Firmware update data ---

void EmvDeviceController::DeviceResult_OTA_GenericCmd_0x0301(const fnd::Dictionary& tlv, const fnd::Bytes& /*data*/) {
    // The tags go to the updater unread and without the report delay. With no updater, or one
    // without this capability, the reply is dropped.
    if (auto* ota = dynamic_cast<EmvDevice_OTAControllerCapability*>(cmdTempData()->OTAController().get()))
        ota->receiveOTAResponse(fnd::Dictionary{{"otaDict_EmvDevice", tlv}, {"isTlvCommandFormat", true}});
}

}  // namespace zenta
