/*
 * Checks the two lookups that turn a Corva result into something a caller can use. The first maps
 * a link, a result code and the reply to a reaction: which callback to raise, what to do with the
 * timer, and which error to report. The second reaches members of a reply record by number, giving
 * their name and size, and reads them as a piece, an integer or bytes. Both tests walk a table of
 * expected values, and the second then fills a record by hand to try lengths that don't fit.
 */
#include <gtest/gtest.h>

#include "reader/corva/CorvaReplyRecord.h"
#include "reader/corva/CorvaResultCodes.h"
#include "reader/corva/tests/CorvaReplyBuilder.h"

namespace corva::testing {
namespace {

using C = CorvaReaction::Callback;

TEST(CorvaResultCodes, EachLinkReactsAsItsColumnSays) {
    // The two replies differ only in their second byte, and AudioF2F tells them apart on result
    // -4: 0x93 gives WaitingForCardSwipe, 0x03 gives WaitingForCardSwipeForDeZero.
    const auto cardRead = corvaReply(0x02, 0x93, 0x80);
    const auto swipe = corvaReply(0x02, 0x03, 0x80);
    struct Case {
        CorvaLink link;
        int result;
        fnd::Bytes reply;
        CorvaReaction reaction;
    };
    // A row that stops short leaves the remaining reaction members at their defaults, so {}
    // expects a default reaction, as for Audio4k with 7. The same code can differ by link: -8
    // raises a callback on Bluetooth but not on AudioF2F.
    const Case kCases[] = {
        {CorvaLink::Audio4k, 0, {}, {C::DataArrive, true}},
        {CorvaLink::AudioF2F, 0, {}, {C::DataArrive}},
        {CorvaLink::AudioFsk, 0, {}, {C::DataArrive}},
        {CorvaLink::Bluetooth, 0, {}, {C::DataArrive}},
        {CorvaLink::AudioF2F, 1, {}, {C::None, true, true}},
        {CorvaLink::Audio4k, 1, {}, {}},
        {CorvaLink::AudioF2F, -1, {}, {C::None, true, true}},
        {CorvaLink::Bluetooth, -3, {}, {C::OnTimeout}},
        {CorvaLink::AudioFsk, -3, {}, {}},
        {CorvaLink::Audio4k, -4, swipe, {C::WaitingForCardSwipe}},
        {CorvaLink::AudioF2F, -4, cardRead, {C::WaitingForCardSwipe}},
        {CorvaLink::AudioF2F, -4, swipe, {C::WaitingForCardSwipeForDeZero}},
        {CorvaLink::AudioF2F, -5, {}, {C::SecondReturnDataFromDeZero}},
        {CorvaLink::Audio4k, -5, {}, {}},
        {CorvaLink::Bluetooth, -8, {}, {C::EmvOperationWaitiing}},
        {CorvaLink::AudioF2F, -8, {}, {C::None, true, true}},
        {CorvaLink::Audio4k, -9, {}, {C::OnError, false, false, 134, "ic卡操作失败，请重新插卡"}},
        {CorvaLink::AudioF2F, -10, {}, {C::OnError, false, false, 129, "磁道数据解析失败，请重新刷卡"}},
        {CorvaLink::Audio4k, -11, {}, {C::OnError, false, false, 242, "不识别的子命令"}},
        {CorvaLink::Bluetooth, -11, {}, {}},
        {CorvaLink::Audio4k, -12, {}, {C::OnError, false, false, 252, "命令失败"}},
        {CorvaLink::AudioF2F, -12, {}, {C::None, true, true}},
        {CorvaLink::Audio4k, -18, {}, {C::EmvOperationWaitiing}},
        {CorvaLink::AudioF2F, -18, {}, {C::None, true, true}},
        {CorvaLink::Bluetooth, -100, {}, {}},
        {CorvaLink::AudioF2F, -200, {}, {C::None, true, true}},
        {CorvaLink::Audio4k, 7, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << int(c.link) << " " << c.result);
        const auto reaction = corvaReaction(c.link, c.result, c.reply);
        EXPECT_EQ(reaction.callback, c.reaction.callback);
        EXPECT_EQ(reaction.stopTimer, c.reaction.stopTimer);
        EXPECT_EQ(reaction.logTimerCancel, c.reaction.logTimerCancel);
        EXPECT_EQ(reaction.errorCode, c.reaction.errorCode);
        // Compares the text, not the pointers; a null expected message matches only another null,
        // not an empty string.
        EXPECT_STREQ(reaction.errorMessage, c.reaction.errorMessage);
    }
}

TEST(CorvaReplyRecord, NumberedMembersForTheCardDataString) {
    struct Case {
        int number;
        const char* name;
        size_t size;
    };
    // Sizes are not uniform among the length members: 12 and 14 take one byte, the others four.
    const Case kCases[] = {
        {1, "raw", 1024},          {2, "rawLen", 4},           {3, "status", 4},         {4, "classCode", 2},
        {5, "psamNo", 100},        {6, "psamNoLen", 4},        {9, "hardSerialNo", 40},  {10, "hardSerialNoLen", 4},
        {11, "cardPlaintext", 50}, {12, "cardPlaintextLen", 1}, {13, "cardEncryption", 50}, {14, "cardEncryptionLen", 1},
        {15, "trackEncryption", 200}, {16, "trackEncryptionLen", 4}, {23, "pin", 50}, {24, "pinLen", 4},
        {52, "mac", 50},           {53, "macLen", 4},          {54, "expiryLen", 4},     {55, "expiry", 4},
        {56, "icDataLen", 4},      {57, "icData", 300},        {58, "cardSeqLen", 4},    {59, "cardSeq", 16},
        {76, "cardTypeLen", 4},    {77, "cardType", 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.number);
        const auto* member = corvaRecordMember(c.number);
        // Ends the whole test on a null member, because the next checks dereference it.
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->name, c.name);
        EXPECT_EQ(member->size, c.size);
    }
    EXPECT_EQ(corvaRecordMember(25), nullptr);

    auto record = std::make_unique<CorvaReplyRecord>();
    // The text is copied without a terminator, so this length alone marks where it ends: 4 of the
    // array's 50 bytes.
    record->cardPlaintextLen = 4;
    std::copy_n("6212", 4, record->cardPlaintext);
    record->psamNoLen = 500;  // more than the array: the piece stops at its width
    // A negative length must give an empty piece, not wrap to a huge unsigned size.
    record->pinLen = -1;
    // The arguments are the data member's number, then that of its length.
    EXPECT_EQ(fnd::textOf(corvaRecordPiece(*record, 11, 12)), "6212");
    EXPECT_EQ(corvaRecordPiece(*record, 5, 6).size(), 100u);
    EXPECT_TRUE(corvaRecordPiece(*record, 23, 24).empty());
    EXPECT_EQ(corvaRecordInteger(*record, 12), 4);
    // Reading a member as the wrong kind yields nullopt: 11 is an array, 12 an integer.
    EXPECT_EQ(corvaRecordInteger(*record, 11), std::nullopt);
    EXPECT_EQ(corvaRecordBytes(*record, 12), std::nullopt);
}

}  // namespace
}  // namespace corva::testing
