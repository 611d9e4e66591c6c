// Reply decoding, fed straight into the decoder with the pending command set as a sent command sets it.
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/padswiper/PadSwiperController.h"
#include "reader/zenta/padswiper/tests/PadSwiperTestSupport.h"

namespace zenta {
namespace {

using fnd::Bytes;
using testing::cat;
using testing::lowerHex;
using testing::seq;

Bytes text(std::string_view t) { return Bytes(t.begin(), t.end()); }
// The checksum is taken over all the bytes before it, the format byte included, and goes last. A
// byte changed after this call no longer matches it, which is how LayoutErrors makes its checksum
// case.
Bytes withChecksum(Bytes layout) {
    layout.push_back(GA_getCRC8_CCITT(layout));
    return layout;
}
std::string hex(const Bytes& b) { return fnd::toHex(b); }

// Format 0x31: first 6 and last 4 digits, the 26 characters after the caret, KSN, t1, t2, 128 bytes of tracks.
Bytes layout31(int panLength, std::string_view afterCaret, Bytes expiry = {0x25, 0x12}) {
    // resize() pads a short name with spaces and cuts a long one, so the field stays 26 characters
    // and everything after it keeps its offset.
    std::string name(afterCaret);
    name.resize(26, ' ');
    // The fields add up to 1 + 1 + 3 + 2 + 2 + 26 + 10 + 2 + 128 = 175 bytes, and the checksum
    // makes 176. LayoutErrors builds its zero payload to the same length, so change both together.
    return withChecksum(cat({{0x31, uint8_t(panLength)}, {0x41, 0x23, 0x45}, {0x67, 0x89}, expiry, text(name),
                             seq(10, 0x10), {20, 30}, seq(128, 0x40)}));
}

// Skips the audio path: decode() plays the part of a sent command and hands the reply to the
// decoder, and decodeCard() adds the calls expected of a good swipe. Both work on the shared
// controller, so a pending command or timer left by one case is still there for the next unless it
// is overwritten or reset.
class PadSwiperRepliesTest : public testing::PadSwiperFixture {
protected:
    fnd::LogCapture log;

    std::vector<std::string> decode(const std::string& pending, uint8_t id, const Bytes& data, const Bytes& raw = {},
                                    const fnd::Dictionary& dict = {}) {
        // The decoder judges a reply by the command it believes is pending, so the name must be in
        // place before the reply goes in. The same goes for the state, which a test may then see
        // changed or left alone.
        swiper->mutableCmdTempData().currCmdName = pending;
        swiper->updateControllerState(PadSwiperControllerState_WaitingForDevice);
        // The last two arguments are in the opposite order here: DecodeCommandData takes the
        // dictionary before the raw frame, while decode() takes raw first because more tests need
        // it.
        swiper->DecodeCommandData(id, data, dict, raw);
        // Returns what this reply caused plus anything not yet taken. Dictionaries are not part of
        // it and wait in the delegate for takeDictionaries().
        return calls();
    }
    fnd::Dictionary decodeCard(const Bytes& layout, const std::string& pending = "kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07",
                               uint8_t id = 0) {
        // An id of 0 means that the reply id is the layout's own first byte, so the layout must
        // not be empty. A test passes an id when the two are to differ, as with format 0x3A under
        // id 0x31.
        EXPECT_EQ(decode(pending, id ? id : layout[0], layout),
                  (std::vector<std::string>{"cardSwipeDetected", "decodingStart", "decodeCompleted"}));
        auto d = delegate->takeDictionaries();
        // With no dictionary delivered, an empty one is returned, so the caller's comparisons fail
        // as ordinary expectations instead of reading past the end of the list.
        return d.empty() ? fnd::Dictionary{} : d[0];
    }
};

// The bytes of acknowledgement 0xF1 do not say which command they answer, so the pending name
// decides: {0, 0} is error -6 for PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07 but -13 for the
// random number swipe. In the two-byte rows a first byte of 1 accepts, and 0, 2 and 3 refuse. The
// encryption refusal also shows both bytes in hex, {0, 5} giving "0005".
TEST_F(PadSwiperRepliesTest, AcknowledgementTable) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        std::string pending;
        Bytes ack;
        std::vector<std::string> calls;
        // 0 once the command is over, 2 while a PIN or a card is awaited. The accepted
        // kCmdSet_EncryptData_0x22 stays at 1 and reports nothing, as its result comes in a later
        // reply.
        int state;
    } cases[] = {
        {"kCmdSet_PadSwiper_SetMasterKey_0x1F", {1, 0}, {"setMasterKey YES"}, 0},
        {"kCmdSet_PadSwiper_SetKey_0x23", {0, 0}, {"setMasterKey NO"}, 0},
        {"kCmdSet_SetMasterKey_0x22", {1}, {"setMasterKey NO"}, 0},  // too short: a refusal
        {"kCmdSet_CPin_PinEntryMode_0x10", {1, 0}, {"waitingForPinEntry"}, 2},
        {"kCmdSet_CPin_PinEntryMode_0x10", {2, 0}, {"error -9 ERROR_FAIL_TO_START_PIN_ENTRY"}, 0},
        {"kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07", {1, 0}, {"waitingForCardSwipe"}, 2},
        {"kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07", {0, 0}, {"error -6 ERROR_INVALID_WORKING_KEYS"}, 0},
        {"kCmdSet_PadSwiper_SwipeMode_Cmd_WithRandomNumber_0x1C", {0, 0}, {"error -13 ERROR_FAIL_TO_START_CARD_SWIPE"}, 0},
        {"kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D", {1, 0}, {"waitingForCardSwipe"}, 2},
        {"kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount", {1, 0}, {"waitingForCardSwipe"}, 2},
        {"kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount", {3, 0}, {"error -13 ERROR_FAIL_TO_START_CARD_SWIPE"}, 0},
        {"kCmdSet_CPin_SendPINKeyLocation_0x20", {0, 0}, {"error -1 Ack error"}, 0},
        {"kCmdSet_PadSwiper_EncryptDataWithWK_0x1A", {0, 5}, {"error -15 ERROR_FAIL_TO_ENCRYPT_DATA - 0005"}, 0},
        {"kCmdSet_EncryptData_0x22", {1, 0}, {}, 1},
        {"kCmdSet_PadSwiper_ExchangeAPDU_0x1B", {0, 0}, {"error -14 ERROR_FAIL_TO_RECEIVE_APDU_RESPONSE"}, 0},
        {"kCmdSet_PadSwiper_GetKsn_0x02", {0, 0}, {"error -13 ERROR_FAIL_TO_START_CARD_SWIPE"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pending + " " + hex(c.ack));
        EXPECT_EQ(decode(c.pending, 0xF1, c.ack), c.calls);
        EXPECT_EQ(swiper->getPadSwiperControllerState(), c.state);
        // An accepted row leaves a wait running and its command pending. Without the reset, that
        // timer would still be live while the next row is checked.
        swiper->ResetTimerAndResetTempData();
    }
}

// The acknowledgement replaces the command's wait by the wait for the card or the PIN.
TEST_F(PadSwiperRepliesTest, AcknowledgementWaits) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        std::string pending;
        // The longest time, in seconds from the acknowledgement, at which nothing may have been
        // reported yet.
        double wait;
        std::string end;
    } cases[] = {
        {"kCmdSet_CPin_PinEntryMode_0x10", 40.5, "timeout"},
        {"kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount", 30.5, "timeout"},
        {"kCmdSet_PadSwiper_SwipeMode_Cmd_WithRandomNumber_0x1C", 17.5, "timeout"},
        {"kCmdSet_PadSwiper_EncryptExternalData_MKSK_0x1A", 17.5, "error -15 ERROR_FAIL_TO_ENCRYPT_DATA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pending);
        // The returned calls are dropped on purpose: decode() takes them off the delegate, so the
        // "waitingFor..." line does not count in the check for silence below.
        decode(c.pending, 0xF1, {1, 0});
        advance(c.wait);
        EXPECT_EQ(calls(), std::vector<std::string>{});
        // Brackets the deadline from both sides: silence up to c.wait, then exactly one call
        // within the latency allowed to a timer. The constant is already a duration, so it goes to
        // the world directly and not through advance(), which takes seconds.
        fnd::testing::world().advance(fnd::kDeadlineLatency);
        EXPECT_EQ(calls(), std::vector<std::string>{c.end});
    }
    // The key location's time-out leaves the PIN entry as it was.
    swiper->mutableCmdTempData().currCmdName = "kCmdSet_CPin_SendPINKeyLocation_0x20";
    // Puts the controller in the state of a running PIN entry, so that the 2 expected below shows
    // the time-out did not end it. handleTimeout() is called directly, with no wait to run down.
    swiper->updateControllerState(PadSwiperControllerState_Recording);
    swiper->handleTimeout();
    EXPECT_EQ(calls(), std::vector<std::string>{"error -1 Testing - Timeout for PIN location ack"});
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 2);
}

// Shows that a reply is judged by its id, its length and the pending command together. Id 0xFE is
// decode error 1 while a swipe is pending but 2 while a KSN is. Firmware needs more than 3 bytes
// and battery more than 1, whereas an empty KSN or APDU is accepted. A key event with no PIN entry
// pending is dropped without a call.
TEST_F(PadSwiperRepliesTest, ReplyFamilies) {
    NEEDS_VIRTUAL_TIME();
    const std::string swipe = "kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07";
    struct Case {
        const char* name;
        std::string pending;
        uint8_t id;
        Bytes data;
        std::vector<std::string> calls;
    } cases[] = {
        {"unknown id", swipe, 0x45, {}, {"error -1 ERROR: NRC"}},
        {"swipe timed out", swipe, 0xF0, {}, {"timeout"}},
        {"swipe comm error", swipe, 0xFD, {}, {"decodeError 2"}},
        {"swipe CRC error", swipe, 0xFE, {}, {"decodeError 1"}},
        {"swipe failed", "kCmdSet_CPin_SwipeMode_Freq", 0xFF, {}, {"decodeError 0"}},
        {"swipe error without a swipe", "kCmdSet_PadSwiper_GetKsn_0x02", 0xFE, {}, {"decodeError 2"}},
        {"a table name of no family", swipe, 0x07, {}, {"decodeError 2"}},
        {"firmware of 3", "kCmdSet_PadSwiper_GetFirmwareVersion_0x00", 0x00, {1, 2, 3}, {"decodeError 2"}},
        {"firmware of 6", "kCmdSet_PadSwiper_GetFirmwareVersion_0x00", 0x00, {1, 2, 3, 4, 5, 0xAB},
         {"firmware 0102030405AB"}},
        {"battery of 1", "kCmdSet_PadSwiper_GetBatteryVoltage_0x09", 0x09, {0x0E}, {"decodeError 2"}},
        {"empty KSN", "kCmdSet_PadSwiper_GetKsn_0x02", 0x02, {}, {"ksn "}},
        {"empty APDU", "kCmdSet_PadSwiper_ExchangeAPDU_0x1B", 0x1B, {}, {"apdu "}},
        {"encryption of 28", "kCmdSet_PadSwiper_EncryptExternalData_MKSK_0x1A", 0x1A, seq(28, 0), {"decodeError 2"}},
        {"key event above 0x11", "kCmdSet_CPin_PinEntryMode_Freq", 0x98, {0x12}, {"decodeError 2"}},
        {"key event without PIN entry", swipe, 0x98, {0x00}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.pending, c.id, c.data), c.calls);
        swiper->ResetTimerAndResetTempData();
    }
}

// Without a flag, the length picks the layout: 20 bytes are 4 of random number and 16 of data, 24
// are 8 and 16, and from 32 on there are 16 of KSN, 16 of working key and the rest as data. For 33
// bytes that rest is the one byte 0x20. A length in between, such as the 28 in ReplyFamilies, is a
// decode error.
TEST_F(PadSwiperRepliesTest, EncryptionResults) {
    NEEDS_VIRTUAL_TIME();
    const std::string pending = "kCmdSet_PadSwiper_EncryptExternalData_MKSK_0x1A";
    struct Case {
        const char* name;
        // The flagged rows leave data empty and put the whole frame in raw, where 0xFF stands in
        // the place of the length. Then come a count, the flag byte and, for bit 0x80, a length
        // and its data: in {5, 0x80, 3, 0xAA, 0xBB, 0xCC} the 5 counts the bytes from the flag to
        // 0xCC. The closing byte is not part of the data.
        Bytes data, raw;
        fnd::Dictionary result;
    } cases[] = {
        {"20 bytes", seq(20, 0), {}, {{"randomNumber", hex(seq(4, 0))}, {"encData", hex(seq(16, 4))}}},
        {"24 bytes", seq(24, 0), {}, {{"randomNumber", hex(seq(8, 0))}, {"encData", hex(seq(16, 8))}}},
        {"32 bytes", seq(32, 0), {}, {{"ksn", hex(seq(16, 0))}, {"encWorkingKey", hex(seq(16, 16))}, {"encData", ""}}},
        {"33 bytes", seq(33, 0), {}, {{"ksn", hex(seq(16, 0))}, {"encWorkingKey", hex(seq(16, 16))}, {"encData", "20"}}},
        {"flagged", {}, {0x1A, 0xFF, 5, 0x80, 3, 0xAA, 0xBB, 0xCC, 0x00}, {{"encData", "AABBCC"}}},
        {"flagged without the bit", {}, {0x1A, 0xFF, 5, 0x00, 3, 0xAA, 0xBB, 0xCC, 0x00}, {{"encData", ""}}},
        {"flagged, cut short", {}, {0x1A, 0xFF, 5, 0x80}, {{"encData", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A flagged frame that is cut short or lacks the bit still ends in this call, not in a
        // decode error, so the caller has to look at the dictionary.
        EXPECT_EQ(decode(pending, 0x1A, c.data, c.raw), std::vector<std::string>{"encryptData"});
        EXPECT_EQ(delegate->takeDictionaries().at(0), c.result);
    }
}

TEST_F(PadSwiperRepliesTest, GenericReplies) {
    NEEDS_VIRTUAL_TIME();
    // Items are tag, length, value. A length byte of 0x82 says that two length bytes follow, so
    // {0x05, 0x82, 0x01, 0x00} announces 256 bytes. The last item announces 5 bytes and has 1. Tag
    // 0x09 is a whole item that must not turn up in the result; it sits in the middle to show that
    // the walk steps over it.
    const Bytes items = cat({{0x02, 0x04}, seq(4, 0x10), {0x06, 0x10}, seq(16, 0x20), {0x07, 0x04}, seq(4, 0x30),
                             {0x09, 0x01, 0x99}, {0x05, 0x82, 0x01, 0x00}, seq(256, 0), {0x03, 0x05, 0x01}});
    EXPECT_EQ(decode("kCmdSet_EncryptData_0x22", 0x22, items, {}, {{"cmdSetID", "0002"}}),
              std::vector<std::string>{"encryptData"});
    EXPECT_EQ(delegate->takeDictionaries().at(0),
              (fnd::Dictionary{{"randomNumber", hex(seq(4, 0x10))}, {"encData", hex(seq(16, 0x20))},
                               {"mac", hex(seq(4, 0x30))}, {"", hex(seq(256, 0))}}))
        << "the last item is shorter than its length and dropped";
    // The log line ends in the tag of the item that was dropped, 03.
    EXPECT_TRUE(log.contains("PadSwiperLog_22_WLEN_03"));

    // The cmdSetID in the dictionary, not the reply id, selects the handling: 0002 delivers the
    // items, 0001 closes the operation silently, and 0003 is not known.
    EXPECT_EQ(decode("kCmdSet_Generic_0x22", 0x22, {}, {}, {{"cmdSetID", "0001"}}), std::vector<std::string>{});
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
    EXPECT_EQ(decode("kCmdSet_Generic_0x22", 0x22, {}, {}, {{"cmdSetID", "0003"}}), std::vector<std::string>{});
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 1) << "an unknown set leaves the operation open";
    // Needed because the unknown set above left its command pending.
    swiper->ResetTimerAndResetTempData();
    // Items whose tag or length run past the end end the walk.
    for (const Bytes& truncated : {Bytes{0x02}, Bytes{0x02, 0x81}, Bytes{0x02, 0x82, 0x01}}) {
        // The three inputs stop after the tag, after 0x81 with its one length byte missing, and
        // after the first of the two length bytes that 0x82 asks for. Each still completes, with
        // an empty dictionary, so a cut reply is not reported as an error here.
        EXPECT_EQ(decode("kCmdSet_EncryptData_0x22", 0x22, truncated, {}, {{"cmdSetID", "0002"}}),
                  std::vector<std::string>{"encryptData"});
        EXPECT_TRUE(delegate->takeDictionaries().at(0).empty());
    }
}

// Maps the pad's key code to the event number given to the delegate. The two are not in the same
// order: 0x0D is event 4 and 0x0F is event 3. Codes 0x0C, 0x0E, 0x10 and 0x11 end the entry and
// leave state 0; the others keep it at 2. Code 0x0E is reported as a time-out and not as a PIN
// event.
TEST_F(PadSwiperRepliesTest, KeyEvents) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        int key;
        std::vector<std::string> calls;
        int state;
    } cases[] = {
        {0x00, {"pinEntry 0"}, 2}, {0x0A, {"pinEntry 0"}, 2}, {0x0B, {"pinEntry 1"}, 2}, {0x0C, {"pinEntry 2"}, 0},
        {0x0D, {"pinEntry 4"}, 2}, {0x0E, {"timeout"}, 0},    {0x0F, {"pinEntry 3"}, 2}, {0x11, {"pinEntry 6"}, 0},
        {0x10, {"pinEntry 5", "decodeCompleted"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The _Freq name marks a PIN entry that follows a swipe. That is why 0x10 also brings
        // decodeCompleted here but not under the _0x10 name below.
        EXPECT_EQ(decode("kCmdSet_CPin_PinEntryMode_Freq", 0x98, {uint8_t(c.key)}), c.calls);
        EXPECT_EQ(swiper->getPadSwiperControllerState(), c.state);
        swiper->ResetTimerAndResetTempData();
    }
    EXPECT_EQ(decode("kCmdSet_CPin_PinEntryMode_0x10", 0x98, {0x10}), std::vector<std::string>{"pinEntry 5"})
        << "a PIN entry without a swipe has no card data";
}

// The second raw byte picks the layout. 0x12 is 18 bytes, 10 of KSN and 8 of block; 0x1B is 27,
// with 8 of random number and 1 of PIN length added. 0xFF means that the data begins with a flag
// byte: 0x80 a KSN with its length before it, 0x40 a block of 8, 0x20 a typed field, 0x10 the PIN
// length. So 0xC0 is KSN and block, and 0x70 is block, typed field and length.
TEST_F(PadSwiperRepliesTest, PinBlockLayouts) {
    NEEDS_VIRTUAL_TIME();
    const std::string pending = "kCmdSet_CPin_PinEntryMode_Freq";
    const Bytes ksn = seq(10, 0xA0), block = seq(8, 0xC0), random = seq(8, 0xD0);
    // Two bytes are enough, because the layouts are told apart by the length byte while the fields
    // themselves come from data.
    auto raw = [](uint8_t lengthByte) { return Bytes{0x99, lengthByte}; };
    struct Case {
        const char* name;
        // The field behind flag 0x20 starts with a type and a length: {1, 2, 0xEE, 0xFF} is a
        // working key of two bytes, {0, 2, 0xAB, 0xCD} a random number of two bytes.
        Bytes data, raw;
        fnd::Dictionary result;
    } cases[] = {
        {"18 bytes", cat({ksn, block}), raw(0x12), {{"ksnForEPB", lowerHex(ksn)}, {"epb", lowerHex(block)}}},
        {"27 bytes", cat({ksn, block, random, {5}}), raw(0x1B),
         {{"ksnForEPB", lowerHex(ksn)}, {"epb", lowerHex(block)}, {"randomNumber", lowerHex(random)}, {"pinLength", 5}}},
        {"27-byte layout cut short", cat({ksn, seq(4, 0xC0)}), raw(0x1B), {{"ksnForEPB", lowerHex(ksn)}, {"epb", "c0c1c2c3"}}},
        {"unlisted length byte", cat({ksn, block}), raw(0x13), {{"ksnForEPB", ""}, {"epb", ""}}},
        {"flagged KSN and block", cat({{0xC0, 10}, ksn, block}), raw(0xFF), {{"ksnForEPB", lowerHex(ksn)}, {"epb", lowerHex(block)}}},
        {"flagged block only", cat({{0x40}, block}), raw(0xFF), {{"ksnForEPB", ""}, {"epb", lowerHex(block)}}},
        {"flagged working key, random number and length", cat({{0x70}, block, {1, 2, 0xEE, 0xFF}, {4}}), raw(0xFF),
         {{"ksnForEPB", ""}, {"epb", lowerHex(block)}, {"encWorkingKeyForEPB", "eeff"}, {"pinLength", 4}}},
        {"flagged random number", cat({{0x20}, {0, 2, 0xAB, 0xCD}}), raw(0xFF),
         {{"ksnForEPB", ""}, {"epb", ""}, {"randomNumber", "abcd"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(pending, 0x99, c.data, c.raw), (std::vector<std::string>{"epbDetected", "decodeCompleted"}));
        // The whole dictionary is compared, so keys that should be absent count too. The 27-byte
        // layout with 14 bytes present gives the 4 bytes it has of the block and leaves out
        // randomNumber and pinLength.
        EXPECT_EQ(delegate->takeDictionaries().at(0), c.result);
        EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
    }
    for (const Bytes& shortData : {cat({{0x80, 10}, seq(5, 0)}), Bytes{0x80}, cat({{0x20, 0}}), cat({{0x40}, seq(7, 0)}),
                                   Bytes{}}) {
        SCOPED_TRACE(hex(shortData));
        // Unlike the fixed layouts, the flagged one refuses data that runs out: a KSN of 5 bytes
        // out of 10, no KSN length, a typed field without its length, a block of 7 out of 8, and
        // no flag byte at all.
        EXPECT_EQ(decode(pending, 0x99, shortData, raw(0xFF)), std::vector<std::string>{"error -1 ERROR - Invalid Data 99"});
    }
}

TEST_F(PadSwiperRepliesTest, LayoutCardData) {
    NEEDS_VIRTUAL_TIME();
    // Six digits, n - 10 "X", four digits; the name is the text before the caret less its last character.
    fnd::Dictionary card = decodeCard(layout31(16, "ABC/DEF^2512"));
    // A length of 16 gives 16 - 10 = 6 "X". The length of 10 further down gives none, and the six
    // and four digits meet.
    EXPECT_EQ(card["maskedPAN"].stringValue(), "412345XXXXXX6789");
    EXPECT_EQ(card["cardHolderName"].stringValue(), "ABC/DE");
    // The layout holds 0x25, 0x12 and the report reads 1225: the two bytes change places.
    EXPECT_EQ(card["expiryDate"].stringValue(), "1225");
    EXPECT_EQ(card["ksn"].stringValue(), lowerHex(seq(10, 0x10)));
    EXPECT_EQ(card["encTracks"].stringValue(), lowerHex(seq(128, 0x40)));
    // Pins the full list of keys and its order, so a field added to this format has to be added
    // here as well.
    EXPECT_EQ(card.keys(), (std::vector<std::string>{"formatID", "track1Length", "track2Length", "track3Length", "maskedPAN",
                                                     "expiryDate", "cardHolderName", "encTracks", "ksn"}));

    card = decodeCard(layout31(10, "NO CARET HERE AT ALL......", {0x00, 0x00}));
    // With no caret, the whole field of 26 characters is the name, and no last character is taken
    // off.
    EXPECT_EQ(card["cardHolderName"].stringValue(), "NO CARET HERE AT ALL......");
    EXPECT_EQ(card["maskedPAN"].stringValue(), "4123456789");
    EXPECT_EQ(card["expiryDate"].stringValue(), "");

    // Format 0x53 outside a PIN swipe: the format and the track data only.
    card = decodeCard(withChecksum(cat({{0x53, 40}, seq(72, 0xA0)})));
    // Compared in upper case through hex(), whereas the tracks of format 0x31 above are lower
    // case. The case belongs to each format's output, so do not swap the two helpers.
    EXPECT_EQ(card, (fnd::Dictionary{{"formatID", "53"}, {"encTracks", hex(seq(72, 0xA0))}})) << fnd::Value(card).description();

    // A format byte without a layout passes with empty values.
    card = decodeCard(Bytes{0x3A, 1, 2, 3, 4, 5}, "kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07", 0x31);
    EXPECT_EQ(card["formatID"].stringValue(), "");
    EXPECT_EQ(card["track2Length"].intValue(), 0);
    EXPECT_EQ(card["maskedPAN"].stringValue(), "");

    // Format 0x64: PSAM, terminal and ICC numbers instead of the name and the KSN.
    card = decodeCard(withChecksum(cat({{0x64, 16}, {0x62, 0x12, 0x34}, {0x56, 0x78}, {0x27, 0x01}, seq(8, 0xA0), seq(8, 0xB0),
                                        seq(4, 0xC0), seq(4, 0xD0), {24, 0}, seq(24, 0x10), seq(56, 0x30)})));
    EXPECT_EQ(card.keys(), (std::vector<std::string>{"formatID", "track1Length", "track2Length", "track3Length", "maskedPAN",
                                                     "expiryDate", "encTrack2", "encTrack3", "randomNumber", "psamNo",
                                                     "terminalNo", "iccNo"}));
    EXPECT_EQ(card["encTrack2"].stringValue(), lowerHex(seq(24, 0x10)));
    EXPECT_EQ(card["encTrack3"].stringValue(), "") << "t3 = 0";
    // The PSAM number is the second of the two 8-byte fields after the expiry, the one that starts
    // at 0xB0.
    EXPECT_EQ(card["psamNo"].stringValue(), lowerHex(seq(8, 0xB0)));

    // Format 0x43 cuts its tracks: 2 x ((7 + (t2 + t3 + 1) / 2) rounded down to 8) digits.
    card = decodeCard(withChecksum(cat({{0x43, 16}, seq(10, 0x41), {0x25, 0x12}, seq(12, 0x10), {37, 0}, seq(72, 0x50),
                                        seq(8, 0xE0)})));
    // t2 = 37 and t3 = 0 give (37 + 0 + 1) / 2 = 19, then 7 + 19 = 26, rounded down to 24, so 48
    // digits or 24 bytes of the 72 in the field. The MAC is still read behind the full field.
    EXPECT_EQ(card["encTracks"].stringValue(), lowerHex(seq(24, 0x50)));
    EXPECT_EQ(card["mac"].stringValue(), lowerHex(seq(8, 0xE0)));
    EXPECT_EQ(card["ksn"].stringValue(), lowerHex(seq(12, 0x10)));
}

TEST_F(PadSwiperRepliesTest, LayoutErrors) {
    NEEDS_VIRTUAL_TIME();
    const std::string swipe = "kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07";
    Bytes zeros(176, 0);
    zeros[0] = 0x31;
    // Drops the last zero and appends the checksum, so the length stays 176 and the checksum
    // matches. Only the zero content is left to cause the error.
    zeros = withChecksum(Bytes(zeros.begin(), zeros.end() - 1));
    Bytes badCrc = layout31(16, "A^");
    Bytes cutShort = layout31(16, "A");
    cutShort.pop_back();
    // Flips one bit of the checksum itself and leaves the fields as they were.
    badCrc.back() ^= 0x01;
    struct Case {
        const char* name;
        Bytes payload;
        std::string error;
        // Null where no particular log line is expected. The two COM lines tell apart cases that
        // share decode error 2: a payload shorter than its layout, and one whose fields cannot be
        // cut out. A caret in first place is of the second kind, as there is no character before
        // it to take off.
        const char* logLine;
    } cases[] = {
        {"all zero with a matching checksum", zeros, "decodeError 0", nullptr},
        {"checksum", badCrc, "decodeError 1", nullptr},
        {"shorter than its layout", cutShort, "decodeError 2",
         "PadSwiperLog_COM_6"},
        {"caret first", layout31(16, "^ABC"), "decodeError 2", "PadSwiperLog_COM_7"},
        {"format 0x46 track 2 longer than its field",
         withChecksum(cat({{0x46, 16}, seq(10, 1), {0x25, 0x12}, seq(10, 1), {90, 0}, seq(40, 0x30), seq(108, 0x30),
                           seq(8, 0)})),
         "decodeError 2", "PadSwiperLog_COM_7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise a line logged by an earlier row could satisfy the check of a later one.
        log.clear();
        EXPECT_EQ(decode(swipe, c.payload[0], c.payload),
                  (std::vector<std::string>{"cardSwipeDetected", "decodingStart", c.error}));
        EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine));
        }
    }
    // Kept out of the table because the loop takes the reply id from payload[0], which an empty
    // payload does not have.
    EXPECT_EQ(decode(swipe, 0x31, {}), (std::vector<std::string>{"cardSwipeDetected", "decodingStart", "decodeError 2"}))
        << "no format byte";
}

TEST_F(PadSwiperRepliesTest, TrackThree255BecomesZeroOnTheOrdinaryPathOnly) {
    NEEDS_VIRTUAL_TIME();
    const Bytes layout = withChecksum(cat({{0x40, 16}, seq(10, 0x41), {0x25, 0x12}, seq(10, 0x10), {37, 255}, seq(152, 0x50)}));
    // The same bytes are decoded twice, so any difference in the result comes from the pending
    // command alone.
    EXPECT_EQ(decodeCard(layout)["track3Length"].intValue(), 0);
    const auto card = decodeCard(layout, "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D");
    EXPECT_EQ(card["track3Length"].intValue(), 255);
    EXPECT_EQ(card["epb"].stringValue(), "");
    EXPECT_TRUE(card.contains("ksnForEPB"));
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
    // State 0 by itself does not mean that the operation was cleared: on this path the command
    // name stays in place after the card was reported.
    EXPECT_EQ(swiper->objCmdTempData().currCmdName, "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D") << "not stopped";
}

TEST_F(PadSwiperRepliesTest, PinSwipeParksCardDataAndEveryEndEmptiesIt) {
    NEEDS_VIRTUAL_TIME();
    const Bytes layout = layout31(16, "ABC/DEF^");
    // Nothing is reported but the wait for the PIN, which the PIN tone starts.
    EXPECT_EQ(decode("kCmdSet_CPin_SwipeMode_Freq", 0x31, layout),
              (std::vector<std::string>{"cardSwipeDetected", "decodingStart", "waitingForPinEntry"}));
    EXPECT_EQ(swiper->cardDataDictForPinEntry()["maskedPAN"].stringValue(), "412345XXXXXX6789");
    // The swipe has turned into a PIN entry without a new command from the caller, so the key
    // events and PIN block that follow are judged under this name.
    EXPECT_EQ(swiper->objCmdTempData().currCmdName, "kCmdSet_CPin_PinEntryMode_Freq");
    advance(0.6);
    // The last tone the simulated reader heard, accepted within 5 percent of 7000 Hz.
    EXPECT_NEAR(brain->heard().back().toneHz, 7000, 350);

    // The PIN entry is cancelled on the pad: a later PIN block must not carry this card.
    EXPECT_EQ(decode("kCmdSet_CPin_PinEntryMode_Freq", 0x98, {0x0C}), std::vector<std::string>{"pinEntry 2"});
    EXPECT_TRUE(swiper->cardDataDictForPinEntry().empty());
    EXPECT_EQ(decode("kCmdSet_CPin_PinEntryMode_0x10", 0x99, cat({seq(10, 0), seq(8, 0)}), {0x99, 0x12}),
              (std::vector<std::string>{"epbDetected", "decodeCompleted"}));
    // Exactly the two keys of the PIN block. A leftover of the parked card would show up here as
    // further keys.
    EXPECT_EQ(delegate->takeDictionaries().at(0).keys(), (std::vector<std::string>{"ksnForEPB", "epb"}));

    // A flag other than 01 reports the card at once.
    const Bytes flagged = withChecksum(cat({{0x66, 16}, {0x41, 0x11, 0x11}, {0x11, 0x11}, {0x27, 0x09},
                                            text("SMITH/JOHN^270910100000000"), seq(10, 0), {0, 37}, seq(64, 0), {0x00}}));
    EXPECT_EQ(decode("kCmdSet_CPin_SwipeMode_Freq", 0x66, flagged),
              (std::vector<std::string>{"cardSwipeDetected", "decodingStart", "decodeCompleted"}));
    const auto card = delegate->takeDictionaries().at(0);
    // Format 0x66 keeps the whole text before the caret, while format 0x31 takes off its last
    // character.
    EXPECT_EQ(card["cardHolderName"].stringValue(), "SMITH/JOHN");
    EXPECT_EQ(card["partialTrack"].stringValue(), "SMITH/JOHN^270910100000000");
    EXPECT_EQ(card["ksnForEPB"].stringValue(), "");
}

TEST_F(PadSwiperRepliesTest, PacketFormat61FinalMessage) {
    NEEDS_VIRTUAL_TIME();
    // t1 2, t2 1, t3 0, random 2, KSN 3, masked PAN 4; then the tracks, random, KSN, PAN, expiry, MAC.
    const Bytes message = cat({{0, 0, 0, 2, 1, 0, 2, 3, 4}, {0xE1, 0xE2, 0xE3}, {0xAA, 0xBB}, {0x01, 0x02, 0x03},
                               text("12ab"), text("2512"), seq(8, 0xF0)});
    // The final message sits at the front of a fixed area of 143 bytes, and the byte after the
    // format gives its true length. For the 33-byte message above, the other 110 bytes are padding
    // that must not appear in finalMessage.
    auto packet = [](const Bytes& m) {
        Bytes area = m;
        area.resize(143, 0);
        return withChecksum(cat({{0x61, uint8_t(m.size())}, area}));
    };
    EXPECT_EQ(decode("kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07", 0x61, packet(message)),
              (std::vector<std::string>{"cardSwipeDetected", "decodingStart", "decodeCompleted"}));
    // The lengths in the 9-byte head cut up what follows: 2 + 1 + 0 track bytes, 2 of random
    // number, 3 of KSN and 4 characters of PAN. Expiry and MAC have no length there and take 4 and
    // 8 bytes. The PAN is sent as "12ab" and reported in upper case.
    EXPECT_EQ(delegate->takeDictionaries().at(0),
              (fnd::Dictionary{{"formatID", "61"}, {"finalMessage", hex(message)}, {"track1Length", 2}, {"track2Length", 1},
                               {"track3Length", 0}, {"encTracks", "E1E2E3"}, {"randomNumber", "AABB"}, {"ksn", "010203"},
                               {"maskedPAN", "12AB"}, {"expiryDate", "2512"}, {"mac", hex(seq(8, 0xF0))}}));

    // A final message shorter than 9 bytes is a decode error that leaves the operation open.
    EXPECT_EQ(decode("kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07", 0x61, packet(seq(5, 1))),
              (std::vector<std::string>{"cardSwipeDetected", "decodingStart", "decodeError 2"}));
    // Differs from LayoutErrors, where the decode errors end in state 0.
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 3);
    EXPECT_TRUE(log.contains("ErrorType_CommError - FormatID 61 length error."));
}

TEST_F(PadSwiperRepliesTest, NoCardDataOrPinDataIsLogged) {
    NEEDS_VIRTUAL_TIME();
    decodeCard(layout31(16, "ABC/DEF^2512"));
    decode("kCmdSet_CPin_PinEntryMode_Freq", 0x98, {0x03});
    decode("kCmdSet_CPin_PinEntryMode_Freq", 0x99, cat({seq(10, 0xA0), seq(8, 0xC0)}), {0x99, 0x12});
    // The searched texts are the first digits and the name from layout31 and the start of the
    // block seq(8, 0xC0), the latter in both cases because both occur in results. If that test
    // data changes, change these texts too, or the search can no longer find anything.
    for (const auto& line : log.messages()) {
        EXPECT_EQ(line.find("412345"), std::string::npos) << line;
        EXPECT_EQ(line.find("ABC/DE"), std::string::npos) << line;
        EXPECT_EQ(line.find("c0c1c2"), std::string::npos) << line;
        EXPECT_EQ(line.find("C0C1C2"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace zenta
