/*
 * Sets up, configures, starts and releases the audio and protocol objects behind a reader, and
 * turns their events into delegate calls. Settings go into the builder first, and
 * updateClientSetting copies them from there to the generator, the unit and the Bluetooth links.
 * The send gate activates the session and starts the unit on demand. Audio events come in through
 * an observer and lead to the TriggerCallback methods, which clear leftovers and keep audioState_.
 * Methods work on a copy of the child pointers taken under lock_, so a release can empty the set
 * while they run.
 */
#include "reader/zenta/engine/GA_GenericAudioController.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "reader/zenta/engine/AE1_AudioController.h"
#include "reader/zenta/engine/AE1_AudioPlayerAndRecorder.h"
#include "reader/zenta/engine/AE1_CommandGenerator.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

namespace zenta {
namespace {

constexpr char kLogTag[] = "GA_GenericAudioController";
// These names label the worker threads and are also the keys addToThread compares with, so a
// caller's string must match one exactly.
constexpr char kCmdValidateThread[] = "cmdValidateThread";
constexpr char kTimerThread[] = "timerThread";
constexpr char kSendAndDecodeThread[] = "sendAndDecodeThread";
// addHistory trims in bulk: the 200th record cuts the list to its newest 100, so the next cut
// comes 100 records later instead of on the next insert.
constexpr size_t kHistoryLimit = 200;
constexpr size_t kHistoryKept = 100;
constexpr double kDefaultDecoderDataRate2 = 4000.0;
// Room for the notices of many replies between two passes of the consumer's loop.
constexpr size_t kNoticeCapacity = 64;

}  // namespace

// --- Creation ----------------------------------------------------------------------------------------------

std::shared_ptr<GA_GenericAudioController> GA_GenericAudioController::sharedController() {
    return fnd::Shared<GA_GenericAudioController>::instance();
}

void GA_GenericAudioController::registerClass() {
    using Self = GA_GenericAudioController;
    // A handler with an argument asks the value for the type it needs and does nothing when the
    // pointer is null, so a wrongly typed argument is dropped silently. The strings must match the
    // selectors passed to addToThread, colon included.
    fnd::Registry::define<Self>("GA_GenericAudioController")
        .factory([] { return sharedController(); })
        .method("performInMainThread_SignalStart", [](Self& s, const fnd::Arguments&) { s.performInMainThread_SignalStart(); })
        .method("performInMainThread_SignalEnd", [](Self& s, const fnd::Arguments&) { s.performInMainThread_SignalEnd(); })
        .method("startGA_GenericAudioController", [](Self& s, const fnd::Arguments&) { return s.startGA_GenericAudioController(); })
        .method("stopGA_GenericAudioController", [](Self& s, const fnd::Arguments&) { s.stopGA_GenericAudioController(); })
        .method("startPowerSignal", [](Self& s, const fnd::Arguments&) { s.startPowerSignal(); })
        .method("stopPowerSignal", [](Self& s, const fnd::Arguments&) { s.stopPowerSignal(); })
        .method("GenerateAudioCommand:", [](Self& s, const fnd::Arguments& a) {
            if (auto* command = a.at(0).dictionary()) s.GenerateAudioCommand(*command);
        })
        .method("handleAnalyseByteStuffingData_C11:", [](Self& s, const fnd::Arguments& a) {
            if (auto* piece = a.at(0).bytes()) s.handleAnalyseByteStuffingData_C11(*piece);
        })
        .method("handleAnalyseByteStuffingData_AABB:", [](Self& s, const fnd::Arguments& a) {
            if (auto* piece = a.at(0).bytes()) s.handleAnalyseByteStuffingData_AABB(*piece);
        })
        .method("handleAnalyseByteStuffingData_C08:", [](Self& s, const fnd::Arguments& a) {
            if (auto* piece = a.at(0).bytes()) s.handleAnalyseByteStuffingData_C08(*piece);
        })
        .method("handleAnalyseByteStuffingData_C10:", [](Self& s, const fnd::Arguments& a) {
            if (auto* piece = a.at(0).bytes()) s.handleAnalyseByteStuffingData_C10(*piece);
        });
}

GA_GenericAudioController::GA_GenericAudioController() = default;

// A virtual call made from a destructor stays in this class. Even for a GA_GenericBleController,
// releaseAudioResource therefore runs the stop method defined here, which returns early because
// there is no unit.
GA_GenericAudioController::~GA_GenericAudioController() {
    if (!isReleasedAudioResource_.load()) releaseAudioResource();
    // The hand-offs go after the unit has stopped, so no notice is pushed into them any more.
    mainNotices_.store(nullptr);
    validateThreadNotices_.store(nullptr);
}

// The threads must be running before the unit first starts, because ensureHandoffs binds a
// hand-off to cmdValidateThread_. The stop state set by initAllObject reaches no delegate here:
// audioState_ already begins at 0.
void GA_GenericAudioController::init() {
    registerClass();
    initAllObject();
    isKeepThreadAlive_ = true;
    cmdValidateThread_ = fnd::Thread::startWithRunLoop(kCmdValidateThread);
    timerThread_ = fnd::Thread::startWithRunLoop(kTimerThread);
    sendAndDecodeThread_ = fnd::Thread::startWithRunLoop(kSendAndDecodeThread);
}

// Runs again from setDelegate after a release. The client code goes back to GA_ClientCode_Initial
// (2), and history and device detection are turned off, so an owner who revives the engine has to
// set them again.
void GA_GenericAudioController::initAllObject() {
    isReleasedAudioResource_.store(false);
    isEnableCommandHistory_.store(false);
    detectDeviceChange_.store(false);
    isStartedAudioPlayerAndRecorder_.store(false);
    objClientCode_.store(GA_ClientCode_Initial);
    TriggerCallback_AudioStateChange(GA_AudioState_Stopped);
    initAndSetupChildController();
}

// The set is built in a local and published under lock_ in one step, so another thread sees either
// the old set or a complete new one. Without audio the controller, unit and generator stay null
// together, which lets later code test one of them for all three.
void GA_GenericAudioController::initAndSetupChildController() {
    Children c;
    c.builder = fnd::make<GA_CommandFormatBuilder>();
    c.validator = fnd::make<GA_ValidateSignalResult>();
    if (usesAudio()) {
        c.audioController = fnd::make<AE1_AudioController>();
        c.unit = std::make_shared<AE1_AudioPlayerAndRecorder>();
        c.generator = std::make_shared<AE1_CommandGenerator>();
        c.unit->SetCommandGenerator(c.generator.get());
        c.unit->setDecoderListener(this);
        c.audioController->setupAudioSession();
        c.audioController->setupAudioVolume(c.builder->audioVolume);
    }
    {
        std::lock_guard guard(lock_);
        children_ = c;
        commandHistory_.clear();
        receivedAudioData_.clear();
        btAssembler_.clear();
        btAssembler_.clearLevel2();
    }
    // Observers go on after the set is published, because their handlers look objects up through
    // children() and would otherwise find the previous or empty set.
    addObserverForKvoAndNotifCenter(c);
}

void GA_GenericAudioController::addObserverForKvoAndNotifCenter(const Children& c) {
    // The controller and the validator belong to this engine, so a strong reference to it inside
    // their callbacks would form a cycle and the engine would not be destroyed.
    std::weak_ptr<GA_GenericAudioController> weak = weakSelf<GA_GenericAudioController>();
    if (c.audioController) {
        c.audioController->observers.addObserver(
            this, KvoKeyPath_AudioSessionAndRouteChange_AE,
            [weak, controller = c.audioController.get()](const fnd::KeyValueChange& change) {
                // A change marked prior is dropped. For the others the event code is read from the
                // controller at delivery, not from the change object.
                if (change.prior) return;
                if (auto self = weak.lock()) self->KvoResultHandler_AudioController(controller->objAudioEventCode());
            });
    }
    c.validator->setValidateFinishedObserver([weak](int) {
        if (auto self = weak.lock()) self->KvoResultHandler_ValidateSignalResult();
    });
}

// Works on the set handed in rather than on children_, since a release has already emptied the
// member by the time it calls this.
void GA_GenericAudioController::removeObserverForKvoAndNotifCenter(const Children& c) {
    if (c.audioController) c.audioController->observers.removeObserver(this);
    if (c.validator) c.validator->setValidateFinishedObserver(nullptr);
    if (c.unit) c.unit->setDecoderListener(nullptr);
}

// Returns copies of the shared pointers, so the objects outlive a release that happens while a
// caller still uses them, and calls into them are made without holding lock_.
GA_GenericAudioController::Children GA_GenericAudioController::children() const {
    std::lock_guard guard(lock_);
    return children_;
}

std::shared_ptr<GA_CommandFormatBuilder> GA_GenericAudioController::objCommandFormatBuilder() const { return children().builder; }
std::shared_ptr<GA_ValidateSignalResult> GA_GenericAudioController::objValidateSignalResult() const { return children().validator; }
std::shared_ptr<AE1_AudioController> GA_GenericAudioController::objAudioController() const { return children().audioController; }
std::shared_ptr<AE1_AudioPlayerAndRecorder> GA_GenericAudioController::objAudioPlayerAndRecorder() const { return children().unit; }
std::shared_ptr<AE1_CommandGenerator> GA_GenericAudioController::objAudioCommandGenerator() const { return children().generator; }

// --- Delegates -----------------------------------------------------------------------------------------------

void GA_GenericAudioController::setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate) {
    // Tested before the move, because a moved-from weak_ptr is empty and would count as expired.
    const bool present = !delegate.expired();
    {
        std::lock_guard guard(lock_);
        delegate_ = std::move(delegate);
    }
    // Outside the guarded block, since initAllObject takes lock_ itself. Clearing the delegate, or
    // passing one that has already expired, does not revive a released engine.
    if (present && isReleasedAudioResource_.load()) initAllObject();
}

std::shared_ptr<GA_GenericAudioControllerDelegate> GA_GenericAudioController::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

void GA_GenericAudioController::setBTv2ScanAndConnectionDelegate(std::weak_ptr<fnd::Object> receiver) {
    std::lock_guard guard(lock_);
    btv2ScanDelegate_ = std::move(receiver);
}

void GA_GenericAudioController::setBTv4ScanAndConnectionDelegate(std::weak_ptr<fnd::Object> receiver) {
    std::lock_guard guard(lock_);
    btv4ScanDelegate_ = std::move(receiver);
}

std::shared_ptr<fnd::Object> GA_GenericAudioController::BTv2ScanAndConnectionDelegate() const {
    std::lock_guard guard(lock_);
    return btv2ScanDelegate_.lock();
}

std::shared_ptr<fnd::Object> GA_GenericAudioController::BTv4ScanAndConnectionDelegate() const {
    std::lock_guard guard(lock_);
    return btv4ScanDelegate_.lock();
}

// --- Client settings -----------------------------------------------------------------------------------------

void GA_GenericAudioController::setClientCode(int code) { setClientCode(code, nullptr); }

// The order matters: updateClientSetting reads objClientCode_ and the builder's fields, so both
// must carry the new code before it runs. After a release the code is still stored, but nothing is
// configured.
void GA_GenericAudioController::setClientCode(int code, const fnd::Dictionary* optionDict) {
    objClientCode_.store(code);
    if (auto builder = children().builder) {
        builder->clientCode = code;
        builder->setDefaultSettingByClientCode();
    }
    updateClientSetting(optionDict);
}

void GA_GenericAudioController::updateClientSetting() { updateClientSetting(nullptr); }

// The builder is the single source for the values copied here. A null optionDict is allowed and
// selects the defaults. The Bluetooth links are configured even when there are no audio objects.
void GA_GenericAudioController::updateClientSetting(const fnd::Dictionary* optionDict) {
    const Children c = children();
    if (!c.builder) return;
    const GA_CommandFormatBuilder& b = *c.builder;
    const int code = objClientCode_.load();
    if (b.isEnableAudio && c.generator) {
        c.generator->setAudioCallbackCode(b.audioCallbackCode);
        c.generator->setCmdOutputFrequency(b.outputFrequency);
        c.audioController->setupAudioVolume(b.audioVolume);
        // Codes 1 and 2 find the end of a reply by its length, and the other codes by the silence
        // after it.
        if (code == 1 || code == 2) {
            c.audioController->enablePollingVolumeInBackground(true);
            c.unit->setDecodeMethod_EndDetectByLength();
        } else {
            c.unit->setDecodeMethod_EndDetectBySlience();
        }
        // Codes 4, 7 and 13 pair a fixed first rate of 7350 with a second one from
        // decoderDataRate2, or 4000 when there is no dictionary or the entry is not a number. The
        // builder's inputFrequency plays no part for them, so setInputFrequency does not choose
        // their rates.
        if (code == 4 || code == 7 || code == 13) {
            double rate2 = kDefaultDecoderDataRate2;
            if (optionDict) {
                if (auto value = (*optionDict)["decoderDataRate2"].number()) rate2 = *value;
            }
            c.unit->SetDataRate(7350.0, rate2);
        } else {
            c.unit->SetDataRate(b.inputFrequency);
        }
    }
    isEnableCommandHistory_.store(b.isEnableCommandHistory);
    auto self = sharedSelf<GA_GenericAudioController>();
    if (b.isEnableBTv2) {
        auto link = GA_GenericBTv2Controller::sharedInstance();
        link->setDelegate(std::shared_ptr<GA_GenericBTv2ControllerDelegate>(self));
        link->setObjClientCode(code);
    }
    if (b.isEnableBTv4) {
        auto link = GA_GenericBTv4Controller::sharedInstance();
        link->setDelegate(std::shared_ptr<GA_GenericBTv4ControllerDelegate>(self));
        link->setBTv4ObjClientCode(code);
    }
}

void GA_GenericAudioController::setInputFrequency(int hz) {
    // The value is kept in the builder, because the next updateClientSetting copies from there and
    // would overwrite a rate set on the unit directly.
    if (auto builder = children().builder) builder->inputFrequency = double(hz);
    updateClientSetting();
}

void GA_GenericAudioController::setOutputFrequency(int hz) {
    if (auto builder = children().builder) builder->outputFrequency = double(hz);
    updateClientSetting();
}

void GA_GenericAudioController::setOutputVolume(double volume) {
    if (auto builder = children().builder) builder->audioVolume = volume;
    updateClientSetting();
}

void GA_GenericAudioController::setCmdSetDictForValidation(const fnd::Dictionary& cmdSetDict) {
    if (auto validator = children().validator) validator->cmdSetDict = cmdSetDict;
}

void GA_GenericAudioController::setSubProtocol(int subProtocol) {
    if (auto builder = children().builder) builder->subProtocolVersion = subProtocol;
}

void GA_GenericAudioController::setDetectDeviceChange(bool detect) {
    // This flag gates the plug and unplug calls in TriggerCallback_DeviceDetection, and it is
    // stored even when there is no controller to pass it to.
    detectDeviceChange_.store(detect);
    if (auto controller = children().audioController) controller->setDetectDeviceChange(detect);
}

// --- Start, stop, release ------------------------------------------------------------------------------------

void GA_GenericAudioController::ensureHandoffs() {
    std::lock_guard guard(lock_);
    // Both hand-offs are made under one hold of lock_, so the first stands for the pair. Replacing
    // them on a later start would destroy an object the audio thread may still hold a pointer to.
    if (mainHandoff_) return;
    mainHandoff_ = std::make_unique<fnd::RtHandoff<Notice>>(kNoticeCapacity, fnd::Thread::main(),
                                                            [this] { drain(*mainHandoff_); });
    validateThreadHandoff_ = std::make_unique<fnd::RtHandoff<Notice>>(
        kNoticeCapacity, cmdValidateThread_, [this] { drain(*validateThreadHandoff_); });
    // Release order makes the finished hand-off visible no later than its pointer to a thread that
    // loads the pointer with acquire order. The audio thread reads these pointers without taking
    // lock_.
    mainNotices_.store(mainHandoff_.get(), std::memory_order_release);
    validateThreadNotices_.store(validateThreadHandoff_.get(), std::memory_order_release);
}

bool GA_GenericAudioController::startGA_GenericAudioController() {
    updateClientSetting();
    const Children c = children();
    // No controller means the engine was released or is the variant without audio; the start is
    // refused without an event.
    if (!c.audioController) return false;
    if (!c.audioController->activateAudioSession()) return false;
    // Tested after the activation, so a repeated start activates the session again but leaves the
    // running unit alone.
    if (isStartedAudioPlayerAndRecorder_.load()) return true;
    c.audioController->setupAudioSession();
    ensureHandoffs();
    c.unit->startPlayerAndRecorder();
    // Must be raised before the Idle report: that branch reads this flag and would record Stopped
    // if it were still false.
    isStartedAudioPlayerAndRecorder_.store(true);
    TriggerCallback_AudioStateChange(GA_AudioState_Idle);
    c.audioController->setupAudioVolume(c.builder->audioVolume);
    // The lambda shares ownership of the controller, so a release before it runs leaves no
    // dangling pointer.
    fnd::performOnThread(cmdValidateThread_, [controller = c.audioController] { controller->hideSystemVolumePopup(); },
                         false);
    return true;
}

void GA_GenericAudioController::stopGA_GenericAudioController() {
    if (auto controller = children().audioController)
        fnd::performOnThread(cmdValidateThread_, [controller] { controller->showSystemVolumePopup(); }, false);
    // The reset comes first, so a running engine reports state 0 before event 8. The event is sent
    // even if nothing was running.
    stopPlayerAndRecorderAndReset();
    TriggerCallback_AudioError(GA_Event_Stopped);
}

void GA_GenericAudioController::stopPlayerAndRecorderAndReset() {
    const Children c = children();
    if (!c.unit) return;
    clearChildControllerTempData();
    c.generator->GenerateTone_PlayZero();
    c.unit->stopPlayerAndRecorderAndReset();
    c.audioController->stopPollingUpdateAudioVolume("stopPlayerAndRecorderAndReset");
    c.audioController->deactivateAudioSession();
    // Must stay below clearChildControllerTempData. While the flag is still true, that call
    // records Idle, so the Stopped report sees a change from 1 to 0 and reaches the delegate.
    // Lowered earlier, the clearing would record Stopped silently and the report would find no
    // change. This is also why stopping twice reports state 0 once.
    isStartedAudioPlayerAndRecorder_.store(false);
    TriggerCallback_AudioStateChange(GA_AudioState_Stopped);
}

void GA_GenericAudioController::releaseSharedController() {
    if (isReleasedAudioResource_.load()) return;
    releaseAudioResource();
    // The delegate is removed before the link is released, so a link event raised during the
    // shutdown no longer reaches this engine.
    if (auto link = GA_GenericBTv2Controller::sharedInstance()) link->setDelegate({});
    GA_GenericBTv2Controller::releaseSharedController();
    if (auto link = GA_GenericBTv4Controller::sharedInstance()) link->setDelegate({});
    GA_GenericBTv4Controller::releaseSharedController();
}

void GA_GenericAudioController::releaseAudioResource() {
    // The power tone stops by playing silence directly: passing the send gate here could start the unit
    // (or report an empty jack) just to release it.
    if (auto generator = children().generator) generator->GenerateTone_PlayZero();
    stopPlayerAndRecorderAndReset();
    // The exchange lets one caller through when two release at the same time; the other returns
    // before the teardown below.
    if (isReleasedAudioResource_.exchange(true)) return;
    cancelAllCallbackSelector();
    Children c;
    {
        std::lock_guard guard(lock_);
        // The children are moved out under lock_ and taken apart after it is released, so their
        // methods are not called with the lock held. From here on children() gives null pointers,
        // and the old objects last at least until c goes out of scope.
        c = std::exchange(children_, {});
        commandHistory_.clear();
        receivedAudioData_.clear();
        btAssembler_.clear();
        btAssembler_.clearLevel2();
    }
    removeObserverForKvoAndNotifCenter(c);
    if (c.audioController) {
        c.audioController->removePropertyListener();
        c.audioController->deactivateAudioSession();
    }
}

// --- Queries -------------------------------------------------------------------------------------------------

bool GA_GenericAudioController::isDevicePresent() {
    // Without a controller, after a release or in the variant without audio, the answer is false,
    // as in the two queries below.
    auto controller = children().audioController;
    return controller && controller->isDevicePresent();
}

bool GA_GenericAudioController::isAllowMicrophoneUsage() {
    auto controller = children().audioController;
    return controller && controller->isAllowMicrophoneUsage();
}

bool GA_GenericAudioController::IsOtherAudioIsPlaying() {
    auto controller = children().audioController;
    return controller && controller->IsOtherAudioIsPlaying();
}

// The gate before a send, which also acts: it activates the session and starts the unit if it is
// not running. A released engine reports event 7 and a missing headset event 0, while a missing
// controller or a failed activation just returns false here.
bool GA_GenericAudioController::isPassedSignalGenerateChecking() {
    if (isReleasedAudioResource_.load()) {
        TriggerCallback_AudioError(GA_Event_ResourcesReleased);
        return false;
    }
    auto controller = children().audioController;
    if (!controller) return false;
    if (!controller->IsHeadSetPluggedIn()) {
        TriggerCallback_DeviceDetection(2);
        return false;
    }
    if (!controller->activateAudioSession()) return false;
    if (isStartedAudioPlayerAndRecorder_.load()) return true;
    return startGA_GenericAudioController();
}

fnd::Bytes GA_GenericAudioController::receivedAudioData() const {
    std::lock_guard guard(lock_);
    return receivedAudioData_;
}

fnd::Bytes GA_GenericAudioController::tempReceivedBTData() const {
    // The lock covers the copy made for the return value, so the caller gets a snapshot that later
    // pieces do not change.
    std::lock_guard guard(lock_);
    return btAssembler_.buffer();
}

fnd::Bytes GA_GenericAudioController::tempReceivedLevel2_BTData() const {
    std::lock_guard guard(lock_);
    return btAssembler_.level2();
}

// --- History -------------------------------------------------------------------------------------------------

void GA_GenericAudioController::clearCommandHistory() {
    std::lock_guard guard(lock_);
    commandHistory_.clear();
}

fnd::Array GA_GenericAudioController::commandHistory() const {
    std::lock_guard guard(lock_);
    return commandHistory_;
}

void GA_GenericAudioController::setCommandHistory(fnd::Array history) {
    std::lock_guard guard(lock_);
    commandHistory_ = std::move(history);
}

void GA_GenericAudioController::addHistory(fnd::Dictionary record) {
    if (!isEnableCommandHistory_.load()) return;
    std::lock_guard guard(lock_);
    commandHistory_.emplace_back(std::move(record));
    // The test is at or above the limit, not equality, because setCommandHistory can store a
    // longer list. With 250 records set, the next one makes 251 and the oldest 151 go.
    if (commandHistory_.size() >= kHistoryLimit) {
        commandHistory_.erase(commandHistory_.begin(), commandHistory_.end() - ptrdiff_t(kHistoryKept));
    }
}

// --- Threads -------------------------------------------------------------------------------------------------

void GA_GenericAudioController::addToThread(const std::shared_ptr<fnd::Object>& target, std::string_view threadName,
                                            std::string_view selectorString, const fnd::Value& data) {
    fnd::Thread thread;
    if (threadName == kTimerThread) thread = timerThread_;
    else if (threadName == kSendAndDecodeThread) thread = sendAndDecodeThread_;
    else if (threadName == kCmdValidateThread) thread = cmdValidateThread_;
    // An unknown name leaves the thread empty, and so does a known one before init has started its
    // thread. The request is then logged and dropped.
    if (!thread) {
        fnd::Log::error(kLogTag, "GALog_Err_Th");
        return;
    }
    fnd::Arguments args;
    // The colon decides whether data is passed: "GenerateAudioCommand:" receives it as its
    // argument, while "startPowerSignal" is called with an empty list and data is ignored.
    if (std::count(selectorString.begin(), selectorString.end(), ':') > 0) args.push_back(data);
    // The call runs later, so the lambda owns what it needs: a shared pointer that keeps the
    // target alive, and a string copy of the selector, whose view may be gone by then. A null
    // target does nothing.
    fnd::performOnThread(
        thread,
        [target, selector = std::string(selectorString), args = std::move(args)] {
            if (target) fnd::Registry::call(*target, selector, args);
        },
        false);
}

void GA_GenericAudioController::cancelAllCallbackSelector() {
    fnd::cancelPreviousPerformRequests(static_cast<const void*>(this));
}

// --- Reports -------------------------------------------------------------------------------------------------

void GA_GenericAudioController::TriggerCallback_AudioStateChange(int state) {
    // Idle is a request to settle, not a report: it records 1 while the unit runs and 0 otherwise,
    // and the delegate is not called.
    if (state == GA_AudioState_Idle) {
        audioState_.store(isStartedAudioPlayerAndRecorder_.load() ? GA_AudioState_Idle : GA_AudioState_Stopped);
        return;
    }
    const int previous = audioState_.exchange(state);
    // Sent is reported every time, even twice in a row; other states only on a change. States 3, 3
    // give one call, but 3, Idle, 3 give two while the unit runs, because Idle was recorded in
    // between.
    if (state == GA_AudioState_Sent || previous != state)
        callDelegate<GA_Delegate::OnAudioStateChange>([state](auto& d) { d.onAudioStateChange(state); });
}

void GA_GenericAudioController::TriggerCallback_AudioError(int code) {
    // Clearing comes first because the delegate is called synchronously and may send its next
    // command from onEvent; clearing afterwards could wipe what that command set up.
    clearChildControllerTempData();
    callDelegate<GA_Delegate::OnEvent>([code](auto& d) { d.onEvent(code); });
}

// Kind 2 is a send refused for want of a headset and is reported whatever detectDeviceChange_
// says. Kinds 1 (unplugged) and 0 (plugged) reach the delegate only while that flag is set.
void GA_GenericAudioController::TriggerCallback_DeviceDetection(int kind) {
    cancelAllCallbackSelector();
    switch (kind) {
        case 2:
            clearChildControllerTempData();
            callDelegate<GA_Delegate::OnEvent>([](auto& d) { d.onEvent(GA_Event_NoDevicePlugged); });
            break;
        case 1:
            // Done outside the flag test, so a half-received result is dropped on unplugging even
            // when nobody asked to hear of it.
            clearChildControllerTempData();
            if (detectDeviceChange_.load())
                callDelegate<GA_Delegate::OnDeviceUnplugged>([](auto& d) { d.onDeviceUnplugged(); });
            break;
        case 0:
            if (detectDeviceChange_.load())
                callDelegate<GA_Delegate::OnDevicePlugged>([](auto& d) { d.onDevicePlugged(); });
            break;
        default:
            break;
    }
}

void GA_GenericAudioController::clearChildControllerTempData() {
    // Delayed calls go before the result they may refer to is cleared. The closing Idle request
    // then replaces a Sent or signal state without telling the delegate.
    cancelAllCallbackSelector();
    if (auto validator = children().validator) validator->clearTempResult();
    TriggerCallback_AudioStateChange(GA_AudioState_Idle);
}

void GA_GenericAudioController::KvoResultHandler_AudioController(int audioEvent) {
    switch (audioEvent) {
        case AE1_AudioEvent_SessionSetupFailed: TriggerCallback_AudioError(GA_Event_SessionSetupFailed); break;
        case AE1_AudioEvent_ActivationFailed: TriggerCallback_AudioError(GA_Event_ActivationFailed); break;
        case AE1_AudioEvent_DeactivationFailed: TriggerCallback_AudioError(GA_Event_DeactivationFailed); break;
        case AE1_AudioEvent_InterruptionEnded: stopPlayerAndRecorderAndReset(); break;
        case AE1_AudioEvent_InterruptionBegan:
            // The event goes out while the unit is still marked as started, so the delegate gets
            // event 5 ahead of state 0. When the interruption ends, the engine is only reset; the
            // next send that passes the gate starts it again.
            TriggerCallback_AudioError(GA_Event_Interrupted);
            stopPlayerAndRecorderAndReset();
            break;
        case AE1_AudioEvent_RouteFailedOrHeadphone:
            TriggerCallback_AudioError(GA_Event_RouteFailed);
            // The session is set up again after the report, using a fresh lookup, because the
            // delegate may have released the engine during the call.
            if (auto controller = children().audioController) controller->setupAudioSession();
            break;
        case AE1_AudioEvent_DevicePlugged: TriggerCallback_DeviceDetection(0); break;
        case AE1_AudioEvent_DeviceUnplugged:
            // The output is silenced before the delegate hears of the unplugging, and whether or
            // not detection is enabled.
            if (auto generator = children().generator) generator->GenerateTone_PlayZero();
            TriggerCallback_DeviceDetection(1);
            break;
        case AE1_AudioEvent_ActivationFailedOtherAudio: TriggerCallback_AudioError(GA_Event_OtherAudioPlaying); break;
        default: break;
    }
}

// --- Versions and helpers ------------------------------------------------------------------------------------

std::string GA_GenericAudioController::getGA_GenericAudioControllerVersion() const {
    // Gives "280.A1B0B1".
    return fnd::format("%@.A%dB%dB%d", {"280", 1, 0, 1});
}

std::string GA_GenericAudioController::getAudioEngineVersion() const {
    auto controller = children().audioController;
    return controller ? controller->getAudioEngineVersion() : std::string();
}

std::string GA_GenericAudioController::getAudioDecoderVersion() const {
    auto unit = children().unit;
    return unit ? std::string(unit->getAudioDecoderVersion()) : std::string();
}

std::string GA_GenericAudioController::getDebugHexString_SendByte() const {
    // The text lives in the builder, so it is empty after a release.
    auto builder = children().builder;
    return builder ? builder->Debug_SendHexString : std::string();
}

std::string GA_GenericAudioController::getDebugHexString_ReceivedByte() const {
    auto validator = children().validator;
    return validator ? validator->Debug_ReceivedHexString : std::string();
}

double GA_GenericAudioController::getSignalPlayingTime() const {
    auto builder = children().builder;
    return builder ? builder->signalPlayingTime : 0.0;
}

fnd::Bytes GA_GenericAudioController::getChannelData_C11(const fnd::Dictionary& apiCommand) const {
    auto builder = children().builder;
    return builder ? builder->getChannelData_C11(apiCommand) : fnd::Bytes();
}

bool GA_GenericAudioController::isOldCommandProtocolPrefix(fnd::ByteView frame) const {
    return GA_ValidateSignalResult::isOldCommandProtocolPrefix(frame);
}

std::shared_ptr<fnd::Object> GA_GenericAudioController::getConnectedEAAccessory() const {
    return GA_GenericBTv2Controller::sharedInstance()->getConnectedEAAccessory();
}

std::shared_ptr<fnd::Object> GA_GenericAudioController::getConnectedPeripheral() const {
    return GA_GenericBTv4Controller::sharedInstance()->getConnectedPeripheral();
}

std::string GA_GenericAudioController::convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& peripheral) const {
    return GA_GenericBTv4Controller::sharedInstance()->convertPeripheralUUIDToNSString(peripheral);
}

// Keeps the first occurrence of a value and the original order: 3, 1, 3, 2 becomes 3, 1, 2. Each
// value is compared with the results so far, so the cost grows with the square of the length.
fnd::Array GA_GenericAudioController::getNoDuplicatedValueArray(const fnd::Array& values) {
    fnd::Array out;
    for (const auto& v : values)
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    return out;
}

namespace {

// n = 8 − (bytes mod 8) copies of the pad text: 1 to 8 bytes, 8 when the text is already whole blocks.
std::string appendBlockPadding(std::string_view hex, bool pkcs7) {
    // Two digits make a byte, so the text must have an even number of digits: 7 would count as 3
    // bytes and leave the result off a byte boundary.
    const size_t n = 8 - (hex.size() / 2) % 8;
    std::string out(hex);
    // Since n is at most 8, one digit after the "0" is enough. "010203" is 3 bytes, so n is 5 and
    // the text gains "0505050505".
    const std::string pad = pkcs7 ? "0" + std::to_string(n) : "00";
    for (size_t i = 0; i < n; ++i) out += pad;
    return out;
}

}  // namespace

// Whole blocks grow here too: 16 digits become 32, and an empty text becomes eight zero bytes. The
// added zeros cannot be told from zeros that end the data.
std::string GA_GenericAudioController::appendZeroPadding(std::string_view hex) { return appendBlockPadding(hex, false); }

// The value of the last byte tells how many bytes to remove, which is why whole blocks also gain a
// full block of "08".
std::string GA_GenericAudioController::appendPKCS7Padding(std::string_view hex) { return appendBlockPadding(hex, true); }

// --- Bluetooth-only variant ----------------------------------------------------------------------------------

std::shared_ptr<GA_GenericBleController> GA_GenericBleController::sharedController() {
    return fnd::Shared<GA_GenericBleController>::instance();
}

// The base method returns at once when there is no unit, so without this override a stop would
// leave the validator's partial result and the pending calls in place.
void GA_GenericBleController::stopPlayerAndRecorderAndReset() {
    clearChildControllerTempData();
    forceResetIsStartedAudioPlayerAndRecorder();
    TriggerCallback_AudioStateChange(GA_AudioState_Stopped);
}

}  // namespace zenta
