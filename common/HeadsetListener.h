#pragma once
// Watches the audio route for a device in the headset socket (the audio-jack card readers) and tells one
// delegate when one is plugged in or pulled out, setting first the output volume the reader draws its
// power from: full while plugged, low after pull-out.
#include <memory>

#include "platform/device/AudioSession.h"
#include "platform/foundation/Object.h"

class HeadsetListenerDelegate {
public:
    virtual ~HeadsetListenerDelegate() = default;
    // Yes when a device was plugged into the headset socket, no when one was pulled out.
    virtual void headsetListenerPlugIn(bool pluggedIn) = 0;
};

class HeadsetListener : public fnd::Object {
public:
    static std::shared_ptr<HeadsetListener> sharedHeadsetListener();

    // Whether headphones or a headset are on the current audio route (any thread).
    static bool hasHeadphone();
    // The route test of iOS 7 and later behind hasHeadphone.
    static bool isHeadsetPluggedIn();

    // The delegate is not owned.
    void setDelegate(std::weak_ptr<HeadsetListenerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<HeadsetListenerDelegate> delegate() const { return delegate_.lock(); }
    float defaultMaxVolume() const { return defaultMaxVolume_; }
    void setDefaultMaxVolume(float volume) { defaultMaxVolume_ = volume; }
    float defaultMinVolume() const { return defaultMinVolume_; }
    void setDefaultMinVolume(float volume) { defaultMinVolume_ = volume; }

    // The route-change handler: plug-in and pull-out set the volume, then report; other reasons do nothing.
    void audioRouteChangeListenerCallback(const dev::SessionEvent& event);

protected:
    void init() override;

private:
    std::weak_ptr<HeadsetListenerDelegate> delegate_;
    float defaultMaxVolume_ = 1.0f;
    float defaultMinVolume_ = 0.3f;
};
