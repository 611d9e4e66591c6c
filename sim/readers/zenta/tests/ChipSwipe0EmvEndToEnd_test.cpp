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

TEST_F(ChipSwipe0Payment, FallBackToThePlainStartAnswersTimeAndConnectivityByItself) {
    brain->setStartWithDataSupported(false);
    startPayment();
    // F1 [87 F1]: the plain start with the stored option; the core answers the reader's time, connectivity
    // and amount requests itself, so the application hears only the PIN request.
    ASSERT_TRUE(received("onRequestPinEntry", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onRequestPinEntry()"});
    EXPECT_EQ(lastHeard(0x86), (fnd::Bytes{0x10, 0x00}));
    EXPECT_EQ(lastHeard(0x80), (fnd::Bytes{15, 12, 9, 10, 30, 0}));
    EXPECT_EQ(lastHeard(0x0C), fnd::Bytes{0x00});
    EXPECT_EQ(fnd::toHex(lastHeard(0x04)), "000000001234000000000000084004");
    chip->sendPinEntryResult(card.pin);
    ASSERT_TRUE(received("onRequestOnlineProcess", 20s)) << ::testing::PrintToString(seen);
    takeSeen();
    chip->sendOnlineProcessResult("8A023035");
    ASSERT_TRUE(received("onReturnTransactionResult", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen().back(), "onReturnTransactionResult(2, {})");
    EXPECT_TRUE(brain->ackErrors().empty()) << ::testing::PrintToString(brain->ackErrors());
}

TEST_F(ChipSwipe0Payment, SilentReaderMidTransaction) {
    startPayment();
    ASSERT_TRUE(received("onRequestPinEntry", 20s)) << ::testing::PrintToString(seen);
    takeSeen();
    brain->silence(0x0A);
    chip->sendPinEntryResult(card.pin);
    ASSERT_TRUE(received("onError", 60s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onError(7, ErrorType_CommError - DeviceNoRespond)"});
    EXPECT_EQ(brain->heardCount(0x0A), 7u);
}

TEST_F(ChipSwipe0Payment, MissingPieceOfTheOnlineRequestEndsTheWait) {
    startPayment();
    ASSERT_TRUE(received("onRequestPinEntry", 20s)) << ::testing::PrintToString(seen);
    takeSeen();
    brain->setPieceOrder(0x0F, {1});  // piece 2 of 2 never comes
    chip->sendPinEntryResult(card.pin);
    ASSERT_TRUE(received("onError", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onError(7, ErrorType_CommError - DeviceNoRespond)"});
}

TEST_F(ChipSwipe0Payment, BackgroundDuringEmvStopsTenSecondsAfterTheLastReplyWith68) {
    startPayment();
    ASSERT_TRUE(received("onRequestPinEntry", 20s)) << ::testing::PrintToString(seen);
    takeSeen();
    auto ga = ::zenta::GA_GenericAudioController::sharedController();
    fnd::setApplicationState(fnd::ApplicationState::Background);
    world().advance(9s);
    world().runUntilIdle();
    EXPECT_TRUE(ga->isStartedAudioPlayerAndRecorder());
    ASSERT_TRUE(received("onError", 5s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onError(14, ErrorType_AudioBackgroundTimeout)"});
    EXPECT_FALSE(ga->isStartedAudioPlayerAndRecorder());
    fnd::setApplicationState(fnd::ApplicationState::Active);
}

TEST_F(ChipSwipe0Payment, ChipApduKeysAndCapk) {
    chip->powerOnIcc();
    ASSERT_TRUE(received("onReturnPowerOnIccResult", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onReturnPowerOnIccResult(YES, FFFF03A1B2C3D4E50001, 3B6800000073C84013009000, 12)"});
    chip->sendApdu("00A4040000", 5);
    ASSERT_TRUE(received("onReturnApduResult", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onReturnApduResult(YES, 9000, 2)"});
    EXPECT_EQ(lastHeard(0x78), (fnd::Bytes{0x00, 0x05, 0x00, 0xA4, 0x04, 0x00, 0x00}));

    // 482 hex characters go in two pieces, each answered by a 0x43 piece.
    std::string data;
    for (int i = 0; i < 241; ++i) data += fnd::toHex(fnd::Bytes{uint8_t(i)});
    chip->encryptData(data);
    ASSERT_TRUE(received("onReturnEncryptDataResult", 30s)) << ::testing::PrintToString(seen);
    const fnd::Bytes input = fnd::fromHex(data).value_or(fnd::Bytes());
    EXPECT_EQ(brain->encryptedInput(), input);
    fnd::Bytes expected = ZentaChipSwipe0Brain::encipher(fnd::ByteView(input).first(240));
    const fnd::Bytes last = ZentaChipSwipe0Brain::encipher(fnd::ByteView(input).subspan(240));
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(takeSeen(), Lines{"onReturnEncryptDataResult(" + fnd::toHex(expected) + ", FFFF03A1B2C3D4E50001)"});
    EXPECT_EQ(brain->heardCount(0x42), 2u);

    // The CAPK list in two pieces arriving 2 then 1: block 1 is missing when the last arrives; the piece 1
    // after it starts a collection whose wait runs out. Then the list whole.
    brain->setPieceCount(0x61, 2);
    brain->setPieceOrder(0x61, {2, 1});
    chip->getCAPKList();
    ASSERT_TRUE(received("onError", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onError(7, ErrorType_CommError - DataLengthNotMatch 61)"});
    ASSERT_TRUE(received("onError", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onError(7, ErrorType_CommError - DeviceNoRespond)"});
    brain->setPieceCount(0x61, 1);
    chip->getCAPKList();
    ASSERT_TRUE(received("onReturnCAPKList", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onReturnCAPKList([object,object])"});

    // A key of more than one piece is paced by the reader's acknowledgements.
    auto capk = fnd::make<::zenta::CAPK>();
    capk->setLocation("03");
    capk->setRid("A000000999");
    capk->setIndex("03");
    capk->setExponent("03");
    capk->setModulus(std::string(496, 'C'));
    capk->setChecksum(std::string(40, '1'));
    capk->setSize("F8");
    chip->updateCAPK(capk);
    ASSERT_TRUE(received("onReturnUpdateCAPKResult", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onReturnUpdateCAPKResult(YES)"});
    EXPECT_EQ(brain->heardCount(0x68), 2u);
    EXPECT_NE(fnd::toHex(brain->loadedCapk()).find(std::string(496, 'C')), std::string::npos);
    EXPECT_TRUE(brain->ackErrors().empty()) << ::testing::PrintToString(brain->ackErrors());
}

// The application's wrapper does not pass contactless results on; they are the core's callback records.
class CoreRecords : public ::zenta::EmvDeviceControllerDelegate {
public:
    void onEmvDeviceGenericCallback(const fnd::Dictionary& r) override {
        std::string line = r[::zenta::kKey_Wrapper_CallbackName].stringValue();
        for (const char* key : {::zenta::kKey_Wrapper_BoolStatus1, ::zenta::kKey_Wrapper_EnumValue2,
                                ::zenta::kKey_Wrapper_StringData1, ::zenta::kKey_Wrapper_IntValue1})
            if (const auto* v = r.find(key)) line += " " + ::zenta::testing::WrapperCallLines::text(*v);
        lines.push_back(line);
    }
    Lines lines;
};

TEST_F(ChipSwipe0Payment, ContactlessAndFelicaThroughTheCore) {
    auto core = ::zenta::EmvDeviceController::sharedController();
    auto records = std::make_shared<CoreRecords>();
    core->setDelegate(records);
    auto wait = [&](const std::string& name) {
        world().runUntil([&] { return !records->lines.empty(); }, 30s);
        world().advance(1s);
        world().runUntilIdle();
        Lines out = std::exchange(records->lines, {});
        EXPECT_FALSE(out.empty()) << name;
        return out;
    };
    core->powerOnNfc("");
    EXPECT_EQ(wait("power on"), Lines{"PS_onReturnPowerOnNfcResult: NO  0"});
    brain->setContactlessCard(fnd::Bytes{0x0A, 0x0B, 0x0C});
    core->powerOnNfc("");
    EXPECT_EQ(wait("power on"), Lines{"PS_onReturnPowerOnNfcResult: YES 0A0B0C 3"});
    core->nfcDataExchange("00A4040007A0000000031010", 12);
    EXPECT_EQ(wait("exchange"), Lines{"PS_onReturnNfcDataResult: 205 9000 2"});
    EXPECT_EQ(fnd::toHex(lastHeard(0x3E)), "10000C00A4040007A0000000031010");

    core->readFelicaCardData("0001");
    EXPECT_EQ(wait("felica"), Lines{"PS_onReturnNfcFelicaDataResult: 207 "});
    brain->setFelicaCard(fnd::Bytes{0x01, 0x2E, 0x45, 0x67});
    core->readFelicaCardData("0001");
    EXPECT_EQ(wait("felica"), Lines{"PS_onReturnNfcFelicaDataResult: 205 012E4567"});
    EXPECT_TRUE(brain->ackErrors().empty()) << ::testing::PrintToString(brain->ackErrors());
    core->setDelegate(chip);
}

TEST_F(ChipSwipe0Payment, CardWaitRunsTheReadersTimeOutPlusTenSeconds) {
    // No card: the reader says so when its own time-out has passed.
    brain->removeCard();
    chip->checkCard({{"checkCardTimeout", 5}});
    ASSERT_TRUE(received("onReturnCheckCardResult", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), (Lines{"onWaitingForCard()", "onWaitingForCard(3)", "onReturnCheckCardResult(0, {})"}));
    EXPECT_EQ(lastHeard(0x7A), (fnd::Bytes{0x10, 0x00, 0x05, 0x00, 0x00}));

    // A reader that acknowledges the check and then stays silent: the wait gives up 40 s after it began.
    brain->answer(0x7A, {.ackStatus = 0x00});
    chip->checkCard({{"checkCardTimeout", 30}});
    ASSERT_TRUE(received("onWaitingForCard(3)", 10s)) << ::testing::PrintToString(seen);
    takeSeen();
    EXPECT_TRUE(callsWithin(39500ms).empty());
    ASSERT_TRUE(received("onError", 1s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(takeSeen(), Lines{"onError(7, ErrorType_CommError - DeviceNoRespond)"});
}

}  // namespace
}  // namespace sim::zenta::testing
