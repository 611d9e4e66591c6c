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

constexpr uint8_t kAckID = 0xF1;
constexpr int kLowHz = 3000, kHighHz = 11025;

constexpr char kTimerCheck[] = "Timer_CheckAndNotifyTimeout";
constexpr char kSendFirst[] = "GenerateCommandUsingTempDataWithDelay";
constexpr char kSendResend[] = "GenerateCommandUsingTempDataWithDelay_isResend";
constexpr char kSendOnlineAgain[] = "sendOnlineProcessResultAgain";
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
    if (link_->isReleasedAudioResource()) {
        triggerCallback_onError(ErrorType_AudioNotYetStarted, "GlobalEmvEnum_ErrorType_AudioNotYetStarted 1");
        return false;
    }
    if (!link_->isAllowMicrophoneUsage()) {
        triggerCallback_onError(ErrorType_AudioRecordingPermissionDenied,
                                "GlobalEmvEnum_ErrorType_AudioRecordingPermissionDenied");
        return false;
    }
    if (!getCmdIdByCmdName(cmdName)) {
        updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.currCmdName.clear(); });
        triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: Err_URCID_1");
        return false;
    }
    stopTimerInAllThread();
    updateAudioSetting();
    return true;
}

void ChipSwipe0Controller::sendCommandUsingTempData(const std::string& cmdName, uint8_t cmdID, fnd::Bytes payload) {
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.wipeCurrCmdData();
        t.currCmdName = cmdName;
        t.currCmdID = cmdID;
        t.currCmdData = std::move(payload);
    });
    GenerateCommandUsingTempDataWithIsResendStatus(false);
}

void ChipSwipe0Controller::GenerateCommandUsingTempDataWithIsResendStatus(bool isResend) {
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isJustSendAck = false; });
    // A resend decided before a timer stop (a reply, a reset, the next command) is dropped.
    const uint64_t generation = generation_.load();
    onThread(link_->sendAndDecodeThread(), [isResend, generation](ChipSwipe0Controller& self) {
        if (!isResend) return self.GenerateCommandUsingTempDataWithDelay_NewThread();
        if (self.generation_.load() == generation) self.GenerateCommandUsingTempDataWithDelay_isResend_NewThread();
    });
}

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
    int hz = static_cast<long long>(frequency) == 7350 && !lowFreq ? kHighHz : kLowHz;
    double delay = getDelayByReceivedFrequency(frequency, 1001);
    if (name == "kCmdSet_ReadFelicaCardData_0x3C") hz = kHighHz;
    if (name == "kCmdSet_NfcDataExchange_Fast_0x3E") {
        hz = kHighHz;
        delay = float(getDelayByReceivedFrequency(frequency, generatingAck ? 1001 : 1008));
    }
    link_->setOutputFrequency(hz);
    performLater(kSendFirst, delay, &ChipSwipe0Controller::GenerateCommandUsingTempDataWithDelay);
}

void ChipSwipe0Controller::GenerateCommandUsingTempDataWithDelay() {
    uint8_t id = 0;
    fnd::Bytes data;
    {
        std::lock_guard guard(lock_);
        id = temp_.currCmdID;
        data = temp_.currCmdData;
    }
    if (id == 0) return;
    const bool newFormat = isCurrCmdSendByNewCommandFormat();
    performSelector_stopAudioAfterPressedHome(10.0);
    link_->GenerateCommand(id, false, data, newFormat ? 0x50 : 0);
    std::fill(data.begin(), data.end(), uint8_t{0});
}

void ChipSwipe0Controller::GenerateCommandUsingTempDataWithDelay_isResend_NewThread() {
    printDebugMessage("====== Resend =====");
    performLater(kSendResend, getDelayByReceivedFrequency(link_->receivedFrequency(), 1002),
                 &ChipSwipe0Controller::GenerateCommandUsingTempDataWithDelay_isResend, false);
}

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

// ===== Response wait =====

void ChipSwipe0Controller::handleWaitingForResultCmd() {
    std::string name;
    bool probing = false;
    {
        std::lock_guard guard(lock_);
        if (temp_.isJustSendAck) {
            temp_.isJustSendAck = false;
            return;
        }
        if (temp_.resentCmdCount > 0) return;
        name = temp_.currCmdName;
        probing = temp_.isGettingProductInfo;
    }
    const double p = link_->getSignalPlayingTime();
    int resends = 6;
    double wait = p + 0.9;
    if (name == kNewDeviceInfo) {
        resends = 1;
        wait = 0.5;
    } else if (isOneOf(name, {"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_GetDeviceInfo_0x08", "kCmdSet_StartEMV_0x86"})) {
        resends = probing ? 2 : 6;
        wait = p + 0.5;
    } else if (name == "kCmdSet_StartEmvWithOtherData_0x87") {
        wait = p + 0.4;
    } else if (name == "kCmdSet_getEmvCardData_0x2C") {
        wait = 0.8;
    } else if (name == "kCmdSet_getKsn_0x2A") {
        resends = 2;
        wait = p + 0.4;
    } else if (name == "kCmdSet_encryptData_0x42") {
        wait = p + 1.6;
    } else if (name == "kCmdSet_NfcDataExchange_Fast_0x3E") {
        resends = 2;
        wait = 2.0;
    }
    armTimer(resends, float(wait));
    updateControllerState(2);
}

void ChipSwipe0Controller::armTimer(int maxResendCount, float seconds) {
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.timerInfoDict = ChipSwipe0_TimerInfo{fnd::Clock::now(), maxResendCount, seconds};
    });
    onThread(link_->timerThread(), [](ChipSwipe0Controller& self) { self.Timer_StartTimerWithMaxResendCount(); });
}

void ChipSwipe0Controller::Timer_StartTimerWithMaxResendCount() {
    Timer_StopTimer();
    std::optional<ChipSwipe0_TimerInfo> timer;
    {
        std::lock_guard guard(lock_);
        timer = temp_.timerInfoDict;
    }
    if (!timer) return;
    const uint64_t generation = generation_.load();
    fnd::performAfterDelay(sharedSelf<fnd::Object>(), kTimerCheck, nullptr,
                           fnd::fromSeconds(double(timer->TimerDict_maxSecondToWait)),
                           [w = weakSelf<ChipSwipe0Controller>(), generation] {
                               if (auto self = w.lock()) self->Timer_CheckAndNotifyTimeout(generation);
                           });
}

void ChipSwipe0Controller::Timer_CheckAndNotifyTimeout(uint64_t generation) {
    if (generation_.load() != generation) return;
    if (!Timer_isTimeout()) return;
    stopTimerInAllThread();
    handleTimeout();
}

bool ChipSwipe0Controller::Timer_isTimeout() {
    enum { kNotYet, kGiveUp, kResend, kRestartAndResend } outcome = kNotYet;
    float wait = 0;
    {
        std::lock_guard guard(lock_);
        if (!temp_.timerInfoDict) return false;
        const auto& timer = *temp_.timerInfoDict;
        wait = timer.TimerDict_maxSecondToWait;
        // The same float the check was scheduled with: a check that fires on time is past the wait.
        if (fnd::Clock::now() - timer.TimerDict_TimerStartTime <= fnd::fromSeconds(double(wait))) return false;
        if (timer.TimerDict_maxResendCount <= temp_.resentCmdCount) {
            temp_.timerInfoDict.reset();
            temp_.resentCmdCount = 0;
            outcome = kGiveUp;
        } else {
            const int count = ++temp_.resentCmdCount;
            outcome = count >= 1 && count == timer.TimerDict_maxResendCount - 2 ? kRestartAndResend : kResend;
        }
    }
    if (outcome == kGiveUp) {
        restartAudioAfterTimeout();
        return true;
    }
    if (outcome == kRestartAndResend) restartAudioAfterTimeout();
    GenerateCommandUsingTempDataWithIsResendStatus(true);
    const uint64_t generation = generation_.load();
    fnd::performAfterDelay(sharedSelf<fnd::Object>(), kTimerCheck, nullptr, fnd::fromSeconds(double(wait)),
                           [w = weakSelf<ChipSwipe0Controller>(), generation] {
                               if (auto self = w.lock()) self->Timer_CheckAndNotifyTimeout(generation);
                           });
    return false;
}

void ChipSwipe0Controller::Timer_StopTimer() {
    generation_.fetch_add(1);
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.resentCmdCount = 0; });
    for (const char* name : {kTimerCheck, kSendResend, kSendFirst, kSendOnlineAgain})
        fnd::cancelPreviousPerformRequests(target(), name);
}

void ChipSwipe0Controller::stopTimerInAllThread() {
    Timer_StopTimer();
    onThread(link_->timerThread(), [](ChipSwipe0Controller& self) { self.Timer_StopTimer(); });
}

void ChipSwipe0Controller::restartAudioAfterTimeout() {
    link_->forceResetIsStartedAudioPlayerAndRecorder();
    onThread(link_->timerThread(), [](ChipSwipe0Controller& self) { self.startGA_GenericAudioController(); });
}

void ChipSwipe0Controller::handleTimeout() {
    std::string name;
    bool probing = false;
    {
        std::lock_guard guard(lock_);
        name = temp_.currCmdName;
        probing = temp_.isGettingProductInfo;
        if (carriesPin(temp_.currCmdID)) temp_.wipeCurrCmdData();
    }
    if (name == kNewDeviceInfo) {
        updateControllerState(1);
        setCommandFormat(0);
        sendCommandAfterCheckedDeviceCommandFormat();
        return;
    }
    if (probing) {
        updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isGettingProductInfo = false; });
        updateControllerState(1);
        report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0DeviceHere(false); });
        return;
    }
    ResetTimerAndResetTempData();
    if (name == "kCmdSet_CancelCheckCard_0x7E") {
        updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.clearPresetAmountData(); });
        report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0ReturnCancelCheckCardResult(false); });
        return;
    }
    triggerCallback_onError(GlobalEmvEnum::ErrorType_CommError, kNoRespond);
}

void ChipSwipe0Controller::performSelector_onWaitingForCard() {
    int seconds = 0;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { seconds = t.tempCheckCardTimeout + 10; });
    armTimer(0, float(seconds));
    report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0WaitingForCard(); });
}

// ===== Acknowledgements =====

void ChipSwipe0Controller::GenerateAckWithDelay_NewThread() {
    performLater(kAck, getDelayByReceivedFrequency(link_->receivedFrequency(), 1000),
                 &ChipSwipe0Controller::GenerateAckWithDelay);
}

void ChipSwipe0Controller::GenerateAckWithDelay() {
    fnd::Bytes ack;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.isJustSendAck = true;
        ack = t.tempAckData;
    });
    link_->GenerateCommand(kAckID, false, ack, 0);
    fnd::cancelPreviousPerformRequests(target(), kAckDone);
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isGeneratingAck = true; });
    performLater(kAckDone, getDelayByReceivedFrequency(link_->receivedFrequency(), 1001),
                 &ChipSwipe0Controller::completeGeneratingAck);
}

void ChipSwipe0Controller::completeGeneratingAck() {
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isGeneratingAck = false; });
}

// ===== Checks for the reply decoder =====

bool ChipSwipe0Controller::isWaitingResultCmdAndReceivedAck() const {
    std::lock_guard guard(lock_);
    return temp_.isReceivedAck &&
           isOneOf(temp_.currCmdName,
                   {"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_GetDeviceInfo_0x08", "kCmdSet_PowerOnNfc_0x36",
                    "kCmdSet_NfcDataExchange_0x3A", "kCmdSet_PowerOffNfc_0x38", "kCmdSet_ReadFelicaCardData_0x3C",
                    "kCmdSet_UpdateTerminalSetting_0x46", "kCmdSet_ReadTerminalSetting_0x48",
                    "kCmdSet_ExchangeApdu_0x76"});
}

bool ChipSwipe0Controller::isCmdSeparatedIntoPieces(std::string_view cmdName) {
    return isOneOf(cmdName, {"kCmdSet_RequestAdvice_0x1B", "kCmdSet_ReversalData_0x19",
                             "kCmdSet_BatchDataCapture_0x15", "kCmdSet_TransactionLog_0x17",
                             "kCmdSet_onRequestOnlineProcess_0x0F", "kCmdSet_onRequestAuthorisation_0x95",
                             "kCmdSet_onRequestFinancialTransaction_0x97",
                             "kCmdSet_onReturnFinancialConfirmationMessage_0x93",
                             "kCmdSet_onReturnFailureMessage_0x4D", "kCmdSet_SelectApplicationList_0x07",
                             "kCmdSet_getEmvCardData_0x2D", "kCmdSet_APDU_Receive_0x79"});
}

bool ChipSwipe0Controller::isReceivedDuplicatedCmd(const std::string& cmdName) const {
    if (cmdName == "kCmdSet_DisplayMessage_0x21" || isCmdSeparatedIntoPieces(cmdName)) return false;
    const auto id = getCmdIdByCmdName(cmdName);
    if (!id) return false;
    const fnd::Array history = link_->commandHistory();
    const size_t n = history.size();
    auto idAt = [&](size_t i) { return history[i]["cCmdID"].intValue(); };
    auto copyAt = [&](size_t last) { return idAt(last - 2) == *id && idAt(last - 1) == kAckID && idAt(last) == *id; };
    // The link records a frame as it arrives, so while a copy is decoded it is the last record, right after
    // the acknowledgement of the first; the form with a record after the copy is kept as well. Replies that
    // come as a run of numbered pieces of one id (encrypted data, CAPK and reports, batch APDUs) follow one
    // another by design and are never taken for copies that way.
    const bool runOfPieces = cmdName.find("_CAPK_") != std::string::npos ||
                             isOneOf(cmdName, {"kCmdSet_encryptData_0x43", "kCmdSet_ExchangeApdu_0x77"});
    return (n >= 3 && !runOfPieces && copyAt(n - 1)) || (n >= 4 && copyAt(n - 2));
}

bool ChipSwipe0Controller::isAlreadyStartEMV() const {
    const fnd::Array history = link_->commandHistory();
    for (size_t i = 0; i + 1 < history.size(); ++i) {
        const int id = history[i]["cCmdID"].intValue();
        if ((id == 0x86 || id == 0x87) && history[i + 1]["cCmdID"].intValue() == kAckID) return true;
    }
    return false;
}

// ===== Payload and text utilities =====

size_t ChipSwipe0Controller::countOccurencesOfString(std::string_view text, std::string_view search) {
    if (search.empty()) return 0;
    size_t count = 0;
    for (size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, at + search.size()))
        ++count;
    return count;
}

}  // namespace zenta
