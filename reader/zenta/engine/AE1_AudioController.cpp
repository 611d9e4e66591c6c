/*
 * Runs the audio session for a card reader in the headset jack and reports changes to observers as
 * event codes. setupAudioSession prepares the session and adds the listeners;
 * setDetectDeviceChange starts a poll that reads the route every 0.1 seconds and turns changes
 * into plug and unplug events. A separate timer holds the volume at a required level, and a volume
 * view placed off screen carries the changes from system 9.0 on. Session and route facts are
 * shared through AE1_AudioProcessState; clearing its initialized flag makes the next setup
 * initialize again, which the recovery code at the end uses.
 */
#include "reader/zenta/engine/AE1_AudioController.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/device/AudioSession.h"
#include "platform/device/MediaPlayer.h"
#include "platform/device/SystemVolume.h"
#include "platform/device/VolumeView.h"
#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/VersionText.h"

namespace zenta {

namespace {

constexpr char kLogTag[] = "AE";
// Consecutive sightings of the plain headphone route before a reset. At one check per 0.1 seconds
// that is about 0.9 seconds, less when other callers of isDevicePresent() add to the count.
constexpr int kHeadphoneChecksBeforeReset = 9;
constexpr double kPlugPollSeconds = 0.1;
constexpr double kVolumePollSeconds = 0.2;
// Scheduling and cancelling find each other by this name, so both must use the same constant.
constexpr char kPollName[] = "pollingDetectDevice";
constexpr char kRemoveViewName[] = "removeVolumeView";

std::shared_ptr<dev::AudioSession> session() { return dev::AudioSession::shared(); }

bool systemVersionAtLeast(std::string_view version) { return fnd::versionAtLeast(fnd::DeviceInfo::systemVersion(), version); }

// Exact match on the system's route name; a name outside the table gives AE1_Route_Unknown.
int routeCode(const std::string& route) {
    struct Entry {
        const char* name;
        int code;
    };
    static constexpr Entry kRoutes[] = {
        {"HeadsetInOut", AE1_Route_HeadsetInOut},
        {"Receiver", AE1_Route_Receiver},
        {"ReceiverAndMicrophone", AE1_Route_ReceiverAndMicrophone},
        {"SpeakerAndMicrophone", AE1_Route_SpeakerAndMicrophone},
        {"HeadphonesAndMicrophone", AE1_Route_HeadphonesAndMicrophone},
        {"Speaker", AE1_Route_Speaker},
    };
    for (const auto& e : kRoutes)
        if (route == e.name) return e.code;
    return AE1_Route_Unknown;
}

const char* statusName(dev::OSStatus status) {
    struct Entry {
        dev::OSStatus status;
        const char* name;
    };
    static constexpr Entry kNames[] = {
        {dev::kSessionNotInitialized, "AELog - kAudioSessionNotInitialized"},
        {dev::kSessionAlreadyInitialized, "AELog - kAudioSessionAlreadyInitialized"},
        {dev::kSessionNotActive, "AELog - kAudioSessionNotActiveError"},
        {dev::kSessionInitializationError, "AELog - kAudioSessionInitializationError"},
        {dev::kSessionUnsupportedProperty, "AELog - kAudioSessionUnsupportedPropertyError"},
        {dev::kSessionBadPropertySize, "AELog - kAudioSessionBadPropertySizeError"},
        {dev::kServicesNoHardware, "AELog - kAudioServicesNoHardwareError"},
        {dev::kSessionNoCategorySet, "AELog - kAudioSessionNoCategorySet"},
        {dev::kSessionIncompatibleCategory, "AELog - kAudioSessionIncompatibleCategory"},
        {dev::kSessionUnspecifiedError, "AELog - kAudioSessionUnspecifiedError"},
    };
    for (const auto& e : kNames)
        if (status == e.status) return e.name;
    return "AELog - Other audio error";
}

void logQueryFailure(const AE1_CAXException& e) {
    fnd::Log::error(kLogTag, fnd::format("Error: %s (%d)", {e.mOperation, int(e.mError)}));
}

}  // namespace

AE1_AudioProcessState& AE1_AudioProcessState::shared() {
    // Held by the world's registry of shared instances; the reference stays valid for the world's life.
    return *fnd::Shared<AE1_AudioProcessState>::instance();
}

// Keeps at most the first 255 characters of the operation text. In this code the object just
// carries text and status to logQueryFailure and is not thrown.
AE1_CAXException::AE1_CAXException(std::string_view operation, dev::OSStatus status)
    : mOperation(operation.substr(0, 255)), mError(status) {}

// The volume view is created with the controller but shown nowhere yet; hideSystemVolumePopup()
// adds it to a window. Its frame starts at -2000, -2000 with no size, which keeps it out of sight.
AE1_AudioController::AE1_AudioController()
    : objMPVolumeView_(std::make_unique<dev::VolumeView>(dev::VolumeView::Frame{-2000, -2000, 0, 0}, 0.1, false)) {}

// Stops what could still call in before the session is switched off. The listeners are registered
// under this pointer, so they must be gone before the object is.
AE1_AudioController::~AE1_AudioController() {
    stopPollingDetectDevice();
    stopPollingUpdateAudioVolume("AE dealloc");
    removePropertyListener();
    objMPVolumeView_->removeFromSuperview();
    // Observers are gone by now: a failure is only logged.
    if (const dev::OSStatus status = session()->setActive(false)) fnd::Log::error(kLogTag, statusName(status));
}

// --- Events ------------------------------------------------------------------------------------------

void AE1_AudioController::TriggerKvo_AudioEventWithEventCode(int code) {
    observers.willChange(KvoKeyPath_AudioSessionAndRouteChange_AE);
    // Stored between the two notifications, so the code is already in place when observers hear of
    // the change. Announcing the same code again still notifies them.
    objAudioEventCode_.store(code);
    observers.didChange(KvoKeyPath_AudioSessionAndRouteChange_AE);
}

// Repeats the last event for observers, with its code unchanged.
void AE1_AudioController::TriggerKvo_AudioEvent() { TriggerKvo_AudioEventWithEventCode(objAudioEventCode_.load()); }

void AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd() {
    // Touches the flag alone, not the session: the next setupAudioSession() will call initialize
    // again.
    AE1_AudioProcessState::shared().magRecorderHasAudioSessionInitialized.store(false);
}

// --- Session -------------------------------------------------------------------------------------------

void AE1_AudioController::setupFailed(std::string_view message) {
    fnd::Log::error(kLogTag, message);
    TriggerKvo_AudioEventWithEventCode(AE1_AudioEvent_SessionSetupFailed);
}

bool AE1_AudioController::addListener(dev::SessionProperty which, std::atomic<bool>& installed, const char* failureText) {
    // The default callback is empty: plug and unplug events come from the poll, not from these
    // route and input notifications.
    dev::AudioSession::PropertyListener listener = [](const dev::SessionEvent&) {};
    if (which == dev::SessionProperty::ServerDied)
        listener = [](const dev::SessionEvent&) { fnd::Log::error(kLogTag, "Audi Server Died"); };
    const dev::OSStatus status = session()->addPropertyListener(which, this, listener, fnd::Thread::current());
    // Set just on success, so removePropertyListener() later takes away exactly what was
    // installed. failureText needs one place for the status number.
    installed.store(status == dev::kNoErr);
    if (status != dev::kNoErr) setupFailed(fnd::format(failureText, {int(status)}));
    return status == dev::kNoErr;
}

// The steps build on each other: initialize, category, listeners, then the route and input checks.
// A failure ends the setup with a SessionSetupFailed event; listeners added before it keep their
// flags, so the destructor still removes them.
void AE1_AudioController::setupAudioSession() {
    auto& state = AE1_AudioProcessState::shared();
    if (!state.magRecorderHasAudioSessionInitialized.load()) {
        // The session may hold this callback longer than the controller lives, so it gets a weak
        // pointer and checks it on each interruption.
        std::weak_ptr<AE1_AudioController> weak = weakSelf<AE1_AudioController>();
        const dev::OSStatus status = session()->initialize(
            [weak](dev::InterruptionState s) {
                const bool began = s == dev::InterruptionState::Begin;
                if (auto self = weak.lock()) {
                    self->interruption(began);
                } else {
                    session()->setActive(!began);  // no controller: only the session follows
                }
            },
            fnd::Thread::current());
        // Already initialized counts as success. That happens when the flag was cleared for a
        // recovery while the session itself was still set up.
        if (status != dev::kNoErr && status != dev::kSessionAlreadyInitialized) {
            fnd::Log::error(kLogTag, "AELog_Audio_ASI");
            setupFailed(fnd::format("ERROR INITIALIZING AUDIO SESSION! %d", {int(status)}));
            return;
        }
        // Reached after success alone, so a failed attempt is tried again by the next setup.
        state.magRecorderHasAudioSessionInitialized.store(true);
    }
    if (session()->setCategory(dev::AudioCategory::PlayAndRecord) != dev::kNoErr) {
        setupFailed("couldn't set audio category!");
        return;
    }
    if (!addListener(dev::SessionProperty::ServerDied, isAddedListener_ServerDied_,
                     "ERROR ADDING AUDIO SERVER DIED TO LISTENER! %d"))
        return;
    if (!addListener(dev::SessionProperty::AudioRouteChange, isAddedListener_AudioRouteChange_,
                     "ERROR ADDING AUDIO SESSION PROP LISTENER! %d"))
        return;
    CheckAudioRouteType();
    bool available = false;
    // A failed query is recorded as no input and ends the setup, whereas a successful query that
    // finds no input is just logged and the setup goes on.
    if (const dev::OSStatus status = session()->getInputAvailable(available)) {
        state.noAudioInputAvailable.store(true);
        setupFailed(fnd::format("ERROR GETTING INPUT AVAILABILITY! %d", {int(status)}));
        return;
    }
    state.noAudioInputAvailable.store(!available);
    if (!available) fnd::Log::info(kLogTag, "MagRecorder - init - No Input Available");
    if (!addListener(dev::SessionProperty::AudioInputAvailable, isAddedListener_AudioInputAvailable_,
                     "ERROR ADDING AUDIO SESSION PROP LISTENER! %d"))
        return;
    // Full input gain is optional: if it is unavailable or cannot be set, the setup carries on
    // without an event.
    if (systemVersionAtLeast("5.0")) {
        bool gainSettable = false;
        if (session()->getInputGainAvailable(gainSettable) == dev::kNoErr && gainSettable) session()->setInputGain(1.0f);
    }
    // Sets the flag without an event. A reader already plugged in at setup therefore causes no
    // DevicePlugged event at the next poll, because the state has not changed since.
    if (isDevicePresent()) isDevicePlugged_.store(true);
}

// At the start, observers hear twice: before the session is switched off, and after. The end path
// restarts the plug poll; the volume timer stays stopped until startPollingUpdateAudioVolume() is
// called again.
void AE1_AudioController::interruption(bool began) {
    if (began) {
        isAudioBeingInterrupted_.store(true);
        TriggerKvo_AudioEventWithEventCode(AE1_AudioEvent_InterruptionBegan);
        stopPollingUpdateAudioVolume("interruption");
        session()->setActive(false);
        TriggerKvo_AudioEventWithEventCode(AE1_AudioEvent_InterruptionBeganDeactivated);
        return;
    }
    // Reactivation is requested before the flag is cleared and the event sent, so observers of
    // InterruptionEnded do not act ahead of it.
    session()->setActive(true);
    isAudioBeingInterrupted_.store(false);
    TriggerKvo_AudioEventWithEventCode(AE1_AudioEvent_InterruptionEnded);
    restartPollingDetectDevice();
}

bool AE1_AudioController::activateAudioSession() {
    if (session()->setActive(true) == dev::kNoErr) return true;
    // Asked after the failure, to tell observers whether other audio was playing at that point.
    TriggerKvo_AudioEventWithEventCode(IsOtherAudioIsPlaying() ? AE1_AudioEvent_ActivationFailedOtherAudio
                                                               : AE1_AudioEvent_ActivationFailed);
    return false;
}

bool AE1_AudioController::deactivateAudioSession() {
    const dev::OSStatus status = session()->setActive(false);
    if (status == dev::kNoErr) return true;
    fnd::Log::error(kLogTag, statusName(status));
    TriggerKvo_AudioEventWithEventCode(AE1_AudioEvent_DeactivationFailed);
    return false;
}

void AE1_AudioController::removePropertyListener() {
    struct Installed {
        dev::SessionProperty property;
        std::atomic<bool>* flag;
    };
    const Installed listeners[] = {
        {dev::SessionProperty::AudioRouteChange, &isAddedListener_AudioRouteChange_},
        {dev::SessionProperty::AudioInputAvailable, &isAddedListener_AudioInputAvailable_},
        {dev::SessionProperty::ServerDied, &isAddedListener_ServerDied_},
    };
    // exchange(false) both reads and clears the flag, so a second call removes nothing twice.
    for (const auto& l : listeners)
        if (l.flag->exchange(false)) session()->removePropertyListener(l.property, this);
}

// --- Route and presence --------------------------------------------------------------------------------

int AE1_AudioController::CheckAudioRouteType() {
    auto& state = AE1_AudioProcessState::shared();
    std::string route;
    if (const dev::OSStatus status = session()->getRouteName(route)) {
        logQueryFailure(AE1_CAXException("couldn't get new audio route", status));
        state.myAudioRouteType.store(AE1_Route_Unknown);
    } else {
        state.myAudioRouteType.store(routeCode(route));
    }
    return state.myAudioRouteType.load();
}

// Returns 0 when input is available and 1 when it is not, the reverse of a boolean. A failed query
// counts as not available.
int AE1_AudioController::CheckAudioInputAvailable() {
    auto& state = AE1_AudioProcessState::shared();
    bool available = false;
    if (const dev::OSStatus status = session()->getInputAvailable(available)) {
        logQueryFailure(AE1_CAXException("couldn't get audio input availability", status));
        available = false;
    }
    state.noAudioInputAvailable.store(!available);
    return available ? 0 : 1;
}

// Refreshes both shared values before judging. The headset route alone is not enough, there must
// be input as well.
bool AE1_AudioController::IsHeadSetPluggedIn() {
    CheckAudioInputAvailable();
    const int route = CheckAudioRouteType();
    return route == AE1_Route_HeadsetInOut && !AE1_AudioProcessState::shared().noAudioInputAvailable.load();
}

// More than a query: it counts headphone sightings, and it can send an event, clear the
// initialized flag and restart the poll. Each caller, the volume timer included, can set this off.
bool AE1_AudioController::isDevicePresent() {
    auto& count = PollingDetect_wrongRouteCount_Headphone_;
    std::string route;
    if (const dev::OSStatus status = session()->getRouteName(route)) {
        fnd::Log::error(kLogTag, fnd::format("Err_AR1: %d", {int(status)}));
        count.store(0);
        TriggerKvo_AudioEventWithEventCode(AE1_AudioEvent_RouteFailedOrHeadphone);
        ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
        restartPollingDetectDevice();
        return false;
    }
    // An empty route means no device but leaves the headphone count as it is, unlike the other
    // routes, which set it back to 0.
    if (route.empty()) return false;
    if (route == dev::kRouteHeadsetInOut) {
        count.store(0);
        return true;
    }
    if (route == dev::kRouteHeadphone) {
        // fetch_add returns the old count, hence the + 1. Sightings 1 to 8 just return false; on
        // the ninth, 8 + 1 reaches the limit, and the count starts over after the reset.
        if (count.fetch_add(1) + 1 >= kHeadphoneChecksBeforeReset) {
            stopPollingDetectDevice();
            count.store(0);
            TriggerKvo_AudioEventWithEventCode(AE1_AudioEvent_RouteFailedOrHeadphone);
            ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
            startPollingDetectDevice();
        }
        return false;
    }
    count.store(0);
    return false;
}

void AE1_AudioController::setDetectDeviceChange(bool detect) {
    detectDeviceChange_.store(detect);
    // Takes the present state as the starting point, so a reader that is already plugged in causes
    // no event when detection begins.
    isDevicePlugged_.store(isDevicePresent());
    // Must be set before polling starts, because startPollingDetectDevice() does nothing while it
    // is false. When detection is switched off, this also keeps a running poll from scheduling
    // itself again.
    PollingDetect_isEnablePolling_.store(detect);
    if (detect)
        startPollingDetectDevice();
    else
        stopPollingDetectDevice();
}

bool AE1_AudioController::IsOtherAudioIsPlaying() {
    bool playing = false;
    session()->getOtherAudioIsPlaying(playing);
    return playing;
}

bool AE1_AudioController::isAllowMicrophoneUsage() {
    if (!systemVersionAtLeast("7.0")) return true;  // no permission request before 7.0
    // On the heap and shared with the callback, which may run after this method has returned. The
    // result is false just when a denial has arrived by then; with no answer yet it is true.
    auto allowed = std::make_shared<std::atomic<bool>>(true);
    session()->requestRecordPermission([allowed](bool granted) {
        if (!granted) allowed->store(false);
    });
    return allowed->load();
}

// --- Plug poll -----------------------------------------------------------------------------------------

void AE1_AudioController::startPollingDetectDevice() {
    if (!PollingDetect_isEnablePolling_.load()) return;
    {
        std::lock_guard lock(lock_);
        // Remembered because a delayed call can be cancelled only on the run loop that holds it,
        // and the stop may come from another thread.
        pollThread_ = fnd::Thread::current();
    }
    std::weak_ptr<AE1_AudioController> weak = weakSelf<AE1_AudioController>();
    // A single delayed call, not a repeating timer: each poll schedules the next one when it has
    // finished.
    fnd::performAfterDelay(sharedSelf<AE1_AudioController>(), kPollName, {}, fnd::fromSeconds(kPlugPollSeconds),
                           [weak] {
                               if (auto self = weak.lock()) self->pollingDetectDevice();
                           });
}

void AE1_AudioController::stopPollingDetectDevice() {
    fnd::Thread thread;
    {
        std::lock_guard lock(lock_);
        thread = pollThread_;
    }
    // Cancels outside the lock, on a copy of the thread. The copy is empty if polling was never
    // started.
    if (thread) thread.runLoop().cancelPerform(this, kPollName);
}

void AE1_AudioController::restartPollingDetectDevice() {
    stopPollingDetectDevice();
    startPollingDetectDevice();
}

void AE1_AudioController::pollingDetectDevice() {
    // isDevicePresent() may have scheduled a call of its own during the poll before. Cancelling
    // first keeps such extra calls from piling up.
    stopPollingDetectDevice();
    const bool present = isDevicePresent();
    const bool wasPlugged = isDevicePlugged_.load();
    // Events are sent on a change alone; a reader that stays in place causes none.
    // isDevicePlugged_ is updated after the event, so an observer that reads it during the event
    // still sees the old state.
    if (present && !wasPlugged) {
        TriggerKvo_AudioEventWithEventCode(AE1_AudioEvent_DevicePlugged);
    } else if (!present && wasPlugged) {
        stopPollingUpdateAudioVolume("pollingDetectDevice");
        TriggerKvo_AudioEventWithEventCode(AE1_AudioEvent_DeviceUnplugged);
    }
    isDevicePlugged_.store(present);
    startPollingDetectDevice();
}

// --- Volume --------------------------------------------------------------------------------------------

void AE1_AudioController::startPollingUpdateAudioVolume() {
    std::weak_ptr<AE1_AudioController> weak = weakSelf<AE1_AudioController>();
    // Reads the required volume at each tick, so a new value takes effect within 0.2 seconds
    // without restarting the timer.
    auto timer = fnd::Timer::schedule(fnd::fromSeconds(kVolumePollSeconds), true, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) self->updateAudioVolume(self->requiredAudioVolume_.load());
    });
    std::shared_ptr<fnd::Timer> old;
    {
        std::lock_guard lock(lock_);
        // Swaps the new timer in under the lock and stops the old one outside it, so a repeated
        // start leaves one timer running.
        old = std::exchange(volPollingTimer_, std::move(timer));
    }
    if (old) old->invalidate();
}

// The argument is the caller's reason and is not used. The pointer is moved out, so a second stop
// finds nothing to do.
void AE1_AudioController::stopPollingUpdateAudioVolume(std::string_view) {
    std::shared_ptr<fnd::Timer> old;
    {
        std::lock_guard lock(lock_);
        old = std::move(volPollingTimer_);
    }
    if (old) old->invalidate();
}

bool AE1_AudioController::isPollingVolume() const {
    std::lock_guard lock(lock_);
    return volPollingTimer_ && volPollingTimer_->isValid();
}

void AE1_AudioController::updateAudioVolume(double volume) {
    if (!pollingVolumeInBackground_.load() && fnd::applicationState() != fnd::ApplicationState::Active) return;
    if (!isDevicePresent()) return;
    const double current = dev::SystemVolume::shared()->volume();
    // Compares whole tenths, so small differences are left alone: required 0.5 against current
    // 0.58 is 5 against 5 and changes nothing, while 0.62 gives 6 and sets the volume back. A
    // required volume of 0 or less means no change.
    if (volume > 0 && int(volume * 10) != int(current * 10)) updateSystemVolume(float(volume));
}

// Works like updateAudioVolume() but does not ask for a device, and has its own switch for running
// in the background.
void AE1_AudioController::restoreAudioVolume(double volume) {
    if (!restoreVolumeInBackground_.load() && fnd::applicationState() != fnd::ApplicationState::Active) return;
    const double current = dev::SystemVolume::shared()->volume();
    if (volume > 0 && int(volume * 10) != int(current * 10)) updateSystemVolume(float(volume));
}

void AE1_AudioController::updateSystemVolume(float volume) {
    if (!systemVersionAtLeast("9.0")) {
        dev::SystemVolume::shared()->setVolume(volume);  // the application music player's volume
        return;
    }
    if (auto* slider = objMPVolumeView_->subviewNamed(dev::kVolumeSliderClassName)) {
        slider->setValue(volume, false);
        // The touch-up follows the new value, as if a user had let go of the slider. If the view
        // has no such slider, the volume stays as it is.
        slider->sendTouchUpInside();
    }
}

void AE1_AudioController::toggleSystemVolumePopup(bool hide) {
    if (hide)
        hideSystemVolumePopup();
    else
        showSystemVolumePopup();
}

void AE1_AudioController::hideSystemVolumePopup() {
    if (isControllingAudioVol_.load()) return;
    // Saved before the volume is driven, as the value showSystemVolumePopup() goes back to. The
    // guard above keeps a second call from overwriting it with a volume already changed.
    if (isDevicePresent()) originalVol_headset_.store(dev::SystemVolume::shared()->volume());
    objMPVolumeView_->addToFirstWindow();
    isControllingAudioVol_.store(true);
}

void AE1_AudioController::showSystemVolumePopup() {
    if (!isControllingAudioVol_.load()) return;
    if (isDevicePresent()) restoreAudioVolume(originalVol_headset_.load());
    // Cleared before the view is removed, because removeVolumeView() does nothing while it is set.
    isControllingAudioVol_.store(false);
    if (systemVersionAtLeast("9.0")) {
        // The view stays a moment so that the restore above still shows no indicator.
        std::weak_ptr<AE1_AudioController> weak = weakSelf<AE1_AudioController>();
        fnd::performAfterDelay(sharedSelf<AE1_AudioController>(), kRemoveViewName, {}, fnd::fromSeconds(1.0), [weak] {
            if (auto self = weak.lock()) self->removeVolumeView();
        });
    } else {
        removeVolumeView();
    }
}

void AE1_AudioController::removeVolumeView() {
    // Checked again because of the one-second delay: if the popup was hidden again in the
    // meantime, the view is in use and must stay.
    if (!isControllingAudioVol_.load()) objMPVolumeView_->removeFromSuperview();
}

// --- Media-server recovery -----------------------------------------------------------------------------

namespace {

// A silent MPEG-1 Layer III frame (128 kbit/s, 44.1 kHz, mono): the header, then zero side information
// and data. Only its first bytes are written; that is enough for the player to start.
constexpr std::array<uint8_t, 417> silentFrame() {
    // The length follows from the figures above: 144 * 128000 / 44100 is 417.96, cut to 417 bytes.
    std::array<uint8_t, 417> frame{};
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0xC4;
    return frame;
}
constexpr std::array<uint8_t, 417> kRecoverSound = silentFrame();

}  // namespace

std::string AE1_Recoverwav::path() { return fnd::Sandbox::tmp() + "/recoversound.mp3"; }

bool AE1_Recoverwav::CreateRecoverWavInTemp() {
    // Created exclusively and never through a link, so nothing placed there beforehand is written to.
    const int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        fnd::Log::error(kLogTag, fnd::format("AELog - recover sound not created (%d)", {errno}));
        return false;
    }
    const ssize_t written = ::write(fd, kRecoverSound.data(), kWrittenBytes);
    const bool ok = written == ssize_t(kWrittenBytes) && ::close(fd) == 0;
    // A file that was not written in full is removed, so the player does not find half a sound
    // under this path.
    if (!ok) DeleteRecoverWavInTemp();
    return ok;
}

void AE1_Recoverwav::DeleteRecoverWavInTemp() { ::unlink(path().c_str()); }

void AE1_Recoverwav::TryRecover() {
    // Removes a leftover from an earlier run first, since the exclusive creation fails if the file
    // exists.
    DeleteRecoverWavInTemp();
    CreateRecoverWavInTemp();
    dev::MediaPlayer::shared()->play(path());
    DeleteRecoverWavInTemp();
    // Playing the sound does not set the session up again; clearing the flag leaves that to the
    // next setupAudioSession().
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
}

}  // namespace zenta
