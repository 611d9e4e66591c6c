// A card payment end to end with the Corva Bluetooth reader (type 24): the simulated reader on the
// simulated radio, the real driver, adapter, facade and payment screens, the request client and the
// back-end simulator, in virtual time. The reader takes the PIN itself.
#include <gtest/gtest.h>

#include "payment/SignatureViewController.h"
#include "payment/tests/BluetoothPaymentWorld.h"
#include "payment/tests/ReaderBytes.h"
#include "platform/foundation/Format.h"
#include "reader/manager/BTDFB.h"
#include "reader/manager/BTScanViewController.h"
#include "reader/manager/POSBTManager.h"
#include "reader/manager/SelectPOSViewController.h"
#include "sim/readers/corva/SimCorvaBleReader.h"

namespace {

using Bytes = fnd::Bytes;
using payment_test::hexOfText;
using payment_test::run;
using namespace std::chrono_literals;

std::string hex(const Bytes& b) { return fnd::toHex(b, true); }

const Bytes kPsam = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
const Bytes kSerial = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A};

class BluetoothReaderPayment : public BluetoothPaymentWorld {
protected:
    void SetUp() override {
        BluetoothPaymentWorld::SetUp();
        reader->model().setPsamNo(kPsam);
        reader->model().setHardSerialNo(kSerial);
        radio->add(reader->peripheralPtr());
    }

    void connect() { BluetoothPaymentWorld::connect(24, BTDFB::sharedAudioPosInstance()); }
    void pay(sim::SimCorvaReader::EmvCard card, const std::string& expected) {
        reader->model().setEmvCard(card);
        makeOrder();
        ASSERT_FALSE(BTDFB::sharedAudioPosInstance()->searchWin()) << "the scan window is closed";

        auto screen = openPaymentScreen();
        ASSERT_TRUE(screen) << driver.screenText();
        finish(expected);
    }
    // The reader linked and holding a swiped card back for 20 s; the order made and its payment screen open.
    std::shared_ptr<RequestOrderViewController> slowSwipeScreen() {
        connect();
        makeOrder();
        reader->model().setEmvCard(sim::SimCorvaReader::EmvCard::Swipe);
        reader->model().setCardDelay(20s);
        return openPaymentScreen();
    }
    // "下一步" on the payment screen, the card on the reader, the signature, and the approval.
    void finish(const std::string& expected) {
        EXPECT_EQ(paid("CORVA_BTDFB").field("cardInfo"), expected);
        approved();
    }

    std::shared_ptr<sim::SimCorvaBleReader> reader =
        sim::SimCorvaBleReader::create("8E2F0000-0000-4000-8000-000000000024", "CORVA-BT 01");
};

// The swipe's string written out from the reader's script: tracks from 11, PIN block from 81, MAC from 91.
std::string scriptedSwipeString() {
    const std::string stripe = "0018" "0C" "0412" "10" + hex(run(40, 0x11)) + hex(kSerial) + hex(kPsam) +
                               hexOfText("6222021234567890") + "08" + hex(run(8, 0x81)) + hexOfText("2512") +
                               hex(run(8, 0x91));
    return "FB00" + fnd::format("%04zX", stripe.size() / 2) + stripe;
}

// The strings written out from the reader's script: tracks from 11, PIN block from 81, MAC from 91; the
// chip card adds its encrypted card number from A1, 100 chip bytes from 00 and sequence number 01.
TEST_F(BluetoothReaderPayment, TypeTwentyFourSwipeThenChip) {
    NEEDS_VIRTUAL_TIME();
    connect();
    pay(sim::SimCorvaReader::EmvCard::Swipe, scriptedSwipeString());

    const std::string chip = "0060" "040412" "0C" + hex(run(100, 0x00)) + hex(kSerial) + hex(kPsam) +
                             hex(run(16, 0xA1)) + "303031" "08" + hex(run(8, 0x81)) + hexOfText("2512") +
                             hex(run(8, 0x91));
    pay(sim::SimCorvaReader::EmvCard::Chip, "FA00" + fnd::format("%04zX", chip.size() / 2) + chip);
}

// The reader switched off while it waits for the card: the read fails with "设备已断开", nothing is paid and
// the order is kept; once the reader is linked again the payment goes through.
TEST_F(BluetoothReaderPayment, TypeTwentyFourReaderSwitchedOffMidRead) {
    NEEDS_VIRTUAL_TIME();
    auto screen = slowSwipeScreen();
    ASSERT_TRUE(screen);
    nextStep();
    fnd::World::current()->advance(2s);
    reader->peripheral().dropLink();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    bool disconnected = false;
    for (const auto& text : alertTexts()) disconnected = disconnected || text.find("设备已断开") != std::string::npos;
    EXPECT_TRUE(disconnected) << alertTexts()[0];
    fnd::World::current()->advance(30s);
    EXPECT_EQ(sent("DravikCardPay"), 0u);
    EXPECT_FALSE(ModelQmOrder::shareModelOrder()->hasClear()) << "the order is kept";

    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();

    connect();
    reader->model().setCardDelay(1s);
    EXPECT_EQ(navigation->topViewController(), screen);
    finish(scriptedSwipeString());
}

// The seller's order comes first: "下一步" finds no reader detected, so the chooser opens over the payment
// screen, the Corva row opens the scan window, and the reader tapped there is linked. The order survives the
// whole detour and is paid.
TEST_F(BluetoothReaderPayment, OrderMadeBeforeTheReaderIsChosenAndLinked) {
    NEEDS_VIRTUAL_TIME();
    QmPOSManager::setUserPOSType(kPOSTypeNone);
    QmPOSManager::sharedQmPOSManager();
    fnd::World::current()->runUntilIdle();
    reader->model().setEmvCard(sim::SimCorvaReader::EmvCard::Swipe);
    makeOrder();
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen) << driver.screenText();
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    ASSERT_FALSE(orderId.empty());

    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    auto chooserOnTop = [&] {
        auto presented = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
        return presented && std::dynamic_pointer_cast<SelectPOSViewController>(presented->topViewController()) != nullptr;
    };
    ASSERT_TRUE(waitFor(chooserOnTop)) << driver.screenText();
    ASSERT_TRUE(driver.selectRow("CORVA 蓝牙刷卡器")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return BTDFB::sharedAudioPosInstance()->searchWin() != nullptr; })) << driver.screenText();
    ASSERT_TRUE(waitFor([&] { return driver.selectRow("CORVA-BT 01"); })) << driver.screenText();
    fnd::World::current()->advance(2s + fnd::kDeadlineLatency);
    ASSERT_TRUE(waitFor([&] { return BTDFB::sharedAudioPosInstance()->isConnected() && !chooserOnTop(); }))
        << driver.screenText();
    fnd::World::current()->advance(5s);

    const auto order = ModelQmOrder::shareModelOrder();
    EXPECT_FALSE(order->hasClear()) << "the order is kept";
    EXPECT_EQ(order->orderId(), orderId);
    EXPECT_EQ(order->viewController, seller);
    ASSERT_EQ(navigation->topViewController(), screen) << driver.screenText();
    finish(scriptedSwipeString());
}

}  // namespace

namespace {

// A fault while the reader waits for the card: what strikes (before "下一步" where it shapes the reader's
// answer to the card read), how long the phone then waits, the alert it shows, and whether the reader has
// to be linked again before the next payment.
struct Fault {
    const char* name;
    bool beforeRead;
    void (*strike)(BluetoothReaderPayment&);
    fnd::Duration wait;
    const char* shown;
    bool relink;
};

class BluetoothReaderFault : public BluetoothReaderPayment, public ::testing::WithParamInterface<Fault> {
public:
    sim::SimCorvaBleReader& corva() { return *reader; }
    sim::SimBleRadio& theRadio() { return *radio; }
    ui::Driver& theDriver() { return driver; }
};

// Nothing is paid and the order is kept; once the alert is dismissed (and the reader linked again where the
// link went), the same order is paid.
TEST_P(BluetoothReaderFault, NothingIsPaidAndALaterPaymentGoesThrough) {
    NEEDS_VIRTUAL_TIME();
    const Fault& fault = GetParam();
    auto screen = slowSwipeScreen();
    ASSERT_TRUE(screen);
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    if (fault.beforeRead) fault.strike(*this);
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    fnd::World::current()->advance(2s);
    if (!fault.beforeRead) fault.strike(*this);
    fnd::World::current()->advance(fault.wait);
    ASSERT_NO_FATAL_FAILURE(nothingPaid(fault.shown, orderId));

    // A scan window left open is closed with its back button's action.
    if (auto window = BTDFB::sharedAudioPosInstance()->searchWin()) {
        auto scans = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
        auto scan = scans ? std::dynamic_pointer_cast<BTScanViewController>(scans->topViewController()) : nullptr;
        ASSERT_TRUE(scan);
        scan->leftAction();
    }
    radio->setState(dev::BleManagerState::PoweredOn);
    reader->model().clearScript(0x02, 0xA0);
    if (fault.relink) connect();
    reader->model().setCardDelay(1s);
    EXPECT_EQ(navigation->topViewController(), screen) << driver.screenText();
    finish(scriptedSwipeString());
}

// The back end declines: the one payment it got fails with "交易失败" and the payment ends, back at the seller;
// once the back end approves again a new order is paid.
TEST_F(BluetoothReaderPayment, TypeTwentyFourDeclinedThenPaid) {
    NEEDS_VIRTUAL_TIME();
    connect();
    makeOrder();
    reader->model().setEmvCard(sim::SimCorvaReader::EmvCard::Swipe);
    backend->script("DravikCardPay",
                    sim::ScriptedReply::of(sim::BackendReply::failure("DravikCardPay", "51", "交易失败")));
    ASSERT_TRUE(openPaymentScreen());
    EXPECT_EQ(paid("CORVA_BTDFB").field("cardInfo"), scriptedSwipeString());
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易失败/交易失败"});
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    EXPECT_EQ(navigation->topViewController(), seller);

    backend->clearScripts();
    pay(sim::SimCorvaReader::EmvCard::Swipe, scriptedSwipeString());
    EXPECT_EQ(sent("DravikCardPay"), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    TypeTwentyFour, BluetoothReaderFault,
    ::testing::Values(
        Fault{"ReaderEndsTheLink", false, [](BluetoothReaderPayment& t) { static_cast<BluetoothReaderFault&>(t).corva().peripheral().disconnect(); },
              2s, "设备已断开", true},
        Fault{"BluetoothSwitchedOff", false,
              [](BluetoothReaderPayment& t) { static_cast<BluetoothReaderFault&>(t).theRadio().setState(dev::BleManagerState::PoweredOff); },
              2s, "请开启蓝牙开关", true},
        // The card reply (after the "waiting" one) has a wrong check byte: the driver drops it and the
        // command times out.
        Fault{"BadFrame", true,
              [](BluetoothReaderPayment& t) { static_cast<BluetoothReaderFault&>(t).corva().corruptNextReply(1); },
              35s + fnd::kDeadlineLatency, "设备已断开", true},
        Fault{"CancelOnTheReader", true,
              [](BluetoothReaderPayment& t) { static_cast<BluetoothReaderFault&>(t).corva().model().respondStatus(0x02, 0xA0, 0x0E); },
              2s, "已取消", false},
        // The reader never answers the card read: the command times out after its 30 s and the grace.
        Fault{"SilentReader", true,
              [](BluetoothReaderPayment& t) { static_cast<BluetoothReaderFault&>(t).corva().model().silence(0x02, 0xA0); },
              33s + fnd::kDeadlineLatency, "设备已断开", true},
        Fault{"CancelOnThePhone", false,
              [](BluetoothReaderPayment& t) { ASSERT_TRUE(static_cast<BluetoothReaderFault&>(t).theDriver().tap("取消")); }, 2s,
              "已取消", false}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
