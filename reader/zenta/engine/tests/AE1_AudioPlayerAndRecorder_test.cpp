// The I/O unit around the decoders and the generator, end to end through the simulated jack: a test peer
// speaks Manchester replies built by the test-side encoder (the generator's own data channel, a dummy byte
// last) through a channel with gain, noise and clock drift.
#include "reader/zenta/engine/AE1_AudioPlayerAndRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/device/AudioHardware.h"
#include "platform/device/AudioSession.h"
#include "platform/device/MediaPlayer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/AE1_CommandGenerator.h"
#include "reader/zenta/engine/AE1_DecoderController.h"
#include "reader/zenta/engine/tests/AE1_TestSignals.h"
#include "sim/audio/Jack.h"

namespace zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using namespace testsignals;

// Runs the audio unit against simulated hardware and a jack, so that each test controls both ends
// of the cable. A test usually plugs in a peer, sets the decoder rates, starts the unit and
// advances the world clock. The cycles run in that time carry the peer's samples to the decoders
// and the generator's output back to the peer. Results are then pulled from the unit frame by
// frame, while the listener counts signal starts and ends. Set-up failures are injected by call
// name through the hardware script and checked in the log.
constexpr double kRate = 44100.0;

// Truncates to whole frames: 100 ms gives 4410 and 500 ms gives 22050.
size_t samplesOf(fnd::Duration d) { return size_t(fnd::toSeconds(d) * kRate); }

// Speaks a prepared signal at chosen sample positions of its stream (silence elsewhere) and keeps what the
// phone plays, up to a preallocated capacity. Real-time safe.
class ReplyPeer : public sim::JackPeer {
public:
    ReplyPeer(std::vector<int16_t> signal, std::vector<size_t> starts, size_t keepHeard = 0)
        : signal_(std::move(signal)), starts_(std::move(starts)) {
        // All room for the recording is allocated here, because hear() pushes only while the size
        // is below the capacity and so never reallocates on the audio path. With the default of 0
        // nothing is kept.
        heard_.reserve(keepHeard);
    }

    void speak(std::span<int16_t> out, const dev::AudioBlock& block) noexcept override {
        // Start positions count from the beginning of the current stream, so a restarted stream
        // hears the prepared signal again from its first sample.
        if (block.discontinuity) position_ = 0;
        for (auto& sample : out) {
            sample = 0;
            // The check against start comes before the subtraction, which would otherwise wrap
            // around for an unsigned position. If two starts overlap, the later entry in the list
            // wins.
            for (size_t start : starts_)
                if (position_ >= start && position_ - start < signal_.size()) sample = signal_[position_ - start];
            ++position_;
        }
    }
    void hear(std::span<const int16_t> samples, const dev::AudioBlock&) noexcept override {
        for (int16_t s : samples) {
            // Any non-zero sample counts as loud, however small. Only the total matters, so
            // relaxed ordering is enough.
            if (s != 0) loud_.fetch_add(1, std::memory_order_relaxed);
            if (heard_.size() < heard_.capacity()) heard_.push_back(s);
        }
    }

    size_t loudSamples() const { return loud_.load(); }
    const std::vector<int16_t>& heard() const { return heard_; }

private:
    std::vector<int16_t> signal_;
    std::vector<size_t> starts_;
    size_t position_ = 0;
    std::atomic<size_t> loud_{0};
    std::vector<int16_t> heard_;
};

// Adds up the events of both decoders without telling them apart. The counters are atomic because
// the callbacks can arrive on the audio thread while a test reads them.
struct CountingListener : AE1_DecoderControllerListener {
    std::atomic<int> starts{0}, ends{0};
    void signalStart(AE1_DecoderController&) noexcept override { starts.fetch_add(1); }
    void signalEnd(AE1_DecoderController&) noexcept override { ends.fetch_add(1); }
};

class AE1_AudioPlayerAndRecorderTest : public ::testing::Test {
protected:
    std::shared_ptr<dev::AudioHardware> hardware = dev::AudioHardware::shared();
    std::shared_ptr<dev::AudioSession> session = dev::AudioSession::shared();
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    AE1_CommandGenerator generator;
    CountingListener listener;
    // Declared after the generator and the listener, whose raw pointers SetUp hands over, so it is
    // destroyed before either of them.
    AE1_AudioPlayerAndRecorder unit;
    fnd::LogCapture log;
    // Taken while the fixture is built and compared in TearDown, so every test here also checks
    // that the real-time paths did not allocate.
    uint64_t realtimeAllocationsBefore = fnd::realtimeAllocationCount();

    void SetUp() override {
        // Routine 3 copies the waveform's data channel unchanged to both output channels.
        generator.setAudioCallbackCode(3);
        // Tests that generate a command must pass a length computed for this same 3000 bit/s, or
        // the waveform is cut short or padded with silence.
        generator.setCmdOutputFrequency(3000);
        unit.SetCommandGenerator(&generator);
        unit.setDecoderListener(&listener);
        unit.setDecodeMethod_EndDetectBySlience();
    }
    void TearDown() override {
        unit.stopPlayerAndRecorderAndReset();
        jack->unplug();
        EXPECT_EQ(fnd::realtimeAllocationCount(), realtimeAllocationsBefore) << "a real-time path allocated";
    }

    // The signal is built in full before the peer is plugged in, so speak() only has to copy
    // samples. bitRate is the sender's rate and is independent of the rates the decoders are set
    // to.
    std::shared_ptr<ReplyPeer> plug(double bitRate, std::vector<size_t> starts, const sim::ChannelConfig& channel = {},
                                    size_t keepHeard = 0) {
        auto peer = std::make_shared<ReplyPeer>(manchesterSignal(bitRate, replyBytes(kReplyFrame)), std::move(starts), keepHeard);
        jack->plug(peer, channel);
        return peer;
    }
    // Drains the unit: each call to getSignalResult removes one frame, and an empty result means
    // none is left. A later call therefore returns only frames that arrived since.
    std::vector<fnd::Bytes> frames() {
        std::vector<fnd::Bytes> out;
        for (auto f = unit.getSignalResult(); !f.empty(); f = unit.getSignalResult()) out.push_back(f);
        return out;
    }
};

TEST_F(AE1_AudioPlayerAndRecorderTest, EachSetUpStepFailureRecoversAndLeavesNoUnit) {
    struct Case {
        const char* call;
        // Number of matching calls that succeed before the failure. setStreamFormat is called
        // twice during set-up, so 0 fails the first call and 1 the second, each with its own log
        // line.
        int skip;
        const char* log;
    } cases[] = {
        {"unit.find", 0, "AudioLog - Error 8"},
        {"unit.new", 0, "AudioLog - Error 8"},
        {"unit.enableIO", 0, "couldn't enable input on the remote I/O unit -7"},
        {"unit.setStreamFormat", 0, "AudioLog - Error 3"},
        {"unit.setStreamFormat", 1, "AudioLog - Error 4"},
        {"unit.setRenderCallback", 0, "AudioLog - Error 6"},
        {"unit.initialize", 0, "AudioLog - Error 9"},
        {"unit.start", 0, "AudioLog - Error 7"},
    };
    session->initialize({});
    size_t plays = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.skip));
        log.clear();
        session->script().clearRecords();
        hardware->script().fail(c.call, -7, 1, c.skip);
        unit.startPlayerAndRecorder();
        EXPECT_TRUE(log.contains(c.log));
        // The player's record is not cleared between cases, so the expected total grows by one
        // each time.
        EXPECT_EQ(dev::MediaPlayer::shared()->plays().size(), ++plays) << "the recovery sound played";
        EXPECT_FALSE(unit.isRunning());
        // Recovery makes exactly two setActive calls and has to leave the session active.
        EXPECT_EQ(session->script().calls("session.setActive"), (std::vector<std::string>{"session.setActive", "session.setActive"}));
        EXPECT_TRUE(session->isActive());
    }
    // A unit left behind by one of the failed starts would get cycles in this time and could reach
    // the listener.
    world().advance(100ms);
    EXPECT_EQ(listener.starts + listener.ends, 0);
    unit.startPlayerAndRecorder();
    EXPECT_TRUE(unit.isRunning());
}

TEST_F(AE1_AudioPlayerAndRecorderTest, StartReplacesARunningUnitAndStopIsHarmlessTwice) {
    unit.startPlayerAndRecorder();
    unit.startPlayerAndRecorder();
    EXPECT_TRUE(unit.isRunning());
    EXPECT_EQ(hardware->script().count("unit.new"), 2u);
    EXPECT_EQ(hardware->script().count("unit.dispose"), 1u);
    // Even when stopping fails, the error is logged and the unit is still disposed of. The second
    // stop then finds nothing to dispose, so the count stays at 2.
    hardware->script().fail("unit.stop", -1);
    unit.stopPlayerAndRecorderAndReset();
    EXPECT_TRUE(log.contains("AudioLog - Error 10"));
    EXPECT_FALSE(unit.isRunning());
    unit.stopPlayerAndRecorderAndReset();
    EXPECT_EQ(hardware->script().count("unit.dispose"), 2u);
}

TEST_F(AE1_AudioPlayerAndRecorderTest, RenderFailureSkipsDecodingAndOutput) {
    NEEDS_VIRTUAL_TIME();
    hardware->setFramesPerCycle(4096);
    // The first reply falls in the failing cycles, the second after them.
    auto peer = plug(7350, {samplesOf(100ms), samplesOf(700ms)}, {}, samplesOf(1s));
    unit.SetDataRate(7350);
    // The generator is not asked in a failed cycle, so the command starts with the first good one.
    generator.GenerateTone_Command(kReplyFrame, manchesterLength(3000, kReplyFrame.size()));
    hardware->failInputRender(-42, 6);  // 6 × 4096 frames ≈ 557 ms
    unit.startPlayerAndRecorder();
    world().advance(1s);

    const auto& heard = peer->heard();
    // Six failed cycles plus the first good one must have been recorded before the samples below
    // are indexed.
    ASSERT_GE(heard.size(), 7u * 4096);
    for (size_t i = 0; i < 6 * 4096; ++i) ASSERT_EQ(heard[i], 0) << "no output in a failed cycle, sample " << i;
    EXPECT_NE(heard[6 * 4096 + 1], 0) << "the command begins";
    EXPECT_EQ(frames(), std::vector<fnd::Bytes>{kReplyFrame}) << "only the reply after the failures";
    EXPECT_TRUE(log.contains("AELog_Audio_AUR: -42"));
}

TEST_F(AE1_AudioPlayerAndRecorderTest, RepliesThroughTheJackAtEveryCycleSize) {
    NEEDS_VIRTUAL_TIME();
    struct Channel {
        const char* name;
        sim::ChannelConfig config;
    };
    auto channel = [](double drift, uint64_t seed) {
        sim::ChannelConfig c;
        c.gain = 0.3;
        c.noiseSigma = 100;
        c.drift = drift;
        c.seed = seed;
        return c;
    };
    const Channel channels[] = {{"sender 2 % fast", channel(0.02, 3)}, {"sender 2 % slow", channel(-0.02, 4)}};
    for (uint32_t cycle : {64u, 471u, 1024u, 4096u}) {
        for (const auto& ch : channels) {
            for (double rate : {7350.0, 4000.0}) {
                SCOPED_TRACE(std::to_string(cycle) + " frames, " + ch.name + ", " + std::to_string(int(rate)));
                hardware->setFramesPerCycle(cycle);
                plug(rate, {samplesOf(150ms)}, ch.config);
                unit.SetDataRate(7350, 4000);
                // The listener keeps counting through all 16 combinations, so only the difference
                // belongs to this one.
                const int endsBefore = listener.ends;
                unit.startPlayerAndRecorder();
                world().advance(500ms);
                EXPECT_EQ(unit.getSignalResult(), kReplyFrame);
                // This is the decoder's configured rate, not the sender's real one: a 7350 bit/s
                // sender running 2 % fast is near 7497, yet exactly 7350 is reported. Read it
                // before the next getSignalResult, since an empty result sets it to -1.
                EXPECT_EQ(unit.getSignalFrequency(), rate) << "the decoder that answered";
                EXPECT_TRUE(unit.getSignalResult().empty());
                EXPECT_EQ(listener.ends - endsBefore, 1);
                unit.stopPlayerAndRecorderAndReset();
                jack->unplug();
            }
        }
    }
}

TEST_F(AE1_AudioPlayerAndRecorderTest, SecondDecoderOnlyWhileItsRateIsSet) {
    NEEDS_VIRTUAL_TIME();
    hardware->setFramesPerCycle(512);
    plug(4000, {samplesOf(100ms), samplesOf(600ms)});
    unit.SetDataRate(7350, 4000);
    unit.startPlayerAndRecorder();
    world().advance(400ms);
    EXPECT_EQ(unit.getSignalResult(), kReplyFrame);
    EXPECT_EQ(unit.getSignalFrequency(), 4000);
    // Leaving out the second rate turns that decoder off while the unit keeps running, so the
    // reply at 600 ms goes unanswered.
    unit.SetDataRate(7350);
    world().advance(600ms);
    EXPECT_TRUE(unit.getSignalResult().empty()) << "the second decoder is off";
    EXPECT_EQ(unit.getSignalFrequency(), -1.0);
}

TEST_F(AE1_AudioPlayerAndRecorderTest, FrameOfBothDecodersComesFirstFromTheFirst) {
    NEEDS_VIRTUAL_TIME();
    hardware->setFramesPerCycle(1024);
    plug(7350, {samplesOf(100ms)});
    // Half a bit per second apart, both decoders can read the same reply, yet the reported rate
    // still shows which one produced each frame.
    unit.SetDataRate(7350, 7350.5);
    unit.startPlayerAndRecorder();
    world().advance(400ms);
    EXPECT_EQ(unit.getSignalResult(), kReplyFrame);
    EXPECT_EQ(unit.getSignalFrequency(), 7350);
    EXPECT_EQ(unit.getSignalResult(), kReplyFrame);
    EXPECT_EQ(unit.getSignalFrequency(), 7350.5);
    EXPECT_TRUE(unit.getSignalResult().empty());
}

TEST_F(AE1_AudioPlayerAndRecorderTest, AReplyCutOffByAStopIsNotFinishedByTheNextUnit) {
    NEEDS_VIRTUAL_TIME();
    hardware->setFramesPerCycle(256);
    // 48 bytes of data after the 17-byte preamble: at 7350 bit/s the data runs from about 119 ms to 171 ms.
    fnd::Bytes reply;
    // XOR with a constant keeps all 48 bytes different, so a lost, repeated or shifted byte shows
    // up in the comparison.
    for (uint8_t i = 0; i < 48; ++i) reply.push_back(uint8_t(0xA0 ^ i));
    jack->plug(std::make_shared<ReplyPeer>(manchesterSignal(7350, replyBytes(reply)), std::vector<size_t>{samplesOf(100ms)}));
    unit.SetDataRate(7350);
    unit.startPlayerAndRecorder();
    // 45 ms into the reply about 330 bits have been sent, or 41 bytes: the 17 of the preamble and
    // some 24 of the 48 data bytes.
    world().advance(145ms);
    unit.stopPlayerAndRecorderAndReset();
    ASSERT_EQ(listener.starts, 1) << "the reply had begun";
    ASSERT_TRUE(frames().empty()) << "and was not over";

    // The reader back speaks its reply whole, 100 ms into the new unit's stream.
    unit.startPlayerAndRecorder();
    world().advance(400ms);
    EXPECT_EQ(frames(), std::vector<fnd::Bytes>{reply});
    // Counted over both units, so the reply that was cut off never reported an end.
    EXPECT_EQ(listener.ends, 1);
}

TEST_F(AE1_AudioPlayerAndRecorderTest, TenSecondsOfCommandsAndRepliesAllocateNothingOnTheAudioThread) {
    NEEDS_VIRTUAL_TIME();
    NEEDS_ALLOCATION_COUNTING();
    hardware->setFramesPerCycle(471);
    std::vector<size_t> starts;
    // One reply in the middle of each second, so it is complete before that second's frames are
    // drained below.
    for (int s = 0; s < 10; ++s) starts.push_back(samplesOf(fnd::fromSeconds(s + 0.5)));
    auto peer = plug(7350, starts, {.gain = 0.5, .noiseSigma = 50, .seed = 9});
    unit.SetDataRate(7350, 4000);
    unit.setBatchMode(2);
    const fnd::Bytes command = {0x02, 0x80, 0x00, 0x02, 0x01, 0x02, 0x08};
    unit.startPlayerAndRecorder();
    // The loop below allocates on the test thread, in building commands and collecting frames;
    // only allocations on real-time paths may not move this count.
    const uint64_t before = fnd::realtimeAllocationCount();
    size_t replies = 0;
    for (int s = 0; s < 10; ++s) {
        generator.GenerateTone_Command(command, manchesterLength(3000, command.size()));
        world().advance(1s);
        replies += frames().size();
    }
    EXPECT_EQ(fnd::realtimeAllocationCount(), before);
    EXPECT_EQ(replies, 10u);
    // Guards against a run that allocates nothing merely because no command reached the output.
    EXPECT_GT(peer->loudSamples(), 0u) << "the commands were played";
}

}  // namespace
}  // namespace zenta
