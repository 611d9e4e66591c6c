// One road for every command: the send check, the delayed send on "sendAndDecodeThread", the reply timer
// with its resends on "timerThread", the time-out outcomes, acknowledgements, and the checks the reply
// decoder uses to recognise acknowledged, repeated and multi-piece replies.
#include <algorithm>
#include <array>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta {
namespace {

constexpr int kModeBTv2 = 2, kModeBTv4 = 3;
// Used both to send acknowledgements and to find them in the command history, so
// isReceivedDuplicatedCmd depends on the same value.
constexpr uint8_t kAckID = 0xF1;

// First sends and resends are scheduled under different names, so a cancel by name can reach one
// kind without the other.
constexpr char kSendFirst[] = "performSelector_GenerateCommand_WP0";
constexpr char kSendResend[] = "performSelector_GenerateCommand_WP0_isResend";
constexpr char kAck[] = "GenerateAckWithDelay";

constexpr char kNoRespond[] = "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond";

}  // namespace

// ===== Send check and send =====

bool ZazuDad0Controller::isPassedCheckingBeforeSendCommand(const std::string& cmdName) {
    // This check has side effects: it may initialise the objects again after the audio resource
    // was released, and it may call the delegate. Call it right before a send, not as a plain
    // query.
    if (link_->isReleasedAudioResource()) initAllObject();
    // With Bluetooth switched off an LE command stops here. The delegate is asked to have it
    // enabled, and the command table is not consulted.
    if (commMode() == kModeBTv4 && link_->isCBCentralManagerStatePoweredOff()) {
        report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestEnableBluetoothInSettings(); });
        return false;
    }
    return passCommandTableCheck(cmdName);
}

// Makes a command the current one and starts its first send. It does not run the send check
// itself, so callers do that first. The payload stays in the temp data because a resend reads it
// from there again.
void ZazuDad0Controller::sendCommandUsingTempData(const std::string& cmdName, fnd::Bytes payload) {
    // An unknown name becomes id 0, which GenerateCommand_WP0 refuses to send.
    const uint8_t id = getCmdIdByCmdName(cmdName).value_or(0);
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.currCmdName = cmdName;
        t.currCmdID = id;
        t.currCmdData = std::move(payload);
    });
    GenerateCommandUsingTempDataWithIsResendStatus(false);
}

void ZazuDad0Controller::GenerateCommandUsingTempDataWithIsResendStatus(bool isResend) {
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.isJustSendAck = false; });
    // A first send takes a new command number, while a resend takes the current timer generation.
    // If command A gets 7 and B gets 8 before A's delay ends, A's block finds 8 and stops. Without
    // this, A's block would send B's data a second time, since both read the same temp data.
    const uint64_t generation = isResend ? generation_.load() : ++commandGeneration_;
    onThread(link_->sendAndDecodeThread(), [isResend, generation](ZazuDad0Controller& self) {
        const bool btv4 = self.commMode() == kModeBTv4;
        // LE sends the first time without delay and resends after 0.05 s; the other modes wait
        // 0.12 s in both cases.
        const double delay = btv4 ? (isResend ? 0.05 : 0.0) : 0.12;
        fnd::performAfterDelay(self.sharedSelf<fnd::Object>(), isResend ? kSendResend : kSendFirst, nullptr,
                               fnd::fromSeconds(delay), [w = self.weakSelf<ZazuDad0Controller>(), isResend, generation] {
                                   auto me = w.lock();
                                   if (!me) return;
                                   // A resend whose timer was stopped meanwhile is dropped, and so is the
                                   // first send of a command that a later one replaced before it went out.
                                   const auto& current = isResend ? me->generation_ : me->commandGeneration_;
                                   if (current.load() != generation) return;
                                   me->GenerateCommand_WP0(isResend);
                               });
    });
}

void ZazuDad0Controller::GenerateCommand_WP0(bool isResend) {
    uint8_t id = 0;
    fnd::Bytes data;
    std::string name;
    {
        // Id, data and name are copied together so they describe one command, and the link is
        // called without holding the lock.
        std::lock_guard guard(lock_);
        id = temp_.currCmdID;
        data = temp_.currCmdData;
        name = temp_.currCmdName;
    }
    if (id == 0) return;
    switch (commMode()) {
        case kModeBTv2: {
            fnd::Dictionary command{{"cCmdID", int(id)}, {"isResend", isResend}, {"blockSize", -1},
                                    {"sendNextBlockDelay", -1.0}};
            // An empty payload leaves the "data" key out of the dictionary altogether.
            if (!data.empty()) command.set("data", data);
            link_->sendBTv2Data_OldCmdFormat(command);
            break;
        }
        case kModeBTv4: {
            bool withResponse = true;
            // OTA data is written without response when the link has found a characteristic for
            // that, and with response otherwise. The test is on the name because the key injection
            // command carries the same 0x90 in its name.
            if (name == "kCmdSet_OTA_0x90") withResponse = !link_->isFoundCharacteristic_SendDataWithoutResponse();
            link_->sendBTv4Data(id, isResend, data, 0, withResponse);
            break;
        }
        default:
            link_->GenerateCommand(id, isResend, data);
            break;
    }
}

// ===== Reply wait: the wait table and the outcomes =====

ZazuDad0Controller::WaitRule ZazuDad0Controller::waitRule(const ZazuDad0_CmdTempData& t) {
    // The wait is chosen by the current command's name. The last argument, which has no names, is
    // for commands that no row lists, so a new command needs a row only if 7 and 1.0 do not suit
    // it.
    return pickWait(t.currCmdName,
                    {{{"kCmdSet_PowerOff_0x34"}, 3, 1.0},
                     {{"kCmdSet_StartUp_0x55"}, 2, 1.0, false},
                     {{"kCmdSet_KeyInjection_0x90", "kCmdSet_encryptData_0x42"}, 5, 2.0, false},
                     {{"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_StartSwipe_0xFA", "kCmdSet_StartEMV_0x86",
                       "kCmdSet_SetAmount_0x04", "kCmdSet_GetDeviceInfo_0x08"},
                      8,
                      1.0,
                      false},
                     {{"kCmdSet_PrintCommand_0x5E"}, 2, 3.5, false}},
                    {{}, 7, 1.0});
}

// Gives the controller state that goes with waiting for a command's reply: power-off keeps 1, the
// two printing commands use 3 and the rest use 2.
int ZazuDad0Controller::waitingState(const std::string& cmdName) {
    if (cmdName == "kCmdSet_PowerOff_0x34") return 1;
    if (isOneOf(cmdName, {"kCmdSet_StartPrintingMode_0x52", "kCmdSet_PrintCommand_0x5E"})) return 3;
    return 2;
}

void ZazuDad0Controller::startReplyTimer(float seconds) { armTimer(0, seconds); }

// Ends a wait that brought no reply and turns it into the outcome that fits the command: a
// disconnect, a negative result through the command's own callback, or an error.
void ZazuDad0Controller::handleTimeout() {
    using namespace GlobalEmvEnum;
    // The name is taken before the reset because the choice below still needs it once the temp
    // data has been reset. An empty name means no command was current, so nothing is reported.
    const std::string name = cmdTempData().currCmdName;
    ResetTimerAndResetTempData();
    if (name.empty()) return;
    // A silent reader is the accepted end of a power-off: in LE mode the link is dropped, and no
    // error is raised in any mode.
    if (name == "kCmdSet_PowerOff_0x34") {
        if (commMode() == kModeBTv4) link_->disconnectBTv4();
    } else if (name == "kCmdSet_KeyInjection_0x90") {
        updateControllerState(1);
        triggerCallback_onError(ErrorType_CommError, kNoRespond);
    } else if (name == "kCmdSet_StartUp_0x55") {
        // The retry count goes back to 0 before the error is raised, so a later LE connection
        // starts counting afresh.
        updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.connectRetryCountBTv4 = 0; });
        triggerCallback_onError(ErrorType_BTv4FailToStart,
                                "GlobalEmvEnum_ErrorType_BTv4FailToStart: Startup command no response");
    } else if (name == "kCmdSet_CancelCheckCard_0x7E") {
        report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnCancelCheckCardResult(false); });
    } else if (name == "kCmdSet_CancelGetPhoneNumber_0x74") {
        report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnPhoneNumber(196, ""); });
    } else if (name == "kCmdSet_PrintCommand_0x5E") {
        triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - PrinterNoRespond");
    } else if (name == "kCmdSet_EnableInputAmount_0x5C") {
        report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnEnableInputAmountResult(false); });
    } else if (name == "kCmdSet_DisableInputAmount_0x5C") {
        report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnDisableInputAmountResult(false); });
    } else if (name == "kCmdSet_EnteringPin_0x0A") {
        triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - Do not receive PIN result.");
    } else {
        // Commands without an outcome of their own, such as kCmdSet_GetDeviceInfo_0x08, end here
        // with the general no-response error.
        triggerCallback_onError(ErrorType_CommError, kNoRespond);
    }
}

void ZazuDad0Controller::performSelector_onWaitingForCard() {
    updateControllerState(1);
    int seconds = 0;
    // The wait is ten seconds longer than the check-card timeout, so a timeout of 30 arms the
    // timer for 40 s.
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) { seconds = t.tempCheckCardTimeout + 10; });
    armTimer(0, float(seconds));
}

// ===== Acknowledgements =====

void ZazuDad0Controller::GenerateAckWithDelay_NewThread() {
    // Even with a zero delay the acknowledgement goes out from a later run-loop turn, not from
    // inside the caller.
    fnd::performAfterDelay(sharedSelf<fnd::Object>(), kAck, nullptr, fnd::Duration::zero(),
                           [w = weakSelf<ZazuDad0Controller>()] {
                               if (auto self = w.lock()) self->GenerateAckWithDelay();
                           });
}

// The bytes are read when the acknowledgement runs, so tempAckData must be set before then and
// left alone until it has gone. The current command's name, id and data are not touched and no new
// command number is taken, so a pending first send or resend stays valid.
void ZazuDad0Controller::GenerateAckWithDelay() {
    fnd::Bytes ack;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.isJustSendAck = true;
        ack = t.tempAckData;
    });
    switch (commMode()) {
        case kModeBTv2:
            link_->sendBTv2Data_OldCmdFormat({{"cCmdID", int(kAckID)}, {"isResend", false}, {"blockSize", -1},
                                              {"sendNextBlockDelay", -1.0}, {"data", ack}});
            break;
        case kModeBTv4:
            link_->sendBTv4Data(kAckID, false, ack, 0, true);
            break;
        default:
            link_->GenerateCommand(kAckID, false, ack);
            break;
    }
}

// ===== Checks for the reply decoder =====

bool ZazuDad0Controller::isReceivedDuplicatedCmd(const std::string& cmdName, uint8_t cResendByte) const {
    // Replies that come in pieces repeat their id as a matter of course, so they are excluded here
    // together with display messages; otherwise a later piece could be taken for a repeat.
    if (cmdName == "kCmdSet_DisplayMessage_0x21" || isCmdSeparatedIntoPieces(cmdName)) return false;
    const auto id = getCmdIdByCmdName(cmdName);
    if (!id) return false;
    const fnd::Array history = link_->commandHistory();
    const size_t n = history.size();
    // The pattern needs four entries, so a freshly cleared history cannot yield a duplicate.
    if (n < 4) return false;
    auto idAt = [&](size_t i) { return history[i]["cCmdID"].intValue(); };
    // Looks for command, acknowledgement, same command just before the newest entry, which is
    // itself not compared. With ids 0x86, 0xF1, 0x86, 0xF1 a reply for 0x86 is a duplicate,
    // provided its resend byte is not 0.
    return idAt(n - 4) == *id && idAt(n - 3) == kAckID && idAt(n - 2) == *id && cResendByte != 0;
}

fnd::Dictionary ZazuDad0Controller::decodeTlv(std::string_view tlv) { return GA_DataConversions::decodeTlv(tlv); }
fnd::Dictionary ZazuDad0Controller::convertTlvHexStringToDict(std::string_view tlv) {
    return GA_DataConversions::convertTlvHexStringToDict(tlv);
}

}  // namespace zenta
