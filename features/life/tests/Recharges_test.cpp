// The recharges on the whole road in the launched application against the simulator: game cards, QQ coins,
// points and data packages from their home-menu tiles to the payment screen, and the purchase records.
#include <gtest/gtest.h>

#include "common/Money.h"
#include "features/life/Netflow/NetflowOrderViewController.h"
#include "features/life/Netflow/NetflowRecordViewController.h"
#include "features/life/QCoin/QQCoinViewController.h"
#include "features/life/VuxJifen/JiFenChargeViewController.h"
#include "features/life/game/GameChargeViewController.h"
#include "features/life/game/GameDetailViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelTradeControl.h"
#include "sim/backend/FeatureHandlers.h"

namespace {

// Walks each recharge from its tile, or for the price table from a form pushed directly, to the
// order request, and compares what the screen shows with the amount in fen that is sent. Request
// counts per name tell a new request from an earlier one, so most steps note sent() first and wait
// for it to grow or check that it did not. Refusals are read from overlays, confirmations and
// switched-off services from alerts. The order that RequestOrder announces stays in the shared
// ModelQmOrder, where the fields that are not in the checked request can be read.
class Recharges : public FeatureWorld {
protected:
    // Null when the top screen is of another type, so tests assert the pointer before reading its
    // fields.
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    // Waits until the screen's request was answered and the loading overlay is gone.
    void answered(const std::string& name, size_t before) {
        // The count must pass the number of requests already sent under this name: 0 for the
        // first, 1 for the second. A failed ASSERT here leaves only this helper; the calling test
        // goes on.
        ASSERT_TRUE(waitFor([&] { return sent(name) > before && driver.overlays().empty(); })) << driver.screenText();
        advance(1);
    }
    // A row without a detail still ends in the bar, as in "充值金额|".
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> texts;
        for (const auto& row : driver.rows()) texts.push_back(row.text + "|" + row.detail);
        return texts;
    }
    // The game card form of the family and card rows.
    std::shared_ptr<GameDetailViewController> openGameCard(const std::string& family, const std::string& card) {
        // Both waits start from a count of 0, so this fits only a test that has not asked for
        // these lists before; on a second call the old requests would satisfy the count at once.
        EXPECT_TRUE(openTile("GameChargeViewController"));
        answered("gamerecharge", 0);
        EXPECT_TRUE(driver.selectRow(family)) << driver.lastError();
        advance(1);
        answered("gamerechargesmallquery", 0);
        EXPECT_TRUE(driver.selectRow(card)) << driver.lastError();
        advance(1);
        return top<GameDetailViewController>();
    }
    std::shared_ptr<NetflowOrderViewController> openPackage(const std::string& name) {
        EXPECT_TRUE(openTile("NetflowMainViewController"));
        EXPECT_TRUE(driver.tap("流量产品")) << driver.lastError();
        advance(1);
        answered("FPSearch", 0);
        EXPECT_TRUE(driver.selectRow(name)) << driver.lastError();
        advance(1);
        return top<NetflowOrderViewController>();
    }
    // Waits a fixed time instead of for a request, so it also serves the switched-off list, which
    // sends none.
    std::shared_ptr<NetflowRecordViewController> openRecords() {
        EXPECT_TRUE(openTile("NetflowMainViewController"));
        EXPECT_TRUE(driver.tap("充值记录")) << driver.lastError();
        advance(2);
        return top<NetflowRecordViewController>();
    }
    // Status "1" with a reason marks the service as off; the reason is the text the user then
    // reads in the alert.
    void switchOff(const std::string& key) {
        ModelTradeControl::setModelTradeControlData(
            fnd::Dictionary{{key, fnd::Value{{"status", "1"}, {"reason", "业务维护中"}}}});
    }
};

// Goes into one family, back, and into another, so the second card list must replace the first:
// the family without cards may not show the rows of the one before it.
TEST_F(Recharges, GameListsShowFamiliesThenCardsAndAnEmptyListSilently) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("GameChargeViewController"));
    answered("gamerecharge", 0);
    EXPECT_EQ(driver.title(), "游戏列表");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"星河点卡|全国通用", "远航游戏卡|全国通用", "山海通行卡|暂停销售"}));
    EXPECT_EQ(top<VarnelViewController>()->helpKey(), "gameCharge");
    ASSERT_TRUE(driver.selectRow("星河点卡"));
    answered("gamerechargesmallquery", 0);
    // The tapped family's id is what the second list is asked for.
    EXPECT_TRUE(expectRequest("gamerechargesmallquery", {{"cardid", "G01"}}));
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"星河点卡10元|星河点卡", "星河币|按个充值"}));
    ASSERT_TRUE(driver.goBack());
    advance(1);
    // A family without cards answers retcode "0": no rows, no message.
    ASSERT_TRUE(driver.selectRow("山海通行卡"));
    // The count starts at 1 because the first family has already sent one request of this name.
    answered("gamerechargesmallquery", 1);
    EXPECT_TRUE(rowTexts().empty());
    EXPECT_TRUE(overlayTexts().empty());
    EXPECT_TRUE(alertTexts().empty());
}

TEST_F(Recharges, GameListRepliesOfOtherCodesShowTheirTextAndASwitchedOffListSendsNothing) {
    NEEDS_VIRTUAL_TIME();
    // The outer respCode says success and only the inner retcode "1" differs, so this shows that
    // retcode decides and that respDesc is the text shown.
    sim::installFixtures(*backend, *fnd::Json::read(R"({"replies": {
        "gamerecharge": {"form": "data", "respCode": "0000", "respDesc": "查询失败", "payload": {"retcode": "1"}}}})"));
    ASSERT_TRUE(openTile("GameChargeViewController"));
    EXPECT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"查询失败"}; })) << driver.screenText();
    EXPECT_TRUE(rowTexts().empty());
    // Time for the message to go before the next part of the test.
    advance(3);

    // Switched off only now, after one list was really asked for; the count below therefore stays
    // at 1 instead of being 0.
    switchOff(ModelTradeControl::TradeControlKey("gamerecharge"));
    ASSERT_TRUE(openTile("GameChargeViewController"));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/业务维护中"});
    EXPECT_EQ(sent("gamerecharge"), 1u);
}

// Follows one fixed-price card through the whole payment and checks the same amount at each stop:
// 9.9 yuan on the form, 990 fen in the order and 990 fen in the card payment.
TEST_F(Recharges, AGameCardPaidByCardBackToTheRoot) {
    NEEDS_VIRTUAL_TIME();
    auto form = openGameCard("星河点卡", "星河点卡10元");
    ASSERT_TRUE(form);
    EXPECT_EQ(driver.title(), "星河点卡10元");
    EXPECT_TRUE(driver.isVisible("单价：9.9元"));
    ASSERT_TRUE(driver.type("请输入游戏帐号", "star_01"));
    ASSERT_TRUE(driver.type("请再次输入游戏帐号", "star_01"));
    driver.dismissKeyboard();
    // The count is filled in as 1 without typing, so the order amount is the unit price itself.
    EXPECT_EQ(form->chargeNumTextField->text(), "1");
    ASSERT_TRUE(driver.tap("下一步"));
    auto payment = paymentScreen();
    ASSERT_TRUE(payment);
    // The game account goes out as the description and the card's name as the remark, while
    // mobileNo is the paying user's.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0003000002"},
                                               {"mobileNo", kMobileNo},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "990"},
                                               {"orderDesc", "star_01"},
                                               {"orderRemark", "星河点卡10元"},
                                               {"payTool", "01"}}));
    // The card id and the count are read from the shared order, since the request check above does
    // not cover them.
    const auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(order->merchantName, "游戏充值");
    EXPECT_EQ(order->orderType, 1u);
    EXPECT_EQ(order->cardnum, "1");
    EXPECT_EQ(order->cardid, "C0101");
    EXPECT_FALSE(order->needHandsign);
    EXPECT_EQ(offeredWays(), (std::vector<std::string>{"刷卡支付", "账户支付"}));
    chooseWay("刷卡支付");
    cardWay();
    EXPECT_TRUE(expectRequest("DravikCardPay", {{"orderAmt", "990"}}));
    // The field is absent, not empty: a game card has no blesstype, unlike the data package
    // further down.
    EXPECT_EQ(last("DravikCardPay")->field("blesstype"), std::nullopt);
    resultToRoot();
}

TEST_F(Recharges, ARangeCardOrdersItsCountAtTheUnitPrice) {
    NEEDS_VIRTUAL_TIME();
    auto form = openGameCard("星河点卡", "星河币");
    ASSERT_TRUE(form);
    // The segment text puts the upper bound first: the count may run from 10 to 100.
    EXPECT_EQ(form->chargeSegmentsTextField->text(), "100-10");
    ASSERT_TRUE(driver.type("请输入通行证帐号", "Pass9"));
    ASSERT_TRUE(driver.type("请再次输入通行证帐号", "Pass9"));
    // The field has to be emptied first, or the typed digits would join what it already holds.
    ASSERT_TRUE(driver.clear(form->chargeNumTextField));
    ASSERT_TRUE(driver.type(form->chargeNumTextField, "30"));
    // Ends editing before the form is sent; the next test leaves this out on purpose to reach the
    // other path.
    driver.dismissKeyboard();
    ASSERT_TRUE(driver.tap("下一步"));
    ASSERT_TRUE(paymentScreen());
    // A unit costs 10 fen, so 30 of them make 300.
    EXPECT_TRUE(expectRequest("RequestOrder",
                              {{"merchantId", "0003000002"}, {"orderAmt", "300"}, {"orderDesc", "Pass9"}}));
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->cardnum, "30");
}

// The count is ordered as its field shows it once editing ends: sent while still being typed, a count below
// the range is let go by the field's own rule and refused, not charged.
TEST_F(Recharges, ARangeCountStillBeingTypedIsSettledBeforeTheOrder) {
    NEEDS_VIRTUAL_TIME();
    auto form = openGameCard("星河点卡", "星河币");
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver.type("请输入通行证帐号", "Pass9"));
    ASSERT_TRUE(driver.type("请再次输入通行证帐号", "Pass9"));
    struct Case {
        const char* typed;
        const char* shown;     // the field once the form was sent
        const char* orderAmt;  // empty: refused with "请选择充值数量"
    };
    // With a range from 10 and 10 fen a unit, 5 and 0 are emptied and refused, 10.5 is rounded
    // half up to 11 and costs 110, and 30 stays as typed and costs 300.
    const Case kCases[] = {{"5", "", ""}, {"0", "", ""}, {"10.5", "11", "110"}, {"30", "30", "300"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(driver.clear(form->chargeNumTextField));
        ASSERT_TRUE(driver.type(form->chargeNumTextField, c.typed));
        // The field must still be editing here, so that it is the tap on the button that ends it
        // and settles the count.
        ASSERT_TRUE(form->chargeNumTextField->isFirstResponder());
        const size_t before = sent("RequestOrder");
        ASSERT_TRUE(driver.tap("下一步"));
        EXPECT_FALSE(form->chargeNumTextField->isFirstResponder());
        EXPECT_EQ(form->chargeNumTextField->text(), c.shown);
        // Tests the first character, so an empty string takes the refusal branch.
        if (*c.orderAmt) {
            // The helper comes back from the payment screen, which lets the next case use the same
            // form.
            EXPECT_EQ(orderAmtThenBack(before), c.orderAmt);
        } else {
            EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请选择充值数量"});
            advance(3);
            EXPECT_EQ(sent("RequestOrder"), before);
        }
    }
}

// The game account goes to the back end as the order's description: at most 50 printable characters.
TEST_F(Recharges, AGameAccountBeyondItsLimitIsRefused) {
    NEEDS_VIRTUAL_TIME();
    auto form = openGameCard("星河点卡", "星河点卡10元");
    ASSERT_TRUE(form);
    const std::string fifty(50, 'a');
    struct Case {
        std::string account;
        bool refused;
    };
    // One character over the limit, far over it, short but with a line break, and exactly 50,
    // which still passes.
    const Case kCases[] = {{fifty + "b", true}, {std::string(300, 'x'), true}, {"star\n01", true}, {fifty, false}};
    for (const Case& c : kCases) {
        // Traced by length, as the text itself may be 300 characters long or contain a line break.
        SCOPED_TRACE(c.account.size());
        // Both fields get the same account, so a refusal comes from the account's own rule and not
        // from a mismatch.
        for (const auto& field : {form->desAccountTextField, form->desAccountTextField2}) {
            ASSERT_TRUE(driver.clear(field));
            // Pasting puts the whole text in at once, including the line break.
            ASSERT_TRUE(driver.paste(field, c.account));
        }
        const size_t before = sent("RequestOrder");
        ASSERT_TRUE(driver.tap("下一步"));
        if (c.refused) {
            EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请输入正确的游戏帐号"});
            advance(3);
            EXPECT_EQ(sent("RequestOrder"), before);
        } else {
            EXPECT_EQ(orderAmtThenBack(before), "990");
            // The longest allowed account arrives whole, with nothing cut off.
            EXPECT_EQ(last("RequestOrder")->field("orderDesc"), fifty);
        }
    }
}

// Runs the refusals first, then the limits while typing, then two orders on the same form, so the
// count of requests can be followed from 0 upwards.
TEST_F(Recharges, QQCoinsChecksThenTheOrder) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("QQCoinViewController"));
    auto screen = top<QQCoinViewController>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "Q币充值");
    struct Case {
        const char* qq;
        const char* again;
        const char* coins;
        const char* message;
    };
    // Each row passes the checks of the rows before it and fails the next one, which fixes their
    // order: the number, its repetition, their equality, then the coins. Four digits are too few,
    // five are enough.
    const Case kCases[] = {
        {"", "", "", "请输入QQ号"},
        {"1234", "1234", "10", "请输入QQ号"},
        {"12345", "", "10", "请再次输入QQ号"},
        {"12345", "12346", "10", "两次输入的QQ号不一致"},
        {"12345", "12345", "", "请输入充值的Q币数量"},
        {"12345", "12345", "0", "请输入充值的Q币数量"},
    };
    for (const auto& c : kCases) {
        for (const auto& field : {screen->QQTextField, screen->QQ2TextField, screen->qBNumTextField}) {
            ASSERT_TRUE(driver.clear(field));
        }
        // An empty string is not typed; the field just stays as cleared.
        if (*c.qq) { ASSERT_TRUE(driver.type(screen->QQTextField, c.qq)); }
        if (*c.again) { ASSERT_TRUE(driver.type(screen->QQ2TextField, c.again)); }
        if (*c.coins) { ASSERT_TRUE(driver.type(screen->qBNumTextField, c.coins)); }
        ASSERT_TRUE(driver.tap("下一步"));
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{c.message}) << c.qq << "/" << c.again << "/" << c.coins;
        advance(3);
    }
    // Covers all six refusals together.
    EXPECT_EQ(sent("RequestOrder"), 0u);

    // The limits while typing: 13 digits at most and none above 8888888888888; 100 coins at most.
    ASSERT_TRUE(driver.clear(screen->QQTextField));
    // Thirteen eights reach the limit exactly and stay; the 9 would be a fourteenth digit and is
    // dropped.
    ASSERT_TRUE(driver.type(screen->QQTextField, "88888888888889"));
    EXPECT_EQ(screen->QQTextField->text(), "8888888888888");
    ASSERT_TRUE(driver.clear(screen->QQTextField));
    // After twelve eights the first 9 would make 8888888888889, one above the limit, so it is
    // dropped, and so is the second 9. Twelve digits remain.
    ASSERT_TRUE(driver.type(screen->QQTextField, "88888888888899"));
    EXPECT_EQ(screen->QQTextField->text(), "888888888888");
    ASSERT_TRUE(driver.clear(screen->qBNumTextField));
    // "1" and "10" are accepted; the last digit would make 101 and is dropped.
    ASSERT_TRUE(driver.type(screen->qBNumTextField, "101"));
    EXPECT_EQ(screen->qBNumTextField->text(), "10");

    // A count still being typed as 5.5 buys the 6 coins the field shows once editing ends (half up).
    for (const auto& field : {screen->QQTextField, screen->QQ2TextField, screen->qBNumTextField}) {
        ASSERT_TRUE(driver.clear(field));
    }
    ASSERT_TRUE(driver.type(screen->QQTextField, "10001"));
    ASSERT_TRUE(driver.type(screen->QQ2TextField, "10001"));
    ASSERT_TRUE(driver.type(screen->qBNumTextField, "5.5"));
    ASSERT_TRUE(driver.tap("下一步"));
    ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") == 1; }));
    // A coin costs one yuan, so 6 coins are 600 fen; charging the typed 5.5 would have given 550.
    EXPECT_EQ(last("RequestOrder")->field("orderAmt"), "600");
    ASSERT_TRUE(paymentScreen());
    // Back to the same form, which keeps both account fields for the second order.
    ASSERT_TRUE(driver.goBack());
    advance(1);

    // Only the count is emptied: the description of the next order is still the 10001 typed
    // before.
    for (const auto& field : {screen->qBNumTextField}) ASSERT_TRUE(driver.clear(field));
    // The limit itself is allowed: 100 coins are 10000 fen.
    ASSERT_TRUE(driver.type(screen->qBNumTextField, "100"));
    ASSERT_TRUE(driver.tap("下一步"));
    ASSERT_TRUE(paymentScreen());
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0003000001"},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "10000"},
                                               {"orderDesc", "10001"},
                                               {"orderRemark", ""}}));
    const auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(order->merchantName, "Q币充值");
    EXPECT_EQ(order->orderType, 0u);
    EXPECT_FALSE(order->needHandsign);
    EXPECT_EQ(offeredWays(), (std::vector<std::string>{"刷卡支付", "账户支付"}));
}

// There is no account to type: the logged-in user's number is shown as a row and sent as the
// order's description.
TEST_F(Recharges, PointsForTheOwnAccountPaidByCardOnly) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("JiFenChargeViewController"));
    auto screen = top<JiFenChargeViewController>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "积分充值");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{std::string("账号|") + kMobileNo, "充值金额|"}));
    ASSERT_TRUE(driver.tap("提交"));
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请输入充值金额"});
    advance(3);
    // The maximum is 10000, so the sixth digit is refused and five remain.
    ASSERT_TRUE(driver.type(screen->amountField, "100001"));
    EXPECT_EQ(screen->amountField->text(), "10000");
    ASSERT_TRUE(driver.clear(screen->amountField));
    // A zero counts as no amount and gets the same message as the empty field.
    ASSERT_TRUE(driver.type(screen->amountField, "0"));
    driver.dismissKeyboard();
    ASSERT_TRUE(driver.tap("提交"));
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请输入充值金额"});
    advance(3);

    // No clear is needed: the refused 0 was removed from the field when editing ended, so the
    // typed 1 stands alone.
    ASSERT_TRUE(driver.type(screen->amountField, "1"));
    driver.dismissKeyboard();
    // Once editing ends the field shows the amount with the currency sign and two decimals, and
    // this one is sent as 100 fen.
    EXPECT_EQ(screen->amountField->text(), "￥1.00");
    ASSERT_TRUE(driver.tap("提交"));
    auto payment = paymentScreen();
    ASSERT_TRUE(payment);
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0006000001"},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "100"},
                                               {"orderDesc", kMobileNo},
                                               {"orderRemark", "积分充值"}}));
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderType, 1u);
    EXPECT_EQ(offeredWays(), std::vector<std::string>{"刷卡支付"});
    // The only way is taken at once: the next step is the card.
    cardWay();
    EXPECT_TRUE(expectRequest("DravikCardPay", {{"orderAmt", "100"}}));
    resultToRoot();
}

// A typed amount, as on every screen with a money field: read as an exact decimal, rounded half up to the fen
// once when editing ends, shown so, and charged as shown; what is no amount is refused before any request.
TEST_F(Recharges, TypedPointAmountsAreChargedAsTheFieldShowsThem) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("JiFenChargeViewController"));
    auto screen = top<JiFenChargeViewController>();
    ASSERT_TRUE(screen);
    struct Case {
        const char* typed;
        const char* shown;
        const char* orderAmt;  // empty: refused with "请输入充值金额" and nothing sent
        bool paste = false;
    };
    // The nearest binary double to 1.115 lies just below it and would round to 1.11; the exact
    // decimal gives 1.12, hence 112 fen. At the low end 0.005 rounds up to one fen and is charged,
    // while 0.004 rounds to nothing and is refused. "12abc" is refused whole, not read as 12.
    const Case kCases[] = {
        {"1.115", "￥1.12", "112"},
        {"1.125", "￥1.13", "113"},
        {"0.015", "￥0.02", "2"},
        {"0.005", "￥0.01", "1"},
        {"1.999", "￥2.00", "200"},
        {"0.01", "￥0.01", "1"},
        {"1.10", "￥1.10", "110"},
        {"12.30", "￥12.30", "1230"},
        {"0.1", "￥0.10", "10"},
        {"99999.99", "￥9999.99", "999999"},  // the field's maximum is 10000: the fifth 9 is refused
        {"1.2.3", "￥1.23", "123"},           // a second point is refused as it is typed
        {"1.2.3", "", "", true},              // pasted, it is no amount
        {"-5", "", ""},
        {"12abc", "", ""},
        {"1e3", "", ""},
        {"0", "", ""},
        {"0.004", "", ""},
        {"", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(driver.clear(screen->amountField)) << driver.lastError();
        if (c.paste) {
            // Pasted text arrives in one piece, so the rule that drops a second point while typing
            // does not shape it, and the whole text is judged when editing ends.
            ASSERT_TRUE(driver.paste(screen->amountField, c.typed)) << driver.lastError();
        } else if (*c.typed) {
            ASSERT_TRUE(driver.type(screen->amountField, c.typed)) << driver.lastError();
        }
        // Rounding happens when editing ends, so the keyboard must go before the text is compared.
        driver.dismissKeyboard();
        EXPECT_EQ(screen->amountField->text(), c.shown);
        // Counted per case, since accepted cases add to the total.
        const size_t before = sent("RequestOrder");
        ASSERT_TRUE(driver.tap("提交")) << driver.lastError();
        if (*c.orderAmt) {
            EXPECT_EQ(orderAmtThenBack(before), c.orderAmt);
        } else {
            EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请输入充值金额"});
            advance(3);
            EXPECT_EQ(sent("RequestOrder"), before);
        }
    }
}

// A package's price is charged exactly as the server states it and as the confirmation quotes it; a price
// with a fraction of a fen, or none, is refused before any request.
TEST_F(Recharges, ADataPackagesPriceIsChargedAsTheServerStatesIt) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        // The price may come as a string, a floating-point number, an integer or not at all, and
        // the table has each of these.
        fnd::Value money;
        const char* orderAmt;  // empty: refused with "订单金额有误"
    };
    // No rounding here, unlike typed amounts: "1.005" would need half a fen and is refused. A
    // number is read like its text, so 12.3 gives 1230 in both forms. 21474836.48 yuan would be
    // 2147483648 fen, one more than a signed 32-bit integer can hold, and is refused too.
    const Case kCases[] = {
        {fnd::Value("12.3"), "1230"},  {fnd::Value("0.1"), "10"},       {fnd::Value("0.01"), "1"},
        {fnd::Value("1.10"), "110"},   {fnd::Value("12.30"), "1230"},   {fnd::Value("99999.99"), "9999999"},
        {fnd::Value(12.3), "1230"},    {fnd::Value(int64_t(20)), "2000"}, {fnd::Value("1.005"), ""},
        {fnd::Value("0.125"), ""},     {fnd::Value("-5"), ""},          {fnd::Value("12abc"), ""},
        {fnd::Value("0"), ""},         {fnd::Value(""), ""},            {fnd::Value(), ""},
        {fnd::Value("21474836.48"), ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.money.description());
        // The form is pushed directly, without the product list, so each price reaches it just as
        // the table gives it. The product is set before the push, so it is there when the screen
        // comes up.
        auto form = fnd::make<NetflowOrderViewController>();
        form->product = fnd::Value{{"id", "P1"}, {"name", "测试流量"}, {"money", c.money}};
        navigation->pushViewController(form, false);
        driver.settle();
        ASSERT_TRUE(driver.type(form->phone, "13912345678")) << driver.lastError();
        const size_t before = sent("RequestOrder");
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        if (*c.orderAmt) {
            // Asserted, because the next line reads the first alert.
            ASSERT_EQ(alertTexts().size(), 1u);
            // Money::textOf is dereferenced only for accepted prices. The confirmation must quote
            // this text, and the amount then sent must match it.
            EXPECT_NE(alertTexts()[0].find("充【" + *Money::textOf(c.money) + "】元流量"), std::string::npos);
            ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
            EXPECT_EQ(orderAmtThenBack(before), c.orderAmt);
        } else {
            // No alert means the refusal comes before the confirmation, so the user is never asked
            // to agree to a bad price.
            EXPECT_TRUE(alertTexts().empty());
            EXPECT_EQ(overlayTexts(), std::vector<std::string>{"订单金额有误"});
            advance(3);
            EXPECT_EQ(sent("RequestOrder"), before);
        }
        // Removes this case's form, so the forms do not pile up and each case starts from the
        // root.
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
}

// The number that receives the data and the user who pays differ here, so the checks can tell
// which of the two goes into each field.
TEST_F(Recharges, ADataPackageForAnotherNumberPaidFromTheBalance) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("NetflowMainViewController"));
    EXPECT_EQ(driver.title(), "流量充值");
    EXPECT_EQ(top<VarnelViewController>()->helpKey(), "flowRechange");
    ASSERT_TRUE(driver.tap("流量产品"));
    answered("FPSearch", 0);
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"全国流量100M|10元", "全国流量300M|20元", "全国流量1G|50元"}));
    ASSERT_TRUE(driver.selectRow("全国流量100M"));
    advance(1);
    auto form = top<NetflowOrderViewController>();
    ASSERT_TRUE(form);
    // The title is put together from the tapped product's name and its price.
    EXPECT_EQ(driver.title(), "全国流量100M10元直充");

    struct Case {
        const char* phone;
        const char* message;
    };
    // Nothing typed, eleven digits with a wrong first digit, and a right start with only ten
    // digits. The empty field has its own message.
    const Case kCases[] = {{"", "请输入收款人手机号码!"}, {"23912345678", "请输入正确的手机号码!"},
                           {"1391234567", "请输入正确的手机号码!"}};
    for (const auto& c : kCases) {
        ASSERT_TRUE(driver.clear(form->phone));
        if (*c.phone) { ASSERT_TRUE(driver.type(form->phone, c.phone)); }
        ASSERT_TRUE(driver.tap("下一步"));
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{c.message}) << c.phone;
        advance(3);
    }

    ASSERT_TRUE(driver.clear(form->phone));
    ASSERT_TRUE(driver.type(form->phone, "13912345678"));
    ASSERT_TRUE(driver.tap("下一步"));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/您确认向【13912345678】充【10】元流量吗？"});
    ASSERT_TRUE(driver.pressAlertButton("取消"));
    advance(1);
    // Cancelling leaves the shared order empty, so nothing of it carries over, and no request has
    // been sent.
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
    EXPECT_EQ(sent("RequestOrder"), 0u);

    // The number is still in the form after cancelling, so the second try needs no typing.
    ASSERT_TRUE(driver.tap("下一步"));
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    auto payment = paymentScreen();
    ASSERT_TRUE(payment);
    // mobileNo is the payer, while the description and the remark both hold the receiving number.
    // The 10 yuan are sent as 1000 fen.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0003000015"},
                                               {"mobileNo", kMobileNo},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "1000"},
                                               {"orderDesc", "13912345678"},
                                               {"orderRemark", "13912345678"}}));
    const auto order = ModelQmOrder::shareModelOrder();
    // The order itself holds only "P10"; the account payment below sends it behind the receiving
    // number, as "13912345678,P10".
    EXPECT_EQ(order->blesstype, "P10");
    EXPECT_EQ(order->orderType, 1u);
    EXPECT_EQ(order->merchantName, "流量充值");
    chooseWay("账户支付");
    accountWay();
    EXPECT_TRUE(expectRequest("DravikAcctPay", {{"orderAmt", "1000"}, {"blesstype", "13912345678,P10"}}));
    // The balance is kept in fen, so the price comes off as 1000.
    EXPECT_EQ(backend->user(kMobileNo)->balance, kBalance - 1000);
    resultToRoot();
}

TEST_F(Recharges, AProductReplyThatFailsShowsItsTextAndTheListAsksNoSwitch) {
    NEEDS_VIRTUAL_TIME();
    // Every switch off: the product list still asks.
    switchOff(ModelTradeControl::TradeControlKey("FPSearch"));
    // This reply has its result code and its text inside resultBean, unlike the game list's
    // retcode and respDesc; the text is shown just the same.
    sim::installFixtures(*backend, *fnd::Json::read(R"({"replies": {
        "FPSearch": {"form": "json", "payload": {"resultBean": {"RESULT": "0001", "RESULT_MSG": "暂无产品"}}}}})"));
    ASSERT_TRUE(openTile("NetflowMainViewController"));
    ASSERT_TRUE(driver.tap("流量产品"));
    // The server's text can appear only if the request was sent, so this also shows that the
    // switch did not stop it.
    EXPECT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"暂无产品"}; })) << driver.screenText();
    EXPECT_TRUE(rowTexts().empty());
}

// Follows one list through loading more, its end, a refresh and an empty reply. Each request adds
// one to the count that the next wait starts from.
TEST_F(Recharges, RecordsPageByPageToTheLastAndEmpty) {
    NEEDS_VIRTUAL_TIME();
    auto records = openRecords();
    ASSERT_TRUE(records);
    answered("FPDetail", 0);
    EXPECT_EQ(driver.title(), "流量充值");
    // Pages are counted from 0.
    EXPECT_TRUE(expectRequest("FPDetail", {{"mobileNo", kMobileNo}, {"page", "0"}}));
    EXPECT_EQ(records->listArray.size(), 10u);
    const auto rows = driver.rows();
    ASSERT_FALSE(rows.empty());
    // One line joins the package, its price and the outcome; the time stands in the detail.
    EXPECT_EQ(rows[0].text, "全国流量100M  10元       充值失败");
    EXPECT_EQ(rows[0].detail, "2014-12-28  09:00:00");
    EXPECT_EQ(rows[1].text, "全国流量300M  20元       充值成功");
    EXPECT_EQ(rows[1].detail, "2014-12-27  10:07:13");

    // Each pull asks for the next page and appends it: 10, then 10, then 5 records make the 25
    // checked below.
    ASSERT_TRUE(driver.pullToLoadMore());
    answered("FPDetail", 1);
    EXPECT_TRUE(expectRequest("FPDetail", {{"page", "1"}}));
    ASSERT_TRUE(driver.pullToLoadMore());
    answered("FPDetail", 2);
    EXPECT_TRUE(expectRequest("FPDetail", {{"page", "2"}}));
    EXPECT_EQ(records->listArray.size(), 25u);
    // Past the last page: "没有更多信息" 0.8 s later, nothing sent.
    ASSERT_TRUE(driver.pullToLoadMore());
    // 0.5 s is still before the message and the further 0.4 s make 0.9, just past its 0.8 s delay,
    // so both sides of the delay are checked.
    advance(0.5);
    EXPECT_TRUE(overlayTexts().empty());
    advance(0.4);
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{"没有更多信息"});
    // Still the three page requests: the fourth pull was answered on the device.
    EXPECT_EQ(sent("FPDetail"), 3u);
    advance(3);

    // A refresh starts again from the first page.
    ASSERT_TRUE(driver.pullToRefresh());
    answered("FPDetail", 3);
    EXPECT_TRUE(expectRequest("FPDetail", {{"page", "0"}}));
    // The first page replaces the list; appending it would have given 35.
    EXPECT_EQ(records->listArray.size(), 10u);

    // An empty list shows the one no-data row.
    backend->setHandler("FPDetail", sim::pagedHandler("FPDetail", {sim::PagingStyle::TotalPage, "page", 0, 10, 0, {}}));
    // The new handler is set before this pull, so the refresh is the first request it answers.
    ASSERT_TRUE(driver.pullToRefresh());
    answered("FPDetail", 4);
    const auto empty = driver.rows();
    // The row count must be certain before the first row is read. The row is a placeholder and not
    // a record.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].text, "暂无数据");
}

// The switch must be set before the screen opens, because the list is asked for on opening. The
// screen itself still comes up and only the request is held back.
TEST_F(Recharges, ASwitchedOffRecordListSendsNothing) {
    NEEDS_VIRTUAL_TIME();
    switchOff(ModelTradeControl::TradeControlKey("FPDetail"));
    ASSERT_TRUE(openRecords());
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/业务维护中"});
    EXPECT_EQ(sent("FPDetail"), 0u);
}

}  // namespace
