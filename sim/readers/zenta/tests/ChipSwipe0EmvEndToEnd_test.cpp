// An EMV payment and the chip, key, contactless and CAPK services on a ChipSwipe reader with older
// firmware, through ChipSwipeController over the whole stack, in virtual time: every application call
// arrives on the main thread, in order.
#include "sim/readers/zenta/tests/ChipSwipe0EndToEndSupport.h"

namespace sim::zenta::testing {
namespace {

using namespace std::chrono_literals;

const fnd::Dictionary kStartWithData{{"terminalTime", "151209103000"}, {"checkCardTimeout", 120},
                                     {"setAmountTimeout", 30},          {"selectApplicationTimeout", 30},
                                     {"onlineProcessTimeout", 30},      {"finalConfirmTimeout", 30}};

class ChipSwipe0Payment : public ChipSwipe0EndToEnd {
public:
    void SetUp() override {
        ChipSwipe0EndToEnd::SetUp();
        card = testCard("debit");
        brain->insertCard(chipSwipe0Card(card));
    }
    // The card's PIN as the reader receives it: one byte per digit.
    fnd::Bytes pinBytes(const std::string& pin) const {
        fnd::Bytes out;
        for (char c : pin) out.push_back(uint8_t(c - '0'));
        return out;
    }
    // Card check up to the inserted chip card, the amount kept as a preset, and the start with data.
    void startPayment() {
        chip->checkCard({});
        ASSERT_TRUE(received("onReturnCheckCardResult", 200s)) << ::testing::PrintToString(seen);
        takeSeen();
        ASSERT_TRUE(chip->setAmount("12.34", "", "840", 0));
        chip->startEmvWithData(kStartWithData);
    }
    TestCard card;
};

TEST_F(ChipSwipe0Payment, ApprovedPaymentWithTheTestCard) {
    brain->setApplications({"VISA", "MASTER"});
    brain->setRepeatOnlineRequest(true);
    chip->checkCard({});
    ASSERT_TRUE(received("onReturnCheckCardResult", 200s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), (Lines{"onWaitingForCard()", "onWaitingForCard(3)", "onReturnCheckCardResult(1, {})"}));
    // Identification first, then the card check with its default time-out of 120 s.
    const auto heard = brain->heard();
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0].cmdID, 0x50);
    EXPECT_EQ(heard[1].cmdID, 0x7A);
    EXPECT_EQ(heard[1].data, (fnd::Bytes{0x10, 0x00, 0x78, 0x00, 0x00}));

    ASSERT_TRUE(chip->setAmount("12.34", "", "840", 0));
    chip->startEmvWithData(kStartWithData);
    ASSERT_TRUE(received("onRequestSelectApplication", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onRequestSelectApplication([VISA,MASTER])"});
    // The start with data: time 15-12-09 10:30:00, the preset amount 12.34 in 840, the five time-outs.
    EXPECT_EQ(fnd::toHex(lastHeard(0x87)), "10000F0C090A1E0001000000001234000000000000084004010"
                                           "01E0078001E001E001E0000");
    EXPECT_EQ(lastHeard(0x87).size(), 37u);
    EXPECT_EQ(acksHeardFor(0x07), 3u);

    chip->selectApplication(0);
    ASSERT_TRUE(received("onRequestPinEntry", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(lastHeard(0x06), fnd::Bytes{0x01});
    // A wrong PIN: the reader says so and asks again.
    takeSeen();
    chip->sendPinEntryResult("1234");
    ASSERT_TRUE(received("onRequestPinEntry", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), (Lines{"onRequestDisplayText(9)", "onRequestPinEntry()"}));
    EXPECT_EQ(lastHeard(0x0A), (fnd::Bytes{0x01, 0x02, 0x03, 0x04}));
    chip->sendPinEntryResult(card.pin);
    ASSERT_TRUE(received("onRequestOnlineProcess", 20s)) << ::testing::PrintToString(seen);
    EXPECT_TRUE(brain->pinAccepted());
    EXPECT_EQ(lastHeard(0x0A), pinBytes(card.pin));
    const std::string online = seen.back();
    EXPECT_NE(online.find("9F0206000000001234"), std::string::npos) << online;
    EXPECT_EQ(online.find("FF61"), std::string::npos) << online;
    EXPECT_NE(online.find("5A08" + card.pan), std::string::npos);
    takeSeen();

    // The reader asks again after the answer: the stored answer goes again, the application hears nothing.
    chip->sendOnlineProcessResult("8A023030");
    ASSERT_TRUE(received("onReturnTransactionResult", 20s)) << ::testing::PrintToString(seen);
    const Lines end = takeSeen();
    ASSERT_EQ(end.size(), 2u) << ::testing::PrintToString(end);
    EXPECT_EQ(end[0].rfind("onReturnBatchData(9F270140", 0), 0u) << end[0];
    EXPECT_EQ(end[1], "onReturnTransactionResult(0, {})");
    EXPECT_EQ(brain->heardCount(0x12), 2u);
    EXPECT_EQ(brain->onlineResult(), (fnd::Bytes{0x8A, 0x02, 0x30, 0x30}));
    EXPECT_TRUE(callsWithin(5s).empty());
    EXPECT_TRUE(brain->ackErrors().empty()) << ::testing::PrintToString(brain->ackErrors());
}

}  // namespace
}  // namespace sim::zenta::testing
