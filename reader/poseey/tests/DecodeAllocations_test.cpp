// The decoders run on every recorded block on the main thread: after set-up they must not allocate.
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/poseey/AudDecode.h"
#include "reader/poseey/ComCali.h"
#include "sim/readers/poseey/ReplyGenerator.h"

namespace poseey {
namespace {

TEST(DecodeAllocations, NoneWhileDecoding) {
    testing::ReplyGenerator g(2, 1);
    g.silence(3000);
    g.reply(testing::replyFrame(3, 0x03, 0, fnd::fromHex("0102030405").value()));
    g.silence(3000);
    g.caliReply(fnd::fromHex("5B000137001B").value());
    g.silence(50000);
    // The audio, both decoders and their set-up all come before the counting scope opens, since
    // they may allocate freely; only the decode calls are measured.
    const auto audio = g.take();

    auto decoder = std::make_unique<AudDecode>();
    auto cali = std::make_unique<ComCali>();
    ASSERT_EQ(decoder->decode_init(10240, 44100), 0);
    ASSERT_EQ(cali->decode_init(20480, 44100), 0);
    uint8_t frame[256];
    int frames = 0, ended = 0;
    NEEDS_ALLOCATION_COUNTING();
    fnd::AllocationScope allocations;
    // Only whole blocks are fed. The leftover is shorter than 8820 samples and lies within the
    // 50000 samples of closing silence, so no signal is lost.
    for (size_t pos = 0; pos + 8820 <= audio.size(); pos += 8820) {
        const std::span<const int16_t> block(audio.data() + pos, 8820);
        size_t len = 0;
        frames += decoder->decode(block, frame, &len) == AudDecode::kFrame;
        uint8_t outcome = 0;
        // The loop goes on after the calibration has ended, so this sum can pass 1; the check
        // below therefore asks only for more than zero.
        ended += cali->decode(block, &outcome, &len);
    }
    // Read before the first assertion, so that nothing the test framework allocates can enter the
    // count.
    const size_t during = allocations.count();
    EXPECT_EQ(during, 0u);
    EXPECT_EQ(frames, 1);
    EXPECT_GT(ended, 0);
}

TEST(DecodeAllocations, NoneWhileCalibratingAtLowerRates) {
    NEEDS_ALLOCATION_COUNTING();
    struct Case {
        uint32_t rate;
        int shortHalf, longHalf;
    };
    // Both rates describe the same waveform in time: 4 samples at 16000 and 2 at 8000 are each
    // 0.25 ms, and the long half-waves are 0.5 ms.
    const Case kCases[] = {{16000, 4, 8}, {8000, 2, 4}};
    for (const auto& c : kCases) {
        testing::ReplyGenerator g(3, 1);
        g.setCaliTiming(c.shortHalf, c.longHalf);
        g.silence(c.rate / 10);
        g.caliReply(fnd::fromHex("5B00013C67").value());  // XOR 0x01: a good frame
        g.silence(c.rate);
        const auto audio = g.take();
        auto cali = std::make_unique<ComCali>();
        ASSERT_EQ(cali->decode_init(20480, c.rate), 0);
        int ended = 0;
        uint8_t outcome = 0;
        // Opened anew for each rate, after decode_init, so the set-up of the second case is not
        // charged to decoding.
        fnd::AllocationScope allocations;
        const size_t block = c.rate / 5;
        // Stops at the first non-zero result, which is why ended can be compared with exactly 1.
        // The second of silence after the burst gives five more blocks in which the calibration
        // can finish.
        for (size_t pos = 0; pos + block <= audio.size() && !ended; pos += block) {
            size_t len = 0;
            ended = cali->decode(std::span(audio).subspan(pos, block), &outcome, &len);
        }
        EXPECT_EQ(allocations.count(), 0u) << c.rate;
        EXPECT_EQ(ended, 1) << c.rate;
        EXPECT_EQ(outcome, 'E') << c.rate;
    }
}

}  // namespace
}  // namespace poseey
