/*
 * Exercises the shared audio session against simulated hardware: statuses before and after
 * initialisation, scripted failures, routes that follow the headset jack and the category,
 * interruptions, a media server reset, and the permission, volume and player simulators. Session
 * events are not delivered inside the call that causes them; they are queued to a listener thread,
 * so a test has to run the world until idle before it looks at what arrived. Scripted failures are
 * armed by call name and used up by later calls, so the order of calls within a test matters.
 */
#include "platform/device/AudioSession.h"

#include <gtest/gtest.h>

#include "platform/device/AudioHardware.h"
#include "platform/device/MediaPlayer.h"
#include "platform/device/SystemVolume.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"

namespace dev {
namespace {

using ::fnd::testing::world;

// Occupies the jack for tests that look at routes and not at sound: what the phone plays is
// dropped, and its input is filled with zeros, so no sample depends on what the buffer held
// before.
struct NullEndpoint : AudioEndpoint {
    void phoneOutput(const AudioBlock&, std::span<const int16_t>) noexcept override {}
    void phoneInput(const AudioBlock&, std::span<int16_t> out) noexcept override {
        for (auto& s : out) s = 0;
    }
};

// The thread name is taken inside the callback, so it shows where the event was really delivered
// and not where it was raised.
struct Heard {
    std::string thread;
    SessionEvent event;
};

// The tests share one session object, yet each expects its first initialize to return kNoErr,
// while a second one answers kSessionAlreadyInitialized. They therefore rely on every test
// starting with an uninitialised session.
class AudioSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<AudioSession> session = AudioSession::shared();
    fnd::Thread listenerThread = fnd::Thread::startWithRunLoop("listener");
    // Grows with each delivered event. A test either clears it before a step or counts on from the
    // earlier entries.
    std::vector<Heard> heard;

    // The fixture's address is the client key, and removePropertyListener needs the same key
    // later. ASSERT_EQ leaves only this helper when it fails; the calling test carries on.
    void listen(SessionProperty property) {
        ASSERT_EQ(session->addPropertyListener(
                      property, this,
                      [this](const SessionEvent& e) { heard.push_back({fnd::Thread::current().name(), e}); },
                      listenerThread),
                  kNoErr);
    }
};

TEST_F(AudioSessionTest, CallsBeforeInitialisationFailAndASecondInitialisationSaysSo) {
    std::string route;
    bool flag;
    EXPECT_EQ(session->setCategory(AudioCategory::PlayAndRecord), kSessionNotInitialized);
    EXPECT_EQ(session->setActive(true), kSessionNotInitialized);
    EXPECT_EQ(session->getRouteName(route), kSessionNotInitialized);
    EXPECT_EQ(session->getInputAvailable(flag), kSessionNotInitialized);
    EXPECT_EQ(session->initialize(nullptr), kNoErr);
    EXPECT_EQ(session->initialize(nullptr), kSessionAlreadyInitialized);
    EXPECT_EQ(session->setCategory(AudioCategory::PlayAndRecord), kNoErr);
    EXPECT_EQ(session->setActive(true), kNoErr);
    EXPECT_TRUE(session->isActive());
    // The script logs refused calls too: the four made too early and the second initialize are all
    // listed, in call order. isActive leaves no entry.
    EXPECT_EQ(session->script().calls("session."),
              (std::vector<std::string>{"session.setCategory", "session.setActive", "session.getRouteName",
                                        "session.getInputAvailable", "session.initialize", "session.initialize",
                                        "session.setCategory", "session.setActive"}));
}

TEST_F(AudioSessionTest, ScriptedFailuresAnswerTheirStatusAndChangeNothing) {
    ASSERT_EQ(session->initialize(nullptr), kNoErr);
    // Each row names the scripted call, the status to inject and a lambda that makes the call, so
    // that the same call can be repeated once the failure is used up.
    struct Case {
        const char* call;
        OSStatus status;
        std::function<OSStatus()> make;
    } cases[] = {
        {"session.setCategory", kSessionIncompatibleCategory, [&] { return session->setCategory(AudioCategory::MediaPlayback); }},
        {"session.setActive", kSessionNotActive, [&] { return session->setActive(true); }},
        {"session.getRouteName", kSessionUnspecifiedError, [&] { std::string r; return session->getRouteName(r); }},
        {"session.getInputAvailable", kServicesNoHardware, [&] { bool b; return session->getInputAvailable(b); }},
        {"session.getOtherAudioIsPlaying", kSessionBadPropertySize, [&] { bool b; return session->getOtherAudioIsPlaying(b); }},
        {"session.setInputGain", kSessionUnsupportedProperty, [&] { return session->setInputGain(1.0f); }},
        {"session.addListener.routeChange", kSessionInitializationError,
         [&] { return session->addPropertyListener(SessionProperty::AudioRouteChange, this, [](const SessionEvent&) {}); }},
    };
    for (auto& c : cases) {
        // Without a count the failure is armed for a single call: the first make() gets the
        // scripted status and the second reaches the session and succeeds.
        session->script().fail(c.call, c.status);
        EXPECT_EQ(c.make(), c.status) << c.call;
        EXPECT_EQ(c.make(), kNoErr) << c.call << ": fails once only";
    }
    // The second, successful call of each row has run by now, so the category is the one that row
    // asked for.
    EXPECT_EQ(session->category(), AudioCategory::MediaPlayback);
    EXPECT_FLOAT_EQ(session->inputGain(), 1.0f);

    // The third argument is how many calls fail and the fourth how many pass first. With -1 and 1,
    // the first setActive succeeds and both later ones fail, so the failure is not used up after
    // one call.
    session->script().fail("session.setActive", kSessionNoCategorySet, -1, 1);
    EXPECT_EQ(session->setActive(false), kNoErr) << "skipped";
    EXPECT_EQ(session->setActive(false), kSessionNoCategorySet);
    EXPECT_EQ(session->setActive(false), kSessionNoCategorySet);
}

TEST_F(AudioSessionTest, PlugAndUnplugChangeTheRouteAndReachListenersOnTheirThread) {
    ASSERT_EQ(session->initialize(nullptr), kNoErr);
    // Set before listening, so that a route change caused by this call cannot be counted as the
    // first step's event.
    ASSERT_EQ(session->setCategory(AudioCategory::PlayAndRecord), kNoErr);
    listen(SessionProperty::AudioRouteChange);
    auto hardware = AudioHardware::shared();
    auto endpoint = std::make_shared<NullEndpoint>();

    // The rows form a chain: each one's previous route is the route the row before it left behind,
    // so they cannot be reordered on their own. The flag given to plugHeadset says whether the
    // headset has a microphone, which decides between HeadsetInOut and Headphone.
    struct Step {
        std::function<void()> act;
        const char* route;
        RouteChangeReason reason;
        const char* previous;
    } steps[] = {
        {[&] { hardware->plugHeadset(endpoint, true); }, "HeadsetInOut", RouteChangeReason::NewDeviceAvailable,
         "ReceiverAndMicrophone"},
        {[&] { hardware->unplugHeadset(); }, "ReceiverAndMicrophone", RouteChangeReason::OldDeviceUnavailable,
         "HeadsetInOut"},
        {[&] { hardware->plugHeadset(endpoint, false); }, "Headphone", RouteChangeReason::NewDeviceAvailable,
         "ReceiverAndMicrophone"},
        {[&] { hardware->unplugHeadset(); }, "ReceiverAndMicrophone", RouteChangeReason::OldDeviceUnavailable,
         "Headphone"},
        {[&] { session->setCategory(AudioCategory::MediaPlayback); }, "Speaker", RouteChangeReason::CategoryChange,
         "ReceiverAndMicrophone"},
    };
    for (auto& s : steps) {
        heard.clear();
        s.act();
        EXPECT_TRUE(heard.empty()) << "delivered on the listener's thread, not inline";
        world().runUntilIdle();
        // Exactly one event per step: a duplicate would fail here just as a missing one would.
        // ASSERT also guards the heard[0] accesses below.
        ASSERT_EQ(heard.size(), 1u) << s.route;
        EXPECT_EQ(heard[0].thread, "listener");
        EXPECT_EQ(heard[0].event.reason, s.reason) << s.route;
        // The event carries only the route that was left; the new one is read from the session.
        EXPECT_EQ(heard[0].event.previousRoute, s.previous);
        EXPECT_EQ(session->routeName(), s.route);
    }
    std::string name;
    EXPECT_EQ(session->getRouteName(name), kNoErr);
    EXPECT_EQ(name, "Speaker");

    ASSERT_EQ(session->removePropertyListener(SessionProperty::AudioRouteChange, this), kNoErr);
    // The last step left one event behind, which would hide whether the removed listener still
    // fires.
    heard.clear();
    hardware->plugHeadset(endpoint, true);
    world().runUntilIdle();
    EXPECT_TRUE(heard.empty());
}

TEST_F(AudioSessionTest, RouteDescriptionAndInputAvailabilityFollowTheJack) {
    ASSERT_EQ(session->initialize(nullptr), kNoErr);
    // With no built-in microphone the headset's is the only input, so availability changes with
    // every plug and unplug.
    session->setBuiltInMicrophone(false);
    listen(SessionProperty::AudioInputAvailable);
    // Starts as the opposite of the expected answer, so a call that returned kNoErr without
    // writing the result would be noticed.
    bool available = true;
    ASSERT_EQ(session->getInputAvailable(available), kNoErr);
    EXPECT_FALSE(available);

    AudioHardware::shared()->plugHeadset(std::make_shared<NullEndpoint>(), true);
    world().runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].event.inputAvailable);
    AudioRouteDescription route;
    ASSERT_EQ(session->getCurrentRoute(route), kNoErr);
    ASSERT_EQ(route.inputs.size(), 1u);
    EXPECT_EQ(route.inputs[0].portType, kPortHeadsetMicrophone);
    ASSERT_EQ(route.outputs.size(), 1u);
    EXPECT_EQ(route.outputs[0].portType, kPortHeadphones);

    AudioHardware::shared()->unplugHeadset();
    world().runUntilIdle();
    // The list was not cleared after plugging, so the unplug event is the second entry.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[1].event.inputAvailable);
    ASSERT_EQ(session->getCurrentRoute(route), kNoErr);
    EXPECT_TRUE(route.inputs.empty());
    EXPECT_EQ(route.outputs.at(0).portType, kPortBuiltInSpeaker);
}

TEST_F(AudioSessionTest, InterruptionsAndMediaServerResetsReachTheChosenThreads) {
    std::vector<std::pair<std::string, InterruptionState>> interruptions;
    // The interruption callback gets its own thread here, separately from the property listeners,
    // which name theirs when they are added.
    ASSERT_EQ(session->initialize(
                  [&](InterruptionState s) { interruptions.push_back({fnd::Thread::current().name(), s}); },
                  listenerThread),
              kNoErr);
    ASSERT_EQ(session->setActive(true), kNoErr);
    listen(SessionProperty::ServerDied);

    session->beginInterruption();
    // Deactivation takes effect at once, before the world has run; only the callback waits for the
    // listener thread.
    EXPECT_FALSE(session->isActive());
    session->beginInterruption();  // already interrupted: nothing new
    world().runUntilIdle();
    session->endInterruption();
    world().runUntilIdle();
    // Three calls give two callbacks, because the repeated begin adds none.
    ASSERT_EQ(interruptions.size(), 2u);
    EXPECT_EQ(interruptions[0], std::make_pair(std::string("listener"), InterruptionState::Begin));
    EXPECT_EQ(interruptions[1], std::make_pair(std::string("listener"), InterruptionState::End));

    session->resetMediaServer();
    world().runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].event.property, SessionProperty::ServerDied);
    // A reset also takes the session back to uninitialised, which is why the next initialize
    // returns kNoErr and not kSessionAlreadyInitialized.
    EXPECT_FALSE(session->isInitialized());
    EXPECT_EQ(session->initialize(nullptr), kNoErr) << "the session is set up afresh after a reset";
}

TEST_F(AudioSessionTest, QueriesRecordPermissionVolumeAndPlayer) {
    ASSERT_EQ(session->initialize(nullptr), kNoErr);
    bool other = true;
    ASSERT_EQ(session->getOtherAudioIsPlaying(other), kNoErr);
    EXPECT_FALSE(other);
    session->setOtherAudioPlaying(true);
    ASSERT_EQ(session->getOtherAudioIsPlaying(other), kNoErr);
    EXPECT_TRUE(other);

    session->setInputGainSettable(false);
    bool gain = true;
    ASSERT_EQ(session->getInputGainAvailable(gain), kNoErr);
    EXPECT_FALSE(gain);
    // The setter is refused by the session's own state here, with no scripted failure involved.
    EXPECT_EQ(session->setInputGain(1.0f), kSessionUnsupportedProperty);

    EXPECT_EQ(session->recordPermission(), RecordPermission::Undetermined);
    session->setUserRecordAnswer(false);
    std::vector<bool> answers;
    session->requestRecordPermission([&](bool g) { answers.push_back(g); });
    session->setUserRecordAnswer(true);
    session->requestRecordPermission([&](bool g) { answers.push_back(g); });
    // The world has not been run since the requests, so both callbacks must have been called from
    // inside requestRecordPermission. The first request fixed the answer as false; changing the
    // user's answer to true afterwards has no effect on the second.
    EXPECT_EQ(answers, (std::vector<bool>{false, false})) << "the first answer sticks";
    EXPECT_EQ(session->recordPermission(), RecordPermission::Denied);

    auto volume = SystemVolume::shared();
    volume->setVolume(0.85f);
    volume->setVolume(1.5f);
    EXPECT_FLOAT_EQ(volume->volume(), 1.0f);
    // The history holds the value after limiting: the request for 1.5 is recorded as 1.0.
    EXPECT_EQ(volume->sets(), (std::vector<float>{0.85f, 1.0f}));

    MediaPlayer::shared()->play("/nonexistent/recoversound.mp3");
    // A play request for a file that cannot be opened is still recorded, marked as not opened.
    ASSERT_EQ(MediaPlayer::shared()->plays().size(), 1u);
    EXPECT_FALSE(MediaPlayer::shared()->plays()[0].opened);
}

}  // namespace
}  // namespace dev
