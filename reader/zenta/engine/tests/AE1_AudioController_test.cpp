/*
 * Exercises the audio controller against a simulated headset jack, audio session and system
 * volume. The fixture records the event code at each change notification, and the tests compare
 * the recorded list after plugging something in, arming a failure for a named session call, or
 * moving the test clock forward. Session set-up state is shared by the whole process, so some
 * tests reset it or check that it was cleared. The last test covers the helper that writes, plays
 * and deletes a short sound file to force a new session set-up.
 */
#include "reader/zenta/engine/AE1_AudioController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device/AudioSession.h"
#include "platform/device/MediaPlayer.h"
#include "platform/device/SystemVolume.h"
#include "platform/device/VolumeView.h"
#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/audio/Jack.h"

namespace zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;

// Long enough for one plug poll to fall due and run, the latency allowance included, so advancing
// by n × kPlugPoll is meant to give n polls.
constexpr fnd::Duration kPlugPoll = 100ms + fnd::kDeadlineLatency;

// Stands for an accessory that ignores what is played to it and answers with zero samples, for
// tests that need something in the jack but no signal.
struct SilentPeer : sim::JackPeer {
    void hear(std::span<const int16_t>, const dev::AudioBlock&) noexcept override {}
    void speak(std::span<int16_t> out, const dev::AudioBlock&) noexcept override { std::fill(out.begin(), out.end(), 0); }
};

class AE1_AudioControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<dev::AudioSession> session = dev::AudioSession::shared();
    std::shared_ptr<dev::SystemVolume> volume = dev::SystemVolume::shared();
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<AE1_AudioController> controller = make();
    std::vector<int> events;
    fnd::LogCapture log;

    std::shared_ptr<AE1_AudioController> make() {
        auto c = fnd::make<AE1_AudioController>();
        // The observer captures a raw pointer. A shared pointer held in the controller's own
        // observer list would keep the controller alive, and tests that destroy it would no longer
        // do so.
        c->observers.addObserver(this, KvoKeyPath_AudioSessionAndRouteChange_AE, [this, raw = c.get()](const fnd::KeyValueChange& change) {
            // Notifications marked prior are skipped, so a change is recorded once and with the
            // code read after it.
            if (!change.prior) events.push_back(raw->objAudioEventCode());
        });
        return c;
    }
    // The two plug helpers differ only in the last argument; the tests expect the first to count
    // as a reader and the second as headphones.
    void plugReader() { jack->plug(std::make_shared<SilentPeer>(), {}, true); }
    void plugHeadphones() { jack->plug(std::make_shared<SilentPeer>(), {}, false); }
    // Empties the list as it returns it, so each expectation covers only the events since the
    // previous call.
    std::vector<int> takeEvents() { return std::exchange(events, {}); }
};

TEST_F(AE1_AudioControllerTest, SetUpPreparesThePlayAndRecordSession) {
    plugReader();
    controller->setupAudioSession();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(AE1_AudioProcessState::shared().magRecorderHasAudioSessionInitialized);
    EXPECT_EQ(session->category(), dev::AudioCategory::PlayAndRecord);
    EXPECT_FLOAT_EQ(session->inputGain(), 1.0f);
    EXPECT_EQ(AE1_AudioProcessState::shared().myAudioRouteType, AE1_Route_HeadsetInOut);
    EXPECT_TRUE(controller->isDevicePlugged());
    EXPECT_EQ(session->script().count("session.addListener.serverDied"), 1u);

    // Twice: the session is not initialised again, the listeners are added again.
    controller->setupAudioSession();
    EXPECT_EQ(session->script().count("session.initialize"), 1u);
    EXPECT_EQ(session->script().count("session.addListener.serverDied"), 2u);
    EXPECT_EQ(session->script().count("session.addListener.inputAvailable"), 2u);

    // Gone with the controller.
    controller.reset();
    // With the controller destroyed, a listener left behind would still log the server's death.
    // Running until idle gives such a late callback its chance before the log is checked.
    session->resetMediaServer();
    world().runUntilIdle();
    EXPECT_FALSE(log.contains("Audi Server Died"));
}

TEST_F(AE1_AudioControllerTest, EachSetUpFailureRaisesSixAndStops) {
    // The rows follow the order of the set-up steps. Each step is made to fail in turn, and a
    // count of 0 for nextCall shows that set-up stopped there.
    struct Case {
        const char* call;
        const char* log;
        const char* nextCall;  // not made after the failure
    } cases[] = {
        {"session.initialize", "ERROR INITIALIZING AUDIO SESSION! -7", "session.setCategory"},
        {"session.setCategory", "couldn't set audio category!", "session.addListener.serverDied"},
        {"session.addListener.serverDied", "ERROR ADDING AUDIO SERVER DIED TO LISTENER! -7", "session.addListener.routeChange"},
        {"session.addListener.routeChange", "ERROR ADDING AUDIO SESSION PROP LISTENER! -7", "session.getRouteName"},
        {"session.getInputAvailable", "ERROR GETTING INPUT AVAILABILITY! -7", "session.addListener.inputAvailable"},
        {"session.addListener.inputAvailable", "ERROR ADDING AUDIO SESSION PROP LISTENER! -7", "session.getInputGainAvailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The initialised flag outlives a controller, so it is cleared for every row; otherwise a
        // new controller would skip session.initialize.
        AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
        auto fresh = make();
        session->script().clearRecords();
        session->script().fail(c.call, -7);
        // Two rows expect the same log text, so text left from an earlier row could make a later
        // one pass wrongly.
        log.clear();
        fresh->setupAudioSession();
        EXPECT_EQ(takeEvents(), std::vector<int>{AE1_AudioEvent_SessionSetupFailed});
        EXPECT_TRUE(log.contains(c.log));
        EXPECT_EQ(session->script().count(c.nextCall), 0u);
        if (std::string(c.call) == "session.getInputAvailable") {
            EXPECT_TRUE(AE1_AudioProcessState::shared().noAudioInputAvailable) << "a failed query counts as no input";
        }
    }
}

TEST_F(AE1_AudioControllerTest, ActivationAndDeactivationFailures) {
    controller->setupAudioSession();
    // A failure is armed before each call that should fail. The last activation, with none armed,
    // is expected to succeed. The two failures differ only in whether other audio is playing,
    // which selects the event code.
    session->script().fail("session.setActive", -1);
    EXPECT_FALSE(controller->activateAudioSession());
    session->setOtherAudioPlaying(true);
    session->script().fail("session.setActive", -1);
    EXPECT_FALSE(controller->activateAudioSession());
    EXPECT_EQ(takeEvents(), (std::vector<int>{AE1_AudioEvent_ActivationFailed, AE1_AudioEvent_ActivationFailedOtherAudio}));
    EXPECT_TRUE(controller->activateAudioSession());

    struct Case {
        dev::OSStatus status;
        const char* log;
    } cases[] = {
        {dev::kSessionNotInitialized, "AELog - kAudioSessionNotInitialized"},
        {dev::kSessionNotActive, "AELog - kAudioSessionNotActiveError"},
        {dev::kSessionIncompatibleCategory, "AELog - kAudioSessionIncompatibleCategory"},
        {dev::kSessionUnspecifiedError, "AELog - kAudioSessionUnspecifiedError"},
        {-12345, "AELog - Other audio error"},
    };
    for (const auto& c : cases) {
        session->script().fail("session.setActive", c.status);
        EXPECT_FALSE(controller->deactivateAudioSession());
        EXPECT_TRUE(log.contains(c.log)) << c.log;
        EXPECT_EQ(takeEvents(), std::vector<int>{AE1_AudioEvent_DeactivationFailed});
    }
    EXPECT_TRUE(controller->deactivateAudioSession());
    EXPECT_FALSE(session->isActive());
}

TEST_F(AE1_AudioControllerTest, InterruptionsDeactivateThenReactivate) {
    NEEDS_VIRTUAL_TIME();
    plugReader();
    controller->setupAudioSession();
    controller->activateAudioSession();
    controller->setDetectDeviceChange(true);
    // Both polls are running before the interruption, so the test can show that the volume poll
    // stops while the plug poll survives.
    controller->startPollingUpdateAudioVolume();

    session->beginInterruption();
    world().runUntilIdle();
    // Two events are expected, in this order: one for the interruption itself and one once the
    // session has been deactivated.
    EXPECT_EQ(takeEvents(), (std::vector<int>{AE1_AudioEvent_InterruptionBegan, AE1_AudioEvent_InterruptionBeganDeactivated}));
    EXPECT_TRUE(controller->isAudioBeingInterrupted());
    EXPECT_FALSE(session->isActive());
    EXPECT_FALSE(controller->isPollingVolume());

    session->endInterruption();
    world().runUntilIdle();
    EXPECT_EQ(takeEvents(), std::vector<int>{AE1_AudioEvent_InterruptionEnded});
    EXPECT_FALSE(controller->isAudioBeingInterrupted());
    EXPECT_TRUE(session->isActive());
    // The plug poll goes on: pulling the reader out is seen.
    jack->unplug();
    world().advance(kPlugPoll);
    EXPECT_EQ(takeEvents(), std::vector<int>{AE1_AudioEvent_DeviceUnplugged});
}

TEST_F(AE1_AudioControllerTest, PlugPollReportsReaderInAndOut) {
    NEEDS_VIRTUAL_TIME();
    controller->setupAudioSession();
    controller->setDetectDeviceChange(true);
    // Polls that find no change must stay silent; only a transition raises an event.
    world().advance(3 * kPlugPoll);
    EXPECT_TRUE(events.empty());

    plugReader();
    world().advance(kPlugPoll);
    EXPECT_EQ(takeEvents(), std::vector<int>{AE1_AudioEvent_DevicePlugged});
    EXPECT_TRUE(controller->IsHeadSetPluggedIn());

    controller->startPollingUpdateAudioVolume();
    jack->unplug();
    world().advance(kPlugPoll);
    EXPECT_EQ(takeEvents(), std::vector<int>{AE1_AudioEvent_DeviceUnplugged});
    EXPECT_FALSE(controller->isPollingVolume()) << "unplugging stops the volume timer";

    controller->setDetectDeviceChange(false);
    // With detection off, even a real change followed by ten poll intervals must raise nothing.
    plugReader();
    world().advance(10 * kPlugPoll);
    EXPECT_TRUE(events.empty());
}

TEST_F(AE1_AudioControllerTest, NineHeadphoneChecksRaiseRouteEventOnceThenCountAgain) {
    NEEDS_VIRTUAL_TIME();
    controller->setupAudioSession();
    controller->setDetectDeviceChange(true);
    plugHeadphones();
    EXPECT_FALSE(controller->IsHeadSetPluggedIn());
    // Eight polls stay below the limit and the ninth raises the event. The same 8 + 1 pattern is
    // repeated below to show that the count was reset and detection still runs.
    world().advance(8 * kPlugPoll);
    EXPECT_TRUE(events.empty());
    world().advance(kPlugPoll);
    EXPECT_EQ(takeEvents(), std::vector<int>{AE1_AudioEvent_RouteFailedOrHeadphone});
    EXPECT_FALSE(AE1_AudioProcessState::shared().magRecorderHasAudioSessionInitialized);
    world().advance(8 * kPlugPoll);
    EXPECT_TRUE(events.empty()) << "the count starts again from 0";
    world().advance(kPlugPoll);
    EXPECT_EQ(takeEvents(), std::vector<int>{AE1_AudioEvent_RouteFailedOrHeadphone});
    // The restarted poll and the poll's own next call fire together; the first cancels the second.
    world().advance(kPlugPoll);
    // Counts the scheduled polls by name. Two pending calls would mean that two poll chains run
    // side by side and headphones are counted twice as fast.
    size_t polls = 0;
    for (const auto& p : world().pending())
        if (p.call.name == "pollingDetectDevice") ++polls;
    EXPECT_EQ(polls, 1u);
}

TEST_F(AE1_AudioControllerTest, RouteReadFailureRaisesRouteEvent) {
    controller->setupAudioSession();
    session->script().fail("session.getRouteName", -9);
    EXPECT_FALSE(controller->isDevicePresent());
    EXPECT_TRUE(log.contains("Err_AR1: -9"));
    EXPECT_EQ(takeEvents(), std::vector<int>{AE1_AudioEvent_RouteFailedOrHeadphone});
    EXPECT_FALSE(AE1_AudioProcessState::shared().magRecorderHasAudioSessionInitialized);
    // The failure is armed again for the second reader of the route, which is expected to return
    // Unknown and write its own log text.
    session->script().fail("session.getRouteName", -9);
    EXPECT_EQ(controller->CheckAudioRouteType(), AE1_Route_Unknown);
    EXPECT_TRUE(log.contains("couldn't get new audio route"));
}

TEST_F(AE1_AudioControllerTest, VolumePollDrivesTheVolumeToTheRequiredTenth) {
    NEEDS_VIRTUAL_TIME();
    plugReader();
    controller->setupAudioSession();
    // This call is itself recorded in sets(), so a size of 1 below means that the controller has
    // written nothing.
    volume->setVolume(0.86f);
    controller->setupAudioVolume(0.85);
    controller->startPollingUpdateAudioVolume();
    world().advance(200ms + fnd::kDeadlineLatency);
    EXPECT_EQ(volume->sets().size(), 1u) << "0.85 and 0.86 are both 8 tenths";

    // 0.95 is 9 tenths against the current 8, so a write is now due. It is held back only by the
    // background state until polling there is allowed.
    controller->setupAudioVolume(0.95);
    fnd::setApplicationState(fnd::ApplicationState::Background);
    world().advance(200ms);
    EXPECT_EQ(volume->sets().size(), 1u) << "not while in background";
    controller->enablePollingVolumeInBackground(true);
    world().advance(200ms);
    ASSERT_EQ(volume->sets().size(), 2u);
    EXPECT_FLOAT_EQ(volume->volume(), 0.95f);

    jack->unplug();
    // 0.5 differs from the current 0.95, so only the empty jack can explain why no third write
    // follows.
    controller->setupAudioVolume(0.5);
    world().advance(400ms);
    EXPECT_EQ(volume->sets().size(), 2u) << "nothing plugged in";
    controller->stopPollingUpdateAudioVolume("test");
    EXPECT_FALSE(controller->isPollingVolume());
}

TEST_F(AE1_AudioControllerTest, HiddenIndicatorAndRestore) {
    NEEDS_VIRTUAL_TIME();
    for (const char* version : {"7.1", "9.0"}) {
        SCOPED_TRACE(version);
        fnd::DeviceInfo::setSystemVersion(version);
        auto c = make();
        plugReader();
        c->setupAudioSession();
        volume->setVolume(0.3f);
        // The system volume is shared by both rounds of the loop, so changes are counted from here
        // and not from zero.
        const size_t before = volume->changes().size();

        c->showSystemVolumePopup();
        EXPECT_FALSE(c->volumeView().isInFirstWindow()) << "nothing to show before a hide";
        c->toggleSystemVolumePopup(true);
        EXPECT_TRUE(c->isControllingAudioVol());
        EXPECT_TRUE(c->volumeView().isInFirstWindow());
        // The saved value is a float widened to double, so it is compared with 0.3f; the double
        // 0.3 differs by more than this comparison tolerates.
        EXPECT_DOUBLE_EQ(c->originalVolumeHeadset(), 0.3f);
        c->updateAudioVolume(0.9);
        c->toggleSystemVolumePopup(false);
        EXPECT_FALSE(c->isControllingAudioVol());
        EXPECT_EQ(c->volumeView().isInFirstWindow(), std::string(version) == "9.0") << "kept a second from 9.0 on";
        world().advance(1s + fnd::kDeadlineLatency);
        EXPECT_FALSE(c->volumeView().isInFirstWindow());

        const auto changes = volume->changes();
        // Two changes are expected: the move to 0.9 and the restore to 0.3, both with the
        // indicator hidden. The assertion stops the test before the indexing below can run past
        // the end.
        ASSERT_EQ(changes.size(), before + 2);
        EXPECT_FLOAT_EQ(changes[before].volume, 0.9f);
        EXPECT_FLOAT_EQ(changes[before + 1].volume, 0.3f);
        EXPECT_FALSE(changes[before].indicatorShown);
        EXPECT_FALSE(changes[before + 1].indicatorShown);
        // Empties the jack so that the next round starts as this one did.
        jack->unplug();
    }
}

TEST_F(AE1_AudioControllerTest, NoRestoreWithoutASavedVolume) {
    controller->setupAudioSession();
    volume->setVolume(0.3f);
    controller->hideSystemVolumePopup();  // nothing plugged in: the saved volume stays −1
    EXPECT_DOUBLE_EQ(controller->originalVolumeHeadset(), -1.0);
    plugReader();
    controller->showSystemVolumePopup();
    // The single entry is the test's own 0.3. Restoring the unsaved value would have added a
    // second.
    EXPECT_EQ(volume->sets().size(), 1u);
}

TEST_F(AE1_AudioControllerTest, MicrophonePermission) {
    // The refusing answer stays in force for the whole test, so the later true results come from
    // the system version and from the permission already granted.
    session->setUserRecordAnswer(false);
    EXPECT_FALSE(controller->isAllowMicrophoneUsage());
    fnd::DeviceInfo::setSystemVersion("6.1");
    EXPECT_TRUE(controller->isAllowMicrophoneUsage()) << "no permission request before 7.0";
    fnd::DeviceInfo::setSystemVersion("7.1");
    session->setRecordPermission(dev::RecordPermission::Granted);
    EXPECT_TRUE(controller->isAllowMicrophoneUsage());
}

TEST_F(AE1_AudioControllerTest, EveryTriggerNotifies) {
    controller->TriggerKvo_AudioEventWithEventCode(401);
    // Without an argument the stored code is announced again. The second 401 shows that observers
    // are notified even when the value has not changed.
    controller->TriggerKvo_AudioEvent();
    EXPECT_EQ(takeEvents(), (std::vector<int>{401, 401}));
    EXPECT_EQ(controller->getAudioEngineVersion(), "1168");
}

TEST(AE1_Recoverwav, PlaysAShortSoundFromTmpAndForcesANewSessionSetUp) {
    // Set to true first, so that finding it false afterwards proves the recovery cleared it.
    AE1_AudioProcessState::shared().magRecorderHasAudioSessionInitialized = true;
    AE1_Recoverwav::TryRecover();
    const auto plays = dev::MediaPlayer::shared()->plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].path, fnd::Sandbox::tmp() + "/recoversound.mp3");
    EXPECT_TRUE(plays[0].opened);
    EXPECT_FALSE(std::filesystem::exists(plays[0].path)) << "deleted after use";
    EXPECT_FALSE(AE1_AudioProcessState::shared().magRecorderHasAudioSessionInitialized);

    ASSERT_TRUE(AE1_Recoverwav::CreateRecoverWavInTemp());
    EXPECT_EQ(std::filesystem::file_size(AE1_Recoverwav::path()), AE1_Recoverwav::kWrittenBytes);
    std::ifstream in(AE1_Recoverwav::path(), std::ios::binary);
    // get() returns an int from 0 to 255, so the byte compares equal to 0xFF whatever the sign of
    // char.
    EXPECT_EQ(in.get(), 0xFF);
    EXPECT_EQ(in.get(), 0xFB);
    EXPECT_FALSE(AE1_Recoverwav::CreateRecoverWavInTemp()) << "created exclusively";
    // The path must be free again, because symlink fails if the name exists.
    AE1_Recoverwav::DeleteRecoverWavInTemp();

    // A link planted in its place is not followed.
    const std::string target = fnd::Sandbox::tmp() + "/elsewhere";
    // The link points to a file that does not exist. If creation or recovery followed it, that
    // file would appear, which is what the checks on target look for.
    ASSERT_EQ(::symlink(target.c_str(), AE1_Recoverwav::path().c_str()), 0);
    EXPECT_FALSE(AE1_Recoverwav::CreateRecoverWavInTemp());
    EXPECT_FALSE(std::filesystem::exists(target));
    AE1_Recoverwav::TryRecover();
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace zenta
