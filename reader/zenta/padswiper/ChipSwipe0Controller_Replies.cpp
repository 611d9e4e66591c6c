// The reply decoder: naming, background re-arm, acknowledgement to the reader, screening of unexpected and
// repeated replies, the reader's acknowledgements, multi-piece records and the dispatch by reply id, with
// the device-information and KSN replies. Runs on "sendAndDecodeThread", one frame at a time. Every read
// is bounds-checked.
#include <mutex>
#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

namespace zenta {
namespace {

// Replies are told apart by text, so these spellings must match what getCmdNameByCmdID returns,
// letter for letter.
constexpr char kAckName[] = "kCmdSet_Ack_0xF1";
constexpr char kPowerDownName[] = "kCmdSet_PowerDown_0x4E";
constexpr char kWaitingForCard[] = "performSelector_onWaitingForCard";
// Given to both counters when a reply has fewer than two bytes. Total and piece are then equal, so
// such a reply compares as its own last piece.
constexpr int kNoPieceNumber = -1000;

// Replies named here go through handlePiecesReply, which joins their pieces and looks after the
// timer itself. A name left out is dispatched at once with an empty record.
bool isRecordReply(std::string_view name) {
    static constexpr std::string_view kRecords[]{
        "kCmdSet_RequestAdvice_0x1B", "kCmdSet_ReversalData_0x19", "kCmdSet_BatchDataCapture_0x15",
        "kCmdSet_TransactionLog_0x17", "kCmdSet_onRequestOnlineProcess_0x0F", "kCmdSet_onRequestAuthorisation_0x95",
        "kCmdSet_onRequestFinancialTransaction_0x97", "kCmdSet_onReturnFinancialConfirmationMessage_0x93",
        "kCmdSet_onReturnFailureMessage_0x4D", "kCmdSet_getEmvCardData_0x2D", "kCmdSet_APDU_Receive_0x79"};
    return std::find(std::begin(kRecords), std::end(kRecords), name) != std::end(kRecords);
}

// Lets a reply through the screening even when no EMV run has started. Ids 0x87 and 0x51 match by
// number, the CAPK family by a part of the name, the rest by the exact name.
bool isAlwaysAccepted(std::string_view name, uint8_t id) {
    static constexpr std::string_view kAccepted[]{
        "kCmdSet_PowerDown_0x4E",         "kCmdSet_Ack_0xF1",           "kCmdSet_GetDeviceInfo_0x09",
        "kCmdSet_PowerOnIcc_0x27",        "kCmdSet_PowerOffIcc_0x29",   "kCmdSet_APDU_Receive_0x79",
        "kCmdSet_getKsn_0x2B",            "kCmdSet_PowerOnNfc_0x37",    "kCmdSet_PowerOffNfc_0x39",
        "kCmdSet_NfcDataExchange_0x3B",   "kCmdSet_getEmvCardData_0x2D", "kCmdSet_SelectApplicationList_0x07",
        "kCmdSet_encryptPin_0x41",        "kCmdSet_encryptData_0x43",   "kCmdSet_CancelCheckCard_0x7E",
        "kCmdSet_CheckCardStatus_0x7B",   "kCmdSet_ReadFelicaCardData_0x3D", "kCmdSet_UpdateTerminalSetting_0x47",
        "kCmdSet_ReadTerminalSetting_0x49", "kCmdSet_ExchangeApdu_0x77"};
    if (id == 0x87 || id == 0x51) return true;
    if (name.find("_CAPK_") != std::string_view::npos) return true;
    return std::find(std::begin(kAccepted), std::end(kAccepted), name) != std::end(kAccepted);
}

// Hex text of `count` bytes at `at`; "" when they are not all there.
std::string hexAt(const fnd::Bytes& data, size_t at, size_t count) {
    // The first test must come before the subtraction, because sizes are unsigned. With 12 bytes
    // and `at` 14, 12 - 14 would wrap to a huge number and pass as enough data.
    if (at > data.size() || data.size() - at < count) return {};
    return GA_DataConversions::nsDataToHexString(fnd::ByteView(data).subspan(at, count));
}

// A PIN KSN of the test key range "888888..." takes the EMV KSN's first four digits and "01" instead.
std::string substitutePinKsn(const std::string& pinKsn, const std::string& emvKsn) {
    // Twenty hex digits are the ten bytes of a KSN, and the result keeps that length: 4 + 2 + 14.
    // "88888812345678901234" with an EMV KSN starting "ABCD" becomes "ABCD0112345678901234". Texts
    // too short to cut come back unchanged.
    if (pinKsn.size() < 20 || pinKsn.compare(0, 6, "888888") != 0 || emvKsn.size() < 4) return pinKsn;
    return emvKsn.substr(0, 4) + "01" + pinKsn.substr(6, 14);
}

// The decimal number the text starts with (0 when it starts with no digit), as a hex pair read as decimal.
int leadingDecimal(std::string_view text) {
    // "35" gives 35, "3A" gives 3 and "A1" gives 0. The caller passes two hex digits at most, so
    // the value cannot overflow.
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// ===== Entry =====

void ChipSwipe0Controller::ChipSwipe0DecodeCommandData(uint8_t cmdID, const fnd::Bytes& data, uint8_t cResendByte) {
    using namespace GlobalEmvEnum;
    Reply reply;
    reply.id = cmdID;
    reply.name = getCmdNameByCmdID(cmdID);
    // The received command is recorded and the name of the sent one copied out in the same update.
    // The decisions below use that copy, so a command sent meanwhile does not change them halfway.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.currReceivedCmdID = cmdID;
        t.currReceivedResendByte = cResendByte;
        t.currReceivedCmdName = reply.name;
        reply.sent = t.currCmdName;
    });
    // An id without a name cannot be screened or dispatched. The timer and temporary data are
    // reset here first, then the controller reset and the error follow on the main thread, in that
    // order.
    if (reply.name.empty()) {
        ResetTimerAndResetTempData();
        postToMain([](ChipSwipe0Controller& self) {
            self.resetChipSwipe0Controller();
            self.triggerCallback_onError(
                ErrorType_CommandNotAvailable,
                "GlobalEmvEnum_ErrorType_CommandNotAvailable - API do not recognize this command (ChipSwipe0)");
        });
        return;
    }
    reply.data = data;
    reply.hex = GA_DataConversions::nsDataToHexString(data);
    const bool powerDown = reply.name == kPowerDownName;
    if (!powerDown) performSelector_stopAudioAfterPressedHome(10.0);

    // An acknowledgement is not itself acknowledged, or the two sides would answer each other
    // without end. Under the new command format the first data byte decides as well: 0x0F or less,
    // or no data, gets no acknowledgement, while 0x10 does.
    const bool acknowledge = reply.name != kAckName && reply.name != "kCmdSet_ReadFelicaCardData_0x3D" && !powerDown &&
                             reply.sent != "kCmdSet_NfcDataExchange_Fast_0x3E" &&
                             (!isSupportNewCommandFormat() || (!data.empty() && data[0] > 0x0F));
    if (acknowledge) {
        // The body mirrors what handleAckReply reads: the acknowledged id, then status 0x00. It is
        // stored before the call is posted, since the call carries no arguments of its own.
        updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.tempAckData = {cmdID, 0x00}; });
        onThread(link_->sendAndDecodeThread(), [](ChipSwipe0Controller& self) { self.GenerateAckWithDelay_NewThread(); });
    }

    // This test comes after the acknowledgement, so a reply that is dropped here has still been
    // acknowledged. A display message passes outside an EMV run only while card data was being
    // asked for.
    const bool expected = isAlwaysAccepted(reply.name, cmdID) ||
                          (reply.sent == "kCmdSet_getEmvCardData_0x2C" && reply.name == "kCmdSet_DisplayMessage_0x21") ||
                          isAlreadyStartEMV();
    if (!expected) {
        // An unexpected reply is not decoded. The wait ends and the state returns to 1 first, so
        // that a card check or device-information request that was under way can be started
        // afresh.
        stopTimerInAllThread();
        updateControllerState(1);
        if (reply.sent == "kCmdSet_CheckCardStatus_0x7A") checkCard();
        else if (reply.sent == "kCmdSet_GetDeviceInfo_0x08") getDeviceInfo();
        return;
    }
    // A repeat is dropped only after its acknowledgement was scheduled. A reader that sends again
    // because it missed the first one therefore still gets its answer.
    if (isReceivedDuplicatedCmd(reply.name)) return;
    // Must stay ahead of the line that clears isReceivedAck, because handleAckReply sets that flag
    // to true.
    if (reply.name == kAckName) return handleAckReply(reply);
    // The answer to the 0x50 format probe. Unless the new format is already recorded, the reader
    // is put down as format 0, and then the command that was held back for the probe is sent.
    if (cmdID == 0x51) {
        if (!isSupportNewCommandFormat()) setCommandFormat(0);
        sendCommandAfterCheckedDeviceCommandFormat();
        return;
    }
    // A record reply keeps its timer here because handlePiecesReply restarts it per piece or stops
    // it at the end. Encrypted-data and power-down replies leave it running too.
    if (!isRecordReply(reply.name) && reply.name != "kCmdSet_encryptData_0x43" && !powerDown) stopTimerInAllThread();
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isReceivedAck = false; });
    if (isRecordReply(reply.name)) return handlePiecesReply(reply);
    dispatchReply(reply, {});
}

// ===== Acknowledgements of the reader =====

void ChipSwipe0Controller::handleAckReply(const Reply& reply) {
    using namespace GlobalEmvEnum;
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isReceivedAck = true; });
    // An acknowledgement without its status byte is treated as an unknown status.
    const int ackedID = reply.data.size() >= 1 ? reply.data[0] : -1;
    // The value -1 equals none of the cases below, so a missing status byte ends in the default
    // branch with an error.
    const int status = reply.data.size() >= 2 ? reply.data[1] : -1;
    // Shared ending for an accepted and a refused cancel. The preset amounts are cleared before
    // the delegate is told, so amounts it sets from the callback are not wiped afterwards. `ok` is
    // captured by value because the inner call runs later.
    auto cancelResult = [this](bool ok) {
        stopTimerInAllThread();
        updateControllerState(1);
        postToMain([ok](ChipSwipe0Controller& self) {
            self.updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.clearPresetAmountData(); });
            if (auto d = self.delegate()) d->onChipSwipe0ReturnCancelCheckCardResult(ok);
        });
    };
    switch (status) {
        case 0x00:
        case 0xF5: {
            stopTimerInAllThread();
            // Status 0xF5 counts as accepted: it reports the low battery with code 31 and then
            // takes the same path as 0x00.
            if (status == 0xF5) report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0BatteryLow(31); });
            if (reply.sent == "kCmdSet_getEmvCardData_0x2C") {
                stopTimerInAllThread();
                updateControllerState(1);
            } else if (reply.sent == "kCmdSet_CancelCheckCard_0x7E") {
                return cancelResult(true);
            } else if (reply.sent == "kCmdSet_CAPK_updateCAPK_0x68") {
                // Each accepted block of a CAPK update lets the next one go.
                std::optional<int> next;
                updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
                    // The index is raised before the comparison and counts from 1, with the array
                    // size as its last valid value. With three blocks, 2 becomes 3 and block 3
                    // goes out; the next acknowledgement makes it 4 and nothing more is sent.
                    const int index = ++t.currSendEncryptDataIndex;
                    if (index <= int(t.tempEncryptDataInputArray.size())) next = index;
                });
                if (next) sendCommand_updateCAPK(*next);
            }
            // An accepted PIN payload is not needed again: no resend follows the reader's acceptance.
            updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
                if (t.currCmdID == 0x0A || t.currCmdID == 0x40) t.wipeCurrCmdData();
            });
            if (!isWaitingResultCmdAndReceivedAck()) return;
            if (reply.sent == "kCmdSet_CheckCardStatus_0x7A") {
                // The pending call is cancelled first, so two acknowledgements close together lead
                // to one waiting-for-card report. The return skips armTimer below, so no result
                // timer runs while the user looks for a card.
                fnd::cancelPreviousPerformRequests(target(), kWaitingForCard);
                performLater(kWaitingForCard, 0.2, &ChipSwipe0Controller::performSelector_onWaitingForCard);
                updateControllerState(1);
                return;
            }
            // The acknowledgement stopped the earlier timer, so a new one has to cover the wait
            // for the result itself. NFC power commands, NFC exchanges and Felica reads get their
            // own longer limits.
            float wait = 5.0f;
            if (isOneOf(reply.sent, {"kCmdSet_PowerOnNfc_0x36", "kCmdSet_PowerOffNfc_0x38"})) wait = 10.0f;
            else if (reply.sent == "kCmdSet_NfcDataExchange_0x3A") wait = 20.0f;
            else if (reply.sent == "kCmdSet_ReadFelicaCardData_0x3C") wait = 6.0f;
            armTimer(0, wait);
            return;
        }
        // Only logged. The timer is not touched, so the wait already running decides what happens
        // next.
        case 0xF0:
            printDebugMessage("ChipSwipeLog_CSE_1: Checksum Error");
            return;
        case 0xF1:
            // A refused EMV start is tried again with the stored option. The option is copied out
            // first, so startEmv runs after the update has returned.
            if (ackedID == 0x87) {
                Timer_StopTimer();
                updateControllerState(1);
                int option = 0;
                updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { option = t.tempEmvOption; });
                startEmv(option);
                updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
                    t.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck = true;
                });
                return;
            }
            if (ackedID == 0x12) return;
            // A refusal that names command 0x00 matters only while a command is recorded as sent.
            // With none, it is dropped without an error.
            if (ackedID == 0x00) {
                if (reply.sent.empty()) return;
                ResetTimerAndResetTempData();
                return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - Err00");
            }
            if (reply.sent == "kCmdSet_SetAmount_0x04") {
                stopTimerInAllThread();
                updateControllerState(1);
                return;
            }
            if (reply.sent == "kCmdSet_CancelCheckCard_0x7E") return cancelResult(false);
            // A reader that refuses the format probe is recorded as format 0. That settles the
            // question, so the held-back command can go out instead of causing another probe.
            if (reply.sent == "kCmdSet_GetNewDeviceInfo_0x50") {
                setCommandFormat(0);
                return sendCommandAfterCheckedDeviceCommandFormat();
            }
            ResetTimerAndResetTempData();
            return triggerCallback_onError(ErrorType_CommandNotAvailable, "GlobalEmvEnum_ErrorType_CommandNotAvailable");
        case 0xF2:
        case 0xF3:
        case 0xF4:
            return;
        // Unlike 0xF5, this status ends the command: everything is reset and the battery report
        // carries 32 instead of 31.
        case 0xF6:
            ResetTimerAndResetTempData();
            updateControllerState(1);
            return report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0BatteryLow(32); });
        default:
            ResetTimerAndResetTempData();
            updateControllerState(1);
            return triggerCallback_onError(ErrorType_CommandNotAvailable,
                                           "GlobalEmvEnum_ErrorType_CommandNotAvailable - Unknown command status 1");
    }
}

// ===== Records in pieces =====

void ChipSwipe0Controller::handlePiecesReply(const Reply& reply) {
    // An empty reply has no counters to read. The two names below are still dispatched, so their
    // handlers see an empty result; for the others the exchange is reset without a report.
    if (reply.data.empty()) {
        if (reply.name == "kCmdSet_APDU_Receive_0x79" || reply.name == "kCmdSet_getEmvCardData_0x2D")
            return dispatchReply(reply, {});
        return ResetTimerAndResetTempData();
    }
    const int total = reply.data.size() >= 2 ? reply.data[0] : kNoPieceNumber;
    const int piece = reply.data.size() >= 2 ? reply.data[1] : kNoPieceNumber;
    std::string record;
    bool complete = false, answerAgain = false;
    {
        // The lock covers the piece bookkeeping and the decision about the stored answer. Timers,
        // sending and dispatch wait until it is released.
        std::lock_guard guard(lock_);
        const int last = temp_.currCmdPieceNum;
        // After piece 1 only piece 2 is taken; another 1 or an early 3 is dropped. The return also
        // skips armTimer, so repeats do not prolong the wait for the right piece.
        if (piece == last || (last >= 1 && piece != last + 1)) return;  // repeated or out of order
        temp_.currCmdPieceNum = piece;
        if (piece == 1) temp_.tlvHexString.clear();
        // The first four hex digits are the two counter bytes. From "02019F02" only "9F02" is
        // appended, and a piece that holds nothing but counters adds nothing.
        if (reply.hex.size() > 4) temp_.tlvHexString += reply.hex.substr(4);
        if (piece == total) {
            complete = true;
            record = temp_.tlvHexString;
            // A negative number marks the record as finished, for example -15 for reply 0x0F. As
            // it is below 1, the order test above no longer asks for a follow-on, and piece 1 of
            // the next record is accepted.
            temp_.currCmdPieceNum = -int(reply.id);
            const auto& ignored = temp_.ignoreCmdArray;
            // Three things must hold together: the reply is in the ignore list, it is one of the
            // online requests, and the host's result has already been sent. Otherwise the record
            // is dispatched as usual.
            answerAgain = std::find(ignored.begin(), ignored.end(), reply.name) != ignored.end() &&
                          isOneOf(reply.name, {"kCmdSet_onRequestOnlineProcess_0x0F",
                                               "kCmdSet_onRequestAuthorisation_0x95",
                                               "kCmdSet_onRequestFinancialTransaction_0x97"}) &&
                          temp_.isCalledSendOnlineProcessResult;
        }
    }
    // Each accepted piece but the last starts the timer anew, so the limit applies to the gap
    // between pieces and not to the whole record.
    if (!complete) return armTimer(0, 4.0f);
    stopTimerInAllThread();
    // An online request the host has already answered is not handed on a second time: the stored answer
    // goes out again instead.
    if (answerAgain) return performSelector_sendOnlineProcessResultAgain(0.3);
    dispatchReply(reply, record);
}

// ===== Dispatch =====

void ChipSwipe0Controller::dispatchReply(const Reply& reply, const std::string& record) {
    using namespace GlobalEmvEnum;
    switch (reply.id) {
        case 0x09: {
            // A fault while cutting the fields ends in the length report instead of a wrong read.
            try {
                handleDeviceInfoReply(reply);
            } catch (const std::exception&) {
                ResetTimerAndResetTempData();
                triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 3");
            }
            return;
        }
        case 0x2B:
            return handleKsnReply(reply);
        case 0x4E:
            return;
        case 0x87:
            stopTimerInAllThread();
            return updateControllerState(1);
        case 0x7B:
            return handleCheckCardReply(reply);
        case 0x07:
            return handleApplicationListReply(reply);
        case 0x05: case 0x0B: case 0x0D: case 0x0F: case 0x95: case 0x97: case 0x1B: case 0x1D: case 0x21:
        case 0x23: case 0x25: case 0x45: case 0x81:
            return handleEmvRequestReply(reply, record);
        case 0x11: case 0x15: case 0x93: case 0x4D: case 0x17: case 0x19: case 0x2D:
            return handleTransactionReply(reply, record);
        case 0x27: case 0x29: case 0x79: case 0x77: case 0x41:
            return handleChipReply(reply, record);
        case 0x43:
            return handleEncryptDataReply(reply);
        case 0x37: case 0x39: case 0x3B: case 0x3D:
            return handleContactlessReply(reply);
        case 0x47: case 0x49: case 0x67: case 0x69:
            return handleSettingsReply(reply);
        case 0x61: case 0x65: case 0x6B: case 0x6D:
            return handleCapkPiecesReply(reply);
        default:
            // A reply can have a name and pass the screening and still have no case here. It ends
            // as a communication error. Replies 0xF1 and 0x51 do not come this far, as
            // ChipSwipe0DecodeCommandData deals with them itself.
            ResetTimerAndResetTempData();
            triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: ERCD_ELS");
    }
}

// ===== Device information and KSN =====

void ChipSwipe0Controller::handleDeviceInfoReply(const Reply& reply) {
    using namespace GlobalEmvEnum;
    if (isSupportNewCommandFormat()) return;
    const fnd::Bytes& d = reply.data;
    const size_t n = d.size();
    // The fixed part reads up to index 11, so twelve bytes are the least that will do. Later
    // fields are optional and each has its own length test.
    if (n <= 11) {
        ResetTimerAndResetTempData();
        return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 2");
    }
    fnd::Dictionary info;
    const int track = d[1];
    // 0x0C means tracks 1 and 2, 0x17 tracks 2 and 3, and 0x7B all three. For other values the
    // keys stay unset, which differs from reporting false.
    if (track == 0x0C || track == 0x7B || track == 0x17) {
        info.set("isSupportedTrack1", track != 0x17);
        info.set("isSupportedTrack2", true);
        info.set("isSupportedTrack3", track != 0x0C);
    }
    info.set("hardwareVersion", fnd::format("%d.%d", {int(d[2]), int(d[3])}));
    info.set("bootLoaderVersion", fnd::format("%d.%02d", {int(d[4]), int(d[5])}));
    const int major = d[6], minor = d[7];
    std::string firmware = fnd::format("%d.%d", {major, minor});
    const bool charging = d[9] != 0;
    info.set("isUsbConnected", d[8] != 0);
    info.set("isCharging", charging);
    // Two bytes, high byte first, held as a double so the divisions keep their fractions. Bytes
    // 0x4E 0x20 are 20000, which gives 12000 / 4096 * 69 / 47, or "4.301".
    const double reading = double((unsigned(d[10]) << 8) | d[11]);
    const double volts = reading / 5 * 3 / 4096 * 69 / 47;
    const std::string batteryLevel = fnd::format("%.3f", {volts});
    info.set("batteryLevel", batteryLevel);
    // While charging, the percentage is left empty, though the voltage is still reported.
    info.set("batteryPercentage", charging ? std::string() : batteryVoltageToPercentage(batteryLevel));

    std::string suffixHex;
    if (n >= 13) {
        suffixHex = hexAt(d, 12, 1);
        const std::string suffix(1, char(d[12]));
        // From 8.3 on the suffix is set off by a dot: 'A' gives "8.3.A", but "8.2A" on an older
        // reader. Its hex form is kept for the last-digit test further down.
        const bool from83 = major > 8 || (major == 8 && minor >= 3);
        firmware += from83 ? "." + suffix : suffix;
    }
    if (n >= 14) info.set("isSupportedNfc", (d[13] & 0x10) != 0);

    // Where the CSN starts: byte 22 in the short layout, byte 64 in the long one. The long layout
    // is recognised by 56 bytes, the end of the last fixed field (44 + 12).
    size_t p = 22;
    if (n >= 56) {
        const std::string emvKsn = hexAt(d, 34, 10);
        info.set("pinKsn", substitutePinKsn(hexAt(d, 14, 10), emvKsn));
        info.set("trackKsn", hexAt(d, 24, 10));
        info.set("emvKsn", emvKsn);
        info.set("uid", hexAt(d, 44, 12));
        p = 64;
    }
    std::string csn;
    std::optional<size_t> next;  // where the firmware's last digit sits; none before the CSN ends
    if (n >= p + 10) {
        csn = hexAt(d, p, 10);
        next = p + 10;
        if (n >= p + 11) {
            // A length byte may follow the ten-byte CSN and replace it with a longer or shorter
            // one. With p = 22 and length 7, bytes 33 to 39 are the CSN and next is 40. A length
            // of zero or past the end keeps the ten bytes, with next at 33.
            const size_t length = d[p + 10];
            next = p + 11;
            if (length > 0 && n >= p + 11 + length) {
                csn = hexAt(d, p + 11, length);
                next = p + 11 + length;
            }
        }
    }
    if (!csn.empty()) info.set("csn", csn);
    if (next && n >= *next + 1) {
        const bool from84 = major > 8 || (major == 8 && minor >= 4);
        // On 8.3 the suffix decides: byte 0x35 reads as "35", so 35 > 5 and the digit is added,
        // while 0x05 gives 5 and it is not. From 8.4 on it is added whenever the byte is there.
        const bool is83WithLateSuffix = major == 8 && minor == 3 && !suffixHex.empty() && leadingDecimal(suffixHex) > 5;
        if (from84 || is83WithLateSuffix) firmware += "." + hexAt(d, *next, 1);
    }
    info.set("firmwareVersion", firmware);

    bool probing = false;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.tempCmdResultDict = info;
        // Reading and clearing the probe flag in one step makes it count for a single reply. The
        // next device-information reply then goes to the normal report.
        probing = std::exchange(t.isGettingProductInfo, false);
    });
    scheduleDelayedReport(probing ? "performSelector_onDeviceHere" : "performSelector_onReturnDeviceInfo", 1004);
}

void ChipSwipe0Controller::handleKsnReply(const Reply& reply) {
    updateControllerState(1);
    const fnd::Bytes& d = reply.data;
    const size_t n = d.size();
    std::optional<fnd::Dictionary> result;
    // Four fields of 10, 10, 10 and 12 bytes fill exactly 42 bytes. With only those, the CSN
    // lookup at 42 finds too little data and gives "".
    if (n > 41) {
        const std::string emvKsn = hexAt(d, 20, 10);
        std::string csn = hexAt(d, 42, 10);
        if (n >= 53) {
            const size_t length = d[52];
            // Byte 52 is the CSN length and the text starts at 53, so length 8 needs 61 bytes in
            // all. If fewer arrived, the ten-byte CSN from byte 42 stays.
            if (n >= 53 + length) csn = hexAt(d, 53, length);
        }
        result = fnd::Dictionary{{"pinKsn", substitutePinKsn(hexAt(d, 0, 10), emvKsn)},
                                 {"trackKsn", hexAt(d, 10, 10)},
                                 {"emvKsn", emvKsn},
                                 {"uid", hexAt(d, 30, 12)},
                                 {"csn", csn}};
    }
    // Stored even when the reply was too short, so that an older result is not reported in its
    // place.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.tempCmdResultDict = result; });
    scheduleDelayedReport("performSelector_onReturnKsn", 1004);
}

}  // namespace zenta
