/*
 * Checks how the listener turns audio route changes into a volume and a report to its delegate. A
 * simulated jack, or a hand-made event passed straight to the callback, supplies the change; the
 * listener sets the system volume first and then tells the delegate. The listener is a shared
 * instance, so each test sets the delegate it needs before raising events. The last test reads the
 * route directly and needs no delegate.
 */
#include "common/HeadsetListener.h"

#include <gtest/gtest.h>

#include "platform/device/AudioSession.h"
#include "platform/device/SystemVolume.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/audio/Jack.h"

namespace {

using fnd::testing::world;

// Records each report with the volume in force when it arrived and whether it came on the main thread.
struct RecordingDelegate : fnd::Object, HeadsetListenerDelegate {
    struct Report {
        bool pluggedIn;
        float volume;
        bool onMain;
    };
    std::vector<Report> reports;
    void headsetListenerPlugIn(bool pluggedIn) override {
        // The volume is read at the moment of the report, because reading it after the run could
        // not show which of the two came first.
        reports.push_back({pluggedIn, dev::SystemVolume::shared()->volume(), fnd::isMainThread()});
    }
};

// A peer is needed to plug the jack, but its sound is irrelevant. It still fills the output with
// zeros, since the buffer it is handed has to hold defined samples.
struct SilentReader : sim::JackPeer {
    void hear(std::span<const int16_t>, const dev::AudioBlock&) noexcept override {}
    void speak(std::span<int16_t> out, const dev::AudioBlock&) noexcept override { std::fill(out.begin(), out.end(), 0); }
};

class HeadsetListenerTest : public ::testing::Test {
protected:
    std::shared_ptr<HeadsetListener> listener = HeadsetListener::sharedHeadsetListener();
    std::shared_ptr<RecordingDelegate> delegate = fnd::make<RecordingDelegate>();
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::vector<float> volumes() const { return dev::SystemVolume::shared()->sets(); }
};

TEST_F(HeadsetListenerTest, PlugAndPullSetTheVolumeFirstThenReportOnTheMainThread) {
    NEEDS_VIRTUAL_TIME();
    listener->setDelegate(delegate);
    jack->plug(std::make_shared<SilentReader>());
    // Lets the route change travel from the jack to the listener and on to the delegate before the
    // reports are counted.
    world().runUntilIdle();
    ASSERT_EQ(delegate->reports.size(), 1u);
    EXPECT_TRUE(delegate->reports[0].pluggedIn);
    EXPECT_FLOAT_EQ(delegate->reports[0].volume, 1.0f) << "the volume is set before the delegate hears";
    EXPECT_TRUE(delegate->reports[0].onMain);

    jack->unplug();
    world().runUntilIdle();
    ASSERT_EQ(delegate->reports.size(), 2u);
    EXPECT_FALSE(delegate->reports[1].pluggedIn);
    EXPECT_FLOAT_EQ(delegate->reports[1].volume, 0.3f);
    EXPECT_TRUE(delegate->reports[1].onMain);
    // Compares the whole history of volume settings, so an extra one between plugging and pulling
    // would fail as well.
    EXPECT_EQ(volumes(), (std::vector<float>{1.0f, 0.3f}));
}

TEST_F(HeadsetListenerTest, OtherReasonsNeitherSetTheVolumeNorReport) {
    listener->setDelegate(delegate);
    struct Case {
        dev::RouteChangeReason reason;
        size_t reports;
    };
    const Case cases[] = {{dev::RouteChangeReason::CategoryChange, 0}, {dev::RouteChangeReason::Override, 0},
                          {dev::RouteChangeReason::Unknown, 0}, {dev::RouteChangeReason::NewDeviceAvailable, 1}};
    for (const auto& c : cases) {
        delegate->reports.clear();
        // The history of settings keeps growing across the cases, so each case looks at the
        // difference. The volume and the report go together: both happen once for a new device and
        // not at all for the other reasons.
        const size_t setsBefore = volumes().size();
        dev::SessionEvent event;
        event.reason = c.reason;
        listener->audioRouteChangeListenerCallback(event);
        EXPECT_EQ(delegate->reports.size(), c.reports) << int(c.reason);
        EXPECT_EQ(volumes().size() - setsBefore, c.reports) << int(c.reason);
    }
    // A category change made by a reader library after initialising the session reaches the listener too.
    auto session = dev::AudioSession::shared();
    // The session has to be initialised before its category is set, and the change then goes
    // through the session instead of a direct call to the callback.
    ASSERT_EQ(session->initialize(nullptr), dev::kNoErr);
    delegate->reports.clear();
    ASSERT_EQ(session->setCategory(dev::AudioCategory::PlayAndRecord), dev::kNoErr);
    world().runUntilIdle();
    EXPECT_TRUE(delegate->reports.empty());
}

TEST_F(HeadsetListenerTest, VolumesFollowTheSettingsAndAreSetWithoutADelegate) {
    {
        // The delegate is destroyed at the end of this block while still set. The listener must
        // not keep it alive or call it afterwards, yet the volume still has to change.
        auto gone = fnd::make<RecordingDelegate>();
        listener->setDelegate(gone);
    }
    listener->setDefaultMaxVolume(0.8f);
    dev::SessionEvent plug;
    plug.reason = dev::RouteChangeReason::NewDeviceAvailable;
    listener->audioRouteChangeListenerCallback(plug);
    dev::SessionEvent pull;
    pull.reason = dev::RouteChangeReason::OldDeviceUnavailable;
    listener->audioRouteChangeListenerCallback(pull);
    listener->setDelegate({});
    listener->audioRouteChangeListenerCallback(plug);
    // Plug, pull and plug again. Only the maximum was changed, to 0.8, so the pull still uses 0.3,
    // and the last plug sets the volume with the delegate explicitly cleared.
    EXPECT_EQ(volumes(), (std::vector<float>{0.8f, 0.3f, 0.8f}));
}

TEST_F(HeadsetListenerTest, HasHeadphoneReadsTheRouteByTheSystemVersion) {
    auto session = dev::AudioSession::shared();
    ASSERT_EQ(session->initialize(nullptr), dev::kNoErr);
    struct Case {
        const char* system;
        dev::HeadsetKind headset;
        bool expected;
    };
    // The versions cover two ways of reading the route, by name in the 6.1 rows. Those need two
    // headset kinds, because the names differ and matching one of them alone would miss the other.
    const Case cases[] = {
        {"7.1", dev::HeadsetKind::None, false},
        {"7.1", dev::HeadsetKind::Headphones, true},
        {"8.0", dev::HeadsetKind::HeadsetWithMicrophone, true},
        {"6.1", dev::HeadsetKind::None, false},
        {"6.1", dev::HeadsetKind::Headphones, true},        // "Headphone"
        {"6.1", dev::HeadsetKind::HeadsetWithMicrophone, true},  // "HeadsetInOut"
    };
    for (const auto& c : cases) {
        // Version and headset are both set anew for each row, so no row depends on the one before
        // it.
        fnd::DeviceInfo::setSystemVersion(c.system);
        session->setHeadset(c.headset);
        EXPECT_EQ(HeadsetListener::hasHeadphone(), c.expected) << c.system << " " << int(c.headset);
    }
}

}  // namespace
