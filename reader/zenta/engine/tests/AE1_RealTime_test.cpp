// The audio-thread paths must not touch the heap: decoding and rendering are run with the thread's
// allocations counted.
#include <gtest/gtest.h>

#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/AE1_CommandGenerator.h"
#include "reader/zenta/engine/AE1_DecoderController.h"
#include "reader/zenta/engine/tests/AE1_TestSignals.h"

namespace zenta {
namespace {

using namespace testsignals;

TEST(AE1_RealTime, CounterIsInEffect) { NEEDS_ALLOCATION_COUNTING(); }

// Plain int counters, so the callbacks, which run while allocations are being counted, add none of
// their own.
struct Counting : AE1_DecoderControllerListener {
    int starts = 0, ends = 0;
    void signalStart(AE1_DecoderController&) noexcept override { ++starts; }
    void signalEnd(AE1_DecoderController&) noexcept override { ++ends; }
};

TEST(AE1_RealTime, DecodingAllocatesNothing) {
    NEEDS_ALLOCATION_COUNTING();
    const fnd::Bytes frame = {0x15, 0x03, 0x00, 0x00, 0x01, 0x02, 0x03};
    std::vector<int16_t> samples;
    // Five frames unread overflow the store too.
    for (int i = 0; i < 5; ++i) append(samples, manchesterSignal(4000, replyBytes(frame)));
    for (bool silence : {false, true}) {
        SCOPED_TRACE(silence);
        AE1_DecoderController controller;
        Counting listener;
        controller.setListener(&listener);
        controller.SetDataRate(4000);
        if (silence) controller.setDecodeMethod_EndDetectBySlience();
        controller.setBatchMode(2);
        // Opened only after the controller is built and configured, so what setup allocates stays
        // out of the count; the samples are ready before the loop for the same reason.
        fnd::AllocationScope allocations;
        for (size_t at = 0; at < samples.size(); at += 256)
            controller.decodeSignal(std::span<const int16_t>(samples).subspan(at, std::min<size_t>(256, samples.size() - at)));
        EXPECT_EQ(allocations.count(), 0u);
        // These counts show that the decoder really went through five frames. Without them, zero
        // allocations could also come from a decoder that recognised nothing.
        EXPECT_EQ(listener.starts, 5);
        EXPECT_EQ(listener.ends, 5);
    }
}

TEST(AE1_RealTime, RenderingAllocatesNothing) {
    NEEDS_ALLOCATION_COUNTING();
    const fnd::Bytes command = {0x02, 0x80, 0x00, 0x02, 0x01, 0x02, 0x08};
    std::vector<uint8_t> out(471 * 4);
    for (int code : {1, 3, 4, 5, 6, 0}) {
        SCOPED_TRACE(code);
        AE1_CommandGenerator generator;
        generator.setAudioCallbackCode(code);
        generator.setCmdOutputFrequency(3000);
        // The scope lives only inside the lambda, so the GenerateTone calls between renders may
        // allocate freely; the count covers the callback alone.
        auto render = [&](int calls) {
            fnd::AllocationScope allocations;
            for (int i = 0; i < calls; ++i) generator.playerCallbackHandler(471, out);
            return allocations.count();
        };
        // For 7 bytes at 3000 the length is 2 * int(823.2) = 1646 values, or 823 stereo frames.
        // Six blocks of 471 make 2826 frames, so rendering also runs past the end of the command.
        generator.GenerateTone_FreqAndCommand(5000, 0.01, command, manchesterLength(3000, command.size()));
        EXPECT_EQ(render(6), 0u);
        generator.GenerateTone_Frequency(1000, 0.01, 2000, 0.01);
        EXPECT_EQ(render(6), 0u);
        generator.GenerateTone_PlayNonStopPowerFreq();
        EXPECT_EQ(render(2), 0u);
        generator.GenerateTone_PlayZero();
        EXPECT_EQ(render(2), 0u);
    }
}

}  // namespace
}  // namespace zenta
