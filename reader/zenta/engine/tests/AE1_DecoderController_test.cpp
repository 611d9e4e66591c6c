/*
 * Plays synthetic Manchester replies into the controller and checks which frames come out, in what
 * order and with which log messages. Samples go in through decodeSignal, which reports frame
 * starts and ends to a listener while it runs. Finished frames wait in a small store until
 * getSignalResult takes them, one per call, with empty data when there is none to give. Rate and
 * end-detection mode are set before the block they apply to. A controller keeps its reception
 * state between calls, so cases that must not affect one another build their own.
 */
#include "reader/zenta/engine/AE1_DecoderController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "reader/zenta/engine/AE1_ManchesterRealTimeDecoder.h"
#include "reader/zenta/engine/tests/AE1_TestSignals.h"

namespace zenta {
namespace {

using namespace testsignals;

// A frame that ends by its header: kind 0x15, one payload byte.
fnd::Bytes shortFrame(uint8_t payload) { return {0x15, 0x01, 0x00, 0x00, payload}; }

struct SignalEventRecorder : AE1_DecoderControllerListener {
    std::vector<std::string> events;
    std::vector<int> statesAtStart;
    void signalStart(AE1_DecoderController& c) noexcept override {
        events.push_back("start");
        // The state has to be read inside the callback: by the time decodeSignal returns, the
        // frame has ended and the decoder has left this state.
        statesAtStart.push_back(c.realtimeDecoder().GetState());
    }
    void signalEnd(AE1_DecoderController&) noexcept override { events.push_back("end"); }
};

TEST(AE1_DecoderController, StartsInLengthModeAndReportsEachFrame) {
    AE1_DecoderController controller;
    EXPECT_EQ(controller.inputDataRate(), 0.0);
    EXPECT_STREQ(controller.getAudioDecoderVersion(), "133");
    EXPECT_EQ(controller.realtimeDecoder().manchesterState().endMethod(), AE1_EndDetectingMethod_ByLength);

    SignalEventRecorder recorder;
    controller.setListener(&recorder);
    controller.SetDataRate(4000.9);
    EXPECT_EQ(controller.inputDataRate(), 4000.9);
    std::vector<int16_t> samples;
    // Both replies go in as one block, so a single decodeSignal call must yield two start and end
    // pairs and store two frames.
    append(samples, manchesterSignal(4000, replyBytes(shortFrame(0xA1))));
    append(samples, manchesterSignal(4000, replyBytes(shortFrame(0xB2))));
    controller.decodeSignal(samples);

    // The controller keeps the rate as given, 4000.9, while the decoder works with the whole
    // number 4000.
    EXPECT_EQ(controller.realtimeDecoder().manchesterState().dataRate(), 4000u);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "end", "start", "end"}));
    EXPECT_EQ(recorder.statesAtStart, (std::vector<int>{AE1_ManchesterState_Data, AE1_ManchesterState_Data}));
    EXPECT_EQ(controller.getSignalResult(), shortFrame(0xA1));
    EXPECT_EQ(controller.getSignalResult(), shortFrame(0xB2));
    EXPECT_TRUE(controller.getSignalResult().empty());
}

TEST(AE1_DecoderController, ResultStoreKeepsTheThreeNewestFramesOldestFirst) {
    std::vector<int16_t> samples;
    for (uint8_t p = 1; p <= 5; ++p) append(samples, manchesterSignal(4000, replyBytes(shortFrame(p))));
    // Cutting the samples into fifths works because the five signals are equally long: the payload
    // changes the bits, and a Manchester bit takes the same time whatever its value.
    const size_t perFrame = samples.size() / 5;
    auto framesFed = [&](AE1_DecoderController& c, size_t from, size_t count) {
        // Both arguments count whole frames from zero, so (0, 4) feeds payloads 1 to 4 in one
        // block and (3, 1) feeds payload 4 alone.
        c.decodeSignal(std::span<const int16_t>(samples).subspan(from * perFrame, count * perFrame));
    };

    struct Case {
        std::string name;
        size_t framesBeforeReading;
        std::vector<int> reads;  // payload byte of each frame read; 0 for empty data
        // The full list is compared, order and count included. In the table each frame beyond the
        // third adds one "range 1" message while feeding, and each empty read before the surviving
        // frames adds a 6 and 7 pair. The empty read at the end logs nothing.
        std::vector<std::string> logs;
    };
    const Case kCases[] = {
        {"two frames", 2, {1, 2, 0}, {}},
        {"three frames fill the store", 3, {1, 2, 3, 0}, {}},
        // The overwriting frame costs one empty read; then the three newest come out.
        {"four frames",
         4,
         {0, 2, 3, 4, 0},
         {"ERROR - AE index out of range 1", "ERROR - AE index out of range 6", "ERROR - AE index out of range 7"}},
        {"five frames",
         5,
         {0, 0, 3, 4, 5, 0},
         {"ERROR - AE index out of range 1", "ERROR - AE index out of range 1", "ERROR - AE index out of range 6",
          "ERROR - AE index out of range 7", "ERROR - AE index out of range 6", "ERROR - AE index out of range 7"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fnd::LogCapture log;
        AE1_DecoderController controller;
        controller.SetDataRate(4000);
        framesFed(controller, 0, c.framesBeforeReading);
        for (int payload : c.reads) {
            auto frame = controller.getSignalResult();
            EXPECT_EQ(frame, payload == 0 ? fnd::Bytes{} : shortFrame(uint8_t(payload)));
        }
        EXPECT_EQ(log.messages(), c.logs);
    }

    // Reading between frames keeps the rotation going round the three stores.
    AE1_DecoderController controller;
    controller.SetDataRate(4000);
    // Five frames through three stores make the rotation wrap: the fourth and fifth reuse stores
    // that were already read, and must not be taken for overwriting frames.
    for (uint8_t p = 1; p <= 5; ++p) {
        framesFed(controller, p - 1, 1);
        EXPECT_EQ(controller.getSignalResult(), shortFrame(p));
    }
}

TEST(AE1_DecoderController, SettingsTakeEffectFromTheNextBlock) {
    const fnd::Bytes frame = {0x02, 0x80, 0x00, 0x02, 0x01, 0x02, 0x08};
    const auto signal = manchesterSignal(7350, replyBytes(frame));
    AE1_DecoderController controller;
    // Length mode drops a frame whose first byte is no known kind; silence mode keeps it.
    controller.SetDataRate(7350);
    controller.decodeSignal(signal);
    EXPECT_TRUE(controller.getSignalResult().empty());
    // Only the mode changes here; the rate of 7350 stays in force, so the different outcome for
    // the same signal is due to the mode alone.
    controller.setDecodeMethod_EndDetectBySlience();
    controller.decodeSignal(signal);
    EXPECT_EQ(controller.getSignalResult(), frame);
    // A rate the signal was not sent at decodes nothing.
    controller.SetDataRate(4000);
    controller.decodeSignal(signal);
    EXPECT_TRUE(controller.getSignalResult().empty());
    controller.setDecodeMethod_EndDetectByLength();
    // With the rate right again, the frame can now be missing only because length mode is back.
    controller.SetDataRate(7350);
    controller.decodeSignal(signal);
    EXPECT_TRUE(controller.getSignalResult().empty());
}

TEST(AE1_DecoderController, ResetDropsTheFrameHalfReceivedAndKeepsTheStoredOnes) {
    // A frame of 40 payload bytes, cut off in its data.
    fnd::Bytes longFrame = {0x15, 40, 0x00, 0x00};
    // The second header byte announces 40 payload bytes, which run from 0x30 to 0x57.
    for (uint8_t i = 0; i < 40; ++i) longFrame.push_back(uint8_t(0x30 + i));
    const auto cutSignal = manchesterSignal(4000, replyBytes(longFrame));
    const size_t cut = cutSignal.size() * 3 / 5;
    struct Case {
        const char* name;
        bool bySilence;
        // At 4,000 bit/s a bit lasts about 11 samples, so 2000 samples are some 181 bit periods,
        // far beyond the six that end a frame in silence mode.
        size_t silenceBeforeNext;
    };
    const Case kCases[] = {
        {"ended by silence, the next reply after a pause", true, 2000},
        {"ended by length, the next reply at once", false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AE1_DecoderController controller;
        controller.SetDataRate(4000);
        if (c.bySilence) controller.setDecodeMethod_EndDetectBySlience();
        // This frame is left unread on purpose, so that it sits in the store while reception is
        // reset.
        controller.decodeSignal(manchesterSignal(4000, replyBytes(shortFrame(1))));
        controller.decodeSignal(std::span<const int16_t>(cutSignal).first(cut));
        // The cut is a plain three fifths of the samples; if it fell outside the data, the reset
        // below would have no half frame to drop and the test would prove nothing.
        ASSERT_EQ(controller.realtimeDecoder().GetState(), AE1_ManchesterState_Data) << "cut within the data";

        // No sample is fed between the check above and this call, so without the reset the decoder
        // would still be in its data state when the next reply begins.
        controller.resetReception();
        std::vector<int16_t> next(c.silenceBeforeNext, 0);
        append(next, manchesterSignal(4000, replyBytes(shortFrame(2))));
        controller.decodeSignal(next);
        EXPECT_EQ(controller.getSignalResult(), shortFrame(1));
        EXPECT_EQ(controller.getSignalResult(), shortFrame(2));
        EXPECT_TRUE(controller.getSignalResult().empty());
    }
}

TEST(AE1_DecoderController, AbsurdRatesDecodeNothingAndStaySafe) {
    std::vector<int16_t> samples;
    append(samples, manchesterSignal(4000, replyBytes(shortFrame(7))));
    // The signal is a valid one at 4,000 bit/s, so a frame here would mean that the odd rate had
    // been replaced by a usable one. The values also probe the conversion to a whole number: in
    // C++ it is undefined for NaN and for values the integer type cannot hold.
    for (double rate : {0.0, -1.0, 1.0, 44100.0, 1e12, -1e12, std::nan("")}) {
        SCOPED_TRACE(rate);
        AE1_DecoderController controller;
        controller.SetDataRate(rate);
        controller.decodeSignal(samples);
        EXPECT_TRUE(controller.getSignalResult().empty());
    }
}

}  // namespace
}  // namespace zenta
