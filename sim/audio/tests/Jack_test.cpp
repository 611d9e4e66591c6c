/*
 * Runs the simulated jack under an audio unit and compares what the application played with what
 * it heard. IoClient is that application: its render callback records one cycle of input and then
 * supplies one cycle of output. LoopbackPeer sends the output back through the channel, so gain,
 * delay, noise and drift can be measured, while CountingPeer sends a constant that is easy to tell
 * from silence. The order is plug, start, run for a number of frames, then dispose of the unit
 * before its client goes away.
 */
#include "sim/audio/Jack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/device/AudioHardware.h"
#include "platform/device/AudioSession.h"
#include "platform/device/IoAudioUnit.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/PeriodicTask.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestHooks.h"
#include "sim/audio/LoopbackPeer.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/audio/tests/SignalMeasures.h"

namespace sim {
namespace {

using dev::OSStatus;
using ::fnd::testing::world;

// Starts at phase zero, so the first sample is 0, and rounds to the nearest integer to give tests
// exact values to compare with.
std::vector<int16_t> tone(size_t n, double hz, double amplitude, double rate = 44100) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
    return s;
}

// An application on the I/O unit: plays `signal` (mono, native order) and records its input.
struct IoClient {
    std::shared_ptr<dev::IoAudioUnit> unit;
    std::vector<int16_t> signal;
    size_t played = 0;
    std::vector<int16_t> heard;
    std::vector<int16_t> scratch = std::vector<int16_t>(8192);

    // The reserved capacity is also the recording limit: render() stops appending there, so the
    // vector does not grow on the real-time thread.
    explicit IoClient(std::vector<int16_t> s, size_t capacity) : signal(std::move(s)) { heard.reserve(capacity); }

    static OSStatus render(void* ref, uint32_t* flags, const dev::AudioTimeStamp* ts, uint32_t, uint32_t n,
                           dev::AudioBufferList* io) {
        auto* self = static_cast<IoClient*>(ref);
        dev::AudioBufferList in;
        // The size is in bytes, two for each sample, so the scratch buffer takes cycles of up to
        // 8192 frames.
        in.buffers[0] = {1, uint32_t(self->scratch.size() * 2), self->scratch.data()};
        // Pulls the input from bus 1 within the output callback, so both directions advance by the
        // same n frames. An error is passed on before anything is recorded or played.
        if (OSStatus s = self->unit->render(flags, ts, 1, n, &in)) return s;
        for (uint32_t i = 0; i < n && self->heard.size() < self->heard.capacity(); ++i)
            self->heard.push_back(self->scratch[i]);
        auto* out = static_cast<int16_t*>(io->buffers[0].data);
        // The position keeps counting past the end of the signal, where the output becomes
        // silence.
        for (uint32_t i = 0; i < n; ++i, ++self->played)
            out[i] = self->played < self->signal.size() ? self->signal[self->played] : 0;
        return dev::kNoErr;
    }

    void start() {
        ASSERT_EQ(dev::IoAudioUnit::newInstance(dev::findAudioComponent({dev::kUnitTypeOutput, dev::kUnitSubTypeRemoteIO}), unit),
                  dev::kNoErr);
        ASSERT_EQ(unit->enableIO(dev::UnitScope::Input, 1, true), dev::kNoErr);
        ASSERT_EQ(unit->setStreamFormat(dev::UnitScope::Input, 0, dev::StreamFormat::pcm16(44100, 1)), dev::kNoErr);
        ASSERT_EQ(unit->setRenderCallback(dev::UnitScope::Input, 0, &IoClient::render, this), dev::kNoErr);
        ASSERT_EQ(unit->initialize(), dev::kNoErr);
        ASSERT_EQ(unit->start(), dev::kNoErr);
    }
    // Runs until `frames` input frames were heard.
    void runFor(size_t frames, uint32_t n) {
        // Rounds the frames up to whole cycles and advances by the due time of the last one. For
        // 22000 frames at 471 a cycle, 47 cycles are needed, so the index is 46 and 22137 frames
        // can arrive.
        world().advance(fnd::PeriodicTask::dueTime(fnd::TimePoint(), (frames + n - 1) / n - 1, n, 44100).time_since_epoch());
        ASSERT_GE(heard.size(), frames);
    }
};

class JackTest : public ::testing::Test {
protected:
    std::shared_ptr<Jack> jack = Jack::create();
    std::shared_ptr<LoopbackPeer> echo = std::make_shared<LoopbackPeer>();
    uint64_t allocationsBefore = fnd::realtimeAllocationCount();
    // Applies to each test of the fixture: the count taken when the fixture was built must not
    // have moved.
    void TearDown() override {
        EXPECT_EQ(fnd::realtimeAllocationCount(), allocationsBefore) << "a real-time path allocated";
    }
};

// Each case expects the sent tone scaled by its factor and shifted by one cycle plus the channel
// delay. With a delay of 100 the shift is 471 + 100 = 571 samples, and everything before that must
// be zero.
TEST_F(JackTest, IoUnitLoopbackReturnsTheOutputOneCycleLaterThroughTheChannel) {
    const uint32_t n = 471;
    dev::AudioHardware::shared()->setFramesPerCycle(n);
    const std::vector<int16_t> sent = tone(20000, 1000, 12000);
    struct Case {
        ChannelConfig channel;
        double factor;  // expected gain, sign included
    } cases[] = {
        {{}, 1.0},
        {{.gain = 0.5, .invert = true, .delaySamples = 100}, -0.5},
        {{.gain = 2.0, .delaySamples = 1}, 2.0},  // clipped to 16 bits
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.factor);
        jack->plug(std::make_shared<LoopbackPeer>(), c.channel);
        IoClient client(sent, 24000);
        client.start();
        client.runFor(22000, n);
        // The render callback holds a raw pointer to the client, so the unit must be gone before
        // the client leaves scope.
        client.unit->dispose();
        const size_t lag = n + c.channel.delaySamples;
        for (size_t i = 0; i < lag; ++i) ASSERT_EQ(client.heard[i], 0) << i;
        for (size_t i = lag; i < 21000; ++i) {
            // Past the end of the tone the expected value is 0, so with a shift of 471 the samples
            // from 20471 on check the silence that follows. Halves go to the even neighbour under
            // the default rounding mode, so 3 times -0.5 is expected as -2.
            double want = std::clamp(std::nearbyint(c.factor * (i - lag < sent.size() ? sent[i - lag] : 0)), -32768.0, 32767.0);
            ASSERT_EQ(client.heard[i], int16_t(want)) << i;
        }
    }
}

using sim::testing::frequency;
using sim::testing::rms;

TEST_F(JackTest, NoiseAndDriftShowInLevelAndFrequencyAndRepeatWithTheSeed) {
    const uint32_t n = 512;
    dev::AudioHardware::shared()->setFramesPerCycle(n);
    std::vector<int16_t> runs[2];
    for (auto& heard : runs) {
        // A fresh echo: the last cycle of a run plays past the run's end.
        jack->plug(std::make_shared<LoopbackPeer>(), {.gain = 0.8, .noiseSigma = 300, .drift = 0.01, .delaySamples = 2205, .seed = 42});
        IoClient client(tone(30000, 1000, 10000), 30000);
        client.start();
        client.runFor(30000, n);
        client.unit->dispose();
        heard = client.heard;
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    // Compares sample by sample, which is stricter than the level and frequency checks below.
    for (size_t i = 0; i < runs[0].size(); ++i) ASSERT_EQ(runs[0][i], runs[1][i]) << "the same seed gives the same samples " << i;
    // The tone starts after one cycle and the delay; take a stretch well inside it.
    std::span<const int16_t> body(runs[0].data() + 4000, 20000);
    // Independent signals add in power: the tone has an RMS of 8000 / √2, about 5657, and noise of
    // 300 raises it to about 5665.
    const double expectedRms = std::sqrt(std::pow(0.8 * 10000 / std::sqrt(2.0), 2) + 300.0 * 300.0);
    EXPECT_NEAR(rms(body), expectedRms, expectedRms * 0.01);
    // Drift of 0.01 makes the peer's clock 1 % fast, which moves the 1000 Hz tone to 1010 Hz.
    EXPECT_NEAR(frequency(body, 44100), 1010.0, 1.0) << "a 1 % fast reader";
    EXPECT_NEAR(rms(std::span<const int16_t>(runs[0].data(), 2205 + n)), 300.0, 30.0) << "noise only before the echo";
}

struct CountingPeer : JackPeer {
    size_t heard = 0;
    void hear(std::span<const int16_t> s, const dev::AudioBlock&) noexcept override { heard += s.size(); }
    void speak(std::span<int16_t> out, const dev::AudioBlock&) noexcept override {
        for (auto& s : out) s = 1000;
    }
};

// Follows one running unit through three states: a plug without a microphone, a headset with one,
// and no plug. The unit is not restarted in between, so the changes must take effect on live
// streams.
TEST_F(JackTest, PlugKindDecidesTheRouteAndWhetherThePhoneHearsThePeer) {
    auto session = dev::AudioSession::shared();
    ASSERT_EQ(session->initialize(nullptr), dev::kNoErr);
    std::vector<dev::RouteChangeReason> reasons;
    session->addPropertyListener(dev::SessionProperty::AudioRouteChange, this,
                                 [&](const dev::SessionEvent& e) { reasons.push_back(e.reason); }, fnd::Thread::main());
    dev::AudioHardware::shared()->setFramesPerCycle(1024);
    auto peer = std::make_shared<CountingPeer>();

    jack->plug(peer, {}, /*microphone=*/false);
    EXPECT_EQ(session->routeName(), "Headphone");
    IoClient client(tone(4096, 500, 1000), 4096);
    client.start();
    client.runFor(4096, 1024);
    EXPECT_EQ(client.heard[3000], 0) << "no microphone on the plug";
    EXPECT_EQ(peer->heard, client.heard.size()) << "but the peer hears the phone";

    jack->plug(peer);  // swapped for a headset with a microphone
    EXPECT_EQ(session->routeName(), "HeadsetInOut");
    // Clearing keeps the capacity, so recording goes on without allocating and back() can only
    // show input from after the swap.
    client.heard.clear();
    client.runFor(2048, 1024);
    EXPECT_EQ(client.heard.back(), 1000);

    jack->unplug();
    EXPECT_FALSE(jack->plugged());
    const size_t heardBefore = peer->heard;
    // Emptied again so that the last sample belongs to the unplugged state; otherwise an old 1000
    // could be read.
    client.heard.clear();
    world().advance(std::chrono::milliseconds(100));
    EXPECT_EQ(peer->heard, heardBefore) << "unplugged: nothing reaches the peer";
    EXPECT_EQ(client.heard.back(), 0);
    client.unit->dispose();
    // Route events are delivered on the main thread, so pending ones must run before the list is
    // compared.
    world().runUntilIdle();
    // Plugging over an occupied jack unplugs first, so the swap adds both a removal and an
    // arrival.
    EXPECT_EQ(reasons, (std::vector<dev::RouteChangeReason>{dev::RouteChangeReason::NewDeviceAvailable,
                                                             dev::RouteChangeReason::OldDeviceUnavailable,
                                                             dev::RouteChangeReason::NewDeviceAvailable,
                                                             dev::RouteChangeReason::OldDeviceUnavailable}));
}

TEST_F(JackTest, CapturedSignalsGoToWavFiles) {
    dev::AudioHardware::shared()->setFramesPerCycle(256);
    // Set before the audio starts, so both captures begin at the first sample and stop at 1000
    // although 2000 frames are run.
    jack->captureFor(1000);
    jack->plug(echo, {.gain = 0.5});
    IoClient client(tone(2000, 700, 8000), 2000);
    client.start();
    client.runFor(2000, 256);
    client.unit->dispose();
    ASSERT_EQ(jack->capturedOutput().size(), 1000u);
    ASSERT_EQ(jack->capturedInput().size(), 1000u);
    // The echo is one cycle of 256 late, so input sample 300 is half of output sample 44.
    EXPECT_EQ(jack->capturedInput()[300], int16_t(std::nearbyint(0.5 * jack->capturedOutput()[300 - 256])));
    auto dir = std::filesystem::path(fnd::testing::testDirectory());
    ASSERT_TRUE(jack->writeCaptureWav((dir / "out.wav").string(), (dir / "in.wav").string()));
    // A 44-byte header and 1000 samples of two bytes each.
    EXPECT_EQ(std::filesystem::file_size(dir / "in.wav"), 44u + 2000u);
}

// The given name replaces the reported route name and nothing else: under "Headphone" the peer's
// 1000 still arrives, where a plug without a microphone gave silence.
TEST_F(JackTest, ARouteNameNamesThePlugWhateverItsMicrophoneLine) {
    auto session = dev::AudioSession::shared();
    ASSERT_EQ(session->initialize(nullptr), dev::kNoErr);
    dev::AudioHardware::shared()->setFramesPerCycle(1024);
    auto peer = std::make_shared<CountingPeer>();
    jack->plug(peer, {}, /*microphone=*/true, "Headphone");
    EXPECT_EQ(session->routeName(), "Headphone");
    IoClient client(tone(2048, 500, 1000), 2048);
    client.start();
    client.runFor(2048, 1024);
    EXPECT_EQ(client.heard.back(), 1000) << "the microphone line still carries the peer";
    jack->plug(peer, {}, true, "HeadphonesAndMicrophone");
    EXPECT_EQ(session->routeName(), "HeadphonesAndMicrophone");
    jack->unplug();
    EXPECT_NE(session->routeName(), "HeadphonesAndMicrophone");
    client.unit->dispose();
}

}  // namespace
}  // namespace sim
