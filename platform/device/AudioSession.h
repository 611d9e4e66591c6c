#pragma once
// The phone's audio session: category, activation, the current route and its changes, input
// availability, other audio playing, input gain, record permission, interruptions and media-server
// resets. Application code makes the session calls; the hardware side (what is plugged into the jack,
// interruptions, the media server) is driven by the simulated jack and by tests. Every session call can be
// scripted to fail with a status (script(), call names "session.<call>") and is recorded there.
//
// Listeners run on the thread chosen when they are added, or on the session's own notification thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/AudioTypes.h"
#include "platform/device/CallScript.h"
#include "platform/foundation/Thread.h"

namespace dev {

enum class AudioCategory { None, Ambient, SoloAmbient, MediaPlayback, RecordAudio, PlayAndRecord };
enum class RouteOverride { None, Speaker };
enum class RecordPermission { Undetermined, Denied, Granted };
enum class InterruptionState { End = 0, Begin = 1 };
enum class RouteChangeReason : int32_t {
    Unknown = 0,
    NewDeviceAvailable = 1,
    OldDeviceUnavailable = 2,
    CategoryChange = 3,
    Override = 4,
};
// What the headset jack holds.
enum class HeadsetKind { None, Headphones, HeadsetWithMicrophone };
enum class SessionProperty { AudioRouteChange, AudioInputAvailable, ServerDied };

// Route names as the session reports them.
inline constexpr const char* kRouteHeadsetInOut = "HeadsetInOut";
inline constexpr const char* kRouteHeadphone = "Headphone";
inline constexpr const char* kRouteSpeaker = "Speaker";
inline constexpr const char* kRouteReceiverAndMicrophone = "ReceiverAndMicrophone";
inline constexpr const char* kRouteSpeakerAndMicrophone = "SpeakerAndMicrophone";

// Port types of the route description.
inline constexpr const char* kPortHeadphones = "Headphones";
inline constexpr const char* kPortHeadsetMicrophone = "HeadsetMicrophone";
inline constexpr const char* kPortBuiltInMicrophone = "BuiltInMicrophone";
inline constexpr const char* kPortBuiltInSpeaker = "BuiltInSpeaker";
inline constexpr const char* kPortBuiltInReceiver = "BuiltInReceiver";

struct AudioPort {
    std::string portType;
    std::string portName;
};
struct AudioRouteDescription {
    std::vector<AudioPort> inputs;
    std::vector<AudioPort> outputs;
};

struct SessionEvent {
    SessionProperty property = SessionProperty::AudioRouteChange;
    RouteChangeReason reason = RouteChangeReason::Unknown;  // route changes
    std::string previousRoute;                              // route changes: the route name before
    bool inputAvailable = false;                            // input availability changes
};

class AudioSession {
public:
    using InterruptionListener = std::function<void(InterruptionState)>;
    using PropertyListener = std::function<void(const SessionEvent&)>;

    static std::shared_ptr<AudioSession> shared();

    // --- Session calls (each recorded and scriptable) ---
    // The interruption listener is kept from the first successful call; a second call answers
    // kSessionAlreadyInitialized.
    OSStatus initialize(InterruptionListener listener, fnd::Thread deliverOn = {});
    OSStatus setCategory(AudioCategory category);
    OSStatus getCategory(AudioCategory& out);
    OSStatus setActive(bool active);
    OSStatus getRouteName(std::string& out);
    OSStatus getCurrentRoute(AudioRouteDescription& out);
    OSStatus getInputAvailable(bool& out);
    OSStatus getOtherAudioIsPlaying(bool& out);
    OSStatus getInputGainAvailable(bool& out);
    OSStatus setInputGain(float gain);
    OSStatus getInputGain(float& out);
    OSStatus overrideRoute(RouteOverride route);
    // `owner` identifies the registration for removal.
    OSStatus addPropertyListener(SessionProperty property, const void* owner, PropertyListener listener,
                                 fnd::Thread deliverOn = {});
    OSStatus removePropertyListener(SessionProperty property, const void* owner);
    // The session object's route-change notification: like a listener of AudioRouteChange, but it needs no
    // initialised session (the headset watcher registers before any reader library has set the session up).
    // Removed with removePropertyListener(AudioRouteChange, owner).
    void observeRouteChanges(const void* owner, PropertyListener listener, fnd::Thread deliverOn = {});

    RecordPermission recordPermission() const;
    // Asks for microphone permission: answered at once (on the calling thread) when already decided,
    // otherwise with the answer the user will give (setUserRecordAnswer), which then sticks.
    void requestRecordPermission(const std::function<void(bool granted)>& answer);

    // --- Hardware side (jack, tests) ---
    // `routeName`, when given, is the name the route then reports (a plug whose wiring the phone names
    // differently from its usual headset routes).
    void setHeadset(HeadsetKind kind, std::string routeName = {});
    HeadsetKind headset() const;
    void beginInterruption();
    void endInterruption();
    // The media server died: listeners of ServerDied hear it, the session is inactive and must be set up
    // again (initialize answers 0 once more).
    void resetMediaServer();
    void setOtherAudioPlaying(bool playing);
    void setInputGainSettable(bool settable);
    void setBuiltInMicrophone(bool present);
    void setRecordPermission(RecordPermission permission);
    void setUserRecordAnswer(bool grant);

    bool isInitialized() const;
    bool isActive() const;
    bool isInterrupted() const;
    AudioCategory category() const;
    std::string routeName() const;
    bool inputAvailable() const;
    float inputGain() const;

    CallScript& script() { return script_; }

    AudioSession();
    ~AudioSession();

private:
    struct Listener {
        SessionProperty property;
        const void* owner;
        PropertyListener callback;
        fnd::Thread thread;
    };
    std::string routeNameLocked() const;
    bool inputAvailableLocked() const;
    fnd::Thread deliveryThread(const fnd::Thread& chosen);
    // Posts the event to every matching listener (called without the lock held).
    void notify(const SessionEvent& event);
    // Reports a route change (always for a category change or a device change, otherwise when the route's name
    // changed) and a change of input availability.
    void routeMayHaveChanged(const std::string& before, bool inputBefore, RouteChangeReason reason,
                             bool deviceChanged = false);
    // A property read: the call is recorded (and may be scripted to fail); the session must be initialised.
    template <class T, class Read>
    OSStatus readProperty(const char* call, T& out, Read read) {
        if (OSStatus s = script_.enter(call)) return s;
        std::lock_guard lock(m_);
        if (!initialized_) return kSessionNotInitialized;
        out = read();
        return kNoErr;
    }

    CallScript script_;
    mutable std::mutex m_;
    bool initialized_ = false;
    bool active_ = false;
    bool interrupted_ = false;
    AudioCategory category_ = AudioCategory::SoloAmbient;
    RouteOverride override_ = RouteOverride::None;
    HeadsetKind headset_ = HeadsetKind::None;
    std::string headsetRouteName_;
    bool otherAudio_ = false;
    bool gainSettable_ = true;
    bool builtInMic_ = true;
    float inputGain_ = 0.5f;
    RecordPermission permission_ = RecordPermission::Undetermined;
    bool userGrants_ = true;
    InterruptionListener interruption_;
    fnd::Thread interruptionThread_;
    std::vector<Listener> listeners_;
    fnd::Thread notifyThread_;
};

const char* toString(AudioCategory category);

}  // namespace dev
