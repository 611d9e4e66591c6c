// The EMV reader's TLV brain fed host frames directly: identification answers, a script held for each host
// acknowledgement, the acknowledgement check, and a card session's card serving one check.
#include "sim/readers/zenta/ZentaTlvBrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/readers/zenta/ZentaChannelBrain.h"

namespace sim::zenta {
namespace {

using namespace std::chrono_literals;

ZentaCommand hostFrame(uint16_t id, fnd::ByteView data = {}) {
    return *parseChannelFrame(replyFrameC11(0x00, 0x00, channelData(id, 0x00, data)));
}

// The API message ids inside the replies.
std::vector<uint16_t> ids(const std::vector<ZentaReply>& replies) {
    std::vector<uint16_t> out;
    for (const auto& r : replies) {
        const auto frame = parseChannelFrame(r.frame);
        if (!frame || frame->data.empty()) continue;
        if (const auto m = parseChannelData(frame->data)) out.push_back(m->id);
    }
    return out;
}

TEST(ZentaTlvBrain, IdentifiesItselfAsCurrentOrOlderReader) {
    ZentaTlvBrain brain;
    ZentaCommand init;
    init.format = ZentaCommand::Format::C05;
    init.cmdID = 0x50;
    init.crcOk = true;
    auto replies = brain.onCommandReplies(init);
    ASSERT_EQ(replies.size(), 1u);
    const auto frame = parseChannelFrame(replies[0].frame);
    ASSERT_TRUE(frame);
    const auto result = parseChannelData(frame->data);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, 0x5001);
    EXPECT_EQ(fnd::toHex(result->data), "D3040C000001DF3A020100DF250101");

    brain.setInitAnswer({.oldFormat = true});
    EXPECT_EQ(brain.onCommandReplies(init).at(0).frame, replyFrameC05(0x51, 0x00, fnd::Bytes{0x01}));
    ZentaCommand startUp;
    startUp.format = ZentaCommand::Format::StartUp;
    EXPECT_EQ(brain.onCommandReplies(startUp).at(0).frame, startUpNotice());
}

TEST(ZentaTlvBrain, HoldsTheScriptForEachHostAcknowledgementAndChecksIt) {
    ZentaTlvBrain brain;
    brain.script(0x8200, {{.id = 0x0201, .tlv = {}}, {.id = 0x0110, .tlv = {}}, {.id = 0x0228, .tlv = {}}, {.id = 0x0226, .tlv = {}}});
    // The start acknowledgement needs no answer, so the time request follows it at once.
    EXPECT_EQ(ids(brain.onCommandReplies(hostFrame(0x8200))), (std::vector<uint16_t>{0x0201, 0x0110}));
    EXPECT_EQ(ids(brain.onCommandReplies(hostFrame(0x8111))), (std::vector<uint16_t>{0x0228}));
    EXPECT_EQ(ids(brain.onCommandReplies(hostFrame(0x8227))), (std::vector<uint16_t>{0x0226}));  // the wrong one
    EXPECT_EQ(brain.ackErrors(), (std::vector<std::string>{"expected 8229 got 8227"}));
    EXPECT_TRUE(brain.onCommandReplies(hostFrame(0x8227)).empty());
    EXPECT_TRUE(brain.onCommandReplies(hostFrame(0x8009)).empty());
    EXPECT_EQ(brain.ackErrors().back(), "unexpected 8009");
    // An unscripted command is not supported.
    const auto frame = parseChannelFrame(brain.onCommandReplies(hostFrame(0x8000)).at(0).frame);
    EXPECT_EQ(parseChannelData(frame->data)->status, 0x0D);
}

TEST(ZentaTlvBrain, ReadsAHostMessageInBlocksOnceItsLastBlockIsIn) {
    ZentaTlvBrain brain;
    brain.script(0x8116, {{.id = 0x0117}});
    const fnd::Bytes message = channelData(0x8116, 0x00, fnd::Bytes(150, 0x5A));
    auto block = [&](int index) {
        const size_t from = size_t(index) * 60, to = std::min(message.size(), from + 60);
        const fnd::Bytes payload(message.begin() + ptrdiff_t(from), message.begin() + ptrdiff_t(to));
        return *parseChannelFrame(replyFrameC11(0x00, uint8_t(0x20 | index), payload));
    };
    // The header and block byte of each link frame the reader answers with: ACK, or NACK 6 naming a block.
    auto links = [](const std::vector<ZentaReply>& replies) {
        std::vector<std::string> out;
        for (const auto& r : replies)
            if (const auto f = parseChannelFrame(r.frame); f && f->data.empty())
                out.push_back(fnd::toHex(fnd::Bytes{f->channelHeader, f->channelBlock}));
        return out;
    };
    struct Step {
        int block;
        std::vector<std::string> links;
        std::vector<uint16_t> messages;
    } steps[] = {
        {0, {"0020"}, {}},
        {2, {"0621"}, {}},      // block 1 is missing
        {1, {"0021"}, {}},
        {1, {"0021"}, {}},      // a repeat is acknowledged again and not kept twice
        {2, {"0022"}, {0x0117}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.block);
        const auto replies = brain.onCommandReplies(block(step.block));
        EXPECT_EQ(links(replies), step.links);
        EXPECT_EQ(ids(replies), step.messages);
    }
    EXPECT_EQ(brain.hostMessages(), std::vector<uint16_t>{0x8116});
}

// A line that damages every frame: the host NACKs each copy of the block, and the reader resends it a few times,
// then gives the message up rather than resend for as long as the host asks. NACKs are counted afresh after a
// block gets through.
TEST(ZentaTlvBrain, ABlockNackedAgainAndAgainIsGivenUp) {
    const auto link = [](uint8_t status, uint8_t block) { return *parseChannelFrame(replyFrameC11(status, block, {})); };
    // The block byte of each data frame sent.
    const auto blocks = [](const std::vector<ZentaReply>& replies) {
        std::vector<int> out;
        for (const auto& r : replies)
            if (const auto f = parseChannelFrame(r.frame); f && !f->data.empty()) out.push_back(f->channelBlock);
        return out;
    };
    for (const uint8_t status : {uint8_t(0x01), uint8_t(0x02), uint8_t(0x06)}) {
        SCOPED_TRACE(int(status));
        ZentaTlvBrain brain;
        // Two blocks of the reader's 256.
        brain.script(0x8116, {{.id = 0x0117, .tlv = fnd::Bytes(300, 0x5A)}});
        EXPECT_EQ(blocks(brain.onCommandReplies(hostFrame(0x8116))), std::vector<int>{0x10});
        for (int resend = 1; resend <= ZentaTlvBrain::kResendLimit; ++resend)
            EXPECT_EQ(blocks(brain.onCommandReplies(link(status, 0x10))), std::vector<int>{0x10}) << resend;
        EXPECT_EQ(blocks(brain.onCommandReplies(link(0x00, 0x10))), std::vector<int>{0x11});
        for (int resend = 1; resend <= ZentaTlvBrain::kResendLimit; ++resend)
            EXPECT_EQ(blocks(brain.onCommandReplies(link(status, 0x11))), std::vector<int>{0x11}) << resend;
        EXPECT_TRUE(brain.onCommandReplies(link(status, 0x11)).empty());
        EXPECT_TRUE(brain.onCommandReplies(link(0x00, 0x11)).empty());
        // The next command is answered as ever.
        EXPECT_EQ(blocks(brain.onCommandReplies(hostFrame(0x8116))), std::vector<int>{0x10});
    }
}

TEST(ZentaTlvBrain, AcknowledgementIdsFollowTheirMessages) {
    EXPECT_EQ(ZentaTlvBrain::hostAckFor(0x0008), 0x8009);
    EXPECT_EQ(ZentaTlvBrain::hostAckFor(0x0006), 0x8007);
    EXPECT_EQ(ZentaTlvBrain::hostAckFor(0x0201), 0);
    EXPECT_EQ(fnd::toHex(tlvItems({{"DF27", std::string(256, 'A')}})).substr(0, 10), "DF278180AA");
}

// The messages inside the replies: the id, and the card check result's DF50 after a slash ("0102/02").
std::vector<std::string> messages(const std::vector<ZentaReply>& replies) {
    std::vector<std::string> out;
    for (const auto& r : replies) {
        const auto frame = parseChannelFrame(r.frame);
        const auto m = frame && !frame->data.empty() ? parseChannelData(frame->data) : std::nullopt;
        if (!m) continue;
        char id[8];
        std::snprintf(id, sizeof id, "%04X", m->id);
        const std::string data = fnd::toHex(m->data);
        const auto df50 = data.find("DF5001");
        out.push_back(df50 == std::string::npos ? id : std::string(id) + "/" + data.substr(df50 + 6, 2));
    }
    return out;
}

// A card presented serves one card check: the checks after it wait for another card. A check waits for its
// card up to its own time-out (DF60); a card presented after that goes to the next check.
TEST(ZentaEmvSession, ACardServesOneCheck) {
    NEEDS_VIRTUAL_TIME();
    using Lines = std::vector<std::string>;
    ZentaTlvBrain brain;
    ZentaEmvSession::waitForCard(brain);
    const fnd::Bytes check = tlvItems({{"DF60", "0015"}});
    const fnd::Bytes stripe{0x01, 0x02, 0x03};
    auto checkCard = [&] { return messages(brain.onCommandReplies(hostFrame(0x8100, check))); };
    auto acknowledge = [&] { EXPECT_TRUE(brain.onCommandReplies(hostFrame(0x8103)).empty()); };

    // A chip inserted before the check answers it; the next check waits.
    EXPECT_TRUE(ZentaEmvSession::chip(brain, fnd::Bytes{0x5A}).empty());
    EXPECT_EQ(checkCard(), (Lines{"0101", "0102/01"}));
    acknowledge();
    EXPECT_EQ(checkCard(), Lines{"0101"});
    EXPECT_TRUE(brain.isHolding());
    // A swipe while it waits answers it at once; the check after it waits again.
    EXPECT_EQ(messages(ZentaEmvSession::swipe(brain, "999901******0029", stripe, false)), Lines{"0102/02"});
    acknowledge();
    EXPECT_EQ(checkCard(), Lines{"0101"});
    EXPECT_TRUE(brain.isHolding());
    // Past its 15 seconds the check no longer waits: a swipe then is read by the next check, once.
    fnd::testing::world().advance(15s);
    EXPECT_FALSE(brain.isHolding());
    EXPECT_TRUE(ZentaEmvSession::swipe(brain, "999901******0029", stripe, false).empty());
    EXPECT_EQ(checkCard(), (Lines{"0101", "0102/02"}));
    acknowledge();
    EXPECT_EQ(checkCard(), Lines{"0101"});
    EXPECT_TRUE(brain.ackErrors().empty());
}

// From the check's answer the read has its card: a swiped card's read until the host's next command after the
// card's acknowledgement; a chip's read through its transaction's steps, until its result is sent or the host
// cancels or checks again.
TEST(ZentaEmvSession, AReadHasItsCardUntilItEnds) {
    NEEDS_VIRTUAL_TIME();
    ZentaTlvBrain brain;
    ZentaEmvSession::waitForCard(brain);
    const fnd::Bytes check = tlvItems({{"DF60", "0015"}});
    auto send = [&](uint16_t id, fnd::ByteView data = {}) { return ids(brain.onCommandReplies(hostFrame(id, data))); };

    EXPECT_FALSE(brain.readHasCard());
    send(0x8100, check);
    EXPECT_FALSE(brain.readHasCard());
    EXPECT_FALSE(ZentaEmvSession::swipe(brain, "999901******0029", fnd::Bytes{0x01}, false).empty());
    EXPECT_TRUE(brain.readHasCard());
    send(0x8103);
    EXPECT_TRUE(brain.readHasCard());
    // The next check: the swiped card's read is over, and this one waits for a card.
    send(0x8100, check);
    EXPECT_FALSE(brain.readHasCard());

    EXPECT_FALSE(ZentaEmvSession::chip(brain, fnd::Bytes{0x5A}).empty());
    EXPECT_TRUE(brain.readHasCard());
    send(0x8103);
    EXPECT_EQ(send(0x8200), (std::vector<uint16_t>{0x0201, 0x0240}));
    send(0x8241);
    EXPECT_TRUE(brain.readHasCard());
    // The host's answer declined: the card's result ends the read.
    EXPECT_EQ(send(0x8218, tlvItems({{"8A", "3035"}})), (std::vector<uint16_t>{0x0219, 0x0226}));
    EXPECT_FALSE(brain.readHasCard());
    send(0x8227);

    // A chip's read that the host cancels.
    send(0x8100, check);
    EXPECT_FALSE(ZentaEmvSession::chip(brain, fnd::Bytes{0x5A}).empty());
    send(0x8103);
    send(0x8200);
    send(0x8241);
    EXPECT_TRUE(brain.readHasCard());
    send(0x8010, tlvItems({{"DF59", "8200"}}));
    EXPECT_FALSE(brain.readHasCard());
    EXPECT_TRUE(brain.ackErrors().empty()) << brain.ackErrors().front();
}

}  // namespace
}  // namespace sim::zenta
