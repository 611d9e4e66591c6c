// The hand-off from a selling screen to the order screen, and the help screen, against the back-end
// simulator.
#include <gtest/gtest.h>

#include "app/TradeControlAndHelp.h"
#include "app/VarnelViewController.h"
#include "app/tests/BackendWorld.h"
#include "payment/InstructionViewController.h"
#include "payment/PaymentClasses.h"
#include "payment/RequestOrderViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "protocol/ModelQmOrder.h"

namespace {

// A selling screen: it takes the switch replies and hears the end of its payment.
struct SwitchRepliesScreen : VarnelViewController {
    int replies = 0;
    // One entry for each time the order reports its end, so comparing with a one-element list also
    // catches an end that is reported twice.
    std::vector<bool> outcomes;
    // Passes the parsed reply on to the shared switch handling. This is how the switches asked for
    // in fetchSwitches take effect before goOrderView consults them.
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override {
        ++replies;
        TradeControlAndHelp::dispatchReply(parseRequest(*request));
    }
};

// Built from the request's name and the product and merchant ids that SetUp puts in the order,
// 0000000001 and 0000000002. If either id changes there, this key no longer matches the order and
// the switch tests lose their meaning.
const std::string kOrderKey = "RequestOrder.Req_0000000001_0000000002";

class Payment : public BackendWorld {
protected:
    // The order is a shared object, so each test starts by filling in the fields it relies on
    // instead of trusting what an earlier test left.
    void SetUp() override {
        BackendWorld::SetUp();
        registerPaymentClasses();
        fnd::Registry::define<SwitchRepliesScreen>("SellingScreen");
        seller = fnd::make<SwitchRepliesScreen>();
        show(seller);
        auto order = ModelQmOrder::shareModelOrder();
        order->productId = "0000000001";
        order->merchantId = "0000000002";
        order->orderAmount = 1234;
        order->orderDesc = "话费充值";
        order->merchantName = "话费充值";
        order->viewController = seller;
        // The shared order can outlive the selling screen, so the callback holds it weakly and
        // does nothing once the screen has gone.
        order->outcome = [weak = std::weak_ptr<SwitchRepliesScreen>(seller)](bool success) {
            if (auto self = weak.lock()) self->outcomes.push_back(success);
        };
    }
    // Returns once the screen's request gate no longer counts the switch request as out, so a
    // following goOrderView works with the fetched state.
    void fetchSwitches() {
        TradeControlAndHelp::getDealControlInfo(*seller);
        ASSERT_TRUE(waitFor([&] { return !seller->requestGate().out("GetDealControlInfo"); }));
    }
    // A fresh snapshot on each call; tests call it again after every step that may open or close
    // an alert.
    static std::vector<std::shared_ptr<ui::AlertView>> alerts() { return ui::Application::shared()->visibleAlerts(); }

    std::shared_ptr<SwitchRepliesScreen> seller;
    ui::Driver driver;
};

TEST_F(Payment, ASwitchedOffBusinessShowsOnlyItsReason) {
    backend->setTradeSwitch({kOrderKey, "1", "该业务暂停服务"});
    fetchSwitches();
    seller->goOrderView();
    fnd::World::current()->runUntilIdle();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->title(), "友情提示");
    EXPECT_EQ(alerts()[0]->message(), "该业务暂停服务");
    // The refusal is made on the phone: no progress overlay is left up and no order reaches the
    // back end.
    EXPECT_TRUE(driver.overlays().empty());
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), seller);
}

TEST_F(Payment, ARegisteredOrderOpensTheOrderScreenWhichEndsThePayment) {
    // The business is first switched off and fetched, then freed and fetched again. The second
    // fetch must drop the stored switch, or goOrderView would stop at the reason as in the test
    // above.
    backend->setTradeSwitch({kOrderKey, "1", "该业务暂停服务"});
    fetchSwitches();
    backend->removeTradeSwitch(kOrderKey);
    fetchSwitches();
    seller->goOrderView();
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() != seller; }));
    // Amounts travel as whole hundredths: 1234 here is the ￥12.34 looked for below. The newest
    // request is read before the idle run gives the order screen a chance to send its own.
    EXPECT_EQ(backend->requests().back().field("orderAmt"), "1234");
    auto orderScreen = std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
    ASSERT_TRUE(orderScreen);
    fnd::World::current()->runUntilIdle();
    EXPECT_TRUE(driver.isVisible("￥12.34"));
    EXPECT_TRUE(driver.isVisible("话费充值"));
    EXPECT_TRUE(driver.isVisible(ModelQmOrder::shareModelOrder()->orderId()));

    // Ends the payment by calling the order screen's method by name, with the success flag and the
    // message to show, so no payment way has to be played through.
    ASSERT_TRUE(fnd::Registry::call(*orderScreen, "paySucceed:msg:", {true, "支付成功"}));
    EXPECT_EQ(seller->outcomes, std::vector<bool>{true});
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->message(), "支付成功");
    // The selling screen has already heard the outcome, yet the order keeps its data while the
    // alert is up; pressing "确定" is what clears it.
    EXPECT_FALSE(ModelQmOrder::shareModelOrder()->hasClear());
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderDesc, "");
}

TEST_F(Payment, ARefusedOrderIsShownAndTheScreenStays) {
    // The amount is the one field that differs from SetUp's good order, so the refusal must come
    // from it.
    ModelQmOrder::shareModelOrder()->orderAmount = 0;
    seller->goOrderView();
    ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
    EXPECT_EQ(alerts()[0]->title(), "提示");
    EXPECT_EQ(alerts()[0]->message(), "订单金额有误");
    EXPECT_EQ(navigation->topViewController(), seller);
}

TEST_F(Payment, TheHelpButtonOpensTheInstructionScreenWithItsText) {
    fnd::UserDefaults::standard().setObject(fnd::Value{{"Recharge.Info", "充值说明\\r\\n第二行"}}, "HelpInfoList");
    seller->initHelp("Recharge.Info");
    fnd::World::current()->runUntilIdle();
    // The help button is the custom view inside the right bar item, and it answers to the touch
    // going down.
    auto help = seller->navigationItem()->rightBarButtonItem()->customView();
    ASSERT_TRUE(driver.touchDown(help)) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    auto screen = std::dynamic_pointer_cast<InstructionViewController>(navigation->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "用户须知");
    ASSERT_TRUE(screen->txtView);
    EXPECT_EQ(screen->txtView->text(), "充值说明\r\n第二行");
}

}  // namespace
