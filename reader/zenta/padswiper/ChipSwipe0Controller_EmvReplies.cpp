// The replies of a card transaction on the older ChipSwipe core: the card check's result, the reader's
// requests during EMV (amount, application, PIN, time, connectivity, online authorisation, advice,
// referral, final confirmation, identity check, display), the transaction result and the records sent at
// its end, with their delayed reports. Runs on "sendAndDecodeThread" inside the reply decoder; every read
// is checked against the reply's length, and card data, PINs and online requests are never logged.
#include <array>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/engine/GA_TrackDataPackets.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

namespace zenta {
namespace {

using namespace GlobalEmvEnum;

// These strings are the selector names under which delayed reports are scheduled and cancelled. A
// cancel finds its pending report by this name, so scheduling and cancelling must use the same
// text.
constexpr char kWaitingForCard[] = "performSelector_onWaitingForCard";
constexpr char kCheckCardReport[] = "performSelector_onReturnCheckCardResult";
constexpr size_t kMaxApplicationName = 40;

// The check-card result of card statuses 0 to 9 (5 and 6 map crosswise).
constexpr std::array<int, 10> kCheckCardResults{35, 36, 37, 38, 39, 41, 40, 42, 43, 44};

// The display-text value of a message code; codes outside the table are not shown.
std::optional<int> displayTextValue(int code) {
    // The two single codes lie outside the ranges below and have fixed values. The ranges map by
    // offset: 0x02 gives 100 + 2 - 1 = 101, 0x0A gives 109 and 0x1A gives 125. Codes 0x08 and 0x09
    // fall in the gap between the ranges and yield nothing.
    if (code == 0x1B) return 127;
    if (code == 0x1F) return 126;
    if ((code >= 0x02 && code <= 0x07) || (code >= 0x0A && code <= 0x1A)) return 100 + code - 1;
    return std::nullopt;
}

// The transaction result of a result code; nothing for the codes that are errors.
std::optional<int> transactionResultValue(int code) {
    // The index is the result code, and the values are not in ascending order: code 5 gives 77,
    // code 6 gives 82, code 9 gives 81 and code 13 gives 80. A new entry must therefore keep its
    // position. Code 14 lies just past the table and yields nothing; handleTransactionReply gives
    // it an error of its own.
    static constexpr std::array<int, 14> kValues{72, 73, 74, 75, 76, 77, 82, 83, 84, 81, 85, 86, 87, 80};
    if (code >= 0 && code < int(kValues.size())) return kValues[size_t(code)];
    if (code == 20) return 88;
    return std::nullopt;
}

// Every "FF" of the text removed, scanning from the start without overlap (also across byte boundaries).
std::string withoutFF(const std::string& hex) {
    std::string out;
    out.reserve(hex.size());
    for (size_t i = 0; i < hex.size();) {
        // Only upper-case digits match. "0FF0" becomes "00", although the pair straddles two
        // bytes. A single character left at the end is compared as a shorter string, so it never
        // matches and is kept.
        if (hex.compare(i, 2, "FF") == 0) {
            i += 2;
        } else {
            out += hex[i++];
        }
    }
    return out;
}

}  // namespace

// ===== Check-card result =====

void ChipSwipe0Controller::handleCheckCardReply(const Reply& reply) {
    stopTimerInAllThread();
    if (reply.sent != "kCmdSet_CheckCardStatus_0x7A") return updateControllerState(1);
    // A reply without its status byte cannot be read.
    if (!isReceivedNewCommandFormat() && reply.data.empty()) return reportLengthMismatch("7B");
    // In the new command format the data is not read at all: 0xFF stands in for the status and,
    // being above 10, leads straight into the command-not-available branch. In the old format the
    // check above guarantees that byte 0 exists.
    const int status = isReceivedNewCommandFormat() ? 0xFF : reply.data[0];
    // This branch and the one for status 10 must both come before the table lookup: together they
    // leave only 0 to 9, the valid indexes of kCheckCardResults.
    if (status > 10) {
        updateControllerState(1);
        return triggerCallback_onError(
            ErrorType_CommandNotAvailable,
            fnd::format("GlobalEmvEnum_ErrorType_CommandNotAvailable - Unknown command status 2-%02X", {status}));
    }
    if (status == 10) {
        // Status 10 ends the check with an error, so neither the waiting-for-card prompt nor a
        // result already scheduled may still reach the delegate. Both are cancelled, and the
        // stored card data is emptied, before the error is reported.
        fnd::cancelPreviousPerformRequests(target(), kWaitingForCard);
        updateControllerState(1);
        updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.cardDataDict.clear(); });
        fnd::cancelPreviousPerformRequests(target(), kCheckCardReport);
        ResetTimerAndResetTempData();
        return triggerCallback_onError(ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput");
    }
    // Status 5 gives 41 and status 6 gives 40; the other statuses follow in ascending order from
    // 35.
    const int result = kCheckCardResults[size_t(status)];
    // A chip card keeps the exchange open for the start of EMV; every other outcome ends the card check.
    if (status != 1) {
        updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
            t.currCmdName.clear();
            t.currReceivedCmdName.clear();
        });
        link_->clearCommandHistory();
    }
    fnd::Dictionary card;
    // These results come from statuses 4, 7 and 8, the ones whose reply carries a track data
    // packet after the status byte.
    if (result == 39 || result == 42 || result == 43) {
        // Dropping the first byte is valid here because the status was read from it, so the reply
        // holds at least one byte. The packet itself may be empty.
        const fnd::ByteView packet = fnd::ByteView(reply.data).subspan(1);
        std::optional<fnd::Dictionary> decoded = GA_TrackDataPackets::decodeTrackDataPacketFormat(packet, kClientCode);
        // A packet of a format the engine does not know is as unreadable as one that fails its checks.
        if (!decoded) decoded = fnd::Dictionary{{"Error", "CardDataFormatNotSupported"}};
        // The decoder signals failure through an "Error" entry instead of a return code. The
        // temporary data is reset before the delegate hears of it, and no card result is
        // scheduled.
        if (const fnd::Value* error = decoded->find("Error")) {
            ResetTimerAndResetTempData();
            return triggerCallback_onError(ErrorType_CommError,
                                           "GlobalEmvEnum_ErrorType_CommError - " + error->stringValue());
        }
        card = std::move(*decoded);
        GA_TrackDataPackets::removeNameAndTrackLengths(card);
        // A service code that arrives with four characters is cut to its first three; any other
        // length is passed on as it is.
        if (fnd::Value* code = card.find("serviceCode"); code && code->stringValue().size() == 4)
            *code = fnd::Value(code->stringValue().substr(0, 3));
    } else {
        // Without track data the state changes at once. With track data it is left alone here and
        // set when performSelector_onReturnCheckCardResult runs.
        updateControllerState(1);
    }
    // The result and the card wait in the temporary data until the delayed report picks them up,
    // so both must be stored before it is scheduled. For a result without track data the card is
    // an empty dictionary.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.checkCardResult = result;
        t.cardDataDict = std::move(card);
    });
    scheduleDelayedReport(kCheckCardReport, 1006);
}

// Delivers what handleCheckCardReply stored. The card dictionary is moved out of the temporary
// data, so the card details do not stay behind there after the report.
void ChipSwipe0Controller::performSelector_onReturnCheckCardResult() {
    int result = 0;
    fnd::Dictionary card;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        result = t.checkCardResult;
        card = std::exchange(t.cardDataDict, {});
    });
    // No card: the link may go quietly in the background; a card: the transaction goes on.
    if (result == 35) {
        scheduleSilentStop();
    } else {
        performSelector_stopAudioAfterPressedHome(10.0);
    }
    updateControllerState(1);
    report([result, card = std::move(card)](ChipSwipe0ControllerDelegate& d) {
        d.onChipSwipe0ReturnCheckCardResult(result, card);
    });
}

// ===== Requests of the reader during EMV =====

void ChipSwipe0Controller::handleEmvRequestReply(const Reply& reply, const std::string& record) {
    // A request is either answered at once from data supplied earlier, reported to the delegate
    // directly, or turned into a delayed report. Where a delayed report needs the reply's content,
    // that content is first parked in tlvHexString, which the identity check and the online
    // request share.
    switch (reply.id) {
        case 0x05: {
            std::optional<fnd::Dictionary> preset;
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
                // The const view selects the read-only lookup, so asking for a preset amount that
                // was never given cannot alter the dictionary. A missing and an empty preset are
                // treated alike: the amount is then requested from the application.
                const fnd::Value& value = std::as_const(t.amountDataDict)["kKey_AmountDataDict_PresetAmountDict"];
                if (const fnd::Dictionary* amount = value.dictionary(); amount && !amount->empty()) {
                    preset = *amount;
                    t.amountDataDict.remove("kKey_AmountDataDict_isRequestSetAmountByDevice");
                } else {
                    // The flag records that the reader is waiting for an amount; the preset branch
                    // removes it, since that request is answered here.
                    t.amountDataDict.set("kKey_AmountDataDict_isRequestSetAmountByDevice", true);
                }
            });
            if (!preset) return scheduleDelayedReport("performSelector_onRequestSetAmount", 1003);
            // The amount given in advance answers the reader; a block that fails its checks was reported there.
            if (std::optional<fnd::Bytes> block = getAmountCommandData(*preset))
                sendCommandUsingTempData("kCmdSet_SetAmount_0x04", 0x04, std::move(*block));
            return;
        }
        case 0x0B:
            return scheduleDelayedReport("performSelector_onRequestPinEntry", 1003);
        case 0x25:
            return scheduleDelayedReport("performSelector_onRequestFinalConfirm", 1003);
        case 0x45:
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.tlvHexString = reply.hex; });
            return scheduleDelayedReport("performSelector_onRequestVerifyID", 1003);
        case 0x81: {
            bool automatic = false;
            std::string time;
            // The flag and the time are taken in one update, and the time is moved out only in
            // automatic mode. In manual mode a stored time stays untouched.
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
                automatic = t.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck;
                if (automatic) time = std::exchange(t.tempTerminalTime, std::string());
            });
            if (!automatic) return scheduleDelayedReport("performSelector_onRequestTerminalTime", 1003);
            // The time came with the start; a second request gets the empty text.
            updateControllerState(1);
            return sendTerminalTime(time);
        }
        case 0x0D: {
            bool automatic = false;
            // In automatic mode the connectivity question is answered with true without asking the
            // application.
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
                automatic = t.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck;
            });
            if (!automatic) return scheduleDelayedReport("performSelector_onRequestCheckServerConnectivity", 1003);
            updateControllerState(1);
            return sendServerConnectivity(true);
        }
        case 0x0F:
        case 0x95:
        case 0x97:
            // The record is stored as received; performSelector_onRequestOnlineProcess passes it
            // through validateFormat61 when it delivers it.
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
                t.ignoreCmdArray.push_back(reply.name);
                t.tlvHexString = record;
            });
            performSelector_stopAudioAfterPressedHome(10.0);
            return scheduleDelayedReport("performSelector_onRequestOnlineProcess", 1006);
        case 0x1B:
            updateControllerState(1);
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.ignoreCmdArray.push_back(reply.name); });
            return report([record](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestAdviceProcess(record); });
        case 0x1D: {
            // The filler is stripped from the hex text of the reply, not from the record, before
            // the delegate gets it.
            const std::string text = withoutFF(reply.hex);
            updateControllerState(1);
            return report([text](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestReferProcess(text); });
        }
        case 0x21: {
            updateControllerState(1);
            // An empty reply and an unlisted message code both end without a report, but the state
            // has been updated by then.
            const std::optional<int> value = reply.data.empty() ? std::nullopt : displayTextValue(reply.data[0]);
            if (value) report([v = *value](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestDisplayText(v); });
            return;
        }
        case 0x23:
            updateControllerState(1);
            return report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestClearDisplay(); });
        default:
            return;
    }
}

// Collects the application names, which arrive one per reply. Byte 0 is the total, byte 1 the
// piece number, and the name follows. With a total of 3, piece 1 clears the list, piece 2 adds a
// name, and piece 3 adds another and completes the list.
void ChipSwipe0Controller::handleApplicationListReply(const Reply& reply) {
    const bool inTransaction =
        isOneOf(reply.sent, {"kCmdSet_getEmvCardData_0x2C", "kCmdSet_SelectApplicationList_0x06"}) ||
        isAlreadyStartEMV();
    if (!inTransaction) return updateControllerState(1);
    if (reply.data.size() < 2) return reportLengthMismatch("1");
    const int total = reply.data[0], piece = reply.data[1];
    // One byte is one character; bytes above 0x7F stay the Latin-1 character they denote.
    std::string name;
    // The name ends at the first zero byte, at the end of the reply or after 40 characters,
    // whichever comes first. A reply of just two bytes gives an empty name.
    for (size_t i = 2; i < reply.data.size() && reply.data[i] != 0 && i - 2 < kMaxApplicationName; ++i)
        fnd::text::appendUtf8(name, char32_t(reply.data[i]));
    bool complete = false;
    {
        std::lock_guard guard(lock_);
        // A value below 1 means that no sequence is running, and a new one may begin. With last at
        // 2, piece 2 is a repeat and piece 4 leaves a gap, so both are dropped; only piece 3 goes
        // on.
        const int last = temp_.currCmdPieceNum;
        if (piece == last || (last >= 1 && piece != last + 1)) return;  // repeated or out of order
        temp_.numOfApplicationList = total;
        temp_.currCmdPieceNum = piece;
        if (piece == 1) {
            temp_.selectApplicationArray.clear();
        } else {
            temp_.selectApplicationArray.push_back(std::move(name));
        }
        if (piece != 1 && piece == total) {
            // A negative number can never equal a piece number, which is a byte, and it also
            // switches off the successor check. The next list is therefore not measured against
            // this one.
            temp_.currCmdPieceNum = -7;
            complete = true;
        }
    }
    if (piece == 1) return;
    // Scheduling and timer calls come after the block so that lock_ is already released when they
    // run.
    if (complete) return scheduleDelayedReport("performSelector_onRequestSelectApplication", 1006);
    // Each accepted piece between the first and the last arms the timer again while the next one
    // is awaited.
    armTimer(0, 2.0f);
}

// The names are taken out of the temporary data, so the stored list is empty again once this
// report is made.
void ChipSwipe0Controller::performSelector_onRequestSelectApplication() {
    updateControllerState(1);
    std::vector<std::string> names;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { names = std::exchange(t.selectApplicationArray, {}); });
    fnd::Array list(names.begin(), names.end());
    report([list = std::move(list)](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestSelectApplication(list); });
}

// Takes the record parked by handleEmvRequestReply, leaving tlvHexString empty, and hands on the
// outcome of validateFormat61 rather than the raw record.
void ChipSwipe0Controller::performSelector_onRequestOnlineProcess() {
    updateControllerState(1);
    std::string record;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { record = std::exchange(t.tlvHexString, std::string()); });
    std::string tlv = validateFormat61(record);
    report([tlv = std::move(tlv)](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestOnlineProcess(tlv); });
}

// Unlike the online request, this passes the reply's hex text on unchanged.
void ChipSwipe0Controller::performSelector_onRequestVerifyID() {
    updateControllerState(1);
    std::string data;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { data = std::exchange(t.tlvHexString, std::string()); });
    report([data = std::move(data)](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestVerifyID(data); });
}

// ===== Transaction result and records =====

void ChipSwipe0Controller::handleTransactionReply(const Reply& reply, const std::string& record) {
    const fnd::Bytes& d = reply.data;
    switch (reply.id) {
        case 0x11: {
            // Stopping the timers also drops a pending repeat of the online answer: the result is in.
            stopTimerInAllThread();
            if (d.empty()) return reportLengthMismatch("11");
            const int code = d[0];
            const std::optional<int> value = transactionResultValue(code);
            // Codes without a value end the transaction as an error: 14 as invalid input, the
            // others, such as 15 or 21, as unknown with the code in the text. The temporary data
            // is reset first in both cases.
            if (!value) {
                ResetTimerAndResetTempData();
                if (code == 14)
                    return triggerCallback_onError(ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput");
                return triggerCallback_onError(
                    ErrorType_Unknown,
                    fnd::format("GlobalEmvEnum_ErrorType_Unknown - Unknown transaction result (%02X)", {code}));
            }
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
                fnd::Dictionary& data = t.tempTransactionResultData;
                data.set("IsNewEmvKernel", d.size() >= 2);
                if (d.size() >= 2) {
                    // Byte 1 is the length of the receipt data that follows. For the bytes 00 03
                    // AA BB CC, five minus two covers the length of 3, so six digits are taken
                    // from position 4 of the hex text: "AABBCC". Position 4 skips two bytes of two
                    // digits each. A zero length or a reply that is too short gives an empty text
                    // instead of a partial one. The subtraction cannot wrap, as at least two bytes
                    // are present.
                    const size_t length = d[1];
                    const bool whole = length > 0 && d.size() - 2 >= length;
                    data.set("ReceiptData", whole ? reply.hex.substr(4, 2 * length) : std::string());
                }
                data.set("TransactionResult", *value);
            });
            return scheduleDelayedReport("performSelector_onReturnTransactionResult", 1007);
        }
        case 0x15:
        case 0x93:
        case 0x4D:
        case 0x19: {
            updateControllerState(1);
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.ignoreCmdArray.push_back(reply.name); });
            std::string tlv = validateFormat61(record);
            // Reply 0x19 is reversal data; the other three ids of this group are all delivered as
            // batch data.
            if (reply.id == 0x19)
                return report([tlv = std::move(tlv)](ChipSwipe0ControllerDelegate& dl) {
                    dl.onChipSwipe0ReturnReversalData(tlv);
                });
            return report(
                [tlv = std::move(tlv)](ChipSwipe0ControllerDelegate& dl) { dl.onChipSwipe0ReturnBatchData(tlv); });
        }
        case 0x17:
            updateControllerState(1);
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.ignoreCmdArray.push_back(reply.name); });
            // The log record goes out as received, without the validateFormat61 step used for
            // batch and reversal data.
            return report([record](ChipSwipe0ControllerDelegate& dl) { dl.onChipSwipe0ReturnTransactionLog(record); });
        case 0x2D: {
            updateControllerState(1);
            updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
                if (!d.empty()) t.ignoreCmdArray.push_back(reply.name);
                // Being below 1, this lets handleApplicationListReply accept whichever piece comes
                // next.
                t.currCmdPieceNum = -10000;
            });
            scheduleSilentStop();
            // The same reply serves two requests, and this flag tells them apart. Reading it also
            // clears it, so a later reply counts as full card data unless the card number is asked
            // for again.
            if (!isUsingGetEmvCardNumber_.exchange(false))
                return report(
                    [record](ChipSwipe0ControllerDelegate& dl) { dl.onChipSwipe0ReturnEmvCardDataResult(record); });
            // The card number is tag C4, digits padded with F.
            std::string number;
            if (!d.empty()) {
                number = GA_DataConversions::convertTlvHexStringToDict(record)["C4"].stringValue();
                // An odd number of digits needs one F to fill the last byte, so one is dropped:
                // "123F" becomes "123". An empty reply skips this and reports an empty number.
                if (number.size() >= 2 && number.back() == 'F') number.pop_back();
            }
            return report([number](ChipSwipe0ControllerDelegate& dl) { dl.onChipSwipe0ReturnEmvCardNumber(number); });
        }
        default:
            return;
    }
}

void ChipSwipe0Controller::performSelector_onReturnTransactionResult() {
    int result = 0;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        // The result is copied out before the reset below, so the report does not depend on what
        // the reset leaves in the temporary data.
        result = std::as_const(t.tempTransactionResultData)["TransactionResult"].intValue();
    });
    ResetTimerAndResetTempData();
    // The preset amount is cleared as a separate step after the reset, so that it does not answer
    // the amount request of a following transaction.
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.clearPresetAmountData(); });
    scheduleSilentStop();
    report([result](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0ReturnTransactionResult(result, {}); });
}

// ===== Shared =====

void ChipSwipe0Controller::reportLengthMismatch(std::string_view what) {
    // The exchange is reset before the error goes out. The argument names the reply that was too
    // short and ends the message, as in "DataLengthNotMatch 7B" for the card check. Callers return
    // right after this, so no result follows the error.
    ResetTimerAndResetTempData();
    triggerCallback_onError(ErrorType_CommError,
                            "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch " + std::string(what));
}

}  // namespace zenta
