// The older-firmware ZazuDad reader with a person at it, met by the real EMV device core over the simulated
// LE radio in virtual time: each step that waits for the person is held until they act, and an action given
// ahead answers its step at once; a wrong PIN on the keypad ends the read with the reader's PIN failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaZazuDadOldReader.h"
#include "sim/readers/zenta/tests/ZazuDad0LeSupport.h"

namespace sim::zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Step = ZentaZazuDadOldReader::Step;
using Confirmed = ZentaZazuDadReader::Confirmed;

const ZentaZazuDadReader::Card kChip{.chip = true, .pan = "9999010000000011", .expiry = "2912"};

class ZentaZazuDadOldReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        auto radio = SimBleRadio::install();
        radio->add(reader->peripheral());
        ::zenta::EmvDeviceController::registerClass();
        ::zenta::EmvDevice_EngineApi::install(std::make_shared<::zenta::EmvDevice_GAEngine>());
        core = ::zenta::EmvDeviceController::sharedController();
        core->installLegacyCores();
        core->setDelegate(records);
        ga = ::zenta::GA_GenericAudioController::sharedController();
        world().runUntilIdle();
        // The refused init hands the link to the older firmware's core.
        ASSERT_NO_FATAL_FAILURE(linkToZazuDad0(*ga));
        world().advance(1s);
        records->take();
    }
    void TearDown() override {
        ga->disconnectBTv4();
        world().advance(100ms);
    }
    Lines settle(fnd::Duration d) {
        world().advance(d);
        world().runUntilIdle();
        return records->take();
    }
    void setAmount() {
        core->setAmount({{"amount", "1.00"}, {"cashbackAmount", ""}, {"currencyCode", "156"}, {"transactionType", 0},
                         {"currencyCharacters", fnd::Array{35}}});
    }
    void checkCard() { core->checkCard({{"checkCardTimeout", 60}, {"checkCardMode", 3}}); }
    void startEmv() { core->startEmvWithData({{"emvOption", 1}, {"checkCardMode", 3}}); }
    // The chip transaction up to its PIN step: started, its amount answered, its application chosen.
    Lines upToThePin(fnd::Duration wait) {
        startEmv();
        EXPECT_EQ(settle(2s), Lines{"PS_onRequestSetAmount:"});
        setAmount();
        EXPECT_EQ(settle(2s), Lines{"PS_onRequestSelectApplication:"}) << "an amount in the chip transaction is no confirmation";
        core->selectApplication(0);
        return settle(wait);
    }

    std::shared_ptr<ZentaZazuDadOldReader> reader =
        std::make_shared<ZentaZazuDadOldReader>("M360", "0001", "5D0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B60");
    std::shared_ptr<::zenta::EmvDeviceController> core;
    std::shared_ptr<::zenta::GA_GenericAudioController> ga;
    std::shared_ptr<CallbackNames> records = std::make_shared<CallbackNames>();
};

// The amount shown, the card wait and the PIN step each stay held while the person does nothing, and go on
// as soon as they act.
TEST_F(ZentaZazuDadOldReaderTest, EachStepWaitsForThePersonAtTheReader) {
    setAmount();
    EXPECT_EQ(settle(20s), Lines{"PS_onRequestConfirmAmount:"});
    EXPECT_EQ(reader->holding(), Step::Amount);
    EXPECT_EQ(reader->amountShown(), "1.00");
    EXPECT_EQ(reader->confirm(true), Confirmed::Amount);
    EXPECT_EQ(settle(1s), Lines{"PS_onReturnAmountConfirmResult: YES"});

    checkCard();
    EXPECT_EQ(settle(20s), Lines{"PS_onWaitingForCard: 199"});
    EXPECT_EQ(reader->holding(), Step::Card);
    reader->present(kChip);
    EXPECT_EQ(settle(1s), Lines{"PS_onReturnCheckCardResult: 36"});

    EXPECT_EQ(upToThePin(20s), Lines{"PS_onRequestPinEntry: 209"});
    EXPECT_EQ(reader->holding(), Step::Pin);
    reader->enterPin(ZentaZazuDadReader::kPinEntered);
    EXPECT_EQ(settle(2s), (Lines{"PS_onReturnPinEntryResult: 175 ", "PS_onRequestOnlineProcess: " + reader->onlineRequest(kChip)}));
    EXPECT_EQ(reader->holding(), Step::None);
}

// A refusal at the reader answers the amount shown; a card given ahead answers its check as it comes, while a
// confirmation with no amount shown answers nothing and is not kept for the next amount, and a PIN typed before
// the keypad asks goes nowhere; a wrong PIN ends the transaction on the reader: nothing goes online.
TEST_F(ZentaZazuDadOldReaderTest, ActionsGivenAheadAnswerAtOnceAndAWrongPinEndsTheRead) {
    setAmount();
    settle(2s);
    EXPECT_EQ(reader->confirm(false), Confirmed::Amount);
    EXPECT_EQ(settle(1s), Lines{"PS_onReturnAmountConfirmResult: NO"});

    EXPECT_EQ(reader->confirm(true), Confirmed::Nothing) << "no amount is shown";
    EXPECT_TRUE(reader->present(kChip));
    EXPECT_FALSE(reader->enterPin(ZentaZazuDadReader::kPinEntered)) << "a PIN taken before the keypad asked";
    EXPECT_EQ(reader->holding(), Step::None);
    setAmount();
    EXPECT_EQ(settle(20s), Lines{"PS_onRequestConfirmAmount:"}) << "the amount waits for its own confirmation";
    EXPECT_EQ(reader->holding(), Step::Amount);
    EXPECT_EQ(reader->confirm(true), Confirmed::Amount);
    EXPECT_EQ(settle(1s), Lines{"PS_onReturnAmountConfirmResult: YES"});
    checkCard();
    EXPECT_EQ(settle(2s), (Lines{"PS_onWaitingForCard: 199", "PS_onReturnCheckCardResult: 36"}));
    EXPECT_EQ(upToThePin(10s), (Lines{"PS_onRequestPinEntry: 209"}));
    EXPECT_EQ(reader->holding(), Step::Pin);
    EXPECT_FALSE(reader->present(kChip)) << "a second card taken while the keypad asks for the first one's PIN";
    EXPECT_TRUE(reader->enterPin(ZentaZazuDadReader::kPinIncorrect));
    EXPECT_EQ(settle(2s), (Lines{"PS_onReturnPinEntryResult: 182 "}));
    EXPECT_EQ(reader->holding(), Step::None);
}

// The cardholder's Cancel while the reader waits for the card, or for the PIN on its keypad, ends the read at
// that step; its confirming key there answers nothing.
TEST_F(ZentaZazuDadOldReaderTest, ARefusalAtTheCardWaitOrThePinEndsTheRead) {
    setAmount();
    settle(2s);
    ASSERT_EQ(reader->confirm(true), Confirmed::Amount);
    settle(1s);
    checkCard();
    EXPECT_EQ(settle(20s), Lines{"PS_onWaitingForCard: 199"});
    EXPECT_EQ(reader->confirm(true), Confirmed::Nothing);
    EXPECT_EQ(reader->holding(), Step::Card);
    EXPECT_EQ(reader->confirm(false), Confirmed::ReadEnded);
    EXPECT_EQ(settle(1s), Lines{"PS_onReturnCancelCheckCardResult: YES"});
    EXPECT_EQ(reader->holding(), Step::None);

    checkCard();
    settle(2s);
    reader->present(kChip);
    EXPECT_EQ(settle(1s), Lines{"PS_onReturnCheckCardResult: 36"});
    EXPECT_EQ(upToThePin(20s), Lines{"PS_onRequestPinEntry: 209"});
    EXPECT_EQ(reader->confirm(false), Confirmed::ReadEnded);
    EXPECT_EQ(settle(2s), Lines{"PS_onReturnPinEntryResult: 176 "}) << "cancelled on the keypad: nothing goes online";
    EXPECT_EQ(reader->confirm(false), Confirmed::Nothing);
}

// The keypad asks for the PIN at the PIN step only: not while the amount is shown or the reader waits for the card,
// and no longer once the PIN typed has answered the step.
TEST_F(ZentaZazuDadOldReaderTest, TheKeypadAsksForThePinAtThePinStepOnly) {
    setAmount();
    settle(2s);
    EXPECT_EQ(reader->holding(), Step::Amount);
    EXPECT_FALSE(reader->waitsForPin());
    reader->confirm(true);
    settle(1s);
    checkCard();
    settle(2s);
    EXPECT_EQ(reader->holding(), Step::Card);
    EXPECT_FALSE(reader->waitsForPin());
    reader->present(kChip);
    settle(1s);
    EXPECT_EQ(upToThePin(2s), Lines{"PS_onRequestPinEntry: 209"});
    EXPECT_TRUE(reader->waitsForPin());
    reader->enterPin(ZentaZazuDadReader::kPinEntered);
    EXPECT_FALSE(reader->waitsForPin());
}

// A card presented while the read has its card goes into no read and is not kept: once the check has the chip, before
// any PIN is asked, and while the online request is out. The transaction's result ends the read: the next check waits
// for a card of its own, and a card presented then answers it.
TEST_F(ZentaZazuDadOldReaderTest, ASecondCardWhileTheReadHasItsCardGoesIntoNoRead) {
    const ZentaZazuDadReader::Card stripe{.chip = false, .pan = "9999010000000029", .expiry = "2912"};
    setAmount();
    settle(2s);
    ASSERT_EQ(reader->confirm(true), Confirmed::Amount);
    settle(1s);
    checkCard();
    settle(2s);
    ASSERT_TRUE(reader->present(kChip));
    EXPECT_EQ(settle(1s), Lines{"PS_onReturnCheckCardResult: 36"});
    EXPECT_FALSE(reader->present(stripe)) << "a second card taken once the check had the chip";
    EXPECT_EQ(upToThePin(2s), Lines{"PS_onRequestPinEntry: 209"});
    ASSERT_TRUE(reader->enterPin(ZentaZazuDadReader::kPinEntered));
    settle(2s);
    EXPECT_FALSE(reader->present(stripe)) << "a second card taken while the online request is out";
    core->sendOnlineProcessResult("8A023030");
    EXPECT_EQ(settle(2s), Lines{"PS_onReturnTransactionResult: 72"});
    EXPECT_EQ(reader->cardInUse(), kChip.pan);

    checkCard();
    EXPECT_EQ(settle(2s), Lines{"PS_onWaitingForCard: 199"}) << "a refused card was kept for the next check";
    EXPECT_EQ(reader->holding(), Step::Card);
    EXPECT_EQ(reader->confirm(false), Confirmed::ReadEnded);
    settle(1s);
    EXPECT_TRUE(reader->present(stripe)) << "a card given once the read ended";
    checkCard();
    const Lines next = settle(2s);
    EXPECT_EQ(reader->cardInUse(), stripe.pan) << ::testing::PrintToString(next);
}

// The M188 has no keypad: its PIN step waits for the phone's PIN, and the reader never asks for one itself.
class ZentaZazuDadOldReaderM188Test : public ZentaZazuDadOldReaderTest {
protected:
    ZentaZazuDadOldReaderM188Test() {
        reader = std::make_shared<ZentaZazuDadOldReader>("M188", "0001", "5D0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B61");
    }
};

TEST_F(ZentaZazuDadOldReaderM188Test, TheReaderWithoutAKeypadNeverAsksForThePin) {
    checkCard();
    settle(2s);
    reader->present(kChip);
    settle(1s);
    upToThePin(2s);
    EXPECT_EQ(reader->holding(), Step::Pin) << "the PIN step waits for the phone";
    EXPECT_FALSE(reader->waitsForPin());
}

// The keypad does not wait for the PIN for good: 120 s after it asked, the reader gives the PIN step up with its
// time-out status and nothing goes online; a PIN typed after that answers nothing.
TEST_F(ZentaZazuDadOldReaderTest, APinNeverTypedEndsInTheKeypadsTimeOut) {
    setAmount();
    settle(2s);
    ASSERT_EQ(reader->confirm(true), Confirmed::Amount);
    settle(1s);
    checkCard();
    settle(2s);
    reader->present(kChip);
    EXPECT_EQ(settle(1s), Lines{"PS_onReturnCheckCardResult: 36"});
    EXPECT_EQ(upToThePin(119s), Lines{"PS_onRequestPinEntry: 209"});
    EXPECT_EQ(reader->holding(), Step::Pin);
    EXPECT_EQ(settle(2s), Lines{"PS_onReturnPinEntryResult: 177 "});
    EXPECT_EQ(reader->holding(), Step::None);
    EXPECT_FALSE(reader->enterPin(ZentaZazuDadReader::kPinEntered));
    EXPECT_EQ(settle(5s), Lines{});
}

}  // namespace
}  // namespace sim::zenta
