#include "reader/zenta/engine/AE1_ManchesterState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zenta {
namespace {

void feedByte(AE1_ManchesterState& state, uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) state.ReceiveBit((byte >> bit) & 1);
}

AE1_ManchesterState receiving(unsigned method) {
    AE1_ManchesterState state;
    state.SetEndDetectingMethod(method);
    state.ChangeState(AE1_ManchesterState_Preamble);
    state.ChangeState(AE1_ManchesterState_Data);
    return state;
}

std::vector<uint8_t> take(AE1_ManchesterState& state, int max = AE1_ManchesterState::kBufferSize) {
    std::vector<uint8_t> out(static_cast<size_t>(max));
    out.resize(size_t(state.GetPacket(out.data(), max)));
    return out;
}

TEST(AE1_ManchesterState, LengthModeEndsFramesByTheirHeader) {
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        int readyAfter;  // bytes received when the frame is finished; 0 = never
        int frameLength;
    };
    std::vector<uint8_t> capped = {0x15, 0x00, 0x02, 0x00};  // a length of 512 is taken as 400
    capped.resize(420, 0x5A);
    std::vector<uint8_t> longest = {0x55, 0x00, 0x90, 0x01, 0x00, 0x00};  // 400 exactly: not capped
    longest.resize(410, 0xA5);
    const Case kCases[] = {
        {"kind 0x15, length low byte first", {0x15, 0x02, 0x00, 0x7E, 0xAA, 0xBB, 0xCC}, 6, 6},
        {"kind 0x20", {0x20, 0x01, 0x00, 0x00, 0x11, 0x22}, 5, 5},
        {"kind 0x55, length in bytes 2 and 3", {0x55, 0xEE, 0x03, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 9, 9},
        {"kind 0xF1, one-byte length", {0xF1, 0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, 7, 7},
        // Checked only from the fifth byte on, so an empty 0xF1 frame ends one byte late with 3 bytes.
        {"kind 0xF1, empty payload", {0xF1, 0x00, 0x10, 0x20, 0x30, 0x40}, 5, 3},
        {"two-byte length capped at 400", capped, 404, 404},
        {"length 400 stands", longest, 406, 406},
        {"unknown kind 0x1A", {0x1A, 0x01, 0x00, 0x00, 0x00, 0x00}, 0, 0},
        {"unknown kind 0x21", {0x21, 0x01, 0x00, 0x00, 0x00, 0x00}, 0, 0},
        {"unknown kind 0x00", {0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto state = receiving(AE1_EndDetectingMethod_ByLength);
        int readyAfter = 0;
        int idleAfter = 0;
        for (size_t i = 0; i < c.bytes.size() && idleAfter == 0; ++i) {
            feedByte(state, c.bytes[i]);
            if (state.frameReady()) readyAfter = int(i) + 1;
            if (state.state() == AE1_ManchesterState_Idle) idleAfter = int(i) + 1;
        }
        // An unknown kind is dropped on its first byte.
        EXPECT_EQ(idleAfter, c.readyAfter == 0 ? 1 : c.readyAfter);
        EXPECT_EQ(readyAfter, c.readyAfter);
        if (c.readyAfter == 0) continue;
        EXPECT_EQ(state.state(), AE1_ManchesterState_Idle);
        auto frame = take(state);
        EXPECT_EQ(frame, std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + c.frameLength));
        EXPECT_FALSE(state.frameReady());
    }
}

TEST(AE1_ManchesterState, LengthModeKeepsTheWaitingFrameAndDropsInterruptedOnes) {
    auto state = receiving(AE1_EndDetectingMethod_ByLength);
    for (uint8_t b : {0x20, 0x01, 0x00, 0x00, 0xA1}) feedByte(state, b);
    ASSERT_TRUE(state.frameReady());
    // A second frame finished before the first is taken is lost.
    state.ChangeState(AE1_ManchesterState_Data);
    for (uint8_t b : {0x20, 0x01, 0x00, 0x00, 0xB2}) feedByte(state, b);
    EXPECT_EQ(take(state), (std::vector<uint8_t>{0x20, 0x01, 0x00, 0x00, 0xA1}));

    // A frame cut off before its length is reached gives nothing.
    state.ChangeState(AE1_ManchesterState_Data);
    for (uint8_t b : {0x20, 0x05, 0x00, 0x00, 0xC3}) feedByte(state, b);
    state.ChangeState(AE1_ManchesterState_Idle);
    EXPECT_FALSE(state.frameReady());

    // Entering the preamble discards a frame that was not taken.
    state.ChangeState(AE1_ManchesterState_Data);
    for (uint8_t b : {0x20, 0x00, 0x00, 0x00, 0x00}) feedByte(state, b);
    ASSERT_TRUE(state.frameReady());
    state.ChangeState(AE1_ManchesterState_Preamble);
    EXPECT_FALSE(state.frameReady());
}

TEST(AE1_ManchesterState, SilenceModeKeepsCompleteBytesOnly) {
    auto state = receiving(AE1_EndDetectingMethod_BySilence);
    for (uint8_t b : {0xDE, 0xAD, 0xBE}) feedByte(state, b);
    for (int i = 0; i < 5; ++i) state.ReceiveBit(1);  // a partial byte
    state.ChangeState(AE1_ManchesterState_Idle);
    ASSERT_TRUE(state.frameReady());
    EXPECT_EQ(take(state), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE}));

    // Bit value 2 leaves the bit as it was in the buffer and still moves on.
    state.ChangeState(AE1_ManchesterState_Data);
    feedByte(state, 0x0F);
    for (int i = 0; i < 8; ++i) state.ReceiveBit(i < 4 ? 2 : 0);
    state.ChangeState(AE1_ManchesterState_Idle);
    auto frame = take(state);
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0], 0x0F);
    EXPECT_EQ(frame[1] & 0x0F, 0x00);
}

TEST(AE1_ManchesterState, OverlongFrameRewritesItsLastByteAndCopiesAreBounded) {
    for (int max : {AE1_ManchesterState::kBufferSize, 2000}) {
        SCOPED_TRACE(max);
        auto state = receiving(AE1_EndDetectingMethod_BySilence);
        for (int i = 0; i < 2100; ++i) feedByte(state, uint8_t(i));
        EXPECT_EQ(state.byteCount(), AE1_ManchesterState::kMaxByteCount);
        state.ChangeState(AE1_ManchesterState_Idle);
        EXPECT_EQ(state.frameLength(), AE1_ManchesterState::kMaxByteCount);
        auto frame = take(state, max);
        ASSERT_EQ(frame.size(), size_t(std::min(max, AE1_ManchesterState::kMaxByteCount)));
        EXPECT_EQ(frame[1000], uint8_t(1000));
        // Bytes past the limit land in the spare last position, outside the frame.
        EXPECT_EQ(frame.back(), uint8_t(frame.size() - 1));
    }
}

}  // namespace
}  // namespace zenta
