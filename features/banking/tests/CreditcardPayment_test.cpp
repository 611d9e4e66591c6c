// The repayment form: the server's word on real-time repayment, the options and the warning, the checks, the
// order it hands to payment, and the whole road from the home menu to a card payment.
#include <gtest/gtest.h>

#include "features/banking/creditcard/CreditCardAddViewController.h"
#include "features/banking/creditcard/CreditCardLists.h"
#include "features/banking/creditcard/CreditcardPaymentViewController.h"
#include "features/tests/FeatureWorld.h"
#include "protocol/ModelTradeControl.h"
#include "sim/backend/BackendReply.h"

namespace {

using Form = CreditcardPaymentViewController;

// Each helper acts on the screen first and then reads what reached the simulated server, so counts
// from `sent` are compared with a count taken before the action rather than with zero.
class CreditcardPayment : public FeatureWorld {
protected:
    // Null when the top screen is of another type, so a caller has to assert the result before
    // using it.
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    // The form for a card, once the server has said how the card is repaid.
    std::shared_ptr<Form> openForm(const std::string& number, const std::string& name = "张三",
                                   const std::string& day = "") {
        ModelBankCard card;
        card.cardCardNo = number;
        card.cardUserName = name;
        card.repaymentDate = day;
        auto form = fnd::make<Form>();
        form->setTheCreditCard(card);
        // Counted before the push because showing the form is what sends the check. A test that
        // opens several forms would otherwise be satisfied by the request of an earlier one.
        const size_t before = sent("QueryCreditInfo");
        navigation->pushViewController(form, false);
        driver.settle();
        // Both halves are needed: the request may be counted while its reply is still on the way,
        // and the overlay has to be gone before the form can be worked. EXPECT is used because
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(waitFor([&] { return sent("QueryCreditInfo") > before && driver.overlays().empty(); }))
            << driver.screenText();
        advance(1);
        return form;
    }
    void amount(const std::string& yuan) {
        // Cleared first, so that a second call replaces the amount instead of adding to it. A
        // failed ASSERT here leaves only this helper, and the test itself goes on.
        ASSERT_TRUE(driver.clear(Form::kAmountPrompt)) << driver.lastError();
        ASSERT_TRUE(driver.type(Form::kAmountPrompt, yuan)) << driver.lastError();
    }
    void submit() {
        ASSERT_TRUE(driver.tap(Form::kSubmit)) << driver.lastError();
        driver.settle();
    }
    // The order registered: its product, or nothing when no order was sent since `before`.
    std::optional<std::string> orderedProduct(size_t before) {
        // `before` must be read ahead of the tap that may send the order. Running out of time
        // gives nothing, which then fails the comparison with an expected product.
        if (!waitFor([&] { return sent("RequestOrder") > before; })) return std::nullopt;
        return last("RequestOrder")->field("productId");
    }
};

// Product 0000000000 is the real-time repayment and 0000000001 the other. A card from 5 gets the
// second without a press, since its real-time option is disabled. A card from 4 keeps the option
// enabled but has to pass the warning, unless the other option is pressed first.
TEST_F(CreditcardPayment, TheServersPayModeDecidesTheOptionsAndTheWarning) {
    NEEDS_VIRTUAL_TIME();
    // The simulator's rule: numbers from 6 real-time ("01"), from 5 not real-time ("02"), others no payMode.
    struct Case {
        const char* card;
        const char* option;   // pressed before the submit, or nothing
        bool realtimeEnabled;
        const char* warningAnswer;  // "确定" or "取消" when the warning shows
        const char* product;        // the order's product, nothing when none is sent
    };
    const Case kCases[] = {
        {"6259660012345678", nullptr, true, nullptr, "0000000000"},
        {"6259660012345678", Form::kNotRealtime, true, nullptr, "0000000001"},
        {"6259660012345678", Form::kRealtime, true, nullptr, "0000000000"},
        {"5100220033004400", nullptr, false, nullptr, "0000000001"},
        {"4000111122223333", nullptr, true, "取消", nullptr},
        {"4000111122223333", nullptr, true, "确定", "0000000000"},
        {"4000111122223333", Form::kNotRealtime, true, nullptr, "0000000001"},
    };
    for (const auto& c : kCases) {
        // The same card stands in several rows, so the trace names the option and the answer as
        // well.
        SCOPED_TRACE(std::string(c.card) + " " + (c.option ? c.option : "-") + " " +
                     (c.warningAnswer ? c.warningAnswer : "-"));
        auto form = openForm(c.card);
        ASSERT_TRUE(form);
        EXPECT_TRUE(expectRequest("QueryCreditInfo",
                                  {{"mobileNo", kMobileNo}, {"realName", "张三"}, {"accountNo", c.card}}));
        // Only an explicit "02" disables the option; a reply without a payMode leaves it enabled
        // and puts off the question until the submit.
        EXPECT_EQ(form->realtimePayment->isEnabled(), c.realtimeEnabled);
        if (c.option) { ASSERT_TRUE(driver.tap(c.option)) << driver.lastError(); }
        amount("12.5");
        // Read before the submit, because without a warning the submit itself sends the order,
        // while with one the order waits for the alert's answer.
        const size_t before = sent("RequestOrder");
        submit();
        if (c.warningAnswer) {
            // An alert is read as its title and its message joined by a slash.
            EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/本卡暂不支持实时还款，是否继续？"});
            ASSERT_TRUE(driver.pressAlertButton(c.warningAnswer)) << driver.lastError();
        } else {
            EXPECT_TRUE(alertTexts().empty());
        }
        if (!c.product) {
            // Time is given for an order to go out, so that an unchanged count means that 取消
            // really stopped it.
            advance(1);
            EXPECT_EQ(sent("RequestOrder"), before);
            EXPECT_EQ(navigation->topViewController(), form);
        } else {
            EXPECT_EQ(orderedProduct(before), c.product);
            ASSERT_TRUE(paymentScreen());
            EXPECT_EQ(offeredWays(), std::vector<std::string>{"刷卡支付"});
        }
        // The next case pushes a new form, so the payment screen or the declined form is taken off
        // the stack first.
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
        advance(3);
    }
}

// The name and the card number are refused with an alert, the amount with a passing message. Each
// row expects exactly one of the two, so a check that let the form run on to a second complaint
// would fail here.
TEST_F(CreditcardPayment, TheChecksStopAtTheFirstFailure) {
    NEEDS_VIRTUAL_TIME();
    // An 11-digit card: the server takes it here, so that the form's own check is reached.
    backend->script("QueryCreditInfo", sim::ScriptedReply::of(sim::BackendReply::success("QueryCreditInfo")));
    struct Case {
        const char *card, *name, *amount, *alert, *message;
    };
    // The lengths stand on both sides of the bounds: 11 and 20 digits are refused, and 12 get as
    // far as the amount. 0.001 yuan is a tenth of a fen, less than the smallest amount an order
    // can carry, and 12abc shows that leading digits alone do not make an amount.
    const Case kCases[] = {
        {"6259660012345678", "", "10", "提示/请输入持卡人姓名!", nullptr},
        {"62596600123", "张三", "10", "提示/请输入信用卡卡号!", nullptr},
        {"62596600123456789012", "张三", "10", "提示/请输入信用卡卡号!", nullptr},  // 12 to 19 digits
        {"625966001234567x", "张三", "10", "提示/请输入信用卡卡号!", nullptr},
        {"625966001234", "张三", "", nullptr, "请输入正确的金额!"},  // 12 digits pass
        {"625966001234", "张三", "0.001", nullptr, "请输入正确的金额!"},
        {"625966001234", "张三", "-5", nullptr, "请输入正确的金额!"},
        {"625966001234", "张三", "12abc", nullptr, "请输入正确的金额!"},
        // The typed name joins the remark with ",": one inside it would shift the repayment day.
        {"6259660012345678901", "张,三", "10", "提示/持卡人姓名不能含有“,”", nullptr},
    };
    for (const auto& c : kCases) {
        auto form = openForm(c.card, c.name);
        ASSERT_TRUE(form);
        // The form is new in each round, so an empty amount is tested by leaving the field
        // untouched.
        if (*c.amount) amount(c.amount);
        submit();
        // The absent kind is compared with an empty list, so an alert shown together with a
        // message fails too.
        EXPECT_EQ(alertTexts(), c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{}) << c.card;
        EXPECT_EQ(overlayTexts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.card;
        if (c.alert) { ASSERT_TRUE(driver.pressAlertButton("确定")); }
        // The pause gives a late order or a late closing of the form time to happen before the
        // checks that exclude them.
        advance(3);
        EXPECT_EQ(navigation->topViewController(), form);
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
    // Counted once for the nine cases together, since none of them may reach the order.
    EXPECT_EQ(sent("RequestOrder"), 0u);
    backend->clearScripts();
}

// The two failures differ in what they say about the card. A reply that cannot be read leaves that
// open, so the form stays for another try; a refusal by the server is final for this card and
// closes the form.
TEST_F(CreditcardPayment, ARefusedCheckClosesTheFormTwoSecondsLaterAndAnUnreadableReplyKeepsIt) {
    NEEDS_VIRTUAL_TIME();
    // The form is pushed by hand here, because `openForm` waits until no overlay is left and the
    // message to be checked is itself an overlay.
    ModelBankCard card;
    card.cardCardNo = "6259660012345678";
    card.cardUserName = "张三";
    struct Case {
        sim::ScriptedReply reply;
        const char* message;
        bool closes;
    };
    const Case kCases[] = {
        {sim::ScriptedReply::raw(200, "not a reply"), "网络错误，请稍后重试", false},
        {sim::ScriptedReply::of(sim::BackendReply::failure("QueryCreditInfo", "0071", "信用卡卡号有误")), "信用卡卡号有误",
         true},
    };
    for (const auto& c : kCases) {
        backend->script("QueryCreditInfo", c.reply);
        auto form = fnd::make<Form>();
        form->setTheCreditCard(card);
        navigation->pushViewController(form, false);
        driver.settle();
        // The whole overlay list is compared, so a loading overlay on its own does not end the
        // wait.
        ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{c.message}; }))
            << driver.screenText();
        // The two pauses enclose the two seconds: after 1.9 the form must still be on top, and
        // after 2.9 it must be gone if the case closes it.
        advance(1.9);
        EXPECT_EQ(navigation->topViewController(), form) << c.message;
        advance(1);
        // Compared as two truth values, so one line covers both cases: the form is on top exactly
        // when `closes` is false.
        EXPECT_EQ(navigation->topViewController() == form, !c.closes) << c.message;
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
        // The next case scripts the same request and must not meet the reply left by this one.
        backend->clearScripts();
    }
}

// The card is one the server would call real-time, but with the check switched off the form never
// learns it, and the submit therefore asks as it does for a card without a payMode.
TEST_F(CreditcardPayment, ASwitchedOffCheckSendsNothingAndTheRealtimeChoiceThenWarns) {
    NEEDS_VIRTUAL_TIME();
    // Set before the form is pushed, because the form consults this table as it appears. The
    // reason given here becomes the text of the alert.
    ModelTradeControl::setModelTradeControlData(fnd::Dictionary{
        {ModelTradeControl::TradeControlKey("QueryCreditInfo"), fnd::Value{{"status", "1"}, {"reason", "暂停还款"}}}});
    ModelBankCard card;
    card.cardCardNo = "6259660012345678";
    card.cardUserName = "张三";
    // `openForm` does not fit here, since it waits for a request that must not be sent.
    auto form = fnd::make<Form>();
    form->setTheCreditCard(card);
    navigation->pushViewController(form, false);
    driver.settle();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/暂停还款"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    advance(1);
    // Checked only after the alert is dismissed and a second has passed, so a request sent on
    // dismissal would be caught as well.
    EXPECT_EQ(sent("QueryCreditInfo"), 0u);
    // The button and the flag disagree on purpose: the option is selected on the screen, yet
    // `realtime` stays false without the server's word, and it is this state that brings the
    // warning.
    EXPECT_TRUE(form->realtimePayment->isSelected());
    EXPECT_FALSE(form->realtime);
    amount("1");
    submit();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/本卡暂不支持实时还款，是否继续？"});
}

// The remark is the holder's name, four commas and then the day, so day 5 for 李四 gives "李四,,,,5".
TEST_F(CreditcardPayment, ACardAddedWithDayFiveEndsTheRemarkWithFive) {
    NEEDS_VIRTUAL_TIME();
    auto form = openForm("5100220033004400", "李四", "5");
    ASSERT_TRUE(form);
    amount("1");
    submit();
    ASSERT_TRUE(paymentScreen());
    // One yuan travels as 100, in fen. The product is the one that is not real-time because the
    // card begins with 5.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", Form::kMerchantId},
                                               {"productId", "0000000001"},
                                               {"orderAmt", "100"},
                                               {"orderDesc", "5100220033004400"},
                                               {"orderRemark", "李四,,,,5"}}));
    // The payment works from this shared order, so what is set here decides its course. No
    // handwritten signature is asked for a repayment, unlike for a fund collection.
    const auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(order->orderType, 1u);
    EXPECT_EQ(order->merchantName, "信用卡还款");
    EXPECT_FALSE(order->needHandsign);
}

TEST_F(CreditcardPayment, FromTheHomeMenuAServerCardIsRepaidByCard) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("CreditCardListViewController"));
    ASSERT_TRUE(waitFor([&] { return sent("GetBankCardList2") > 0 && driver.overlays().empty(); }));
    advance(1);
    // The row shows the number masked, while the order further down carries it whole, so the list
    // has to keep the full number behind the masked text.
    ASSERT_TRUE(driver.selectRow("6259****5678")) << driver.lastError() << driver.screenText();
    ASSERT_TRUE(waitFor([&] { return sent("QueryCreditInfo") > 0 && driver.overlays().empty(); }));
    advance(1);
    auto form = top<Form>();
    ASSERT_TRUE(form) << driver.screenText();
    // This comes from the server's "01" for a number beginning with 6, so the submit goes to
    // payment without a warning.
    EXPECT_TRUE(form->realtime);
    // 100.5 yuan becomes 10050 fen, and the same figure must turn up in the order and again in the
    // card payment.
    amount("100.5");
    submit();
    ASSERT_TRUE(paymentScreen());
    // A card from the server's list carries no repayment day: the remark ends in its four commas.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0002000001"},
                                               {"mobileNo", kMobileNo},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "10050"},
                                               {"orderDesc", "6259660012345678"},
                                               {"orderRemark", "演示用户,,,,"},
                                               {"payTool", "01"}}));
    // The card repaid is a full card number: it travels encrypted.
    EXPECT_TRUE(last("RequestOrder")->arrivedEncrypted("orderDesc"));
    EXPECT_EQ(offeredWays(), std::vector<std::string>{"刷卡支付"});
    cardWay();
    const auto pay = last("DravikCardPay");
    ASSERT_TRUE(pay);
    // The amount is checked a second time because the card payment is a request of its own and
    // could differ from the order registered before it.
    EXPECT_EQ(pay->field("orderAmt"), "10050");
    resultToRoot();
}

}  // namespace
