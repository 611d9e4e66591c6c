// The payment screen while its requests and its card read are out: one payment per order, replies that
// come once another order is current, replies that come to nothing, leaving the screen mid-read, the reader
// told of every road that ends without the back end's outcome. The real request client against the back-end
// simulator and the real reader facade with a fake reader, the screens driven as a person would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "accounts/LoginViewController.h"
#include "app/road/OrderForm.h"
#include "payment/AccountPayViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "protocol/ModelTradeControl.h"
#include "sim/backend/BackendReply.h"

namespace {

const std::string kPayingCardData = "FF0011223344556677";

class PaymentInFlight : public PaymentWorld {
protected:
    void SetUp() override {
        PaymentWorld::SetUp();
        payByCard();
        ModelQmOrder::shareModelOrder()->needHandsign = false;
        locate();
    }
    // "下一步", the swipe prompt, and the card data after the reader's delay.
    void swipe() {
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController())) << driver.screenText();
        advance(1);
    }
    size_t readerCalls(const std::string& name) const {
        const auto names = fake->callNames();
        return static_cast<size_t>(std::count(names.begin(), names.end(), name));
    }
    bool readerHeard(const std::string& call) const { return heardSince(0, call); }
    // The reader was told that after its first `from` calls.
    bool heardSince(size_t from, const std::string& call) const {
        const auto calls = fake->calls();
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].name + " " + calls[i].argument == call) return true;
        return false;
    }
    bool payingOverlayUp(const std::shared_ptr<RequestOrderViewController>& screen) const {
        const auto texts = overlayTexts();
        return ui::ProgressHUD::HUDForView(screen->view()) != nullptr &&
               std::find(texts.begin(), texts.end(), "正在支付，请稍候...") != texts.end();
    }
};

// While the payment or the signature upload is out, "下一步", the pay-way picker and the back arrow do
// nothing: no second read, no second payment. Once the request client gives up, the screen is usable again.
TEST_F(PaymentInFlight, WhileAPaymentIsOutTheScreenTakesNoSecondPayment) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        const char* hung;  // the request the back end leaves unanswered
        bool signs;
    };
    const Case kCases[] = {{"payment out", "DravikCardPay", false}, {"signature upload out", "UserSignatureUpload", true}};
    plugReader(kPOSTypeDefault, CardInfo{kPayingCardData, std::string("000000")});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelQmOrder::shareModelOrder()->needHandsign = c.signs;
        backend->clearScripts();  // a script stays until the next replaces it
        backend->script(c.hung, sim::ScriptedReply::hang());
        const size_t reads = readerCalls("getCardData"), pays = sent("DravikCardPay");
        auto screen = openPaymentScreen();
        ASSERT_TRUE(screen);
        swipe();
        if (c.signs) sign();
        const size_t heard = fake->calls().size();
        ASSERT_TRUE(waitFor([&] { return sent(c.hung) > 0; }));
        advance(1);
        ASSERT_EQ(navigation->topViewController(), screen);

        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        advance(2);
        EXPECT_EQ(navigation->topViewController(), screen) << "no swipe prompt";
        EXPECT_EQ(readerCalls("getCardData"), reads + 1) << "no second read";
        // (The upload's loading view covers the list; the screen refuses the row all the same.)
        if (c.signs) {
            screen->tableViewDidSelectRow(*screen->tableView_, ui::IndexPath{0, int(RequestOrderViewController::kPayWayRow)});
        } else {
            ASSERT_TRUE(driver.selectRow("支付方式")) << driver.lastError();
        }
        EXPECT_FALSE(screen->pickerShadowView) << "no pay-way picker";
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        advance(1);
        EXPECT_EQ(navigation->topViewController(), screen) << "the back arrow does nothing";
        EXPECT_EQ(sent("DravikCardPay"), pays + (c.signs ? 0 : 1));

        // The request client's time-out: the person is told (an unanswered payment after the back end says the
        // order is not paid), and the screen takes "下一步" again.
        advance(61);
        const std::string shown = c.signs ? "网络连接失败" : "订单未支付，可重新支付";
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/" + shown}) << driver.screenText();
        ASSERT_TRUE(driver.pressAlertButton("知道了"));
        EXPECT_TRUE(heardSince(heard, std::string("posPaySucceed 0 ") + (c.signs ? "网络连接失败" : "支付结果未知")))
            << "the reader hears that nothing came of it";
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        advance(1);
        EXPECT_EQ(navigation->topViewController(), seller);
        backend->releaseHungRequests();
    }
}

// A reply that cannot be read, or none at all, leaves the payment's outcome unknown: the overlay goes, the
// reader hears that the outcome is not known, the screen asks the back end for the order's state, and once
// the order is known unpaid the person is told and may pay the same order again.
TEST_F(PaymentInFlight, APaymentWithoutAnAnswerIsAskedAboutAndPaidAgainOnceKnownUnpaid) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        sim::ScriptedReply reply;
    };
    const Case kCases[] = {
        {"not XML", sim::ScriptedReply::raw(200, "<<not a reply")},
        {"HTTP 500", sim::ScriptedReply::raw(500, "oops", "text/plain")},
        {"an empty body", sim::ScriptedReply::raw(200, "")},
        {"connection dropped mid-reply", sim::ScriptedReply::drop()},
        {"no reply within the client's time-out", sim::ScriptedReply::hang()},
    };
    plugReader(kPOSTypeDefault, CardInfo{kPayingCardData, std::string("000000")});
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const size_t pays = sent("DravikCardPay"), enquiries = sent("EnquiryOrder"), heard = fake->calls().size();
        backend->clearScripts();  // a script stays until the next replaces it
        backend->script("DravikCardPay", c.reply);
        swipe();
        ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == pays + 1; }));
        ASSERT_TRUE(fnd::World::current()->runUntil([&] { return !alertTexts().empty(); }, std::chrono::seconds(90)));
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单未支付，可重新支付"});
        EXPECT_EQ(sent("EnquiryOrder"), enquiries + 1);
        EXPECT_FALSE(payingOverlayUp(screen));
        EXPECT_TRUE(heardSince(heard, "posPaySucceed 0 支付结果未知"));
        EXPECT_FALSE(screen->cardRead().holdsCard());
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderId(), orderId) << "the order is kept";
        EXPECT_EQ(navigation->topViewController(), screen);
        ASSERT_TRUE(driver.pressAlertButton("知道了"));
        backend->releaseHungRequests();
    }
    // And once the back end answers, the same order is paid.
    backend->clearScripts();
    swipe();
    approved();
    EXPECT_EQ(sent("DravikCardPay"), std::size(kCases) + 1);
}

// While the payment is out no new order replaces the one being paid, nor is it registered again; its
// approval, when it comes, ends that order.
TEST_F(PaymentInFlight, WhileAPaymentIsOutNoOtherOrderIsMade) {
    NEEDS_VIRTUAL_TIME();
    // The back end holds its approval until the test lets it go.
    backend->script("DravikCardPay", sim::ScriptedReply::hang(sim::BackendReply::success("DravikCardPay")));
    plugReader(kPOSTypeDefault, CardInfo{kPayingCardData, std::string("000000")});
    auto first = openPaymentScreen();
    ASSERT_TRUE(first);
    swipe();
    ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1; }));
    const size_t readerCallsBefore = fake->calls().size();

    const std::string firstOrder = ModelQmOrder::shareModelOrder()->orderId();
    road::OrderForm next;
    next.merchantId = "0000000002";
    next.amount = 88800;
    next.payWays = {road::kCardWay};
    EXPECT_FALSE(road::pay(*seller, next));
    seller->goOrderView();  // the order in hand, again
    advance(1);
    EXPECT_EQ(sent("RequestOrder"), 1u);
    EXPECT_EQ(navigation->topViewController(), first);
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderId(), firstOrder);
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderAmount, 1234);

    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
    EXPECT_EQ(seller->outcomes, std::vector<bool>{true});
    EXPECT_GT(fake->calls().size(), readerCallsBefore) << "the reader hears the approval";
    EXPECT_FALSE(payingOverlayUp(first));
}

// Leaving the screen before the card data comes ends the read this screen started; card data that comes
// for a screen that has gone pays nothing.
TEST_F(PaymentInFlight, LeavingMidReadPaysNothing) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        bool waitingReported;  // the reader reported that it waits for a card before the person left
        const char* readerHears;
    };
    const Case kCases[] = {
        {"back before the reader waits", false, "stopSwipe "},
        {"the navigation goes back from the prompt", true, "posPaySucceed 0 已取消"},
    };
    plugReader(kPOSTypeDefault, CardInfo{kPayingCardData, std::string("000000")});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fake->states.clear();
        if (c.waitingReported) fake->states = {{POSStateWaitingForCard, "请刷卡"}};
        auto screen = openPaymentScreen();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        if (c.waitingReported) {
            ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController()));
            navigation->popToViewController(seller, false);
        } else {
            ASSERT_EQ(navigation->topViewController(), screen);
            ASSERT_TRUE(driver.goBack()) << driver.lastError();
        }
        advance(5);
        EXPECT_EQ(navigation->topViewController(), seller);
        EXPECT_EQ(sent("DravikCardPay"), 0u);
        EXPECT_TRUE(alertTexts().empty()) << driver.screenText();
        EXPECT_TRUE(seller->outcomes.empty());
        EXPECT_TRUE(readerHeard(c.readerHears));
        EXPECT_FALSE(screen->cardRead().holdsCard());
    }
}

// A card read handed over, then the road ends by the person's cancel: the reader hears it at once rather
// than waiting for its own time-out.
TEST_F(PaymentInFlight, ACancelAfterTheCardIsReadTellsTheReader) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        std::optional<std::string> pin;  // none: the PIN is asked on the phone
        bool signs;
    };
    const Case kCases[] = {{"the phone's PIN entry cancelled", std::nullopt, false},
                           {"the signature cancelled", std::string("000000"), true}};
    plugReader(kPOSTypeDefault, CardInfo{kPayingCardData, std::nullopt});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fake->cardData = CardInfo{kPayingCardData, c.pin};
        ModelQmOrder::shareModelOrder()->needHandsign = c.signs;
        const size_t heard = fake->calls().size();
        auto screen = openPaymentScreen();
        ASSERT_TRUE(screen);
        swipe();
        if (c.signs) {
            ASSERT_TRUE(waitFor([&] { return signatureScreen() != nullptr; }));
        }
        ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
        advance(1);
        const auto calls = fake->calls();
        EXPECT_NE(std::find(calls.begin() + static_cast<std::ptrdiff_t>(heard), calls.end(),
                            sim::FakeAdapter::Call{"posPaySucceed", "0 已取消"}),
                  calls.end());
        EXPECT_EQ(sent("DravikCardPay"), 0u);
        EXPECT_FALSE(screen->cardRead().holdsCard());
        while (!alertTexts().empty()) ASSERT_TRUE(driver.pressAlertButton("知道了"));
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        advance(1);
    }
}

// An account password the encryption block cannot carry is refused on the phone with the login screen's
// message; nothing is sent (it once went as an empty field, and the back end answered "支付密码错误").
TEST_F(PaymentInFlight, AnAccountPasswordTheBlockCannotCarryIsRefused) {
    NEEDS_VIRTUAL_TIME();
    const std::string kCases[] = {std::string(100, 'a'), "支付密码123"};
    ModelQmOrder::shareModelOrder()->payTypeDics = fnd::Dictionary{{"0000001", "账户支付"}};
    backend->addUser({.mobileNo = kMobileNo, .password = kAccountPassword, .balance = 5000});
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    auto account = std::dynamic_pointer_cast<AccountPayViewController>(navigation->topViewController());
    ASSERT_TRUE(account);
    for (const std::string& password : kCases) {
        SCOPED_TRACE(password);
        account->psdInputTextField->setText(password);
        account->smsCodeTextField->setText("731904");
        ASSERT_TRUE(driver.tap("确认支付")) << driver.lastError();
        const auto shown = overlayTexts();
        EXPECT_NE(std::find(shown.begin(), shown.end(), LoginViewController::kPasswordFormatMessage), shown.end())
            << driver.screenText();
        EXPECT_EQ(navigation->topViewController(), account);
        advance(3);
        EXPECT_EQ(sent("DravikAcctPay"), 0u);
    }
}

// A card read handed over, then the road ends without a payment because the business is switched off or the
// signature does not go through: the reader hears the end at once, as it does after a cancel.
TEST_F(PaymentInFlight, AnUnsentPaymentAfterTheCardIsReadTellsTheReader) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        const char* switchedOff;  // the trade-control key switched off, if any
        bool signs;
        bool signatureRefused;
        const char* readerHears;
    };
    const Case kCases[] = {
        {"card payment switched off", "DravikCardPay.Req_0000000001_0000000002", false, false, "posPaySucceed 0 已取消"},
        {"signature upload switched off", "UserSignatureUpload.Req_0000000001_0000000002", true, false,
         "posPaySucceed 0 已取消"},
        {"signature refused by the back end", nullptr, true, true, "posPaySucceed 0 签名图片校验失败"},
    };
    plugReader(kPOSTypeDefault, CardInfo{kPayingCardData, std::string("000000")});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTradeControl::setModelTradeControlData(
            c.switchedOff ? fnd::Dictionary{{c.switchedOff, fnd::Value{{"status", "1"}, {"reason", "业务维护中"}}}}
                          : fnd::Dictionary{});
        backend->clearScripts();
        if (c.signatureRefused)
            backend->script("UserSignatureUpload", sim::ScriptedReply::of(sim::BackendReply::failure(
                                                       "UserSignatureUpload", "0062", "签名图片校验失败")));
        ModelQmOrder::shareModelOrder()->needHandsign = c.signs;
        const size_t heard = fake->calls().size();
        auto screen = openPaymentScreen();
        ASSERT_TRUE(screen);
        swipe();
        if (c.signs) sign();
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        advance(1);
        EXPECT_TRUE(heardSince(heard, c.readerHears));
        EXPECT_EQ(sent("DravikCardPay"), 0u);
        EXPECT_FALSE(screen->cardRead().holdsCard());
        while (!alertTexts().empty()) {
            const auto alert = ui::Application::shared()->visibleAlerts().back();
            ASSERT_TRUE(driver.pressAlertButton(alert->buttonTitleAtIndex(0))) << driver.lastError();
        }
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        advance(1);
    }
}

}  // namespace
