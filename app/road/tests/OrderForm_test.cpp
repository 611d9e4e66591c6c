// The order hand-off on its own: pay() makes the shared order from the form alone and hands it to the screen,
// or refuses the form (its sink hears why) and hands nothing over.
#include "app/road/OrderForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/road/tests/RoadWorld.h"
#include "app/road/OrderGate.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Driver.h"
#include "protocol/ModelQmOrder.h"

namespace {

class OrderHandOff : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Settings::current().set(road::kOutsideMerchantsSetting, R"(["0004000005"])");
        ModelQmOrder::clearOrder();
        screen = fnd::make<RoadScreen>();
    }
    bool pay(const road::OrderForm& form) {
        return road::pay(*screen, form, [this](const std::string& m) { refusals.push_back(m); });
    }
    static road::OrderForm topUp(Money::Fen fen) {
        road::OrderForm form;
        form.merchantId = "0099000001";
        form.merchantName = "测试充值";
        form.amount = fen;
        form.orderDesc = "13912345678";
        form.payWays = {road::kAccountWay, road::kCardWay};
        return form;
    }

    std::shared_ptr<RoadScreen> screen;
    std::vector<std::string> refusals;
};

TEST_F(OrderHandOff, TheSharedOrderIsMadeFromTheFormAloneAndHandedToTheScreen) {
    road::OrderForm mall = topUp(500);
    mall.c2corderid = "C2C000001";
    mall.cardPayFields = {{"c2corderid", "C2C000001"}};
    mall.payNote = "注";
    ASSERT_TRUE(pay(mall));
    EXPECT_EQ(screen->ordersHandedOver, 1);

    ASSERT_TRUE(pay(topUp(1999)));  // nothing of the first order rides on the second
    EXPECT_EQ(screen->ordersHandedOver, 2);
    EXPECT_TRUE(refusals.empty());
    const auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(order->merchantId, "0099000001");
    EXPECT_EQ(order->merchantName, "测试充值");
    EXPECT_EQ(order->productId, "0000000000");
    EXPECT_EQ(order->orderAmount, 1999);
    EXPECT_EQ(order->orderDesc, "13912345678");
    EXPECT_EQ(order->payTypeDics, (fnd::Dictionary{{"0000001", "账户支付"}, {"0000000", "刷卡支付"}}));
    EXPECT_EQ(order->c2corderid, "");
    EXPECT_TRUE(order->cardPayFields.empty());
    EXPECT_EQ(order->payNote, "");
}

TEST_F(OrderHandOff, ARefusedFormHandsNothingOverAndItsSinkHearsWhy) {
    road::OrderForm stranger = topUp(100);
    stranger.outside = true;
    stranger.merchantId = "0000000009";
    road::OrderForm listed = stranger;
    listed.merchantId = "0004000005";
    struct Case {
        const char* what;
        road::OrderForm form;
        const char* refusal;  // nothing: handed over
    };
    const Case kCases[] = {
        {"nothing to charge", topUp(0), ModelQmOrder::kAmountRefused},
        {"less than nothing", topUp(-100), ModelQmOrder::kAmountRefused},
        {"beyond the order's 32-bit amount", topUp(2147483648LL), ModelQmOrder::kAmountRefused},
        {"the most the order carries", topUp(2147483647LL), nullptr},
        {"an outside order of a merchant the list does not name", stranger, road::kMerchantRefused},
        {"an outside order of a listed merchant", listed, nullptr},
    };
    for (const Case& c : kCases) {
        refusals.clear();
        const int before = screen->ordersHandedOver;
        EXPECT_EQ(pay(c.form), c.refusal == nullptr) << c.what;
        EXPECT_EQ(screen->ordersHandedOver, before + (c.refusal ? 0 : 1)) << c.what;
        EXPECT_EQ(refusals, c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{}) << c.what;
    }
    // An outside order's trade name is the one the back end gives when it registers the order.
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->merchantName, "");
}

TEST_F(OrderHandOff, WhileAnOrderIsBeingRegisteredNoOtherIsMadeAndTheOneInHandStays) {
    ASSERT_TRUE(pay(topUp(500)));
    const auto registration = road::OrderGate::shared()->registering();
    EXPECT_FALSE(pay(topUp(800)));
    EXPECT_EQ(refusals, std::vector<std::string>{road::OrderGate::kOrderBusy});
    EXPECT_EQ(screen->ordersHandedOver, 1);
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderAmount, 500);
}

// An open order that the person drops for a new one ends, for whoever opened it (a page, a plug-in), as not paid;
// its screen closes and the new order goes on in its place.
TEST_F(OrderHandOff, AnOpenOrderDroppedForANewOneEndsAsNotPaidForWhoeverOpenedIt) {
    std::vector<std::string> heard;
    road::OrderForm first = topUp(500);
    first.outcome = [&heard](bool paid) { heard.push_back(paid ? "paid" : "not paid"); };
    ASSERT_TRUE(pay(first));
    ModelQmOrder::shareModelOrder()->setOrderId("Q1");  // registered
    bool closed = false;
    const auto held = road::OrderGate::shared()->hold(
        {.open = [] { return true; }, .close = [&closed] { return closed = true; }});
    int madeAgain = 0;
    EXPECT_FALSE(road::fillOrder(topUp(800), {}, [&madeAgain] { ++madeAgain; })) << "the person is asked first";
    ui::Driver driver;
    ASSERT_TRUE(driver.pressAlertButton(road::kDropOpenOrder)) << driver.lastError();
    EXPECT_EQ(heard, std::vector<std::string>{"not paid"});
    EXPECT_TRUE(closed);
    EXPECT_EQ(madeAgain, 1) << "the new order goes on";
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
}

TEST_F(OrderHandOff, ABalanceEnquiryChargesNothingSoItsAmountIsNotRead) {
    road::OrderForm enquiry = topUp(0);
    enquiry.orderType = 2;
    EXPECT_TRUE(road::fillEnquiry(enquiry));
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderType, 2u);
    EXPECT_FALSE(road::fillOrder(enquiry));
}

}  // namespace
