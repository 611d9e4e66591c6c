// Creation, binding to the link engine, release, the background stop, resets, the link engine's
// notifications, the delay table, and the helpers every other part of the controller uses to reach the
// host, the delegate and the worker threads.
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

#include <mutex>
#include <utility>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/emvcommon/LegacyCoreOperations.h"

namespace zenta {
namespace {

// The delayed stop is scheduled and cancelled under this one name; a different spelling at either
// end would let the stop survive a return to the foreground.
constexpr char kBackgroundStop[] = "stopAudioAfterPressedHome";

bool isInBackground() { return fnd::applicationState() == fnd::ApplicationState::Background; }

}  // namespace

// Instantiates the shared transport for this family here, which needs the member definitions of
// LegacyCore visible at this point.
template class LegacyCore<ChipSwipe0Controller, ChipSwipe0Family>;

ChipSwipe0Controller::~ChipSwipe0Controller() {
    // Pending delayed calls hold their target, so none can be left; only the observers and the audio go.
    fnd::NotificationCenter::defaultCenter().removeObserver(target());
    // The exchange lets the link be stopped once: after releaseAudioResource the flag is already
    // true and the stop is skipped.
    if (!isReleasedAudioResource_.exchange(true)) link_->stopGA_GenericAudioController();
}

void ChipSwipe0Controller::init() { initAllObject(); }

// ===== Host, threads =====

void ChipSwipe0Controller::stopCoreAudio() {
    // With no host available this does nothing; the link engine's own audio is stopped separately.
    if (auto h = host()) h->stopAudio();
}

// A delayed call can only be cancelled on the loop that owns it, and the caller may not know which
// thread scheduled it, so each name is tried on the main loop and both worker loops.
void ChipSwipe0Controller::cancelOnAllLoops(std::initializer_list<std::string_view> names) {
    for (const fnd::Thread& thread : {fnd::Thread::main(), link_->sendAndDecodeThread(), link_->timerThread()}) {
        if (!thread) continue;
        for (std::string_view name : names) thread.runLoop().cancelPerform(target(), name);
    }
}

// ===== Set-up, binding, release =====

void ChipSwipe0Controller::initAllObject() {
    // Puts the controller back into its usable state, also after a release. An earlier
    // setDetectDeviceChange(false) is overridden here, and clearing the released flag lets the
    // next releaseAudioResource do its work again.
    detectDeviceChange_.store(true);
    isReleasedAudioResource_.store(false);
    // Guards against a second registration when this is called repeatedly; releaseAudioResource
    // sets the flag back to false, so a later call observes again.
    if (!observing_.exchange(true)) {
        auto& center = fnd::NotificationCenter::defaultCenter();
        // The handlers hold the controller weakly, so a registered observer does not keep it
        // alive.
        center.addObserver(target(), fnd::kApplicationWillResignActiveNotification, nullptr,
                           [w = weakSelf<ChipSwipe0Controller>()](const fnd::Notification&) {
                               if (auto self = w.lock()) self->WillResignActiveNotification();
                           });
        center.addObserver(target(), fnd::kApplicationWillEnterForegroundNotification, nullptr,
                           [w = weakSelf<ChipSwipe0Controller>()](const fnd::Notification&) {
                               if (auto self = w.lock()) self->WillEnterForegroundNotification();
                           });
    }
    updateAudioSetting();
}

void ChipSwipe0Controller::releaseAudioResource() {
    // A repeated release ends here, until initAllObject clears the flag.
    if (isReleasedAudioResource_.exchange(true)) return;
    if (observing_.exchange(false)) fnd::NotificationCenter::defaultCenter().removeObserver(target());
    cancelAllCallbackSelector();
    stopGA_GenericAudioController();
    // State 0 is AudioStopped, unlike the resets below, which end in state 1, Idle.
    updateControllerState(0);
}

void ChipSwipe0Controller::releaseChipSwipe0Controller() {
    stopCoreAudio();
    releaseAudioResource();
}

// These two only forward to the link and leave isReleasedAudioResource_ alone, so a direct stop
// does not count as a release and a later release still runs in full.
void ChipSwipe0Controller::startGA_GenericAudioController() { link_->startGA_GenericAudioController(); }
void ChipSwipe0Controller::stopGA_GenericAudioController() { link_->stopGA_GenericAudioController(); }
bool ChipSwipe0Controller::isDevicePresent() { return link_->isDevicePresent(); }

// ===== Background =====

void ChipSwipe0Controller::WillResignActiveNotification() {
    if (!delegate()) return;
    // An empty command history means nothing is under way, so the stop follows after 0.1 s;
    // otherwise the exchange gets 10 s to finish. Losing active status does not always lead to the
    // background, which is why the stop checks again when it fires.
    performSelector_stopAudioAfterPressedHome(link_->commandHistory().empty() ? 0.1 : 10.0);
}

void ChipSwipe0Controller::WillEnterForegroundNotification() {
    // Uses the main loop because the stop is scheduled there, whatever thread asked for it.
    fnd::RunLoop::main().cancelPerform(target(), kBackgroundStop);
}

// Replaces a pending background stop with one due in the given seconds. A negative value only
// cancels: -1 removes the pending stop and schedules nothing.
void ChipSwipe0Controller::performSelector_stopAudioAfterPressedHome(double seconds) {
    postToMain([seconds](ChipSwipe0Controller& self) {
        fnd::cancelPreviousPerformRequests(self.target(), kBackgroundStop);
        if (seconds < 0) return;
        fnd::performAfterDelay(self.sharedSelf<fnd::Object>(), kBackgroundStop, nullptr, fnd::fromSeconds(seconds),
                               [w = self.weakSelf<ChipSwipe0Controller>()] {
                                   if (auto me = w.lock()) me->stopAudioAfterPressedHome();
                               });
    });
}

// Tells which command ids make a background stop count as an interruption worth reporting: a
// history holding 0x2D leads to an error, one holding only 0x08 to a silent stop.
bool ChipSwipe0Controller::isTriggerBackgroundTimeoutError(uint8_t cmdID) {
    switch (cmdID) {
        case 0x2C: case 0x2D: case 0x3A: case 0x3B: case 0x78: case 0x79: case 0x86: case 0x87:
            return true;
        default:
            return false;
    }
}

void ChipSwipe0Controller::stopAudioAfterPressedHome() {
    // The app may have become active again, or the delegate may be gone, since the stop was
    // scheduled.
    if (!isInBackground() || !delegate()) return;
    // Must be read before the reset, which clears the link's history; read afterwards, it would
    // show no interrupted command and the error would never be reported.
    const fnd::Array history = link_->commandHistory();
    resetChipSwipe0Controller();
    stopCoreAudio();
    link_->clearCommandHistory();
    const bool interrupted = std::any_of(history.begin(), history.end(), [](const fnd::Value& record) {
        return isTriggerBackgroundTimeoutError(uint8_t(record["cCmdID"].intValue()));
    });
    // The error comes last, once the reset and the audio stop have been requested. One matching
    // record is enough, and several still give a single error.
    if (interrupted)
        triggerCallback_onError(GlobalEmvEnum::ErrorType_AudioBackgroundTimeout,
                                "GlobalEmvEnum_ErrorType_AudioBackgroundTimeout");
}

void ChipSwipe0Controller::stopAudioAfterPressedHome_WithoutBackgroundError() {
    if (!isInBackground()) return;
    resetChipSwipe0Controller();
    stopCoreAudio();
}

void ChipSwipe0Controller::scheduleSilentStop() {
    // The stop belongs to the main loop, where the background handling runs.
    postToMain([](ChipSwipe0Controller& self) {
        constexpr char kName[] = "stopAudioAfterPressedHome_WithoutBackgroundError";
        // Each new request replaces the pending one, so repeated calls push the stop back to 1 s
        // after the latest.
        fnd::cancelPreviousPerformRequests(self.target(), kName);
        fnd::performAfterDelay(self.sharedSelf<fnd::Object>(), kName, nullptr, fnd::fromSeconds(1.0),
                               [w = self.weakSelf<ChipSwipe0Controller>()] {
                                   if (auto me = w.lock()) me->stopAudioAfterPressedHome_WithoutBackgroundError();
                               });
    });
}

// ===== Resets =====

void ChipSwipe0Controller::cancelAllCallbackSelector() {
    fnd::cancelPreviousPerformRequests(target());
    // The worker loops hold their own delayed calls and are cleared one by one; a thread that does
    // not exist is skipped.
    for (const fnd::Thread& thread : {link_->sendAndDecodeThread(), link_->timerThread()})
        if (thread) thread.runLoop().cancelPerform(target());
}

void ChipSwipe0Controller::ResetTimerAndResetTempData() {
    cancelAllCallbackSelector();
    ResetTimerAndResetTempData_WithoutCancelPerformSelector();
}

// The part of the reset that leaves delayed calls pending. Timers stop before the record they work
// with is cleared, and the controller ends Idle. Callers that also want the preset amount gone
// clear it themselves afterwards.
void ChipSwipe0Controller::ResetTimerAndResetTempData_WithoutCancelPerformSelector() {
    stopTimerInAllThread();
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.clearCmdTempData(); });
    link_->clearCommandHistory();
    updateControllerState(1);
}

// The full reset: pending reports are dropped on all three loops, then the timers, scratch record
// and preset amount are cleared, and the host is reset last, when this side holds no old state.
// The names must match those the reports are scheduled under.
void ChipSwipe0Controller::resetChipSwipe0Controller() {
    cancelOnAllLoops({"performSelector_onDeviceHere", "performSelector_onReturnKsn",
                      "performSelector_onReturnDeviceInfo", "performSelector_onRequestSetAmount",
                      "performSelector_onRequestTerminalTime", "performSelector_onRequestSelectApplication",
                      "performSelector_onRequestPinEntry", "performSelector_onRequestCheckServerConnectivity",
                      "performSelector_onRequestOnlineProcess", "performSelector_onRequestFinalConfirm",
                      "performSelector_onReturnCheckCardResult", "performSelector_onReturnTransactionResult",
                      "performSelector_onReturnEncryptDataResult"});
    ResetTimerAndResetTempData();
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.clearPresetAmountData(); });
    if (auto h = host()) h->resetEmvDeviceController(true);
}

std::string ChipSwipe0Controller::getControllerStateString(int state) {
    switch (state) {
        case 0: return "AudioStopped";
        case 1: return "Idle";
        case 2: return "WaitingForResponse";
        default: return "Uncatched State";
    }
}

// Looks up a delay in seconds by code, with one column for 7350 Hz and one for other frequencies.
// Code 1006 gives 0.15 at 7350 and 0.18 at 44100; a code outside the table gives 0.
double ChipSwipe0Controller::getDelayByReceivedFrequency(double frequency, int delayCode) {
    struct Row {
        int code;
        double at7350, other;
    };
    static constexpr Row kRows[]{{1000, 0, 0.03},    {1001, 0.12, 0.12}, {1002, 0.12, 0.12},
                                 {1003, 0, 0.18},    {1004, 0, 0.25},    {1005, 0.03, 0.03},
                                 {1006, 0.15, 0.18}, {1007, 0.10, 0.20}, {1008, 0, 0}};
    // The fraction is cut off before comparing, so 7350.6 still selects the 7350 column.
    const bool is7350 = static_cast<long long>(frequency) == 7350;
    for (const Row& row : kRows)
        if (row.code == delayCode) return is7350 ? row.at7350 : row.other;
    return 0;
}

// ===== Link engine callbacks =====

void ChipSwipe0Controller::handleResetUnifiedDeviceInfoDict_Audio() {
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
        // Only information stored under this product name is dropped; a record with another name
        // is kept when the jack changes.
        if (std::as_const(t.unifiedDeviceInfoDict)["productName"].stringValue() == "ChipSwipe")
            t.clearunifiedDeviceInfoDict();
    });
}

void ChipSwipe0Controller::onDevicePlugged() {
    handleResetUnifiedDeviceInfoDict_Audio();
    ResetTimerAndResetTempData();
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.clearPresetAmountData(); });
    link_->clearCommandHistory();
    // Only the report depends on detectDeviceChange_; the clean-up above happens either way.
    if (detectDeviceChange_.load()) report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0DevicePlugged(); });
}

// Unplugging clears the same state as plugging in, so no command, timer or preset amount carries
// over to the next reader.
void ChipSwipe0Controller::onDeviceUnplugged() {
    handleResetUnifiedDeviceInfoDict_Audio();
    ResetTimerAndResetTempData();
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.clearPresetAmountData(); });
    link_->clearCommandHistory();
    if (detectDeviceChange_.load()) report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0DeviceUnplugged(); });
}

// Events in the error table share one path: reset, optional audio stop, error report. The rest
// fall through to the switch. Event 3 in the foreground, for example, resets and reports
// ErrorType_Unknown without stopping the core's audio.
void ChipSwipe0Controller::onEvent(int event) {
    using namespace GlobalEmvEnum;
    struct Row {
        int event;
        bool skipInBackground, stop;
        int errorType;  // 0: no error report
        const char* message;
    };
    static constexpr Row kErrors[]{
        {1, false, true, ErrorType_AudioFailToStart, "GlobalEmvEnum_ErrorType_AudioFailToStart: Initialization fail"},
        {2, true, true, ErrorType_AudioFailToStart, "GlobalEmvEnum_ErrorType_AudioFailToStart: Err_FTS_1"},
        {3, true, false, ErrorType_Unknown, "ERROR: Failed to stop audio session."},
        {6, false, false, ErrorType_AudioNotYetStarted, "GlobalEmvEnum_ErrorType_AudioNotYetStarted: Err_FTS_2"},
        {7, false, false, ErrorType_AudioNotYetStarted, "GlobalEmvEnum_ErrorType_AudioNotYetStarted: Err_FTS_3"},
        {10, false, true, ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown: Err_UKN_4"},
        {11, false, true, ErrorType_AudioFailToStart_OtherAudioIsPlaying,
         "GlobalEmvEnum_ErrorType_AudioFailToStart_OtherAudioIsPlaying"},
    };
    for (const Row& row : kErrors) {
        if (row.event != event) continue;
        // Returns before the reset, so in the background events 2 and 3 change nothing and report
        // nothing.
        if (row.skipInBackground && isInBackground()) return;
        // The reset precedes the report, so the old command is already given up when the error is
        // queued.
        ResetTimerAndResetTempData();
        if (row.stop) stopCoreAudio();
        triggerCallback_onError(row.errorType, row.message);
        return;
    }
    switch (event) {
        case 0:
            ResetTimerAndResetTempData();
            report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0NoDeviceDetected(); });
            break;
        case 5:
            ResetTimerAndResetTempData();
            report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0Interrupted(); });
            break;
        // Gives up the current command without telling the delegate.
        case 8:
            ResetTimerAndResetTempData();
            break;
        default:  // 4, 9, the debug-only 12 to 14 and anything above
            break;
    }
}

}  // namespace zenta
