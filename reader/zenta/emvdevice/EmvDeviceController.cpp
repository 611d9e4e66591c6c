/*
 * Sets up, resets and shuts down the shared reader core, keeps its controller state, and stops the
 * audio link when the application stays in the background. Installing a delegate is what connects
 * the core to the link engine, since the client settings are skipped without one. State changes go
 * through updateControllerState, whose step to Idle also releases a parked command. The resets
 * build on each other: resetEmvDeviceController wraps ResetTimerAndResetTempData, which drops
 * parked work before it returns to Idle. The mutex lock_ guards the delegate, the legacy cores and
 * the parked work, while the controller state is atomic.
 */
#include "reader/zenta/emvdevice/EmvDeviceController.h"

#include <mutex>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/emvdevice/EmvDeviceController_Reports.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/engine/GA_UtilityController.h"

namespace zenta {

namespace {
constexpr char kLogTag[] = "EmvDevice";
// Two names for the two kinds of delayed stop. Arming and cancelling must use the same name, and
// since either kind may be pending, code that cancels has to cancel both.
constexpr char kStopAfterPressedHome[] = "stopAudioAfterPressedHome";
constexpr char kStopAfterPressedHomeSilently[] = "stopAudioAfterPressedHome_WithoutBackgroundError";
}  // namespace

std::shared_ptr<EmvDeviceController> EmvDeviceController::sharedController() {
    return fnd::Shared<EmvDeviceController>::instance();
}

// The handlers capture a weak pointer, so the registration does not keep the core alive, and a
// notification that arrives after its end finds nothing to call.
void EmvDeviceController::init() {
    initAllObject();
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
    center.addObserver(this, fnd::kApplicationWillResignActiveNotification, nullptr, [w](const fnd::Notification&) {
        if (auto self = w.lock()) self->WillResignActiveNotification();
    });
    addObserver_WillEnterForegroundNotification();
}

// Observers are registered under this object's address, so they must go before that address
// becomes invalid.
EmvDeviceController::~EmvDeviceController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void EmvDeviceController::addObserver_WillEnterForegroundNotification() {
    std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, fnd::kApplicationWillEnterForegroundNotification, nullptr, [w](const fnd::Notification&) {
            if (auto self = w.lock()) self->WillEnterForegroundNotification();
        });
}

// Removes only the foreground observer; the one for resigning active stays registered.
void EmvDeviceController::removeObserver_WillEnterForegroundNotification() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this, fnd::kApplicationWillEnterForegroundNotification);
}

// --- Legacy cores and delegate ---

void EmvDeviceController::setChipSwipe0Controller(std::shared_ptr<ChipSwipe0Api> controller) {
    std::lock_guard guard(lock_);
    chipSwipe0_ = std::move(controller);
}
void EmvDeviceController::setZazuDad0Controller(std::shared_ptr<ZazuDad0Api> controller) {
    std::lock_guard guard(lock_);
    zazuDad0_ = std::move(controller);
}
// Hands out a shared pointer copied under the lock, so the caller's core stays alive even if
// another thread installs a different one during the call. The result is null while none is
// installed.
std::shared_ptr<ChipSwipe0Api> EmvDeviceController::chipSwipe0Controller() const {
    std::lock_guard guard(lock_);
    return chipSwipe0_;
}
std::shared_ptr<ZazuDad0Api> EmvDeviceController::zazuDad0Controller() const {
    std::lock_guard guard(lock_);
    return zazuDad0_;
}

// Turns the weak pointer into a strong one for the caller, who must check for null: the
// application may have released its delegate since setting it.
std::shared_ptr<EmvDeviceControllerDelegate> EmvDeviceController::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

bool EmvDeviceController::isDelegateSet() const { return delegate() != nullptr; }

void EmvDeviceController::setDelegate(std::weak_ptr<EmvDeviceControllerDelegate> delegate) {
    // Read before the move below, which leaves the parameter empty.
    const bool isSet = !delegate.expired();
    {
        // The lock covers only the assignment. updateClientSetting further down takes lock_ again
        // through isDelegateSet, and it needs the new delegate already stored, or it would return
        // without doing anything.
        std::lock_guard guard(lock_);
        delegate_ = std::move(delegate);
    }
    auto e = engine();
    if (isSet) {
        e->setBTv2ScanAndConnectionDelegate(weakSelf());
        e->setBTv4ScanAndConnectionDelegate(weakSelf());
        // A released audio resource has lost its engine delegate and its set-up, so the whole
        // set-up runs again before the settings are applied.
        if (e->isReleasedAudioResource()) initAllObject();
        updateClientSetting();
    } else {
        e->setDelegate({});
    }
    setCallbackType(fnd::Value("EmvDevice"));
}

// --- Set-up ---

void EmvDeviceController::initAllObject() {
    detectDeviceChange_.store(true);
    cmdTempData()->setIsReleasedAudioResource(false);
    auto self = sharedSelf<EmvDeviceController>();
    EmvDevice_BluetoothController::sharedController()->setDelegate(self);
    auto mode = commModeController();
    mode->setDelegate(self);
    mode->setCommMode(CommunicationMode_Unknown);
    updateClientSetting();
    (void)engine()->isConnectedBTv4Device();
    updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    mode->setCommMode(CommunicationMode_Unknown);
}

void EmvDeviceController::updateClientSetting() {
    if (!isDelegateSet()) return;
    auto data = cmdTempData();
    data->setCurrApiCore("EmvDevice");
    auto e = engine();
    e->setDelegate(sharedSelf<EmvDeviceController>());
    // The init command name kept in the product record picks the decoder settings: this one name
    // adds a second data rate of 2000, and any other, including an empty one, uses the client code
    // alone.
    if (data->getDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd).stringValue() ==
        "HostCmd_IsDeviceHere_Freq_9000and5000")
        e->setClientCode(GA_ClientCode_EmvDevice, fnd::Dictionary{{"decoderDataRate2", 2000}});
    else
        e->setClientCode(GA_ClientCode_EmvDevice);
    e->setCmdSetDictForValidation(EmvDevice_FormatProtocol::GetCmdSetDict());
    e->setDetectDeviceChange(true);
}

// Joins three engine versions with this core's own number. With engine versions 1, 2 and 3 the
// result is "1.2.3.1105.T1"; the fifth piece brings its own dot, so the pattern has none before
// it.
std::string EmvDeviceController::getApiBuildNumber() const {
    auto e = engine();
    return fnd::format("%@.%@.%@.%@%@%@", {e->getAudioEngineVersion(), e->getAudioDecoderVersion(),
                                           e->getGA_GenericAudioControllerVersion(), "1105", ".T1", ""});
}

// --- State ---

std::string EmvDeviceController::getControllerStateString(int state) {
    switch (state) {
        case EmvDeviceControllerState_CommLinkUninitialized: return "CommLinkUninitialized";
        case EmvDeviceControllerState_Idle: return "Idle";
        case EmvDeviceControllerState_WaitingForResponse: return "WaitingForResponse";
        case EmvDeviceControllerState_Printing: return "Printing";
        default: return "Uncatched State";
    }
}

// Runs its Idle steps even when the state was Idle already, so setting Idle again also releases
// parked work.
void EmvDeviceController::updateControllerState(int state) {
    // Every state change comes after the frame being written went out (or was given up, or answered).
    isWritingCommand_ = false;
    // The exchange stores the new state and returns the old one in a single step, so the log line
    // below shows the state really replaced.
    const int previous = objEmvDeviceControllerState_.exchange(state);
    // Idle, the core is free: a command held behind a cancel goes now.
    if (state == EmvDeviceControllerState_Idle) {
        // Both flags are cleared before the parked command is released. Otherwise an amount parked
        // behind a legacy cancel would find that cancel still awaited and be parked again.
        legacyCancelOut_ = false;
        legacyAmountCancelOut_ = false;
        sendParkedCommandLater();
        // The older ZazuDad core's reader has answered the step a cancel waited for: the cancel goes now. (This
        // core's own replies send it from the decoder.)
        if (getApiCoreFormat() == ApiCoreFormat_ZazuDad0) sendParkedCancelLater();
    }
    if (cmdTempData()->isStateChangeDebugLogEnabled())
        fnd::Log::info(kLogTag, fnd::format("State: %@ -> %@", {getControllerStateString(previous),
                                                                getControllerStateString(state)}));
}

void EmvDeviceController::resetEmvDeviceControllerState() {
    const int state = getEmvDeviceControllerState();
    if (cmdTempData()->isStateChangeDebugLogEnabled())
        fnd::Log::info(kLogTag, "Current state: " + getControllerStateString(state));
    // Only the two busy states go back to Idle. CommLinkUninitialized stays, since Idle would
    // present a core without a link as ready.
    if (state == EmvDeviceControllerState_WaitingForResponse || state == EmvDeviceControllerState_Printing)
        updateControllerState(EmvDeviceControllerState_Idle);
}

void EmvDeviceController::setStateChangeDebugLogEnabled(bool enabled) {
    cmdTempData()->setIsStateChangeDebugLogEnabled(enabled);
}

// --- Resets ---

void EmvDeviceController::resetEmvDeviceController(bool isSwitchBack) {
    auto data = cmdTempData();
    if (isSwitchBack) {
        switchToEmvDevice();
        data->clearDeviceProductDict();
    }
    clearPrintModeDict();
    resetSessionTokenData();
    ResetTimerAndResetTempData();
    data->clearPresetAmountData();
    data->setAllCommandData("apiCommandName", "");
    data->clearCommandHistory();
}

void EmvDeviceController::ResetTimerAndResetTempData() {
    {
        // The command a parked cancel waited on is over: so is the cancel, a command parked behind one, and the
        // wait a message armed.
        std::lock_guard guard(lock_);
        // Emptied before the step to Idle further down, because that step releases whatever is
        // still parked; a command left here would be sent after the reset.
        parkedCancel_.clear();
        parkedCommand_.clear();
        parkedCommandInput_ = {};
        waitOfLastMessage_.reset();
    }
    cancelAllCallbackSelector();
    stopTimerInAllThread();
    isWritingCommand_ = false;
    auto data = cmdTempData();
    data->setReceivedInvalidCommandCounter(0);
    data->clearCmdTempData();
    // A link that was never set up stays marked so; any other state becomes Idle.
    if (getEmvDeviceControllerState() != EmvDeviceControllerState_CommLinkUninitialized)
        updateControllerState(EmvDeviceControllerState_Idle);
    clearPrintModeDict();
    data->clearCommandHistory();
}

// The milder reset. Delayed calls, the parked cancel, the parked command and the count of invalid
// commands survive, so the step to Idle lets a parked command go instead of dropping it. It sets
// Idle from any state, CommLinkUninitialized included.
void EmvDeviceController::ResetTimerAndResetTempData_WithoutCancelPerformSelector() {
    {
        std::lock_guard guard(lock_);
        waitOfLastMessage_.reset();
    }
    stopTimerInAllThread();
    isWritingCommand_ = false;
    auto data = cmdTempData();
    data->clearCmdTempData();
    updateControllerState(EmvDeviceControllerState_Idle);
    data->clearCommandHistory();
}

void EmvDeviceController::resetSessionTokenData() {
    auto data = cmdTempData();
    data->setSessionToken_MK("");
    data->setSessionToken_RandomNumber("");
    data->setSessionToken_SK("");
}

void EmvDeviceController::cancelAllCallbackSelector() {
    fnd::cancelPreviousPerformRequests(static_cast<const void*>(this));
    EmvDeviceReports::cancelOnReceivingLoops(*this);
}

void EmvDeviceController::stopEmvDevice() {
    ResetTimerAndResetTempData();
    engine()->stopGA_GenericAudioController();
}

// Scanning stops before the disconnect so that no new device is found meanwhile, and the engine
// stops last because the earlier steps still work through the link.
void EmvDeviceController::releaseEmvDeviceController() {
    stopScanBTv4();
    disconnectBTv4AndResetState("releaseEmvDeviceController");
    stopAudio();
    stopEmvDevice();
}

// A second call does nothing until initAllObject clears the flag. The delegate is detached before
// the shared controller is released, so that last step reports nothing to this core through it.
void EmvDeviceController::releaseAudioResource() {
    auto data = cmdTempData();
    if (data->isReleasedAudioResource()) return;
    data->setIsReleasedAudioResource(true);
    cancelAllCallbackSelector();
    auto e = engine();
    e->stopGA_GenericAudioController();
    e->setDelegate({});
    e->releaseSharedController();
}

void EmvDeviceController::resetAfterAudioPluggedAndUnplugged() {
    // Plugging something into the audio jack must not end a session that runs over Bluetooth, so
    // other modes are left alone.
    if (commModeController()->isAudioMode()) resetEmvDeviceController(true);
}

void EmvDeviceController::forceDisconnectBT() { forceDisconnectBT_Internal(); }

// On the own protocol this fills the command record by hand and passes it to the block sender; the
// record is reset first so that no block data of an earlier command goes along. The ZazuDad0 core
// has its own operation, and with the ChipSwipe0 core nothing happens.
void EmvDeviceController::forceDisconnectBT_Internal() {
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_TlvCommandFormat: {
            resetAllCommandDataDict();
            auto data = cmdTempData();
            const std::string name = "HostCmd_ForceDisconnectBT_0x802A";
            // A name the table does not know gives an empty id here, not a failure.
            data->setAllCommandData("apiCommandID", EmvDevice_FormatProtocol::getCmdIdByName(name).value_or(""));
            data->setAllCommandData("apiCommandName", name);
            data->setAllCommandData("apiCommandData", fnd::Bytes());
            handleSendHugeData();
            break;
        }
        case ApiCoreFormat_ZazuDad0:
            if (auto z = zazuDad0Controller()) z->forceDisconnectBTv2_OldCmdFormat();
            break;
        default:
            break;
    }
}

// --- Pass-through utilities ---

fnd::Dictionary EmvDeviceController::decodeTlv(const std::string& tlv) const { return GA_DataConversions::decodeTlv(tlv); }
std::string EmvDeviceController::encrypt_TDES(const std::string& d, const std::string& k, bool cbc) const {
    return GA_UtilityController::sharedController().encrypt_TDES(d, k, cbc);
}
std::string EmvDeviceController::decrypt_TDES(const std::string& d, const std::string& k, bool cbc) const {
    return GA_UtilityController::sharedController().decrypt_TDES(d, k, cbc);
}
std::string EmvDeviceController::encrypt_AES(const std::string& d, const std::string& k, bool cbc) const {
    return GA_UtilityController::sharedController().encrypt_AES(d, k, cbc);
}
std::string EmvDeviceController::decrypt_AES(const std::string& d, const std::string& k, bool cbc) const {
    return GA_UtilityController::sharedController().decrypt_AES(d, k, cbc);
}

// --- Background stop of the audio link ---

void EmvDeviceController::WillResignActiveNotification() {
    // On iOS this notification also comes for short interruptions that never reach the background,
    // so it only arms a delayed stop, which checks the application state again when due. Legacy
    // cores are left out.
    if (!isDelegateSet() || getApiCoreFormat() != ApiCoreFormat_TlvCommandFormat) return;
    performSelector_stopAudioAfterPressedHome();
}

// Arms one delayed stop, replacing any earlier one. If the application leaves after a sent
// startEmv or checkCard, the stop comes after 10 seconds and reports an error; otherwise it comes
// after 3 seconds without one. A return after 5 seconds therefore saves the link in the first case
// but not in the second.
void EmvDeviceController::performSelector_stopAudioAfterPressedHome() {
    std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
    fnd::DispatchQueue::main().async([w] {
        auto self = w.lock();
        if (!self) return;
        auto& loop = fnd::RunLoop::main();
        // The address is taken from the EmvDeviceController pointer, as in
        // WillEnterForegroundNotification. This class has many bases, and a pointer to one of them
        // may hold a different address, with which a cancel would match nothing.
        const void* key = static_cast<const void*>(self.get());
        loop.cancelPerform(key, kStopAfterPressedHome);
        loop.cancelPerform(key, kStopAfterPressedHomeSilently);
        bool inTransaction = false;
        // The history holds names sent since it was last cleared, which the resets do. Both sides
        // are compared in lower case, so the spelling of the command name does not matter.
        for (const auto& sent : cmdTempData()->commandHistoryArray_Sent()) {
            const std::string name = fnd::text::lowercase(sent.stringValue());
            if (GA_DataConversions::isContainString(name, "startemv") ||
                GA_DataConversions::isContainString(name, "checkcard")) {
                inTransaction = true;
                break;
            }
        }
        std::shared_ptr<const void> target = std::static_pointer_cast<const void>(self);
        if (inTransaction) {
            loop.performAfterDelay(target, kStopAfterPressedHome, {}, fnd::fromSeconds(10.0),
                                   [w] { if (auto s = w.lock()) s->stopAudioAfterPressedHome(); });
        } else {
            loop.performAfterDelay(target, kStopAfterPressedHomeSilently, {}, fnd::fromSeconds(3.0), [w] {
                if (auto s = w.lock()) s->stopAudioAfterPressedHome_WithoutBackgroundError();
            });
        }
    });
}

void EmvDeviceController::WillEnterForegroundNotification() {
    auto& loop = fnd::RunLoop::main();
    loop.cancelPerform(static_cast<const void*>(this), kStopAfterPressedHome);
    loop.cancelPerform(static_cast<const void*>(this), kStopAfterPressedHomeSilently);
}

void EmvDeviceController::stopAudioAfterPressedHome() {
    // Tested here although the next call tests the same, because that call returns nothing:
    // without this check the time-out error would be reported even when the link was not stopped.
    if (fnd::applicationState() != fnd::ApplicationState::Background || !commModeController()->isAudioMode()) return;
    stopAudioAfterPressedHome_WithoutBackgroundError();
    reportError(GlobalEmvEnum::ErrorType_AudioBackgroundTimeout, "ErrorType_AudioBackgroundTimeout");
}

void EmvDeviceController::stopAudioAfterPressedHome_WithoutBackgroundError() {
    if (fnd::applicationState() != fnd::ApplicationState::Background || !commModeController()->isAudioMode()) return;
    resetEmvDeviceController(true);
    stopAudio();
    // The reset leaves CommLinkUninitialized as it is, so Idle is set explicitly. The mode is then
    // set to audio again, whatever the reset and the stop made of it, so the next use starts on
    // the same link.
    updateControllerState(EmvDeviceControllerState_Idle);
    commModeController()->setCommMode(CommunicationMode_Audio);
}

// Unlike the delayed stops, this one does not ask for audio mode, and it sets neither the state
// nor the mode itself afterwards.
void EmvDeviceController::stopAudioAutomaticallyInBackground() {
    if (fnd::applicationState() != fnd::ApplicationState::Background) return;
    resetEmvDeviceController(true);
    stopAudio();
}

}  // namespace zenta
