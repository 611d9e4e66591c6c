// The replies of a card read and an EMV transaction (card found, card wait, PIN, reader requests,
// transaction result), of the keypad and printer (amount, phone number, receipt chunks), of the device
// information, and of the service commands (chip card, encryption, keys, terminal settings, CAPK). Runs
// on "sendAndDecodeThread" inside the reply decoder; every read is checked against the reply's length.
#include <array>
#include <cstdio>
#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/EmvTlvUtility.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/engine/GA_TrackDataPackets.h"
#include "reader/zenta/engine/GA_UtilityController.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta {
namespace {

using namespace GlobalEmvEnum;

// Turns decoded reader replies into delegate callbacks. A handler gets a Reply with its name, its
// bytes, the same bytes as hex text and the name of the command it answers; it moves the
// controller state and the timers, then calls the delegate or raises an error. Exchanges that run
// over several replies (print chunks, encryption blocks, CAPK blocks) keep their counter or parts
// in the shared temp data. What to send next is decided while that data is being changed and
// carried out afterwards. Device information, transaction results and encrypted data are stored
// there first and reported by a delayed selector.
constexpr char kWaitingForCard[] = "performSelector_onWaitingForCard";
// Takes the place of both total and block when a reply has fewer than two bytes. No real block
// byte can equal it, but total and block then equal each other, so such a reply is handled as the
// end of the exchange.
constexpr int kNoBlockNumber = -1000;
// The PIN pad of the reader gives up after 120 s and says so; a little longer, and the reader has gone quiet.
constexpr float kReaderPinSeconds = 130;
// How long the reader may take to send the online request once the PIN is entered.
constexpr float kOnlineRequestSeconds = 10;

// The GlobalEmvEnum value of a card-check status below 8.
constexpr std::array<int, 8> kCheckCardResults{35, 36, 37, 38, 39, 41, 40, 42};

// Codes 2 to 7 and 9 to 23 are shifted by 99, so 2 gives 101 and 23 gives 122; a few later codes
// are listed singly because they follow no fixed shift. For a code without a value, such as 8,
// handleEmvNoticeReply reports nothing.
std::optional<int> displayValue(int code) {
    if ((code >= 2 && code <= 7) || (code >= 9 && code <= 23)) return code + 99;
    switch (code) {
        case 24: return 123;
        case 25: return 124;
        case 26: return 125;
        case 27: return 127;
        case 31: return 126;
        case 33: return 128;
        default: return std::nullopt;
    }
}

// Statuses 0 to 7 become 72 to 79. Status 8 shares the value 73 with status 1, so the delegate
// cannot tell these two apart. An unlisted status gives no value, and the caller turns that into
// an error.
std::optional<int> transactionResultValue(int status) {
    if (status >= 0 && status <= 7) return 72 + status;
    switch (status) {
        case 8: return 73;
        case 0x0D: return 80;
        case 0x14: return 88;
        default: return std::nullopt;
    }
}

// The minor part has at least two digits, so 3 and 5 give "3.05".
std::string versionText(uint8_t major, uint8_t minor) { return fnd::format("%d.%02d", {int(major), int(minor)}); }

// Twelve decimal digits in minor units as a decimal text with `minor` digits after the point: leading
// zeros of the whole part dropped (one kept), no rounding, since the digits are exact.
std::string decimalText(const std::string& digits, int minor) {
    // The digits must be at least as long as `minor`, or the subtraction wraps around. With
    // "000000012345" and 2 the point falls at 10, the whole part "0000000123" shrinks to "123",
    // and the result is "123.45".
    const size_t point = digits.size() - size_t(minor);
    std::string whole = digits.substr(0, point);
    const size_t first = whole.find_first_not_of('0');
    // A whole part made up of zeros keeps a single one, so "000000000005" with two decimals reads
    // "0.05" and not ".05".
    whole = first == std::string::npos ? "0" : whole.substr(first);
    return whole + "." + digits.substr(point);
}

bool isDecimalDigits(std::string_view text) {
    // Empty text does not count as a number, so text that passes has at least one digit for
    // std::stoi to read.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// ===== Card check, card wait and PIN =====

void ZazuDad0Controller::reportShortReply(const Reply& reply) {
    // A reply that is too short ends the exchange, so the timer and the temp data go before the
    // error is raised. The message names the reply by its id in hex.
    ResetTimerAndResetTempData();
    triggerCallback_onError(ErrorType_CommError,
                            fnd::format("GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch %02X", {int(reply.id)}));
}

// Takes the whole result as hex text: the first byte is the status, the rest a track data packet.
// The status picks the result from kCheckCardResults, and just two of these results, 39 (status 4)
// and 42 (status 7), go on to the decoding of card data.
void ZazuDad0Controller::handleCheckCardResult(const std::string& joined) {
    const fnd::Bytes content = GA_DataConversions::hexStringToBytes(joined);
    if (content.empty()) {
        // There is no Reply at hand here, so one is made to carry the id that the error text
        // prints.
        Reply shortReply;
        shortReply.id = 0x7B;
        return reportShortReply(shortReply);
    }
    const int status = content[0];
    // This bound also protects the table lookup below. Status 10 is past the table but has a
    // meaning of its own, a cancelled card check; the others from 8 up are reported as unknown.
    if (status >= int(kCheckCardResults.size())) {
        updateControllerState(1);
        if (status == 10)
            return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnCancelCheckCardResult(true); });
        return triggerCallback_onError(ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown - Unknown command status 2");
    }
    const int result = kCheckCardResults[size_t(status)];
    // The remaining results carry no card data, so the delegate gets the result with an empty
    // dictionary and the rest of the reply is not decoded.
    if (result != 39 && result != 42) {
        updateControllerState(1);
        return report([result](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnCheckCardResult(result, {}); });
    }
    const auto decoded = link_->decodeTrackDataPacketFormat(fnd::ByteView(content).subspan(1));
    // Decoding can fail in two ways: no dictionary at all, or a dictionary whose "Error" entry
    // holds the reason. The first has no text of its own and is reported as
    // CardDataFormatNotSupported.
    const fnd::Value* error = decoded ? decoded->find("Error") : nullptr;
    if (!decoded || error) {
        ResetTimerAndResetTempData();
        return triggerCallback_onError(ErrorType_CommError,
                                       "GlobalEmvEnum_ErrorType_CommError - " +
                                           (error ? error->stringValue() : std::string("CardDataFormatNotSupported")));
    }
    // The decoded result is const, so the clean-up below works on a copy.
    fnd::Dictionary card = *decoded;
    GA_TrackDataPackets::removeNameAndTrackLengths(card);
    if (fnd::Value* code = card.find("serviceCode")) {
        const std::string text = code->stringValue();
        // A service code of four characters loses its first one, so "0201" is reported as "201".
        // Other lengths stay as they are.
        if (text.size() == 4) *code = fnd::Value(text.substr(1, 3));
    }
    updateControllerState(1);
    link_->clearCommandHistory();
    report([result, card](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnCheckCardResult(result, card); });
}

// Serves two kinds of reply: the notice that the reader waits for a card, and the outcome of a PIN
// entry, for a swiped card (0x71) or a chip card. The kinds share no status codes, so the name is
// looked at before the data.
void ZazuDad0Controller::handleCardWaitReply(const Reply& reply) {
    if (reply.name == "kCmdSet_RequestSwipeOrInsertCard_0x32" || reply.name == "kCmdSet_RequestInsertCard_0x35") {
        updateControllerState(1);
        const bool swipeOnly = cmdTempData().isWaitingForCardInSwipeMode;
        // The insert request gives 202 whatever the swipe flag says. For the other request the
        // flag, set when the card check or the swipe was started, chooses between 198 (swipe only)
        // and 199.
        const int mode = reply.name == "kCmdSet_RequestInsertCard_0x35" ? 202 : swipeOnly ? 198 : 199;
        // The reader now waits for the card: the long wait starts here, whether or not the acknowledgement
        // already scheduled it.
        if (isOneOf(reply.sent, {"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_StartSwipe_0xFA"})) {
            // Cancelling first keeps a wait that was already scheduled from starting a second time
            // after the direct call below.
            fnd::cancelPreviousPerformRequests(target(), kWaitingForCard);
            performSelector_onWaitingForCard();
        }
        return report([mode](ZazuDad0ControllerDelegate& d) { d.onZazuDad0WaitingForCard(mode); });
    }
    const bool forSwipe = reply.name == "kCmdSet_EnteringPinForSwipeCard_0x71";
    // The callback owns copies of both strings and gives the delegate pointers to them, so the
    // delegate must copy what it wants to keep. Both are empty unless a swipe PIN was entered and
    // its data is complete.
    auto pinResult = [this](int value, std::string epb = {}, std::string ksn = {}) {
        report([value, epb, ksn](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnPinEntryResult(value, &epb, &ksn); });
    };
    // A reply without a status raises the error and also ends the PIN entry with 176, so whoever
    // waits for a PIN result gets one.
    if (reply.data.empty()) {
        reportShortReply(reply);
        return pinResult(176);
    }
    updateControllerState(1);
    const int status = reply.data[0];
    int value = -1;
    // The two PIN replies use different status bytes for the same outcomes: 0xFD for a chip and
    // 0xE1 for a swipe both give 177, 0xFE and 0xE3 both give 176. A status from the wrong table
    // stays at -1.
    if (!forSwipe) {
        switch (status) {
            case 0xF8: value = 175; break;
            case 0xFC: value = 182; break;
            case 0xFD: value = 177; break;
            case 0xFE: value = 176; break;
            case 0xFF: value = 179; break;
        }
    } else {
        switch (status) {
            case 0x00: value = 175; break;
            case 0x01: value = 178; break;
            case 0x02: case 0xE2: value = 181; break;
            case 0xE1: value = 177; break;
            case 0xE3: value = 176; break;
            case 0xE4: value = 180; break;
        }
    }
    if (value < 0) {
        triggerCallback_onError(ErrorType_Unknown, fnd::format("GlobalEmvEnum_ErrorType_Unknown - Unknown command status %@-%02X",
                                                               {forSwipe ? "71" : "33", status}));
        // As with an empty reply, the error is followed by result 176, so the PIN entry does not
        // stay open.
        return pinResult(176);
    }
    // The 38 hex characters are one status byte (2), an eight-byte block (16) and a ten-byte KSN
    // (20). With fewer, the entry is still reported as 175, but with both strings empty.
    if (forSwipe && status == 0x00 && reply.hex.size() >= 38)
        return pinResult(value, reply.hex.substr(2, 16), reply.hex.substr(18, 20));
    // A chip's PIN entered: the reader sends the online request next, of its own accord.
    if (!forSwipe && status == 0xF8) startReplyTimer(kOnlineRequestSeconds);
    pinResult(value);
}

void ZazuDad0Controller::handlePinRequestReply(const Reply&) {
    // The reader waits for the PIN: the engine is busy, not idle, and waits for the PIN's result (or for the
    // host's answer, which replaces this wait with its own).
    updateControllerState(2);
    startReplyTimer(kReaderPinSeconds);
    report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestPinEntry(); });
}

// ===== EMV requests, notices and the transaction result =====

void ZazuDad0Controller::handleReferralReply(const Reply&) { updateControllerState(1); }

void ZazuDad0Controller::handlePowerDownReply(const Reply&) { updateControllerState(1); }

void ZazuDad0Controller::handleVerifyIDReply(const Reply& reply) {
    stopTimerInAllThread();
    // The hex is stored before the selector is scheduled, so it is in place when the selector
    // runs.
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) { t.tlvHexString = reply.hex; });
    scheduleDelayedReport("performSelector_onRequestVerifyID", 0);
}

// Sets the state to 1 for each notice, then tells them apart by name. A display message without
// data, or with a code that displayValue does not know, changes the state and nothing else.
void ZazuDad0Controller::handleEmvNoticeReply(const Reply& reply) {
    updateControllerState(1);
    if (reply.name == "kCmdSet_RequestCheckOnlineConnectivity_0x0D")
        return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestCheckServerConnectivity(); });
    if (reply.name == "kCmdSet_ClearDisplayMessage_23")
        return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestClearDisplay(); });
    if (reply.name != "kCmdSet_DisplayMessage_0x21" || reply.data.empty()) return;
    if (const auto value = displayValue(reply.data[0]))
        report([v = *value](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestDisplayText(v); });
}

void ZazuDad0Controller::handleFinalConfirmReply(const Reply& reply) {
    updateControllerState(1);
    // A 0x87 reply that arrives here is reported as a device error; the other replies routed here
    // ask the host for the final confirmation.
    if (reply.name == "kCmdSet_StartEMVResult_0x87")
        return triggerCallback_onError(ErrorType_Unknown, "GlobalEmvEnum_ErrorType_DeviceError 87");
    report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestFinalConfirm(); });
}

// Reads the status from byte 0 and, if present, a receipt from byte 2 on whose length is in byte
// 1. The result is not reported from here: it is stored in the temp data for the selector
// scheduled at the end.
void ZazuDad0Controller::handleTransactionResultReply(const Reply& reply) {
    if (reply.data.empty()) return reportShortReply(reply);
    const auto value = transactionResultValue(reply.data[0]);
    if (!value) {
        ResetTimerAndResetTempData();
        return triggerCallback_onError(
            ErrorType_Unknown, fnd::format("GlobalEmvEnum_ErrorType_Unknown - Unknown transaction result (%02X)",
                                           {int(reply.data[0])}));
    }
    // A second byte, even a zero length, is what marks the reply as coming from the new kernel.
    const bool isNewKernel = reply.data.size() >= 2;
    std::string receipt;
    if (isNewKernel) {
        const size_t length = reply.data[1];
        // With length 3 the receipt is bytes 2 to 4, which is six hex characters from position 4.
        // A length that reaches past the reply leaves the receipt empty instead of cutting it.
        if (length != 0 && reply.data.size() >= 2 + length) receipt = reply.hex.substr(4, 2 * length);
    }
    // The three entries are written together each time, so a receipt from an earlier transaction
    // cannot remain beside a new result.
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.tempTransactionResultData.set("IsNewEmvKernel", isNewKernel);
        t.tempTransactionResultData.set("ReceiptData", receipt);
        t.tempTransactionResultData.set("TransactionResult", *value);
    });
    scheduleDelayedReport("performSelector_onReturnTransactionResult", 0.2);
}

// ===== Amount, phone number and printing =====

void ZazuDad0Controller::handleSetAmountRequestReply(const Reply& reply) {
    // The version is read from at most two leading decimal digits of the hex text: "01" gives 1,
    // "1A" gives 1, and an empty reply or one starting with a letter gives 0.
    int version = 0;
    for (size_t i = 0; i < 2 && i < reply.hex.size() && reply.hex[i] >= '0' && reply.hex[i] <= '9'; ++i)
        version = version * 10 + (reply.hex[i] - '0');
    // The step is chosen inside the update and carried out after it, so the look at the preset
    // amount and the change of the flag form one step, while sending and reporting happen outside
    // it.
    enum { kSendPreset, kAsk, kNothing } step = kNothing;
    bool confirm = false;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.setAmountCommandFormatVersion = version;
        if (!t.presetAmountCmdData.empty()) {
            // An amount set ahead is waiting, so it becomes the current command and is sent
            // without asking the host. It is copied out before the preset is cleared, and a later
            // request therefore does not send it again.
            t.currCmdName = "kCmdSet_SetAmount_0x04";
            t.currCmdID = getCmdIdByCmdName(t.currCmdName).value_or(0);
            // From format version 1 on, the payload also carries the decimal places and the
            // currency characters.
            t.currCmdData = version >= 1 ? t.presetAmountCmdDataWithCurrencyCharacters : t.presetAmountCmdData;
            t.clearPresetAmountData();
            step = kSendPreset;
        } else if (!t.isRequestSetAmountByDevice) {
            // The flag makes the next setAmount answer with 0x04. While it is set, a repeated
            // request from the reader does not ask the host a second time.
            t.isRequestSetAmountByDevice = true;
            step = kAsk;
        }
        // Whichever way the request went, an amount already sent with 0x04 (just now, or before a repeated
        // request) is the one the cardholder is asked to confirm.
        confirm = t.currCmdName == "kCmdSet_SetAmount_0x04";
    });
    if (step == kSendPreset) GenerateCommandUsingTempDataWithIsResendStatus(false);
    if (step == kAsk) {
        updateControllerState(1);
        report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestSetAmount(); });
    }
    if (confirm) performSelector_onZazuDad0RequestConfirmAmount();
}

void ZazuDad0Controller::handleAmountConfirmReply(const Reply& reply) {
    if (reply.data.empty()) return reportShortReply(reply);
    updateControllerState(1);
    const bool confirmed = reply.data[0] == 0;
    report([confirmed](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnAmountConfirmResult(confirmed); });
}

// The hex text holds one skipped digit, three digits of currency code, twelve of amount and, if it
// is long enough, twelve of cashback. "0840000000012345" gives currency "840" and, with two
// decimals, amount "123.45".
void ZazuDad0Controller::handleDeviceReturnAmountReply(const Reply& reply) {
    ResetTimerAndResetTempData();
    const std::string& hex = reply.hex;
    if (hex.size() < 16)
        return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 57");
    const std::string currency = hex.substr(1, 3);
    // The digit check must come before std::stoi, which throws on text such as "A40".
    const int minor = isDecimalDigits(currency)
                          ? GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(std::stoi(currency))
                          : -1;
    const std::string amountDigits = hex.substr(4, 12);
    const std::string cashbackDigits = hex.size() >= 28 ? hex.substr(16, 12) : std::string();
    // Amounts are BCD: a digit that is not decimal, or a currency without a known minor unit, has no place
    // for the point.
    if (minor < 0 || !isDecimalDigits(amountDigits) || (!cashbackDigits.empty() && !isDecimalDigits(cashbackDigits)))
        return triggerCallback_onError(
            ErrorType_InvalidInput,
            fnd::format("GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '%@'.", {currency}));
    std::string amount, cashback;
    // With one to three decimals both amounts get a point, and a missing cashback is formatted
    // from zeros, giving "0.00" for two decimals.
    if (minor >= 1 && minor <= 3) {
        amount = decimalText(amountDigits, minor);
        cashback = decimalText(cashbackDigits.empty() ? std::string(12, '0') : cashbackDigits, minor);
    } else {
        // Without decimals the digits keep their leading zeros and end in a point, so
        // "000000000500" becomes "000000000500."; with more than three decimals they go out as
        // received.
        amount = minor == 0 ? amountDigits + "." : amountDigits;
        cashback = cashbackDigits.empty() ? "0" : (minor == 0 ? cashbackDigits + "." : cashbackDigits);
    }
    const fnd::Dictionary result{{"amount", amount}, {"cashback", cashback}, {"currencyCode", currency}};
    report([result](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnAmount(result); });
}

void ZazuDad0Controller::handlePhoneNumberReply(const Reply& reply) {
    if (reply.data.empty()) {
        ResetTimerAndResetTempData();
        return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 73-1");
    }
    // A status not listed below is reported as 196, without a number.
    int value = 196;
    std::string number;
    switch (reply.data[0]) {
        case 0x00:
            value = 193;
            // The number follows the status byte as ASCII, so "0031323334" gives "1234".
            number = GA_DataConversions::hexStringToAscii(reply.hex.substr(2));
            break;
        case 0xE1: value = 194; break;
        case 0xE2: value = 195; break;
        case 0xE4: value = 197; break;
    }
    updateControllerState(1);
    report([value, number](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnPhoneNumber(value, number); });
}

// Handles three replies in turn: the end of printing (0x5B), the reader's request for a receipt
// (0x59), and the acknowledgement of one chunk. The last drives the sending, since the next chunk
// goes out when the current one is confirmed.
void ZazuDad0Controller::handlePrinterReply(const Reply& reply) {
    if (reply.name == "kCmdSet_EndPrinterOperation_0x5B") {
        ResetTimerAndResetTempData();
        return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0PrintDataEnd(); });
    }
    if (reply.name == "kCmdSet_RequestReceipt_0x59") {
        stopTimerInAllThread();
        if (reply.data.size() < 2)
            return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 59");
        const int receipt = reply.data[0], reprint = reply.data[1];
        // The reprint byte is a flag, so a value other than 0 or 1 is refused rather than taken as
        // yes.
        if (reprint > 1)
            return triggerCallback_onError(
                ErrorType_Unknown, fnd::format("GlobalEmvEnum_ErrorType_Unknown - Unknown command status 59-%02X", {reprint}));
        return report([receipt, reprint](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestPrintData(receipt, reprint == 1); });
    }
    if (reply.data.size() < 3) return reportShortReply(reply);
    const int total = reply.data[0], chunk = reply.data[1], status = reply.data[2];
    // Status 2 ends the job at once, whichever chunk it names: the temp data with the remaining
    // chunks is reset and 185 reported.
    if (status == 2) {
        ResetTimerAndResetTempData();
        return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnPrintResult(185); });
    }
    if (status > 2)
        return triggerCallback_onError(
            ErrorType_Unknown, fnd::format("GlobalEmvEnum_ErrorType_Unknown - Unknown command status 51-%02X", {status}));
    const int value = status == 0 ? 183 : 184;
    bool matched = false;
    int next = 0;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        // An acknowledgement counts only for the chunk that is being sent. A repeated one for an
        // earlier chunk leaves the counter alone and sends nothing.
        if (chunk != t.currSendPrinterSplittedDataIndex) return;
        matched = true;
        next = ++t.currSendPrinterSplittedDataIndex;
        // Status 1 sets the counter back to the first chunk, and the result 184 is reported
        // instead of sending on.
        if (status == 1) t.currSendPrinterSplittedDataIndex = 1;
    });
    if (matched && status == 1) {
        stopTimerInAllThread();
        report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnPrintResult(184); });
    } else if (matched) {
        // This also runs after the last chunk: with three chunks the counter is then 4, and
        // sendCommand_sendPrintData sends nothing for a number past the end. The result is
        // reported by the comparison below.
        sendCommand_sendPrintData(next);
    }
    if (chunk == total) {
        stopTimerInAllThread();
        report([value](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnPrintResult(value); });
    }
}

// ===== Device information =====

void ZazuDad0Controller::handleDeviceInfoReply(const Reply& reply) {
    const fnd::Bytes& b = reply.data;
    const size_t n = b.size();
    // Bytes 0 to 11 are read without further checks below, so a shorter reply must stop here. What
    // lies behind them is optional and checked piece by piece.
    if (n < 12) {
        ResetTimerAndResetTempData();
        return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 09-1");
    }
    const std::string mainVersion = versionText(b[6], b[7]);
    std::string productID, coprocessor;
    if (n >= 14) productID = fnd::format("%02X%02X", {int(b[12]), int(b[13])});
    const size_t coAt = n >= 14 ? 14 : 12;
    // The three bytes need a reply of at least 17 bytes. Without them the text stays empty, and
    // firmwareVersion is the main version alone.
    if (coAt + 3 <= n) coprocessor = fnd::format("%02X%02X%02X", {int(b[coAt]), int(b[coAt + 1]), int(b[coAt + 2])});
    const int reading = (b[10] << 8) | b[11];
    // Turns the two-byte reading into volts. A reading of 16000 (0x3E80) is divided by 5 to 3200,
    // times 3.3 over 4096 gives 2.578, and times 69 over 47 gives 3.785. The 5.0 keeps the
    // calculation in floating point.
    const double volts = reading / 5.0 * 3.3 / 4096 * 69 / 47;
    char batteryText[32];
    std::snprintf(batteryText, sizeof batteryText, "%.3f", volts);
    const bool charging = b[9] != 0;

    // Five length-prefixed fields from byte 17: a field past the end of the reply is empty.
    std::array<std::string, 5> fields;
    // The stated lengths are kept beside the texts, so that a field which did not fit can later be
    // told from one that is really empty.
    std::array<int, 5> lengths{};
    size_t p = 17;
    for (size_t i = 0; i < fields.size() && p < n; ++i) {
        const size_t length = b[p];
        lengths[i] = int(length);
        // With p at 17 and a length byte of 10, the field is bytes 18 to 27, which is 20 hex
        // characters from position 36, and the next length byte is at 28.
        if (length != 0 && p + 1 + length <= n) fields[i] = reply.hex.substr(2 * (p + 1), 2 * length);
        // The position moves on even when the field did not fit. It is then past the end, so the
        // loop stops and the remaining fields stay empty.
        p += length + 1;
    }

    fnd::Dictionary info;
    info.set("firmwareVersion", coprocessor.empty() ? mainVersion : mainVersion + "." + coprocessor);
    info.set("mainProcessorVersion", mainVersion);
    info.set("coprocessorVersion", coprocessor);
    info.set("hardwareVersion", versionText(b[2], b[3]));
    info.set("bootLoaderVersion", versionText(b[4], b[5]));
    info.set("isUsbConnected", b[8] != 0);
    info.set("isCharging", charging);
    info.set("batteryLevel", std::string(batteryText));
    // No percentage is given while charging; the voltage is reported either way.
    info.set("batteryPercentage", charging ? std::string() : batteryVoltageToPercentage(batteryText));
    const std::array<std::pair<uint8_t, std::array<bool, 3>>, 3> kTracks{
        {{0x0C, {true, true, false}}, {0x7B, {true, true, true}}, {0x17, {false, true, true}}}};
    for (const auto& [code, tracks] : kTracks) {
        // A code in byte 1 that is not in the table leaves the three track entries out of the
        // dictionary, rather than setting them to false.
        if (b[1] != code) continue;
        info.set("isSupportedTrack1", tracks[0]);
        info.set("isSupportedTrack2", tracks[1]);
        info.set("isSupportedTrack3", tracks[2]);
    }
    info.set("productID", productID);
    // These keys get empty text first, so they exist even if the TLV data below brings no value
    // for them; values found there replace entries already set.
    for (const char* key : {"vendorID", "uid", "deviceSettingVersion", "terminalSettingVersion"}) info.set(key, "");
    info.set("pinKsn", fields[0]);
    info.set("emvKsn", fields[1]);
    info.set("trackKsn", fields[2]);
    // Decoded only if the text is as long as its length byte says. A field that ran past the reply
    // has a length but no text, and is skipped.
    if (int(fields[4].size()) == 2 * lengths[4])
        for (const auto& [key, value] : EmvTlvUtility::Utility_getDeviceInfoDict(GA_DataConversions::decodeTlv(fields[4])))
            info.set(key, value);
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) { t.deviceInfo = info; });
    scheduleDelayedReport("performSelector_onReturnDeviceInfo", 0.5);
}

// ===== Chip card, encryption, keys, terminal settings and CAPK =====

void ZazuDad0Controller::handleEncryptDataReply(const Reply& reply) {
    const int total = reply.data.size() >= 2 ? reply.data[0] : kNoBlockNumber;
    const int block = reply.data.size() >= 2 ? reply.data[1] : kNoBlockNumber;
    bool matched = false;
    int next = 0;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        // Only the reply to the block last sent is taken, so a repeated reply neither adds its
        // data twice nor moves the counter.
        if (block != t.currSendEncryptDataIndex) return;
        matched = true;
        next = ++t.currSendEncryptDataIndex;
        const std::string& hex = reply.hex;
        // Block 1 has a ten-byte KSN between its two header bytes and the data: KSN from position
        // 4, data from 24. Its data replaces an earlier result, while later blocks have data from
        // position 4 and are appended.
        if (block == 1) {
            if (hex.size() >= 24) t.tempEncryptDataKsn = hex.substr(4, 20);
            if (hex.size() > 24) t.tempEncryptDataResult = hex.substr(24);
        } else if (hex.size() > 4) {
            t.tempEncryptDataResult += hex.substr(4);
        }
    });
    if (matched) sendCommand_encryptData(next);
    if (block == total) scheduleDelayedReport("performSelector_onReturnEncryptDataResult", 0.5);
}

void ZazuDad0Controller::handleIccReply(const Reply& reply) {
    stopTimerInAllThread();
    updateControllerState(1);
    const fnd::Bytes& b = reply.data;
    // Power-off succeeded only if the first byte is 0; an empty reply counts as a failure.
    if (reply.name == "kCmdSet_PowerOffIcc_0x29") {
        const bool ok = !b.empty() && b[0] == 0;
        return report([ok](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnPowerOffIccResult(ok); });
    }
    // An empty power-on reply means that the card did not start and is reported as a result. A
    // reply that is there but shorter than its fixed part is a communication error.
    if (b.empty())
        return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnPowerOnIccResult(false, "", "", 0); });
    if (b.size() < 12) {
        ResetTimerAndResetTempData();
        return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 4");
    }
    // The fixed part is a ten-byte KSN and a two-byte length, 24 hex characters in all; the ATR
    // follows. The length is passed on as the reader states it and is not compared with the ATR.
    const std::string ksn = reply.hex.substr(0, 20);
    const std::string atr = b.size() > 12 ? reply.hex.substr(24) : std::string();
    const int atrLength = (b[10] << 8) | b[11];
    report([ksn, atr, atrLength](ZazuDad0ControllerDelegate& d) {
        d.onZazuDad0ReturnPowerOnIccResult(true, ksn, atr, atrLength);
    });
}

void ZazuDad0Controller::handleKeyExchangeReply(const Reply& reply) {
    stopTimerInAllThread();
    updateControllerState(1);
    const fnd::Dictionary tlv = GA_DataConversions::convertTlvToDict(fnd::Dictionary{{"tlvData", reply.data}});
    const fnd::Value* status = tlv.find("DE");
    // A reply without the DE tag counts as success.
    const bool ok = status ? GA_UtilityController::sharedController().getBoolTagValue_DF35_DE(status->stringValue()) : true;
    fnd::Dictionary data{{"data", tlv["DF827E"].stringValue()}};
    // The error text arrives as hex of ASCII; the "errorMessage" entry exists only when there is
    // such a text.
    if (const fnd::Value* error = tlv.find("DF827F"); error && !error->stringValue().empty())
        data.set("errorMessage", GA_DataConversions::hexStringToAscii(error->stringValue()));
    const fnd::Dictionary record{{kKey_Wrapper_BoolStatus1, ok}, {kKey_Wrapper_DictData, data}};
    if (reply.name == "kCmdSet_keyExchangeResult_0xA1")
        return report([record](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnKeyExchangeResult(record); });
    report([record](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnInjectSessionKeyResult(record); });
}

void ZazuDad0Controller::handleKeyInjectionReply(const Reply& reply) {
    const fnd::Bytes& b = reply.data;
    // Three commands share the id 0x90, so the reply alone does not say what it answers. The name
    // of the command sent decides, and a reply to another command is ignored without a state
    // change.
    if (reply.sent == "kCmdSet_OTA_0x90") {
        updateControllerState(1);
        return report([b](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnOtaResult(fnd::Value(b)); });
    }
    if (reply.sent == "kCmdSet_KeyInjection_0x90") return updateControllerState(1);
    if (reply.sent != "kCmdSet_InjectSessionKey_0x90") return;
    updateControllerState(1);
    // Success needs at least six bytes, the first 0xA8 and the sixth 0. Anything else, a short
    // reply included, is reported as "Failed".
    const bool ok = b.size() >= 6 && b[0] == 0xA8 && b[5] == 0x00;
    const fnd::Dictionary record =
        ok ? fnd::Dictionary{{kKey_Wrapper_BoolStatus1, true}, {kKey_Wrapper_DictData, fnd::Dictionary{}}}
           : fnd::Dictionary{{kKey_Wrapper_BoolStatus1, false},
                             {kKey_Wrapper_DictData, fnd::Dictionary{{"errorMessage", "Failed"}}}};
    report([record](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnInjectSessionKeyResult(record); });
}

void ZazuDad0Controller::handleTerminalSettingReply(const Reply& reply) {
    Timer_StopTimer();
    updateControllerState(1);
    const int status = reply.data.empty() ? -1 : reply.data[0];
    const bool isRead = reply.name == "kCmdSet_ReadTerminalSetting_0x49";
    // The same status means different things for reading and updating: 2 gives 189 after a read
    // but 191 after an update. A status past the tables or a missing one gives 189 in both cases.
    static constexpr std::array<int, 5> kRead{188, 190, 189, 192, 189};
    static constexpr std::array<int, 5> kUpdate{188, 190, 191, 189, 192};
    const int value = status >= 0 && status < 5 ? (isRead ? kRead : kUpdate)[size_t(status)] : 189;
    if (!isRead)
        return report([value](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnUpdateTerminalSettingResult(value); });
    const std::string tagValue = reply.data.size() > 1 ? reply.hex.substr(2) : std::string();
    report([value, tagValue](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnReadTerminalSettingResult(value, tagValue); });
}

// The location and update replies are complete in themselves and are reported at once. The other
// CAPK replies come in numbered blocks, which are collected in tempCAPKResult and joined when the
// last arrives.
void ZazuDad0Controller::handleCAPKReply(const Reply& reply) {
    const std::string& name = reply.name;
    if (name == "kCmdSet_CAPK_findCAPKLocation_0x67" || name == "kCmdSet_CAPK_updateCAPK_0x69") {
        stopTimerInAllThread();
        updateControllerState(1);
        // The update succeeded only if the whole reply is the single byte 00; further bytes make
        // it a failure.
        if (name == "kCmdSet_CAPK_updateCAPK_0x69")
            return report([ok = reply.hex == "00"](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnUpdateCAPKResult(ok); });
        return report([hex = reply.hex](ZazuDad0ControllerDelegate& d) {
            d.onZazuDad0ReturnCAPKLocation(EmvTlvUtility::CAPKUtility_findCAPKLocationString(hex));
        });
    }
    const int total = reply.data.size() >= 2 ? reply.data[0] : kNoBlockNumber;
    const int block = reply.data.size() >= 2 ? reply.data[1] : kNoBlockNumber;
    // Each block starts the five seconds anew, so the limit is on the gap between blocks and not
    // on the whole read.
    startReplyTimer(5);
    std::string joined;
    bool missing = false;
    {
        // Storing a block and joining them all happen under one lock. The braces release it before
        // the timer, the state and the delegate are touched.
        std::lock_guard guard(lock_);
        if (block == 1) temp_.tempCAPKResult = {};
        // Blocks are stored by number, so a repeated block replaces itself. A block with nothing
        // after its two header bytes is not stored and counts as missing in the loop below.
        if (reply.hex.size() > 4) temp_.tempCAPKResult.set(fnd::format("CAPKBlock_%d", {block}), reply.hex.substr(4));
        if (block != total) return;
        // With a total of 3, blocks 1, 2 and 3 must all be there, and they are joined in that
        // order whatever order they came in. One gap makes the whole read an error, since a joined
        // text with a hole would be parsed wrongly.
        for (int i = 1; i <= total; ++i) {
            const fnd::Value* part = std::as_const(temp_.tempCAPKResult).find(fnd::format("CAPKBlock_%d", {i}));
            if (!part) {
                missing = true;
                break;
            }
            joined += part->stringValue();
        }
    }
    stopTimerInAllThread();
    updateControllerState(1);
    // The last two characters of the reply name are its id, so the message ends in "61" for the
    // key list.
    if (missing)
        return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch " +
                                                                name.substr(name.size() - 2));
    if (name == "kCmdSet_CAPK_getCAPKList_0x61")
        return report([joined](ZazuDad0ControllerDelegate& d) {
            d.onZazuDad0ReturnCAPKList(EmvTlvUtility::CAPKUtility_getCAPKListArray(joined));
        });
    if (name == "kCmdSet_CAPK_getCAPKDetail_0x65")
        return report([joined](ZazuDad0ControllerDelegate& d) {
            d.onZazuDad0ReturnCAPKDetail(EmvTlvUtility::CAPKUtility_getCAPKListDetailObject(joined));
        });
    if (name == "kCmdSet_CAPK_getEmvReportList_0x6B")
        return report([joined](ZazuDad0ControllerDelegate& d) {
            d.onZazuDad0ReturnEmvReportList(EmvTlvUtility::EmvReportUtility_getEmvReportDict(joined));
        });
    // What is left is the single EMV report, which is passed on as joined hex without parsing.
    report([joined](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnEmvReport(joined); });
}

}  // namespace zenta
