#pragma once
// The phone's audio for an audio-jack reader: sets the audio session up for playback and recording,
// follows interruptions, decides whether a reader (a headset with microphone) is plugged in, drives the
// system volume to the level the reader needs while the system volume indicator is kept hidden, and
// reports each of these as an audio event code to the observers of
// "KvoKeyPath_AudioSessionAndRouteChange_AE" (synchronously, on the thread that raises it, once per raise).
//
// The plug poll and the volume timer run on the run loop of the thread that started them. The audio
// session's listeners are delivered on the thread that set the session up.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/device/AudioTypes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Observable.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"

namespace fnd {
class Timer;
}
namespace dev {
class VolumeView;
enum class SessionProperty;
}

namespace zenta {

inline constexpr char KvoKeyPath_AudioSessionAndRouteChange_AE[] = "KvoKeyPath_AudioSessionAndRouteChange_AE";

enum AE1_AudioEventCode : int {
    AE1_AudioEvent_SessionSetupFailed = 6,
    AE1_AudioEvent_ActivationFailed = 7,
    AE1_AudioEvent_DeactivationFailed = 8,
    AE1_AudioEvent_InterruptionBeganDeactivated = 101,
    AE1_AudioEvent_InterruptionEnded = 102,
    AE1_AudioEvent_InterruptionBegan = 103,
    AE1_AudioEvent_RouteFailedOrHeadphone = 202,
    AE1_AudioEvent_DevicePlugged = 401,
    AE1_AudioEvent_DeviceUnplugged = 402,
    AE1_AudioEvent_ActivationFailedOtherAudio = 501,
};

// Route codes of the last route read.
enum AE1_AudioRouteType : int {
    AE1_Route_Unknown = 0,
    AE1_Route_HeadsetInOut = 1,
    AE1_Route_Receiver = 2,
    AE1_Route_ReceiverAndMicrophone = 3,
    AE1_Route_SpeakerAndMicrophone = 4,
    AE1_Route_HeadphonesAndMicrophone = 5,
    AE1_Route_Speaker = 6,
};

// State shared by every audio controller of the process (one per test world).
struct AE1_AudioProcessState {
    std::atomic<bool> magRecorderHasAudioSessionInitialized{false};
    std::atomic<bool> noAudioInputAvailable{false};
    std::atomic<int> myAudioRouteType{AE1_Route_Unknown};

    static AE1_AudioProcessState& shared();
};

// A failed route or input query: what was asked (at most 255 characters) and the status.
struct AE1_CAXException {
    AE1_CAXException(std::string_view operation, dev::OSStatus status);
    std::string mOperation;
    dev::OSStatus mError;
};

class AE1_AudioController : public fnd::Object {
public:
    AE1_AudioController();
    ~AE1_AudioController() override;
    AE1_AudioController(const AE1_AudioController&) = delete;
    AE1_AudioController& operator=(const AE1_AudioController&) = delete;

    // Observers of KvoKeyPath_AudioSessionAndRouteChange_AE.
    fnd::KeyValueObservers observers;

    void setupAudioSession();
    // False on failure, after raising 501 (other audio playing) or 7.
    bool activateAudioSession();
    // False on failure, after logging the status by name and raising 8.
    bool deactivateAudioSession();
    void removePropertyListener();

    // The route is a headset with microphone and input is available.
    bool IsHeadSetPluggedIn();
    // Route check that counts consecutive "Headphone" routes (9 raise 202).
    bool isDevicePresent();
    void setDetectDeviceChange(bool detect);
    bool IsOtherAudioIsPlaying();
    bool isAllowMicrophoneUsage();

    void setupAudioVolume(double volume) { requiredAudioVolume_.store(volume); }
    void startPollingUpdateAudioVolume();
    void stopPollingUpdateAudioVolume(std::string_view callerTag = {});
    void toggleSystemVolumePopup(bool hide);
    void hideSystemVolumePopup();
    void showSystemVolumePopup();
    void removeVolumeView();
    void updateAudioVolume(double volume);
    void restoreAudioVolume(double volume);
    void updateSystemVolume(float volume);
    void enablePollingVolumeInBackground(bool enable) { pollingVolumeInBackground_.store(enable); }
    void enableRestoreVolumeInBackground(bool enable) { restoreVolumeInBackground_.store(enable); }

    std::string getAudioEngineVersion() const { return "1168"; }
    int objAudioEventCode() const { return objAudioEventCode_.load(); }
    void TriggerKvo_AudioEventWithEventCode(int code);
    void TriggerKvo_AudioEvent();

    // The plug poll: every 0.1 s while detection is on.
    void startPollingDetectDevice();
    void stopPollingDetectDevice();
    void pollingDetectDevice();

    // The route code read now (0 on failure), and 1 when no input is available (or the query failed).
    int CheckAudioRouteType();
    int CheckAudioInputAvailable();

    static void ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();

    bool isDevicePlugged() const { return isDevicePlugged_.load(); }
    bool isControllingAudioVol() const { return isControllingAudioVol_.load(); }
    bool isAudioBeingInterrupted() const { return isAudioBeingInterrupted_.load(); }
    double originalVolumeHeadset() const { return originalVol_headset_.load(); }
    bool isPollingVolume() const;
    const dev::VolumeView& volumeView() const { return *objMPVolumeView_; }

private:
    void interruption(bool began);
    // Logs a set-up failure and raises 6.
    void setupFailed(std::string_view message);
    bool addListener(dev::SessionProperty property, std::atomic<bool>& installed, const char* failureText);
    void restartPollingDetectDevice();

    std::atomic<int> objAudioEventCode_{0};
    std::atomic<bool> isAddedListener_AudioRouteChange_{false};
    std::atomic<bool> isAddedListener_AudioInputAvailable_{false};
    std::atomic<bool> isAddedListener_ServerDied_{false};
    std::atomic<bool> isAudioBeingInterrupted_{false};
    std::atomic<double> originalVol_headset_{-1.0};
    std::unique_ptr<dev::VolumeView> objMPVolumeView_;
    std::atomic<bool> detectDeviceChange_{false};
    std::atomic<bool> PollingDetect_isEnablePolling_{false};
    std::atomic<bool> isDevicePlugged_{false};
    std::atomic<bool> isControllingAudioVol_{false};
    std::atomic<int> PollingDetect_wrongRouteCount_Headphone_{0};
    std::atomic<double> requiredAudioVolume_{0};
    std::atomic<bool> pollingVolumeInBackground_{false};
    std::atomic<bool> restoreVolumeInBackground_{false};

    mutable fnd::Mutex lock_;
    std::shared_ptr<fnd::Timer> volPollingTimer_;  // under lock_
    fnd::Thread pollThread_;                       // where the plug poll was last scheduled; under lock_
};

// Revives the media server by playing a short sound written to the temporary directory.
class AE1_Recoverwav {
public:
    static constexpr size_t kWrittenBytes = 132;
    static std::string path();
    // Creates the file exclusively with the sound's first kWrittenBytes bytes; false when it exists or
    // cannot be written.
    static bool CreateRecoverWavInTemp();
    static void DeleteRecoverWavInTemp();
    static void TryRecover();
};

}  // namespace zenta
