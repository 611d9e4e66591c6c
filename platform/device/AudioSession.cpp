/*
 * Keeps the state of one shared audio session and derives the current route and input availability
 * from it: headset, category, speaker override and built-in microphone. Calls that go through
 * script_ first can be failed there before they touch any state. Setters change fields under m_,
 * release it, then compare the route with what it was and post events to the listeners' threads.
 * Methods ending in Locked expect the caller to hold m_. Much of the interface, such as
 * setCategory and setActive, is refused until initialize() has succeeded, and again after
 * resetMediaServer().
 */
#include "platform/device/AudioSession.h"

#include <algorithm>

#include "platform/foundation/Shared.h"

namespace dev {

const char* toString(AudioCategory category) {
    switch (category) {
        case AudioCategory::None: return "None";
        case AudioCategory::Ambient: return "Ambient";
        case AudioCategory::SoloAmbient: return "SoloAmbient";
        case AudioCategory::MediaPlayback: return "MediaPlayback";
        case AudioCategory::RecordAudio: return "RecordAudio";
        case AudioCategory::PlayAndRecord: return "PlayAndRecord";
    }
    return "?";
}

std::shared_ptr<AudioSession> AudioSession::shared() { return fnd::Shared<AudioSession>::instance(); }

AudioSession::AudioSession() = default;

AudioSession::~AudioSession() {
    // Ends only the thread the session started itself; threads chosen by callers are left running.
    if (notifyThread_) notifyThread_.cancel();
}

// Returns the caller's thread if one was given, otherwise one "audio.session" thread, started on
// first need and shared by later callers. It locks m_, so callers fetch the thread before they
// take the lock themselves.
fnd::Thread AudioSession::deliveryThread(const fnd::Thread& chosen) {
    if (chosen) return chosen;
    std::lock_guard lock(m_);
    if (!notifyThread_) notifyThread_ = fnd::Thread::startWithRunLoop("audio.session");
    return notifyThread_;
}

OSStatus AudioSession::initialize(InterruptionListener listener, fnd::Thread deliverOn) {
    if (OSStatus s = script_.enter("session.initialize")) return s;
    fnd::Thread thread = deliveryThread(deliverOn);
    std::lock_guard lock(m_);
    // A second call changes nothing: the first listener and its thread stay in force.
    if (initialized_) return kSessionAlreadyInitialized;
    initialized_ = true;
    interruption_ = std::move(listener);
    interruptionThread_ = thread;
    return kNoErr;
}

OSStatus AudioSession::setCategory(AudioCategory category) {
    if (OSStatus s = script_.enter("session.setCategory", toString(category))) return s;
    std::string before;
    bool inputBefore;
    {
        std::lock_guard lock(m_);
        if (!initialized_) return kSessionNotInitialized;
        // Setting the same category again succeeds without any event.
        if (category_ == category) return kNoErr;
        before = routeNameLocked();
        inputBefore = inputAvailableLocked();
        category_ = category;
        // The override belongs to PlayAndRecord and does not survive leaving it: PlayAndRecord
        // with Speaker, then Ambient, then PlayAndRecord again gives the receiver, not the
        // speaker.
        if (category != AudioCategory::PlayAndRecord) override_ = RouteOverride::None;
    }
    // Called after the block has released m_, because it takes the lock again to read the new
    // route.
    routeMayHaveChanged(before, inputBefore, RouteChangeReason::CategoryChange);
    return kNoErr;
}

OSStatus AudioSession::getCategory(AudioCategory& out) {
    return readProperty("session.getCategory", out, [this] { return category_; });
}

OSStatus AudioSession::setActive(bool active) {
    if (OSStatus s = script_.enter("session.setActive", active ? "true" : "false")) return s;
    std::lock_guard lock(m_);
    if (!initialized_) return kSessionNotInitialized;
    // Being interrupted does not block this; activation is refused only before initialize().
    active_ = active;
    return kNoErr;
}

OSStatus AudioSession::getRouteName(std::string& out) {
    return readProperty("session.getRouteName", out, [this] { return routeNameLocked(); });
}

// Builds the port list from the same fields as routeNameLocked(), but ignores a custom headset
// name. It answers even before initialize().
OSStatus AudioSession::getCurrentRoute(AudioRouteDescription& out) {
    if (OSStatus s = script_.enter("session.getCurrentRoute")) return s;
    std::lock_guard lock(m_);
    out = {};
    switch (headset_) {
        case HeadsetKind::HeadsetWithMicrophone:
            out.inputs.push_back({kPortHeadsetMicrophone, "Headset Microphone"});
            out.outputs.push_back({kPortHeadphones, "Headphones"});
            // Returns early so that the headset's microphone replaces the built-in one; plain
            // headphones break instead and pick up the built-in microphone below.
            return kNoErr;
        case HeadsetKind::Headphones:
            out.outputs.push_back({kPortHeadphones, "Headphones"});
            break;
        case HeadsetKind::None:
            // The receiver is chosen only for PlayAndRecord without an override; any other
            // category, or PlayAndRecord with Speaker, plays through the speaker.
            if (category_ == AudioCategory::PlayAndRecord && override_ == RouteOverride::None)
                out.outputs.push_back({kPortBuiltInReceiver, "Receiver"});
            else
                out.outputs.push_back({kPortBuiltInSpeaker, "Speaker"});
            break;
    }
    if (builtInMic_) out.inputs.push_back({kPortBuiltInMicrophone, "Built-In Microphone"});
    return kNoErr;
}

OSStatus AudioSession::getInputAvailable(bool& out) {
    return readProperty("session.getInputAvailable", out, [this] { return inputAvailableLocked(); });
}

OSStatus AudioSession::getOtherAudioIsPlaying(bool& out) {
    return readProperty("session.getOtherAudioIsPlaying", out, [this] { return otherAudio_; });
}

OSStatus AudioSession::getInputGainAvailable(bool& out) {
    return readProperty("session.getInputGainAvailable", out, [this] { return gainSettable_ && inputAvailableLocked(); });
}

OSStatus AudioSession::setInputGain(float gain) {
    if (OSStatus s = script_.enter("session.setInputGain", std::to_string(gain))) return s;
    std::lock_guard lock(m_);
    if (!initialized_) return kSessionNotInitialized;
    // Gain needs both a settable gain and some input, the same condition getInputGainAvailable()
    // reports.
    if (!gainSettable_ || !inputAvailableLocked()) return kSessionUnsupportedProperty;
    // Out-of-range values are accepted and limited: 1.5 is stored as 1.0 and -0.2 as 0.0.
    inputGain_ = std::clamp(gain, 0.0f, 1.0f);
    return kNoErr;
}

OSStatus AudioSession::getInputGain(float& out) {
    return readProperty("session.getInputGain", out, [this] { return inputGain_; });
}

OSStatus AudioSession::overrideRoute(RouteOverride route) {
    if (OSStatus s = script_.enter("session.overrideRoute", route == RouteOverride::None ? "none" : "speaker")) return s;
    std::string before;
    bool inputBefore;
    {
        std::lock_guard lock(m_);
        if (!initialized_) return kSessionNotInitialized;
        // Only the Speaker override depends on the category; None is accepted in every category.
        if (route == RouteOverride::Speaker && category_ != AudioCategory::PlayAndRecord)
            return kSessionIncompatibleCategory;
        before = routeNameLocked();
        inputBefore = inputAvailableLocked();
        override_ = route;
    }
    // With a headset connected the route name does not depend on the override, so the new value is
    // stored but no route event goes out.
    routeMayHaveChanged(before, inputBefore, RouteChangeReason::Override);
    return kNoErr;
}

OSStatus AudioSession::addPropertyListener(SessionProperty property, const void* owner, PropertyListener listener,
                                           fnd::Thread deliverOn) {
    // Indexed by the numeric value of property, so the order must follow the enumerators and a new
    // property needs a name here.
    const char* names[] = {"session.addListener.routeChange", "session.addListener.inputAvailable",
                           "session.addListener.serverDied"};
    if (OSStatus s = script_.enter(names[int(property)])) return s;
    fnd::Thread thread = deliveryThread(deliverOn);
    std::lock_guard lock(m_);
    if (!initialized_) return kSessionNotInitialized;
    // Duplicates are not filtered: an owner that registers twice for a property is called twice
    // per event.
    listeners_.push_back({property, owner, std::move(listener), thread});
    return kNoErr;
}

// Unlike addPropertyListener() this works before initialize(), and the script's result does not
// stop the registration.
void AudioSession::observeRouteChanges(const void* owner, PropertyListener listener, fnd::Thread deliverOn) {
    script_.enter("session.observeRouteChanges");
    fnd::Thread thread = deliveryThread(deliverOn);
    std::lock_guard lock(m_);
    listeners_.push_back({SessionProperty::AudioRouteChange, owner, std::move(listener), thread});
}

OSStatus AudioSession::removePropertyListener(SessionProperty property, const void* owner) {
    if (OSStatus s = script_.enter("session.removeListener")) return s;
    std::lock_guard lock(m_);
    // Removes every entry with this property and owner, duplicates included; finding none still
    // counts as success.
    std::erase_if(listeners_, [&](const Listener& l) { return l.property == property && l.owner == owner; });
    return kNoErr;
}

RecordPermission AudioSession::recordPermission() const {
    std::lock_guard lock(m_);
    return permission_;
}

void AudioSession::requestRecordPermission(const std::function<void(bool)>& answer) {
    script_.enter("session.requestRecordPermission");
    bool granted;
    {
        std::lock_guard lock(m_);
        // The user's answer is applied once. Later requests repeat the stored decision until
        // setRecordPermission() changes it.
        if (permission_ == RecordPermission::Undetermined)
            permission_ = userGrants_ ? RecordPermission::Granted : RecordPermission::Denied;
        granted = permission_ == RecordPermission::Granted;
    }
    // Called on the requester's thread before this method returns, with m_ released so that the
    // callback may use the session.
    if (answer) answer(granted);
}

void AudioSession::setHeadset(HeadsetKind kind, std::string routeName) {
    std::string before;
    bool inputBefore;
    RouteChangeReason reason;
    {
        std::lock_guard lock(m_);
        // Clearing the name makes repeated unplugging compare equal below and return without an
        // event, whatever name was passed.
        if (kind == HeadsetKind::None) routeName.clear();
        if (headset_ == kind && headsetRouteName_ == routeName) return;
        before = routeNameLocked();
        inputBefore = inputAvailableLocked();
        reason = kind == HeadsetKind::None ? RouteChangeReason::OldDeviceUnavailable
                                           : RouteChangeReason::NewDeviceAvailable;
        headset_ = kind;
        headsetRouteName_ = std::move(routeName);
    }
    // A route change is reported even when the name stays (a headset swapped for another).
    routeMayHaveChanged(before, inputBefore, reason, true);
}

HeadsetKind AudioSession::headset() const {
    std::lock_guard lock(m_);
    return headset_;
}

// Compares the state captured before a change with the present one and sends up to two events,
// route first, then input. Device and category changes are reported even if the name is the same:
// Ambient to MediaPlayback without a headset stays on kRouteSpeaker yet notifies. An override is
// reported only if the name differs. Must be called without m_ held.
void AudioSession::routeMayHaveChanged(const std::string& before, bool inputBefore, RouteChangeReason reason,
                                       bool deviceChanged) {
    if (deviceChanged || reason == RouteChangeReason::CategoryChange || routeName() != before) {
        SessionEvent event;
        event.property = SessionProperty::AudioRouteChange;
        event.reason = reason;
        event.previousRoute = before;
        notify(event);
    }
    bool inputNow = inputAvailable();
    if (inputNow != inputBefore) {
        SessionEvent input;
        input.property = SessionProperty::AudioInputAvailable;
        input.inputAvailable = inputNow;
        notify(input);
    }
}

void AudioSession::notify(const SessionEvent& event) {
    // Targets are copied under the lock and posted after it is released, so callbacks can add or
    // remove listeners. A listener removed after the copy can still receive this event, so its
    // owner must allow for a late call.
    std::vector<Listener> targets;
    {
        std::lock_guard lock(m_);
        for (auto& l : listeners_)
            if (l.property == event.property) targets.push_back(l);
    }
    for (auto& l : targets) fnd::performOnThread(l.thread, [cb = l.callback, event] { cb(event); }, false);
}

void AudioSession::beginInterruption() {
    InterruptionListener listener;
    fnd::Thread thread;
    {
        std::lock_guard lock(m_);
        // Interruptions do not nest: a second begin is ignored, and one end closes it.
        if (interrupted_) return;
        interrupted_ = true;
        // endInterruption() does not restore this; the session stays inactive until
        // setActive(true) is called.
        active_ = false;
        listener = interruption_;
        thread = interruptionThread_;
    }
    if (listener) fnd::performOnThread(thread, [listener] { listener(InterruptionState::Begin); }, false);
}

void AudioSession::endInterruption() {
    InterruptionListener listener;
    fnd::Thread thread;
    {
        std::lock_guard lock(m_);
        if (!interrupted_) return;
        interrupted_ = false;
        listener = interruption_;
        thread = interruptionThread_;
    }
    if (listener) fnd::performOnThread(thread, [listener] { listener(InterruptionState::End); }, false);
}

// Drops activation and initialization but keeps the category, override and registered listeners,
// so ServerDied listeners still hear of it. The client must call initialize() again before setters
// such as setCategory() work.
void AudioSession::resetMediaServer() {
    {
        std::lock_guard lock(m_);
        active_ = false;
        initialized_ = false;
    }
    SessionEvent event;
    event.property = SessionProperty::ServerDied;
    notify(event);
}

void AudioSession::setOtherAudioPlaying(bool playing) {
    // No event is sent; clients learn of the change by calling getOtherAudioIsPlaying().
    std::lock_guard lock(m_);
    otherAudio_ = playing;
}

void AudioSession::setInputGainSettable(bool settable) {
    std::lock_guard lock(m_);
    gainSettable_ = settable;
}

void AudioSession::setBuiltInMicrophone(bool present) {
    bool before = inputAvailable();
    {
        std::lock_guard lock(m_);
        builtInMic_ = present;
    }
    // With a headset microphone connected, input stays available either way and nothing is sent.
    // When the two values do differ, the new one must be !before.
    if (inputAvailable() != before) {
        SessionEvent input;
        input.property = SessionProperty::AudioInputAvailable;
        input.inputAvailable = !before;
        notify(input);
    }
}

void AudioSession::setRecordPermission(RecordPermission permission) {
    std::lock_guard lock(m_);
    permission_ = permission;
}

void AudioSession::setUserRecordAnswer(bool grant) {
    std::lock_guard lock(m_);
    // Used only by a request made while permission is Undetermined; a decision already stored is
    // not altered.
    userGrants_ = grant;
}

bool AudioSession::isInitialized() const {
    std::lock_guard lock(m_);
    return initialized_;
}
bool AudioSession::isActive() const {
    std::lock_guard lock(m_);
    return active_;
}
bool AudioSession::isInterrupted() const {
    std::lock_guard lock(m_);
    return interrupted_;
}
AudioCategory AudioSession::category() const {
    std::lock_guard lock(m_);
    return category_;
}
std::string AudioSession::routeName() const {
    std::lock_guard lock(m_);
    return routeNameLocked();
}
bool AudioSession::inputAvailable() const {
    std::lock_guard lock(m_);
    return inputAvailableLocked();
}
float AudioSession::inputGain() const {
    std::lock_guard lock(m_);
    return inputGain_;
}

std::string AudioSession::routeNameLocked() const {
    // A custom name wins over the standard one for its kind; an empty name falls through to the
    // constants below. Any headset takes priority over category and override.
    if (headset_ != HeadsetKind::None && !headsetRouteName_.empty()) return headsetRouteName_;
    switch (headset_) {
        case HeadsetKind::HeadsetWithMicrophone: return kRouteHeadsetInOut;
        case HeadsetKind::Headphones: return kRouteHeadphone;
        case HeadsetKind::None: break;
    }
    if (category_ == AudioCategory::PlayAndRecord)
        return override_ == RouteOverride::Speaker ? kRouteSpeakerAndMicrophone : kRouteReceiverAndMicrophone;
    return kRouteSpeaker;
}

// Plain headphones bring no input of their own, so availability then rests on the built-in
// microphone. The category plays no part.
bool AudioSession::inputAvailableLocked() const { return builtInMic_ || headset_ == HeadsetKind::HeadsetWithMicrophone; }

}  // namespace dev
