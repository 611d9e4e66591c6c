// A selling screen on the whole road, in the launched application: its home-menu tile, its checks, the
// order hand-off, the payment screen with the ways it offers, the payment, and back to the app centre.
#include <gtest/gtest.h>

#include "app/road/Checks.h"
#include "app/road/OrderForm.h"
#include "common/Money.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace {

// A test-only top-up screen built on the request road as the service screens are: a number, an amount and a
// pay button.
struct TopUpScreen : VarnelViewController {
    std::shared_ptr<ui::TextField> phone, amount;
    std::string c2corderid;  // set by a test: an order of the mall's kind

    // The placeholders and the button title set here are also how the tests find these controls,
    // so a changed text has to change in the tests as well.
    void viewDidLoad() override {
        VarnelViewController::viewDidLoad();
        setTitle("测试充值");
        phone = ui::makeView<ui::TextField>(ui::Rect(20, 20, 280, 30));
        phone->setPlaceholder("请输入手机号码");
        amount = ui::makeView<ui::TextField>(ui::Rect(20, 60, 280, 30));
        amount->setPlaceholder("请输入充值金额");
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 110, 280, 44));
        button->setTitle("立即充值");
        // With no target given, the tap is tied to its handler only by the name "requestOrder",
        // which must be the same string in setActionHandler below.
        button->addTarget(nullptr, "requestOrder", ui::ControlEventTouchUpInside);
        for (const auto& v : std::vector<std::shared_ptr<ui::View>>{phone, amount, button}) view()->addSubview(v);
        setActionHandler("requestOrder", [this](auto&) { requestOrder(); });
    }

    // Reads the fields at the moment of the tap, so a test can change the text or c2corderid
    // between two taps on the same screen.
    void requestOrder() {
        // Text that gives no amount becomes 0, so an empty field and an unreadable one both end in
        // the amount check below.
        const Money::Fen fen = Money::typedFen(amount->text()).value_or(0);
        // The phone is checked first, and by length alone: "1391234567" has 10 characters and is
        // stopped here.
        if (!road::passChecks({{[&] { return phone->text().size() != 11; }, "请输入正确的手机号码"},
                               {[&] { return fen <= 0; }, "请输入充值金额"}})) {
            return;
        }
        road::OrderForm form;
        form.merchantId = "0099000001";
        form.merchantName = "测试充值";
        form.amount = fen;
        form.orderDesc = phone->text();
        form.payWays = {road::kCardWay, road::kAccountWay};
        // Set only when there is a number, so that an ordinary order leaves the form's own default
        // in place.
        if (!c2corderid.empty()) form.c2corderid = c2corderid;
        road::pay(*this, form);
    }
};

class SellingRoad : public FeatureWorld {
protected:
    // The screen is registered under the class name the home tile already uses, so the tests reach
    // it by the same tile as a real screen.
    void SetUp() override {
        FeatureWorld::SetUp();
        // The phone top-up tile opens the test screen.
        fnd::Registry::define<TopUpScreen>("PhoneViewController");
    }
    // The result is null if another kind of screen came up, so callers that use it assert it
    // first.
    std::shared_ptr<TopUpScreen> openTopUp() {
        EXPECT_TRUE(openTile("PhoneViewController"));
        return std::dynamic_pointer_cast<TopUpScreen>(navigation->topViewController());
    }
    // Clears before typing so that it can be called twice in one test. A failed assertion here
    // leaves only this helper; the calling test goes on.
    void fill(const std::string& phone, const std::string& amount) {
        ASSERT_TRUE(driver.clear("请输入手机号码")) << driver.lastError();
        ASSERT_TRUE(driver.clear("请输入充值金额")) << driver.lastError();
        ASSERT_TRUE(driver.type("请输入手机号码", phone)) << driver.lastError();
        ASSERT_TRUE(driver.type("请输入充值金额", amount)) << driver.lastError();
    }
};

TEST_F(SellingRoad, ATileOpensTheScreenAndAnUnknownClassHasNone) {
    EXPECT_TRUE(openTopUp());
    EXPECT_TRUE(driver.isVisible("立即充值"));
    // Kept in a variable because both the outcome and its message are checked.
    const auto missing = openTile("NoSuchViewController");
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("no home-menu tile names NoSuchViewController"), std::string::npos);
}

TEST_F(SellingRoad, ChecksThenTheOrderWithItsSevenFieldsThenTheAccountWayBackToTheRoot) {
    NEEDS_VIRTUAL_TIME();
    auto screen = openTopUp();
    ASSERT_TRUE(screen);
    struct Case {
        const char* phone;
        const char* amount;
        const char* message;
    };
    // Each row breaks one check. The amount 0.001 is less than one fen, so it gets the same
    // message as an empty amount.
    const Case kCases[] = {
        {"", "10", "请输入正确的手机号码"},
        {"1391234567", "10", "请输入正确的手机号码"},
        {"13912345678", "", "请输入充值金额"},
        {"13912345678", "0.001", "请输入充值金额"},
    };
    for (const auto& c : kCases) {
        ASSERT_TRUE(driver.clear("请输入手机号码"));
        ASSERT_TRUE(driver.clear("请输入充值金额"));
        if (*c.phone) {
            ASSERT_TRUE(driver.type("请输入手机号码", c.phone));
        }
        if (*c.amount) {
            ASSERT_TRUE(driver.type("请输入充值金额", c.amount));
        }
        ASSERT_TRUE(driver.tap("立即充值")) << driver.lastError();
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{c.message}) << c.phone << "/" << c.amount;
        // Lets the message go away, since the next row compares the whole list of overlays with
        // its own single text.
        advance(3);
    }
    EXPECT_EQ(sent("RequestOrder"), 0u);

    fill("13912345678", "19.99");
    ASSERT_TRUE(driver.tap("立即充值")) << driver.lastError();
    auto payment = paymentScreen();
    ASSERT_TRUE(payment);
    // 19.99 yuan goes out as 1999 fen. The typed phone travels in orderDesc, while mobileNo is the
    // logged-in user's; productId is all zeros although the form never sets one.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0099000001"},
                                               {"mobileNo", kMobileNo},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "1999"},
                                               {"orderDesc", "13912345678"},
                                               {"orderRemark", ""},
                                               {"payTool", "01"}}));
    EXPECT_EQ(offeredWays(), (std::vector<std::string>{"刷卡支付", "账户支付"}));
    chooseWay("账户支付");
    accountWay();
    EXPECT_TRUE(expectRequest("DravikAcctPay", {{"orderAmt", "1999"}}));
    // The simulated server's balance drops by exactly the order's 1999 fen, which shows that the
    // payment was booked and not merely sent.
    EXPECT_EQ(backend->user(kMobileNo)->balance, kBalance - 1999);
    resultToRoot();
}

TEST_F(SellingRoad, AnAbandonedOrdersMallNumberDoesNotRideOnTheNextCardPayment) {
    NEEDS_VIRTUAL_TIME();
    auto screen = openTopUp();
    ASSERT_TRUE(screen);
    fill("13912345678", "5");
    // Must be set before the tap, because requestOrder copies it into the form then.
    screen->c2corderid = "C2C000001";
    ASSERT_TRUE(driver.tap("立即充值")) << driver.lastError();
    ASSERT_TRUE(paymentScreen());
    // Shows that the number did reach the shared order; otherwise its absence from the later
    // payment would prove nothing.
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->c2corderid, "C2C000001");
    ASSERT_TRUE(driver.goBack()) << driver.lastError();  // the payment abandoned
    advance(1);
    // Being back on the same screen object, the second tap orders again with the phone and the 5
    // yuan still in the fields.
    ASSERT_EQ(navigation->topViewController(), screen);

    screen->c2corderid.clear();
    ASSERT_TRUE(driver.tap("立即充值")) << driver.lastError();
    ASSERT_TRUE(paymentScreen());
    chooseWay("刷卡支付");
    cardWay();
    const auto pay = last("DravikCardPay");
    ASSERT_TRUE(pay);
    // The field must be absent altogether; an empty c2corderid would fail here.
    EXPECT_EQ(pay->field("c2corderid"), std::nullopt);
    EXPECT_EQ(pay->field("orderAmt"), "500");
    resultToRoot();
}

TEST_F(SellingRoad, AnAmountBeyondTheOrderFieldIsRefusedAndNothingIsSent) {
    auto screen = openTopUp();
    ASSERT_TRUE(screen);
    // This is 2147483648 fen, while the field holds at most 2147483647. It passes the screen's own
    // checks, being above zero, so the refusal comes from road::pay.
    fill("13912345678", "21474836.48");  // one fen beyond the 32-bit field
    ASSERT_TRUE(driver.tap("立即充值")) << driver.lastError();
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{ModelQmOrder::kAmountRefused});
    advance(1);
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), screen);
    // The refused amount must not stay in the shared order, neither whole nor cut to 32 bits.
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderAmount, 0);

    advance(3);
    // The largest amount that fits, 2147483647 fen, goes through, which pins the limit to the
    // exact fen.
    fill("13912345678", "21474836.47");
    ASSERT_TRUE(driver.tap("立即充值")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") == 1; }));
    EXPECT_EQ(last("RequestOrder")->field("orderAmt"), "2147483647");
}

}  // namespace
