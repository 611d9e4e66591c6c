// The EMV reader's channel brain fed channel frames as the LE front end parses them: answers, the host's
// acknowledgements, rejected frames and commands sent in blocks.
#include "sim/readers/zenta/ZentaChannelBrain.h"

#include <gtest/gtest.h>

namespace sim::zenta {
namespace {

// A channel frame as the host writes it over LE (the same layout as the reader's replies), parsed.
ZentaCommand frame(uint8_t header, uint8_t block, fnd::ByteView payload, bool corrupt = false) {
    // The reader's reply builder serves for the host's side too. The block byte holds the last
    // block's number in its high half and this block's in its low half, so 0x21 is block 1 of
    // 0..2.
    fnd::Bytes bytes = replyFrameC11(header, block, payload);
    // The frame ends in its CRC-8, so flipping one bit there fails the check and leaves header,
    // block and payload as they were.
    if (corrupt) bytes.back() ^= 0x01;
    // A frame with a wrong CRC must still parse, or there would be no command to hand the brain
    // for its 0x01 answer.
    return *parseChannelFrame(bytes);
}

TEST(ZentaChannelBrain, AnswersFramesInTurn) {
    const fnd::Bytes command = channelData(0x8032, 0x00, fnd::Bytes{0xAA, 0xBB, 0xCC});
    const fnd::Bytes info = channelData(0x8000, 0x00, fnd::Bytes{0x01});
    fnd::Bytes badLength = command;
    badLength[4] ^= 0x01;  // the data length no longer matches
    const fnd::Bytes reply = channelData(0x0033, 0x00, fnd::Bytes{0x42});
    const fnd::Bytes notSupported = channelData(0x8000, ZentaChannelBrain::kStatusNotSupported, {});
    const fnd::Bytes joined = channelData(0x8032, 0x00, fnd::Bytes(30, 0x5A));
    const fnd::ByteView parts(joined);
    struct Step {
        const char* what;
        ZentaCommand in;
        std::optional<fnd::Bytes> reply;  // the frame answered, if any
    };
    // One brain hears these steps in this order. Block 2 coming straight after block 0 is refused
    // with 0x06 and 0x21, the block still awaited, and block 0 stays kept so that blocks 1 and 2
    // can then complete the command.
    const Step kSteps[] = {
        {"scripted command", frame(0x00, 0x00, command), replyFrameC11(0x00, 0x00, reply)},
        {"unscripted command", frame(0x40, 0x00, info), replyFrameC11(0x00, 0x00, notSupported)},
        {"host acknowledgement", frame(0x00, 0x00, {}), std::nullopt},
        {"host negative acknowledgement", frame(0x01, 0x00, {}), std::nullopt},
        {"bad frame CRC-8", frame(0x00, 0x00, command, true), replyFrameC11(0x01, 0x00, {})},
        {"bad channel data", frame(0x00, 0x00, badLength), replyFrameC11(0x02, 0x00, {})},
        {"block 0 of 0..2", frame(0x00, 0x20, parts.subspan(0, 10)), replyFrameC11(0x00, 0x20, {})},
        {"block 2 before 1", frame(0x00, 0x22, parts.subspan(20)), replyFrameC11(0x06, 0x21, {})},
        {"block 1", frame(0x00, 0x21, parts.subspan(10, 10)), replyFrameC11(0x00, 0x21, {})},
        {"block 2, the last", frame(0x00, 0x22, parts.subspan(20)), replyFrameC11(0x00, 0x00, reply)},
    };
    ZentaChannelBrain brain;
    brain.answer(0x8032, {.replyID = 0x0033, .status = 0, .data = {0x42}});
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.what);
        const auto answer = brain.onCommand(step.in);
        ASSERT_EQ(answer.has_value(), step.reply.has_value());
        if (answer) {
            EXPECT_EQ(fnd::toHex(answer->frame), fnd::toHex(*step.reply));
        }
    }
    // Complete, valid commands are listed here: the first, the unscripted one and the one joined
    // from blocks. The heard list counts all ten frames, acknowledgements and refused ones
    // included.
    const auto commands = brain.commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].data, (fnd::Bytes{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(commands[1].id, 0x8000);
    EXPECT_EQ(commands[2].data, fnd::Bytes(30, 0x5A));
    EXPECT_EQ(brain.heard().size(), std::size(kSteps));
}

TEST(ZentaChannelBrain, StartUpCommands) {
    ZentaChannelBrain brain;
    brain.setStartUpReply({0x01, 0x02});
    ZentaCommand bare;
    bare.format = ZentaCommand::Format::StartUp;
    bare.cmdID = 0x55;
    // The bare command gets the fixed notice even though a start-up reply is set; those bytes go
    // out in the 0x51 answer to 0x50 below.
    EXPECT_EQ(brain.onCommand(bare)->frame, startUpNotice());
    const auto init = parseCommand(ZentaFamily::EmvDevice, replyFrameC05(0x50, 0x00, fnd::Bytes{0x01}));
    ASSERT_TRUE(init);
    EXPECT_EQ(brain.onCommand(*init)->frame, replyFrameC05(0x51, 0x00, fnd::Bytes{0x01, 0x02}));
}

}  // namespace
}  // namespace sim::zenta
