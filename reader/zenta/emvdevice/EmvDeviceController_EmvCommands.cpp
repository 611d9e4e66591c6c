// The commands of an EMV card transaction: the card check, the start of EMV with its time-outs, references,
// amount and encrypted-message tag lists, and the answers to the reader's requests during the flow
// (terminal time, application, PIN, final confirmation, server connectivity, online result, identity).
#include <algorithm>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvcommon/EmvAmountText.h"
#include "reader/zenta/emvdevice/EmvDevice_CommandInput.h"
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

using EmvDevice_CommandInput::has;

namespace {

// These names serve twice: isAllowToSendCommand checks them before anything else happens, and
// sendTlvCommand or sendGenericCancel uses them to name the command.
constexpr char kCheckCard[] = "HostCmd_CheckCardMode_0x8100";
constexpr char kGenericCancel[] = "HostCmd_GenericCancel_0x8010";
constexpr char kStartEmv[] = "HostCmd_StartEmv_0x8200";
constexpr char kTerminalTime[] = "HostCmd_sendTerminalTime_0x8114";
constexpr char kSelectApplication[] = "HostResult_SelectApplication_0x820C";
constexpr char kStartPinEntry[] = "HostCmd_StartPinEntry_0x8104";
constexpr char kPinEntryResult[] = "HostResult_sendPinEntryResult_0x8214";
constexpr char kFinalConfirm[] = "HostCmd_finalConfirm_0x822A";
// Used for the permission check alone; no message is sent under this name.
constexpr char kServerConnectivity[] = "HostCmd_CheckServerConnectivity_0xXXXX";
constexpr char kOnlineProcessResult[] = "HostCmd_sendOnlineProcessResult_0x8218";
constexpr char kVerifyID[] = "HostResult_VerifyID_0x822C";
// Fallback for the card check, the PIN entry and the longest EMV step, in the same unit as the
// time-outs the caller passes.
constexpr int kDefaultTimeout = 120;
// The card check does not read a currency from its input, so its amount is validated and scaled
// under this fixed code.
constexpr int kAmountCurrencyOfCardCheck = 156;

// DF0E: 0 → 01, 1 → 02, 2 → 04, any other → 03.
uint8_t cardInterfaceByte(int mode) { return mode == 0 ? 0x01 : mode == 1 ? 0x02 : mode == 2 ? 0x04 : 0x03; }

// Twelve decimal digits as six bytes, each the value of one pair ("151231235959" → 0F 0C 1F 17 3B 3B);
// nothing unless the text is exactly twelve digits.
std::optional<fnd::Bytes> terminalTimeBytes(const std::string& text) {
    if (text.size() != 12 || !EmvDevice_CommandInput::isDigits(text)) return std::nullopt;
    fnd::Bytes out;
    // Each pair gives a value from 0 to 99 and so fits one byte; "15" becomes 1 * 10 + 5 = 15,
    // which is 0F.
    for (size_t i = 0; i < 12; i += 2) out.push_back(uint8_t((text[i] - '0') * 10 + (text[i + 1] - '0')));
    return out;
}

// The reader's working keys and references that the card check, the start of EMV and the PIN entry pass
// on when given.
void addKeysAndReferences(EmvDevice_TlvPayload& payload, const fnd::Dictionary& input) {
    // The table order is also the order of the items in the payload. A key missing from the input
    // adds nothing.
    static constexpr std::pair<const char*, const char*> kItems[] = {
        {"orderID", "DF21"}, {"randomNumber", "CA"}, {"encPinKey", "DF8254"}, {"encDataKey", "DF8255"}, {"encMacKey", "DF8256"}};
    for (const auto& [key, tag] : kItems)
        if (has(input, key)) payload.addValue(tag, input[key]);
}

}  // namespace

// --- Card check ---

void EmvDeviceController::checkCard(const fnd::Dictionary& input) { checkCard_Internal(input); }

// The two older cores receive the caller's dictionary as it is and build their own message. For
// the TLV engine the payload is put together here, and nothing is sent until the amount, the last
// item, has passed its checks.
void EmvDeviceController::checkCard_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kCheckCard, "checkCard_Internal:", input)) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->checkCard(input);
            return;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->checkCard(input);
            return;
        case ApiCoreFormat_TlvCommandFormat:
            break;
        default:
            return;
    }
    EmvDevice_TlvPayload payload;
    payload.addHex("DF39", EmvDevice_CommandInput::kMaxDeviceTransmitBlockSize);
    // A missing mode gives 03, the same byte as mode 3. Mode 0 gives 01, mode 2 gives 04.
    payload.addByte("DF0E", has(input, "checkCardMode") ? cardInterfaceByte(input["checkCardMode"].intValue()) : 0x03);
    const int timeout = has(input, "checkCardTimeout") ? input["checkCardTimeout"].intValue() : kDefaultTimeout;
    payload.addDecimal("DF60", timeout, 4);
    // Keeps the very value that was sent, default included, so the stored time-out agrees with the
    // one the reader was given.
    cmdTempData()->setDeviceProductDictWithKey(kKey_deviceProductDict_CheckCardTimeout, timeout);
    addKeysAndReferences(payload, input);
    // Unlike the card check time-out this has no default: without the key the item is left out and
    // nothing is stored.
    if (has(input, "pinEntryTimeout")) payload.addDecimal("DF61", input["pinEntryTimeout"].intValue(), 4);
    // Absent and false differ: without the key the reader gets no DF02, with false it gets 00.
    if (has(input, "requirePinEntry")) payload.addByte("DF02", input["requirePinEntry"].boolValue() ? 0x01 : 0x00);
    if (has(input, "amount")) {
        const std::string amount = input["amount"].stringValue();
        // A refused amount ends the command before anything is sent and puts the controller back
        // to Idle, so it does not stay occupied by a check that never started.
        if (!validateNumberForSetAmount(amount, kAmountCurrencyOfCardCheck)) {
            updateControllerState(EmvDeviceControllerState_Idle);
            return;
        }
        // The number of minor units of the currency decides how the amount text is turned into a
        // plain digit string.
        const std::string digits = EmvAmountText::twelveDigits(
            amount, GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(kAmountCurrencyOfCardCheck));
        // 9F02 holds twelve digits, six bytes; a thirteenth means the amount is too large for the
        // field.
        if (digits.size() >= 13) {
            reportError(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                        "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid amount.");
            return;
        }
        payload.addHex("9F02", digits);
    }
    sendTlvCommand(kCheckCard, payload.take());
}

// An ordinary card check with mode 0 (DF0E = 01) and no PIN entry (DF02 = 00). The flag has to be
// set before checkCard, because PS_onReturnCheckCardResult uses it to turn the result into a card
// number callback.
void EmvDeviceController::getMagStripeCardNumber() {
    cmdTempData()->setAllCommandData(kKey_AllCommandData_IsGetMagStripeCardNumber, true);
    checkCard(fnd::Dictionary{{"checkCardMode", 0}, {"checkCardTimeout", kDefaultTimeout}, {"requirePinEntry", false}});
}

void EmvDeviceController::cancelCheckCard() {
    if (!isAllowToSendCommand(kGenericCancel, "cancelCheckCard", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) {
                // Raised only when there is a core to take the cancel, and before the call, so it
                // is already set if the core answers from inside it.
                legacyCancelOut_ = true;
                core->cancelCheckCard();
            }
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) {
                legacyCancelOut_ = true;
                core->cancelCheckCard();
            }
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // The generic cancel is told which command it is to end, here the card check.
            sendGenericCancel(kCheckCard);
            break;
        default:
            break;
    }
}

// --- Start of EMV ---

void EmvDeviceController::startEmv(const fnd::Dictionary& input) { startEmv_Internal(input); }
// Same path as startEmv; what differs between starts is the content of the input, not the entry
// point.
void EmvDeviceController::startEmvWithData(const fnd::Dictionary& input) { startEmv_Internal(input); }

// Builds the start message in stages, and a failed check ends the method before anything is sent.
// The TLV engine gets the finished payload, ZazuDad0 the caller's input plus some groups encoded
// here, and ChipSwipe0 leaves early with its own two calls.
void EmvDeviceController::startEmv_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kStartEmv, "startEmv_Internal:", input)) return;
    auto data = cmdTempData();
    // The one-time marks and the history are reset before the engine is chosen, so a new
    // transaction starts from the same point on each of them.
    for (const char* flag : {"PS_onOnlineProcessDataDetected", "PS_onBatchDataDetected", "PS_onReversalDataDetected"})
        data->setOneTimeCallbackData(flag, false);
    data->clearCommandHistory();

    const int engineFormat = getApiCoreFormat();
    if (engineFormat == ApiCoreFormat_ChipSwipe0) {
        auto core = chipSwipe0Controller();
        if (!core) return;
        // For this core the presence of terminalTime picks the call. With it the whole input is
        // passed on; without it just the option is, where 1 forces online and any other value is a
        // normal start.
        if (has(input, "terminalTime")) {
            core->startEmvWithData(input);
        } else {
            core->startEmv(input["emvOption"].intValue() == 1 ? GlobalEmvEnum::EmvOption_StartWithForceOnline
                                                              : GlobalEmvEnum::EmvOption_Start);
        }
        return;
    }
    if (engineFormat != ApiCoreFormat_ZazuDad0 && engineFormat != ApiCoreFormat_TlvCommandFormat) return;

    // Tells cancelPinEntry that a PIN request from now on belongs to the EMV flow and not to a
    // separately started PIN entry.
    data->setAllCommandData(kKey_AllCommandData_IsAfterSwipeStartPinEnty, false);
    // Returns the controller to Idle before the error goes out, so it is free again when the
    // application learns of the refusal. It does not end the method; each caller has to return
    // after it.
    auto refuse = [&](int value, const std::string& message) {
        updateControllerState(EmvDeviceControllerState_Idle);
        reportError(value, message);
    };
    EmvDevice_TlvPayload payload;
    // Encoded groups for the ZazuDad0 core, which receives them beside the raw input. The payload
    // is the complete message for the TLV engine.
    fnd::Dictionary pieces;
    if (engineFormat == ApiCoreFormat_TlvCommandFormat) payload.addHex("DF39", EmvDevice_CommandInput::kMaxDeviceTransmitBlockSize);

    // Collected on their own first, because the same bytes go both into the pieces and into the
    // payload.
    EmvDevice_TlvPayload timeouts;
    static constexpr std::pair<const char*, const char*> kTimeouts[] = {
        {"checkCardTimeout", "DF60"},    {"setAmountTimeout", "DF65"},  {"selectApplicationTimeout", "DF64"},
        {"finalConfirmTimeout", "DF68"}, {"pinEntryTimeout", "DF61"},   {"onlineProcessTimeout", "DF67"}};
    for (const auto& [key, tag] : kTimeouts)
        if (has(input, key)) timeouts.addDecimal(tag, input[key].intValue(), 4);
    pieces.set("timeoutTlvData", timeouts.bytes());
    payload.append(timeouts.bytes());
    // Stored with the default even when the caller gave no PIN time-out, although in that case no
    // DF61 is sent.
    data->setDeviceProductDictWithKey(kKey_deviceProductDict_PinEntryTimeout,
                                      has(input, "pinEntryTimeout") ? input["pinEntryTimeout"].intValue() : kDefaultTimeout);
    // Finds the longest of the five steps other than PIN entry, whose time-out is stored
    // separately above. With checkCardTimeout 60 and onlineProcessTimeout 90 the value goes 0, 60,
    // 90 and 90 is stored; with none given, or none above zero, it is 120.
    int stepTimeout = 0;
    for (const char* key : {"checkCardTimeout", "setAmountTimeout", "selectApplicationTimeout", "finalConfirmTimeout",
                            "onlineProcessTimeout"})
        if (has(input, key)) stepTimeout = std::max(stepTimeout, input[key].intValue());
    data->setDeviceProductDictWithKey(kKey_deviceProductDict_EmvStepTimeout, stepTimeout > 0 ? stepTimeout : kDefaultTimeout);

    // Void and refund references go to the ZazuDad core only; the date is checked for every engine.
    EmvDevice_TlvPayload references;
    if (has(input, "voidType")) references.addDecimal("DF8234", input["voidType"].intValue(), 2);
    static constexpr std::pair<const char*, const char*> kReferences[] = {
        {"authCode", "DF8235"}, {"systemRef", "DF8236"}, {"transactionNo", "DF826C"}};
    for (const auto& [key, tag] : kReferences)
        if (has(input, key)) references.addValue(tag, input[key]);
    if (has(input, "transactionDate")) {
        const std::string date = input["transactionDate"].stringValue();
        // The date is month and day, four characters: "1231" is written as the hex text 1231, two
        // bytes. Any other length refuses the whole start.
        if (date.size() != 4) {
            refuse(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                   "Invalid transactionDate length. transactionDate format is MMDD.");
            return;
        }
        references.addHex("DF826D", date);
    }
    // Set even if no reference was given, so the core finds the key with empty bytes instead of no
    // key.
    pieces.set("voidOrRefundTlvData", references.bytes());

    if (has(input, "emvOption")) {
        const int option = input["emvOption"].intValue();
        // Other option values are left out without an error and the start goes on without DF20,
        // whereas a malformed terminal time or date refuses it.
        if (option == 0 || option == 1) payload.addByte("DF20", uint8_t(option));
    }
    if (has(input, "terminalTime")) {
        const std::optional<fnd::Bytes> time = terminalTimeBytes(input["terminalTime"].stringValue());
        if (!time) {
            refuse(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat, "EmvDeviceErrorType_InvalidInput_InvalidDataFormat");
            return;
        }
        payload.add("DF04", *time);
    }
    if (has(input, "transactionType")) {
        // Built separately for the same reason as the time-outs: one encoding serves both engines.
        EmvDevice_TlvPayload type;
        type.addByte("9C", EmvAmountText::transactionTypeByte(input["transactionType"].intValue(), 0x04));
        pieces.set("transactionTypeTlvData", type.bytes());
        payload.append(type.bytes());
    }
    // No fallback here: without the key DF0E is left out, while the card check sends 03 in that
    // case.
    if (has(input, "checkCardMode")) payload.addByte("DF0E", cardInterfaceByte(input["checkCardMode"].intValue()));
    addKeysAndReferences(payload, input);
    if (has(input, "enableDisplayText")) payload.addByte("DF22", input["enableDisplayText"].boolValue() ? 0x01 : 0x00);

    // The value is held in a local because presetAmount points into it; using the pointer on a
    // temporary would leave it dangling.
    const fnd::Value preset = data->amountData(kKey_AmountDataDict_PresetAmountDict);
    if (const fnd::Dictionary* presetAmount = preset.dictionary(); presetAmount && !presetAmount->empty()) {
        fnd::Log::debug("EmvDevice", "*** Append amount to startEmv ***");
        const fnd::Bytes amountItems = getAmountCommandData(*presetAmount);
        // An empty result means the amount could not be encoded, so the start is given up instead
        // of going out without the amount.
        if (amountItems.empty()) return;
        payload.append(amountItems);
    }
    // An amount in the input is validated first, then encoded once for both the pieces and the
    // payload.
    if (has(input, "amount")) {
        if (!isAmountValid(input)) return;
        const fnd::Bytes amountItems = getAmountCommandData(input);
        if (amountItems.empty()) return;
        pieces.set("amountTlvData", amountItems);
        payload.append(amountItems);
    }
    static constexpr std::pair<const char*, const char*> kTagLists[] = {
        {"encOnlineMessageTags", "DFDF02"}, {"encBatchDataTags", "DFDF45"}, {"encReversalDataTags", "DFDF46"}};
    // Turns each list of tag names into one data object list. Duplicates are removed first. A key
    // that holds no array is passed over, but one invalid tag refuses the whole start, with a
    // message that names the tag and the key it came from.
    for (const auto& [key, tag] : kTagLists) {
        const fnd::Array* list = input[key].array();
        if (!list) continue;
        std::vector<std::string> tags;
        for (const auto& t : GA_GenericAudioController::getNoDuplicatedValueArray(*list)) tags.push_back(t.stringValue());
        const fnd::Dictionary dol = GA_DataConversions::convertTagArrayToDolData(tags, false);
        const std::string invalid = dol["invalidTag"].stringValue();
        if (!invalid.empty()) {
            refuse(GlobalEmvEnum::ErrorType_InvalidInput,
                   fnd::format("EmvDeviceErrorType_InvalidInput - Invalid tag %@ from key %@", invalid, key));
            return;
        }
        payload.addHex(tag, dol["dolString"].stringValue());
    }

    // This core does not receive the payload; building it above still matters, because the input
    // checks made on the way apply to this engine too.
    if (engineFormat == ApiCoreFormat_ZazuDad0) {
        if (auto core = zazuDad0Controller()) core->startEmvWithData(input, pieces);
        return;
    }
    sendTlvCommand(kStartEmv, payload.take());
}

// --- Answers during the flow ---

void EmvDeviceController::sendTerminalTime(const std::string& terminalTime) {
    sendTerminalTime_Internal(fnd::Dictionary{{kKey_Wrapper_StringData1, terminalTime}});
}

// The time is checked before the engine is chosen, so a malformed text is reported as a format
// error on each engine, ZazuDad0 included. After that ChipSwipe0 takes the text itself, the TLV
// engine the six converted bytes, and ZazuDad0 answers that the command is not available.
void EmvDeviceController::sendTerminalTime_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kTerminalTime, "sendTerminalTime_Internal:", input)) return;
    const std::string text = input[kKey_Wrapper_StringData1].stringValue();
    const std::optional<fnd::Bytes> time = terminalTimeBytes(text);
    if (!time) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                    "ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time.");
        return;
    }
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->sendTerminalTime(text);
            break;
        case ApiCoreFormat_ZazuDad0:
            reportError(GlobalEmvEnum::ErrorType_CommandNotAvailable,
                        "ErrorType_CommandNotAvailable: ZazuDad do not support this command.");
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendTlvCommand(kTerminalTime, EmvDevice_TlvPayload().add("DF04", *time).take());
            break;
        default:
            break;
    }
}

void EmvDeviceController::selectApplication(int index) {
    selectApplication_Internal(fnd::Dictionary{{kKey_Wrapper_IntValue1, index}});
}

// The older cores get the index as it is. For the TLV engine it is compared with the number of
// applications on offer: with three, 0 to 2 are accepted, and 3 or -1 is refused.
void EmvDeviceController::selectApplication_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kSelectApplication, "selectApplication_Internal:", input)) return;
    const int index = input[kKey_Wrapper_IntValue1].intValue();
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->selectApplication(index);
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->selectApplication(index);
            break;
        case ApiCoreFormat_TlvCommandFormat: {
            auto data = cmdTempData();
            // A negative index names no offered application either.
            if (index < 0 || index >= data->numOfApplicationList()) {
                updateControllerState(EmvDeviceControllerState_Idle);
                reportError(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                            "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange 06");
                return;
            }
            // The offer is used up. With the count at 0 every index is out of range, so a second
            // answer is refused until a new list has been counted.
            data->setNumOfApplicationList(0);
            sendTlvCommand(kSelectApplication, EmvDevice_TlvPayload().addDecimal("DF24", index, 2).take());
            break;
        }
        default:
            break;
    }
}

void EmvDeviceController::cancelSelectApplication() {
    if (!isAllowToSendCommand(kGenericCancel, "cancelSelectApplication", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->cancelSelectApplication();
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->cancelSelectApplication();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // Cancelling ends the offer too, so a late selectApplication is refused by the range
            // check.
            cmdTempData()->setNumOfApplicationList(0);
            sendGenericCancel(kSelectApplication);
            break;
        default:
            break;
    }
}

// --- PIN entry ---

void EmvDeviceController::startPinEntry() { startPinEntry(fnd::Dictionary{{"pinEntryTimeout", kDefaultTimeout}}); }
// With this form the PIN time-out is sent only if the caller's input has it; the form without
// arguments supplies 120.
void EmvDeviceController::startPinEntry(const fnd::Dictionary& input) { startPinEntry_Internal(input); }

// Starts a PIN entry outside the EMV flow. ZazuDad0 starts it without any of the input, the TLV
// engine gets time-out, keys and references, and for ChipSwipe0 nothing is done.
void EmvDeviceController::startPinEntry_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kStartPinEntry, "startPinEntry_Internal:", input)) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->startPinEntry();
            break;
        case ApiCoreFormat_TlvCommandFormat: {
            // Remembered for cancelPinEntry, which must name the command that opened the PIN
            // entry. startEmv_Internal sets it back to false.
            cmdTempData()->setAllCommandData(kKey_AllCommandData_IsAfterSwipeStartPinEnty, true);
            EmvDevice_TlvPayload payload;
            if (has(input, "pinEntryTimeout")) payload.addDecimal("DF61", input["pinEntryTimeout"].intValue(), 4);
            addKeysAndReferences(payload, input);
            sendTlvCommand(kStartPinEntry, payload.take());
            break;
        }
        default:
            break;
    }
}

void EmvDeviceController::sendPinEntryResult(const std::string& pin) {
    sendPinEntryResult_Internal(fnd::Dictionary{{kKey_Wrapper_StringData1, pin}});
}

// Accepts 4 to 12 digits: "1234" passes, "123" and "12a4" are refused with different errors. The
// checks form one if-else chain without a return, so that each outcome reaches the wipe at the
// end.
void EmvDeviceController::sendPinEntryResult_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kPinEntryResult, "sendPinEntryResult_Internal:", input)) return;
    std::string pin = input[kKey_Wrapper_StringData1].stringValue();
    if (!EmvDevice_CommandInput::isDigits(pin)) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_NotNumeric, "GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric");
    } else if (pin.size() < 4 || pin.size() > 12) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange");
    } else {
        switch (getApiCoreFormat()) {
            case ApiCoreFormat_ChipSwipe0:
                if (auto core = chipSwipe0Controller()) core->sendPinEntryResult(pin);
                break;
            case ApiCoreFormat_TlvCommandFormat:
                sendTlvCommand(kPinEntryResult, EmvDevice_TlvPayload().add("DF28", EmvDevice_CommandInput::digitBytes(pin)).take());
                break;
            default:
                break;
        }
    }
    // Clears the local copy of the PIN after success and refusal alike. A return added above this
    // line would skip it.
    EmvDevice_CommandInput::wipe(pin);
}

// Uses the same permission check as a PIN answer, since it answers the same request.
void EmvDeviceController::bypassPinEntry() {
    if (!isAllowToSendCommand(kPinEntryResult, "bypassPinEntry", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->bypassPinEntry();
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->bypassPinEntry();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // The PIN tag with an empty value: the reader gets its answer to the request, but
            // without digits.
            sendTlvCommand(kPinEntryResult, EmvDevice_TlvPayload().add("DF28", {}).take());
            break;
        default:
            break;
    }
}

void EmvDeviceController::cancelPinEntry() {
    if (!isAllowToSendCommand(kGenericCancel, "cancelPinEntry", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) {
                legacyCancelOut_ = true;
                core->cancelPinEntry();
            }
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) {
                legacyCancelOut_ = true;
                core->cancelPinEntry();
            }
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // Names the command to be ended: the separately started PIN entry if
            // startPinEntry_Internal set the flag, otherwise the PIN answer the EMV flow is
            // waiting for.
            sendGenericCancel(cmdTempData()->allCommandData(kKey_AllCommandData_IsAfterSwipeStartPinEnty).boolValue()
                                  ? kStartPinEntry
                                  : kPinEntryResult);
            break;
        default:
            break;
    }
}

// --- Confirmation, connectivity, online result, identity ---

void EmvDeviceController::sendFinalConfirmResult(bool isConfirmed) {
    sendFinalConfirmResult_Internal(fnd::Dictionary{{kKey_Wrapper_BoolStatus1, isConfirmed}});
}

void EmvDeviceController::sendFinalConfirmResult_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kFinalConfirm, "sendFinalConfirmResult_Internal:", input)) return;
    const bool confirmed = input[kKey_Wrapper_BoolStatus1].boolValue();
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->sendFinalConfirmResult(confirmed);
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->sendFinalConfirmResult(confirmed);
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // The byte runs opposite to the boolean: confirmed is 00, declined is 01.
            sendTlvCommand(kFinalConfirm, EmvDevice_TlvPayload().addByte("DE", confirmed ? 0x00 : 0x01).take());
            break;
        default:
            break;
    }
}

void EmvDeviceController::sendServerConnectivity(bool isConnected) {
    sendServerConnectivity_Internal(fnd::Dictionary{{kKey_Wrapper_BoolStatus1, isConnected}});
}

// Passes the answer to the older cores. On the TLV engine the call ends without a message and
// without an error.
void EmvDeviceController::sendServerConnectivity_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kServerConnectivity, "sendServerConnectivity_Internal:", input)) return;
    const bool connected = input[kKey_Wrapper_BoolStatus1].boolValue();
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->sendServerConnectivity(connected);
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->sendServerConnectivity(connected);
            break;
        default:
            // The reader's own protocol has no such answer.
            break;
    }
}

void EmvDeviceController::sendOnlineProcessResult(const std::string& tlv) {
    sendOnlineProcessResult_Internal(fnd::Dictionary{{kKey_Wrapper_StringData1, tlv}});
}

// The older cores take the text as given. For the TLV engine it is hex text that goes into DF3B as
// bytes.
void EmvDeviceController::sendOnlineProcessResult_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kOnlineProcessResult, "sendOnlineProcessResult_Internal:", input)) return;
    const std::string tlv = input[kKey_Wrapper_StringData1].stringValue();
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->sendOnlineProcessResult(tlv);
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->sendOnlineProcessResult(tlv);
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // Two hex characters make one byte, so an odd length cannot be converted: "8A0" has 3
            // characters and is refused. An empty text has length 0 and passes.
            if (tlv.size() % 2 != 0) {
                reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                            "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
                return;
            }
            sendTlvCommand(kOnlineProcessResult, EmvDevice_TlvPayload().addHex("DF3B", tlv).take());
            break;
        default:
            break;
    }
}

void EmvDeviceController::sendVerifyIDResult(bool isVerified) {
    sendVerifyIDResult_Internal(fnd::Dictionary{{kKey_Wrapper_BoolStatus1, isVerified}});
}

void EmvDeviceController::sendVerifyIDResult_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kVerifyID, "sendVerifyIDResult_Internal:", input)) return;
    const bool verified = input[kKey_Wrapper_BoolStatus1].boolValue();
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->sendVerifyIDResult(verified);
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->sendVerifyIDResult(verified);
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // Same tag and same direction as the final confirmation: verified is 00, not verified
            // is 01. The command name tells the reader which question is being answered.
            sendTlvCommand(kVerifyID, EmvDevice_TlvPayload().addByte("DE", verified ? 0x00 : 0x01).take());
            break;
        default:
            break;
    }
}

}  // namespace zenta
