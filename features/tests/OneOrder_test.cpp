// One order at a time, paid as shown: in the launched application, an order screen that is up holds its
// order (a second pay URL or page order is refused, before and while the payment is out), an order from
// outside names only a business that sells through it, and nothing of an abandoned order rides on the next.
#include <gtest/gtest.h>

#include "app/InAppPayURL.h"
#include "app/road/OrderForm.h"
#include "app/road/tests/GateProbe.h"
#include "features/mall/shop/MallRecords.h"
#include "features/tests/FeatureWorld.h"
#include "payment/PaymentViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"

namespace {

std::string oneOrderUrl(const std::string& merchantId, const std::string& fen, const std::string& desc) {
    return "varnelpay://shop/pay/?merchantId=" + merchantId + "&productId=0000000001&orderAmt=" + fen +
           "&orderDesc=" + desc;
}

// A screen the tests sell from through the request road, as the service screens do.
struct OneOrderSeller : VarnelViewController {};

class OneOrder : public FeatureWorld {
protected:
    // Opens the URL as another application would; false when the application refuses it.
    static bool open(const std::string& url) { return ui::Application::shared()->receiveURL(url); }

    // The one alert "提示" with the text, dismissed.
    void refusedWith(const std::string& text) {
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/" + text});
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    }
    // The order a payment of the user left with no known outcome, registered with the back end.
    std::string unsettledOrder(const std::string& mobileNo) {
        sim::SimulatedOrder order;
        order.mobileNo = mobileNo;
        order.merchantId = "0000000002";
        order.productId = "0000000001";
        order.orderDesc = "first";
        order.amount = 100;
        const std::string id = backend->addOrder(order);
        road::GateProbe::keepUnknown(
            road::OrderGate::Record{id, 100, "0000000002", "0000000001", sim::kDemoShopName, mobileNo, "card"});
        return id;
    }
};

TEST_F(OneOrder, ASecondPayURLWhileTheFirstOrderIsUpOrPayingIsRefusedAndTheFirstIsPaidAsShown) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(open(oneOrderUrl("0000000002", "100", "first")));
    auto screen = paymentScreen();
    ASSERT_TRUE(screen);
    const std::string firstId = ModelQmOrder::shareModelOrder()->orderId();
    EXPECT_TRUE(driver.isVisible("￥1.00"));

    // While the order screen is up, the person keeps the first order.
    ASSERT_TRUE(open(oneOrderUrl("0000000002", "88800", "second")));
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string("提示/") + road::kOpenOrder});
    ASSERT_TRUE(driver.pressAlertButton(road::kKeepOpenOrder)) << driver.lastError();
    advance(1);
    EXPECT_EQ(sent("RequestOrder"), 1u);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderAmount, 100);

    // While its payment is out.
    backend->script("DravikCardPay", sim::ScriptedReply::hang(sim::BackendReply::success("DravikCardPay")));
    chooseWay("刷卡支付");
    locate();
    plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    advance(1);
    typePhonePin("123456");
    ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1; }));
    ASSERT_TRUE(open(oneOrderUrl("0000000002", "88800", "second")));
    refusedWith(road::OrderGate::kOrderBusy);
    EXPECT_EQ(sent("RequestOrder"), 1u);

    // The payment is answered: the first order, as shown, once.
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    resultToRoot();
    EXPECT_TRUE(expectRequest("DravikCardPay", {{"orderAmt", "100"}, {"orderId", firstId}}));
    EXPECT_EQ(sent("DravikCardPay"), 1u);
}

// An unpaid order left open on its screen (nothing tried yet, a read that failed, a balance payment found unpaid)
// holds a new pay URL back only as long as the person wants: the phone says an unpaid order is open and offers to
// drop it. Kept, the open order stays on its screen as it was; dropped, its screens close, the new order is made
// and shown in its place, and the dropped order is left unpaid at the back end.
TEST_F(OneOrder, AnOpenUnpaidOrderMayBeDroppedForTheNextPayURL) {
    NEEDS_VIRTUAL_TIME();
    enum class Left { Untried, ReadFailed, BalanceUnpaid };
    struct Case {
        const char* name;
        Left left;
    };
    const Case kCases[] = {{"nothing tried", Left::Untried},
                           {"a read that failed", Left::ReadFailed},
                           {"a balance payment found unpaid", Left::BalanceUnpaid}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(oneOrderUrl("0000000002", "100", "first")));
        std::weak_ptr<RequestOrderViewController> first = paymentScreen();
        ASSERT_TRUE(first.lock());
        const std::string firstId = ModelQmOrder::shareModelOrder()->orderId();
        switch (c.left) {
            case Left::Untried: break;
            case Left::ReadFailed:
                chooseWay("刷卡支付");
                locate();
                plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
                fake->cardData = std::nullopt;
                ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
                advance(2);
                ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
                ASSERT_FALSE(driver.alerts().empty());
                ASSERT_TRUE(driver.pressAlertButton(driver.alerts().back()->buttonTitleAtIndex(0))) << driver.lastError();
                advance(1);
                break;
            case Left::BalanceUnpaid:
                chooseWay("账户支付");
                backend->script("DravikAcctPay", sim::ScriptedReply::drop());
                accountWay();
                EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单未支付，可重新支付"});
                ASSERT_TRUE(driver.pressAlertButton("知道了"));
                backend->clearScripts();
                advance(1);
                break;
        }
        ASSERT_TRUE(alertTexts().empty()) << driver.screenText();
        const auto before = navigation->viewControllers();
        const size_t orders = sent("RequestOrder");

        // Kept: nothing changes.
        ASSERT_TRUE(open(oneOrderUrl("0000000002", "88800", "second")));
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string("提示/") + road::kOpenOrder});
        ASSERT_TRUE(driver.pressAlertButton(road::kKeepOpenOrder)) << driver.lastError();
        advance(1);
        EXPECT_EQ(sent("RequestOrder"), orders);
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderId(), firstId);
        EXPECT_EQ(navigation->viewControllers(), before);

        // Dropped: the new order in its place.
        ASSERT_TRUE(open(oneOrderUrl("0000000002", "88800", "second")));
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        ASSERT_TRUE(driver.pressAlertButton(road::kDropOpenOrder)) << driver.lastError();
        auto second = paymentScreen();
        ASSERT_TRUE(second) << driver.screenText();
        EXPECT_EQ(sent("RequestOrder"), orders + 1);
        EXPECT_NE(ModelQmOrder::shareModelOrder()->orderId(), firstId);
        EXPECT_TRUE(driver.isVisible("￥888.00")) << driver.screenText();
        EXPECT_EQ(navigation->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{centre, second}));
        EXPECT_EQ(backend->order(firstId)->status, "created");
        EXPECT_TRUE(alertTexts().empty()) << driver.screenText();

        // Back to the app centre for the next case.
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        advance(1);
        if (fake) {
            fake->cardData = CardInfo{kCardData, std::nullopt};
        }
    }
}

TEST_F(OneOrder, AnUnansweredPaymentIsAskedAboutAndTheSameOrderPaidAgainOnlyOnceKnownUnpaid) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(open(oneOrderUrl("0000000002", "100", "first")));
    ASSERT_TRUE(paymentScreen());
    chooseWay("刷卡支付");
    backend->script("DravikCardPay", sim::ScriptedReply::drop());
    cardWay();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单未支付，可重新支付"});
    EXPECT_TRUE(expectRequest("EnquiryOrder", {{"orderId", ModelQmOrder::shareModelOrder()->orderId()}}));
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    backend->clearScripts();
    cardWay();
    resultToRoot();
    EXPECT_EQ(sent("DravikCardPay"), 2u);
    EXPECT_EQ(sent("RequestOrder"), 1u);
}

// A payment whose outcome is unknown cannot be walked away from: leaving the order screen keeps its order, and
// a new order by any road (the same pay URL again, a selling screen) waits while the phone asks the back end for
// the order's state. Without the back end's word it is refused with the reason, once. With it, the person is
// told once what became of the earlier order (one alert, none over another), and the new order that waited goes
// on; an order found paid is ended as paid, never charged again.
TEST_F(OneOrder, AnOrderWhosePaymentHasNoKnownOutcomeIsKeptUntilTheBackEndAnswers) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        bool charged;        // the back end did charge the order
        const char* answer;  // what the phone then says of it
        const char* button;
    };
    const Case kCases[] = {{"not charged", false, "提示/上一笔订单未支付", "知道了"},
                           {"charged", true, "提示/上一笔订单已支付", "知道了"}};
    auto seller = fnd::make<OneOrderSeller>();
    navigation->pushViewController(seller, false);
    driver.settle();
    road::OrderForm form;
    form.merchantId = "0008000001";
    form.amount = 500;
    form.payWays = {road::kCardWay};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const size_t orders = sent("RequestOrder");
        ASSERT_TRUE(open(oneOrderUrl("0000000002", "100", "first")));
        auto screen = paymentScreen();
        ASSERT_TRUE(screen);
        const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
        if (c.charged) {
            auto paid = backend->order(orderId);
            ASSERT_TRUE(paid);
            paid->status = "paid";
            backend->updateOrder(*paid);
        }
        chooseWay("刷卡支付");
        backend->script("DravikCardPay", sim::ScriptedReply::drop());
        backend->script("EnquiryOrder", sim::ScriptedReply::drop());
        cardWay();
        refusedWith("支付结果未知，请稍后点“下一步”查询订单状态");
        const size_t pays = sent("DravikCardPay");

        // Coming back to the order screen asks again.
        size_t asked = sent("EnquiryOrder");
        navigation->pushViewController(fnd::make<OneOrderSeller>(), false);
        navigation->popViewControllerAnimated(false);
        ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == asked + 1; }));
        refusedWith("支付结果未知，请稍后点“下一步”查询订单状态");

        // Left: the order is kept, and every new order waits while the state is asked again; without an
        // answer it is refused, told once.
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        advance(1);
        ASSERT_EQ(navigation->topViewController(), seller);
        asked = sent("EnquiryOrder");
        ASSERT_TRUE(open(oneOrderUrl("0000000002", "100", "first")));
        ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == asked + 1; }));
        refusedWith(road::OrderGate::kOutcomeUnknown);
        std::vector<std::string> heard;
        EXPECT_TRUE(road::pay(*seller, form, [&](const std::string& message) { heard.push_back(message); }))
            << "the order waits for the back end's word";
        ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == asked + 2 && !heard.empty(); }));
        advance(1);
        EXPECT_EQ(heard, std::vector<std::string>{road::OrderGate::kOutcomeUnknown});
        EXPECT_TRUE(alertTexts().empty()) << driver.screenText();
        EXPECT_EQ(sent("RequestOrder"), orders + 1);
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderId(), orderId);
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderAmount, 100);

        // The back end answers: the person is told of the earlier order once, and the URL that waited goes
        // on to its order screen.
        backend->clearScripts();
        ASSERT_TRUE(open(oneOrderUrl("0000000002", "200", "second")));
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        advance(1);
        EXPECT_EQ(alertTexts(), std::vector<std::string>{c.answer + std::string("\n订单号：") + orderId + "\n金额：1.00元"});
        EXPECT_EQ(sent("RequestOrder"), orders + 1) << "nothing goes before the person has read it";
        ASSERT_TRUE(driver.pressAlertButton(c.button)) << driver.lastError();
        ASSERT_TRUE(paymentScreen());
        EXPECT_TRUE(alertTexts().empty()) << driver.screenText();
        EXPECT_EQ(sent("RequestOrder"), orders + 2);
        EXPECT_TRUE(expectRequest("RequestOrder", {{"orderAmt", "200"}}));
        EXPECT_EQ(sent("DravikCardPay"), pays) << "never paid twice";
        EXPECT_EQ(backend->order(orderId)->status, c.charged ? "paid" : "created");
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        advance(1);
        ASSERT_TRUE(road::pay(*seller, form));
        ASSERT_TRUE(paymentScreen());
        EXPECT_EQ(sent("RequestOrder"), orders + 3);
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        advance(1);
    }
}

// A payment whose outcome a run left unknown is kept: after a restart the back end is asked about it as soon
// as its user has logged in, and the user's new orders wait meanwhile (refused with the reason while the back
// end is silent); once it answers, the person is told what became of that order and the new order goes on.
TEST_F(OneOrder, AnOutcomeLeftUnknownIsAskedAboutAtLoginAfterARestartAndHoldsNewOrdersMeanwhile) {
    NEEDS_VIRTUAL_TIME();
    const std::string kept = unsettledOrder(kMobileNo);
    fnd::UserDefaults::resetStandard();  // the next run reads the preferences afresh

    // It starts logged out; its user logs in: the order is asked about, without an answer.
    backend->script("EnquiryOrder", sim::ScriptedReply::drop());
    size_t asked = sent("EnquiryOrder");
    logIn(kMobileNo, kAccountPassword);
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == asked + 1; }));
    advance(3);
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), kept);
    EXPECT_TRUE(alertTexts().empty()) << driver.screenText();

    // A pay URL meanwhile waits, and is refused with the reason, once, while the back end is silent.
    const size_t orders = sent("RequestOrder");
    asked = sent("EnquiryOrder");
    ASSERT_TRUE(open(oneOrderUrl("0000000002", "100", "first")));
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == asked + 1; }));
    refusedWith(road::OrderGate::kOutcomeUnknown);
    EXPECT_EQ(sent("RequestOrder"), orders);

    // The back end answers: told once, and the URL that waited goes on.
    backend->clearScripts();
    ASSERT_TRUE(open(oneOrderUrl("0000000002", "100", "first")));
    refusedWith(std::string(road::OrderGate::kEarlierNotPaid) + "\n订单号：" + kept + "\n金额：1.00元");
    ASSERT_TRUE(paymentScreen());
    EXPECT_EQ(sent("RequestOrder"), orders + 1);
    EXPECT_FALSE(road::GateProbe::hasUnknownOutcome());
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("UnsettledOrders").isNil());
}

// An unknown outcome is its user's: another user logging in on the same phone is not asked about it nor held
// by it; when its user logs in again it is asked about at once, and the person told what became of it.
TEST_F(OneOrder, AnUnknownOutcomeHoldsOnlyItsUserAndIsAskedAgainWhenItsUserLogsIn) {
    NEEDS_VIRTUAL_TIME();
    // The user's card payment goes without an answer, and the back end cannot be asked.
    ASSERT_TRUE(open(oneOrderUrl("0000000002", "100", "first")));
    ASSERT_TRUE(paymentScreen());
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    chooseWay("刷卡支付");
    backend->script("DravikCardPay", sim::ScriptedReply::drop());
    backend->script("EnquiryOrder", sim::ScriptedReply::drop());
    cardWay();
    refusedWith("支付结果未知，请稍后点“下一步”查询订单状态");
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(3);
    ASSERT_EQ(navigation->topViewController(), centre);

    // Another user logs in: nothing is asked, and that user's order goes at once.
    constexpr const char* kOther = "13900139000";
    backend->addUser({.mobileNo = kOther, .password = "other135", .userName = kOther, .balance = 5000});
    const size_t asked = sent("EnquiryOrder");
    logIn(kOther, "other135");
    EXPECT_FALSE(road::GateProbe::hasUnknownOutcome());
    const size_t orders = sent("RequestOrder");
    ASSERT_TRUE(open(oneOrderUrl("0000000002", "300", "other")));
    ASSERT_TRUE(paymentScreen());
    EXPECT_EQ(sent("RequestOrder"), orders + 1);
    EXPECT_TRUE(expectRequest("RequestOrder", {{"mobileNo", kOther}, {"orderAmt", "300"}}));
    EXPECT_EQ(sent("EnquiryOrder"), asked);
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);

    // The first user logs in again: the order is asked about at once and the person told what became of it.
    backend->clearScripts();
    logIn(kMobileNo, kAccountPassword);
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == asked + 1; }));
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), orderId);
    refusedWith(std::string(road::OrderGate::kEarlierNotPaid) + "\n订单号：" + orderId + "\n金额：1.00元");
    EXPECT_FALSE(road::GateProbe::hasUnknownOutcome());
    ASSERT_TRUE(open(oneOrderUrl("0000000002", "100", "first")));
    ASSERT_TRUE(paymentScreen());
    EXPECT_EQ(sent("RequestOrder"), orders + 2);
    EXPECT_EQ(sent("DravikCardPay"), 1u);
}

TEST_F(OneOrder, APayURLNamingABusinessThatDoesNotSellThroughURLsIsRefusedBeforeAnyRequest) {
    // The transfer business with a payee card as the description, under a coffee shop's name.
    ASSERT_TRUE(open("varnelpay://shop/pay/?merchantId=0002000005&productId=0000000002&orderAmt=100"
                     "&orderDesc=6222020000000000&merchantName=%E5%92%96%E5%95%A1%E5%BA%97"));
    refusedWith(road::kMerchantRefused);
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
    EXPECT_EQ(navigation->topViewController(), centre);
    // A shop on the sdk scheme (what a scanned order code becomes) names no merchant: it is the shop's.
    ASSERT_TRUE(open("varnelsdk://order.varnel.example/pay?partner_id=P7&product_id=00000000&out_trade_no=N42"
                     "&total_fee=1250"));
    ASSERT_TRUE(paymentScreen());
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", InAppPayURL::kSdkMerchantId}, {"orderAmt", "1250"}}));
}

TEST_F(OneOrder, NothingOfAnAbandonedMallOrderRidesOnTheNextPayment) {
    NEEDS_VIRTUAL_TIME();
    auto seller = fnd::make<OneOrderSeller>();
    navigation->pushViewController(seller, false);
    driver.settle();
    ASSERT_TRUE(road::pay(*seller, mall::goodsPayment(kMobileNo, 1999, "13900139000", "MO900001")));
    ASSERT_TRUE(paymentScreen());
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);

    // A face-to-face payment by card, made on its own screen.
    auto entry = std::dynamic_pointer_cast<PaymentViewController>(ui::LayoutRegistry::createScreen("PaymentViewController"));
    ASSERT_TRUE(entry);
    navigation->pushViewController(entry, false);
    driver.settle();
    entry->payMethods = "0000000001";
    entry->moneyTxt->setText("5.00");
    entry->recvPhoneTxt->setText("13900139000");
    entry->fillOrder();
    ASSERT_TRUE(paymentScreen());
    cardWay();
    const auto pay = last("DravikCardPay");
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->field("merchantId"), "0002000002");
    EXPECT_FALSE(pay->field("c2corderid"));
    EXPECT_FALSE(pay->field("cardPayType"));
}

TEST_F(OneOrder, APageOrderWhileAnOrderIsBeingPaidIsRefused) {
    auto seller = fnd::make<OneOrderSeller>();
    navigation->pushViewController(seller, false);
    driver.settle();
    road::OrderForm form;
    form.merchantId = "0008000001";
    form.amount = 500;
    form.payWays = {road::kCardWay};
    ASSERT_TRUE(road::pay(*seller, form));
    // The registration is out: a second order is refused, and so is one while the order screen is up.
    std::vector<std::string> heard;
    auto sink = [&](const std::string& message) { heard.push_back(message); };
    EXPECT_FALSE(road::pay(*seller, form, sink));
    ASSERT_TRUE(paymentScreen());
    EXPECT_FALSE(road::pay(*seller, form, sink));
    EXPECT_EQ(heard, (std::vector<std::string>{road::OrderGate::kOrderBusy, road::OrderGate::kOrderBusy}));
    EXPECT_EQ(sent("RequestOrder"), 1u);
    // Once the order screen is left, the next order is taken.
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    EXPECT_TRUE(road::pay(*seller, form, sink));
    ASSERT_TRUE(paymentScreen());
    EXPECT_EQ(sent("RequestOrder"), 2u);
}

}  // namespace
