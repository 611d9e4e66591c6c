// The engine facade with a recording delegate: threads and performs by name, client settings, the send
// gate, audio states, events, the history, the send table, the delivery order and the notice path.
#include "reader/zenta/engine/GA_GenericAudioController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/AudioSession.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/AE1_AudioController.h"
#include "reader/zenta/engine/AE1_AudioPlayerAndRecorder.h"
#include "reader/zenta/engine/AE1_CommandGenerator.h"
#include "reader/zenta/engine/AE1_DecoderController.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"
#include "reader/zenta/engine/tests/AE1_TestSignals.h"
#include "reader/zenta/engine/tests/GA_RecordingDelegate.h"
#include "sim/audio/Jack.h"

namespace zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;

using testing::threadName;
using ChipDelegate = testing::GA_RecordingDelegate;

// Records the calls it implements with the thread each came on.
class ThreadedCallRecorder {
public:
    // Calls can arrive from the main thread and the engine's workers, so the list is locked. The
    // thread is named at the moment of the call, which lets a test check the content and the
    // delivering thread in one string.
    void record(std::string call) {
        std::lock_guard guard(lock_);
        calls_.push_back(call + " @" + threadName());
    }
    // Hands over the list and leaves an empty one in the same locked step, so no call is lost or
    // reported twice. Each take therefore shows just the calls since the previous take, and tests
    // also use it to throw away the calls of their set-up.
    std::vector<std::string> take() {
        std::lock_guard guard(lock_);
        return std::exchange(calls_, {});
    }

private:
    std::mutex lock_;
    std::vector<std::string> calls_;
};

// Every data form, to show their order.
class AllFormsDelegate : public GA_GenericAudioControllerDelegate,
                         public GA_Delegate::OnEvent,
                         public GA_Delegate::OnDataReceived,
                         public GA_Delegate::OnDataReceivedResendByte,
                         public GA_Delegate::OnDataReceivedCmdDataDict,
                         public GA_Delegate::OnDataReceivedDict,
                         public ThreadedCallRecorder {
public:
    void onEvent(int event) override { record("event " + std::to_string(event)); }
    // The data overloads differ only in their parameters, so each writes its own tag. Without the
    // tags a test could see how many forms ran but not in which order.
    void onDataReceived(uint8_t id, const fnd::Bytes&) override { record(fnd::format("data %d", {int(id)})); }
    void onDataReceived(uint8_t id, const fnd::Bytes&, uint8_t) override { record(fnd::format("resend %d", {int(id)})); }
    void onDataReceived(uint8_t id, const fnd::Bytes&, const fnd::Dictionary&) override {
        record(fnd::format("dict %d", {int(id)}));
    }
    void onDataReceived(const fnd::Dictionary&) override { record("result"); }
};

// Stands in for a connected reader that never answers. It ignores what it hears and fills its
// output with zeros, so the jack counts as occupied while no reply can disturb the calls a test
// expects.
struct SilentReader : sim::JackPeer {
    void hear(std::span<const int16_t>, const dev::AudioBlock&) noexcept override {}
    void speak(std::span<int16_t> out, const dev::AudioBlock&) noexcept override { std::fill(out.begin(), out.end(), 0); }
};

// A target for performs by name.
class Marker : public fnd::Object {
public:
    std::vector<std::string> marks;
    // Performs by name look the method up in the registry, so this must run before a Marker is
    // handed to addToThread. The mark joins the passed argument with the thread that really ran
    // it.
    static void registerClass() {
        fnd::Registry::define<Marker>("GA_EngineTestMarker").method("mark:", [](Marker& m, const fnd::Arguments& a) {
            m.marks.push_back(a.at(0).stringValue() + " @" + threadName());
        });
    }
};

class GA_GenericAudioControllerTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the simulated jack exists before
    // the shared engine is obtained.
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<GA_GenericAudioController> engine = GA_GenericAudioController::sharedController();
    std::shared_ptr<ChipDelegate> delegate = std::make_shared<ChipDelegate>();
    fnd::LogCapture log;

    // Setting a live delegate also rebuilds the audio objects if the engine was released before,
    // as ReleaseAndRecreation shows. Tests choose their own client code afterwards.
    void SetUp() override { engine->setDelegate(delegate); }
    // The audio is stopped before the jack is emptied, so the unit is no longer running when the
    // reader goes. The stop also works on a released engine, which some tests leave behind.
    void TearDown() override {
        engine->stopGA_GenericAudioController();
        jack->unplug();
    }
    void plugReader() { jack->plug(std::make_shared<SilentReader>(), {}, true); }
    std::shared_ptr<AE1_CommandGenerator> generator() { return engine->objAudioCommandGenerator(); }
    // The generator keeps two wave buffers and a flag that tells which one is in use. The size
    // must be read from the flagged buffer, since the other one may hold an earlier wave.
    size_t playedWave() {
        auto g = generator();
        return g->wavResult(g->isUseWavResult1() ? 1 : 2).size();
    }
};

TEST_F(GA_GenericAudioControllerTest, OneSharedInstanceWithThreeWorkerThreadsAndPerformsByName) {
    EXPECT_EQ(GA_GenericAudioController::sharedController(), engine);
    EXPECT_TRUE(engine->isKeepThreadAlive());
    EXPECT_EQ(engine->cmdValidateThread().name(), "cmdValidateThread");
    EXPECT_EQ(engine->timerThread().name(), "timerThread");
    EXPECT_EQ(engine->sendAndDecodeThread().name(), "sendAndDecodeThread");

    Marker::registerClass();
    auto marker = fnd::make<Marker>();
    // The requested thread's name travels as the argument, so a correct mark reads the same on
    // both sides of the @ sign.
    for (const char* thread : {"timerThread", "sendAndDecodeThread", "cmdValidateThread"})
        engine->addToThread(marker, thread, "mark:", fnd::Value(thread));
    EXPECT_TRUE(marker->marks.empty()) << "the caller goes on at once";
    world().runUntilIdle();
    // The order in which three separate threads finish is not part of the contract, so the marks
    // are sorted before the comparison.
    std::sort(marker->marks.begin(), marker->marks.end());
    EXPECT_EQ(marker->marks, (std::vector<std::string>{"cmdValidateThread @cmdValidateThread",
                                                       "sendAndDecodeThread @sendAndDecodeThread", "timerThread @timerThread"}));

    // Only the worker threads can be addressed by name. The main thread's name is refused with a
    // log entry instead of being run on the caller.
    engine->addToThread(marker, "mainThread", "mark:", fnd::Value("x"));
    EXPECT_TRUE(log.contains("GALog_Err_Th"));
    engine->addToThread(marker, "timerThread", "unknownSelector:", fnd::Value("x"));
    world().runUntilIdle();
    EXPECT_EQ(marker->marks.size(), 3u) << "neither an unknown thread nor an unknown name runs anything";

    // The engine's own handlers are reachable by name.
    engine->addToThread(engine, "cmdValidateThread", "performInMainThread_SignalStart", {});
    world().runUntilIdle();
    // The handler runs on the thread it was sent to, whatever its own name says, and reports state
    // 3 from there. Delegates must therefore expect calls off the main thread.
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"state 3 @cmdValidateThread"});
}

TEST_F(GA_GenericAudioControllerTest, ClientCodeSetsDecoderRatesAndGeneratorSettings) {
    // The option replaces just the second decoder's rate: with code 13 it turns the default 4000
    // into 2000 and leaves the first decoder at 7350.
    const fnd::Dictionary rate2000{{"decoderDataRate2", 2000}};
    struct Case {
        int code;
        const fnd::Dictionary* options;
        // A second rate of -1 goes with the codes that use a single decoder.
        double rate1, rate2;
        int callbackCode;
        double outputFrequency;
        bool history;
    } cases[] = {
        {13, &rate2000, 7350, 2000, 4, 11025, false},
        {13, nullptr, 7350, 4000, 4, 11025, false},
        {0, nullptr, 2000, -1, 4, 4000, false},
        {4, nullptr, 7350, 4000, 3, 3000, true},
        {14, nullptr, 4000, -1, 3, 3000, true},  // no settings row: code 4's stay, on one decoder
    };
    // The rows share one engine and depend on their order. Code 14 brings decoder rates but no
    // generator settings, so it shows 3, 3000 and true only because code 4 came just before.
    // Placed after code 0 it would show 4, 4000 and false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        engine->setClientCode(c.code, c.options);
        auto unit = engine->objAudioPlayerAndRecorder();
        EXPECT_EQ(engine->objClientCode(), c.code);
        EXPECT_EQ(unit->decoderController1().inputDataRate(), c.rate1);
        EXPECT_EQ(unit->decoderController2().inputDataRate(), c.rate2);
        EXPECT_EQ(generator()->audioCallbackCode(), c.callbackCode);
        EXPECT_EQ(generator()->cmdOutputFrequency(), c.outputFrequency);
        EXPECT_EQ(engine->isEnableCommandHistory(), c.history);
    }
}

TEST_F(GA_GenericAudioControllerTest, GateOutcomes) {
    auto session = dev::AudioSession::shared();
    struct Case {
        const char* name;
        // Runs after the common reset of each round, so a case needs to arrange only what differs
        // from a stopped engine with an empty history.
        std::function<void()> arrange;
        std::vector<std::string> calls;
        size_t history;
    } cases[] = {
        {"reader plugged", [&] { plugReader(); }, {"state 2 @main"}, 1},
        {"jack empty", [&] { jack->unplug(); }, {"event 0 @main"}, 0},
        {"activation fails", [&] { plugReader(); session->script().fail("session.setActive", -1); },
         {"event 2 @main"}, 0},
        {"other audio playing",
         [&] {
             plugReader();
             session->setOtherAudioPlaying(true);
             session->script().fail("session.setActive", -1);
         },
         {"event 11 @main"}, 0},
        {"released", [&] { engine->releaseSharedController(); }, {"event 7 @main"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Code 4 switches the history on, without which the expected count of 1 could not occur.
        // The release case has to stay last, because nothing in this loop sets a delegate and so
        // nothing would rebuild the engine for a later case.
        engine->setClientCode(4);
        engine->stopGA_GenericAudioController();
        engine->clearCommandHistory();
        // Undoes the other-audio case. The release case still has that case's reader in the jack,
        // so its event 7 comes from the release and not from an empty jack.
        session->setOtherAudioPlaying(false);
        c.arrange();
        // Drops the event 8 of the stop above and whatever the arrangement caused, leaving only
        // the outcome of the send.
        delegate->take();
        engine->GenerateCommand(0x02, false, fnd::Bytes{0x01, 0x02}, 0);
        EXPECT_EQ(delegate->take(), c.calls);
        // A command enters the history only once the gate has let it through; a refused send
        // leaves no record.
        EXPECT_EQ(engine->commandHistory().size(), c.history);
    }
}

TEST_F(GA_GenericAudioControllerTest, AudioStatesAndStopEvents) {
    plugReader();
    engine->setClientCode(4);
    engine->GenerateCommand(0x02, false, fnd::Bytes{0x01});
    // The second send finds the unit already running and the state already 2, yet the state is
    // reported again. A delegate can thus count sends by this callback.
    engine->GenerateTone_Frequency(1000, 0.1);
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"state 2 @main", "state 2 @main"})) << "2 every time";
    EXPECT_TRUE(engine->isStartedAudioPlayerAndRecorder());

    engine->stopGA_GenericAudioController();
    // The stop reports the state change first and the stop event second. Event 8 answers each stop
    // request, while state 0 is reported only when the state really changes, as the second stop
    // shows.
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"state 0 @main", "event 8 @main"}));
    EXPECT_FALSE(engine->objAudioPlayerAndRecorder()->isRunning());
    engine->stopGA_GenericAudioController();
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"event 8 @main"}) << "0 only once";
}

TEST_F(GA_GenericAudioControllerTest, AudioSessionEventsMapOntoEngineEvents) {
    plugReader();
    engine->setClientCode(4);
    struct Case {
        int audioEvent;
        std::vector<std::string> calls;
        // Of all the rows only the start and the end of an interruption stop the unit. The failure
        // events are passed on and leave it running, and an interruption that merely deactivated
        // the session is ignored, as is the unknown code 999.
        bool unitRuns;
    } cases[] = {
        {AE1_AudioEvent_SessionSetupFailed, {"event 1 @main"}, true},
        {AE1_AudioEvent_ActivationFailed, {"event 2 @main"}, true},
        {AE1_AudioEvent_DeactivationFailed, {"event 3 @main"}, true},
        {AE1_AudioEvent_InterruptionBeganDeactivated, {}, true},
        {AE1_AudioEvent_InterruptionEnded, {"state 0 @main"}, false},
        {AE1_AudioEvent_InterruptionBegan, {"event 5 @main", "state 0 @main"}, false},
        {AE1_AudioEvent_RouteFailedOrHeadphone, {"event 9 @main"}, true},
        {AE1_AudioEvent_ActivationFailedOtherAudio, {"event 11 @main"}, true},
        {999, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.audioEvent);
        // The interruption rows stop the unit, so every round starts it again. The command then
        // moves the state to 2, which is what makes a later stop visible as state 0.
        ASSERT_TRUE(engine->startGA_GenericAudioController());
        engine->GenerateCommand(0x02, false, fnd::Bytes{0x01});
        delegate->take();
        engine->objAudioController()->TriggerKvo_AudioEventWithEventCode(c.audioEvent);
        EXPECT_EQ(delegate->take(), c.calls);
        EXPECT_EQ(engine->isStartedAudioPlayerAndRecorder(), c.unitRuns);
    }
}

TEST_F(GA_GenericAudioControllerTest, HistoryKeepsTheNewestHundredAndBothIdForms) {
    plugReader();
    engine->setClientCode(4);
    fnd::Array old;
    // Ids 0 to 198 and the send below make 200 records. The newest hundred are the ids 100 to 198,
    // which are 99 records, and the send itself, so the front must be 100.
    for (int i = 0; i < 199; ++i) old.push_back(fnd::Dictionary{{"cCmdID", i}, {"isReceived", true}});
    engine->setCommandHistory(old);
    engine->GenerateCommand(0x02, true, fnd::Bytes{0x01});
    auto history = engine->commandHistory();
    // Stops the test here on a wrong size, because front and back must not be called on an empty
    // array.
    ASSERT_EQ(history.size(), 100u);
    EXPECT_EQ(history.front()["cCmdID"].intValue(), 100);
    // The second argument of the send appears as isResend, and isReceived is false because this
    // record describes an outgoing command.
    EXPECT_EQ(history.back(), fnd::Value(fnd::Dictionary{{"cCmdID", 2}, {"isReceived", false}, {"isResend", true}}));

    // Channel sends record the command id as its hexadecimal text; replies record the validator's id.
    engine->setClientCode(13);
    // The settings of code 13 switch the history off, so it has to be switched on again after the
    // client code is set; the other order would record nothing.
    engine->setIsEnableCommandHistory(true);
    engine->clearCommandHistory();
    engine->GenerateAudioCommand({{"apiCommandID", "8104"}, {"isResend", false}, {"isAudioCommand", true}});
    engine->GenerateAudioCommand({{"apiCommandID", "8105"}, {"isAudioCommand", true}});  // no "isResend": no record
    engine->setClientCode(4);
    engine->setIsEnableCommandHistory(true);
    // The reply is recorded although its check byte does not match, so the history shows what
    // arrived and not what was accepted. Its record carries no isResend entry.
    engine->validateSignalResult(7, fnd::Bytes{0x02, 0x80, 0x00, 0x02, 0x01, 0x02, 0xFF}, false);  // bad CRC
    // The record made under code 13 is still there after the change to code 4, so changing the
    // client does not clear the history.
    EXPECT_EQ(engine->commandHistory(),
              (fnd::Array{fnd::Dictionary{{"isReceived", false}, {"cCmdID", "8104"}, {"isResend", false}},
                          fnd::Dictionary{{"cCmdID", 2}, {"isReceived", true}}}));
}

TEST_F(GA_GenericAudioControllerTest, SendTable) {
    plugReader();
    engine->setClientCode(4);
    // Known answer (computed independently): the 25-byte C05 frame at 3000 Hz is 2 × trunc(14.7 × 200).
    engine->GenerateCommand(0x02, false, fnd::Bytes{0x01, 0x02}, 0);
    EXPECT_EQ(playedWave(), 5880u);
    // The playing time is the frame's bits divided by the bit rate: 25 bytes are 200 bits, which
    // take about 0.067 seconds at 3000 Hz.
    EXPECT_DOUBLE_EQ(engine->getSignalPlayingTime(), 25 * 8 / 3000.0);
    EXPECT_EQ(GA_GenericAudioController::waveLength(44100, 3000, 25), 5880);

    // Tones leave the playing time of the last frame as it was (reply waits add it).
    engine->GenerateTone_Frequency(2000, 0.05, 3000, 0.05);
    EXPECT_DOUBLE_EQ(engine->getSignalPlayingTime(), 25 * 8 / 3000.0);
    // A tone has no frame bytes to show, so the debug text lists its two frequencies instead of
    // hexadecimal data.
    EXPECT_EQ(engine->getDebugHexString_SendByte(), "2000 + 3000");
    EXPECT_TRUE(generator()->isPlayFrequencyAndNonCmd());

    engine->setClientCode(13);
    const fnd::Dictionary command{{"apiCommandID", "8104"}, {"isAudioCommand", true}};
    // The length is taken from the builder, so the expected wave sizes follow the frame format and
    // do not have to be edited when it changes.
    const size_t frameBytes = engine->objCommandFormatBuilder()->getWholeCommandData_C11(command).size();
    struct Case {
        bool fsk;
        // At 11025 Hz a bit lasts 44100 / 11025 = 4 samples, so a byte gives 2 × 4 × 8 = 64 by the
        // same formula as above. The FSK wave takes 96 for each byte and does not follow the
        // client's output frequency.
        size_t wave;
    } cases[] = {{false, size_t(GA_GenericAudioController::waveLength(44100, 11025, frameBytes))}, {true, 96 * frameBytes}};
    for (const auto& c : cases) {
        // Each round works on its own copy, so the isFSK entry never reaches the shared command
        // that is sent again at the end.
        fnd::Dictionary d = command;
        if (c.fsk) d.set("isFSK", true);
        engine->GenerateAudioCommand(d);
        EXPECT_EQ(playedWave(), c.wave) << "isFSK " << c.fsk << " asks for mode 2";
    }

    // Client 13 frames only its start-up command through GenerateCommand; anything else plays nothing but
    // still reports state 2.
    delegate->take();
    engine->GenerateCommand(0x51, false, fnd::Bytes{0x01});
    EXPECT_TRUE(generator()->isPlayZero());
    engine->GenerateCommand(0x50, true, fnd::Bytes{});
    EXPECT_FALSE(generator()->isPlayZero());
    // The prefix with the length takes 10 characters, and the other 34 are the first 17 bytes:
    // sixteen zero bytes and then 01.
    EXPECT_EQ(engine->getDebugHexString_SendByte().substr(0, 44), "[len: 23] 0000000000000000000000000000000001");
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"state 2 @main", "state 2 @main"}));

    // Channel commands are for client 13 only.
    engine->setClientCode(4);
    engine->GenerateAudioCommand(command);
    // The command is dropped without any callback, not even the state 2 that an unframed
    // GenerateCommand still reports.
    EXPECT_TRUE(delegate->take().empty());
}

TEST_F(GA_GenericAudioControllerTest, PadSwiperFormatTwoProtection) {
    // Known answers (computed independently, CRC-8 re-checked).
    EXPECT_EQ(GA_GenericAudioController::padSwiperFormat2Block(fnd::Bytes{1, 2, 3, 4, 5}),
              *fnd::fromHex("0102030405FF09000000000000000046"));
    // Four data bytes with FF, the next byte and the check byte make 7, so one zero fills the
    // block to 8. The five bytes above already make 8 and still get eight zeros, giving 16. In
    // both results the byte after FF equals the number of bytes behind it, 2 and 9.
    EXPECT_EQ(GA_GenericAudioController::padSwiperFormat2Block(fnd::Bytes{1, 2, 3, 4}), *fnd::fromHex("01020304FF020072"));

    plugReader();
    engine->setClientCode(0);
    engine->GenerateTone_FreqAndCommand(1000, 0.02, 0x22, false, fnd::Bytes{1, 2, 3, 4, 5}, 2);
    // The generic command with set id 00 02 carries the enciphered block, which deciphers to the block.
    const fnd::Bytes frame = *fnd::fromHex(engine->getDebugHexString_SendByte());
    // The sum lists the parts in order: sixteen zero bytes, one byte, the eight-byte head, the
    // sixteen-byte block and two closing bytes. The slices below rely on it, so a wrong size must
    // end the test here.
    ASSERT_EQ(frame.size(), 16u + 1 + 8 + 16 + 2);
    // The head starts with the command 22 and ends with the set id. The 12 before the set id is
    // hexadecimal for 18, which is the two bytes of the set id and the sixteen of the block.
    EXPECT_EQ(fnd::Bytes(frame.begin() + 17, frame.begin() + 25), *fnd::fromHex("22FF00000012" "0002"));
    const fnd::Bytes enciphered(frame.begin() + 25, frame.begin() + 41);
    // The comparison with the plain block is needed beside the round trip below, which alone would
    // not prove that the sent bytes differ from the data.
    EXPECT_NE(enciphered, *fnd::fromHex("0102030405FF09000000000000000046"));
    EXPECT_EQ(GA_TrackDataPackets::getTempData2(enciphered), *fnd::fromHex("0102030405FF09000000000000000046"));
    EXPECT_TRUE(generator()->isPlayPrefixFreq());
    EXPECT_FALSE(log.contains("GALog_Err_TK"));

    // Without the transport key nothing is enciphered: the failure is logged (never the data).
    fnd::Settings::current().set(kSetting_TransportKey, "");
    engine->GenerateTone_FreqAndCommand(1000, 0.02, 0x22, false, fnd::Bytes{1, 2, 3, 4, 5}, 2);
    EXPECT_TRUE(log.contains("GALog_Err_TK"));
    // The capture has been open since the start of the test, so this covers the successful send as
    // well as the failed one.
    EXPECT_FALSE(log.contains("0102030405"));
}

TEST_F(GA_GenericAudioControllerTest, DeliveryOrderAndErrorEvents) {
    auto all = std::make_shared<AllFormsDelegate>();
    engine->setDelegate(all);
    engine->setClientCode(4);
    // The frame is the id 02, the resend byte 80, the length 00 02 and the data 01 02, closed by a
    // CRC-8 over those six bytes.
    const fnd::Bytes valid = {0x02, 0x80, 0x00, 0x02, 0x01, 0x02, GA_getCRC8_CCITT(fnd::Bytes{0x02, 0x80, 0x00, 0x02, 0x01, 0x02})};
    engine->validateSignalResult(int(valid.size()), valid, false);
    // One valid reply reaches every data form the delegate implements, from the plain one to the
    // result dictionary. All of them run on the thread that called the validation, here the main
    // thread.
    EXPECT_EQ(all->take(), (std::vector<std::string>{"data 2 @main", "resend 2 @main", "dict 2 @main", "result @main"}));
    // The stored reply is the whole frame with its head and check byte, not just the data that the
    // callbacks describe.
    EXPECT_EQ(engine->receivedAudioData(), valid);
    EXPECT_EQ(engine->objValidateSignalResult()->getCmdOrAckValidationState(), 0);

    // Which error event a bad frame raises depends on the client code. The frame for code 4, for
    // instance, announces 9 data bytes but carries one. A null call means that the frame is
    // dropped without any event.
    struct Case {
        int code;
        fnd::Bytes frame;
        const char* call;
    } cases[] = {
        {0, {0x05, 0x01, 0x07, 0x00}, "event 12 @main"},
        {4, {0x02, 0x80, 0x00, 0x09, 0x01}, "event 13 @main"},
        {3, {0x00, 0x01, 0x02, 0x03}, "event 14 @main"},
        {14, {0x02, 0x80, 0x00, 0x02}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        engine->setClientCode(c.code);
        engine->validateSignalResult(int(c.frame.size()), c.frame, false);
        EXPECT_EQ(all->take(), c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }

    // A delegate without the data forms gets nothing but is not harmed.
    engine->setDelegate(delegate);
    engine->setClientCode(13);
    engine->validateSignalResult(int(valid.size()), valid, false);
    EXPECT_TRUE(delegate->take().empty());
}

TEST_F(GA_GenericAudioControllerTest, ReleaseAndRecreation) {
    plugReader();
    engine->setClientCode(4);
    engine->GenerateCommand(0x02, false, fnd::Bytes{0x01});
    delegate->take();
    engine->releaseSharedController();
    EXPECT_TRUE(engine->isReleasedAudioResource());
    // A release that finds the engine active reports state 0 but no event 8, which belongs to
    // explicit stops.
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"state 0 @main"});
    EXPECT_EQ(engine->objAudioPlayerAndRecorder(), nullptr);
    // The reader is still in the jack; a released engine has no audio objects left to detect it
    // with, and so reports no device.
    EXPECT_FALSE(engine->isDevicePresent());
    EXPECT_EQ(engine->getAudioDecoderVersion(), "");
    engine->releaseSharedController();
    engine->stopGA_GenericAudioController();
    // The repeated release adds nothing, so the single event comes from the stop. Both calls must
    // stay harmless on a released engine, since the fixture stops it again at the end.
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"event 8 @main"});

    engine->GenerateCommand(0x02, false, fnd::Bytes{0x01});
    engine->startPowerSignal();
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"event 7 @main", "event 7 @main"}));

    engine->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>());
    EXPECT_TRUE(engine->isReleasedAudioResource()) << "no delegate: nothing is re-created";
    engine->setDelegate(delegate);
    EXPECT_FALSE(engine->isReleasedAudioResource());
    ASSERT_NE(engine->objAudioPlayerAndRecorder(), nullptr);
    // The rebuilt engine does not remember the earlier client. A caller has to set its client code
    // again before it sends.
    EXPECT_EQ(engine->objClientCode(), GA_ClientCode_Initial);
    engine->setClientCode(4);
    engine->GenerateCommand(0x02, false, fnd::Bytes{0x01});
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"state 2 @main"});
}

TEST_F(GA_GenericAudioControllerTest, BluetoothLinksFollowTheClientSettingsAndTheRelease) {
    engine->setClientCode(13);
    auto le = GA_GenericBTv4Controller::sharedInstance();
    auto classic = GA_GenericBTv2Controller::sharedInstance();
    EXPECT_EQ(le->objClientCode(), 13);
    // The engine has several base classes, so its address as a link delegate can differ from its
    // own. The cast compares both sides as the same base.
    EXPECT_EQ(le->delegate().get(), static_cast<GA_GenericBTv4ControllerDelegate*>(engine.get()));
    EXPECT_EQ(classic->objClientCode(), 13);
    EXPECT_EQ(engine->getConnectedPeripheral(), nullptr);
    EXPECT_EQ(engine->getConnectedEAAccessory(), nullptr);

    engine->releaseSharedController();
    EXPECT_EQ(le->delegate(), nullptr);
    // The old link is still held by this test, so its memory cannot be reused and a different
    // address really means a new object.
    EXPECT_NE(GA_GenericBTv4Controller::sharedInstance(), le) << "released and created again on next use";
}

TEST_F(GA_GenericAudioControllerTest, VersionsAndPadding) {
    EXPECT_EQ(engine->getGA_GenericAudioControllerVersion(), "280.A1B0B1");
    EXPECT_EQ(engine->getAudioEngineVersion(), "1168");
    struct Case {
        const char* in;
        const char* zero;
        const char* pkcs7;
    } cases[] = {
        {"", "0000000000000000", "0808080808080808"},
        {"01020304", "0102030400000000", "0102030404040404"},
        {"0102030405060708", "01020304050607080000000000000000", "01020304050607080808080808080808"},
        {"01020304050607", "0102030405060700", "0102030405060701"},
    };
    // Input is padded to blocks of 8 bytes, written as hexadecimal text. Input that already ends
    // on a block gets a whole extra one, while 7 bytes get a single 00 or 01. The PKCS7 fill bytes
    // carry their own count, so 4 missing bytes become 04040404.
    for (const auto& c : cases) {
        EXPECT_EQ(GA_GenericAudioController::appendZeroPadding(c.in), c.zero);
        EXPECT_EQ(GA_GenericAudioController::appendPKCS7Padding(c.in), c.pkcs7);
    }
    // The first occurrence of each value keeps its place and later repeats are dropped.
    EXPECT_EQ(GA_GenericAudioController::getNoDuplicatedValueArray({1, "a", 1, "a", 2}), (fnd::Array{1, "a", 2}));
}

TEST_F(GA_GenericAudioControllerTest, NoticePathAllocatesNothingAndDeliversOnItsThread) {
    if (!fnd::allocationCountingAvailable()) GTEST_SKIP() << "allocations cannot be counted in this build";
    NEEDS_VIRTUAL_TIME();
    plugReader();
    engine->setClientCode(4);
    ASSERT_TRUE(engine->startGA_GenericAudioController());
    engine->stopGA_GenericAudioController();  // the hand-offs stay; the unit's thread is quiet
    delegate->take();

    // A reply with one data byte, 07, and the check byte over the five bytes before it. The same
    // id, data and resend byte return in the text expected at the end.
    const fnd::Bytes frame = {0x02, 0x80, 0x00, 0x01, 0x07, GA_getCRC8_CCITT(fnd::Bytes{0x02, 0x80, 0x00, 0x01, 0x07})};
    const auto signal = testsignals::manchesterSignal(4000, testsignals::replyBytes(frame));
    auto unit = engine->objAudioPlayerAndRecorder();
    {
        // Counts only while the samples are fed. The signal and the unit are prepared before this
        // scope, so their allocations do not spoil the count.
        fnd::AllocationScope allocations;
        // The signal is fed in blocks of 256 samples as an audio callback would deliver it, and
        // the last block is cut to what is left.
        for (size_t at = 0; at < signal.size(); at += 256)
            unit->decodeAndPlay(std::span<const int16_t>(signal).subspan(at, std::min<size_t>(256, signal.size() - at)),
                                nullptr);
        EXPECT_EQ(allocations.count(), 0u);
    }
    EXPECT_TRUE(delegate->take().empty()) << "nothing reaches the delegate on the audio side";
    world().runUntilIdle();
    // The notices keep their order through the hand-off: the two signal states come first and then
    // the data. All three are delivered by the validation thread, once its loop gets to run.
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"state 3 @cmdValidateThread", "state 4 @cmdValidateThread",
                                                           "data 02 07 resend 80 @cmdValidateThread"}));
    // Code 4 runs its decoders at 7350 and 4000, and the rate reported is that of the decoder that
    // matches the signal.
    EXPECT_EQ(engine->receivedFrequency(), 4000);
    EXPECT_EQ(engine->droppedNotices(), 0u);
}

TEST_F(GA_GenericAudioControllerTest, CancellingActsOnTheCallingThreadsLoopOnly) {
    plugReader();
    engine->setDetectDeviceChange(true);
    bool mainCall = false, validateThreadCall = false;
    // Both timers share the target and the name, so only the thread whose loop holds them tells
    // them apart.
    fnd::performAfterDelay(engine, "reassemblyTimeout", {}, 1s, [&] { mainCall = true; });
    // A delayed perform belongs to the loop of the thread that requests it, so the second one has
    // to be requested from inside the validation thread.
    fnd::performOnThread(engine->cmdValidateThread(), [&] {
        fnd::performAfterDelay(engine, "reassemblyTimeout", {}, 1s, [&] { validateThreadCall = true; });
    }, true);
    jack->unplug();  // the plug poll runs on the main thread
    // Long enough for the poll to notice the empty jack, yet well before the timers are due at one
    // second.
    world().advance(200ms);
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"unplugged @main"});
    // Brings the clock to 1.2 seconds, past the due time of both timers, so a call that has not
    // come by now was cancelled.
    world().advance(1s);
    EXPECT_FALSE(mainCall) << "cancelled by the plug event";
    EXPECT_TRUE(validateThreadCall) << "the other thread's timers survive it";
}

TEST_F(GA_GenericAudioControllerTest, BluetoothOnlyVariantHasNoAudioObjects) {
    auto ble = GA_GenericBleController::sharedController();
    ASSERT_NE(ble.get(), static_cast<GA_GenericAudioController*>(engine.get()));
    EXPECT_NE(ble->objCommandFormatBuilder(), nullptr);
    EXPECT_NE(ble->objValidateSignalResult(), nullptr);
    EXPECT_EQ(ble->objAudioController(), nullptr);
    EXPECT_EQ(ble->objAudioPlayerAndRecorder(), nullptr);
    auto recorder = std::make_shared<ChipDelegate>();
    ble->setDelegate(recorder);
    ble->setClientCode(13);
    // Moves the state away from stopped first; otherwise the check after the reset could pass
    // without the reset having done anything.
    ble->TriggerCallback_AudioStateChange(GA_AudioState_Sent);
    recorder->take();
    ble->stopPlayerAndRecorderAndReset();
    EXPECT_EQ(ble->audioState(), GA_AudioState_Stopped);
    EXPECT_FALSE(ble->isStartedAudioPlayerAndRecorder());
    // With a reader in the jack, the silence below is due to the absent audio objects. The send
    // ends without even the error event that an empty jack gives on the full engine.
    plugReader();
    ble->GenerateCommand(0x50, false, fnd::Bytes{});
    EXPECT_TRUE(recorder->take().empty()) << "no audio link to send on";
}

}  // namespace
}  // namespace zenta
