// Commands that ask the reader about itself and the card outside a payment, and manage keys and terminal
// settings: device information and presence, key serial numbers, chip-card data, balance and logs, PIN
// and data encryption, session keys, the session-token check and the terminal settings.
#include "platform/foundation/Log.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDevice_CommandInput.h"
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

using EmvDevice_CommandInput::has;

namespace {

// Each command name is used twice: isAllowToSendCommand takes it to decide whether the command may
// go out, and sendTlvCommand takes it to send the command. Both calls in a method must use the
// same constant, or the check would cover a different command from the one sent.
constexpr char kGetDeviceInfo[] = "HostCmd_GetDeviceInfo_0x8000";
constexpr char kPresenceProbe[] = "HostCmd_IsDeviceHere_Freq_9000and5000";
constexpr char kGetKsn[] = "HostCmd_GetKsn_0x8238";
constexpr char kGetEmvCardData[] = "HostCmd_GetEmvCardData_0x822E";
constexpr char kGetEmvCardBalance[] = "HostCmd_GetEmvCardBalance_0x8274";
constexpr char kGetEmvTransactionLog[] = "HostCmd_GetEmvTransactionLog_0x8278";
constexpr char kGetEmvLoadLog[] = "HostCmd_GetEmvLoadLog_0x827C";
constexpr char kEncryptPin[] = "HostCmd_EncryptPin_0x8236";
constexpr char kEncryptData[] = "HostCmd_EncryptData_0x810E";
constexpr char kInjectSessionKey[] = "HostCmd_InjectSessionKey_0x8306";
constexpr char kVerifySessionToken[] = "HostCmd_VerifySessionToken_0x802E";
constexpr char kReadTerminalSetting[] = "HostCmd_ReadTerminalSetting_0x8270";
constexpr char kUpdateTerminalSetting[] = "HostCmd_UpdateTerminalSetting_0x8272";
// Hex tags run together with no separators, sent as the value of DF0A. BER-TLV rules make the list
// splittable: D3 stands alone because its low five bits are not all set, DF05 takes a second byte
// because those of DF are, and DF8239 takes a third because 82 has its high bit set. A dropped
// digit would shift every tag after it.
constexpr char kDeviceInfoTags[] =
    "D3D4D6D7D8D9DADBDF05DF06DF07DF08DF12DF31DF5EDF5DDF3FDF40DF0FDF10DF11DF25DF8239DF8237";
// A subset of kDeviceInfoTags in the same unseparated form, so a key serial number query asks for
// less than a full device information query.
constexpr char kKsnTags[] = "DF05DF06DF07DF08DF31D8";
// Counted in hex digits, two to a byte, so 240 digits are the 120 bytes named in the error text of
// updateTerminalSetting_Internal.
constexpr size_t kMaxTerminalSettingHex = 240;

// Takes the text by value, so the caller's string keeps its spaces. Only the space character goes:
// "12 34" becomes "1234", while tabs and line breaks stay and still count in later length and
// digit checks.
std::string withoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

// DF23 and DF60 (and DF64 when asked) of the chip-card queries, each when given.
fnd::Bytes cardQueryPayload(const fnd::Dictionary& input, bool withSelectTimeout) {
    EmvDevice_TlvPayload payload;
    // Testing for the key first keeps "not given" apart from "false": false sends DF23 with 00, a
    // missing key sends no DF23 at all.
    if (has(input, "autoSelectApplication")) payload.addByte("DF23", input["autoSelectApplication"].boolValue() ? 0x01 : 0x00);
    if (has(input, "checkCardTimeout")) payload.addDecimal("DF60", input["checkCardTimeout"].intValue(), 4);
    // The card data query passes false here, so a selectApplicationTimeout in its input is
    // ignored. The balance and log queries pass true.
    if (withSelectTimeout && has(input, "selectApplicationTimeout"))
        payload.addDecimal("DF64", input["selectApplicationTimeout"].intValue(), 4);
    return payload.take();
}

}  // namespace

// --- Device information and presence ---

void EmvDeviceController::getDeviceInfo() {
    // getDeviceInfo_Internal has no parameter for the kind of request and reads it back from this
    // shared entry, so it must be written before the call. isDeviceHere writes the same entry, and
    // without this line its value could still be in place.
    cmdTempData()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "getDeviceInfo");
    getDeviceInfo_Internal();
}

void EmvDeviceController::isDeviceHere() {
    cmdTempData()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "isDeviceHere");
    getDeviceInfo_Internal();
}

// Only the ChipSwipe0 branch acts on the stored type, and a type it does not know sends nothing
// there. The other two formats send the same device information request for a presence check as
// for a full query.
void EmvDeviceController::getDeviceInfo_Internal() {
    // Runs ahead of the permission check, so it takes effect even when the command is then
    // refused.
    testStateWithTimer();
    // The pattern of the commands here: when the check says no, the method returns before any
    // input is checked or anything is sent, and adds no error report of its own.
    if (!isAllowToSendCommand(kGetDeviceInfo, "getDeviceInfo_Internal", {})) return;
    const std::string type = cmdTempData()->allCommandData(kKey_AllCommandData_getDeviceInfoType).stringValue();
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            // A null controller skips the call quietly: nothing is sent and no error is reported
            // from here. The other controller branches behave the same way.
            if (auto core = chipSwipe0Controller()) {
                if (type == "isDeviceHere") core->isDeviceHere();
                else if (type == "getDeviceInfo" || type == "getDeviceInfo_OTA") core->getDeviceInfo();
            }
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->getDeviceInfo();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendTlvCommand(kGetDeviceInfo, EmvDevice_TlvPayload().addHex("DF0A", kDeviceInfoTags).take());
            break;
        default:
            break;
    }
}

// A presence check with its own command and an empty payload. It leaves the stored device
// information type alone, and with any format but TLV it neither sends nor reports anything.
void EmvDeviceController::isDeviceHere2() {
    if (!isAllowToSendCommand(kPresenceProbe, "isDeviceHere2", {})) return;
    if (getApiCoreFormat() == ApiCoreFormat_TlvCommandFormat) sendTlvCommand(kPresenceProbe, {});
}

void EmvDeviceController::getKsn() {
    if (!isAllowToSendCommand(kGetKsn, "getKsn", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->getKsn();
            break;
        case ApiCoreFormat_ZazuDad0:
            // The old ZazuDad firmware reports its key serial numbers with the device information.
            if (auto core = zazuDad0Controller()) core->getDeviceInfo();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendTlvCommand(kGetKsn, EmvDevice_TlvPayload().addHex("DF0A", kKsnTags).take());
            break;
        default:
            break;
    }
}

// --- Chip card data, number, balance and logs ---

void EmvDeviceController::getEmvCardData(const fnd::Dictionary& input) {
    // Cleared explicitly because getEmvCardNumber sets the same flag to true. A leftover true
    // would make the ChipSwipe0 branch fetch the card number instead of the card data. The flag
    // changes even if the command is then refused.
    cmdTempData()->setAllCommandData(kKey_AllCommandData_IsGetEmvCardNumber, false);
    getEmvCardData_Internal(input);
}

void EmvDeviceController::getEmvCardNumber(const fnd::Dictionary& input) {
    cmdTempData()->setAllCommandData(kKey_AllCommandData_IsGetEmvCardNumber, true);
    getEmvCardData_Internal(input);
}

// The card number flag matters only to ChipSwipe0, which has a separate call for each request. The
// other formats send one card data query for both, and only the TLV format uses the input options.
void EmvDeviceController::getEmvCardData_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kGetEmvCardData, "getEmvCardData_Internal:", input)) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) {
                if (cmdTempData()->allCommandData(kKey_AllCommandData_IsGetEmvCardNumber).boolValue()) core->getEmvCardNumber();
                else core->getEmvCardData();
            }
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->getEmvCardData();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendTlvCommand(kGetEmvCardData, cardQueryPayload(input, false));
            break;
        default:
            break;
    }
}


void EmvDeviceController::getEmvCardBalance(const fnd::Dictionary& input) { getEmvCardBalance_Internal(input); }
void EmvDeviceController::getEmvTransactionLog(const fnd::Dictionary& input) { getEmvTransactionLog_Internal(input); }
void EmvDeviceController::getEmvLoadLog(const fnd::Dictionary& input) { getEmvLoadLog_Internal(input); }

void EmvDeviceController::getEmvCardBalance_Internal(const fnd::Dictionary& input) {
    sendCardRecordQuery(kGetEmvCardBalance, "getEmvCardBalance_Internal:", input, false);
}
void EmvDeviceController::getEmvTransactionLog_Internal(const fnd::Dictionary& input) {
    sendCardRecordQuery(kGetEmvTransactionLog, "getEmvTransactionLog_Internal:", input, true);
}
void EmvDeviceController::getEmvLoadLog_Internal(const fnd::Dictionary& input) {
    sendCardRecordQuery(kGetEmvLoadLog, "getEmvLoadLog_Internal:", input, true);
}

// Shared path of the balance, transaction log and load log queries, which differ only in command
// name and isLog. The permission check comes first, so a refused call returns without the "not
// available" error that ChipSwipe0 and ZazuDad0 otherwise get.
void EmvDeviceController::sendCardRecordQuery(const std::string& cmdName, const std::string& functionName,
                                              const fnd::Dictionary& input, bool isLog) {
    if (!isAllowToSendCommand(cmdName, functionName, input)) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
        case ApiCoreFormat_ZazuDad0:
            reportError(GlobalEmvEnum::ErrorType_CommandNotAvailable,
                        "GlobalEmvEnum_ErrorType_CommandNotAvailable: Firmware do not support this function.");
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // Both log queries empty this one array before sending, so entries from an earlier
            // query cannot mix with the new ones. As this follows the permission check, a refused
            // call keeps the earlier entries. The balance query leaves the array untouched.
            if (isLog) cmdTempData()->setEmvTransactionLogResultArray({});
            sendTlvCommand(cmdName, cardQueryPayload(input, true));
            break;
        default:
            break;
    }
}

// --- PIN and data encryption ---

void EmvDeviceController::encryptPin(const fnd::Dictionary& input) { encryptPin_Internal(input); }

// Passes only these two values on, so on the TLV format the payload holds just DF28 and DF03,
// without the optional random number and key tags.
void EmvDeviceController::encryptPin(const std::string& pin, const std::string& pan) {
    encryptPin_Internal(fnd::Dictionary{{"pin", pin}, {"pan", pan}});
}

// Checks the PIN's characters, then its length, then the PAN's characters, and reports only the
// first failure. The PAN's length is not checked. ZazuDad0 has no branch here, so valid input on
// that format sends nothing and reports nothing.
void EmvDeviceController::encryptPin_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kEncryptPin, "encryptPin_Internal:", input)) return;
    // Not const, unlike the PAN, because wipe changes it at the end. Spaces go before the checks,
    // so "12 34" counts as four digits and passes the length test.
    std::string pin = withoutSpaces(input["pin"].stringValue());
    const std::string pan = withoutSpaces(input["pan"].stringValue());
    // The failures form an else-if chain instead of returning early, so that each of them still
    // reaches the wipe at the end. A new check should join the chain, not return.
    if (!EmvDevice_CommandInput::isDigits(pin)) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid PIN format.");
    } else if (pin.size() < 4 || pin.size() > 12) {
        // Both limits are inclusive: 4 and 12 digits pass, 3 and 13 end here.
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid PIN length.");
    } else if (!EmvDevice_CommandInput::isDigits(pan)) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid PAN format.");
    } else {
        switch (getApiCoreFormat()) {
            case ApiCoreFormat_ChipSwipe0:
                if (auto core = chipSwipe0Controller()) core->encryptPin(pin, pan);
                break;
            case ApiCoreFormat_TlvCommandFormat: {
                EmvDevice_TlvPayload payload;
                payload.add("DF28", EmvDevice_CommandInput::digitBytes(pin));
                payload.add("DF03", fnd::bytesOf(pan));
                // Tested by content, so an empty random number adds no CA tag.
                if (!input["randomNumber"].stringValue().empty()) payload.addValue("CA", input["randomNumber"]);
                // Each key is independent: giving only encDataKey adds DF8255 and leaves out the
                // other two tags. Naming std::pair on the first entry fixes the element type for
                // the plain braces after it.
                for (const auto& [key, tag] : {std::pair{"encPinKey", "DF8254"}, {"encDataKey", "DF8255"}, {"encMacKey", "DF8256"}})
                    if (has(input, key)) payload.addValue(tag, input[key]);
                sendTlvCommand(kEncryptPin, payload.take());
                break;
            }
            default:
                break;
        }
    }
    // Clears the local PIN copy after a rejected PIN or PAN as well as after a send. It must stay
    // behind the switch, which still reads the PIN to build the command.
    EmvDevice_CommandInput::wipe(pin);
}

void EmvDeviceController::encryptDataWithSettings(const fnd::Dictionary& settings) {
    // The settings travel under one wrapper key, which getDictData_DictData opens again in the
    // internal method. The permission check therefore receives the wrapped form, not the bare
    // settings.
    encryptDataWithSettings_Internal(fnd::Dictionary{{kKey_Wrapper_DictData, settings}});
}

void EmvDeviceController::encryptDataWithSettings_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kEncryptData, "encryptDataWithSettings_Internal:", input)) return;
    const fnd::Dictionary settings = getDictData_DictData(input);
    const std::string data = withoutSpaces(settings["data"].stringValue());
    // Two hex digits make a byte, so "A1B2" passes as two bytes and "A1B" is refused. Only the
    // count is tested, after spaces are removed, and empty data passes because 0 is even.
    if (data.size() % 2 != 0) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is not hex format.");
        return;
    }
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->encryptData(data);
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->encryptData(data);
            break;
        case ApiCoreFormat_TlvCommandFormat: {
            EmvDevice_TlvPayload payload;
            payload.addHex("DF39", EmvDevice_CommandInput::kMaxDeviceTransmitBlockSize);
            payload.addHex("DF1E", data);
            // DF5B is sent only when all three settings are present, since its bytes are told
            // apart by position. If one is missing the whole tag is left out. macLength is not
            // part of the condition.
            if (has(settings, "encryptionMethod") && has(settings, "encryptionKeySource") &&
                has(settings, "encryptionPaddingMethod")) {
                // The first three settings count from 0 and are sent counting from 1, while
                // macLength goes as given. Settings 0, 1, 2 with macLength 4 give the bytes 01 02
                // 03 04. Each value is cut to its low eight bits, so 255 plus 1 would wrap to 00.
                const uint8_t method[] = {uint8_t(settings["encryptionMethod"].intValue() + 1),
                                          uint8_t(settings["encryptionKeySource"].intValue() + 1),
                                          uint8_t(settings["encryptionPaddingMethod"].intValue() + 1),
                                          uint8_t(settings["macLength"].intValue())};
                payload.add("DF5B", method);
            }
            // The key and its check value share one tag, joined with no separator: 32 key digits
            // and 6 check digits become 38 digits, or 19 bytes. A check value without a working
            // key is not sent.
            if (has(settings, "encWorkingKey"))
                payload.addHex("DF5C", settings["encWorkingKey"].stringValue() + settings["kcvOfWorkingKey"].stringValue());
            if (has(settings, "initialVector")) payload.addValue("DF1D", settings["initialVector"]);
            if (has(settings, "keyUsage")) payload.addByte("DF5A", uint8_t(settings["keyUsage"].intValue()));
            if (has(settings, "randomNumber")) payload.addValue("CA", settings["randomNumber"]);
            sendTlvCommand(kEncryptData, payload.take());
            break;
        }
        default:
            break;
    }
}

// --- Keys ---

void EmvDeviceController::injectSessionKey(const fnd::Dictionary& input) {
    injectSessionKey_Internal(fnd::Dictionary{{kKey_Wrapper_DictData, input}});
}

// Input is checked before the format is looked at, so ZazuDad0 and TLV share the same rules.
// ChipSwipe0 has no branch, so valid input there sends nothing and reports nothing.
void EmvDeviceController::injectSessionKey_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kInjectSessionKey, "injectSessionKey_Internal:", input)) return;
    const fnd::Dictionary key = getDictData_DictData(input);
    // A dictionary with a "data" entry skips all three field checks below.
    if (!has(key, "data")) {
        // Spaces are not removed here, unlike in the data encryption command, so they count
        // towards the length. An empty encSK passes because its length is 0.
        if (key["encSK"].stringValue().size() % 2 != 0) {
            reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                        "ErrorType_InvalidInput_InvalidDataFormat: Invalid encSK.");
            return;
        }
        // Six hex digits are three bytes. The length must match exactly, so an empty check value
        // is refused too.
        if (key["kcv"].stringValue().size() != 6) {
            reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                        "ErrorType_InvalidInput_InvalidDataFormat: Invalid kcv.");
            return;
        }
        if (!has(key, "index")) {
            reportError(GlobalEmvEnum::ErrorType_InvalidInput, "ErrorType_InvalidInput: Index cannot be null.");
            return;
        }
    }
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->injectSessionKey(key);
            break;
        case ApiCoreFormat_TlvCommandFormat: {
            EmvDevice_TlvPayload payload;
            payload.addDecimal("DF47", key["index"].intValue(), 2);
            payload.addHex("DF4A", key["encSK"].stringValue());
            payload.addHex("DF4B", key["kcv"].stringValue());
            sendTlvCommand(kInjectSessionKey, payload.take());
            break;
        }
        default:
            break;
    }
}

void EmvDeviceController::injectMasterKey(const fnd::Dictionary& input) {
    injectMasterKey_Internal(fnd::Dictionary{{kKey_Wrapper_DictData, input}});
}

// Ignores its input and sends nothing. A caller gets no error report, only the debug log line
// shows that the call was made.
void EmvDeviceController::injectMasterKey_Internal(const fnd::Dictionary& /*input*/) {
    fnd::Log::debug("EmvDevice", "injectMasterKey has been disabled.");
}

void EmvDeviceController::injectMasterKey_SetTSK_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::initSession(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::keyExchange(const fnd::Dictionary& input) { keyExchange_Internal(input); }
void EmvDeviceController::keyExchange_Internal(const fnd::Dictionary& /*input*/) {}

// Sends the command with no payload, and only on the TLV format. On the others the call ends
// without a report.
void EmvDeviceController::verifySessionToken() {
    if (!isAllowToSendCommand(kVerifySessionToken, "verifySessionToken", {})) return;
    if (getApiCoreFormat() == ApiCoreFormat_TlvCommandFormat) sendTlvCommand(kVerifySessionToken, {});
}

// --- Terminal settings ---

void EmvDeviceController::readTerminalSetting(const std::string& tags) {
    readTerminalSetting_Internal(fnd::Dictionary{{kKey_Wrapper_StringData1, tags}});
}

void EmvDeviceController::readTerminalSetting_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kReadTerminalSetting, "readTerminalSetting_Internal:", input)) return;
    const std::string tags = input[kKey_Wrapper_StringData1].stringValue();
    // Refused before the format is chosen, so an empty tag list gives the same error whichever
    // controller is in use.
    if (tags.empty()) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.");
        return;
    }
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->readTerminalSetting(tags);
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->readTerminalSetting(tags);
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // DF0A carries the list of wanted tags, as in the device information query, but here
            // the caller supplies it. It takes the same unseparated hex form, for example "DF05D8"
            // for the two tags DF05 and D8.
            sendTlvCommand(kReadTerminalSetting, EmvDevice_TlvPayload().addHex("DF0A", tags).take());
            break;
        default:
            break;
    }
}

void EmvDeviceController::updateTerminalSetting(const std::string& tlv) {
    updateTerminalSetting_Internal(fnd::Dictionary{{kKey_Wrapper_StringData1, tlv}});
}

// Both length checks come before the switch, so the limit holds for ChipSwipe0 and ZazuDad0 as
// well as for the TLV format.
void EmvDeviceController::updateTerminalSetting_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kUpdateTerminalSetting, "updateTerminalSetting_Internal:", input)) return;
    const std::string tlv = input[kKey_Wrapper_StringData1].stringValue();
    if (tlv.empty()) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.");
        return;
    }
    // Compares characters, not bytes: 240 pass and 242 are refused. Spaces in the text count too,
    // since they are not removed here.
    if (tlv.size() > kMaxTerminalSettingHex) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes.");
        return;
    }
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->updateTerminalSetting(tlv);
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->updateTerminalSetting(tlv);
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // The caller's TLV text becomes the value of E0, a constructed tag in BER-TLV, so one
            // command can carry several settings nested inside it. The size limit applies to the
            // inner text, before the E0 tag and length are added.
            sendTlvCommand(kUpdateTerminalSetting, EmvDevice_TlvPayload().addHex("E0", tlv).take());
            break;
        default:
            break;
    }
}

}  // namespace zenta
