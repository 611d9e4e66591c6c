// Card payments end to end with the ZazuDad Bluetooth readers (types 21, 22, 26): the simulated reader on
// the simulated radio, the real controller, EMV device core, link engine, adapter, facade and payment
// screens, the request client and the back-end simulator, in virtual time. The cardholder confirms the
// amount, presents the card and types the PIN at the reader as a person would, after the reader asks.
#include <gtest/gtest.h>

#include "payment/SwipeViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "platform/foundation/Json.h"
#include "reader/manager/BTZENTA.h"
#include "reader/manager/POSBTManager.h"
#include "reader/manager/ZazuDadReceipt.h"
#include "reader/zenta/emvdevice/ZazuDadController.h"
#include "reader/zenta/emvdevice/EmvDevice_PrinterUtility.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaZazuDadTlvReader.h"

namespace {

using namespace std::chrono_literals;
using Reader = sim::zenta::ZentaZazuDadTlvReader;

const Reader::Card kChip{.chip = true, .pan = "9999010000000011", .expiry = "2912"};
const Reader::Card kStripe{.chip = false, .pan = "9999010000000029", .expiry = "2806"};

class ZazuDadReaderPayment : public PaymentWorld {
protected:
    void SetUp() override {
        PaymentWorld::SetUp();
        locate();
        installBluetoothReaderAdapters();
        // The phone's Bluetooth is on before the first scan.
        zenta::GA_BTv4Discovery::sharedInstance();
        fnd::World::current()->runUntilIdle();
    }
    std::shared_ptr<Reader> reader(const std::string& model) {
        auto r = std::make_shared<Reader>(model, "0001", "9A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B" + model.substr(1));
        radio->add(r->peripheral());
        return r;
    }

    // The stored type's facade, then the reader found by the scan and connected; its number follows 2 s later.
    void connect(POSType type, const std::string& name) {
        QmPOSManager::setUserPOSType(type);
        QmPOSManager::sharedQmPOSManager();
        fnd::World::current()->runUntilIdle();
        POSDeviceList found;
        POSBTManager::sharedPOSBLManager()->scanBtDevice(type, [&found](const POSDeviceList& list) { found = list; });
        ASSERT_TRUE(waitFor([&] { return !found.empty(); }));
        ASSERT_EQ(found.size(), 1u) << "only the model's own readers are listed";
        EXPECT_EQ(found.front()->name(), name);
        auto adapter = POSBTManager::bluetoothAdapterOf(type);
        const auto asked = fnd::World::current()->elapsed();
        adapter->connectBT_Peripheral(found.front());
        ASSERT_TRUE(waitFor([&] { return adapter->isConnected(); })) << driver.screenText();
        EXPECT_GT(fnd::World::current()->elapsed() - asked, 2s) << "the reader number is read 2 s after the link";
    }

    static void makeOrder() {
        auto order = ModelQmOrder::shareModelOrder();
        order->merchantName = "话费充值";
        order->productId = "0000000001";
        order->merchantId = "0000000002";
        order->orderAmount = 100;
        order->orderDesc = "话费充值";
        order->needHandsign = true;
        order->payTypeDics = fnd::Dictionary{{"0000000", "刷卡支付"}};
    }
    void nextStep() {
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    }
    void swipePrompt() {
        ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController()) != nullptr; }))
            << driver.screenText();
    }
    // The card payment request once it went out.
    std::optional<sim::BackendRequest> payment(size_t before) {
        if (!waitFor([&] { return sent("DravikCardPay") == before + 1; })) return std::nullopt;
        return *last("DravikCardPay");
    }

    // The reader reported the end of its chip transaction for the n-th time (the host acknowledged it).
    static bool transactionEnded(const Reader& reader, long n) {
        return waitFor([&] {
            const auto m = reader.brain()->hostMessages();
            return std::count(m.begin(), m.end(), 0x8227) == n;
        });
    }

    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
};

TEST_F(ZazuDadReaderPayment, TypeTwentyOneChipThenSwipe) {
    NEEDS_VIRTUAL_TIME();
    auto m360 = reader("M360");
    reader("M188");
    connect(21, "M360 0001");

    makeOrder();
    ASSERT_TRUE(openPaymentScreen());
    nextStep();
    ASSERT_TRUE(waitFor([&] { return m360->amountShown() == "1.00"; }));
    m360->confirm(true);
    swipePrompt();
    m360->present(kChip);
    m360->enterPin(Reader::kPinEntered);
    sign();
    const auto pay = payment(0);
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->field("cardInfo"), "FA" + Reader::encryptedCardData(kChip));
    EXPECT_TRUE(pay->arrivedEncrypted("cardPassword"));
    EXPECT_EQ(pay->field("cardPassword"), "000000");
    EXPECT_EQ(pay->field("posType"), "ZENTA_M360");
    approved();
    ASSERT_TRUE(waitFor([&] { return m360->onlineResult() == "8A023030"; }));
    ASSERT_TRUE(transactionEnded(*m360, 1)) << "the final confirmation, then the result";

    makeOrder();
    ASSERT_TRUE(openPaymentScreen());
    nextStep();
    ASSERT_TRUE(waitFor([&] { return m360->amountShown() == "1.00"; }));
    m360->confirm(true);
    swipePrompt();
    m360->present(kStripe);
    sign();
    const auto swiped = payment(1);
    ASSERT_TRUE(swiped);
    EXPECT_EQ(swiped->field("cardInfo"),
              "FB" + fnd::toHex(sim::zenta::tlvItems({{"C2", Reader::encryptedCardData(kStripe)}}), true));
    EXPECT_EQ(swiped->field("cardPassword"), "000000");
    const size_t heard = m360->brain()->hostMessages().size();
    approved();
    fnd::World::current()->advance(5s);
    EXPECT_EQ(m360->brain()->hostMessages().size(), heard) << "nothing goes to the reader after a stripe";
    EXPECT_EQ(m360->onlineResult(), "8A023030") << "still the first payment's";
}

}  // namespace
