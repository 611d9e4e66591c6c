// The current-firmware ZazuDad reader with a person at it, met by the real EMV device core over the simulated LE
// radio in virtual time: a step the person does not act on in time is given up by the reader as its own wait runs
// out: a card given after that is not taken into the check given up and waits for the next check, while a PIN typed
// after that goes nowhere, nor into the next PIN step, which asks for its own. A swipe is read with its PIN on the
// keypad, inside the card check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaZazuDadTlvReader.h"
#include "sim/readers/zenta/tests/ZazuDad0LeSupport.h"

namespace sim::zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Step = ZentaZazuDadReader::Step;

const ZentaZazuDadReader::Card kTlvChip{.chip = true, .pan = "9999010000000011", .expiry = "2912"};

class ZentaZazuDadTlvReaderTest : public ::testing::Test {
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
        ga->scanBTv4Devices({}, 0, -127);
        auto central = ::zenta::GA_BTv4Discovery::sharedInstance();
        ASSERT_TRUE(world().runUntil([&] { return !central->foundPeripherals().empty(); }, 1s));
        ga->stopScanBTv4();
        ga->connectBTv4(central->foundPeripherals().front());
        ASSERT_TRUE(world().runUntil([&] { return ga->isConnectedBTv4Device(); }, 1s));
        world().advance(3s);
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
    static bool has(const Lines& lines, const std::string& prefix) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    void checkCard() { core->checkCard({{"checkCardTimeout", 10}, {"checkCardMode", 3}}); }
    // A chip read taken to the PIN step on the keypad: the card checked and presented, the transaction started with
    // `emv` and its application chosen. What came after the choice.
    Lines upToThePin(const fnd::Dictionary& emv) {
        checkCard();
        settle(1s);
        reader->present(kTlvChip);
        EXPECT_TRUE(has(settle(2s), "PS_onReturnCheckCardResult: 36"));
        core->startEmvWithData(emv);
        EXPECT_TRUE(has(settle(2s), "PS_onRequestSelectApplication:"));
        core->selectApplication(0);
        return settle(2s);
    }

    std::shared_ptr<ZentaZazuDadTlvReader> reader =
        std::make_shared<ZentaZazuDadTlvReader>("M360", "0001", "6E0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B60");
    std::shared_ptr<::zenta::EmvDeviceController> core;
    std::shared_ptr<::zenta::GA_GenericAudioController> ga;
    std::shared_ptr<CallbackNames> records = std::make_shared<CallbackNames>();
};

// The card wait of 10 s runs out with no card: the reader gives it up. A card presented then is not read into it;
// it answers the next card check at once.
TEST_F(ZentaZazuDadTlvReaderTest, ACardPresentedAfterTheReadersCardWaitAnswersTheNextCheck) {
    checkCard();
    EXPECT_TRUE(has(settle(2s), "PS_onWaitingForCard:"));
    EXPECT_EQ(reader->holding(), Step::Card);
    const Lines over = settle(10s);
    EXPECT_EQ(reader->holding(), Step::None) << "the reader's own card wait is over";
    reader->present(kTlvChip);
    const Lines after = settle(5s);
    EXPECT_FALSE(has(after, "PS_onReturnCheckCardResult: 36")) << "the card went into the check given up";

    checkCard();
    const Lines next = settle(2s);
    EXPECT_TRUE(has(next, "PS_onReturnCheckCardResult: 36")) << "the card kept for the next check";
}

// A PIN typed once the PIN step's wait has run out (the transaction's 10 s, or the M360's own 120 s when the
// transaction gives none) goes nowhere: not into the step given up (nothing goes online), nor into the next
// transaction's PIN step, which asks for its own PIN and goes online only once it is typed.
TEST_F(ZentaZazuDadTlvReaderTest, APinTypedAfterThePinWaitGoesNowhere) {
    for (const bool ownWait : {false, true}) {
        SCOPED_TRACE(ownWait ? "the reader's own wait" : "the transaction's wait");
        const fnd::Dictionary emv = ownWait ? fnd::Dictionary{{"emvOption", 1}, {"checkCardMode", 3}}
                                            : fnd::Dictionary{{"emvOption", 1}, {"checkCardMode", 3}, {"pinEntryTimeout", 10}};
        EXPECT_TRUE(has(upToThePin(emv), "PS_onRequestPinEntry:"));
        EXPECT_EQ(reader->holding(), Step::Pin);
        if (ownWait) {
            settle(116s);
            EXPECT_EQ(reader->holding(), Step::Pin) << "the reader's own PIN wait is 120 s";
            settle(3s);
        } else {
            settle(10s);
        }
        EXPECT_EQ(reader->holding(), Step::None) << "the reader's PIN wait is over";
        EXPECT_FALSE(reader->enterPin(ZentaZazuDadReader::kPinEntered));
        EXPECT_FALSE(has(settle(5s), "PS_onRequestOnlineProcess:")) << "the PIN went into the step given up";

        const Lines next = upToThePin(emv);
        EXPECT_TRUE(has(next, "PS_onRequestPinEntry:"));
        EXPECT_FALSE(has(next, "PS_onRequestOnlineProcess:")) << "the PIN typed after the wait served the next read";
        EXPECT_TRUE(reader->waitsForPin());
        EXPECT_TRUE(reader->enterPin(ZentaZazuDadReader::kPinEntered));
        EXPECT_TRUE(has(settle(2s), "PS_onRequestOnlineProcess:"));
        // The transaction ended, for the next round.
        core->sendOnlineProcessResult("8A023035");
        settle(5s);
    }
}

// A card swiped on the keypad model is read with its PIN: the check's result waits for the PIN on the keypad and
// carries its status with the card's data. Another card meanwhile is refused; the keypad's Cancel ends the check
// with the PIN's status alone, and the check's cancel from the host ends that wait too.
TEST_F(ZentaZazuDadTlvReaderTest, ASwipeIsReadWithItsPinOnTheKeypad) {
    const ZentaZazuDadReader::Card stripe{.chip = false, .pan = "9999010000000029", .expiry = "2912"};
    checkCard();
    settle(1s);
    ASSERT_TRUE(reader->present(stripe));
    EXPECT_FALSE(has(settle(2s), "PS_onReturnCheckCardResult:")) << "the swipe's data went before its PIN";
    EXPECT_TRUE(reader->waitsForPin());
    EXPECT_EQ(reader->cardInUse(), stripe.pan);
    EXPECT_FALSE(reader->present(kTlvChip)) << "a second card taken while the keypad asks for the first one's PIN";
    EXPECT_EQ(reader->cardInUse(), stripe.pan);
    ASSERT_TRUE(reader->enterPin(ZentaZazuDadReader::kPinEntered));
    const Lines read = settle(2s);
    EXPECT_TRUE(has(read, "PS_onReturnPinEntryResult: 175")) << ::testing::PrintToString(read);
    EXPECT_TRUE(has(read, "PS_onReturnCheckCardResult: 39")) << ::testing::PrintToString(read);
    EXPECT_FALSE(reader->waitsForPin());

    checkCard();
    settle(1s);
    reader->present(stripe);
    settle(1s);
    EXPECT_EQ(reader->confirm(false), ZentaZazuDadReader::Confirmed::ReadEnded);
    const Lines cancelled = settle(2s);
    EXPECT_TRUE(has(cancelled, "PS_onReturnPinEntryResult: 176")) << ::testing::PrintToString(cancelled);
    EXPECT_FALSE(has(cancelled, "PS_onReturnCheckCardResult:")) << ::testing::PrintToString(cancelled);

    checkCard();
    settle(1s);
    reader->present(stripe);
    settle(1s);
    core->cancelCheckCard();
    EXPECT_TRUE(has(settle(2s), "PS_onReturnCancelCheckCardResult: YES"));
    EXPECT_FALSE(reader->waitsForPin());
    EXPECT_FALSE(reader->enterPin(ZentaZazuDadReader::kPinEntered));
    EXPECT_FALSE(has(settle(2s), "PS_onReturnCheckCardResult:"));
}

// A card presented while the read has its card goes into no read and is not kept: once the check has the chip, before
// any PIN is asked, and while the online request is out. The transaction's result ends the read: the next check waits
// for a card of its own, and a card presented then answers it.
TEST_F(ZentaZazuDadTlvReaderTest, ASecondCardWhileTheReadHasItsCardGoesIntoNoRead) {
    const ZentaZazuDadReader::Card stripe{.chip = false, .pan = "9999010000000029", .expiry = "2912"};
    checkCard();
    settle(1s);
    ASSERT_TRUE(reader->present(kTlvChip));
    EXPECT_TRUE(has(settle(2s), "PS_onReturnCheckCardResult: 36"));
    EXPECT_FALSE(reader->present(stripe)) << "a second card taken once the check had the chip";
    core->startEmvWithData({{"emvOption", 1}, {"checkCardMode", 3}, {"pinEntryTimeout", 10}});
    EXPECT_FALSE(reader->present(stripe)) << "a second card taken as the transaction starts";
    settle(2s);
    core->selectApplication(0);
    EXPECT_TRUE(has(settle(2s), "PS_onRequestPinEntry:"));
    ASSERT_TRUE(reader->enterPin(ZentaZazuDadReader::kPinEntered));
    EXPECT_TRUE(has(settle(2s), "PS_onRequestOnlineProcess:"));
    EXPECT_FALSE(reader->present(stripe)) << "a second card taken while the online request is out";
    core->sendOnlineProcessResult("8A023030");
    EXPECT_TRUE(has(settle(2s), "PS_onRequestFinalConfirm:"));
    EXPECT_FALSE(reader->present(stripe)) << "a second card taken before the transaction's result";
    core->sendFinalConfirmResult(true);
    EXPECT_TRUE(has(settle(2s), "PS_onReturnTransactionResult:"));
    EXPECT_EQ(reader->cardInUse(), kTlvChip.pan);

    checkCard();
    EXPECT_TRUE(has(settle(2s), "PS_onWaitingForCard:"));
    EXPECT_EQ(reader->holding(), Step::Card) << "a refused card was kept for the next check";
    core->cancelCheckCard();
    settle(2s);
    EXPECT_TRUE(reader->present(stripe)) << "a card given once the read ended";
    checkCard();
    settle(2s);
    EXPECT_TRUE(reader->waitsForPin()) << "the card given after the read did not answer the next check";
    EXPECT_EQ(reader->cardInUse(), stripe.pan);
}

// A card given while the amount is shown is that read's: the read cancelled before its card check, the next read's
// amount drops it, and that read's check waits for a card of its own. A card given once the read was cancelled is
// the next read's, and answers its check.
TEST_F(ZentaZazuDadTlvReaderTest, ACardGivenToAReadEndedBeforeItsCheckServesNoOtherRead) {
    const fnd::Dictionary amount{{"amount", "1.00"}, {"cashbackAmount", ""}, {"currencyCode", "156"},
                                 {"transactionType", 0}, {"currencyCharacters", fnd::Array{35}}};
    for (const bool afterTheCancel : {false, true}) {
        SCOPED_TRACE(afterTheCancel ? "the card given after the cancel" : "the card given while the amount is shown");
        core->setAmount(amount);
        settle(2s);
        ASSERT_EQ(reader->holding(), Step::Amount);
        if (!afterTheCancel) {
            EXPECT_TRUE(reader->present(kTlvChip));
        }
        core->cancelSetAmount();
        settle(2s);
        if (afterTheCancel) {
            EXPECT_TRUE(reader->present(kTlvChip));
        }
        core->setAmount(amount);
        settle(2s);
        ASSERT_EQ(reader->confirm(true), ZentaZazuDadReader::Confirmed::Amount);
        settle(1s);
        checkCard();
        const Lines check = settle(2s);
        EXPECT_EQ(has(check, "PS_onReturnCheckCardResult: 36"), afterTheCancel) << ::testing::PrintToString(check);
        EXPECT_EQ(reader->holding(), afterTheCancel ? Step::None : Step::Card);
        if (!afterTheCancel) {
            core->cancelCheckCard();
            settle(2s);
        }
    }
}

// The keypad asks for the PIN at the PIN step only: not while the reader waits for the card, and no longer once the
// PIN typed has answered the step.
TEST_F(ZentaZazuDadTlvReaderTest, TheKeypadAsksForThePinAtThePinStepOnly) {
    checkCard();
    settle(1s);
    EXPECT_EQ(reader->holding(), Step::Card);
    EXPECT_FALSE(reader->waitsForPin());
    reader->present(kTlvChip);
    settle(2s);
    core->startEmvWithData({{"emvOption", 1}, {"checkCardMode", 3}, {"pinEntryTimeout", 10}});
    settle(2s);
    core->selectApplication(0);
    EXPECT_TRUE(has(settle(2s), "PS_onRequestPinEntry:"));
    EXPECT_TRUE(reader->waitsForPin());
    reader->enterPin(ZentaZazuDadReader::kPinEntered);
    EXPECT_FALSE(reader->waitsForPin());
    EXPECT_TRUE(has(settle(2s), "PS_onRequestOnlineProcess:"));
    EXPECT_FALSE(reader->waitsForPin());
}

}  // namespace
}  // namespace sim::zenta
