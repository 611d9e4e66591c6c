// "终端收款": the reader's PSAM number, the terminal lookup and the order it makes, with the fake reader on
// the jack and the back-end simulator.
#include <gtest/gtest.h>

#include "payment/PayDeviceViewController.h"
#include "payment/tests/PaymentWorld.h"

namespace {

// Drives the device-collection screen from a scripted terminal lookup to the order it registers,
// or to the alert that closes it. A test plugs the fake reader and scripts QmGetPsamStatus before
// calling open(), because the screen asks about its terminal as soon as it is pushed. The order is
// shared with the rest of the app, so what one case leaves in it is seen by the next unless it is
// cleared.
class PayDevice : public PaymentWorld {
protected:
    void SetUp() override {
        PaymentWorld::SetUp();
        ModelQmOrder::clearOrder();
    }
    std::shared_ptr<PayDeviceViewController> open() {
        auto screen = std::dynamic_pointer_cast<PayDeviceViewController>(ui::LayoutRegistry::createScreen("PayDeviceViewController"));
        navigation->pushViewController(screen, false);
        EXPECT_TRUE(waitFor([&] { return sent("QmGetPsamStatus") > 0 && driver.overlays().empty(); })) << driver.screenText();
        driver.settle();
        return screen;
    }
    // The reply's termDevType2 is the amount in fen: "30000" shows as ￥300.00元 and goes out as
    // orderAmt 30000. branchremark comes back as the order's orderDesc, and describe is the text
    // alerted for flag 2.
    static sim::ScriptedReply terminal(const char* flag) {
        sim::BackendReply reply = sim::BackendReply::success("QmGetPsamStatus");
        reply.field("flag", flag).field("branchname", "城东分公司").field("termDevType2", "30000")
            .field("branchremark", "13700137000").field("describe", "该终端已停用");
        return sim::ScriptedReply::of(reply);
    }
};

TEST_F(PayDevice, TheTerminalFlagChoosesTheBusinessOrLeaves) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        sim::ScriptedReply reply;
        const char* merchantId;  // nullptr: the alert, then the screen closes
        const char* alert;
    };
    const std::vector<Case> cases = {
        {"flag 1", terminal("1"), "0009000001", nullptr},
        {"flag 3", terminal("3"), "0011000001", nullptr},
        {"flag 2", terminal("2"), nullptr, "提示/该终端已停用"},
        {"refused", sim::ScriptedReply::of(sim::BackendReply::failure("QmGetPsamStatus", "0070", "设备号有误")), nullptr,
         "提示/设备号有误"},
    };
    plugReader(kPOSTypeDefault, CardInfo{"FF00", std::string("000000")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reply scripted for the previous flag must not answer this case's lookup.
        backend->clearScripts();
        backend->script("QmGetPsamStatus", c.reply);
        ModelQmOrder::shareModelOrder()->orderType = 2;  // a balance enquiry left its type behind
        auto screen = open();
        EXPECT_EQ(last("QmGetPsamStatus")->field("psamid"), "0123456789ABCDEF");
        // A null merchantId marks the closing cases: one alert is expected, and confirming it must
        // bring back the screen underneath.
        if (!c.merchantId) {
            EXPECT_EQ(alertTexts(), std::vector<std::string>{c.alert});
            ASSERT_TRUE(driver.pressAlertButton("确定"));
            driver.settle();
            EXPECT_EQ(navigation->topViewController(), seller);
            continue;
        }
        const auto rows = driver.rows(screen->tableView);
        ASSERT_EQ(rows.size(), 4u) << driver.screenText();
        EXPECT_EQ(rows[0].detail, "0123456789ABCDEF");
        EXPECT_EQ(rows[1].detail, "城东分公司");
        EXPECT_EQ(rows[2].detail, "￥300.00元");
        // The count is taken before the tap because an earlier case may have sent an order
        // already; the wait then looks for one more.
        const size_t orders = sent("RequestOrder");
        ASSERT_TRUE(driver.selectRow("确 定")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") > orders && driver.overlays().empty(); }));
        const auto request = last("RequestOrder");
        EXPECT_EQ(request->field("merchantId"), c.merchantId);
        EXPECT_EQ(request->field("productId"), "0000000000");
        EXPECT_EQ(request->field("orderAmt"), "30000");
        EXPECT_EQ(request->field("orderDesc"), "13700137000");
        const auto order = ModelQmOrder::shareModelOrder();
        // The case began with orderType 2, so 1 here shows that the screen writes the type itself
        // and does not inherit it.
        EXPECT_EQ(order->orderType, 1u);
        EXPECT_FALSE(order->needHandsign);
        EXPECT_EQ(order->payTypeDics, (fnd::Dictionary{{"0000001", "账户支付"}, {"0000000", "刷卡支付"}}));
        EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController()));
        // The next case needs a blank order and the root screen, otherwise it would start from
        // this case's payment.
        ModelQmOrder::clearOrder();
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
}

TEST_F(PayDevice, APsamThatIsNotSixteenCharactersOffersNothingToPay) {
    NEEDS_VIRTUAL_TIME();
    plugReader(kPOSTypeDefault, CardInfo{"FF00", std::string("000000")});
    // Fifteen characters, one short. open() still expects the lookup to go out and flag 1 to come
    // back, so the empty table is due to the number's length and not to the terminal's answer.
    fake->ksn = "0123456789ABCDE";
    backend->script("QmGetPsamStatus", terminal("1"));
    auto screen = open();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_TRUE(driver.rows(screen->tableView).empty());
    // A failed read: the facade's message, then the screen closes.
    fake->ksn.reset();
    // With no number in the fake reader, the tap on "付款" makes the screen read again, and this
    // time the read itself fails.
    ASSERT_TRUE(driver.tap("付款")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/PSAM卡号获取失败"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    driver.settle();
    EXPECT_EQ(navigation->topViewController(), seller);
}

}  // namespace
