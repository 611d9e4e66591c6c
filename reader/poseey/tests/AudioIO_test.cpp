// Playback and capture through the audio queues, and the audio glue above them, against a recording peer
// on the simulated jack.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/device/AudioSession.h"
#include "platform/device/AudioHardware.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/poseey/AudioIO.h"
#include "sim/audio/Jack.h"

namespace poseey {
namespace {

using namespace std::chrono_literals;
using ::fnd::testing::world;

// Keeps what the phone plays (block sizes and samples) and says a constant level.
struct RecordingPeer : sim::JackPeer {
    // Room is reserved up front and hear() drops whatever exceeds it, because a push_back that
    // grew a vector inside a queue callback would allocate and fail the check in TearDown.
    std::vector<int16_t> heard;
    std::vector<size_t> blocks;
    int16_t level = 16384;
    RecordingPeer() {
        heard.reserve(1 << 20);
        blocks.reserve(1 << 12);
    }
    void hear(std::span<const int16_t> s, const dev::AudioBlock&) noexcept override {
        if (blocks.size() < blocks.capacity()) blocks.push_back(s.size());
        for (int16_t x : s)
            if (heard.size() < heard.capacity()) heard.push_back(x);
    }
    void speak(std::span<int16_t> out, const dev::AudioBlock&) noexcept override {
        // The sign follows the index within the block: even samples are -level and odd ones
        // +level, so sample 1 of a block that starts with this pattern is +16384.
        for (size_t i = 0; i < out.size(); ++i) out[i] = i % 2 ? level : int16_t(-level);
    }
    size_t loud() const {
        // Counts non-zero samples, which leaves out the silence that pads a last buffer. It equals
        // the number of samples sent only if the signal itself contains no zero.
        return size_t(std::count_if(heard.begin(), heard.end(), [](int16_t x) { return x != 0; }));
    }
};

struct PlayerEvents : AQPlayerDelegate {
    std::vector<std::string> events;
    // Each entry holds both the event and the thread it arrived on, so one comparison checks order
    // and thread together.
    void playbackWillStart() override { events.push_back(std::string("start ") + (fnd::isMainThread() ? "main" : "other")); }
    void playbackDidStop() override { events.push_back(std::string("stop ") + (fnd::isMainThread() ? "main" : "other")); }
};

struct Blocks : AudioReadDelegate {
    std::vector<unsigned long> lengths;
    void readComplete(const int16_t*, unsigned long count) override { lengths.push_back(count); }
};

class AudioIOTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<RecordingPeer> peer = std::make_shared<RecordingPeer>();
    // Taken when the fixture is built; TearDown compares against it, so only allocations made
    // during this test count.
    uint64_t realtimeAllocations = fnd::realtimeAllocationCount();
    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        jack->plug(peer);
    }
    void TearDown() override {
        jack->unplug();
        EXPECT_EQ(fnd::realtimeAllocationCount(), realtimeAllocations) << "queue callbacks allocate nothing";
    }
    static std::vector<int16_t> ramp(size_t n) {
        std::vector<int16_t> s(n);
        // Starts at 1, so no sample looks like silence and a shifted or swapped buffer shows up in
        // a comparison. This holds up to n = 32767, the top of int16_t.
        std::iota(s.begin(), s.end(), int16_t(1));
        return s;
    }
};

TEST_F(AudioIOTest, PlayerPlaysInBuffersOf512AndReportsOnTheHostThread) {
    auto events = std::make_shared<PlayerEvents>();
    const auto samples = ramp(1408);
    AQPCMDataPlayer player(16000, 1, nullptr, 0, fnd::Thread::main(), events);
    ASSERT_EQ(player.Initialise(), 1);
    player.feedAudioData(samples.data(), uint32_t(samples.size()));
    EXPECT_EQ(player.Start(), 1);
    world().advance(1s);
    // 1408 samples are two full buffers and 384 samples of a third, which is filled up with 128
    // zeros: 3 x 512 = 1536 heard.
    EXPECT_EQ(peer->blocks, (std::vector<size_t>{512, 512, 512}));
    ASSERT_EQ(peer->heard.size(), 1536u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), peer->heard.begin()));
    EXPECT_TRUE(std::all_of(peer->heard.begin() + 1408, peer->heard.end(), [](int16_t x) { return x == 0; }))
        << "the last buffer ends in silence";
    EXPECT_FALSE(player.queue()->isRunning());
    EXPECT_EQ(events->events, (std::vector<std::string>{"start main", "stop main"}));
}

TEST_F(AudioIOTest, RecorderDeliversEveryFifthOfASecondWithItsLevel) {
    struct Items : AudioDataReceiving {
        std::vector<AudioBufferItem> items;
        std::vector<bool> onMain;
        void receiveAudioData(const AudioBufferItem& item) override {
            items.push_back(item);
            onMain.push_back(fnd::isMainThread());
        }
    };
    auto items = std::make_shared<Items>();
    AQPCMRecorder recorder(44100, fnd::Thread::main(), items);
    recorder.StartRecord();
    EXPECT_TRUE(recorder.IsRunning());
    // A buffer of 8820 samples at 44100 per second lasts 200 ms, so the fifth is complete at
    // exactly 1 s; the extra millisecond carries time past that edge.
    world().advance(1s + 1ms);
    recorder.StopRecord();
    EXPECT_FALSE(recorder.IsRunning());
    // Another second after the stop would bring five more items if recording went on, so the count
    // of 5 below also proves that the stop took effect.
    world().advance(1s);
    ASSERT_EQ(items->items.size(), 5u);
    for (size_t i = 0; i < items->items.size(); ++i) {
        const auto& item = items->items[i];
        EXPECT_TRUE(items->onMain[i]);
        EXPECT_EQ(item.length(), 8820u);
        // 20 x log10(16384 / 32768) = -6.02 dB. Every sample has the same magnitude, so average
        // and peak agree.
        EXPECT_NEAR(item.averagePower(), -6.02, 0.01);  // a square wave at half of full scale
        EXPECT_NEAR(item.peakPower(), -6.02, 0.01);
    }
    EXPECT_EQ(items->items[4].getAudioData()[1], 16384);
}

TEST_F(AudioIOTest, RecorderResetsTheRouteOverrideWhenTheHeadsetGoes) {
    auto session = dev::AudioSession::shared();
    // SetUp has already plugged the peer in, so it is removed first and the recorder is built with
    // no headset present.
    jack->unplug();
    world().runUntilIdle();
    // StartRecord is never called: the recorder reacts to route changes from its construction on.
    AQPCMRecorder recorder(44100, fnd::Thread::main(), {});
    EXPECT_EQ(session->category(), dev::AudioCategory::PlayAndRecord);
    ASSERT_EQ(session->overrideRoute(dev::RouteOverride::Speaker), dev::kNoErr);
    // Drops the record of the test's own override above, which would otherwise be counted as one
    // made by the recorder.
    session->script().clearRecords();
    jack->plug(peer, {}, true, "Headphone");  // a new device: nothing changes
    world().runUntilIdle();
    EXPECT_EQ(session->script().count("session.overrideRoute"), 0u);
    jack->unplug();
    world().runUntilIdle();
    EXPECT_EQ(session->script().count("session.overrideRoute"), 1u);
    EXPECT_EQ(session->routeName(), "ReceiverAndMicrophone");
}

TEST_F(AudioIOTest, SingleSendPlaysOnceAndSchedulesNothing) {
    auto io = AudioIO::getAudioIO();
    const auto samples = ramp(2560);
    io->send(samples.data(), uint16_t(samples.size()), false);
    EXPECT_FALSE(io->resending());
    // Three seconds leave room for several one-second repeats; any of them would push the loud
    // count above 2560.
    world().advance(3s);
    EXPECT_EQ(peer->loud(), 2560u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), peer->heard.begin()));
}

TEST_F(AudioIOTest, RepeatingSendReplaysEverySecondAndTheLastSignalWins) {
    auto io = AudioIO::getAudioIO();
    // Each signal has its own constant level, so the plays of each can be told apart by counting
    // samples of that value.
    const std::vector<int16_t> first(1000, 1000), second(1500, 2000);
    io->send(first.data(), uint16_t(first.size()), true);
    world().advance(500ms);
    io->send(second.data(), uint16_t(second.size()), true);
    // Time ends at 2.6 s. Had the first signal's timer survived the second send, it would have
    // fired at 1 s and 2 s and raised the count for level 1000 above one play.
    world().advance(2s + 100ms);
    EXPECT_EQ(std::count(peer->heard.begin(), peer->heard.end(), int16_t(1000)), 1000);
    EXPECT_EQ(std::count(peer->heard.begin(), peer->heard.end(), int16_t(2000)), 3 * 1500) << "at 0.5, 1.5 and 2.5 s";
    io->stopResend();
    EXPECT_FALSE(io->resending());
    const size_t loud = peer->loud();
    world().advance(3s);
    EXPECT_EQ(peer->loud(), loud);
    io->stopResend();  // without a timer: no harm
}

TEST_F(AudioIOTest, ListeningHandsEveryBlockToTheDelegate) {
    auto io = AudioIO::getAudioIO();
    auto blocks = std::make_shared<Blocks>();
    io->readCompleteDelegate = blocks;
    io->stopListen();  // before any start: nothing
    io->startListen();
    world().advance(600ms + 1ms);
    io->restart();
    // Blocks come every 200 ms: three before the restart and two after it make the five expected.
    // The second after close() must add none.
    world().advance(400ms + 1ms);
    io->close();
    world().advance(1s);
    EXPECT_EQ(blocks->lengths, (std::vector<unsigned long>(5, 8820)));
}

}  // namespace
}  // namespace poseey
