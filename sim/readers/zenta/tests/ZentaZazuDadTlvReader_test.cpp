// The current-firmware ZazuDad reader with a person at it, met by the real EMV device core over the simulated LE
// radio in virtual time: a step the person does not act on in time is given up by the reader as its own wait runs
// out, and a card or a PIN given after that is not taken into the step given up; it waits for the next step.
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

// The PIN wait of the chip transaction (10 s) runs out with no PIN typed: the reader gives the step up. A PIN typed
// then goes nowhere; it answers the PIN step of the next transaction at once.
TEST_F(ZentaZazuDadTlvReaderTest, APinTypedAfterTheReadersPinWaitAnswersTheNextPinStep) {
    const fnd::Dictionary pinWait10s{{"emvOption", 1}, {"checkCardMode", 3}, {"pinEntryTimeout", 10}};
    EXPECT_TRUE(has(upToThePin(pinWait10s), "PS_onRequestPinEntry:"));
    EXPECT_EQ(reader->holding(), Step::Pin);
    settle(10s);
    EXPECT_EQ(reader->holding(), Step::None) << "the reader's own PIN wait is over";
    reader->enterPin(ZentaZazuDadReader::kPinEntered);
    EXPECT_FALSE(has(settle(5s), "PS_onRequestOnlineProcess:")) << "the PIN went into the step given up";

    const Lines next = upToThePin(pinWait10s);
    EXPECT_TRUE(has(next, "PS_onRequestPinEntry:"));
    EXPECT_TRUE(has(next, "PS_onRequestOnlineProcess:")) << "the PIN kept for the next PIN step";
}

// The M360's transaction gives no PIN wait: the reader's own, 120 s, holds the PIN step. Once it has run out, a PIN
// typed goes into no step given up (nothing goes online); it answers the next PIN step at once.
TEST_F(ZentaZazuDadTlvReaderTest, APinTypedAfterTheReadersOwnPinWaitAnswersTheNextPinStep) {
    const fnd::Dictionary noPinWait{{"emvOption", 1}, {"checkCardMode", 3}};
    EXPECT_TRUE(has(upToThePin(noPinWait), "PS_onRequestPinEntry:"));
    settle(116s);
    EXPECT_EQ(reader->holding(), Step::Pin) << "the reader's own PIN wait is 120 s";
    settle(3s);
    EXPECT_EQ(reader->holding(), Step::None) << "the reader's own PIN wait is over";
    reader->enterPin(ZentaZazuDadReader::kPinEntered);
    EXPECT_FALSE(has(settle(5s), "PS_onRequestOnlineProcess:")) << "the PIN went into the step given up";

    const Lines next = upToThePin(noPinWait);
    EXPECT_TRUE(has(next, "PS_onRequestPinEntry:"));
    EXPECT_TRUE(has(next, "PS_onRequestOnlineProcess:")) << "the PIN kept for the next PIN step";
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
