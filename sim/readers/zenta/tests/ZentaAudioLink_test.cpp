// The engine facade end to end through the simulated jack against the simulated ZENTA reader: a command goes
// out through the waveform generator, the reader decodes and parses it with its own decoders, answers after
// its latency through a noisy channel, and the engine's decoders, validator and delivery hand the reply to
// the delegate on the thread of the client code.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/AudioSession.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/AE1_AudioPlayerAndRecorder.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "reader/zenta/engine/tests/GA_RecordingDelegate.h"
#include "sim/audio/Jack.h"
#include "sim/readers/zenta/ZentaAudioReader.h"

namespace sim::zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using ::zenta::GA_GenericAudioController;
namespace Delegate = ::zenta::GA_Delegate;

using RecordingDelegate = ::zenta::testing::GA_RecordingDelegate;

// The EMV client's form: the result dictionary.
class EmvRecordingDelegate : public RecordingDelegate, public Delegate::OnDataReceivedDict {
public:
    // Each part is added only when the dictionary holds it, so a result with neither entry records
    // as the bare word "result". A good frame gives "result channelData 81040000015A" and a bad
    // one "result ChannelValidationError_Crc"; the expected lists show the thread name that
    // follows.
    void onDataReceived(const fnd::Dictionary& result) override {
        std::string text = "result";
        if (auto* data = result["channelData"].bytes()) text += " channelData " + fnd::toHex(*data);
        if (auto* error = result["ChannelValidationError"].text()) text += " " + *error;
        record(text);
    }
    using RecordingDelegate::onDataReceived;
};

// The engine is the shared controller, so what a test sets on it can outlive that test, while the
// jack, delegate and reader are new each time. Tests plug a reader, script its reply, send on the
// send thread and then compare the delegate's lines.
class ZentaAudioLinkTest : public ::testing::Test {
protected:
    std::shared_ptr<Jack> jack = Jack::create();
    std::shared_ptr<GA_GenericAudioController> engine = GA_GenericAudioController::sharedController();
    // waitForCalls() and the checks read this member, so a test that replaces it must also hand
    // the new object to the engine, or it would watch a delegate that hears nothing.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<ZentaAudioReader> reader;

    void SetUp() override { engine->setDelegate(delegate); }
    void TearDown() override {
        engine->stopGA_GenericAudioController();
        jack->unplug();
    }

    // Makes a new reader on each call, so replies must be scripted after the plug and the list of
    // heard commands starts empty. The noise level, drift and seed are fixed, which gives each
    // test the same channel settings.
    void plug(ZentaFamily family, double commandRate, bool microphone = true) {
        reader = ZentaAudioReader::create({family, commandRate});
        ChannelConfig channel;
        channel.gain = 0.5;
        channel.noiseSigma = 60;
        channel.drift = 0.005;
        channel.seed = 11;
        jack->plug(reader, channel, microphone);
        // The reader keeps this action, so it holds the jack weakly: the action does not keep the
        // jack alive, and it does nothing once the jack is gone.
        reader->setUnplugAction([weak = std::weak_ptr<Jack>(jack)] {
            if (auto j = weak.lock()) j->unplug();
        });
    }
    // Sends on the engine's send thread, as the reader controllers do.
    void sendOnSendThread(std::function<void()> send) { fnd::performOnThread(engine->sendAndDecodeThread(), send, false); }
    // Waits (virtual time) until the delegate has heard `calls` calls, at most `limit`.
    bool waitForCalls(size_t calls, fnd::Duration limit = 3s) {
        // At least `calls` is enough here, so an extra call does not fail the wait; the comparison
        // of the whole list afterwards catches it. The count starts again after take(), which lets
        // a loop wait for the same number each round.
        return world().runUntil([&] { return delegate->count() >= calls; }, limit);
    }
};

// Also the scenario that runs on free-running threads (scripts/tsan): it only waits for what it expects.
TEST_F(ZentaAudioLinkTest, ChipSwipeCommandAndReplyOnTheValidateThread) {
    plug(ZentaFamily::ChipSwipe, 3000);
    // The reply is scripted before the send, so it is ready when the reader has parsed the
    // command. Its rate of 4000 is what receivedFrequency() must report below, independent of the
    // 3000 used for the command.
    reader->brain().push({.frame = replyFrameC05(0x02, 0x00, fnd::Bytes{0xAA, 0xBB}), .latency = 0.05, .bitRate = 4000});
    // The client code decides the thread of the reply: the calls after "state 2" are expected on
    // "cmdValidateThread" for code 4, but on the main thread for codes 0 and 13 in the tests
    // below.
    engine->setClientCode(4);
    sendOnSendThread([this] { engine->GenerateCommand(0x02, false, fnd::Bytes{0x01, 0x02}, 0); });
    // Four calls make a full exchange: state 2 from the send, then states 3 and 4 and the data
    // once the reply is heard.
    ASSERT_TRUE(waitForCalls(4));
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"state 2 @sendAndDecodeThread", "state 3 @cmdValidateThread",
                                                           "state 4 @cmdValidateThread",
                                                           "data 02 AABB resend 00 @cmdValidateThread"}));

    auto heard = reader->brain().heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].format, ZentaCommand::Format::C05);
    EXPECT_EQ(heard[0].cmdID, 0x02);
    EXPECT_EQ(heard[0].data, (fnd::Bytes{0x01, 0x02}));
    EXPECT_TRUE(heard[0].crcOk);
    EXPECT_EQ(engine->receivedFrequency(), 4000);
    EXPECT_EQ(reader->signalsDropped(), 0u);
}

TEST_F(ZentaAudioLinkTest, TheExchangeReplaysIdentically) {
    NEEDS_VIRTUAL_TIME();
    plug(ZentaFamily::ChipSwipe, 3000);
    std::vector<std::vector<std::string>> runs;
    std::vector<std::vector<fnd::Duration>> offsets;
    for (int run = 0; run < 2; ++run) {
        // The virtual clock runs on between the rounds, so the second starts at least 1.5 s after
        // the first: 1 s of exchange and this half second. Only offsets from each round's own
        // start can be equal.
        world().advance(500ms);
        const fnd::TimePoint start = fnd::Clock::now();
        reader->brain().push({.frame = replyFrameC05(0x02, 0x00, fnd::Bytes{0xAA}), .latency = 0.05, .bitRate = 7350});
        engine->setClientCode(4);
        sendOnSendThread([this] { engine->GenerateCommand(0x02, false, fnd::Bytes{0x01}, 0); });
        world().advance(1s);
        std::vector<fnd::Duration> times;
        for (auto t : delegate->times()) times.push_back(t - start);
        offsets.push_back(times);
        runs.push_back(delegate->take());
        engine->stopGA_GenericAudioController();
        // Throws away whatever the stop raised, so the next round's list holds its own exchange
        // only.
        delegate->take();
    }
    // Without this check two equally empty runs would compare as identical and pass.
    ASSERT_EQ(runs[0].size(), 4u);
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(offsets[0], offsets[1]);
}

TEST_F(ZentaAudioLinkTest, ReceivedFrequencyFollowsTheAnsweringDecoder) {
    NEEDS_VIRTUAL_TIME();
    plug(ZentaFamily::ChipSwipe, 3000);
    engine->setClientCode(4);
    // Going back to 7350 after 4000 shows that the value follows each reply and does not stick at
    // the first or the latest new rate.
    for (double rate : {7350.0, 4000.0, 7350.0}) {
        SCOPED_TRACE(rate);
        reader->brain().push({.frame = replyFrameC05(0x03, 0x00, fnd::Bytes{0x10}), .latency = 0.03, .bitRate = rate});
        sendOnSendThread([this] { engine->GenerateCommand(0x03, false, fnd::Bytes{}, 0); });
        ASSERT_TRUE(waitForCalls(4));
        EXPECT_EQ(delegate->take().back(), "data 03 10 resend 00 @cmdValidateThread");
        EXPECT_EQ(engine->receivedFrequency(), rate);
    }
}

TEST_F(ZentaAudioLinkTest, ChannelCommandsOfTheEmvClientDeliverTheChannelDictionaryOnTheMainThread) {
    NEEDS_VIRTUAL_TIME();
    delegate = std::make_shared<EmvRecordingDelegate>();
    engine->setDelegate(delegate);
    plug(ZentaFamily::EmvDevice, 11025);
    engine->setClientCode(13);
    // Laid out as id 8104, status 00, length 0001 and the single data byte 5A; the client must get
    // these six bytes back unchanged.
    const fnd::Bytes channelReply = {0x81, 0x04, 0x00, 0x00, 0x01, 0x5A};
    struct Case {
        ZentaReply::Fault fault;
        bool fsk;
        std::string result;
    } cases[] = {
        {ZentaReply::Fault::None, false, "result channelData 81040000015A @main"},
        {ZentaReply::Fault::None, true, "result channelData 81040000015A @main"},
        {ZentaReply::Fault::BadCrc, false, "result ChannelValidationError_Crc @main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result + (c.fsk ? " fsk" : ""));
        reader->brain().push({.frame = replyFrameC11(0x00, 0x00, channelReply), .latency = 0.04, .bitRate = 7350, .fault = c.fault});
        fnd::Dictionary command{{"apiCommandID", "8104"}, {"apiCommandData", fnd::Bytes{0x01, 0x02, 0x03}},
                                {"isAudioCommand", true}};
        // The key is set only for the FSK case, so the other cases also cover a command that lacks
        // it.
        if (c.fsk) command.set("isFSK", true);
        // The command is captured by value, so the send does not depend on the loop's local
        // variable still existing when the other thread runs it.
        sendOnSendThread([this, command] { engine->GenerateAudioCommand(command); });
        ASSERT_TRUE(waitForCalls(4));
        // The wait above ends at the fourth call; this extra time lets a stray later call, such as
        // an event, arrive and break the comparison.
        world().advance(200ms);
        EXPECT_EQ(delegate->take(), (std::vector<std::string>{"state 2 @sendAndDecodeThread", "state 3 @main", "state 4 @main",
                                                               c.result}))
            << "a channel frame gives only the dictionary, never an event";
        // The reader stays plugged through all cases and its heard commands pile up, so the last
        // one belongs to this case.
        const auto heard = reader->brain().heard().back();
        EXPECT_EQ(heard.format, ZentaCommand::Format::C11);
        EXPECT_TRUE(heard.crcOk);
        // Two id bytes, one status, two length, three data and one CRC-8 make nine. The 16 hex
        // digits compared next cover the first eight and leave the CRC out.
        ASSERT_EQ(heard.data.size(), 9u);
        EXPECT_EQ(fnd::toHex(heard.data).substr(0, 16), "8104000003010203") << "id, status, length, data, CRC-8";
    }
}

TEST_F(ZentaAudioLinkTest, ReplyFaultsBecomeEventsOrSilence) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        ZentaFamily family;
        int clientCode;
        double commandRate, replyRate;
        ZentaReply::Fault fault;
        std::vector<std::string> calls;
    } cases[] = {
        {"PadSwiper bad CRC-8", ZentaFamily::PadSwiper, 0, 4000, 2000, ZentaReply::Fault::BadCrc,
         {"state 2 @sendAndDecodeThread", "state 3 @main", "state 4 @main", "event 12 @main"}},
        {"ChipSwipe wrong length", ZentaFamily::ChipSwipe, 4, 3000, 4000, ZentaReply::Fault::WrongLength,
         {"state 2 @sendAndDecodeThread", "state 3 @cmdValidateThread", "state 4 @cmdValidateThread",
          "event 13 @cmdValidateThread"}},
        {"silence", ZentaFamily::ChipSwipe, 4, 3000, 4000, ZentaReply::Fault::Silence, {"state 2 @sendAndDecodeThread"}},
        // The decoder ends the cut signal at its silence; what arrived is too short for its length field.
        {"dropped mid-reply", ZentaFamily::ChipSwipe, 4, 3000, 4000, ZentaReply::Fault::DropMidReply,
         {"state 2 @sendAndDecodeThread", "state 3 @cmdValidateThread", "state 4 @cmdValidateThread",
          "event 13 @cmdValidateThread"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new reader of its own family and rate, which is why exactly one heard
        // command is expected below.
        jack->unplug();
        plug(c.family, c.commandRate);
        engine->setClientCode(c.clientCode);
        const fnd::Bytes frame = c.family == ZentaFamily::PadSwiper ? replyFrameC04(0x05, fnd::Bytes{0x11, 0x22})
                                                                    : replyFrameC05(0x05, 0x00, fnd::Bytes{0x11, 0x22});
        reader->brain().push({.frame = frame, .latency = 0.05, .bitRate = c.replyRate, .fault = c.fault, .dropAfter = 0.8});
        sendOnSendThread([this] { engine->GenerateCommand(0x05, false, fnd::Bytes{0x01}, 0); });
        // A fixed time instead of a wait for calls: the silent case has no reply to wait for, and
        // a call too many would show in the list.
        world().advance(1s);
        EXPECT_EQ(delegate->take(), c.calls);
        EXPECT_EQ(reader->brain().heard().size(), 1u) << "the reader understood the command";
        engine->stopGA_GenericAudioController();
        delegate->take();
    }
}

TEST_F(ZentaAudioLinkTest, HeadphonesWithoutMicrophoneRefuseTheSendAndPlayNothing) {
    NEEDS_VIRTUAL_TIME();
    plug(ZentaFamily::ChipSwipe, 3000, false);
    engine->setClientCode(4);
    sendOnSendThread([this] { engine->GenerateCommand(0x02, false, fnd::Bytes{0x01}, 0); });
    // Nothing marks the end of a refused send, so the test lets time pass to show that no sound
    // follows later either.
    world().advance(500ms);
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"event 0 @sendAndDecodeThread"});
    EXPECT_EQ(reader->loudSamplesHeard(), 0u);
    EXPECT_TRUE(engine->commandHistory().empty());
}

TEST_F(ZentaAudioLinkTest, InterruptionRaisesFiveAndStopsTheUnit) {
    NEEDS_VIRTUAL_TIME();
    plug(ZentaFamily::ChipSwipe, 3000);
    engine->setClientCode(4);
    ASSERT_TRUE(engine->startGA_GenericAudioController());
    world().advance(100ms);
    // Drops the calls of the start, so that only those of the interruption are compared.
    delegate->take();
    dev::AudioSession::shared()->beginInterruption();
    world().runUntilIdle();
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"event 5 @main", "state 0 @main"}));
    EXPECT_FALSE(engine->objAudioPlayerAndRecorder()->isRunning());
    EXPECT_FALSE(engine->isStartedAudioPlayerAndRecorder());
    // The audio session is shared, so the interruption is ended here rather than left standing for
    // the next test.
    dev::AudioSession::shared()->endInterruption();
    world().runUntilIdle();
}

TEST_F(ZentaAudioLinkTest, ReaderPulledOutWhileWaitingReachesTheDelegateOnlyWithDetection) {
    NEEDS_VIRTUAL_TIME();
    for (bool detect : {true, false}) {
        SCOPED_TRACE(detect);
        plug(ZentaFamily::ChipSwipe, 3000);
        engine->setClientCode(4);
        engine->setDetectDeviceChange(detect);
        // The empty frame carries no answer; the fault makes the reader run the action set in
        // plug(), which unplugs the jack. That happens in both rounds, and only the report depends
        // on detection.
        reader->brain().push({.frame = {}, .fault = ZentaReply::Fault::Unplug});
        sendOnSendThread([this] { engine->GenerateCommand(0x02, false, fnd::Bytes{0x01}, 0); });
        world().advance(1s);
        auto expected = std::vector<std::string>{"state 2 @sendAndDecodeThread"};
        if (detect) expected.push_back("unplugged @main");
        EXPECT_EQ(delegate->take(), expected);
        EXPECT_FALSE(jack->plugged());

        jack->plug(reader, {}, true);
        world().advance(300ms);
        EXPECT_EQ(delegate->take(), detect ? std::vector<std::string>{"plugged @main"} : std::vector<std::string>{});
        // Detection goes off before the jack is unplugged, so this clean-up is not reported, and
        // the shared engine does not carry the setting into later tests.
        engine->setDetectDeviceChange(false);
        engine->stopGA_GenericAudioController();
        jack->unplug();
        delegate->take();
    }
}

TEST_F(ZentaAudioLinkTest, AfterTheReleaseASendRaisesSeven) {
    plug(ZentaFamily::ChipSwipe, 3000);
    engine->setClientCode(4);
    engine->releaseSharedController();
    delegate->take();
    // The send thread still has to run after the release, since event 7 is expected on it.
    sendOnSendThread([this] { engine->GenerateCommand(0x02, false, fnd::Bytes{0x01}, 0); });
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"event 7 @sendAndDecodeThread"});
    EXPECT_EQ(reader->loudSamplesHeard(), 0u);
}

// The silence that ends a heard command may begin in one audio block and end in the next: the reply still
// starts its latency after the command's last loud sample, not at once.
TEST(ZentaAudioReaderTiming, AReplyWaitsItsLatencyWhenTheClosingSilenceSpansTwoBlocks) {
    // Drives the reader by hand, without jack or engine: hear() and speak() get blocks whose start
    // times the test chooses, so the clock need not advance between them.
    NEEDS_VIRTUAL_TIME();
    auto reader = ZentaAudioReader::create({ZentaFamily::PadSwiper, 4000});
    reader->brain().push(ZentaReply{.frame = fnd::Bytes{0x02, 0x00, 0x01}, .latency = 0.5});
    constexpr uint32_t kRate = 44100;
    constexpr size_t kBlock = 441;  // 10 ms
    const fnd::TimePoint start = fnd::Clock::now();
    const auto blockAt = [&](double seconds) {
        return dev::AudioBlock{.time = start + fnd::fromSeconds(seconds), .sampleRate = kRate};
    };
    // 400 loud samples, then silence to the end of the block and on into the next.
    std::vector<int16_t> samples(kBlock, 0);
    // A square wave of ten samples a period, 4410 Hz at this sample rate. It leaves 41 silent
    // samples, about 0.9 ms, in the first block, and the second block brings the rest of the
    // silence.
    for (size_t i = 0; i < 400; ++i) samples[i] = int16_t(i % 10 < 5 ? 8000 : -8000);
    reader->hear(samples, blockAt(0));
    std::fill(samples.begin(), samples.end(), int16_t(0));
    reader->hear(samples, blockAt(0.01));
    world().runUntilIdle();
    ASSERT_EQ(reader->brain().heard().size(), 1u);

    // The last loud sample ends at 400 / 44100 s, about 9.07 ms, and the latency of 0.5 s counts
    // from there, not from the end of either block.
    const double end = 400.0 / kRate;
    // Filled with ones, so the zeros counted below must have been written by speak() and are not
    // left over from the start.
    std::vector<int16_t> out(kBlock, 1);
    reader->speak(out, blockAt(end + 0.1));
    EXPECT_EQ(std::count(out.begin(), out.end(), int16_t(0)), ptrdiff_t(kBlock)) << "nothing before the latency";
    // This block starts just as the latency runs out, so its 10 ms must already hold part of the
    // reply.
    reader->speak(out, blockAt(end + 0.5));
    EXPECT_GT(std::count_if(out.begin(), out.end(), [](int16_t v) { return v != 0; }), 0) << "the reply after it";
}

}  // namespace
}  // namespace sim::zenta
