#pragma once
// The world of a card payment with a Bluetooth reader: the payment world, the Bluetooth adapters installed,
// the simulated radio the reader sits on, the console's test cards, and the steps every Bluetooth payment
// takes: the reader found by the scan and linked, "下一步", the signature and the payment the back end gets.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "payment/SwipeViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "reader/manager/BTBaseManager.h"
#include "reader/manager/POSBTManager.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/console/Console.h"

class BluetoothPaymentWorld : public PaymentWorld {
protected:
    void SetUp() override {
        PaymentWorld::SetUp();
        locate();
        installBluetoothReaderAdapters();
    }

    // The order's details again (a finished payment clears them), paid by card.
    static void makeOrder() {
        fillOrder();
        payByCard();
    }

    // The stored type's facade, then the reader found by the scan and connected through the adapter; its
    // PSAM number follows.
    void connect(POSType type, const std::shared_ptr<BTBaseManager>& adapter) {
        using namespace std::chrono_literals;
        QmPOSManager::setUserPOSType(type);
        QmPOSManager::sharedQmPOSManager();
        fnd::World::current()->runUntilIdle();
        POSDeviceList found;
        POSBTManager::sharedPOSBLManager()->scanBtDevice(type, [&found](const POSDeviceList& list) { found = list; });
        ASSERT_TRUE(waitFor([&] { return !found.empty(); }));
        adapter->connectBT_Peripheral(found.front());
        fnd::World::current()->advance(2s + fnd::kDeadlineLatency);
        ASSERT_TRUE(waitFor([&] { return adapter->isConnected(); })) << driver.screenText();
        fnd::World::current()->advance(5s);
        // The order's details are filled in here; it is registered when the payment screen opens.
        makeOrder();
    }

    // "下一步": the card screen opens (a reader whose whole read runs inside the tap is at the signature by then).
    void nextStep() {
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] {
            return std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController()) != nullptr ||
                   signatureScreen() != nullptr;
        })) << driver.screenText();
    }

    // "下一步" on the payment screen, the card on the reader, the signature; then the payment the back end
    // received, with the PIN field and the reader's type checked.
    sim::BackendRequest paid(const std::string& posType) {
        const size_t before = sent("DravikCardPay");
        nextStep();
        sign();
        EXPECT_TRUE(waitFor([&] { return sent("DravikCardPay") == before + 1; })) << driver.screenText();
        const auto payment = last("DravikCardPay");
        if (!payment) return {};
        EXPECT_TRUE(payment->arrivedEncrypted("cardPassword"));
        EXPECT_EQ(payment->field("cardPassword"), "000000");
        EXPECT_EQ(payment->field("posType"), posType);
        return *payment;
    }

    // A test card of the console's card file.
    static sim::TestCard testCard(const std::string& name) {
        for (const auto& card : sim::Console::readCards(sim::Console::defaultCardsFile()))
            if (card.name == name) return card;
        ADD_FAILURE() << "no test card " << name;
        return {};
    }

    // After a fault in a read: the alert showing `shown`; then, half a minute on, nothing paid and the order
    // kept; the alerts are dismissed.
    void nothingPaid(const std::string& shown, const std::string& orderId) {
        using namespace std::chrono_literals;
        ASSERT_TRUE(waitFor([&] { return alertShows(shown); }))
            << ::testing::PrintToString(alertTexts()) << driver.screenText();
        fnd::World::current()->advance(30s);
        EXPECT_EQ(sent("DravikCardPay"), 0u);
        EXPECT_FALSE(ModelQmOrder::shareModelOrder()->hasClear()) << "the order is kept";
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderId(), orderId);
        while (!alertTexts().empty())
            ASSERT_TRUE(driver.pressAlertButton("知道了") || driver.pressAlertButton("确定")) << driver.lastError();
    }

    static bool alertShows(const std::string& text) {
        for (const auto& shown : alertTexts())
            if (shown.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
};
