#include "common/HeadsetListener.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/device/SystemVolume.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Screen.h"

std::shared_ptr<HeadsetListener> HeadsetListener::sharedHeadsetListener() {
    return fnd::Shared<HeadsetListener>::instance();
}

void HeadsetListener::init() {
    auto session = dev::AudioSession::shared();
    // A failure here leaves the volumes and the watcher as they are: the reader libraries set the category
    // they need when they start.
    (void)session->setCategory(dev::AudioCategory::MediaPlayback);
    // Delivered on the main thread: the delegate (the reader facade) dismisses screens from its handler.
    std::weak_ptr<HeadsetListener> self = weakSelf<HeadsetListener>();
    session->observeRouteChanges(
        this,
        [self](const dev::SessionEvent& event) {
            if (auto listener = self.lock()) listener->audioRouteChangeListenerCallback(event);
        },
        fnd::Thread::main());
}

void HeadsetListener::audioRouteChangeListenerCallback(const dev::SessionEvent& event) {
    if (event.property != dev::SessionProperty::AudioRouteChange) return;
    bool pluggedIn;
    switch (event.reason) {
        case dev::RouteChangeReason::NewDeviceAvailable: pluggedIn = true; break;
        case dev::RouteChangeReason::OldDeviceUnavailable: pluggedIn = false; break;
        default: return;
    }
    // The volume comes first, so the detection the delegate starts already runs at full volume.
    dev::SystemVolume::shared()->setVolume(pluggedIn ? defaultMaxVolume_ : defaultMinVolume_);
    if (auto delegate = delegate_.lock()) delegate->headsetListenerPlugIn(pluggedIn);
}

bool HeadsetListener::hasHeadphone() {
    if (ui::Device::systemVersionNumber() >= 7.0) return isHeadsetPluggedIn();
    std::string route;
    if (dev::AudioSession::shared()->getRouteName(route) != dev::kNoErr) return false;
    constexpr std::array<std::string_view, 4> kHeadsetRoutes{"Headphone", "Headset", "HeadsetInOut",
                                                            "HeadphonesAndMicrophone"};
    return std::find(kHeadsetRoutes.begin(), kHeadsetRoutes.end(), route) != kHeadsetRoutes.end();
}

bool HeadsetListener::isHeadsetPluggedIn() {
    dev::AudioRouteDescription route;
    if (dev::AudioSession::shared()->getCurrentRoute(route) != dev::kNoErr) return false;
    return std::any_of(route.outputs.begin(), route.outputs.end(), [](const dev::AudioPort& port) {
        return port.portType == dev::kPortHeadphones || port.portType == dev::kPortHeadsetMicrophone;
    });
}
