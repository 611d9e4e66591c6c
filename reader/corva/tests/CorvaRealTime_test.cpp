// The capture and playback paths run on audio threads and must not allocate: the per-block demodulation
// and the modulation into the play buffer are run with the thread's allocations counted.
#include <gtest/gtest.h>

#include "platform/foundation/Settings.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/corva/CorvaF2FModulator.h"
#include "reader/corva/CorvaFskModulator.h"
#include "reader/corva/tests/LoopbackHarness.h"

namespace corva::testing {
namespace {

// Feeds the samples block by block, calls step after each block as a capture callback would, and
// returns the number of allocations made meanwhile. The last block may be shorter. What step does
// is counted too, so fetching the frame has to be free of allocations as well.
template <class Demodulator, class Step>
size_t allocationsWhileFeeding(Demodulator& demodulator, const std::vector<int16_t>& samples, size_t block, Step step) {
    fnd::AllocationScope allocations;
    for (size_t at = 0; at < samples.size(); at += block) {
        demodulator.inputsample(std::span(samples).subspan(at, std::min(block, samples.size() - at)));
        step();
    }
    return allocations.count();
}

TEST(CorvaRealTime, DemodulatorsAllocateNothingPerBlock) {
    NEEDS_ALLOCATION_COUNTING();
    const auto key = fnd::Settings::current().hexBytes("corva.fskMacKey").value_or(fnd::Bytes(8));
    const auto frame = replyFrame(randomBytes(40, 1));
    // Padded before any counting starts, because building the signal allocates. Both F2F
    // demodulators are fed this same recording.
    const auto f2f = padded(squareReply(frame, 20000), 300, 1200);
    CorvaFskModulator fskModulator(key);
    const auto fsk = padded(decimate2(fskModulator.GetPlayData(frame)), 300, 1200);

    CorvaF2FDemodulator f2fDemodulator;
    int delivered = 0;
    EXPECT_EQ(allocationsWhileFeeding(f2fDemodulator, f2f, 700, [&] {
                  delivered += f2fDemodulator.getsamples() == CorvaF2FDemodulator::DECODEOK;
              }), 0u);
    CorvaF2F4kDemodulator fourKDemodulator;
    EXPECT_EQ(allocationsWhileFeeding(fourKDemodulator, f2f, 700, [&] {
                  // This demodulator reports its outcome through GetFskData, after getsamples has
                  // worked on the block.
                  fourKDemodulator.getsamples();
                  delivered += fourKDemodulator.GetFskData() == CorvaF2F4kDemodulator::DECODEOK;
              }), 0u);
    CorvaFskDemodulator fskDemodulator;
    EXPECT_EQ(allocationsWhileFeeding(fskDemodulator, fsk, 700, [&] {
                  if (fskDemodulator.getsamples() == 2) delivered += !fskDemodulator.GetFskData().empty();
              }), 0u);
    // One frame from each of the three is expected. Without this check a demodulator that ignored
    // its input would pass with zero allocations.
    EXPECT_EQ(delivered, 3);
}

TEST(CorvaRealTime, ModulationAllocatesNothing) {
    NEEDS_ALLOCATION_COUNTING();
    CorvaF2FModulator f2f, fourK(CorvaF2FModulator::Rate::F2F4k);
    CorvaFskModulator fsk(fnd::Bytes(8, 1));
    const std::string command(300, '5');
    const fnd::Bytes frame(150, 0x33);
    // Modulators, command and frame are built before the scope opens, so their own buffers do not
    // count. The non-empty checks prove that real modulation took place inside it.
    fnd::AllocationScope allocations;
    EXPECT_FALSE(f2f.GetCmdData(command).empty());
    EXPECT_FALSE(fourK.GetCmdData(command).empty());
    EXPECT_FALSE(fsk.GetPlayData(frame).empty());
    EXPECT_EQ(allocations.count(), 0u);
}

}  // namespace
}  // namespace corva::testing
