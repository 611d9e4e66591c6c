#pragma once
// The world of a payment: the back-end simulator with a logged-in user who has a balance, a selling screen
// in a navigation controller that hears the end of its payment, a location fix, and a fake reader behind the
// real facade on the simulated headset jack, reporting from its own thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "app/tests/BackendWorld.h"
#include "common/ZkLocation.h"
#include "payment/PasswordInputViewController.h"
#include "payment/PaymentClasses.h"
#include "payment/RequestOrderViewController.h"
#include "payment/SignatureViewController.h"
#include "platform/device/Location.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/ProgressHUD.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "reader/manager/QmPOSManager.h"
#include "reader/manager/ReaderManagerClasses.h"
#include "sim/audio/Jack.h"
#include "sim/readers/fake/FakeAdapter.h"

// A selling screen: it hears the end of its payment, and notes what the reader had heard and whether the
// result alert was up by then.
struct SellingScreen : VarnelViewController {
    std::vector<bool> outcomes;
    std::vector<std::string> readerCallsAtOutcome;
    size_t alertsAtOutcome = 0;
    std::shared_ptr<sim::FakeAdapter> reader;

    void heard(bool success) {
        outcomes.push_back(success);
        if (reader) readerCallsAtOutcome = reader->callNames();
        alertsAtOutcome = ui::Application::shared()->visibleAlerts().size();
    }
    // The current order returns to this screen and tells it its end.
    void ownOrder() {
        auto order = ModelQmOrder::shareModelOrder();
        order->viewController = sharedSelf<ui::ViewController>();
        order->outcome = [weak = weakSelf<SellingScreen>()](bool success) {
            if (auto self = weak.lock()) self->heard(success);
        };
    }
};

class PaymentWorld : public BackendWorld {
protected:
    static constexpr const char* kMobileNo = "13800138000";
    static constexpr const char* kAccountPassword = "pay2468";

    void SetUp() override {
        BackendWorld::SetUp();
        fnd::Settings::current().set("payment.noCardPublicKey",
                                     sim::TestPki::publicKeyPem(sim::TestPki::shared().noCardKeyPem));
        registerReaderManagerClasses();
        registerPaymentClasses();
        sim::SimulatedUser user;
        user.mobileNo = kMobileNo;
        user.password = kAccountPassword;
        user.balance = 1000;
        backend->addUser(user);
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", kMobileNo},
                                                    {"userName", kMobileNo},
                                                    {"token", backend->openSession(kMobileNo)}});
        dev::LocationSimulator::setAuthorizationStatus(dev::kAuthorizationAlways);
        seller = fnd::make<SellingScreen>();
        show(seller);

        fillOrder();
        seller->ownOrder();
    }

    // The order's details as the seller fills them in: 12.34 yuan of phone credit.
    static void fillOrder() {
        auto order = ModelQmOrder::shareModelOrder();
        order->merchantName = "话费充值";
        order->productId = "0000000001";
        order->merchantId = "0000000002";
        order->orderAmount = 1234;
        order->orderDesc = "话费充值";
    }
    // The order is paid by card, and signed for.
    static void payByCard() {
        auto order = ModelQmOrder::shareModelOrder();
        order->needHandsign = true;
        order->payTypeDics = fnd::Dictionary{{"0000000", "刷卡支付"}};
    }

    void locate() { ZkLocation::sharedZkLocation()->didGetNewLocation({31.2304, 121.4737}); }

    // A fake reader of the type, detected on the jack, that reports from its own thread.
    void plugReader(POSType type, CardInfo card) {
        fake = fnd::make<sim::FakeAdapter>(type);
        fake->cardData = std::move(card);
        fake->reportThread = fnd::Thread::startWithRunLoop("reader.io");
        fake->delay = fnd::fromSeconds(1);
        sim::FakeAdapter::install(fake, {type});
        seller->reader = fake;
        QmPOSManager::setUserPOSType(type);
        QmPOSManager::sharedQmPOSManager();
        fnd::World::current()->runUntilIdle();
        jack->plug(std::make_shared<Silent>());
        advance(2);
        ASSERT_EQ(QmPOSManager::sharedQmPOSManager()->currentPOSType(), type);
    }

    // Registers the order and waits for the payment screen with the balance loaded.
    std::shared_ptr<RequestOrderViewController> openPaymentScreen() {
        const size_t enquiries = sent("DravikAcctEnquiry");
        // The seller made the order (again after a payment cleared it) and hears its end.
        if (!ModelQmOrder::shareModelOrder()->viewController) seller->ownOrder();
        seller->goOrderView();
        EXPECT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > enquiries && driver.overlays().empty(); }));
        return std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
    }

    // The payment screen pushed straight over the seller for an order registered by hand.
    std::shared_ptr<RequestOrderViewController> pushPaymentScreen(int realAmount, fnd::Dictionary ways) {
        auto order = ModelQmOrder::shareModelOrder();
        order->setOrderId("P0001");
        order->realAmount = realAmount;
        order->payTypeDics = std::move(ways);
        auto screen = std::dynamic_pointer_cast<RequestOrderViewController>(
            ui::LayoutRegistry::createScreen("RequestOrderViewController"));
        navigation->pushViewController(screen, false);
        EXPECT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && driver.overlays().empty(); }));
        return screen;
    }

    // The phone's PIN screen, once it is up: the PIN typed and "完成".
    void typePhonePin(const std::string& pin) {
        ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<PasswordInputViewController>(driver.topScreen()) != nullptr; }))
            << driver.screenText();
        auto entry = std::dynamic_pointer_cast<PasswordInputViewController>(driver.topScreen());
        ASSERT_TRUE(driver.type(entry->psdTextField, pin)) << driver.lastError();
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    }

    // The signature screen the card road shows over the window, if it is up.
    static std::shared_ptr<SignatureViewController> signatureScreen() {
        for (const auto& v : ui::Application::shared()->keyWindow()->subviews())
            if (auto s = std::dynamic_pointer_cast<SignatureViewController>(v->viewController())) return s;
        return nullptr;
    }
    void sign() {
        ASSERT_TRUE(waitFor([&] { return signatureScreen() != nullptr; })) << driver.screenText();
        ASSERT_TRUE(driver.stroke(signatureScreen()->drawingView, {{40, 90}, {200, 60}, {420, 120}})) << driver.lastError();
        ASSERT_TRUE(driver.tap("确认")) << driver.lastError();
    }
    // The approval alert, then back to the seller with the order cleared.
    void approved() {
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
        ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
        EXPECT_EQ(navigation->topViewController(), seller);
        EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
    }
    // A signed payment's approval: the alert, then its sales receipt with the order cleared, whose "完成"
    // returns to the first screen.
    void approvedOnTheReceipt() {
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
        ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
        advance(1);
        EXPECT_EQ(driver.title(), "签购单");
        EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
        advance(1);
        EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front());
    }
    // What the reader heard of its card reads ("1 交易成功", "0 已取消"), after its first `from` calls.
    std::vector<std::string> readerOutcomesSince(size_t from) const {
        std::vector<std::string> out;
        const auto calls = fake->calls();
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].name == "posPaySucceed") out.push_back(calls[i].argument);
        return out;
    }
    // The payments the order's gate keeps in the preferences, "way payer orderId" each.
    static std::vector<std::string> keptCharges() {
        std::vector<std::string> out;
        const fnd::Value value = fnd::UserDefaults::standard().objectForKey("UnsettledOrders");
        if (const fnd::Array* kept = value.array()) {
            for (const fnd::Value& e : *kept) {
                out.push_back(e["way"].stringValue() + " " + e["mobileNo"].stringValue() + " " + e["orderId"].stringValue());
            }
        }
        return out;
    }
    static std::vector<std::string> alertTexts() {
        std::vector<std::string> out;
        for (const auto& a : ui::Application::shared()->visibleAlerts()) out.push_back(a->title() + "/" + a->message());
        return out;
    }
    std::vector<std::string> overlayTexts() const {
        std::vector<std::string> out;
        for (const auto& hud : driver.overlays()) out.push_back(hud->labelText);
        return out;
    }

    struct Silent : sim::JackPeer {
        void hear(std::span<const int16_t>, const dev::AudioBlock&) noexcept override {}
        void speak(std::span<int16_t> out, const dev::AudioBlock&) noexcept override { std::fill(out.begin(), out.end(), 0); }
    };

    std::shared_ptr<SellingScreen> seller;
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<sim::FakeAdapter> fake;
    ui::Driver driver;
};
