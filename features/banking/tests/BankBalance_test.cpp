// The balance enquiry of a bank card read by a fake reader, against the simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "features/banking/balance/BankBalanceViewController.h"
#include "features/tests/FeatureWorld.h"
#include "payment/SwipeViewController.h"
#include "protocol/ModelTradeControl.h"
#include "sim/backend/BackendReply.h"

namespace {

class BankBalance : public FeatureWorld {
protected:
    std::shared_ptr<BankBalanceViewController> screen() const {
        return std::dynamic_pointer_cast<BankBalanceViewController>(navigation->topViewController());
    }
    // Opens the screen; the read starts 0.8 s later and the swipe prompt comes up, and a second later the card
    // unless the test leaves before.
    std::shared_ptr<BankBalanceViewController> openAndRead(bool cardComes = true) {
        auto balance = fnd::make<BankBalanceViewController>();
        navigation->pushViewController(balance, false);
        driver.settle();
        const size_t calls = fake->calls().size();
        advance(0.6);
        EXPECT_EQ(fake->calls().size(), calls);
        advance(0.4);
        fnd::World::current()->runUntilIdle();
        EXPECT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController()))
            << driver.screenText();
        if (cardComes) advance(1);
        return balance;
    }
};

TEST_F(BankBalance, AReadCardsBalanceShowsInYuanAfterTheRequestCarriesTheEnquiryOrder) {
    plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
    auto balance = openAndRead();
    ASSERT_TRUE(balance);
    // Its button runs the screen's own action, named nowhere.
    EXPECT_EQ(namedActionsOn(*balance), std::vector<std::string>{});
    typePhonePin("123456");
    ASSERT_TRUE(waitFor([&] { return !balance->balanceView->isHidden(); })) << driver.screenText();
    EXPECT_EQ(navigation->topViewController(), balance);
    EXPECT_EQ(balance->balanceLbl->text(), "￥12345.67");
    const auto request = last("BankCardBalance");
    ASSERT_TRUE(request);
    EXPECT_TRUE(expectRequest("BankCardBalance", {{"mobileNo", kMobileNo},
                                                  {"cardInfo", kCardData},
                                                  {"cardPassword", "123456"},
                                                  {"transLogNo", ModelQmOrder::shareModelOrder()->transLogo},
                                                  {"orderId", "0000000000000000"}}));
    EXPECT_TRUE(request->arrivedEncrypted("cardPassword"));
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderType, 2u);
    EXPECT_EQ(readerOutcomesSince(0), std::vector<std::string>{"1 1234567"});

    // Again: the block hides at once and the next trace number goes out.
    const std::string first = request->field("transLogNo").value_or("");
    ASSERT_TRUE(driver.tap(BankBalanceViewController::kButton));
    EXPECT_TRUE(balance->balanceView->isHidden());
    fnd::World::current()->runUntilIdle();
    advance(1);
    typePhonePin("123456");
    ASSERT_TRUE(waitFor([&] { return sent("BankCardBalance") == 2 && !balance->balanceView->isHidden(); }));
    EXPECT_EQ(std::stoll(last("BankCardBalance")->field("transLogNo").value_or("0")), std::stoll(first) + 1);
}

// Every way an enquiry of a read card ends: the reader hears its outcome once, also when the enquiry gets no
// reply at all and when the screen goes mid-read, and nothing of the read is left behind.
TEST_F(BankBalance, TheReaderHearsEveryEndOfTheEnquiryOnce) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        std::optional<sim::ScriptedReply> reply;  // none: the simulator's balance
        bool leavesMidRead;                       // the screen goes while the swipe prompt is up
        std::vector<std::string> readerHears;
        std::vector<std::string> alerts;
        const char* balance;                      // shown, or "" with the block hidden
    };
    const Case kCases[] = {
        {"approved", std::nullopt, false, {"1 1234567"}, {}, "￥12345.67"},
        {"declined", sim::ScriptedReply::of(sim::BackendReply::failure("BankCardBalance", "0061", "该卡不支持查询")),
         false, {"0 查询失败"}, {"失败/该卡不支持查询"}, ""},
        {"failed request", sim::ScriptedReply::raw(200, "garbage"), false, {"0 查询失败"},
         {"提示/网络错误，请稍后重试"}, ""},
        {"no reply", sim::ScriptedReply::hang(), false, {"0 查询失败"}, {}, ""},
        {"leaving mid-read", std::nullopt, true, {"0 已取消"}, {}, ""},
    };
    plugReader(kPOSTypeDefault, CardInfo{kCardData, std::string("000000")});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        backend->clearScripts();
        if (c.reply) backend->script("BankCardBalance", *c.reply);
        const size_t heard = fake->calls().size(), enquiries = sent("BankCardBalance");
        auto balance = openAndRead(!c.leavesMidRead);
        ASSERT_TRUE(balance);
        if (c.leavesMidRead) {
            navigation->popToRootViewControllerAnimated(false);
            advance(2);
            EXPECT_EQ(sent("BankCardBalance"), enquiries) << "nothing is sent for a screen that has gone";
        } else {
            ASSERT_TRUE(waitFor([&] { return sent("BankCardBalance") == enquiries + 1; }));
            // The request client gives up on an unanswered request after its time-out.
            EXPECT_TRUE(fnd::World::current()->runUntil([&] { return !readerOutcomesSince(heard).empty(); },
                                                        std::chrono::seconds(90)));
            advance(1);
            EXPECT_EQ(navigation->topViewController(), balance);
        }
        EXPECT_EQ(alertTexts(), c.alerts) << driver.screenText();
        EXPECT_EQ(balance->balanceLbl->text(), c.balance);
        EXPECT_EQ(balance->balanceView->isHidden(), std::string(c.balance).empty());
        while (!driver.alerts().empty()) ASSERT_TRUE(driver.pressAlertButton(driver.alerts().front()->buttonTitles().front()));
        // Leaving the screen after the end tells the reader nothing more.
        navigation->popToRootViewControllerAnimated(false);
        advance(1);
        EXPECT_EQ(readerOutcomesSince(heard), c.readerHears);
        EXPECT_FALSE(balance->cardRead().holdsCard());
        EXPECT_FALSE(balance->cardRead().awaitsOutcome());
        backend->releaseHungRequests();
    }
}

TEST_F(BankBalance, AFailedReadPopsBackAndAlertsAndASwitchedOffEnquirySendsNothing) {
    plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
    fake->cardData.reset();
    auto balance = openAndRead();
    ASSERT_TRUE(balance);
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/" + fake->cardDataFailure});
    EXPECT_EQ(navigation->topViewController(), balance);
    EXPECT_TRUE(driver.overlays().empty());
    ASSERT_TRUE(driver.pressAlertButton(driver.alerts().front()->buttonTitles().front()));

    ModelTradeControl::setModelTradeControlData(fnd::Dictionary{
        {ModelTradeControl::TradeControlKey("BankCardBalance"), fnd::Value{{"status", "1"}, {"reason", "暂停查询"}}}});
    fake->cardData = CardInfo{kCardData, std::nullopt};
    ASSERT_TRUE(driver.tap(BankBalanceViewController::kButton));
    fnd::World::current()->runUntilIdle();
    advance(1);
    typePhonePin("123456");
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/暂停查询"});
    EXPECT_EQ(sent("BankCardBalance"), 0u);
}

TEST_F(BankBalance, WithoutAReaderTheTilesScreenOpensTheChooserAndNothingIsRead) {
    ASSERT_TRUE(openTile("BankBalanceViewController"));
    EXPECT_TRUE(screen()) << driver.screenText();
    advance(1);
    fnd::World::current()->runUntilIdle();
    EXPECT_FALSE(std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::NavigationController>(
        app->window()->rootViewController()->presentedViewController()))
        << "the reader chooser";
    EXPECT_TRUE(driver.overlays().empty());
    EXPECT_EQ(sent("BankCardBalance"), 0u);
}

// The enquiry's order is held while its card read and then its enquiry are out: a pay URL meanwhile is
// refused as during a payment, and the card goes out for the enquiry order alone. Once the reader is done,
// or the read ends without a card, the URL makes its order.
TEST_F(BankBalance, APayURLWhileTheCardIsReadIsRefusedUntilTheReaderIsDone) {
    NEEDS_VIRTUAL_TIME();
    constexpr const char* kPayURL =
        "varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=88800&orderDesc=demo";
    auto refused = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(ui::Application::shared()->receiveURL(kPayURL, "test"));
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string("提示/") + road::OrderGate::kOrderBusy});
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        EXPECT_EQ(sent("RequestOrder"), 0u);
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderType, 2u);
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderAmount, 0);
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderId(), BankBalanceViewController::kNoOrderId);
    };
    auto taken = [&](const char* when) {
        SCOPED_TRACE(when);
        const size_t orders = sent("RequestOrder");
        ASSERT_TRUE(ui::Application::shared()->receiveURL(kPayURL, "test"));
        ASSERT_TRUE(paymentScreen()) << driver.screenText();
        EXPECT_EQ(sent("RequestOrder"), orders + 1);
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderAmount, 88800);
    };
    plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
    sim::BackendReply answer = sim::BackendReply::success("BankCardBalance", "查询成功");
    answer.field("balance", "500");
    backend->script("BankCardBalance", sim::ScriptedReply::hang(answer));

    auto balance = openAndRead(false);
    ASSERT_TRUE(balance);
    refused("while the reader waits for the card");
    const std::string trace = ModelQmOrder::shareModelOrder()->transLogo;
    advance(1);
    typePhonePin("123456");
    ASSERT_TRUE(waitFor([&] { return sent("BankCardBalance") == 1; }));
    refused("while the enquiry is out");
    EXPECT_TRUE(expectRequest("BankCardBalance", {{"transLogNo", trace}, {"orderId", "0000000000000000"}}));
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !balance->balanceView->isHidden(); })) << driver.screenText();
    EXPECT_EQ(balance->balanceLbl->text(), "￥5.00");
    EXPECT_EQ(readerOutcomesSince(0), std::vector<std::string>{"1 500"});
    taken("once the reader heard the balance");

    // A read that ends without a card lets the order go as well.
    navigation->popToRootViewControllerAnimated(false);
    ModelQmOrder::clearOrder();
    advance(1);
    fake->cardData.reset();
    balance = openAndRead();
    ASSERT_TRUE(balance);
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    ASSERT_TRUE(driver.pressAlertButton(driver.alerts().front()->buttonTitles().front()));
    taken("after a failed read");
}

TEST(BalanceText, FenShowAsYuanWithTheirSign) {
    EXPECT_EQ(banking::balanceText("12345"), "￥123.45");
    EXPECT_EQ(banking::balanceText("0"), "￥0.00");
    EXPECT_EQ(banking::balanceText("-5"), "￥-0.05");
    EXPECT_EQ(banking::balanceText(""), "￥0.00");
}

// Read exactly: no 32-bit wrap, no number a text merely starts with.
TEST(BalanceText, AmountsAreReadExactly) {
    const std::pair<const char*, const char*> kCases[] = {
        {"4294967396", "￥42949673.96"}, {"-4294967396", "￥-42949673.96"}, {"99999999999", "￥999999999.99"},
        {"12abc", "--"},                 {"12.5", "--"},                    {" 12", "--"},
        {"+12", "--"},                   {"1e3", "--"},                     {"-", "--"},
    };
    for (const auto& [fen, shown] : kCases) EXPECT_EQ(banking::balanceText(fen), shown) << fen;
}

}  // namespace
