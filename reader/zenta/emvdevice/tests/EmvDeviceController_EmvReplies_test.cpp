/*
 * Delivers tagged reader replies, by reply id, to the controller core and checks the callbacks
 * that the application's delegate then receives. Tests that need only the generic callback lines
 * mostly go through reply(), while those that look at typed calls, whole records or the core's
 * stored data take the same steps by hand. Callbacks reach the delegate once the clock or the loop
 * has been moved on, so identifying the reader, handing in the reply, waiting and taking the
 * result belong together in that order.
 */
#include "reader/zenta/emvdevice/tests/EmvReplyTestSupport.h"
#include "platform/foundation/Text.h"

namespace zenta::replytest {
namespace {

using Lines = std::vector<std::string>;

class EmvRepliesTest : public ReplyTest {
public:
    // The reader is identified again on every call, so a table row need not rely on the row before
    // it. The 0.2 seconds let the callbacks arrive, and engine->take() discards what the core sent
    // meanwhile. The lines come back without the "G " mark that delegate->take() puts before them.
    Lines reply(uint16_t id, const fnd::Bytes& data) {
        identified();
        receiveReply(id, data);
        advance(0.2);
        engine->take();
        return delegate->takeGeneric();
    }
};

// DF51 carries the PIN status and DF50 the card result. Status 04 gives 179, which is 175 + 4, and
// the card result follows; status 01 gives 176 and holds the card result back although DF50 is
// present. The unknown status 07 raises error 52 and then falls back to 176, while an unknown card
// result raises the error alone. The error text 0102-01-07 starts with the reply id and ends with
// the offending byte.
TEST_F(EmvRepliesTest, CheckCardResultOrdersThePinResultFirst) {
    struct Case {
        const char* what;
        fnd::Bytes data;
        Lines generic;
    };
    const Case kCases[] = {
        {"pin done then card", tlv({{"DF51", "04"}, {"DF50", "02"}}),
         {"PS_onReturnPinEntryResult: 179", "PS_onReturnCheckCardResult: 39"}},
        {"pin bypassed only", tlv({{"DF51", "01"}, {"DF50", "02"}}), {"PS_onReturnPinEntryResult: 176"}},
        {"unknown pin status", tlv({{"DF51", "07"}}),
         {"PS_onError: 52 ErrorType_UnknownCommandStatus 0102-01-07", "PS_onReturnPinEntryResult: 176"}},
        {"unknown result", tlv({{"DF50", "FB"}}), {"PS_onError: 52 ErrorType_UnknownCommandStatus 0102-02-FB"}},
        {"key error", tlv({{"DF50", "F9"}}), {"PS_onError: 46 ErrorType_InvalidInput - Key error (0102)"}},
        {"invalid input", tlv({{"DF50", "FA"}}), {"PS_onError: 46 GlobalEmvEnum_ErrorType_InvalidInput"}},
        {"no result code", tlv({}), {"PS_onReturnCheckCardResult: 35"}},
        {"card removed", tlv({{"DF50", "FF"}}), {"PS_onReturnCheckCardResult: 37"}},
    };
    for (const auto& c : kCases) EXPECT_EQ(reply(0x0102, c.data), c.generic) << c.what;
}

// The card number arrives as ASCII, so 34 31 32 becomes 412. The service code arrives as packed
// digits of which the first three are kept, so 0201 becomes 020. This reply has no DF41 packet,
// and so the card has no formatID.
TEST_F(EmvRepliesTest, CheckCardDataFromTags) {
    identified();
    receiveReply(0x0102, tlv({{"DF50", "01"}, {"5A", "343132"}, {"5F30", "0201"}, {"5F24", "2512"}, {"D1", "AA"},
                              {"DF827A", "0A"}, {"CD", "0010"}}));
    advance(0.2);
    const auto records = delegate->takeRecords();
    ASSERT_EQ(records.size(), 1u);
    // An empty dictionary stands in when the record holds none, so the value checks below fail
    // instead of dereferencing nothing.
    const fnd::Dictionary card = records[0][kKey_Wrapper_DictData].dictionary() ? *records[0][kKey_Wrapper_DictData].dictionary()
                                                                                 : fnd::Dictionary();
    EXPECT_EQ(card["PAN"].stringValue(), "412");
    EXPECT_EQ(card["serviceCode"].stringValue(), "020");
    EXPECT_EQ(card["expiryDate"].stringValue(), "2512");
    EXPECT_EQ(card["track2Length"].stringValue(), "10");
    EXPECT_EQ(card["trackEncoding"].stringValue(), "BCD");
    EXPECT_FALSE(card.contains("formatID"));
}

TEST_F(EmvRepliesTest, CheckCardPacketReachesTheApplicationWithoutNameAndTrackLengths) {
    // A format-02 swipe packet in DF41: the masked number, expiry, the cardholder's name (the engine gives it
    // under two spellings), the KSN, a time stamp and the three enciphered tracks.
    fnd::Bytes packet{0x02, 0x77, 0xFF, 0x10, 0x41, 0x23, 0x45, 0x67, 0x89, 0x25, 0x12};
    // The fields of the packet follow one another without separators, so the name is filled with
    // spaces to 26 bytes; a shorter one would shift the KSN and the tracks.
    std::string name = "SMITH/JOHN";
    name.resize(26, ' ');
    packet.insert(packet.end(), name.begin(), name.end());
    // Lengths of the KSN, the time stamp and the three tracks. Each run counts up from its own
    // start value. The last one, 56 bytes, becomes the 112 hex digits expected of encTrack3.
    for (auto [count, first] : {std::pair{10, 0x10}, {8, 0x20}, {64, 0x30}, {24, 0x80}, {56, 0xA0}})
        for (int i = 0; i < count; ++i) packet.push_back(uint8_t(first + i));
    identified();
    receiveReply(0x0102, tlv({{"DF50", "01"}, {"DF41", fnd::toHex(packet)}}));
    advance(0.2);
    const auto records = delegate->takeRecords();
    ASSERT_EQ(records.size(), 1u);
    const fnd::Value& data = records[0][kKey_Wrapper_DictData];
    ASSERT_TRUE(data.dictionary());
    const fnd::Dictionary& card = *data.dictionary();
    EXPECT_EQ(card["formatID"].stringValue(), "02");
    // The packet holds ten digits of the number, 41 23 45 67 89: the first six and the last four,
    // with six X put between them.
    EXPECT_EQ(card["maskedPAN"].stringValue(), "412345XXXXXX6789");
    EXPECT_EQ(card["encTrack3"].stringValue().size(), 112u);
    for (const std::string& key : card.keys()) {
        const std::string lower = fnd::text::lowercase(key);
        EXPECT_TRUE(lower != "cardholdername" && lower.find("length") == std::string::npos) << key;
    }
}

// The codes do not share one offset: 0D is 13 and gives 112 (plus 99), but 1F is 31 and gives 126
// (plus 95). Codes 10 and 24 share one text, and 1C, 1E and 29 cause no callback. A reply without
// DF0D still reports, as 113.
TEST_F(EmvRepliesTest, DisplayTextCodes) {
    const std::pair<const char*, Lines> kCases[] = {
        {"01", {"PS_onRequestDisplayText: 100"}}, {"0D", {"PS_onRequestDisplayText: 112"}},
        {"10", {"PS_onRequestDisplayText: 115"}}, {"24", {"PS_onRequestDisplayText: 115"}},
        {"1C", {}},                               {"1E", {}},
        {"1F", {"PS_onRequestDisplayText: 126"}}, {"28", {"PS_onRequestDisplayText: 135"}},
        {"29", {}},
    };
    for (const auto& [code, lines] : kCases) EXPECT_EQ(reply(0x0008, tlv({{"DF0D", code}})), lines) << code;
    EXPECT_EQ(reply(0x0008, {}), Lines{"PS_onRequestDisplayText: 113"});
}

// 5F36 says how many of the digits in 9F02 are decimals: 000000000123 becomes 1.23 with 02 and 123
// with 00. Too few digits are padded, so 05 with three decimals becomes 0.005. Without 9F02 the
// callback still comes, with an empty amount.
TEST_F(EmvRepliesTest, AmountTypedOnTheReader) {
    struct Case {
        fnd::Bytes data;
        std::string line;
    };
    const Case kCases[] = {
        {tlv({{"9F02", "000000000123"}, {"5F36", "02"}, {"5F2A", "0840"}}), "PS_onReturnAmount: 1.23"},
        {tlv({{"9F02", "000000000123"}, {"5F36", "00"}}), "PS_onReturnAmount: 123"},
        {tlv({{"9F02", "000000000123"}, {"5F36", "04"}}), "PS_onReturnAmount: 00000000.0123"},
        {tlv({{"9F02", "05"}, {"5F36", "03"}}), "PS_onReturnAmount: 0.005"},
        {tlv({{"5F2A", "0840"}}), "PS_onReturnAmount: "},
    };
    for (const auto& c : kCases) EXPECT_EQ(reply(0x0204, c.data), Lines{c.line});
    identified();
    // The callback line shows only the amount, so the currency code is read from the record, where
    // 0840 has lost its leading zero.
    receiveReply(0x0204, tlv({{"9F02", "000000000123"}, {"5F36", "02"}, {"5F2A", "0840"}}));
    advance(0.2);
    EXPECT_EQ(delegate->takeRecords().at(0)[kKey_Wrapper_StringData2].stringValue(), "840");
}

// DF27 holds ASCII labels parted by zero bytes: 56 49 53 41 00 4D 43 00 is VISA and MC. Doubled or
// closing zeros add no empty label, and a last label without a zero still counts.
TEST_F(EmvRepliesTest, ApplicationLabelsAreSplitAtZeros) {
    const std::pair<std::string, std::string> kCases[] = {
        {"5649534100", "T selectApplication VISA"},
        {"56495341004D4300", "T selectApplication VISA MC"},
        {"564953410000", "T selectApplication VISA"},
        {"564953410041", "T selectApplication VISA A"},
    };
    for (const auto& [labels, typed] : kCases) {
        identified();
        receiveReply(0x020A, tlv({{"DF27", labels}}));
        advance(0.2);
        const Lines lines = delegate->take();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], typed);
    }
    // Counts the last row alone, VISA and A; a list that grew from row to row would hold six.
    EXPECT_EQ(data()->numOfApplicationList(), 2);
}

TEST_F(EmvRepliesTest, PinRequestsResultsAndTransactionResults) {
    EXPECT_EQ(reply(0x0212, tlv({{"DF8205", "00"}})), Lines{"PS_onRequestPinEntry: 208"});
    EXPECT_EQ(reply(0x0105, tlv({{"DF8205", "01"}})), Lines{"PS_onRequestPinEntry: 209"});
    identified("HostCmd_StartEmv_0x8200", "0C000001");
    receiveReply(0x0212, {});
    advance(0.2);
    EXPECT_EQ(delegate->takeGeneric(), Lines{"PS_onRequestPinEntry: 209"});  // a keypad reader's default

    EXPECT_EQ(reply(0x0106, tlv({{"DF51", "00"}, {"CE", "AB"}, {"DF05", "CD"}})), Lines{"PS_onReturnPinEntryResult: 175 AB"});
    // Status 07 is a known one here and ends with the error alone, whereas in reply 0102 it is
    // unknown and a PIN result follows.
    EXPECT_EQ(reply(0x0210, tlv({{"DF51", "07"}})),
              Lines{"PS_onError: 46 ErrorType_InvalidInput: Invalid input in startPinEntry."});
    // The outer parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(reply(0x0210, tlv({{"DF51", "09"}})),
              (Lines{"PS_onError: 52 ErrorType_UnknownCommandStatus DF51(09)", "PS_onReturnPinEntryResult: 176"}));
    EXPECT_EQ(reply(0x0226, tlv({{"DF2A", "0E"}})),
              (Lines{"PS_onError: 52 ErrorType_UnknownCommandStatus DF2A(0E)", "PS_onReturnTransactionResult: 73"}));
    EXPECT_EQ(reply(0x0226, tlv({{"DF2A", "14"}})), Lines{"PS_onReturnTransactionResult: 88"});
    EXPECT_EQ(reply(0x0226, {}), Lines{"PS_onReturnTransactionResult: 73"});
}

TEST_F(EmvRepliesTest, LastMessageLeavesTheCoreIdleWithTheHistoryCleared) {
    identified();
    data()->addCommandHistory_Sent("HostCmd_StartEmv_0x8200");
    receiveReply(0x0248, tlv({{"DF8221", "01"}, {"DF3C", "0102"}}));
    // Checked before the clock moves: the state and the history must already be right when the
    // reply has been handled, ahead of the callback.
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
    EXPECT_TRUE(data()->commandHistoryArray_Sent().empty());
    advance(0.2);
    EXPECT_EQ(delegate->takeGeneric(), Lines{"PS_onReturnBatchData: 0102"});
}

TEST_F(EmvRepliesTest, CancelWaitingAndSmallRequests) {
    EXPECT_EQ(reply(0x0011, tlv({{"DF59", "8100"}})), Lines{"PS_onReturnCancelCheckCardResult: YES"});
    EXPECT_EQ(reply(0x0011, tlv({{"DF59", "823A"}, {"DE", "01"}})), Lines{"PS_onReturnPhoneNumber: 196 NO"});
    EXPECT_EQ(reply(0x0011, tlv({{"DF59", "8104"}, {"DE", "01"}})), Lines{});
    EXPECT_EQ(reply(0x0011, tlv({{"DE", "00"}})), Lines{});
    EXPECT_EQ(reply(0x023E, tlv({{"DF0E", "04"}})), Lines{"PS_onWaitingForCard: 204"});
    EXPECT_EQ(reply(0x0240, {}), Lines{"PS_onRequestSetAmount:"});
    // Has to be read between the two replies, as the mark is present after 0x0240 and gone after
    // 0x0207.
    EXPECT_TRUE(data()->amountData(kKey_AmountDataDict_isRequestSetAmountByDevice).boolValue());
    EXPECT_EQ(reply(0x0207, {}), Lines{});
    EXPECT_TRUE(data()->amountData(kKey_AmountDataDict_isRequestSetAmountByDevice).isNil());
    EXPECT_EQ(reply(0x0203, {}), Lines{});
    EXPECT_EQ(reply(0x0208, tlv({{"DE", "00"}})), Lines{"PS_onReturnAmountConfirmResult: YES"});
    EXPECT_EQ(reply(0x0232, tlv({{"DF47", "31"}})), Lines{"PS_onRequestVerifyID: 31"});
    EXPECT_EQ(reply(0x0006, {}), Lines{"PS_onRequestClearDisplay:"});
}

TEST_F(EmvRepliesTest, CheckCardAcknowledgementReportsAtOnceAndArmsTheResultTimer) {
    NEEDS_VIRTUAL_TIME();
    identified("HostCmd_CheckCardMode_0x8100");
    data()->setDeviceProductDictWithKey(kKey_deviceProductDict_CheckCardTimeout, 10);
    receiveReply(0x0101, tlv({{"DF0E", "02"}}));
    // Only settles, without the 0.2 seconds that reply() would add, because that time would
    // already count against the result timer.
    settle();
    EXPECT_EQ(delegate->take(), (Lines{"G PS_onWaitingForCard: 202", "T waitingForCard", "T waitingForCard: 1"}));
    // The timer runs 1.5 seconds longer than the 10 second timeout: nothing has come at 11.5
    // seconds, and one millisecond later the result is 35, the same as for a reply without DF50.
    advance(11.5);
    EXPECT_TRUE(delegate->take().empty());
    advance(0.001);
    EXPECT_EQ(delegate->takeGeneric(), Lines{"PS_onReturnCheckCardResult: 35"});
}

}  // namespace
}  // namespace zenta::replytest
