// One road for every command: the send check, the delayed send on "sendAndDecodeThread" with the output
// frequency chosen for the reader, the response wait with its resends on "timerThread", the time-out
// outcomes, acknowledgements, and the checks the reply decoder makes on the command history.
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

namespace zenta {
namespace {

// Used both as the id under which acknowledgements are sent and as the mark by which the history
// checks below recognise one.
constexpr uint8_t kAckID = 0xF1;
constexpr int kLowHz = 3000, kHighHz = 11025;

// These strings name the delayed calls. A pending call can be cancelled by its name, as is done
// with kAckDone, so the name passed to performLater and the one passed to the cancel must be the
// same.
constexpr char kSendFirst[] = "GenerateCommandUsingTempDataWithDelay";
constexpr char kSendResend[] = "GenerateCommandUsingTempDataWithDelay_isResend";
constexpr char kAck[] = "GenerateAckWithDelay";
constexpr char kAckDone[] = "completeGeneratingAck";
constexpr char kNewDeviceInfo[] = "kCmdSet_GetNewDeviceInfo_0x50";
constexpr char kNoRespond[] = "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond";

// PIN payloads are wiped once their command is over (answered, given up or replaced).
bool carriesPin(uint8_t id) { return id == 0x0A || id == 0x40; }

}  // namespace

// ===== Send check and send =====

bool ChipSwipe0Controller::isPassedCheckingBeforeSendCommand(const std::string& cmdName) {
    using namespace GlobalEmvEnum;
    // The checks run in a fixed order and stop at the first failure, so the first two report at
    // most one error between them.
    if (link_->isReleasedAudioResource()) {
        triggerCallback_onError(ErrorType_AudioNotYetStarted, "GlobalEmvEnum_ErrorType_AudioNotYetStarted 1");
        return false;
    }
    if (!link_->isAllowMicrophoneUsage()) {
        triggerCallback_onError(ErrorType_AudioRecordingPermissionDenied,
                                "GlobalEmvEnum_ErrorType_AudioRecordingPermissionDenied");
        return false;
    }
    // No error is raised here when the table check refuses the command; the caller just gets
    // false.
    return passCommandTableCheck(cmdName);
}

// Name, id and payload are replaced in one update, so a delayed send can't pair the new id with
// the old payload. The old payload is zeroed first because it may hold a PIN.
void ChipSwipe0Controller::sendCommandUsingTempData(const std::string& cmdName, uint8_t cmdID, fnd::Bytes payload) {
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.wipeCurrCmdData();
        t.currCmdName = cmdName;
        t.currCmdID = cmdID;
        t.currCmdData = std::move(payload);
    });
    GenerateCommandUsingTempDataWithIsResendStatus(false);
}

// Both kinds of send hop to the send thread, but only a resend is tied to the current generation;
// a first send goes ahead even if the timer was stopped in between.
void ChipSwipe0Controller::GenerateCommandUsingTempDataWithIsResendStatus(bool isResend) {
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isJustSendAck = false; });
    // A resend decided before a timer stop (a reply, a reset, the next command) is dropped.
    const uint64_t generation = generation_.load();
    onThread(link_->sendAndDecodeThread(), [isResend, generation](ChipSwipe0Controller& self) {
        if (!isResend) return self.GenerateCommandUsingTempDataWithDelay_NewThread();
        if (self.generation_.load() == generation) self.GenerateCommandUsingTempDataWithDelay_isResend_NewThread();
    });
}

// Holds the controller weakly, so a pending call doesn't keep it alive and does nothing once it is
// gone. With keepAcrossStops false, the call is also dropped when generation_ has changed during
// the delay.
void ChipSwipe0Controller::performLater(std::string_view name, double seconds, void (ChipSwipe0Controller::*call)(),
                                        bool keepAcrossStops) {
    const uint64_t generation = generation_.load();
    fnd::performAfterDelay(sharedSelf<fnd::Object>(), std::string(name), nullptr, fnd::fromSeconds(seconds),
                           [w = weakSelf<ChipSwipe0Controller>(), call, generation, keepAcrossStops] {
                               auto self = w.lock();
                               if (!self) return;
                               if (!keepAcrossStops && self->generation_.load() != generation) return;
                               ((*self).*call)();
                           });
}

// Picks output frequency and delay from a snapshot taken under the lock, sets the frequency at
// once and leaves the sending to the delayed call.
void ChipSwipe0Controller::GenerateCommandUsingTempDataWithDelay_NewThread() {
    const double frequency = link_->receivedFrequency();
    std::string name;
    bool lowFreq = false, generatingAck = false;
    {
        std::lock_guard guard(lock_);
        name = temp_.currCmdName;
        lowFreq = temp_.isDeviceRequireLowOutputFreq;
        generatingAck = temp_.isGeneratingAck;
    }
    // The cast drops the fraction: 7350.8 counts as 7350 and gives 11025 Hz, while 7349.9 gives
    // 3000 Hz. Once a resend has set the low-frequency flag, 7350 gives 3000 Hz too.
    int hz = static_cast<long long>(frequency) == 7350 && !lowFreq ? kHighHz : kLowHz;
    double delay = getDelayByReceivedFrequency(frequency, 1001);
    // The two card-data commands below go out at the high frequency whatever was received, even
    // with the low-frequency flag set.
    if (name == "kCmdSet_ReadFelicaCardData_0x3C") hz = kHighHz;
    if (name == "kCmdSet_NfcDataExchange_Fast_0x3E") {
        hz = kHighHz;
        delay = float(getDelayByReceivedFrequency(frequency, generatingAck ? 1001 : 1008));
    }
    link_->setOutputFrequency(hz);
    performLater(kSendFirst, delay, &ChipSwipe0Controller::GenerateCommandUsingTempDataWithDelay);
}

// Reads the record only when the delay is over, so it sends whatever command is current by then.
void ChipSwipe0Controller::GenerateCommandUsingTempDataWithDelay() {
    uint8_t id = 0;
    fnd::Bytes data;
    {
        std::lock_guard guard(lock_);
        id = temp_.currCmdID;
        data = temp_.currCmdData;
    }
    // Id 0 means the record was cleared during the delay, so there is nothing left to send.
    if (id == 0) return;
    const bool newFormat = isCurrCmdSendByNewCommandFormat();
    performSelector_stopAudioAfterPressedHome(10.0);
    link_->GenerateCommand(id, false, data, newFormat ? 0x50 : 0);
    // Wipes only this local copy, which may hold a PIN. The payload in the record must stay,
    // because a resend reads it again.
    std::fill(data.begin(), data.end(), uint8_t{0});
}

void ChipSwipe0Controller::GenerateCommandUsingTempDataWithDelay_isResend_NewThread() {
    printDebugMessage("====== Resend =====");
    // The false makes the wait itself cancellable: a timer stop during the delay drops this
    // resend, just as one before the thread hop does.
    performLater(kSendResend, getDelayByReceivedFrequency(link_->receivedFrequency(), 1002),
                 &ChipSwipe0Controller::GenerateCommandUsingTempDataWithDelay_isResend, false);
}

// Repeats the current command at the low frequency, with the resend mark set. The flag it stores
// isn't reset by clearCmdTempData, so later first sends also go out low, apart from the two
// commands fixed to the high frequency.
void ChipSwipe0Controller::GenerateCommandUsingTempDataWithDelay_isResend() {
    uint8_t id = 0;
    fnd::Bytes data;
    {
        std::lock_guard guard(lock_);
        id = temp_.currCmdID;
        data = temp_.currCmdData;
        if (id != 0) temp_.isDeviceRequireLowOutputFreq = true;
    }
    if (id == 0) return;
    const bool newFormat = isCurrCmdSendByNewCommandFormat();
    link_->setOutputFrequency(kLowHz);
    link_->GenerateCommand(id, true, data, newFormat ? 0x50 : 0);
    std::fill(data.begin(), data.end(), uint8_t{0});
}

// ===== Response wait: the wait table and the outcomes =====

ChipSwipe0Controller::WaitRule ChipSwipe0Controller::waitRule(const ChipSwipe0_CmdTempData& t) {
    // Rows are matched by command name, and the last one, without names, holds the values for all
    // other commands. While product info is being fetched, the second row's count is 2 instead of
    // 6.
    return pickWait(t.currCmdName,
                    {{{kNewDeviceInfo}, 1, 0.5, false},
                     {{"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_GetDeviceInfo_0x08", "kCmdSet_StartEMV_0x86"},
                      t.isGettingProductInfo ? 2 : 6,
                      0.5},
                     {{"kCmdSet_StartEmvWithOtherData_0x87"}, 6, 0.4},
                     {{"kCmdSet_getEmvCardData_0x2C"}, 6, 0.8, false},
                     {{"kCmdSet_getKsn_0x2A"}, 2, 0.4},
                     {{"kCmdSet_encryptData_0x42"}, 6, 1.6},
                     {{"kCmdSet_NfcDataExchange_Fast_0x3E"}, 2, 2.0, false}},
                    {{}, 6, 0.9});
}

void ChipSwipe0Controller::onWaitExpired(bool givingUp, int resendCount, int maxResendCount) {
    // Besides giving up, audio restarts once shortly before the end: with a maximum of 6 that is
    // at resend count 4. With a maximum of 2 the match would be at 0, which the lower bound
    // excludes, so only giving up restarts it.
    if (givingUp || (resendCount >= 1 && resendCount == maxResendCount - 2)) restartAudioAfterTimeout();
}

void ChipSwipe0Controller::restartAudioAfterTimeout() {
    // The reset is called before the start is queued, so the start can't overtake it.
    link_->forceResetIsStartedAudioPlayerAndRecorder();
    onThread(link_->timerThread(), [](ChipSwipe0Controller& self) { self.startGA_GenericAudioController(); });
}

// Works from copies of the name and the probing flag, since the branches below change the record.
// One outcome is chosen, in this order: format fallback, device probe, cancel, general error.
void ChipSwipe0Controller::handleTimeout() {
    std::string name;
    bool probing = false;
    {
        std::lock_guard guard(lock_);
        name = temp_.currCmdName;
        probing = temp_.isGettingProductInfo;
        // No more resends follow, so a PIN payload is wiped before any branch runs, including
        // those that return without the full reset.
        if (carriesPin(temp_.currCmdID)) temp_.wipeCurrCmdData();
    }
    // Silence on this query isn't reported as an error. The format is set to 0 and the flow that
    // was waiting for the format check goes on. The test comes before the probing one, so the
    // fallback also happens during a probe.
    if (name == kNewDeviceInfo) {
        updateControllerState(1);
        setCommandFormat(0);
        sendCommandAfterCheckedDeviceCommandFormat();
        return;
    }
    // For a probe, silence is itself the answer: the delegate hears that no device is here, and no
    // error is raised.
    if (probing) {
        updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isGettingProductInfo = false; });
        updateControllerState(1);
        report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0DeviceHere(false); });
        return;
    }
    ResetTimerAndResetTempData();
    // An unanswered cancel is reported as a failed cancel, not as a communication error, and the
    // preset amount is dropped with it.
    if (name == "kCmdSet_CancelCheckCard_0x7E") {
        updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.clearPresetAmountData(); });
        report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0ReturnCancelCheckCardResult(false); });
        return;
    }
    triggerCallback_onError(GlobalEmvEnum::ErrorType_CommError, kNoRespond);
}

void ChipSwipe0Controller::performSelector_onWaitingForCard() {
    int seconds = 0;
    // The timer runs ten seconds beyond the card timeout: the default of 120 gives 130.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { seconds = t.tempCheckCardTimeout + 10; });
    armTimer(0, float(seconds));
    report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0WaitingForCard(); });
}

// ===== Acknowledgements =====

void ChipSwipe0Controller::GenerateAckWithDelay_NewThread() {
    performLater(kAck, getDelayByReceivedFrequency(link_->receivedFrequency(), 1000),
                 &ChipSwipe0Controller::GenerateAckWithDelay);
}

// Sends the stored acknowledgement bytes, with format 0 whatever format the commands use, then
// keeps isGeneratingAck set until the delayed completion. A fast NFC send started in that span
// uses the delay for 1001 instead of 1008.
void ChipSwipe0Controller::GenerateAckWithDelay() {
    fnd::Bytes ack;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.isJustSendAck = true;
        ack = t.tempAckData;
    });
    link_->GenerateCommand(kAckID, false, ack, 0);
    // Without this, the completion left over from an earlier acknowledgement would clear the flag
    // while the new one is still being generated.
    fnd::cancelPreviousPerformRequests(target(), kAckDone);
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isGeneratingAck = true; });
    performLater(kAckDone, getDelayByReceivedFrequency(link_->receivedFrequency(), 1001),
                 &ChipSwipe0Controller::completeGeneratingAck);
}

void ChipSwipe0Controller::completeGeneratingAck() {
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isGeneratingAck = false; });
}

// ===== Checks for the reply decoder =====

bool ChipSwipe0Controller::isReceivedDuplicatedCmd(const std::string& cmdName) const {
    // These replies may repeat with good reason, so they are ruled out before the history is
    // looked at.
    if (cmdName == "kCmdSet_DisplayMessage_0x21" || isCmdSeparatedIntoPieces(cmdName)) return false;
    const auto id = getCmdIdByCmdName(cmdName);
    if (!id) return false;
    // One copy of the history serves all the index checks, so the size and the records belong
    // together.
    const fnd::Array history = link_->commandHistory();
    const size_t n = history.size();
    auto idAt = [&](size_t i) { return history[i]["cCmdID"].intValue(); };
    // A copy shows as the same id on both sides of an acknowledgement, for instance 0x41, 0xF1,
    // 0x41.
    auto copyAt = [&](size_t last) { return idAt(last - 2) == *id && idAt(last - 1) == kAckID && idAt(last) == *id; };
    // The link records a frame as it arrives, so while a copy is decoded it is the last record, right after
    // the acknowledgement of the first; the form with a record after the copy is kept as well. Replies that
    // come as a run of numbered pieces of one id (encrypted data, CAPK and reports, batch APDUs) follow one
    // another by design and are never taken for copies that way.
    const bool runOfPieces = cmdName.find("_CAPK_") != std::string::npos ||
                             isOneOf(cmdName, {"kCmdSet_encryptData_0x43", "kCmdSet_ExchangeApdu_0x77"});
    // The size tests keep last - 2 from wrapping below zero. With 0x41, 0xF1, 0x41 the first form
    // matches at index 2; with one more record after them, the second form matches at the same
    // index. Runs of pieces are tested by the second form only.
    return (n >= 3 && !runOfPieces && copyAt(n - 1)) || (n >= 4 && copyAt(n - 2));
}

bool ChipSwipe0Controller::isAlreadyStartEMV() const {
    const fnd::Array history = link_->commandHistory();
    // Looks for a start id directly followed by an acknowledgement, anywhere in the history.
    // Writing i + 1 < size keeps an empty history from wrapping around.
    for (size_t i = 0; i + 1 < history.size(); ++i) {
        const int id = history[i]["cCmdID"].intValue();
        if ((id == 0x86 || id == 0x87) && history[i + 1]["cCmdID"].intValue() == kAckID) return true;
    }
    return false;
}

// ===== Payload and text utilities =====

size_t ChipSwipe0Controller::countOccurencesOfString(std::string_view text, std::string_view search) {
    // An empty search text would be found at the same place again and again, and the loop would
    // never end.
    if (search.empty()) return 0;
    size_t count = 0;
    // Moving on by the whole match counts without overlap: "aa" occurs twice in "aaaa".
    for (size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, at + search.size()))
        ++count;
    return count;
}

}  // namespace zenta
