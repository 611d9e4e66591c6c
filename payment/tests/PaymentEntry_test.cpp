// The order-creating screens driven as a person would against the back-end simulator: their checks and
// messages in order, the order each writes on confirmation, and the way on to the payment.
#include <gtest/gtest.h>

#include "app/road/OrderForm.h"
#include "common/OEM.h"
#include "payment/AccountPaymentViewController.h"
#include "payment/LargeGatherViewController.h"
#include "payment/NumberPayViewController.h"
#include "payment/OrderReceiptViewController.h"
#include "payment/PaymentViewController.h"
#include "payment/ReceiptViewController.h"
#include "payment/SuperTransViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "platform/foundation/Settings.h"
#include "platform/media/QrCode.h"
#include "protocol/ModelTradeControl.h"

namespace {

// A second user, registered with the back end in SetUp. It is the payee in most tests, the payer
// in the instant collection, and the stranger who owns somebody else's order.
constexpr const char* kPayee = "13900139000";
constexpr const char* kPayeeName = "林晓雨";
// The host that scanned pay links must name. SetUp stores it as the setting the order-number
// screen reads, and the ScannedCode test passes it in directly.
constexpr const char* kHost = "order.varnel.example";

// The order's fields a screen writes, as one comparable record.
struct OrderFields {
    uint32_t orderType;
    std::string merchantId, merchantName, mobileNo, productId;
    int32_t orderAmount;
    std::string orderDesc, orderRemark;
    bool needHandsign;
    fnd::Dictionary payTypeDics;
    // Compares all the fields, so a screen that changes one it should leave alone fails the
    // comparison as surely as one that writes a wrong amount.
    bool operator==(const OrderFields&) const = default;
};

// Returns a copy taken at this moment. A test can keep it, press "取消" and compare again, because
// later writes to the shared order do not reach the copy.
OrderFields currentOrder() {
    auto o = ModelQmOrder::shareModelOrder();
    return {o->orderType, o->merchantId, o->merchantName, o->mobileNo, o->productId, o->orderAmount,
            o->orderDesc, o->orderRemark, o->needHandsign, o->payTypeDics};
}

// GoogleTest finds this operator because it sits in the same namespace as OrderFields, and prints
// readable orders when a comparison fails. The brackets around the remark make an empty one
// visible.
std::ostream& operator<<(std::ostream& out, const OrderFields& o) {
    return out << o.orderType << " " << o.merchantId << " " << o.merchantName << " " << o.mobileNo << " " << o.productId
               << " " << o.orderAmount << " " << o.orderDesc << " [" << o.orderRemark << "] " << o.needHandsign << " "
               << fnd::Value(o.payTypeDics).description();
}

class PaymentEntry : public PaymentWorld {
protected:
    void SetUp() override {
        PaymentWorld::SetUp();
        sim::SimulatedUser payee;
        payee.mobileNo = kPayee;
        payee.realName = kPayeeName;
        // Without this user the payee lookup would answer that the number is not registered, and
        // receiveName would stay at "--".
        backend->addUser(payee);
        app->setupSchemes();
        fnd::Settings::current().set(NumberPayViewController::kOrderPayHostSetting, kHost);
        // The shared order may hold values from an earlier test. The fields that OrderFields
        // compares are put back to zero or empty here, except mobileNo, which is left as it
        // stands.
        auto order = ModelQmOrder::shareModelOrder();
        order->orderType = 0;
        order->merchantId = order->merchantName = order->productId = order->orderDesc = order->orderRemark = "";
        order->orderAmount = 0;
        order->needHandsign = false;
        order->payTypeDics = {};
    }

    // Creates a screen by its registered name, hands it the menu entry if there is one, and pushes
    // it without animation. The entry has to be set before the push, since a screen such as the
    // transfer form takes its kind from it. On a wrong name or type it records the failure and
    // returns null, which is why callers assert on the result.
    template <class Screen>
    std::shared_ptr<Screen> open(const std::string& name, const fnd::Value& entry = {}) {
        auto screen = std::dynamic_pointer_cast<Screen>(ui::LayoutRegistry::createScreen(name));
        EXPECT_TRUE(screen) << name;
        if (!screen) return nullptr;
        if (!entry.isNil()) fnd::Registry::call(*screen, "setMenuItem:", {entry});
        navigation->pushViewController(screen, false);
        fnd::World::current()->runUntilIdle();
        return screen;
    }
    // The short message on screen now (empty for none; loading overlays aside); then it is let go.
    std::string message() {
        fnd::World::current()->runUntilIdle();
        std::string text;
        // If several overlays are up, the last one that is not the loading text wins.
        for (const auto& t : overlayTexts())
            if (t != kLoading) text = t;
        // Moves time on until the message has gone; otherwise the next call would read the same
        // text again and take it for a new answer.
        advance(3);
        return text;
    }
    // Must match the loading text of the screens exactly: message(), lookups() and enquireNumber()
    // tell a pending request from an answer by it.
    static constexpr const char* kLoading = "正在查询,请稍候...";
    // The order number is typed on the order-number screen and asked about; returns once its answer is shown.
    void enquireNumber(NumberPayViewController& form, const std::string& number) {
        // The request count is cumulative, so the wait below looks for exactly one more enquiry
        // than before.
        const size_t before = sent("EnquiryOrder");
        EXPECT_TRUE(driver.clear(form.numberTxt)) << driver.lastError();
        EXPECT_TRUE(driver.type(form.numberTxt, number)) << driver.lastError();
        EXPECT_TRUE(driver.tap("下一步")) << driver.lastError();
        // Waits for an overlay other than the loading one, so this helper suits enquiries that end
        // in a message. Where the enquiry leads on to the payment screen, the tests type the
        // number themselves and wait for the overlays to clear.
        EXPECT_TRUE(waitFor([&] {
            return sent("EnquiryOrder") == before + 1 && !overlayTexts().empty() && overlayTexts().back() != kLoading;
        })) << driver.screenText();
    }
    // The one alert on screen ("title/message"), empty for none.
    static std::string alert() {
        const auto texts = alertTexts();
        return texts.empty() ? std::string() : texts.back();
    }
    // The field takes the focus (ending the editing of another), its text is replaced.
    void type(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        // A lookup started by the previous field may still have its loading overlay up; it has to
        // finish before the next field is touched.
        lookups();
        // A field that already has the focus is not tapped again. A failed assertion here leaves
        // this helper, not the calling test.
        if (!field->isFirstResponder()) { ASSERT_TRUE(driver.tap(field)) << driver.lastError(); }
        ASSERT_TRUE(driver.clear(field)) << driver.lastError();
        // An empty text means the field is only cleared, which is how the steps below express a
        // missing entry.
        if (!text.empty()) { ASSERT_TRUE(driver.type(field, text)) << driver.lastError(); }
    }
    // The lookups answered, once the loading overlay is gone.
    size_t lookups() {
        EXPECT_TRUE(waitFor([&] {
            const auto texts = overlayTexts();
            return std::find(texts.begin(), texts.end(), kLoading) == texts.end();
        })) << driver.screenText();
        // The total since the test began, so a caller interested in one action subtracts the count
        // it took beforehand.
        return sent("UserInfoQuery");
    }
    // Opens the picker with its button, turns it to the row and confirms with "完成".
    void pick(const std::string& button, const std::string& row) {
        ASSERT_TRUE(driver.tap(button)) << driver.lastError();
        ASSERT_TRUE(driver.pick(row)) << driver.lastError();
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    }
};

// Both payee forms alike: leaving a number field says nothing until both numbers are typed, whichever field
// is left and whether for the other number or for the amount; then the numbers are checked and the payee
// looked up.
TEST_F(PaymentEntry, PayeeNumbersAreCheckedOnceBothAreTypedThenLookedUp) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* first;
        const char* second;
        int leave;        // 1 or 2: the field left last
        bool toOther;     // left for the other number field, else for the amount
        const char* message;
        bool lookup;
    };
    // The rows go through the checks one by one: an empty field keeps the form silent, then come
    // the number's form, its length (ten digits in "1390013900") and the match of the two. Just
    // the last two rows, with equal and valid numbers, reach the lookup.
    const Case kCases[] = {
        {kPayee, "", 1, false, "", false},  // the second number is still to come
        {kPayee, "", 2, false, "", false},  // the amount first
        {kPayee, "", 2, true, "", false},   // back to the first number
        {"", kPayee, 2, false, "", false},
        {"", kPayee, 2, true, "", false},
        {"", kPayee, 1, false, "", false},
        {"22345678901", "22345678901", 2, false, "请输入正确的手机号！", false},
        {"1234567890a", "1234567890a", 2, false, "请输入正确的手机号！", false},
        {kPayee, "1390013900", 2, false, "输入的手机号码少于11位。", false},
        {kPayee, "13900139001", 2, false, "两次输入的手机号不一致！", false},
        {kPayee, "13900139001", 1, true, "两次输入的手机号不一致！", false},
        {kPayee, kPayee, 2, false, "", true},
        {kPayee, kPayee, 1, true, "", true},
    };
    for (const char* name : {"PaymentViewController", "AccountPaymentViewController"}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(name) + " " + c.first + "/" + c.second + " leave " + std::to_string(c.leave) +
                         (c.toOther ? " for the other number" : " for the amount"));
            // Both screens are handled through their common base class, so the same cases run on
            // each without a separate set of field names.
            auto screen = open<PhonePayeeViewController>(name);
            ASSERT_TRUE(screen);
            // Earlier cases have already sent lookups, so the expectation is on the difference: 1
            // for a valid pair and 0 otherwise.
            const size_t before = sent("UserInfoQuery");
            // The other field holds its text already; the one to leave is typed, then the next takes the focus.
            const auto left = c.leave == 1 ? screen->recvPhoneTxt : screen->recvPhoneTxt2;
            const auto other = c.leave == 1 ? screen->recvPhoneTxt2 : screen->recvPhoneTxt;
            // Set directly, without focus, so this field does not end an edit of its own. The
            // check can then be put down to leaving the other one.
            other->setText(c.leave == 1 ? c.second : c.first);
            type(left, c.leave == 1 ? c.first : c.second);
            // Moving the focus is what ends the editing of the typed field and so sets off the
            // check under test.
            ASSERT_TRUE(driver.tap(c.toOther ? std::shared_ptr<ui::TextField>(other) : screen->moneyTxt))
                << driver.lastError();
            EXPECT_EQ(message(), c.message);
            EXPECT_EQ(lookups() - before, c.lookup ? 1u : 0u);
            if (c.lookup) {
                const auto request = last("UserInfoQuery");
                EXPECT_EQ(request->field("transType"), "01");
                EXPECT_EQ(request->field("mobileNo"), kPayee);
                EXPECT_EQ(screen->receiveName->text(), kPayeeName);
            } else {
                // A refused pair must leave the dashes, so that no name stands beside a number
                // that was not looked up.
                EXPECT_EQ(screen->receiveName->text(), "--");
            }
            // Ends the edit still open in the field tapped last and drops whatever message that
            // raises, so the next case starts with nothing on screen.
            screen->view()->endEditing(true);
            message();
            navigation->popToRootViewControllerAnimated(false);
            fnd::World::current()->runUntilIdle();
        }
    }
}

// Twelve characters are typed and the last one is not taken: "139001390001" leaves "13900139000",
// which is the payee's number.
TEST_F(PaymentEntry, NumberFieldsStopAtElevenCharacters) {
    auto screen = open<PaymentViewController>("PaymentViewController");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.type(screen->recvPhoneTxt, "139001390001")) << driver.lastError();
    EXPECT_EQ(screen->recvPhoneTxt->text(), kPayee);
}

// A name appears only when the reply carries one that is not empty. A missing or empty name shows
// dashes without a message, while an unknown number and an unreadable reply show dashes and say
// why.
TEST_F(PaymentEntry, TheLookupReplyShowsTheNameOrDashes) {
    NEEDS_VIRTUAL_TIME();
    auto reply = [](fnd::Value json) {
        sim::BackendReply r = sim::BackendReply::success("UserInfoQuery");
        r.jsonData(std::move(json));
        return sim::ScriptedReply::of(r);
    };
    struct Case {
        const char* what;
        // Empty means no script: the simulator answers from its own users.
        std::optional<sim::ScriptedReply> scripted;
        const char* number;
        const char* name;
        const char* message;
    };
    const Case kCases[] = {
        {"known payee", std::nullopt, kPayee, kPayeeName, ""},
        {"unknown number", std::nullopt, "13700137000", "--", "该手机号尚未注册"},
        {"no name", reply(fnd::Value{{"result", {{"resultCode", "0000"}}}, {"resultBean", fnd::Value(fnd::Dictionary{})}}),
         kPayee, "--", ""},
        {"empty name", reply(fnd::Value{{"result", {{"resultCode", "0000"}}}, {"resultBean", {{"realName", ""}}}}), kPayee,
         "--", ""},
        {"unreadable", sim::ScriptedReply::raw(200, "not xml"), kPayee, "--", "网络错误，请稍后重试"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Replies scripted for the previous case are dropped first, so the rows without a script
        // get the simulator's own answer.
        backend->clearScripts();
        if (c.scripted) backend->script("UserInfoQuery", *c.scripted);
        auto screen = open<PaymentViewController>("PaymentViewController");
        ASSERT_TRUE(screen);
        type(screen->recvPhoneTxt, c.number);
        type(screen->recvPhoneTxt2, c.number);
        // Leaving the second number for the amount starts the lookup, as both numbers are typed by
        // now.
        ASSERT_TRUE(driver.tap(screen->moneyTxt)) << driver.lastError();
        // The loading view must be gone, but one overlay may remain, because that is the message
        // the case wants to read.
        ASSERT_TRUE(waitFor([&] { return screen->loaddingView() == nullptr && overlayTexts().size() <= 1; }));
        lookups();
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(screen->receiveName->text(), c.name);
        navigation->popToRootViewControllerAnimated(false);
        fnd::World::current()->runUntilIdle();
    }
}

// "当面付款": the checks of "下一步" in order, the confirmation, and the order "确定" writes ("取消" none).
TEST_F(PaymentEntry, FaceToFaceChecksConfirmsAndWritesItsOrder) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open<PaymentViewController>("PaymentViewController");
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "当面付款");
    EXPECT_FALSE(screen->methodTxt->isHidden());
    struct Step {
        const char* first;
        const char* second;
        const char* amount;
        bool purpose;
        const char* message;
    };
    // Each step mends what the one before was refused for and leaves the next entry wrong, so the
    // messages show the order of the checks: number present, number valid, both equal, amount,
    // purpose.
    const Step kSteps[] = {
        {"", "", "", false, "请输入收款人手机号码!"},
        {"22345678901", "22345678901", "", false, "请输入正确的手机号！"},
        {kPayee, "13900139001", "", false, "两次输入的手机号不一致！"},
        {kPayee, kPayee, "", false, "请输入正确的金额!"},
        {kPayee, kPayee, "0", false, "请输入正确的金额!"},
        {kPayee, kPayee, "12.5", false, "请选择付款用途！"},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.message);
        type(screen->recvPhoneTxt, s.first);
        type(screen->recvPhoneTxt2, s.second);
        type(screen->moneyTxt, s.amount);
        // Filling the fields raises messages and a lookup of its own. They are let go here so that
        // the message read after "下一步" belongs to that tap alone.
        message();
        lookups();
        advance(3);
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        EXPECT_EQ(message(), s.message);
        // While any check fails the confirmation must not appear, since its "确定" writes the order.
        EXPECT_EQ(alert(), "");
    }
    pick("选择理由", "服务费");
    EXPECT_EQ(screen->reasonTxt->text(), "服务费");
    EXPECT_EQ(screen->payReason, "服务费");
    pick("选择用途", "生活缴费");
    EXPECT_EQ(screen->methodTxt->text(), "生活缴费");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    // The typed "12.5" is shown with two decimals as ￥12.50, the same 1250 fen the order carries
    // below.
    EXPECT_EQ(alert(), "友情提示/您确认向【13900139000】支付【￥12.50】元吗？");

    // Taken after the confirmation is up, so the comparison after "取消" covers that button alone.
    const OrderFields untouched = currentOrder();
    ASSERT_TRUE(driver.pressAlertButton("取消")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(currentOrder(), untouched);
    EXPECT_EQ(sent("RequestOrder"), 0u);

    // Cancelling keeps the form filled in, so the same entries can be confirmed with a second tap.
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    // The payee's number goes into orderDesc, and the purpose picked gives the product number. The
    // order asks for a signature and can be paid by card only.
    EXPECT_EQ(currentOrder(), (OrderFields{1, "0002000002", "当面付款", kMobileNo, "0000000002", 1250, kPayee, "备注", true,
                                           fnd::Dictionary{{"0000000", "刷卡支付"}}}));
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController()) != nullptr; }));
    EXPECT_EQ(last("RequestOrder")->field("merchantId"), "0002000002");
}

// With the purpose fixed, its field, button and image are hidden, "下一步" goes straight to the
// confirmation although nothing was picked, and the order carries product "0000000000".
TEST_F(PaymentEntry, TwoEditionsFixThePurpose) {
    NEEDS_VIRTUAL_TIME();
    for (const char* edition : {"vux", "tamberosk"}) {
        SCOPED_TRACE(edition);
        // Set before the screen is opened, because the screen decides from the edition's name
        // whether to show the purpose.
        OEM::shareInstance()->setData(fnd::Value{{"englishName", edition}});
        auto screen = open<PaymentViewController>("PaymentViewController");
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->methodTxt->isHidden());
        EXPECT_TRUE(screen->payTypeBtn->isHidden());
        EXPECT_TRUE(screen->payTypeImage->isHidden());
        type(screen->recvPhoneTxt, kPayee);
        type(screen->recvPhoneTxt2, kPayee);
        type(screen->moneyTxt, "3");
        lookups();
        advance(3);
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->productId, "0000000000");
        ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
        navigation->popToRootViewControllerAnimated(false);
        fnd::World::current()->runUntilIdle();
    }
}

// "手机号付款": its own checks, and an order paid from the account only.
TEST_F(PaymentEntry, PayToAPhoneNumberWritesAnAccountOnlyOrder) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open<AccountPaymentViewController>("AccountPaymentViewController");
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "手机号付款");
    EXPECT_EQ(screen->recvPhoneTxt2->tag(), 1300);
    type(screen->recvPhoneTxt, kPayee);
    type(screen->recvPhoneTxt2, kPayee);
    // The numbers are valid by now, so the refusal of "0" comes from the amount check.
    type(screen->moneyTxt, "0");
    lookups();
    advance(3);
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    EXPECT_EQ(message(), "请输入正确的金额!");
    // A third decimal is accepted and rounded half up: 20.005 becomes 20.01 in the confirmation
    // and 2001 fen in the order, so the user agrees to the sum that is charged.
    type(screen->moneyTxt, "20.005");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    EXPECT_EQ(alert(), "友情提示/您确认向【13900139000】支付【￥20.01】元吗？") << "the amount as it is charged";
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    // Unlike the face-to-face order, this one carries the payee's number as remark too, needs no
    // signature, and offers the account as its one way to pay.
    EXPECT_EQ(currentOrder(), (OrderFields{1, "0002000002", "手机号付款", kMobileNo, "0000000000", 2001, kPayee, kPayee,
                                           false, fnd::Dictionary{{"0000001", "账户支付"}}}));
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
    auto payment = std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
    ASSERT_TRUE(payment) << driver.screenText();
    EXPECT_TRUE(driver.isVisible("账户支付")) << driver.screenText();
}

// Trade control can switch single requests off. A switched-off lookup must raise its reason as an
// alert and send nothing, and a switched-off enquiry must send nothing either.
TEST_F(PaymentEntry, SwitchedOffLookupsSendNothing) {
    NEEDS_VIRTUAL_TIME();
    // Status "1" under a request's key turns it off, and the reason is the text the user sees.
    ModelTradeControl::setModelTradeControlData(fnd::Dictionary{
        {ModelTradeControl::TradeControlKey("UserInfoQuery"), fnd::Value{{"status", "1"}, {"reason", "查询暂停"}}},
        {ModelTradeControl::TradeControlKey("EnquiryOrder"), fnd::Value{{"status", "1"}, {"reason", "查询暂停"}}}});
    auto screen = open<AccountPaymentViewController>("AccountPaymentViewController");
    ASSERT_TRUE(screen);
    screen->recvPhoneTxt->setText(kPayee);
    ASSERT_TRUE(driver.type(screen->recvPhoneTxt2, kPayee)) << driver.lastError();
    // Ending the edit with both numbers in place would normally start the lookup, so the count of
    // zero is due to the switch.
    screen->recvPhoneTxt2->resignFirstResponder();
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(sent("UserInfoQuery"), 0u);
    EXPECT_EQ(alert(), "友情提示/查询暂停");
    // The alerts have to be closed before the next screen is used; each is dismissed with its
    // first button.
    for (const auto& shown : ui::Application::shared()->visibleAlerts())
        ASSERT_TRUE(driver.pressAlertButton(shown->buttonTitles().at(0))) << driver.lastError();

    auto form = open<NumberPayViewController>("NumberPayViewController");
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver.type(form->numberTxt, "1234")) << driver.lastError();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    // There is no event to wait for when nothing should happen, so the pending work is run to its
    // end before counting.
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(sent("EnquiryOrder"), 0u);
}

// "即收款": the amount rules and the number, in order; a valid entry goes on to the order screen.
TEST_F(PaymentEntry, InstantCollectionChecksAmountAndNumber) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open<ReceiptViewController>("ReceiptViewController");
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "即收款");
    const std::string phone = kPayee;
    struct Case {
        std::string amount;
        std::string phone;
        const char* message;
    };
    // The accepted rows mark the limits: an optional "¥", up to ten digits and at most two
    // decimals. "¥12.505" has three decimals, "12345678901" has eleven digits, and "0.00" is well
    // formed but worth nothing. The amount is judged before the number.
    const Case kCases[] = {
        {"", phone, "请输入收款金额!"},
        {"¥", phone, "请输入收款金额!"},
        {"0", phone, "请输入正确的金额!"},
        {"¥12.505", phone, "请输入正确的金额!"},
        {"1.2.3", phone, "请输入正确的金额!"},
        {"0.00", phone, "请输入正确的金额!"},
        {"12345678901", phone, "请输入正确的金额!"},
        {",5", phone, "请输入正确的金额!"},
        {"5", phone, nullptr},  // one digit is an amount as "05" and "5.0" are
        {"05", phone, nullptr},
        {"5.0", phone, nullptr},
        {"¥12.5", phone, nullptr},
        {"0.5", phone, nullptr},
        {"1234567890", phone, nullptr},
        {"5.0", "", "请输入付款方手机号码!"},
        {"5.0", "1390013900", "输入的手机号码少于11位。"},
        {"5.0", "abcdefghijk", "请输入正确的手机号！"},
        {"5.0", "12345678901", "请输入正确的手机号！"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.amount + " / " + c.phone);
        // The rule is checked on its own first, then the refused rows are repeated through the
        // screen to see that it shows the same text.
        const auto problem = ReceiptViewController::entryProblem(c.amount, c.phone);
        EXPECT_EQ(problem.value_or(""), c.message ? c.message : "");
        // An accepted entry would go on to create an order, so it is not confirmed on the screen
        // here.
        if (!c.message) continue;
        screen->moneyTxt->setText(c.amount);
        screen->phoneTxt->setText(c.phone);
        ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
        EXPECT_EQ(alert(), std::string("提示/") + c.message);
        ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    }
    // Ten digits of yuan pass the amount rule but no order carries them.
    screen->moneyTxt->setText("1234567890");
    screen->phoneTxt->setText(phone);
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    EXPECT_EQ(alert(), "提示/订单金额有误");
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), screen);
}

// The money of an instant collection goes to the collector: the order names the collector's account, which
// the sales receipt prints as the receiving account, and carries the payer's number as its remark.
TEST_F(PaymentEntry, AnInstantCollectionIsCollectedByCardIntoTheCollectorsAccount) {
    NEEDS_VIRTUAL_TIME();
    locate();
    // The card comes without a PIN, and the PIN is typed on the phone further down.
    plugReader(kPOSTypeDefault, CardInfo{"FF0011223344556677", std::nullopt});
    auto screen = open<ReceiptViewController>("ReceiptViewController");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.type(screen->moneyTxt, "5")) << driver.lastError();
    // Here the registered payee plays the payer: the number typed on this screen is the one asked
    // to pay.
    ASSERT_TRUE(driver.type(screen->phoneTxt, kPayee)) << driver.lastError();
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    EXPECT_EQ(alert(), "");
    // orderDesc names the collector's own number and orderRemark the payer's; swapping them would
    // put the payer on the receipt as the receiving account. The typed "5" is 500 fen.
    EXPECT_EQ(currentOrder(), (OrderFields{1, "0002000002", "即收款", kMobileNo, "0000000000", 500, kMobileNo, kPayee,
                                           true, fnd::Dictionary{{"0000000", "刷卡支付"}}}));
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
    ASSERT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController()))
        << driver.screenText();
    // Checks the request as the back end received it, since the shared order above shows only what
    // the screen meant to send.
    const auto registration = last("RequestOrder");
    EXPECT_EQ(registration->field("orderAmt"), "500");
    EXPECT_EQ(registration->field("orderDesc"), kMobileNo);
    EXPECT_EQ(registration->field("orderRemark"), kPayee);
    EXPECT_TRUE(driver.isVisible("刷卡支付")) << driver.screenText();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    advance(1);
    // The PIN comes first and the signature second. The signature is part of this payment because
    // the order was written with needHandsign set.
    typePhonePin("123456");
    sign();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    advance(1);
    auto receipt = std::dynamic_pointer_cast<OrderReceiptViewController>(navigation->topViewController());
    ASSERT_TRUE(receipt) << driver.screenText();
    EXPECT_EQ(receipt->receiveAccountLabel->text(), kMobileNo);
    EXPECT_EQ(receipt->transAmountLabel->text(), "5.00");
    // The payer's number went out as the remark, but the sales receipt must not show it anywhere.
    EXPECT_FALSE(driver.isVisible(kPayee)) << driver.screenText();
}

// Two kinds of text become a pay link: exactly three parts joined by "#", and a link that names
// the configured host. Anything else gives no link, and the screen then treats the text as an
// order number.
TEST(ScannedCode, TextsBecomePayURLsOrOrderNumbers) {
    // The parts of "P7#N42#1250" land in partner_id, out_trade_no and total_fee, while phone is
    // the number passed in by the caller.
    const std::string url = "varnelsdk://order.varnel.example/pay?partner_id=P7&product_id=00000000&out_trade_no=N42"
                            "&phone=13800138000&total_fee=1250";
    struct Case {
        const char* text;
        std::optional<std::string> url;
    };
    // The host has to match as a whole, so "order.varnel.example.evil" is refused. An https link
    // gets the app's scheme, also where another https address sits in its query. In a "#" code,
    // "&" and "=" are escaped to %26 and %3D, so an order number cannot add a second total_fee.
    const Case kCases[] = {
        {"P7#N42#1250", url},
        {"P7#N42", std::nullopt},
        {"P7#N42#1250#9", std::nullopt},
        {"https://order.varnel.example/pay?a=1&b=https://x", "varnelsdk://order.varnel.example/pay?a=1&b=varnelsdk://x"},
        {"varnelsdk://order.varnel.example/pay?x=1", "varnelsdk://order.varnel.example/pay?x=1"},
        {"https://other.example/pay?a=1", std::nullopt},
        {"https://order.varnel.example.evil/x", std::nullopt},
        {"P7#N42&total_fee=1#1250",
         "varnelsdk://order.varnel.example/pay?partner_id=P7&product_id=00000000&out_trade_no=N42%26total_fee%3D1"
         "&phone=13800138000&total_fee=1250"},
        {"", std::nullopt},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(NumberPayViewController::payURLForScannedText(c.text, "varnelsdk", kHost, "13800138000"), c.url) << c.text;
    }
    // Without a scheme no link can be formed, even from a text that is otherwise a valid pay code.
    EXPECT_EQ(NumberPayViewController::payURLForScannedText("P7#N42#1250", "", kHost, "1"), std::nullopt);
}

// A 640 x 480 camera frame holding the QR code of the text.
dev::GreyFrame cameraFrame(const std::string& text) {
    // The frame starts out uniformly light, which gives the code a bright margin on all sides for
    // the reader to find it by.
    dev::GreyFrame frame{640, 480, std::vector<uint8_t>(640 * 480, 235)};
    const auto code = media::encodeQr(text, 400);
    // The 400-pixel code is centred: (480 - 400) / 2 = 40 rows from the top and (640 - 400) / 2 =
    // 120 columns from the left. One colour channel is enough, as the code is black on white.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) frame.luminance[size_t(40 + y) * 640 + size_t(120 + x)] = code.image->pixel(x, y).r;
    return frame;
}

// One form is used for both outcomes of a scan: first a text that merely fills in the order
// number, then a pay code that opens the payment without any typing.
TEST_F(PaymentEntry, AScannedCodeOpensItsPayURLAndThePaymentScreen) {
    NEEDS_VIRTUAL_TIME();
    auto form = open<NumberPayViewController>("NumberPayViewController");
    ASSERT_TRUE(form);
    EXPECT_EQ(driver.title(), "订单支付");
    ASSERT_TRUE(driver.tap("扫码")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    ASSERT_TRUE(std::dynamic_pointer_cast<ZbarScanViewController>(navigation->topViewController()));
    EXPECT_EQ(driver.title(), "条码扫描");
    // Exactly one capture runs while the scan screen is up; the count falls back to 0 once that
    // screen has gone.
    EXPECT_EQ(dev::CameraSimulator::runningCaptures(), 1);

    // A text that is no pay code becomes the order number, as scanned.
    dev::CameraSimulator::pushFrame(cameraFrame("P7#N42"));
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == form; }));
    EXPECT_EQ(form->numberTxt->text(), "P7#N42");
    EXPECT_EQ(dev::CameraSimulator::runningCaptures(), 0) << "the reader stops when the scan screen leaves";

    // Scanning a second time also shows that the camera starts again after it was stopped.
    ASSERT_TRUE(driver.tap("扫码")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    dev::CameraSimulator::pushFrame(cameraFrame("P7#N42#1250"));
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
    auto payment = std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
    ASSERT_TRUE(payment) << driver.screenText();
    const auto request = last("RequestOrder");
    ASSERT_TRUE(request);
    // The third part of the code is already in fen and is sent unchanged, and the middle part
    // becomes orderDesc.
    EXPECT_EQ(request->field("orderAmt"), "1250");
    EXPECT_EQ(request->field("merchantId"), "0004000005");
    EXPECT_EQ(request->field("orderDesc"), "N42");
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->payTypeDics,
              (fnd::Dictionary{{"0000001", "账户支付"}, {"0000000", "刷卡支付"}}));
}

// Follows one form through its outcomes: no number, an unknown number, a refused request, a
// malformed order and at last a good one. The enquiry counts 1, 2 and 3 tie each answer to its own
// tap.
TEST_F(PaymentEntry, AnOrderNumberIsEnquiredAndBecomesTheOrder) {
    NEEDS_VIRTUAL_TIME();
    auto form = open<NumberPayViewController>("NumberPayViewController");
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    EXPECT_EQ(message(), "请输入订单号");
    EXPECT_EQ(sent("EnquiryOrder"), 0u);

    ASSERT_TRUE(driver.type(form->numberTxt, "999999")) << driver.lastError();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 1 && !overlayTexts().empty() && overlayTexts().back() != "正在查询,请稍候..."; }));
    EXPECT_EQ(message(), "订单不存在");

    // A refusal of the request itself is shown too; a malformed order changes nothing.
    backend->script("EnquiryOrder", sim::ScriptedReply::of(sim::BackendReply::failure("EnquiryOrder", "0066", "会话已失效")));
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 2 && !overlayTexts().empty() && overlayTexts().back() != "正在查询,请稍候..."; }));
    EXPECT_EQ(message(), "会话已失效");
    // A reply that succeeds but cannot be used: the merchant is a list instead of a text, and the
    // amount "12x" is no number.
    sim::BackendReply odd = sim::BackendReply::success("EnquiryOrder");
    odd.jsonData(fnd::Value{{"result", {{"resultCode", "0000"}}},
                            {"resultBean", {{"merchantId", fnd::Value(fnd::Array{})}, {"orderAmt", "12x"}}}});
    backend->script("EnquiryOrder", sim::ScriptedReply::of(odd));
    const OrderFields before = currentOrder();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    // No message is expected here, so the wait is for the overlays to be gone and not for a new
    // one.
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 3 && overlayTexts().empty(); }));
    EXPECT_EQ(currentOrder(), before);
    EXPECT_EQ(navigation->topViewController(), form);
    // The scripts are removed so that the simulator answers the next enquiry from its own demo
    // order.
    backend->clearScripts();

    ASSERT_TRUE(driver.clear(form->numberTxt)) << driver.lastError();
    ASSERT_TRUE(driver.type(form->numberTxt, sim::kDemoOrderId)) << driver.lastError();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), sim::kDemoOrderId);
    EXPECT_EQ(last("EnquiryOrder")->field("mobileNo"), kMobileNo);
    // The trade's name is the one the back end gives the order's merchant.
    EXPECT_EQ(currentOrder(), (OrderFields{1, "0000000002", sim::kDemoShopName, kMobileNo, "0000000001", 1250,
                                           sim::kDemoOrderId, "演示订单", false,
                                           fnd::Dictionary{{"0000001", "账户支付"}, {"0000000", "刷卡支付"}}}));
    EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController()));
}

// An order number paid once is not paid again: the payment order registered for it is paid, and the same
// number typed again is refused as paid, with nothing registered.
TEST_F(PaymentEntry, AnOrderNumberPaidOnceIsRefusedAsPaidTheNextTime) {
    NEEDS_VIRTUAL_TIME();
    auto form = open<NumberPayViewController>("NumberPayViewController");
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver.type(form->numberTxt, sim::kDemoOrderId)) << driver.lastError();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
    // Exactly one registration so far; the same count at the end proves that the second attempt
    // added none.
    ASSERT_EQ(sent("RequestOrder"), 1u);
    // Paying by number registers a new order with a number of its own. Its orderDesc carries the
    // number that was typed, and through it the later enquiry can tell that the first order has
    // been paid.
    const std::string paymentOrder = ModelQmOrder::shareModelOrder()->orderId();
    ASSERT_NE(paymentOrder, sim::kDemoOrderId);
    auto paid = backend->order(paymentOrder);
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->orderDesc, sim::kDemoOrderId);
    // The charge of the payment order goes through, as a card or the balance would pay it.
    paid->status = "paid";
    // Puts the new status into the back end without going through a card or account payment.
    ASSERT_TRUE(backend->updateOrder(*paid));

    // Goes back to the same form and clears the order, so the second attempt can rely only on what
    // the back end knows.
    navigation->popToViewController(form, false);
    ModelQmOrder::clearOrder();
    fnd::World::current()->runUntilIdle();
    enquireNumber(*form, sim::kDemoOrderId);
    EXPECT_EQ(message(), "订单已支付");
    EXPECT_EQ(sent("RequestOrder"), 1u);
    EXPECT_EQ(navigation->topViewController(), form);
}

TEST(OrderNumberDescription, AFullCardNumberIsThirteenDigitsOrMoreInARun) {
    struct Case {
        const char* text;
        bool holds;
    };
    // A single space or hyphen does not break a run, so "6222-0200-0000-0" counts as thirteen
    // digits. Two spaces do: "6222  0200 0000 0000" falls into runs of four and twelve. Telephone
    // numbers of eleven digits and order numbers of twelve stay below the limit.
    const Case kCases[] = {
        {"6222020000000000", true},          {"卡号6217001234567890123尾", true}, {"6222 0200 0000 0000", true},
        {"6222-0200-0000-0", true},          {"演示订单", false},                 {"13800138000", false},
        {"202600001250", false},             {"2026-12-14 10:00", false},           {"订单 13800138000", false},
        {"6222  0200 0000 0000", false},     {"", false},
    };
    for (const Case& c : kCases) EXPECT_EQ(NumberPayViewController::holdsCardNumber(c.text), c.holds) << c.text;
}

// An order found by its number is an outside order: the order of a business that sells on pages of its own
// is refused with nothing registered, another user's order is not found, and a description that holds a full
// card number does not go back to the back end.
TEST_F(PaymentEntry, AnOrderNumberObeysTheOutsideListAndSendsNoCardNumberBack) {
    NEEDS_VIRTUAL_TIME();
    auto form = open<NumberPayViewController>("NumberPayViewController");
    ASSERT_TRUE(form);
    auto enquire = [&](const std::string& number) { enquireNumber(*form, number); };
    // An unpaid order numbered 900, matching the number the test asks for, so that neither its
    // state nor its number can be the reason for a refusal.
    auto found = [](const char* merchantId, const char* description) {
        sim::BackendReply reply = sim::BackendReply::success("EnquiryOrder");
        reply.jsonData(fnd::Value{{"result", {{"resultCode", "0000"}}},
                                  {"resultBean", {{"merchantId", merchantId}, {"productId", "0000000001"},
                                                  {"orderAmt", "100"}, {"orderId", "900"}, {"orderDesc", description},
                                                  {"orderStatus", "0"}}}});
        return sim::ScriptedReply::of(reply);
    };
    // The wealth products' order, named as a coffee, with a card number as its description.
    backend->script("EnquiryOrder", found("0014000004", "星巴克咖啡 6222020000000000"));
    // The friendly name in the description must not help: the refusal goes by the merchant number.
    enquire("900");
    EXPECT_EQ(message(), road::kMerchantRefused);
    backend->clearScripts();

    sim::SimulatedOrder theirs;
    // The order belongs to the other user while the enquiry is made for the signed-in number, so
    // it is answered as if it did not exist.
    theirs.mobileNo = kPayee;
    theirs.merchantId = sim::kDemoShopMerchantId;
    theirs.productId = "0000000001";
    theirs.amount = 100;
    enquire(backend->addOrder(theirs));
    EXPECT_EQ(message(), "订单不存在");
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), form);

    // The shop's order whose description holds a card number: paid, the description not sent.
    backend->script("EnquiryOrder", found(sim::kDemoShopMerchantId, "卡号 6222 0200 0000 0000"));
    ASSERT_TRUE(driver.clear(form->numberTxt)) << driver.lastError();
    ASSERT_TRUE(driver.type(form->numberTxt, "900")) << driver.lastError();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
    const auto request = last("RequestOrder");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->field("merchantId"), sim::kDemoShopMerchantId);
    // The description holds sixteen digits in single-spaced groups, so the order number "900" is
    // sent in its place and the remark stays empty.
    EXPECT_EQ(request->field("orderDesc"), "900");
    EXPECT_EQ(request->field("orderRemark"), "");
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->merchantName, sim::kDemoShopName);
}

// Only an order the back end says is unpaid is paid by its number: a paid one, one in any other state, one
// whose state is not told and a reply about another order are refused, each saying why, and nothing is
// registered.
TEST_F(PaymentEntry, AnOrderNumberIsPaidOnlyWhenTheBackEndSaysItIsUnpaid) {
    NEEDS_VIRTUAL_TIME();
    auto form = open<NumberPayViewController>("NumberPayViewController");
    ASSERT_TRUE(form);
    auto enquire = [&](const std::string& number) { enquireNumber(*form, number); };
    // The shop's order "900" of 1.00 yuan, in the state given (none: the state left out).
    auto stated = [](const char* orderId, const char* state) {
        fnd::Dictionary bean{{"merchantId", fnd::Value(sim::kDemoShopMerchantId)}, {"productId", fnd::Value("0000000001")},
                             {"orderAmt", fnd::Value("100")}, {"orderId", fnd::Value(orderId)},
                             {"orderDesc", fnd::Value("演示订单")}};
        // A null state leaves the field out of the reply, while "" sends it empty. Both must be
        // refused, but they reach the form in different ways.
        if (state) bean.set("orderStatus", fnd::Value(state));
        sim::BackendReply reply = sim::BackendReply::success("EnquiryOrder");
        reply.jsonData(fnd::Value{{"result", {{"resultCode", "0000"}}}, {"resultBean", fnd::Value(std::move(bean))}});
        return sim::ScriptedReply::of(reply);
    };
    struct Case {
        const char* orderId;
        const char* state;
        const char* message;
    };
    // "1" is the one state reported as paid; "2", an empty state and a missing one share the
    // general refusal. In the last row the state is unpaid, but the reply names order 901 although
    // 900 was asked for.
    const Case kCases[] = {
        {"900", "1", "订单已支付"},
        {"900", "2", "订单状态异常，无法支付"},
        {"900", "", "订单状态异常，无法支付"},
        {"900", nullptr, "订单状态异常，无法支付"},
        {"901", "0", "订单状态异常，无法支付"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.orderId) + " / " + (c.state ? c.state : "none"));
        backend->script("EnquiryOrder", stated(c.orderId, c.state));
        enquire("900");
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(navigation->topViewController(), form);
        // Drops the scripted reply, so the next case, or the simulator's own order after the loop,
        // is not answered with it.
        backend->clearScripts();
    }
    // The simulator's own word: a paid order of the user is refused as paid.
    sim::SimulatedOrder paid;
    paid.orderId = "902";
    paid.mobileNo = kMobileNo;
    paid.merchantId = sim::kDemoShopMerchantId;
    paid.productId = "0000000001";
    paid.amount = 100;
    // The simulator's own status word must lead to the same refusal as the scripted state "1".
    paid.status = "paid";
    enquire(backend->addOrder(paid));
    EXPECT_EQ(message(), "订单已支付");
    // Covers the loop as well, since the count has been running from the start of the test.
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), form);

    // An unpaid one goes on to payment.
    backend->script("EnquiryOrder", stated("900", "0"));
    ASSERT_TRUE(driver.clear(form->numberTxt)) << driver.lastError();
    ASSERT_TRUE(driver.type(form->numberTxt, "900")) << driver.lastError();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
    EXPECT_EQ(last("RequestOrder")->field("orderDesc"), "900");
    EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController()));
}

// The text is read as decimal digits, not through a binary fraction: 0.29 times 100 falls just
// short of 29 in a double, and 1.115 is stored slightly below its value. Here they give 29 and
// 112. Signs, exponents and letters make the text no amount at all.
TEST(TransferAmount, ReadAsAnExactDecimalRoundedOnceToTheFen) {
    struct Case {
        const char* text;
        std::optional<int64_t> fen;
    };
    // An empty result means the text is no amount, whereas "0" is a number worth nothing.
    // "21474836.47" is the largest sum a 32-bit order amount holds, and one fen more is still read
    // correctly because the result has 64 bits.
    const Case kCases[] = {
        {"0.29", 29},     {"1.115", 112},  {"12.345", 1235}, {"100", 10000},     {"￥12.50元", 1250},
        {"12.5", 1250},   {".5", 50},      {"0", 0},         {"", std::nullopt}, {"1.2.3", std::nullopt},
        {"12a", std::nullopt}, {"-5", std::nullopt}, {"1e3", std::nullopt}, {"21474836.47", 2147483647},
        {"21474836.48", 2147483648},  // refused when submitted: beyond what an order carries
    };
    for (const auto& c : kCases) EXPECT_EQ(SuperTransViewController::amountFen(c.text), c.fen) << c.text;
    EXPECT_EQ(SuperTransViewController::yuanText(112), "1.12");
    // Groups of four digits with no space after the last one.
    EXPECT_EQ(SuperTransViewController::perForthAddWhiteSpace2("6222020000000000"), "6222 0200 0000 0000");
}

// Works the transfer forms by the titles of their rows, since the three kinds of transfer show
// different rows in the same screen. fill() enters one row, submit() presses the confirming row,
// and refusal() reads and closes the alert that follows.
class Transfers : public PaymentEntry {
protected:
    std::shared_ptr<ui::TextView> editor(const std::string& title) {
        return std::dynamic_pointer_cast<ui::TextView>(driver.findField(title));
    }
    void fill(const std::string& title, const std::string& text) {
        auto e = editor(title);
        ASSERT_TRUE(e) << title << "\n" << driver.screenText();
        ASSERT_TRUE(driver.clear(e)) << driver.lastError();
        ASSERT_TRUE(driver.type(e, text)) << driver.lastError();
        // Ending the edit is what makes the form format or clear the entry, so the text must not
        // be compared before this.
        e->resignFirstResponder();
        fnd::World::current()->runUntilIdle();
    }
    void submit() {
        ASSERT_TRUE(driver.selectRow("确 定")) << driver.lastError();
        fnd::World::current()->runUntilIdle();
    }
    // Returns the alert's text and closes it. Should the confirmation turn up where a refusal was
    // expected, it is cancelled, so no order is written and the returned text makes the comparison
    // fail.
    std::string refusal() {
        const std::string text = alert();
        if (!text.empty()) { EXPECT_TRUE(driver.pressAlertButton(text.starts_with("提示/") ? "知道了" : "取消")); }
        return text;
    }
};

// Walks one form from empty to a registered order, correcting one entry at a time. Missing entries
// are reported before wrong ones, so the letter in the card number is not mentioned until an
// amount is there.
TEST_F(Transfers, ATMTransferChecksConfirmsAndWritesItsOrder) {
    NEEDS_VIRTUAL_TIME();
    // The entry's transType picks the kind of transfer: "1" gives this short form without any
    // names.
    auto screen = open<SuperTransViewController>("SuperTransViewController", fnd::Value{{"transType", "1"}});
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "ATM转账");
    std::vector<std::string> rows;
    for (const auto& row : driver.rows()) rows.push_back(row.text);
    EXPECT_EQ(rows, (std::vector<std::string>{"收款人卡号", "收款人卡号(确认)", "转账金额", "确 定"}));
    const std::string card = "6222020000000000";
    submit();
    EXPECT_EQ(refusal(), "提示/请输入收款人卡号");
    // Sixteen characters of which the last is a letter, so the length is in order and the digit
    // check has to find it.
    fill("收款人卡号", "622202000000000A");
    fill("收款人卡号(确认)", card);
    submit();
    EXPECT_EQ(refusal(), "提示/请输入转账金额");
    fill("转账金额", "0");  // worth nothing: cleared, still to be entered
    EXPECT_EQ(editor("转账金额")->text(), "");
    submit();
    EXPECT_EQ(refusal(), "提示/请输入转账金额");
    fill("转账金额", "-5");  // no amount: cleared too
    EXPECT_EQ(editor("转账金额")->text(), "");
    submit();
    EXPECT_EQ(refusal(), "提示/请输入转账金额");
    fill("转账金额", "5");
    submit();
    EXPECT_EQ(refusal(), "提示/银行卡号只能输入数字");
    for (const char* number : {"62220200000", "62220200000000000000"}) {  // 11 and 20 digits
        // Both rows get the same number, so the length is refused and not a mismatch.
        fill("收款人卡号", number);
        fill("收款人卡号(确认)", number);
        submit();
        EXPECT_EQ(refusal(), std::string("提示/") + SuperTransViewController::kBadCardNumber) << number;
    }
    fill("收款人卡号(确认)", card);
    // Differs from the confirmation row in its last digit alone.
    fill("收款人卡号", "6222020000000001");
    submit();
    EXPECT_EQ(refusal(), "提示/两次输入的银行卡号不一致");
    fill("收款人卡号", card);
    EXPECT_EQ(editor("收款人卡号")->text(), "6222 0200 0000 0000") << "grouped as typed";
    // This is 2147483648 fen, one above the largest 32-bit amount. The field accepts it, and the
    // refusal comes on submitting.
    fill("转账金额", "21474836.48");  // beyond an order's amount
    submit();
    EXPECT_EQ(refusal(), "提示/订单金额有误");
    fill("转账金额", "100");
    EXPECT_EQ(editor("转账金额")->text(), "￥100.00元");
    // content() gives the value behind the row, in fen for the amount, while the field shows it as
    // yuan with its signs.
    EXPECT_EQ(screen->content("转账金额"), "10000");
    // Leaving the amount again as shown keeps it.
    ASSERT_TRUE(driver.tap(editor("转账金额"))) << driver.lastError();
    editor("转账金额")->resignFirstResponder();
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(screen->content("转账金额"), "10000");

    submit();
    // The card number is shown without its grouping spaces, in the form in which the order carries
    // it.
    EXPECT_EQ(alert(), "友情提醒/您确定向银行卡卡号为：【6222020000000000】转账【￥100.00元】吗？");
    const OrderFields untouched = currentOrder();
    ASSERT_TRUE(driver.pressAlertButton("取消"));
    EXPECT_EQ(currentOrder(), untouched);
    submit();
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // The remark joins five parts with ",". This form asks for none of them, so just the four
    // commas remain.
    EXPECT_EQ(currentOrder(), (OrderFields{1, "0007000002", "ATM转账", kMobileNo, "0000000000", 10000, card, ",,,,", false,
                                           fnd::Dictionary{{"0000000", "刷卡支付"}}}));
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
    EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController()));
    // The payee's card number travels encrypted.
    const auto registration = last("RequestOrder");
    ASSERT_TRUE(registration);
    // Looks at how the field arrived, while the next line compares its value.
    EXPECT_TRUE(registration->arrivedEncrypted("orderDesc"));
    EXPECT_EQ(registration->field("orderDesc"), card);
}

// The stored value and the shown text have to come from the same rounding: 1.115 becomes 112 fen,
// and ￥1.12元 is written from those 112.
TEST_F(Transfers, AnAmountIsRoundedOnceAndShownFromTheFen) {
    auto screen = open<SuperTransViewController>("SuperTransViewController", fnd::Value{{"transType", "1"}});
    ASSERT_TRUE(screen);
    fill("转账金额", "1.115");
    EXPECT_EQ(screen->content("转账金额"), "112");
    EXPECT_EQ(editor("转账金额")->text(), "￥1.12元");
}

// Follows a payee card from the reader into the form, then an identity number of the wrong length,
// and ends with the order's remark, which carries three people's details in fixed places.
TEST_F(Transfers, ExpressTransferReadsThePayeeCardAndChecksTheIdentity) {
    NEEDS_VIRTUAL_TIME();
    plugReader(kPOSTypeDefault, CardInfo{"FF00", std::nullopt});
    // A card number of nineteen digits, so the last group on screen holds three digits instead of
    // four.
    fake->cardNo = "6222021234567890123";
    auto screen = open<SuperTransViewController>("SuperTransViewController", fnd::Value{{"transType", "0"}});
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "极速转账");
    EXPECT_EQ(screen->listArray.size(), 6u);
    auto swipe = std::dynamic_pointer_cast<ui::Button>(driver.findByLabel("刷卡读取卡号"));
    ASSERT_TRUE(swipe);
    ASSERT_TRUE(driver.tap(swipe)) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController())) << driver.screenText();
    // Gives the swipe screen time to finish its reading; it then leaves on its own and the form is
    // on top again.
    advance(2);
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == screen; }));
    EXPECT_EQ(alert(), "");
    EXPECT_EQ(screen->cardNo, "6222021234567890123");
    EXPECT_EQ(screen->content("收款人卡号"), "6222021234567890123");
    // One reading fills both card rows, as there is no typing error to guard against.
    EXPECT_EQ(screen->content("收款人卡号(确认)"), "6222021234567890123");
    EXPECT_EQ(editor("收款人卡号")->text(), "6222 0212 3456 7890 123");
    EXPECT_EQ(editor("收款人卡号(确认)")->text(), "6222 0212 3456 7890 123");

    fill("转出卡持卡人姓名", "张三");
    // Sixteen characters, which is refused; the same number written out to eighteen is accepted
    // below.
    fill("转出卡持卡人身份证号", "1101011990010112");
    fill("收款人姓名", "李四");
    fill("转账金额", "12.5");
    submit();
    EXPECT_EQ(refusal(), "提示/请输入正确的身份证号");
    fill("转出卡持卡人身份证号", "110101199001011234");
    submit();
    EXPECT_EQ(alert(), "友情提醒/您确定向银行卡卡号为：【6222021234567890123】的【李四】转账【￥12.50元】吗？");
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // The payee's name is the first part of the remark, the payer's identity number the sixth and
    // the payer's name the seventh. The four parts in between stay empty but keep their commas, as
    // the places depend on them.
    EXPECT_EQ(currentOrder(), (OrderFields{1, "0002000005", "极速转账", kMobileNo, "0000000002", 1250, "6222021234567890123",
                                           "李四,,,,,110101199001011234,张三", false, fnd::Dictionary{{"0000000", "刷卡支付"}}}));
}

// This kind is named like the express transfer but has its own merchant number, and it asks for
// the payee's name without the payer's identity.
TEST_F(Transfers, TheThirdTransferNamesThePayee) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open<SuperTransViewController>("SuperTransViewController", fnd::Value{{"transType", "2"}});
    ASSERT_TRUE(screen);
    // A comma in the name would push the following parts of the remark along by one, so it is
    // refused and not sent on.
    fill("收款人姓名", "李,四");  // the "," that joins the remark
    fill("收款人卡号", "6222020000000000");
    fill("收款人卡号(确认)", "6222020000000000");
    fill("转账金额", "0.29");
    submit();
    EXPECT_EQ(refusal(), "提示/收款人姓名不能含有“,”");
    fill("收款人姓名", "李四");
    submit();
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // Five parts again, with only the first filled. The amount "0.29" arrives as 29 fen.
    EXPECT_EQ(currentOrder(), (OrderFields{1, "0003000008", "极速转账", kMobileNo, "0000000000", 29, "6222020000000000",
                                           "李四,,,,", false, fnd::Dictionary{{"0000000", "刷卡支付"}}}));
}

// "大额收款": amount, then reason; the reason is picked, never typed.
TEST_F(PaymentEntry, LargeCollectionWritesASignedCardOrder) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open<LargeGatherViewController>("LargeGatherViewController");
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "大额收款");
    // The money goes to the signed-in user, whose number is also the order's orderDesc below.
    EXPECT_EQ(screen->accountLabel->text(), kMobileNo);
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    EXPECT_EQ(message(), "请输入正确的金额!");
    type(screen->moneyTextField, "6000");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    EXPECT_EQ(message(), "请输入收款理由！");
    // Tapping the reason opens the picker, and the field must not take the focus, or the keyboard
    // would allow free text.
    ASSERT_TRUE(driver.tap(screen->reasonTextField)) << driver.lastError();
    EXPECT_FALSE(screen->reasonTextField->isFirstResponder());
    ASSERT_TRUE(driver.pick("还款")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    EXPECT_EQ(screen->reasonTextField->text(), "还款");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    // There is no confirmation on this screen: the tap on "下一步" writes the order at once. 6000
    // yuan are 600000 fen, and the picked reason is the remark.
    EXPECT_EQ(currentOrder(), (OrderFields{1, "0002000002", "大额收款", kMobileNo, "0000000003", 600000, kMobileNo, "还款",
                                           true, fnd::Dictionary{{"0000000", "刷卡支付"}}}));
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
}

// The collection's typed amount is charged as the field shows it once editing ends; what no order can charge
// is refused before any request.
TEST_F(PaymentEntry, LargeCollectionChargesTheAmountAsShown) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open<LargeGatherViewController>("LargeGatherViewController");
    ASSERT_TRUE(screen);
    // The reason is picked once and stays, because each accepted case comes back to this same
    // screen.
    ASSERT_TRUE(driver.tap(screen->reasonTextField)) << driver.lastError();
    ASSERT_TRUE(driver.pick("还款")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    struct Case {
        const char* typed;
        const char* shown;
        const char* orderAmt;  // empty: refused with "请输入正确的金额!"
    };
    // Halves of a fen go up: 1.125 gives 113, and 0.005 gives 1 and not 0. Texts that are no
    // amount, and zero, leave the field empty when the edit ends, so they are refused like a
    // missing entry.
    const Case kCases[] = {
        {"1.115", "￥1.12", "112"}, {"1.125", "￥1.13", "113"},  {"0.015", "￥0.02", "2"},  {"0.005", "￥0.01", "1"},
        {"1.999", "￥2.00", "200"}, {"0.01", "￥0.01", "1"},      {"1.10", "￥1.10", "110"}, {"12.30", "￥12.30", "1230"},
        {"0.1", "￥0.10", "10"},    {"99999.99", "￥99999.99", "9999999"},
        {"-5", "", ""},            {"12abc", "", ""},            {"1e3", "", ""},          {"0", "", ""},
        {"", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        type(screen->moneyTextField, c.typed);
        // Closing the keyboard ends the edit and rewrites the field. The comparison after it is
        // with the text the user sees just before paying.
        driver.dismissKeyboard();
        EXPECT_EQ(screen->moneyTextField->text(), c.shown);
        const size_t before = sent("RequestOrder");
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        if (*c.orderAmt) {
            ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") > before; }));
            EXPECT_EQ(last("RequestOrder")->field("orderAmt"), c.orderAmt);
            // The payment screen must have settled before going back, otherwise its overlays would
            // run into the next case.
            ASSERT_TRUE(waitFor([&] {
                return std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController()) &&
                       overlayTexts().empty();
            }));
            ASSERT_TRUE(driver.goBack()) << driver.lastError();
            advance(1);
            // An assertion and not an expectation: the remaining cases would type into a screen
            // that is not on top.
            ASSERT_EQ(navigation->topViewController(), screen);
        } else {
            EXPECT_EQ(message(), "请输入正确的金额!");
            // Equal to the count taken before the tap, so the refusal came before any order
            // request went out.
            EXPECT_EQ(sent("RequestOrder"), before);
        }
    }
}

// Face to face end to end: the payee's name, the order, the card, the PIN, the signature, "交易成功".
TEST_F(PaymentEntry, FaceToFacePaysByCardWithPinAndSignature) {
    NEEDS_VIRTUAL_TIME();
    locate();
    // The card brings no PIN of its own, so the payment asks for it on the phone.
    plugReader(kPOSTypeDefault, CardInfo{"FF0011223344556677", std::nullopt});
    auto screen = open<PaymentViewController>("PaymentViewController");
    ASSERT_TRUE(screen);
    type(screen->recvPhoneTxt, kPayee);
    type(screen->recvPhoneTxt2, kPayee);
    type(screen->moneyTxt, "8.8");
    lookups();
    EXPECT_EQ(screen->receiveName->text(), kPayeeName);
    // Lets the messages raised while filling the form run out before the purpose is picked.
    advance(3);
    pick("选择用途", "购物消费");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > 0 && overlayTexts().empty(); }));
    auto payment = std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
    ASSERT_TRUE(payment) << driver.screenText();
    EXPECT_EQ(last("RequestOrder")->field("merchantId"), "0002000002");
    EXPECT_TRUE(driver.isVisible("刷卡支付"));
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    advance(1);
    typePhonePin("123456");
    // Face-to-face orders need a signature, so the charge is complete only after this step.
    sign();
    // The order is this screen's alone (no earlier order's return screen rides on it): its receipt follows.
    approvedOnTheReceipt();
    // The typed "8.8" is charged as 880 fen, checked in the card payment itself and not in the
    // order's registration.
    EXPECT_EQ(last("DravikCardPay")->field("orderAmt"), "880");
}

}  // namespace
