// The commands of an EMV transaction and the card, key and data commands: card check, the three starts,
// the answers to the reader's requests, card data, terminal settings, chip and APDU, PIN block and data
// encryption with piece transfer, CAPK and EMV reports, contactless and FeliCa. Every builder runs the
// send check, validates, writes the command into the scratch record and sends it; refusals are data.
#include <algorithm>

#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"
#include "reader/zenta/padswiper/ChipSwipe0_Format61.h"

namespace zenta {
namespace {

using namespace GlobalEmvEnum;

// First payload byte of the commands the app starts itself, with sendApdu and its padded form as
// exceptions. The answers to the reader's requests, such as PIN entry or final confirmation, go
// out without it.
constexpr uint8_t kLead = 0x10;
// Key of the scheduled repeat; scheduling and cancelling must agree on it.
constexpr char kSendOnlineAgain[] = "sendOnlineProcessResultAgain";
constexpr char kTimeoutOutOfRange[] =
    "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: timeout is out of range.";
// Largest value appendTwoBytes can carry. It masks off higher bits, so 65536 would go out as 0 if
// it were not refused first.
constexpr int64_t kMaxTwoByteValue = 65535;
// The caller's value for an approved referral; sendReferProcessResult turns it into the byte 01.
constexpr int kReferralApproved = 99;

// The value under `key`, or nothing when it is absent or nil.
const fnd::Value* present(const fnd::Dictionary& input, std::string_view key) {
    const fnd::Value* value = input.find(key);
    return value && !value->isNilOrNull() ? value : nullptr;
}

// Absent and empty read alike, so an optional field left out goes on the wire as a single 00.
std::string textOf(const fnd::Dictionary& input, std::string_view key) {
    const fnd::Value* value = present(input, key);
    return value ? value->stringValue() : std::string();
}

// True for an empty text as well, so callers also check the length.
bool isAllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void append(fnd::Bytes& out, fnd::ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void appendTwoBytes(fnd::Bytes& out, int64_t value) {
    append(out, GA_DataConversions::convertIntTo2ByteData(int(value & 0xFFFF)));
}

// Whether a hex field fits behind its one length byte (at most 255 bytes).
bool fitsLengthByte(const std::string& hex) { return hex.size() / 2 <= 0xFF; }

// One length byte (half the hex text's characters), then the bytes; the single byte 00 when absent.
void appendLengthPrefixed(fnd::Bytes& out, const std::string& hex) {
    // "A1B2C3" becomes 03 A1 B2 C3. The text must have an even number of characters and pass
    // fitsLengthByte, or the prefix would not match the bytes behind it.
    if (hex.empty()) {
        out.push_back(0x00);
        return;
    }
    out.push_back(uint8_t(hex.size() / 2));
    append(out, GA_DataConversions::hexStringToBytes(hex));
}

// Overwrites a text that held PIN or PAN digits before it is dropped.
void wipe(std::string& text) {
    // Clearing alone would only reset the length and leave the digits in the buffer, so they are
    // overwritten first.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

}  // namespace

// ===== Shared steps =====

void ChipSwipe0Controller::refuseCommand(int errorType, const std::string& message) {
    // Reports at once, unlike refuseSetAmount, which delays its report and merges bursts. The
    // state is set first, so the delegate is told after the controller is back at 1.
    updateControllerState(1);
    triggerCallback_onError(errorType, message);
}

// Drops what the previous transaction left behind. A card check clears the stored online result
// and the ignore list; a start also resets the "already sent" flag and records `autoAnswer`. The
// repeat has to be cancelled before the stored result is cleared, or it could fire and send an
// empty one.
void ChipSwipe0Controller::resetTransactionState(bool isStart, bool autoAnswer) {
    // The repeat is scheduled by the decoder on its own loop; each loop cancels what it holds.
    cancelOnAllLoops({kSendOnlineAgain});
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.tempOnlineProcessResult.clear();
        t.ignoreCmdArray.clear();
        if (!isStart) return;
        t.isCalledSendOnlineProcessResult = false;
        t.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck = autoAnswer;
    });
}

// `cmdName` must be a name getCmdIdByCmdName knows, because its result is used without a test.
void ChipSwipe0Controller::sendLeadAnd(const std::string& cmdName, fnd::ByteView data) {
    fnd::Bytes payload{kLead};
    append(payload, data);
    sendCommandUsingTempData(cmdName, *getCmdIdByCmdName(cmdName), std::move(payload));
}

// Turns each pair of digits into its plain value, not BCD as in the amount block: "25" becomes
// 0x19. Twelve digits give six bytes. A character that is not a digit counts as 0.
fnd::Bytes ChipSwipe0Controller::terminalTimeBytes(std::string_view terminalTime) {
    fnd::Bytes out;
    // Comparing `i + 1` with the size handles an empty text and leaves out an unpaired last
    // character.
    for (size_t i = 0; i + 1 < terminalTime.size(); i += 2) {
        const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
        out.push_back(uint8_t(digit(terminalTime[i]) * 10 + digit(terminalTime[i + 1])));
    }
    return out;
}

// ===== Card check and EMV start =====

void ChipSwipe0Controller::checkCard() {
    constexpr char kName[] = "kCmdSet_CheckCardStatus_0x7A";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // Comes after the send check, so a call refused there leaves running timers and the stored
    // transaction alone.
    stopTimerInAllThread();
    resetTransactionState(false, false);
    link_->clearCommandHistory();
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isUsingNewCommandFormat = false; });
    sendLeadAnd(kName, {});
}

void ChipSwipe0Controller::checkCard(const fnd::Dictionary& input) {
    constexpr char kName[] = "kCmdSet_CheckCardStatus_0x7A";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    const fnd::Value* given = present(input, "checkCardTimeout");
    // Without a given time-out, 120 is used.
    const int64_t timeout = given ? given->integerValue() : 120;
    if (timeout > kMaxTwoByteValue)
        return refuseCommand(ErrorType_InvalidInput_InputValueOutOfRange, kTimeoutOutOfRange);
    // Stored once the range check has passed, so the value fits the 32-bit field.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.tempCheckCardTimeout = int32_t(timeout); });
    const std::string randomNumber = textOf(input, "randomNumber"), orderID = textOf(input, "orderID");
    // A field longer than its length byte can say is refused as malformed, never sent with a wrapped length.
    if (randomNumber.size() % 2 != 0 || !fitsLengthByte(randomNumber))
        return refuseCommand(ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput: Invalid hex format 1");
    if (orderID.size() % 2 != 0 || !fitsLengthByte(orderID))
        return refuseCommand(ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput: Invalid hex format 2");
    // All the checks are done by now. Timers, stored results and history are dropped only for a
    // request that will really be sent.
    stopTimerInAllThread();
    resetTransactionState(false, false);
    link_->clearCommandHistory();
    // Lead byte, two bytes of time-out, then the order ID and the random number, each behind its
    // length. With neither text given the payload is five bytes, the last two 00.
    fnd::Bytes payload{kLead};
    appendTwoBytes(payload, timeout);
    appendLengthPrefixed(payload, orderID);
    appendLengthPrefixed(payload, randomNumber);
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isUsingNewCommandFormat = false; });
    sendCommandUsingTempData(kName, 0x7A, std::move(payload));
}

void ChipSwipe0Controller::cancelCheckCard() {
    constexpr char kName[] = "kCmdSet_CancelCheckCard_0x7E";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendLeadAnd(kName, {});
}

void ChipSwipe0Controller::startEmv(int emvOption) {
    constexpr char kName[] = "kCmdSet_StartEMV_0x86";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    resetTransactionState(true, false);
    // Only the force-online option gives 01; every other option is sent as 00.
    sendCommandUsingTempData(kName, 0x86, {kLead, uint8_t(emvOption == EmvOption_StartWithForceOnline ? 0x01 : 0x00)});
}

// The preset flag, and the amount block when an amount was given in advance; nothing when the stored
// amount no longer passes the rules (its refusal is reported).
static std::optional<fnd::Bytes> presetAmountPart(ChipSwipe0Controller& self) {
    // Works on a copy, because getAmountCommandData can write to the scratch record while `preset`
    // still points into the dictionary.
    const fnd::Dictionary amounts = self.cmdTempData().amountDataDict;
    const fnd::Dictionary* preset = amounts[kKey_AmountDataDict_PresetAmountDict].dictionary();
    if (!preset || preset->empty()) return fnd::Bytes{0x00};
    // The stored amount goes through the full rules again, so the start and setAmount cannot
    // disagree about what is valid.
    auto block = self.getAmountCommandData(*preset);
    if (!block) return std::nullopt;
    // The flag 01 announces the block behind it; a lone 00 means that no amount follows.
    block->insert(block->begin(), 0x01);
    return block;
}

// Starts a transaction with the terminal time and a preset amount, if there is one, in the same
// command. Option and time are also kept in the scratch record.
void ChipSwipe0Controller::startEmv(int emvOption, const std::string& terminalTime) {
    constexpr char kName[] = "kCmdSet_StartEmvWithOtherData_0x87";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    resetTransactionState(true, true);
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.isDeviceRequireLowOutputFreq = false;
        t.tempEmvOption = emvOption;
    });
    // Twelve digits are required so that terminalTimeBytes yields exactly six bytes and no
    // character is silently read as 0.
    if (terminalTime.size() != 12 || !isAllDigits(terminalTime))
        return refuseCommand(ErrorType_InvalidInput_InvalidDataFormat,
                             "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time.");
    // Lead, option, six time bytes and the preset part: nine bytes in total when no amount is
    // stored.
    fnd::Bytes payload{kLead, uint8_t(emvOption == EmvOption_StartWithForceOnline ? 0x01 : 0x00)};
    append(payload, terminalTimeBytes(terminalTime));
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.tempTerminalTime = terminalTime; });
    const auto preset = presetAmountPart(*this);
    // The refusal has already been scheduled by getAmountCommandData, so nothing more is reported
    // here.
    if (!preset) return;
    append(payload, *preset);
    sendCommandUsingTempData(kName, 0x87, std::move(payload));
}

// The start that takes its settings from a dictionary. Terminal time and the five time-outs are
// required; order ID, random number and option may be left out.
void ChipSwipe0Controller::startEmvWithData(const fnd::Dictionary& input) {
    constexpr char kName[] = "kCmdSet_StartEmvWithOtherData_0x87";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    resetTransactionState(true, false);
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isDeviceRequireLowOutputFreq = false; });
    // Gives the refusals below the same error type and prefix, so each check names just the field.
    auto refuse = [this](const char* what) {
        refuseCommand(ErrorType_InvalidInput, std::string("GlobalEmvEnum_ErrorType_InvalidInput: ") + what);
    };
    const std::string terminalTime = textOf(input, "terminalTime");
    if (!present(input, "terminalTime") || terminalTime.size() != 12 || !isAllDigits(terminalTime))
        return refuse("Invalid terminalTime");
    // The time-outs in the order they are checked, and the order they are sent in.
    static constexpr const char* kCheckOrder[]{"checkCardTimeout", "setAmountTimeout", "selectApplicationTimeout",
                                               "onlineProcessTimeout", "finalConfirmTimeout"};
    // Differs from the check order in its first two entries. The reader tells the time-outs apart
    // by position, so this order is part of the command.
    static constexpr const char* kSendOrder[]{"setAmountTimeout", "checkCardTimeout", "selectApplicationTimeout",
                                              "onlineProcessTimeout", "finalConfirmTimeout"};
    for (const char* key : kCheckOrder) {
        const fnd::Value* value = present(input, key);
        // A missing time-out is refused just like one too large for two bytes; no default is
        // filled in.
        if (!value || value->integerValue() > kMaxTwoByteValue) return refuse(("Invalid " + std::string(key)).c_str());
        // Comparing pointers is enough here, because `key` is taken from this very array.
        if (key == kCheckOrder[0])
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.tempCheckCardTimeout = value->intValue(); });
    }
    const std::string randomNumber = textOf(input, "randomNumber"), orderID = textOf(input, "orderID");
    if (randomNumber.size() % 2 != 0 || !fitsLengthByte(randomNumber)) return refuse("Invalid hex format 1");
    if (orderID.size() % 2 != 0 || !fitsLengthByte(orderID)) return refuse("Invalid hex format 2");
    const fnd::Value* option = present(input, "emvOption");
    const int64_t optionValue = option ? option->integerValue() : 0;
    // The limits also make sure the option fits the single byte it is sent in.
    if (optionValue < 0 || optionValue > 3) return refuse("Invalid emvOption");

    fnd::Bytes payload;
    appendAdditionalDataByte(payload, 0x76, kName);
    payload.push_back(uint8_t(optionValue));
    append(payload, terminalTimeBytes(terminalTime));
    // Stored only after the checks above, so a refused time never replaces the kept one.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.tempTerminalTime = terminalTime; });
    const auto preset = presetAmountPart(*this);
    if (!preset) return;
    append(payload, *preset);
    payload.push_back(0x01);
    // The loop above found every one of these keys and checked its upper limit. Five values of two
    // bytes add ten bytes.
    for (const char* key : kSendOrder) appendTwoBytes(payload, input[key].integerValue());
    appendLengthPrefixed(payload, orderID);
    appendLengthPrefixed(payload, randomNumber);
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isUsingNewCommandFormat = false; });
    sendCommandUsingTempData(kName, 0x87, std::move(payload));
}

// ===== Answers to the reader's requests =====

void ChipSwipe0Controller::selectApplication(int index) {
    constexpr char kName[] = "kCmdSet_SelectApplicationList_0x06";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    bool offered = false;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        // The index is compared with the list the reader offered, and the offer is withdrawn in
        // the same update that accepts it.
        offered = index >= 0 && index < t.numOfApplicationNames();
        if (offered) t.numOfApplicationList = 0;
    });
    if (!offered)
        return refuseCommand(ErrorType_InvalidInput_InputValueOutOfRange,
                             "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange");
    // The reader counts from 1: index 0 is sent as 01, because 00 is what cancelSelectApplication
    // sends.
    sendCommandUsingTempData(kName, 0x06, {uint8_t(index + 1)});
}

void ChipSwipe0Controller::cancelSelectApplication() {
    constexpr char kName[] = "kCmdSet_SelectApplicationList_0x06";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.numOfApplicationList = 0; });
    sendCommandUsingTempData(kName, 0x06, {0x00});
}

// Sends one digit per byte, so "1234" goes out as 01 02 03 04. Reserving the size up front keeps
// the buffer from moving and leaving copies of digits behind.
void ChipSwipe0Controller::sendPinEntryResult(const std::string& pin) {
    constexpr char kName[] = "kCmdSet_EnteringPin_0x0A";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    fnd::Bytes payload;
    payload.reserve(pin.size());
    for (char c : pin) payload.push_back(c >= '0' && c <= '9' ? uint8_t(c - '0') : 0x00);
    sendCommandUsingTempData(kName, 0x0A, std::move(payload));
}

void ChipSwipe0Controller::bypassPinEntry() {
    constexpr char kName[] = "kCmdSet_EnteringPin_0x0A";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // 0xFF cannot be confused with an entered digit, since those are sent as 0 to 9. The same
    // holds for the 0xFE of cancelPinEntry.
    sendCommandUsingTempData(kName, 0x0A, {0xFF});
}

void ChipSwipe0Controller::cancelPinEntry() {
    constexpr char kName[] = "kCmdSet_EnteringPin_0x0A";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendCommandUsingTempData(kName, 0x0A, {0xFE});
}

void ChipSwipe0Controller::sendServerConnectivity(bool isConnected) {
    constexpr char kName[] = "kCmdSet_RequestCheckOnlineConnectivity_0x0C";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // Zero means yes here, as it does for the final confirmation and the ID check; the referral
    // answer works the other way round.
    sendCommandUsingTempData(kName, 0x0C, {uint8_t(isConnected ? 0x00 : 0x01)});
}

void ChipSwipe0Controller::sendOnlineProcessResult(const std::string& tlv) {
    constexpr char kName[] = "kCmdSet_GetDataFromServer_0x12";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // The result is stored before it is sent, so that a repeat finds it.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.isCalledSendOnlineProcessResult = true;
        t.tempOnlineProcessResult = tlv;
    });
    sendCommandUsingTempData(kName, 0x12, GA_DataConversions::hexStringToBytes(tlv));
}

// Sends the stored result a second time without the usual send check.
void ChipSwipe0Controller::sendOnlineProcessResultAgain() {
    bool sent = false;
    std::string stored;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        sent = t.isCalledSendOnlineProcessResult;
        stored = t.tempOnlineProcessResult;
    });
    // Nothing is repeated unless a result has been sent since the last start.
    if (!sent) return;
    performSelector_stopAudioAfterPressedHome(10.0);
    sendCommandUsingTempData("kCmdSet_GetDataFromServer_0x12", 0x12, GA_DataConversions::hexStringToBytes(stored));
}

void ChipSwipe0Controller::performSelector_sendOnlineProcessResultAgain(double seconds) {
    // Replaces a repeat already waiting on this loop, so a second call restarts the wait instead
    // of adding another send.
    fnd::cancelPreviousPerformRequests(target(), kSendOnlineAgain);
    performLater(kSendOnlineAgain, seconds, &ChipSwipe0Controller::sendOnlineProcessResultAgain);
}

void ChipSwipe0Controller::sendReferProcessResult(int referralResult) {
    constexpr char kName[] = "kCmdSet_Referral_0x1C";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // 99 gives 01 and everything else 00; 02 is kept for cancelReferProcess.
    sendCommandUsingTempData(kName, 0x1C, {uint8_t(referralResult == kReferralApproved ? 0x01 : 0x00)});
}

void ChipSwipe0Controller::cancelReferProcess() {
    constexpr char kName[] = "kCmdSet_Referral_0x1C";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendCommandUsingTempData(kName, 0x1C, {0x02});
}

void ChipSwipe0Controller::sendFinalConfirmResult(bool isConfirmed) {
    constexpr char kName[] = "kCmdSet_FinalConfirm_0x24";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendCommandUsingTempData(kName, 0x24, {uint8_t(isConfirmed ? 0x00 : 0x01)});
}

void ChipSwipe0Controller::sendVerifyIDResult(bool isVerified) {
    constexpr char kName[] = "kCmdSet_VerifyID_0x44";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendCommandUsingTempData(kName, 0x44, {uint8_t(isVerified ? 0x00 : 0x01)});
}

void ChipSwipe0Controller::sendTerminalTime(const std::string& terminalTime) {
    constexpr char kName[] = "kCmdSet_TerminalTime_0x80";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // Sends as many bytes as the text has digit pairs; the length is up to the caller, unlike in
    // the two starts.
    sendCommandUsingTempData(kName, 0x80, terminalTimeBytes(terminalTime));
}

// ===== Card data and terminal settings =====

void ChipSwipe0Controller::getEmvCardData() { getEmvCardData(fnd::Dictionary{{"checkCardTimeout", 120}}); }

void ChipSwipe0Controller::getEmvCardData(const fnd::Dictionary& input) {
    constexpr char kName[] = "kCmdSet_getEmvCardData_0x2C";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    link_->clearCommandHistory();
    const fnd::Value* given = present(input, "checkCardTimeout");
    const int64_t timeout = given ? given->integerValue() : 120;
    if (timeout > kMaxTwoByteValue)
        return refuseCommand(ErrorType_InvalidInput_InputValueOutOfRange, kTimeoutOutOfRange);
    // The time-out stays in the scratch record; the command itself carries the lead byte alone.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.tempCheckCardTimeout = int32_t(timeout); });
    sendLeadAnd(kName, {});
}

void ChipSwipe0Controller::getEmvCardNumber() {
    // The request is the same as for the full card data, so this flag is what tells the two apart.
    // It is set before sending, so that it is in place when the reply comes.
    isUsingGetEmvCardNumber_.store(true);
    getEmvCardData();
}

void ChipSwipe0Controller::readTerminalSetting(const std::string& tags) {
    constexpr char kName[] = "kCmdSet_ReadTerminalSetting_0x48";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    link_->clearCommandHistory();
    sendLeadAnd(kName, GA_DataConversions::hexStringToBytes(tags));
}

void ChipSwipe0Controller::updateTerminalSetting(const std::string& tlv) {
    constexpr char kName[] = "kCmdSet_UpdateTerminalSetting_0x46";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    link_->clearCommandHistory();
    sendLeadAnd(kName, GA_DataConversions::hexStringToBytes(tlv));
}

// ===== Chip and APDU =====

void ChipSwipe0Controller::powerOnIcc() {
    constexpr char kName[] = "kCmdSet_PowerOnIcc_0x26";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // The APDU reply adds its name to this list, so a new chip session has to begin with it empty.
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.ignoreCmdArray.clear(); });
    sendLeadAnd(kName, {});
}

void ChipSwipe0Controller::powerOffIcc() {
    constexpr char kName[] = "kCmdSet_PowerOffIcc_0x28";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendLeadAnd(kName, {});
}

void ChipSwipe0Controller::sendApdu(const std::string& apdu, int apduLength) {
    constexpr char kName[] = "kCmdSet_APDU_Send_0x78";
    // Checked before the link: this refusal leaves the core's state alone.
    if (apduLength > kMaxTwoByteValue || apdu.size() % 2 != 0)
        return triggerCallback_onError(ErrorType_InvalidInput_InvalidDataFormat,
                                       "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.");
    // Set ahead of the send check, so the flag is cleared even when that check stops the command.
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isSendApduWithPkcs7 = false; });
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    fnd::Bytes payload;
    // The length is the caller's number, not one counted from the hex text.
    appendTwoBytes(payload, apduLength);
    append(payload, GA_DataConversions::hexStringToBytes(apdu));
    sendCommandUsingTempData(kName, 0x78, std::move(payload));
}

void ChipSwipe0Controller::sendApduWithPkcs7Padding(const std::string& apdu) {
    constexpr char kName[] = "kCmdSet_APDU_Send_0x78";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // The reply handler reads this flag to choose the padded report.
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isSendApduWithPkcs7 = true; });
    // The length field stays zero in the padded form; the APDU bytes follow it directly.
    fnd::Bytes payload{0x00, 0x00};
    append(payload, GA_DataConversions::hexStringToBytes(apdu));
    sendCommandUsingTempData(kName, 0x78, std::move(payload));
}

// ===== PIN block and data encryption =====

void ChipSwipe0Controller::encryptPin(const std::string& pin, const std::string& pan) {
    constexpr char kName[] = "kCmdSet_encryptPin_0x40";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    fnd::Bytes payload{kLead};
    // Each field: its digit count, then the digits zero-filled on the right to 10 (PAN) or 6 (PIN) bytes.
    for (const auto& [digits, width] : {std::pair{&pan, size_t(20)}, std::pair{&pin, size_t(12)}}) {
        // The count is taken before filling, which lets the reader tell real digits from added
        // zeros: PIN "1234" goes out as 04 12 34 00 00 00 00.
        payload.push_back(uint8_t(digits->size()));
        std::string padded = *digits;
        if (padded.size() < width) padded.append(width - padded.size(), '0');
        fnd::Bytes bytes = GA_DataConversions::hexStringToBytes(padded);
        append(payload, bytes);
        // Both temporary copies are overwritten at once. The payload still holds the digits, and
        // the 0x41 reply wipes it.
        std::fill(bytes.begin(), bytes.end(), uint8_t{0});
        wipe(padded);
    }
    sendCommandUsingTempData(kName, 0x40, std::move(payload));
}

// Cuts the data into pieces and sends the first. encryptData and updateCAPK share the stored list
// and index, so a new transfer takes the place of the one before.
void ChipSwipe0Controller::startPieceTransfer(const std::string& cmdName, const std::string& hex) {
    std::vector<std::string> pieces;
    // The step is counted in hex characters and has to be even, or a byte would be split between
    // two pieces.
    for (size_t at = 0; at < hex.size(); at += kPieceHexLength) pieces.push_back(hex.substr(at, kPieceHexLength));
    // Empty data still sends one command, as piece 1 of 1 with nothing behind the header.
    if (pieces.empty()) pieces.emplace_back();
    // The number of pieces travels in a single byte.
    if (pieces.size() > kMaxPieces)
        return refuseCommand(ErrorType_InvalidInput_InvalidDataFormat,
                             "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.");
    // List, index and old result change together and before the first send, so an early reply
    // meets a consistent record.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.tempEncryptDataResult.clear();
        t.currSendEncryptDataIndex = 1;
        t.tempEncryptDataInputArray = std::move(pieces);
    });
    sendPiece(cmdName, 1);
}

// The stored index selects the data, while `pieceNumber` is what gets written, so the two must
// agree. Piece 2 of 3 begins 10 03 02.
void ChipSwipe0Controller::sendPiece(const std::string& cmdName, int pieceNumber) {
    fnd::Bytes payload;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        const auto& pieces = t.tempEncryptDataInputArray;
        const int index = t.currSendEncryptDataIndex;
        // An index past the end is how a finished transfer stops.
        if (index < 1 || size_t(index) > pieces.size()) return;
        payload = {kLead, uint8_t(pieces.size()), uint8_t(pieceNumber)};
        append(payload, GA_DataConversions::hexStringToBytes(pieces[size_t(index - 1)]));
    });
    // A filled payload has at least three bytes, so empty can only mean there was no piece to
    // send.
    if (payload.empty()) return;
    sendCommandUsingTempData(cmdName, *getCmdIdByCmdName(cmdName), std::move(payload));
}

void ChipSwipe0Controller::encryptData(const std::string& dataHex) {
    constexpr char kName[] = "kCmdSet_encryptData_0x42";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    startPieceTransfer(kName, dataHex);
}

// Called by handleEncryptDataReply after each answer in step; it skips the send check that
// encryptData made at the beginning.
void ChipSwipe0Controller::sendCommand_encryptData(int pieceNumber) {
    sendPiece("kCmdSet_encryptData_0x42", pieceNumber);
}

// ===== CAPK and EMV reports =====

void ChipSwipe0Controller::getCAPKList() {
    constexpr char kName[] = "kCmdSet_CAPK_getCAPKList_0x60";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // The answer comes as numbered blocks, which handleCapkPiecesReply joins before the list is
    // parsed.
    sendLeadAnd(kName, {});
}

void ChipSwipe0Controller::getCAPKDetail(const fnd::Bytes& tlv) {
    constexpr char kName[] = "kCmdSet_CAPK_getCAPKDetail_0x64";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendLeadAnd(kName, tlv);
}

void ChipSwipe0Controller::findCAPKLocation(const fnd::Bytes& tlv) {
    constexpr char kName[] = "kCmdSet_CAPK_findCAPKLocation_0x66";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // This answer arrives whole and is handled with the terminal settings, not with the pieced
    // replies.
    sendLeadAnd(kName, tlv);
}

void ChipSwipe0Controller::getEmvReportList() {
    constexpr char kName[] = "kCmdSet_CAPK_getEmvReportList_0x6A";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendLeadAnd(kName, {});
}

void ChipSwipe0Controller::getEmvReport(const fnd::Bytes& tlv) {
    constexpr char kName[] = "kCmdSet_CAPK_getEmvReport_0x6C";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendLeadAnd(kName, tlv);
}

void ChipSwipe0Controller::updateCAPK(const fnd::Bytes& tlv) {
    constexpr char kName[] = "kCmdSet_CAPK_updateCAPK_0x68";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // The bytes become hex text because pieces are cut and stored as hex; sendPiece turns them
    // back.
    startPieceTransfer(kName, GA_DataConversions::nsDataToHexString(tlv));
}

void ChipSwipe0Controller::sendCommand_updateCAPK(int pieceNumber) {
    sendPiece("kCmdSet_CAPK_updateCAPK_0x68", pieceNumber);
}

// ===== Contactless and FeliCa =====

void ChipSwipe0Controller::powerOnNfc(const std::string& pollingData) {
    // The 0x37 reply is reported only when the sent command has this exact name, so the text must
    // match the one in handleContactlessReply.
    constexpr char kName[] = "kCmdSet_PowerOnNfc_0x36";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendLeadAnd(kName, GA_DataConversions::hexStringToBytes(pollingData));
}

void ChipSwipe0Controller::powerOffNfc() {
    constexpr char kName[] = "kCmdSet_PowerOffNfc_0x38";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    sendLeadAnd(kName, {});
}

void ChipSwipe0Controller::nfcDataExchange(const std::string& data, int dataLength) {
    constexpr char kName[] = "kCmdSet_NfcDataExchange_Fast_0x3E";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    fnd::Bytes payload{kLead};
    // As with sendApdu, the length comes from the caller and is cut to two bytes.
    appendTwoBytes(payload, dataLength);
    append(payload, GA_DataConversions::hexStringToBytes(data));
    sendCommandUsingTempData(kName, 0x3E, std::move(payload));
}

void ChipSwipe0Controller::readFelicaCardData(const std::string& data) {
    constexpr char kName[] = "kCmdSet_ReadFelicaCardData_0x3C";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // Checked after the send check, and the refusal sets the state to 1; sendApdu tests its length
    // first and leaves the state alone.
    if (data.size() % 2 != 0)
        return refuseCommand(ErrorType_InvalidInput_InvalidDataFormat,
                             "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid byte length.");
    sendLeadAnd(kName, GA_DataConversions::hexStringToBytes(data));
}

// ===== Format-61 card data =====

std::string ChipSwipe0Controller::validateFormat61(std::string_view hex) {
    // This and the two decoders below only pass the text on, so they touch neither the scratch
    // record nor the link.
    return ChipSwipe0_Format61::validateFormat61(hex);
}
std::optional<fnd::Dictionary> ChipSwipe0Controller::decodeFID61_EMV(std::string_view hex) {
    return ChipSwipe0_Format61::decodeFID61_EMV(hex);
}
std::optional<fnd::Dictionary> ChipSwipe0Controller::decodeFID61_Track(std::string_view hex) {
    return ChipSwipe0_Format61::decodeFID61_Track(hex);
}

}  // namespace zenta
