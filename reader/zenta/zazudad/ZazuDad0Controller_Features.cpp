// The commands of a card read and an EMV transaction, the receipt printing, and the amount, key, CAPK and
// firmware-update commands. Each runs the send check, writes its payload and sends it; the replies come
// back through the reply decoder.
#include <algorithm>

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/EmvTlvUtility.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta {
namespace {

using namespace GlobalEmvEnum;

// Builds the payloads for card checks, EMV steps, printing, amounts and keys, and hands them to
// sendCommandUsingTempData under a command name. The name matters beyond the id, because the reply
// handlers use it to tell apart commands that share one. Receipts and CAPK updates are split into
// blocks held in the temp data; the first is sent here and each acknowledgement sends the next. An
// amount takes one of two ways: it answers a request the reader has made, or it is stored until
// the reader asks.
constexpr uint8_t kPrefix = 0x10;
constexpr int32_t kPieceNumNone = -10000;

// The left side is taken by value and extended, so the caller's own bytes do not change and a
// chain of additions can build a payload in order.
fnd::Bytes operator+(fnd::Bytes a, const fnd::Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A value that holds no bytes adds nothing, so startEmvWithData can pass its TLV entries without
// testing each one.
void append(fnd::Bytes& out, const fnd::Value& item) {
    if (const fnd::Bytes* b = item.bytes()) out.insert(out.end(), b->begin(), b->end());
}

// The reader's answers are the reverse of a C++ bool: yes is 0x00 and no is 0x01.
uint8_t yesNo(bool yes) { return yes ? 0x00 : 0x01; }

}  // namespace

// ===== Card check and EMV =====

void ZazuDad0Controller::checkCard(const fnd::Dictionary& input) {
    // The check comes first, so a refused command leaves the command history and the temp data as
    // they were.
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CheckCardStatus_0x7A")) return;
    link_->clearCommandHistory();
    fnd::Bytes payload{kPrefix};
    // Stays unset when the input names no known mode; the flag in the temp data is then left as it
    // is.
    std::optional<bool> swipeOnly;
    if (const fnd::Value* mode = input.find("checkCardMode"); mode && mode->isNumber()) {
        // Mode 0 is swipe only and sends 0x02, mode 1 sends 0x01, and mode 3 clears the flag but
        // sends the prefix alone. Another mode sends the prefix alone too and leaves the flag
        // untouched.
        switch (mode->intValue()) {
            case 0: payload.push_back(0x02); swipeOnly = true; break;
            case 1: payload.push_back(0x01); swipeOnly = false; break;
            case 3: swipeOnly = false; break;
            default: break;
        }
    }
    // The flag must be stored before the command goes out: when the reader reports that it waits
    // for a card, handleCardWaitReply reads it to choose between 198 and 199.
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.currCmdPieceNum = kPieceNumNone;
        if (swipeOnly) t.isWaitingForCardInSwipeMode = *swipeOnly;
    });
    sendCommandUsingTempData("kCmdSet_CheckCardStatus_0x7A", std::move(payload));
}

void ZazuDad0Controller::checkCard() {
    // An empty dictionary has no mode and would leave the flag of an earlier swipe in place, so it
    // is cleared here first.
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.isWaitingForCardInSwipeMode = false; });
    checkCard(fnd::Dictionary{});
}

void ZazuDad0Controller::startSwipe() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_StartSwipe_0xFA")) return;
    link_->clearCommandHistory();
    updateCmdTempData([](ZazuDad0_CmdTempData& t) {
        t.currCmdPieceNum = kPieceNumNone;
        t.isWaitingForCardInSwipeMode = true;
    });
    sendCommandUsingTempData("kCmdSet_StartSwipe_0xFA", {kPrefix});
}

void ZazuDad0Controller::cancelCheckCard() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CancelCheckCard_0x7E")) return;
    sendCommandUsingTempData("kCmdSet_CancelCheckCard_0x7E", {kPrefix});
}

void ZazuDad0Controller::startEmvWithData(const fnd::Dictionary& input, const fnd::Dictionary& tlvDataDict) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_StartEMV_0x86")) return;
    const fnd::Value* option = input.find("emvOption");
    // Only the number 1 gives 0x01. A missing option, or one that is not a number, falls back to
    // 0x00.
    fnd::Bytes payload{kPrefix, uint8_t(option && option->isNumber() && option->intValue() == 1 ? 0x01 : 0x00)};
    // The extra TLV items go out only if the firmware check passes, each group with its own
    // version. The order is fixed: timeout, void or refund, transaction type, amount.
    if (isZazuDad0FirmwareSupportMoreParameter("3.56", "timeout")) append(payload, tlvDataDict["timeoutTlvData"]);
    if (isZazuDad0FirmwareSupportMoreParameter("3.58", "transaction data"))
        for (const char* key : {"voidOrRefundTlvData", "transactionTypeTlvData", "amountTlvData"})
            append(payload, tlvDataDict[key]);
    sendCommandUsingTempData("kCmdSet_StartEMV_0x86", std::move(payload));
}

void ZazuDad0Controller::selectApplication(int index) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_SelectApplicationList_0x06")) return;
    bool inRange = false;
    // The range test and the clearing are one update, so a list can be answered once: after a
    // valid choice the count is 0, and a second choice is refused as out of range.
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        inRange = index >= 0 && index < t.numOfApplicationList;
        if (inRange) t.numOfApplicationList = 0;
    });
    if (!inRange) {
        updateControllerState(1);
        return refuseInput(ErrorType_InvalidInput_InputValueOutOfRange,
                           "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange 06");
    }
    // The index counts from 0 but the reader counts from 1, because 0x00 is the cancel that
    // cancelSelectApplication sends. Index 2 goes out as 0x03.
    sendCommandUsingTempData("kCmdSet_SelectApplicationList_0x06", {uint8_t(index + 1)});
}

void ZazuDad0Controller::cancelSelectApplication() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_SelectApplicationList_0x06")) return;
    // Clearing the count closes the list, so a selection made after the cancel is refused.
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.numOfApplicationList = 0; });
    sendCommandUsingTempData("kCmdSet_SelectApplicationList_0x06", {0x00});
}

void ZazuDad0Controller::startPinEntry() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPinForSwipeCard_0x70")) return;
    sendCommandUsingTempData("kCmdSet_EnteringPinForSwipeCard_0x70", {kPrefix});
}

// Bypass and cancel are the same command and differ in the one byte: 0xFF here, 0xFE in
// cancelPinEntry.
void ZazuDad0Controller::bypassPinEntry() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPin_0x0A")) return;
    sendCommandUsingTempData("kCmdSet_EnteringPin_0x0A", {0xFF});
}

void ZazuDad0Controller::cancelPinEntry() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPin_0x0A")) return;
    sendCommandUsingTempData("kCmdSet_EnteringPin_0x0A", {0xFE});
}

void ZazuDad0Controller::getEmvCardData() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_getEmvCardData_0x2C")) return;
    link_->clearCommandHistory();
    sendCommandUsingTempData("kCmdSet_getEmvCardData_0x2C", {kPrefix});
}

void ZazuDad0Controller::sendServerConnectivity(bool isConnected) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_RequestCheckOnlineConnectivity_0x0C")) return;
    sendCommandUsingTempData("kCmdSet_RequestCheckOnlineConnectivity_0x0C", {yesNo(isConnected)});
}

void ZazuDad0Controller::sendOnlineProcessResult(const std::string& tlv) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_GetDataFromServer_0x12")) return;
    // Two hex characters make one byte, so text of odd length cannot be converted and is refused
    // before anything is sent.
    if (tlv.size() % 2 != 0)
        return refuseInput(ErrorType_InvalidInput_InvalidDataFormat,
                           "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
    sendCommandUsingTempData("kCmdSet_GetDataFromServer_0x12", GA_DataConversions::hexStringToBytes(tlv));
}

// The value 99 is sent as 0x01 and any other as 0x00. The third answer, 0x02, belongs to
// cancelReferProcess.
void ZazuDad0Controller::sendReferProcessResult(int referralResult) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_Referral_0x1C")) return;
    sendCommandUsingTempData("kCmdSet_Referral_0x1C", {uint8_t(referralResult == 99 ? 0x01 : 0x00)});
}

void ZazuDad0Controller::cancelReferProcess() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_Referral_0x1C")) return;
    sendCommandUsingTempData("kCmdSet_Referral_0x1C", {0x02});
}

void ZazuDad0Controller::sendFinalConfirmResult(bool isConfirmed) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_FinalConfirm_0x24")) return;
    sendCommandUsingTempData("kCmdSet_FinalConfirm_0x24", {yesNo(isConfirmed)});
}

void ZazuDad0Controller::sendVerifyIDResult(bool isVerified) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_VerifyID_0x44")) return;
    sendCommandUsingTempData("kCmdSet_VerifyID_0x44", {yesNo(isVerified)});
}

void ZazuDad0Controller::sendTerminalTime(const std::string& time) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_TerminalTime_0x80")) return;
    // Both tests are needed by the loop below, which reads twelve characters and treats each as a
    // digit.
    if (time.size() != 12 || !GA_DataConversions::isNumeric(time)) {
        updateControllerState(1);
        return refuseInput(ErrorType_InvalidInput_InvalidDataFormat, "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat");
    }
    // Each two-digit field goes out as one binary byte, not as BCD.
    fnd::Bytes payload;
    // "12" becomes 0x0C, where BCD would give 0x12. The twelve digits make six bytes.
    for (size_t i = 0; i < 12; i += 2) payload.push_back(uint8_t((time[i] - '0') * 10 + (time[i + 1] - '0')));
    sendCommandUsingTempData("kCmdSet_TerminalTime_0x80", std::move(payload));
}

// ===== Receipt printing =====

void ZazuDad0Controller::sendPrintData(const fnd::Bytes& data) { sendPrintData(fnd::Value(data)); }

// Checks the data, splits its hex text into chunks, stores them and sends the first. The others
// are sent by handlePrinterReply as the reader confirms them.
void ZazuDad0Controller::sendPrintData(const fnd::Value& data) {
    constexpr char kBadFormat[] = "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: ";
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_PrintCommand_0x5E")) return;
    // Shared by the three refusals below: the state is set to 1 and the reason reported, and no
    // chunk is stored or sent.
    auto refuse = [&](const char* why) {
        updateControllerState(1);
        refuseInput(ErrorType_InvalidInput_InvalidDataFormat, std::string(kBadFormat) + why);
    };
    const fnd::Bytes* bytes = data.bytes();
    if (!bytes) return refuse("Not array of NSData.");
    if (bytes->empty()) return refuse("Receipt data length is zero.");
    const std::string hex = GA_DataConversions::nsDataToHexString(*bytes);
    auto chunks = splitIntoBlocks(hex);
    // splitIntoBlocks gives nothing when the data cannot be split within its limit.
    if (!chunks) return refuse("Data is too long.");
    // Chunks and counter are set together before the first send, because sendCommand_sendPrintData
    // picks the chunk from both.
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.tempSplittedReceiptDataArray = std::move(*chunks);
        t.currSendPrinterSplittedDataIndex = 1;
    });
    sendCommand_sendPrintData(1);
}

// The chunk is chosen by the counter in the temp data; the argument is only written into the
// header. The two must agree, which they do for both callers: the first send passes 1, and the
// reply handler passes the counter it has just raised.
void ZazuDad0Controller::sendCommand_sendPrintData(int chunkNumber) {
    fnd::Bytes payload;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        const int n = t.currSendPrinterSplittedDataIndex;
        const auto& chunks = t.tempSplittedReceiptDataArray;
        // Leaves the payload empty, so nothing is sent. This is the normal end of a job, when the
        // last chunk's acknowledgement has moved the counter past the list.
        if (n < 1 || size_t(n) > chunks.size()) return;
        // Prefix, number of chunks and chunk number come before the data, so the second of three
        // chunks starts with 10 03 02.
        payload = {kPrefix, uint8_t(chunks.size()), uint8_t(chunkNumber & 0xFF)};
        const fnd::Bytes chunk = GA_DataConversions::hexStringToBytes(chunks[size_t(n - 1)]);
        payload.insert(payload.end(), chunk.begin(), chunk.end());
    });
    if (payload.empty()) return;
    sendCommandUsingTempData("kCmdSet_PrintCommand_0x5E", std::move(payload));
}

// ===== Amount =====

namespace {

// Two decimal digits per byte: "0156" gives 01 56.
fnd::Bytes packedDigits(std::string digits) {
    // An odd count gets a zero in front, so "840" becomes 08 40. The caller must pass digits only,
    // since each character is turned into four bits without a check.
    if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
    fnd::Bytes out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(((digits[i] - '0') << 4) | (digits[i + 1] - '0')));
    return out;
}

// Two digits pack into one byte, so 2 becomes "02" and then 0x02.
std::string twoDigits(int n) { return fnd::format("%02d", {n}); }

// The amount digits as a number, separators ("." or ",") removed; 0 when not all digits.
uint64_t digitsValue(std::string_view text) {
    // A character that is not a digit is skipped and does not stop the count: "12.34" gives 1234.
    // The callers rely on this to test an amount for zero before it is converted.
    uint64_t value = 0;
    for (char c : text)
        if (c >= '0' && c <= '9') value = value * 10 + uint64_t(c - '0');
    return value;
}

// A type without an entry is not refused: it goes to the reader as 0xFF.
uint8_t transactionTypeByte(int type) {
    switch (type) {
        case 89: return 0x04;
        case 90: return 0x08;
        case 91: return 0x02;
        case 92: return 0x06;
        case 93: return 0x10;
        case 94: return 0x12;
        case 95: return 0x14;
        case 96: return 0x5A;
        case 97: return 0x5B;
        default: return 0xFF;
    }
}

}  // namespace

// The error is stored and delivered later, so the caller gets its false or empty result first and
// the delegate hears of the refusal afterwards. The state is set to 1 at once.
void ZazuDad0Controller::refuseSetAmount(int errorType, const std::string& message) {
    updateControllerState(1);
    setAmountErrorType_.store(errorType);
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) { t.setAmountErrorMessage = message; });
    performSelector_onErrorForSetAmount();
}

void ZazuDad0Controller::performSelector_onErrorForSetAmount() {
    // Scheduled on the main loop, so that the error arrives even from a caller whose loop never runs; a
    // burst of refusals gives one error, the last.
    static constexpr char kName[] = "performSelector_onErrorForSetAmount";
    postToMain([](ZazuDad0Controller& self) {
        // Cancelling the pending call before scheduling a new one is what merges a burst: each
        // refusal starts the 0.03 s again.
        fnd::cancelPreviousPerformRequests(self.target(), kName);
        fnd::performAfterDelay(self.sharedSelf<fnd::Object>(), kName, nullptr, fnd::fromSeconds(0.03),
                               [w = self.weakSelf<ZazuDad0Controller>()] {
                                   auto me = w.lock();
                                   if (!me) return;
                                   // Type and message are read when the delay ends, not when it
                                   // starts, so they are those of the latest refusal.
                                   const int type = me->setAmountErrorType_.load();
                                   const std::string message = me->cmdTempData().setAmountErrorMessage;
                                   me->report([type, message](ZazuDad0ControllerDelegate& d) {
                                       d.onZazuDad0Error(type, message);
                                   });
                               });
    });
}

// Tests the text in order: separators, digits, decimal places, length. On false the refusal has
// already been raised, so callers just return and must not raise another.
bool ZazuDad0Controller::validateNumberForSetAmount(const std::string& amount, int currencyCode) {
    const auto count = [&](char c) { return std::count(amount.begin(), amount.end(), c); };
    // One point and one comma together pass this test; the check of decimal places below then
    // looks at both.
    if (count('.') > 1 || count(',') > 1) {
        refuseSetAmount(ErrorType_InvalidInput_InvalidDataFormat,
                        "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Only accept one '.' or ','.");
        return false;
    }
    std::string digits;
    for (char c : amount)
        if (c != '.' && c != ',') digits += c;
    if (!GA_DataConversions::isNumeric(digits)) {
        refuseSetAmount(ErrorType_InvalidInput_NotNumeric, "GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric");
        return false;
    }
    const int minor = GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(currencyCode);
    for (char separator : {'.', ','}) {
        const size_t at = amount.find(separator);
        // The difference counts the separator and what follows it. With two decimals "12.34" gives
        // 3 and passes, "12.345" gives 4 and is refused. Without decimals a closing separator as
        // in "12." still passes.
        if (at != std::string::npos && amount.size() - at > size_t(std::max(minor, 0)) + 1) {
            refuseSetAmount(ErrorType_InvalidInput_InvalidDataFormat,
                            fnd::format("GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. "
                                        "Maximum decimal places of currency code %d is %d.",
                                        {currencyCode, minor}));
            return false;
        }
    }
    // The length is that of the digits as typed, without separators. Adding decimal places can
    // still make the converted amount longer, which setAmount checks again.
    if (digits.empty() || digits.size() > 12) {
        refuseSetAmount(ErrorType_InvalidInput_InputValueOutOfRange,
                        "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount.");
        return false;
    }
    return true;
}

std::string ZazuDad0Controller::appendLeadingZeroForSetAmount(const std::string& amount, int currencyCode) {
    // Exact minor units from the validated text: whole digits, then the fraction padded to the places.
    const int minor = GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(currencyCode);
    // Three places for a minor unit of 3, none for 0, and two for everything else.
    const size_t places = minor == 3 ? 3 : minor == 0 ? 0 : 2;
    const size_t at = amount.find_first_of(".,");
    // Without a separator `at` is npos, and substr then takes the whole text.
    std::string whole = amount.substr(0, at);
    std::string fraction = at == std::string::npos ? std::string() : amount.substr(at + 1);
    if (fraction.size() > places) fraction.resize(places);
    // With two places "12.5" splits into "12" and "5", the fraction becomes "50", and the digits
    // "1250" are padded to "000000001250".
    fraction.append(places - fraction.size(), '0');
    std::string digits = whole + fraction;
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    // Shorter text is padded to twelve digits, but longer text is not cut: "123456789012" with two
    // places gives fourteen digits, and the caller has to refuse it.
    if (digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
    return digits;
}

// Gives one count byte followed by the bytes of each character. An empty list gives no bytes at
// all, not a zero count. No result means that the refusal has already been raised.
std::optional<fnd::Bytes> ZazuDad0Controller::getCommandPart_CurrencyCharacter(const fnd::Array& characters) {
    if (characters.empty()) return fnd::Bytes{};
    if (characters.size() > 3) {
        refuseSetAmount(ErrorType_InvalidInput_InputValueOutOfRange,
                        "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid currencyCharacters.");
        return std::nullopt;
    }
    fnd::Bytes out = packedDigits(twoDigits(int(characters.size())));
    for (const auto& character : characters) {
        if (!character.isNumber()) {
            refuseSetAmount(ErrorType_InvalidInput,
                            "GlobalEmvEnum_ErrorType_InvalidInput: Objects inside currencyCharacters must be class of NSNumber.");
            return std::nullopt;
        }
        // The values start at 136, so 136 asks for entry 0 of the character table.
        const std::string glyph = EmvTlvUtility::getCurrencyCharacterHexString(character.intValue() - 136);
        if (glyph == "NotFound") {
            refuseSetAmount(ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput: Invalid CurrencyCharacter.");
            return std::nullopt;
        }
        const fnd::Bytes bytes = GA_DataConversions::hexStringToBytes(glyph);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// Validates everything, builds the payload with and without currency characters, then either
// answers the reader's request or stores both for later. False means that nothing was sent; true
// means that the command was handed over, not that the reader accepted the amount.
bool ZazuDad0Controller::setAmount(const std::string& amountText, const std::string& cashbackText,
                                   const std::string& currencyCode, int transactionType,
                                   const fnd::Array& currencyCharacters) {
    auto refused = [this](int type, const std::string& message) {
        refuseSetAmount(type, message);
        return false;
    };
    bool byDevice = false;
    // The earlier amount is dropped before any check, so after a refused call the reader cannot be
    // given an old preset.
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.tempAmountDataDict = {};
        t.presetAmountCmdData.clear();
        t.presetAmountCmdDataWithCurrencyCharacters.clear();
        byDevice = t.isRequestSetAmountByDevice;
    });
    // The reader's pending request is answered with 0x04; otherwise the amount is set ahead of it.
    const std::string name = byDevice ? "kCmdSet_SetAmount_0x04" : "kCmdSet_ActiveSetAmount_0x7C";
    if (!isPassedCheckingBeforeSendCommand(name)) return false;

    constexpr char kBadCode[] = "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: ";
    if (!GA_DataConversions::isNumeric(currencyCode))
        return refused(ErrorType_InvalidInput_InvalidDataFormat, std::string(kBadCode) + "Invalid currencyCode 2");
    const uint64_t code = digitsValue(currencyCode);
    // The length limit comes with the value limit because leading zeros do not raise the value.
    // Below 10000 the code fits the two bytes it has in the payload.
    if (currencyCode.size() > 12 || code >= 10000)
        return refused(ErrorType_InvalidInput_InvalidDataFormat, std::string(kBadCode) + "Invalid currencyCode 1");
    if (currencyCode.size() < 3)
        return refused(ErrorType_InvalidInput_InvalidDataFormat, std::string(kBadCode) + "[currencyCode length] < 3");
    const int minor = GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(int(code));
    if (minor < 0)
        return refused(ErrorType_InvalidInput,
                       fnd::format("GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '%@'.",
                                   {currencyCode}));
    // At least one character is required here, although getCommandPart_CurrencyCharacter accepts
    // an empty list, as the amount entry on the reader allows.
    if (currencyCharacters.empty() || currencyCharacters.size() > 3)
        return refused(ErrorType_InvalidInput_InputValueOutOfRange,
                       "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] "
                       "should between 1 and 3.");
    const std::string amount = amountText.empty() ? "0" : amountText;
    const std::string cashback = cashbackText.empty() ? "0" : cashbackText;
    const uint8_t typeByte = transactionTypeByte(transactionType);
    constexpr char kRange[] = "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: ";
    const std::string zeros(12, '0');
    std::string amountDigits = zeros, cashbackDigits = zeros;
    // Types 90 and 92 take no amount: a value above zero is refused, and the payload carries
    // twelve zeros.
    if (transactionType == 90 || transactionType == 92) {
        if (digitsValue(amount) > 0)
            return refused(50, "GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType");
    } else {
        if (!validateNumberForSetAmount(amount, int(code))) return false;
        // Only types 96 and 97 may have a zero amount in this branch. An empty amount text has
        // become "0" and is refused for the others.
        if (digitsValue(amount) == 0 && transactionType != 96 && transactionType != 97)
            return refused(ErrorType_InvalidInput_InputValueOutOfRange,
                           std::string(kRange) + "Amount must be larger than zero.");
        amountDigits = appendLeadingZeroForSetAmount(amount, int(code));
        if (amountDigits.size() > 12)
            return refused(ErrorType_InvalidInput_InputValueOutOfRange, std::string(kRange) + "Invalid amount.");
        // Type 91 is the one with cashback and needs more than zero; the other types in this
        // branch refuse a cashback above zero.
        if (transactionType == 91) {
            if (!validateNumberForSetAmount(cashback, int(code))) return false;
            if (digitsValue(cashback) == 0)
                return refused(ErrorType_InvalidInput_InputValueOutOfRange,
                               std::string(kRange) + "Cashback must be larger than zero.");
            cashbackDigits = appendLeadingZeroForSetAmount(cashback, int(code));
            // Both in minor units: the sum must fit the reader's twelve digits.
            if (amountDigits.size() > 12 || cashbackDigits.size() > 12 ||
                digitsValue(amountDigits) + digitsValue(cashbackDigits) > 999999999999ULL)
                return refused(ErrorType_InvalidInput_InputValueOutOfRange,
                               std::string(kRange) +
                                   (cashbackDigits.size() > 12 ? "Invalid cashback." : "Invalid amount and cashback."));
        } else if (digitsValue(cashback) > 0) {
            return refused(51, "GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType");
        }
    }
    // The payload is 15 bytes: six of amount, six of cashback, two of currency code, one of
    // transaction type. An amount of 12.50 is packed as 00 00 00 00 12 50.
    fnd::Bytes payload = packedDigits(amountDigits) + packedDigits(cashbackDigits);
    const fnd::Bytes codePart = packedDigits(std::string(4 - std::min<size_t>(4, currencyCode.size()), '0') + currencyCode);
    // A short code is padded to four digits, so "840" gives 08 40. A longer one such as "00840"
    // packs to 00 08 40, and its last two bytes are taken, which loses only zeros because the
    // value is below 10000.
    payload.insert(payload.end(), codePart.end() - 2, codePart.end());
    payload.push_back(typeByte);
    const auto characters = getCommandPart_CurrencyCharacter(currencyCharacters);
    if (!characters) return false;
    // The longer form adds one byte for the decimal places, then the count and the characters.
    fnd::Bytes currencyPart = packedDigits(twoDigits(minor));
    currencyPart.insert(currencyPart.end(), characters->begin(), characters->end());
    const fnd::Bytes withCharacters = payload + currencyPart;

    fnd::Bytes command;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.tempAmountDataDict = fnd::Dictionary{{"amount", amountDigits},
                                               {"cashback", cashbackDigits},
                                               {"currencyCode", currencyCode},
                                               {"transactionType", fnd::format("%02X", {int(typeByte)})},
                                               {"numberOfDecimalPlace", packedDigits(twoDigits(minor))},
                                               {"numberOfCurrencyCharacter", std::to_string(currencyCharacters.size())},
                                               {"currencyCharacters", *characters}};
        if (t.isRequestSetAmountByDevice) {
            // The request is answered now, so the flag goes down; the next request from the reader
            // asks the host again.
            t.isRequestSetAmountByDevice = false;
            command = t.setAmountCommandFormatVersion > 0 ? withCharacters : payload;
        } else {
            // Both forms are kept because the format version arrives with the reader's request.
            // handleSetAmountRequestReply then picks one, and the command sent now holds just the
            // prefix.
            t.presetAmountCmdData = payload;
            t.presetAmountCmdDataWithCurrencyCharacters = withCharacters;
            command = {kPrefix};
        }
    });
    sendCommandUsingTempData(name, std::move(command));
    return true;
}

void ZazuDad0Controller::cancelSetAmount() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_SetAmount_0x04")) return;
    // The amount cancelled goes nowhere, should the reader ask for it after all. A request the reader made is
    // answered by the cancel: the next amount is set ahead again, not sent as the answer to that request.
    updateCmdTempData([](ZazuDad0_CmdTempData& t) {
        t.presetAmountCmdData.clear();
        t.presetAmountCmdDataWithCurrencyCharacters.clear();
        t.isRequestSetAmountByDevice = false;
    });
    // A single 0xF4 in place of the amount data tells the reader that no amount is coming.
    sendCommandUsingTempData("kCmdSet_SetAmount_0x04", {0xF4});
}

// ===== Amount entry on the reader =====

std::optional<fnd::Bytes> ZazuDad0Controller::amountEntryPayload(const std::string& currencyCode,
                                                                 const fnd::Array& currencyCharacters) {
    // Text that is not numeric or has more than four characters is treated like an unsupported
    // currency, so one refusal covers all three cases.
    const int minor = GA_DataConversions::isNumeric(currencyCode) && currencyCode.size() <= 4
                          ? GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(int(digitsValue(currencyCode)))
                          : -1;
    if (minor < 0) {
        refuseSetAmount(ErrorType_InvalidInput,
                        fnd::format("GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '%@'.",
                                    {currencyCode}));
        return std::nullopt;
    }
    const auto characters = getCommandPart_CurrencyCharacter(currencyCharacters);
    if (!characters) return std::nullopt;
    // For "840" with two decimals the payload starts 10 00 08 40 02; the count and the characters
    // follow if there are any.
    fnd::Bytes payload = fnd::Bytes{kPrefix, 0x00} + packedDigits(currencyCode) + packedDigits(twoDigits(minor));
    return payload + *characters;
}

void ZazuDad0Controller::enableInputAmount(const fnd::Dictionary& input) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnableInputAmount_0x5C")) return;
    const fnd::Array* characters = input["currencyCharacters"].array();
    // A missing list is the same as an empty one and adds no character bytes.
    auto payload = amountEntryPayload(input["currencyCode"].stringValue(), characters ? *characters : fnd::Array{});
    // amountEntryPayload has already raised the refusal, so nothing more is reported here.
    if (!payload) return;
    link_->clearCommandHistory();
    const fnd::Value& type = input["amountInputType"];
    const int n = type.isNumber() ? type.intValue() : 0;
    // The input type is an extra last byte, sent only if the firmware check passes: 1 for type 10,
    // 2 for type 11, 0 for anything else, a missing type included.
    if (isZazuDad0FirmwareSupportMoreParameter("3.34", "amountInputType"))
        payload->push_back(n == 10 ? 0x01 : n == 11 ? 0x02 : 0x00);
    sendCommandUsingTempData("kCmdSet_EnableInputAmount_0x5C", std::move(*payload));
}

// The same command without the input type byte, whatever the firmware.
void ZazuDad0Controller::enableInputAmount(const std::string& currencyCode, const fnd::Array& currencyCharacters) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnableInputAmount_0x5C")) return;
    auto payload = amountEntryPayload(currencyCode, currencyCharacters);
    if (!payload) return;
    link_->clearCommandHistory();
    sendCommandUsingTempData("kCmdSet_EnableInputAmount_0x5C", std::move(*payload));
}

void ZazuDad0Controller::disableInputAmount() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_DisableInputAmount_0x5C")) return;
    link_->clearCommandHistory();
    // The second byte is 0x01 here, where the payload that enables the entry has 0x00.
    sendCommandUsingTempData("kCmdSet_DisableInputAmount_0x5C", {kPrefix, 0x01});
}

void ZazuDad0Controller::performSelector_onZazuDad0RequestConfirmAmount() {
    constexpr char kName[] = "performSelector_onZazuDad0RequestConfirmAmount";
    // A second request within the 0.3 s replaces the first, so the host is asked to confirm once.
    fnd::cancelPreviousPerformRequests(target(), kName);
    fnd::performAfterDelay(sharedSelf<fnd::Object>(), kName, nullptr, fnd::fromSeconds(0.3),
                           [w = weakSelf<ZazuDad0Controller>()] {
                               if (auto self = w.lock())
                                   self->report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestConfirmAmount(); });
                           });
}

// ===== Keys, CAPK and firmware update =====

namespace {

constexpr char kInvalidHex[] = "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.";

}  // namespace

void ZazuDad0Controller::zazuDad0Ota(const fnd::Value& otaData) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_OTA_0x90")) return;
    fnd::Bytes payload{kPrefix};
    // Accepts the data as bytes or as hex text. A value of another kind is refused together with
    // hex of odd length.
    if (otaData.isBytes()) {
        append(payload, otaData);
    } else {
        const std::string hex = otaData.stringValue();
        if (!otaData.isText() || hex.size() % 2 != 0) return refuseInput(ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        append(payload, GA_DataConversions::hexStringToBytes(hex));
    }
    sendCommandUsingTempData("kCmdSet_OTA_0x90", std::move(payload));
}

// Uses the id 0x90 like the firmware update, but without the prefix byte. The command name lets
// handleKeyInjectionReply tell their replies apart.
void ZazuDad0Controller::keyInjection(const std::string& hex) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_KeyInjection_0x90")) return;
    if (hex.size() % 2 != 0) return refuseInput(ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
    sendCommandUsingTempData("kCmdSet_KeyInjection_0x90", GA_DataConversions::hexStringToBytes(hex));
}

// There are two forms. With a "data" entry the key goes out as one TLV item by 0xA2; without it
// the encrypted key and its check value are packed into a block for 0x90. Each form runs the send
// check for its own command.
void ZazuDad0Controller::injectSessionKey(const fnd::Dictionary& keyDict) {
    const fnd::Value* data = keyDict.find("data");
    if (data) {
        if (!isPassedCheckingBeforeSendCommand("kCmdSet_InjectSessionKeyWithData_0xA2")) return;
        const auto item = EmvTlvUtility::getTlvData("DF827D", *data);
        if (!item) return refuseInput(ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return sendCommandUsingTempData("kCmdSet_InjectSessionKeyWithData_0xA2", fnd::Bytes{kPrefix} + *item);
    }
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_InjectSessionKey_0x90")) return;
    const std::string encSK = keyDict["encSK"].stringValue(), kcv = keyDict["kcv"].stringValue();
    if (encSK.size() % 2 != 0 || kcv.size() % 2 != 0) return refuseInput(ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
    // The length covers the index byte, the key and the check value: a 16-byte key with a 3-byte
    // check value gives 20, written as 14. The length and the index are each cut to one byte.
    const int length = int(encSK.size() / 2 + kcv.size() / 2 + 1);
    const std::string block = "A8000101" + fnd::format("%02X%02X", {length & 0xFF, keyDict["index"].intValue() & 0xFF}) + encSK + kcv;
    sendCommandUsingTempData("kCmdSet_InjectSessionKey_0x90", fnd::Bytes{kPrefix} + GA_DataConversions::hexStringToBytes(block));
}

void ZazuDad0Controller::keyExchange(const fnd::Bytes& data) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_keyExchange_0xA0")) return;
    sendCommandUsingTempData("kCmdSet_keyExchange_0xA0", fnd::Bytes{kPrefix} + data);
}

// Shared by the four reads whose answers come in blocks and are collected by handleCAPKReply. The
// location lookup does not use it, because its answer is a single reply.
void ZazuDad0Controller::sendCapkRead(const std::string& cmdName, fnd::Bytes payload) {
    if (!isPassedCheckingBeforeSendCommand(cmdName)) return;
    // Blocks of an earlier read must not fill the gaps of this one.
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.tempCAPKResult = {}; });
    sendCommandUsingTempData(cmdName, std::move(payload));
}

void ZazuDad0Controller::getCAPKList() { sendCapkRead("kCmdSet_CAPK_getCAPKList_0x60", {kPrefix}); }
void ZazuDad0Controller::getCAPKDetail(const fnd::Bytes& tlv) {
    sendCapkRead("kCmdSet_CAPK_getCAPKDetail_0x64", fnd::Bytes{kPrefix} + tlv);
}
void ZazuDad0Controller::getEmvReportList() { sendCapkRead("kCmdSet_CAPK_getEmvReportList_0x6A", {kPrefix}); }
void ZazuDad0Controller::getEmvReport(const fnd::Bytes& tlv) {
    sendCapkRead("kCmdSet_CAPK_getEmvReport_0x6C", fnd::Bytes{kPrefix} + tlv);
}

void ZazuDad0Controller::findCAPKLocation(const fnd::Bytes& tlv) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CAPK_findCAPKLocation_0x66")) return;
    sendCommandUsingTempData("kCmdSet_CAPK_findCAPKLocation_0x66", fnd::Bytes{kPrefix} + tlv);
}

// The mirror of the block-wise reads: here the host sends the blocks. They are kept in the array
// and the counter that the encryption command also uses, so the two must not run at the same time.
void ZazuDad0Controller::updateCAPK(const fnd::Bytes& tlv) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CAPK_updateCAPK_0x68")) return;
    auto blocks = splitIntoBlocks(GA_DataConversions::nsDataToHexString(tlv));
    if (!blocks) {
        updateControllerState(1);
        return refuseInput(ErrorType_InvalidInput_InvalidDataFormat,
                           "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.");
    }
    // The counter and the blocks have to be in place before the first send, since
    // handleCapkUpdateAck works from them.
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.tempEncryptDataResult.clear();
        t.currSendEncryptDataIndex = 1;
        t.tempEncryptDataInputArray = std::move(*blocks);
    });
    sendCommand_updateCAPK(1);
}

void ZazuDad0Controller::sendCommand_updateCAPK(int blockNumber) {
    sendSplitBlock("kCmdSet_CAPK_updateCAPK_0x68", blockNumber);
}

// Called for each acknowledged block to send the next. With three blocks the counter goes from 1
// to 2, then to 3, sending each; at 4 no block is left.
void ZazuDad0Controller::handleCapkUpdateAck() {
    int next = 0;
    bool more = false;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        next = ++t.currSendEncryptDataIndex;
        more = size_t(next - 1) < t.tempEncryptDataInputArray.size();
    });
    if (more) return sendCommand_updateCAPK(next);
    // All blocks are out, so ten seconds are allowed for the reader's final result, which
    // handleCAPKReply reports.
    startReplyTimer(10);
}

}  // namespace zenta
