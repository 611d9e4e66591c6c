// The decoders run on every recorded block on the main thread: after set-up they must not allocate.
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/RealtimeCheck.h"
#include "reader/poseey/AudDecode.h"
#include "reader/poseey/ComCali.h"
#include "reader/poseey/tests/ReplyGenerator.h"

namespace poseey {
namespace {

TEST(DecodeAllocations, NoneWhileDecoding) {
    testing::ReplyGenerator g(2, 1);
    g.silence(3000);
    g.reply(testing::replyFrame(3, 0x03, 0, fnd::fromHex("0102030405").value()));
    g.silence(3000);
    g.caliReply(fnd::fromHex("5B000137001B").value());
    g.silence(50000);
    const auto audio = g.take();

    auto decoder = std::make_unique<AudDecode>();
    auto cali = std::make_unique<ComCali>();
    ASSERT_EQ(decoder->decode_init(10240, 44100), 0);
    ASSERT_EQ(cali->decode_init(20480, 44100), 0);
    uint8_t frame[256];
    int frames = 0, ended = 0;
    ASSERT_TRUE(fnd::allocationCountingAvailable());
    fnd::AllocationScope allocations;
    for (size_t pos = 0; pos + 8820 <= audio.size(); pos += 8820) {
        const std::span<const int16_t> block(audio.data() + pos, 8820);
        size_t len = 0;
        frames += decoder->decode(block, frame, &len) == AudDecode::kFrame;
        uint8_t outcome = 0;
        ended += cali->decode(block, &outcome, &len);
    }
    const size_t during = allocations.count();
    EXPECT_EQ(during, 0u);
    EXPECT_EQ(frames, 1);
    EXPECT_GT(ended, 0);
}

}  // namespace
}  // namespace poseey
