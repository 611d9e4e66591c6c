// Reply intake: acknowledge, drop repeats, end the wait, dispatch by reply name; the acknowledgement
// replies of the reader; the joining of replies that come in pieces, with the APDU response and the
// application list. Runs on "sendAndDecodeThread", one frame at a time.
#include <algorithm>
#include <array>
#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta {
namespace {

// Turns one decoded frame into a Reply record, and that record into timer changes, state changes
// and delegate calls. ZazuDad0DecodeCommandData first settles what concerns frames in general,
// then either takes the acknowledgement path, which splits into accepted and refused commands, or
// calls the member function that handlerFor finds in its table. Frames that carry piece numbers
// collect in temp_ until the last one arrives, and only then does handleJoinedReply see the whole
// text. The methods share temp_, guarded by lock_, and the reply timer, so the order in which a
// path stops the timer, sets the state and starts the timer again matters.
constexpr char kAckName[] = "kCmdSet_Ack_0xF1";
constexpr char kPowerDownName[] = "kCmdSet_PowerDown_0x4E";
constexpr char kWaitingForCard[] = "performSelector_onWaitingForCard";
// Piece numbers come from one byte (0 to 255) and a finished reply is marked by its negated id
// (down to -255), so this value and the next one cannot be mistaken for either.
constexpr int32_t kPieceNumNone = -10000;
constexpr int kNoPieceNumber = -1000;
constexpr size_t kMaxApplicationName = 40;
// How long the reader may take to send the next frame of a card's read of its own accord.
constexpr float kReaderNextFrameSeconds = 10;

}  // namespace

// ===== Intake =====

void ZazuDad0Controller::ZazuDad0DecodeCommandData(uint8_t cmdID, const fnd::Bytes& data, uint8_t cResendByte) {
    using namespace GlobalEmvEnum;
    Reply reply;
    reply.id = cmdID;
    // Id 0x66 is named here without the lookup, so a start-up frame never ends in the empty-name
    // branch below.
    reply.name = cmdID == 0x66 ? "kCmdSet_StartUp_0x66" : getCmdNameByCmdID(cmdID);
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.currReceivedCmdID = cmdID;
        t.currCmdResendByte = cResendByte;
        t.currReceivedCmdName = reply.name;
        // The name of the command in flight is copied in the same update that records the frame.
        // Later steps may clear or replace currCmdName, and the acknowledgement handlers still
        // need to know which command was out when this frame came in.
        reply.sent = t.currCmdName;
    });
    // An id without a name leaves before the acknowledgement step, so no acknowledgement is queued
    // for it here.
    if (reply.name.empty()) {
        ResetTimerAndResetTempData();
        // Sent at once on this thread, not through the main queue.
        if (auto d = delegate())
            d->onZazuDad0Error(ErrorType_CommError,
                               "GlobalEmvEnum_ErrorType_CommError: Command not available, please update API.");
        return;
    }
    reply.data = data;
    reply.hex = GA_DataConversions::nsDataToHexString(data);

    // The acknowledgement is queued before the test for repeats, so a repeated frame is
    // acknowledged again although its content is then dropped. Acknowledgements themselves are
    // left out, otherwise the two sides would answer each other without end; the power-down notice
    // gets none either.
    if (reply.name != kAckName && reply.name != kPowerDownName) {
        updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
            t.tempAckData = {cmdID, 0x00};
            t.isJustSendAck = true;
        });
        onThread(link_->sendAndDecodeThread(), [](ZazuDad0Controller& self) { self.GenerateAckWithDelay_NewThread(); });
    }
    if (isReceivedDuplicatedCmd(reply.name, cResendByte)) return;
    // Taken before the general timer stop, because whether an acknowledgement ends the wait
    // depends on its status byte: some statuses must leave the timer running.
    if (reply.name == kAckName) return handleAckReply(reply);
    // The cardholder's answer to an amount whose cancel is on its way crossed that cancel: the read it belonged to is
    // over, and the wait for the cancel's acknowledgement goes on.
    if (reply.name == "kCmdSet_AmountConfirm_0x30" && isAmountCancelOut()) return;
    // A piece does not end the wait, since more may follow: handlePiecesReply restarts the timer
    // for an accepted piece and stops it on the last. A piece it drops therefore leaves the
    // running timer as it was.
    if (!isCmdSeparatedIntoPieces(reply.name) && reply.name != kPowerDownName) stopTimerInAllThread();
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.isReceivedAck = false; });

    // A start-up frame means the connection is up, so the connecting and retry marks are cleared
    // and no command counts as in flight. If neither link reports a connected device, control
    // falls through; the table has no row for this name, so it ends in the unknown status error
    // below.
    if (reply.name == "kCmdSet_StartUp_0x66") {
        updateCmdTempData([](ZazuDad0_CmdTempData& t) {
            t.isConnectingBTv4Device = false;
            t.isRetryingConnectionBTv4 = false;
            t.connectRetryCountBTv4 = 0;
            t.currCmdName.clear();
            t.tempConnectingPeripheral = {};
        });
        link_->clearFoundPeripherals();
        stopTimerInAllThread();
        if (link_->isConnectedBTv2Device()) return triggerCallback_onZazuDad0BTv2Connected();
        if (link_->isConnectedBTv4Device()) return triggerCallback_onZazuDad0BTv4Connected();
    }
    if (reply.name == "kCmdSet_CheckFirmwareVersion_0x51") return decodeMappingByteCommandFormatData(reply.name, data);

    // A null pointer means that no row matched, which ends in the reset and error below.
    if (const Handler handler = handlerFor(reply)) return (this->*handler)(reply);
    ResetTimerAndResetTempData();
    triggerCallback_onError(ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown - Unknown command status 1000 WP1");
}

// A cancel is the set-amount command with the single data byte 0xF4. An amount with more data does
// not compare equal, so its confirmation is handled normally. Name and data are read under one
// lock, so they belong to the same command.
bool ZazuDad0Controller::isAmountCancelOut() const {
    std::lock_guard guard(lock_);
    return temp_.currCmdName == "kCmdSet_SetAmount_0x04" && temp_.currCmdData == fnd::Bytes{0xF4};
}

// Searches the rows in order and returns the first match. A new reply needs its name in one row
// only, as a second entry further down would never be reached.
ZazuDad0Controller::Handler ZazuDad0Controller::handlerFor(const Reply& reply) const {
    struct Row {
        std::initializer_list<std::string_view> names;
        Handler handler;
    };
    using C = ZazuDad0Controller;
    // The array size has to follow the number of rows: too many rows do not compile, while too few
    // leave entries at the end with no names and a null handler.
    static const std::array<Row, 21> kRows{{
        {{"kCmdSet_encryptData_0x43"}, &C::handleEncryptDataReply},
        {{"kCmdSet_PowerOffIcc_0x29", "kCmdSet_PowerOnIcc_0x27"}, &C::handleIccReply},
        {{"kCmdSet_keyExchangeResult_0xA1", "kCmdSet_InjectSessionKeyWithDataResult_0xA3"}, &C::handleKeyExchangeReply},
        {{"kCmdSet_RequestAdvice_0x1B", "kCmdSet_ReversalData_0x19", "kCmdSet_BatchDataCapture_0x15",
          "kCmdSet_TransactionLog_0x17", "kCmdSet_onRequestOnlineProcess_0x0F", "kCmdSet_onRequestAuthorisation_0x95",
          "kCmdSet_onRequestFinancialTransaction_0x97", "kCmdSet_onReturnFinancialConfirmationMessage_0x93",
          "kCmdSet_onReturnFailureMessage_0x4D", "kCmdSet_CheckCardStatus_0x7B", "kCmdSet_SelectApplicationList_0x07",
          "kCmdSet_getEmvCardData_0x2D", "kCmdSet_APDU_Receive_0x79"},
         &C::handlePiecesReply},
        {{"kCmdSet_GetPhoneNumber_0x73"}, &C::handlePhoneNumberReply},
        {{"kCmdSet_Referral_0x1D"}, &C::handleReferralReply},
        {{}, &C::handleKeyInjectionReply},  // by id 0x91, whatever its name
        {{"kCmdSet_VerifyID_0x45"}, &C::handleVerifyIDReply},
        {{"kCmdSet_EnteringPin_0x0B"}, &C::handlePinRequestReply},
        {{"kCmdSet_TerminalTime_0x81", "kCmdSet_RequestCheckOnlineConnectivity_0x0D", "kCmdSet_DisplayMessage_0x21",
          "kCmdSet_ClearDisplayMessage_23"},
         &C::handleEmvNoticeReply},
        {{"kCmdSet_OutputTransactionResult_0x11"}, &C::handleTransactionResultReply},
        {{"kCmdSet_GetDeviceInfo_0x09"}, &C::handleDeviceInfoReply},
        {{"kCmdSet_SetAmount_0x05"}, &C::handleSetAmountRequestReply},
        {{kPowerDownName}, &C::handlePowerDownReply},
        {{"kCmdSet_AmountConfirm_0x30"}, &C::handleAmountConfirmReply},
        {{"kCmdSet_RequestSwipeOrInsertCard_0x32", "kCmdSet_RequestInsertCard_0x35", "kCmdSet_PinEntryResult_0x33",
          "kCmdSet_EnteringPinForSwipeCard_0x71"},
         &C::handleCardWaitReply},
        {{"kCmdSet_FinalConfirm_0x25", "kCmdSet_StartEMVResult_0x87"}, &C::handleFinalConfirmReply},
        {{"kCmdSet_DeviceReturnAmount_0x57"}, &C::handleDeviceReturnAmountReply},
        {{"kCmdSet_EndPrinterOperation_0x5B", "kCmdSet_RequestReceipt_0x59", "kCmdSet_PrintCommand_0x5F"},
         &C::handlePrinterReply},
        {{"kCmdSet_ReadTerminalSetting_0x49", "kCmdSet_UpdateTerminalSetting_0x47"}, &C::handleTerminalSettingReply},
        {{"kCmdSet_CAPK_getCAPKList_0x61", "kCmdSet_CAPK_getCAPKDetail_0x65", "kCmdSet_CAPK_getEmvReportList_0x6B",
          "kCmdSet_CAPK_getEmvReport_0x6D", "kCmdSet_CAPK_findCAPKLocation_0x67", "kCmdSet_CAPK_updateCAPK_0x69"},
         &C::handleCAPKReply},
    }};
    for (const auto& row : kRows) {
        // The key injection row has no names and is recognised by its handler, then matched on id
        // 0x91. That id still needs some name in the lookup, because intake turns away nameless
        // ids before this table is consulted.
        const bool byID = row.handler == &C::handleKeyInjectionReply;
        if (byID ? reply.id == 0x91 : isOneOf(reply.name, row.names)) return row.handler;
    }
    return nullptr;
}

// ===== Acknowledgements =====

void ZazuDad0Controller::handleAckReply(const Reply& reply) {
    using namespace GlobalEmvEnum;
    // Both marks are set before the status is examined, so a refused command counts as
    // acknowledged too. The next reply of another kind that passes intake's checks clears
    // isReceivedAck again.
    updateCmdTempData([](ZazuDad0_CmdTempData& t) {
        t.isReceivedAck = true;
        t.isReceivedAckAndThisFwRequireAck = true;
    });
    // Byte 0 is the id of the acknowledged command and byte 1 the status, the same layout as the
    // acknowledgement queued in intake. A frame of fewer than two bytes gives -1, which no case
    // matches, so it is reported as an unknown status.
    const int status = reply.data.size() > 1 ? reply.data[1] : -1;
    switch (status) {
        case 0x00:
            stopTimerInAllThread();
            return handleAcceptedCommand(reply);
        // Handled as an acceptance with a battery notice added, whereas 0xF6 below gives its
        // notice and goes idle without completing the command.
        case 0xF5:
            stopTimerInAllThread();
            report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0BatteryLow(31); });
            return handleAcceptedCommand(reply);
        // The timer is not stopped here, because handleRefusedCommand stops it only for certain
        // commands or once the resends are used up.
        case 0xF1:
            return handleRefusedCommand(reply);
        case 0xF4:
            stopTimerInAllThread();
            return updateControllerState(1);
        case 0xF6:
            stopTimerInAllThread();
            updateControllerState(1);
            return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0BatteryLow(32); });
        // These statuses change neither the timer nor the state, so the command stays in flight
        // and its wait goes on.
        case 0xF0: case 0xF2: case 0xF3: case 0xF7:
            return;
        default:
            updateControllerState(1);
            return triggerCallback_onError(ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown - Unknown command status 1");
    }
}

// Finishes a command the reader has accepted. Commands whose acknowledgement is their whole result
// report and return early. The others either go idle or, when a result is still due, get a timer
// suited to how long that result may take.
void ZazuDad0Controller::handleAcceptedCommand(const Reply& reply) {
    const std::string& sent = reply.sent;
    if (sent == "kCmdSet_PowerOff_0x34") {
        ResetTimerAndResetTempData();
        return BTv4PowerOff();
    }
    if (sent == "kCmdSet_CancelCheckCard_0x7E") {
        stopTimerInAllThread();
        updateControllerState(1);
        return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnCancelCheckCardResult(true); });
    }
    if (sent == "kCmdSet_EnableInputAmount_0x5C" || sent == "kCmdSet_DisableInputAmount_0x5C") {
        stopTimerInAllThread();
        updateControllerState(1);
        if (sent == "kCmdSet_EnableInputAmount_0x5C")
            return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnEnableInputAmountResult(true); });
        return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnDisableInputAmountResult(true); });
    }
    if (sent == "kCmdSet_CAPK_updateCAPK_0x68") return handleCapkUpdateAck();
    // No return here: a chosen application may still need the wait for the reader's next frame,
    // which is started further down after this stop.
    if (sent == "kCmdSet_SelectApplicationList_0x06" || sent == "kCmdSet_CancelGetPhoneNumber_0x74") {
        stopTimerInAllThread();
        updateControllerState(1);
    }
    // In a card's read the reader goes on of its own accord after these (the amount asked for, the application
    // list, the PIN request): its next frame is waited for, so that a reader gone quiet ends the read.
    bool readerGoesOn = false;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        // The data belongs to the command now in flight, so the application list case below also
        // checks that this is still the acknowledged one. A first byte of 0x00 does not count as a
        // choice and starts no wait.
        const bool choice = !t.currCmdData.empty() && t.currCmdData[0] != 0x00;
        // isEmvStarted remembers across commands whether a set amount falls inside a card's read.
        // Starting a card check or an active set amount clears it, and starting EMV sets it.
        if (sent == "kCmdSet_ActiveSetAmount_0x7C" || sent == "kCmdSet_CheckCardStatus_0x7A") t.isEmvStarted = false;
        if (sent == "kCmdSet_StartEMV_0x86") t.isEmvStarted = true;
        // The size test keeps a cancelled amount out: its data is the one byte 0xF4, so size 1
        // starts no wait, while a longer amount does once EMV has started.
        readerGoesOn = sent == "kCmdSet_StartEMV_0x86" ||
                       (sent == "kCmdSet_SelectApplicationList_0x06" && t.currCmdName == sent && choice) ||
                       (sent == "kCmdSet_SetAmount_0x04" && t.isEmvStarted && t.currCmdData.size() > 1);
    });
    if (!isWaitingResultCmdAndReceivedAck()) {
        // The command is complete: nothing more is waited for, so the engine takes the next command. Printing
        // mode stays as its send set it.
        if (sent != "kCmdSet_StartPrintingMode_0x52") updateControllerState(1);
        // Started after the state has gone idle, so the engine can take a command while the
        // reader's next frame is still being timed.
        if (readerGoesOn) startReplyTimer(kReaderNextFrameSeconds);
        return;
    }
    // Read afresh rather than taken from reply.sent, so the timer chosen below fits the command in
    // flight at this moment.
    const std::string live = cmdTempData().currCmdName;
    if (live == "kCmdSet_CheckCardStatus_0x7A" || live == "kCmdSet_StartSwipe_0xFA") {
        // An earlier request still pending is cancelled first, so a second acknowledgement within
        // 0.2 seconds does not announce the wait for a card twice. The weak pointer lets the
        // controller go away before the delay ends.
        fnd::cancelPreviousPerformRequests(target(), kWaitingForCard);
        fnd::performAfterDelay(sharedSelf<fnd::Object>(), kWaitingForCard, nullptr, fnd::fromSeconds(0.2),
                               [w = weakSelf<ZazuDad0Controller>()] {
                                   if (auto self = w.lock()) self->performSelector_onWaitingForCard();
                               });
    } else if (live == "kCmdSet_PrintCommand_0x5E" || live == "kCmdSet_EnteringPin_0x0A") {
        startReplyTimer(20);
    } else if (live == "kCmdSet_GetPhoneNumber_0x72") {
        updateControllerState(1);
        // Ten minutes, against 10 seconds in the general case. The state is already idle, so other
        // commands, such as the one that cancels the number entry, are not held up by this wait.
        startReplyTimer(600);
    } else if (live == "kCmdSet_getEmvCardData_0x2C") {
        // No timer is started here; the first piece that is not also the last starts the 4 second
        // one in handlePiecesReply.
        updateControllerState(1);
    } else {
        startReplyTimer(10);
    }
}

// Settles a command the reader has turned down, by the name of the command that was sent. The
// state goes idle first on all paths; what differs is whether the timer stops and whether the
// delegate hears of it.
void ZazuDad0Controller::handleRefusedCommand(const Reply& reply) {
    using namespace GlobalEmvEnum;
    updateControllerState(1);
    const uint8_t refused = reply.data.empty() ? 0 : reply.data[0];
    if (refused == 0) {
        ResetTimerAndResetTempData();
        return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - Err00");
    }
    const std::string& sent = reply.sent;
    // A reader that refuses the version query is still usable: it is given default format and
    // product entries, and the connection is then announced as usual. The entries are set first,
    // so they are in place when the callback is triggered.
    if (sent == "kCmdSet_CheckFirmwareVersion_0x50") {
        updateCmdTempData([](ZazuDad0_CmdTempData& t) {
            t.unifiedDeviceInfoDict.set("commandFormat", "0");
            t.unifiedDeviceInfoDict.set("productName", "ZazuDad0");
        });
        if (link_->isConnectedBTv2Device()) triggerCallback_onZazuDad0BTv2Connected();
        if (link_->isConnectedBTv4Device()) triggerCallback_onZazuDad0BTv4Connected();
    } else if (sent == "kCmdSet_PowerOff_0x34" || sent == "kCmdSet_StartEMV_0x86") {
        // Nothing more: the state is idle.
    } else if (sent == "kCmdSet_SetAmount_0x04" || sent == "kCmdSet_ForceDisconnectBT_0x60") {
        stopTimerInAllThread();
        updateControllerState(1);
    } else if (sent == "kCmdSet_CancelCheckCard_0x7E") {
        stopTimerInAllThread();
        updateControllerState(1);
        report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnCancelCheckCardResult(false); });
    } else if (sent == "kCmdSet_CancelGetPhoneNumber_0x74") {
        stopTimerInAllThread();
        updateControllerState(1);
        report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnPhoneNumber(196, ""); });
    } else {
        bool usedUp = false;
        {
            std::lock_guard guard(lock_);
            // The error is raised only when the resend count has reached its maximum. With a
            // maximum of 3 and a count of 2 the method returns and leaves the timer alone; at 3 it
            // stops the timer and reports. Without timer information nothing is reported.
            usedUp = temp_.timerInfoDict && temp_.timerInfoDict->TimerDict_maxResendCount == temp_.resentCmdCount;
        }
        if (!usedUp) return;
        stopTimerInAllThread();
        updateControllerState(1);
        triggerCallback_onError(ErrorType_CommandNotAvailable,
                                fnd::format("GlobalEmvEnum_ErrorType_CommandNotAvailable %02X", {int(refused)}));
    }
}

// ===== Replies in pieces =====

void ZazuDad0Controller::handlePiecesReply(const Reply& reply) {
    const size_t n = reply.data.size();
    const int32_t negatedID = -int32_t(reply.id);
    if (n == 0) {
        // An empty reply still has to answer the caller for an APDU or for card data, so these two
        // report a failure or an empty string. The other names only reset.
        if (reply.name == "kCmdSet_APDU_Receive_0x79") {
            updateControllerState(1);
            return reportApduFailure();
        }
        if (reply.name == "kCmdSet_getEmvCardData_0x2D") {
            updateControllerState(1);
            updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.currCmdPieceNum = kPieceNumNone; });
            return report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnEmvCardDataResult(""); });
        }
        return ResetTimerAndResetTempData();
    }
    // A one-byte reply has no piece number: it completes at once, with no content of its own.
    const int total = n >= 2 ? reply.data[0] : kNoPieceNumber;
    // With two bytes or more, byte 0 is the number of pieces and byte 1 the number of this one.
    // For a single byte both become the same marker, so current equals total and the reply
    // completes.
    const int current = n >= 2 ? reply.data[1] : kNoPieceNumber;
    enum { kDrop, kMore, kComplete } step = kDrop;
    std::string joined;
    {
        std::lock_guard guard(lock_);
        // For id 0x0F in three pieces, the stored number goes from -10000 to 1, then 2, and on the
        // third piece to -15. A piece 2 sent twice equals the stored number and is dropped; piece
        // 3 directly after piece 1 is dropped because 2 is expected.
        const int32_t p = temp_.currCmdPieceNum;
        if (current == p) return;
        if (p > 0 && current != p + 1) return;
        // The negated id marks this reply as finished, so a late repeat of its last piece is not
        // delivered again. The application list is exempt, because its records arrive as separate
        // complete replies under the same name.
        if (reply.name != "kCmdSet_SelectApplicationList_0x07" && p == negatedID) return;
        temp_.currCmdPieceNum = current;
        if (current == 1 || current == kNoPieceNumber) temp_.tlvHexString.clear();
        // Skips four hex digits, which are the two bytes of piece count and piece number.
        if (n > 2) temp_.tlvHexString += reply.hex.substr(4);
        step = current != total ? kMore : kComplete;
        if (step == kComplete) {
            // The text is copied out under the lock, and the lock is released before the timer,
            // state and delegate work below.
            joined = temp_.tlvHexString;
            temp_.currCmdPieceNum = negatedID;
        }
    }
    if (step == kMore) return startReplyTimer(4);
    stopTimerInAllThread();
    updateControllerState(1);
    handleJoinedReply(reply, joined);
}

void ZazuDad0Controller::handleJoinedReply(const Reply& reply, const std::string& joined) {
    const std::string& name = reply.name;
    // These two end without a report; the caller has already stopped the timer and gone idle.
    if (isOneOf(name, {"kCmdSet_RequestAdvice_0x1B", "kCmdSet_TransactionLog_0x17"})) return;
    if (name == "kCmdSet_ReversalData_0x19")
        return report([joined](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnReversalData(joined); });
    if (isOneOf(name, {"kCmdSet_BatchDataCapture_0x15", "kCmdSet_onReturnFinancialConfirmationMessage_0x93",
                       "kCmdSet_onReturnFailureMessage_0x4D"}))
        return report([joined](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnBatchData(joined); });
    if (isOneOf(name, {"kCmdSet_onRequestOnlineProcess_0x0F", "kCmdSet_onRequestAuthorisation_0x95",
                       "kCmdSet_onRequestFinancialTransaction_0x97"}))
        return report([joined](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestOnlineProcess(joined); });
    if (name == "kCmdSet_CheckCardStatus_0x7B") return handleCheckCardResult(joined);
    if (name == "kCmdSet_getEmvCardData_0x2D") {
        updateControllerState(1);
        return report([joined](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnEmvCardDataResult(joined); });
    }
    if (name == "kCmdSet_APDU_Receive_0x79") return handleApduResponse(joined);
    if (name == "kCmdSet_SelectApplicationList_0x07") return handleApplicationListRecord(joined);
}

// Tells the delegate that an APDU failed, through the callback that fits the way it was sent. The
// padding flag is read before posting, since a later command could change it before the main
// thread gets to run this.
void ZazuDad0Controller::reportApduFailure() {
    const bool pkcs7 = cmdTempData().isSendApduWithPkcs7;
    postToMain([pkcs7](ZazuDad0Controller& self) {
        self.updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.currCmdPieceNum = kPieceNumNone; });
        auto d = self.delegate();
        if (!d) return;
        if (pkcs7) d->onZazuDad0ReturnApduResultWithPkcs7Padding(false, "");
        else d->onZazuDad0ReturnApduResult(false, "", 0);
    });
}

// Checks and unpacks a joined APDU response: four hex digits of length word, the response, then
// two digits of check byte. For "00029000" plus two check digits, the size is 10, the length is 2
// and the response is the four digits "9000".
void ZazuDad0Controller::handleApduResponse(const std::string& joined) {
    using namespace GlobalEmvEnum;
    updateControllerState(1);
    if (joined.empty()) return reportApduFailure();
    const fnd::Bytes bytes = GA_DataConversions::hexStringToBytes(joined);
    // A response shorter than its length word and check byte fails like a wrong check byte.
    if (joined.size() < 6 || !GA_DataConversions::validateSpCrc(bytes)) {
        ResetTimerAndResetTempData();
        return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 7");
    }
    const int length = int(GA_DataConversions::hexStringToInt(joined.substr(0, 4)));
    const std::string response = joined.substr(4, joined.size() - 6);
    // A length word from 0x8000 to 0xBFFF has 10 as its top two bits and selects the padded
    // callback, even if the command was not flagged that way when sent. That callback does not
    // receive the length.
    const bool pkcs7 = (length >= 0x8000 && length <= 0xBFFF) || cmdTempData().isSendApduWithPkcs7;
    postToMain([pkcs7, response, length](ZazuDad0Controller& self) {
        // The finished mark is cleared before the delegate is called. If the delegate sends the
        // next APDU from the callback, a mark still in place would make handlePiecesReply drop the
        // response as a repeat.
        self.updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.currCmdPieceNum = kPieceNumNone; });
        auto d = self.delegate();
        if (!d) return;
        if (pkcs7) d->onZazuDad0ReturnApduResultWithPkcs7Padding(true, response);
        else d->onZazuDad0ReturnApduResult(true, response, length);
    });
}

// Collects the application list one record at a time. A record has its own count and index inside
// the joined text, separate from the piece numbers already removed, and its own progress field in
// temp_.
void ZazuDad0Controller::handleApplicationListRecord(const std::string& joined) {
    using namespace GlobalEmvEnum;
    const fnd::Bytes b = GA_DataConversions::hexStringToBytes(joined);
    if (b.size() < 2) {
        ResetTimerAndResetTempData();
        return triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 07");
    }
    const int count = b[0], index = b[1];
    enum { kIgnore, kMore, kComplete } step = kIgnore;
    fnd::Array list;
    {
        std::lock_guard guard(lock_);
        const int32_t q = temp_.currCmdPieceNumForSelectApplication;
        // The same order rule as for pieces: a repeated index, or one that skips ahead while a
        // list is being collected, is ignored.
        if (index == q || (q > 0 && index != q + 1)) return;
        temp_.numOfApplicationList = count;
        temp_.currCmdPieceNumForSelectApplication = index;
        if (index == 1) {
            // The list's first record names no application: the records that do follow, and are waited for.
            temp_.selectApplicationArray.clear();
            step = kMore;
        } else {
            std::string name;
            // The name starts after count and index and ends at a zero byte, at 40 characters or
            // at the end of the data. Bytes 03 02 41 42 43 00 give "ABC" as record 2 of 3.
            for (size_t i = 2; i < b.size() && name.size() < kMaxApplicationName && b[i] != 0; ++i) name += char(b[i]);
            temp_.selectApplicationArray.push_back(name);
            // The count includes the nameless first record, so a count of 3 completes with two
            // names. The progress field then goes negative, which lets the next list start at
            // index 1.
            if (index == count) {
                temp_.currCmdPieceNumForSelectApplication = -7;
                for (const auto& app : temp_.selectApplicationArray) list.emplace_back(app);
                step = kComplete;
            } else {
                step = kMore;
            }
        }
    }
    if (step == kMore) return startReplyTimer(2);
    updateControllerState(1);
    // The list is captured by value, so the delegate gets names that a later list cannot clear. No
    // timer is started here for the choice.
    report([list](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestSelectApplication(list); });
}

}  // namespace zenta
