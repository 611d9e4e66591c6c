// The withdrawal road against the simulator: the user-information form on both roads, the amount screen's
// ordered checks and fee, the confirmation with its code buttons and the cash-out.
#include <gtest/gtest.h>

#include "accounts/UploadPhotoViewController.h"
#include "accounts/WithProtocolViewController.h"
#include "common/OEM.h"
#include "features/banking/tests/BankingWorld.h"
#include "features/banking/withdraw/WithdrawCardAddViewController.h"
#include "features/banking/withdraw/WithdrawCardTableViewController.h"
#include "features/banking/withdraw/WithdrawNextViewController.h"
#include "features/banking/withdraw/WithdrawUserInfoViewController.h"
#include "features/banking/withdraw/WithdrawViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "protocol/ModelTradeControl.h"
#include "sim/backend/BackendReply.h"

namespace {

// The demo user's first withdrawal card, as the card list hands it on.
const fnd::Value kCard{{"cardIdx", "101"},        {"accountNo", "6222020200112233445"}, {"bankId", "0102"},
                       {"bankName", "中国工商银行"}, {"bankProvince", "上海"},            {"bankCity", "上海市"},
                       {"remark", ""}};

class Withdraw : public BankingWorld {
protected:
    Withdraw() { afterReply = 0.1; }
    // Waits for the reply's message, alone on screen, then lets its time run out.
    void awaitMessage(const std::string& text) {
        // The comparison is with a list of one, so a second overlay keeps the wait from ending.
        // EXPECT lets the time below run on even when the message never came.
        EXPECT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{text}; }))
            << text << "\n" << driver.screenText();
        advance(3);
    }
    // Status "1" marks the request named by the key as switched off, and the reason is the text
    // the user sees. The table is reached through a static call, not through a screen, so
    // expectSwitchReason empties it afterwards.
    void switchOff(const std::string& key) {
        ModelTradeControl::setModelTradeControlData(
            fnd::Dictionary{{key, fnd::Value{{"status", "1"}, {"reason", "业务暂停"}}}});
    }
    // Closes a switchOff: it checks the alert, dismisses it and clears the table. The requests of
    // the following steps would otherwise still be stopped.
    void expectSwitchReason() {
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/业务暂停"});
        // Pressing the first button by its own title works whatever the button is called.
        for (const auto& alert : driver.alerts()) ASSERT_TRUE(driver.pressAlertButton(alert->buttonTitles().front()));
        ModelTradeControl::setModelTradeControlData({});
    }
    // Both balances are text in fen: "10000" is shown as ¥100.00. The first is for a normal
    // withdrawal, the second for a fast one.
    static sim::BackendReply enquiry(const char* cash, const char* fast) {
        sim::BackendReply reply = sim::BackendReply::success("DravikAcctEnquiry", "查询成功");
        reply.field("cashAvailableAmt", cash).field("fastCashDay", fast);
        return reply;
    }
    // Replaces what the field holds. An empty text just leaves it cleared, which is how the tables
    // of cases below enter a missing value.
    void fill(const std::string& prompt, const std::string& text) {
        ASSERT_TRUE(driver.clear(prompt)) << driver.lastError() << driver.screenText();
        if (!text.empty()) { ASSERT_TRUE(driver.type(prompt, text)) << driver.lastError(); }
        driver.dismissKeyboard();
        driver.settle();
    }
    // The amount screen for the demo card, pushed as the card list pushes it, once its balance arrived.
    std::shared_ptr<WithdrawViewController> openAmount() {
        auto screen = std::dynamic_pointer_cast<WithdrawViewController>(
            ui::LayoutRegistry::createScreen("WithdrawViewController"));
        EXPECT_TRUE(screen);
        // ASSERT cannot be used in a function returning a value, so a failed creation is handed on
        // as null for the caller to assert.
        if (!screen) return nullptr;
        // The card is handed over by selector name and before the push, since the screen shows it
        // and asks for the balance once pushed.
        fnd::Registry::call(*screen, "setBankcard:", {kCard});
        // Counted before the push, because the push itself sends the enquiry. Counted afterwards,
        // the wait would be for a further request that does not come.
        const size_t before = sent("DravikAcctEnquiry");
        navigation->pushViewController(screen, false);
        driver.settle();
        answered("DravikAcctEnquiry", before);
        return screen;
    }
    // Tapping the label brings up a picker; the choice takes effect with 确定. The pauses let the
    // picker come and go.
    void chooseCashType(const char* text) {
        ASSERT_TRUE(driver.tap(driver.findByLabel(WithdrawViewController::kCashTypeLabel))) << driver.lastError();
        advance(1);
        ASSERT_TRUE(driver.pick(text)) << driver.lastError() << driver.screenText();
        ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
        advance(1);
    }
    void next() {
        ASSERT_TRUE(driver.tap(WithdrawViewController::kNext)) << driver.lastError();
        driver.settle();
    }
    // The confirmation on top once pushed.
    std::shared_ptr<WithdrawNextViewController> confirmation() {
        // Waiting for the overlays to go as well keeps a leftover of the fee request from being
        // taken for a message of the confirmation.
        EXPECT_TRUE(waitFor([&] { return top<WithdrawNextViewController>() != nullptr && driver.overlays().empty(); }))
            << driver.screenText();
        advance(1);
        return top<WithdrawNextViewController>();
    }
    // Works for the text-message and the voice button alike. The count is taken before the tap so
    // that an earlier code request does not satisfy the wait.
    void requestCode(const std::shared_ptr<ZkButtonSMS>& place) {
        const size_t codes = sent("GetMobileMac");
        ASSERT_TRUE(driver.tap(place->button())) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return sent("GetMobileMac") > codes && driver.overlays().empty(); }))
            << driver.screenText();
        advance(2.5);  // the "发送成功" overlay
    }
    // A first-time user: no legal identity on the server nor in the session.
    void unverified() {
        // This is a copy of the stored user, so the changes reach the simulator only through
        // addUser.
        auto user = *backend->user(kMobileNo);
        user.realName.clear();
        user.authenFlag = "0";
        backend->addUser(user);
        // The session keeps its own copy of the identity. Clearing the server's alone would leave
        // the app with a name from login.
        ModelUserInfo::setValueOfUserInfo(fnd::Value("0"), "authenFlag");
        ModelUserInfo::setValueOfUserInfo(fnd::Value(""), "realName");
    }
    void fillForm(const std::string& name, const std::string& number, const std::string& email) {
        fill(WithdrawUserInfoViewController::kNamePrompt, name);
        fill(WithdrawUserInfoViewController::kNumberPrompt, number);
        fill(WithdrawUserInfoViewController::kEmailPrompt, email);
    }
};

TEST_F(Withdraw, WithANameOnRecordTheFormIsNeverShownAndGivesWayToTheListAfterFourTenthsOfASecond) {
    auto form = std::dynamic_pointer_cast<WithdrawUserInfoViewController>(
        ui::LayoutRegistry::createScreen("WithdrawUserInfoViewController"));
    ASSERT_TRUE(form);
    ModelUserInfo::setValueOfUserInfo(fnd::Value(""), "realName");  // the reply's name is stored on arrival
    navigation->pushViewController(form, false);
    driver.settle();
    // Hidden before the reply is in: the form must not flash up for a user who turns out not to
    // need it.
    EXPECT_TRUE(form->mainScrl->isHidden());
    // The session's name was blanked above, so this can come true only through the reply.
    ASSERT_TRUE(waitFor([&] { return ModelUserInfo::valueOfUserInfoDicForKey("realName").stringValue() == "测试用户"; }));
    EXPECT_TRUE(expectRequest("QueryUserCash", {{"mobileNo", kMobileNo}}));
    // The reply has been stored but the short delay is still running, so the form is on top,
    // hidden and without a message.
    EXPECT_EQ(top<WithdrawUserInfoViewController>(), form);
    EXPECT_TRUE(form->mainScrl->isHidden());
    EXPECT_TRUE(overlayTexts().empty());
    // Half a second outlasts the delay of 0.4 s.
    advance(0.5);
    EXPECT_TRUE(top<WithdrawCardTableViewController>()) << driver.screenText();
    // The centre and the list: the list took the form's place instead of being pushed over it.
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the form left the stack";
    // Back therefore leads straight to the centre and does not pass the hidden form again.
    ASSERT_TRUE(driver.goBack());
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre);
}

TEST_F(Withdraw, AReturningUserGoesFromTheTileThroughTheCardListToAFastCashOut) {
    ASSERT_TRUE(openTile("WithdrawUserInfoViewController"));
    ASSERT_TRUE(waitFor([&] { return top<WithdrawCardTableViewController>() != nullptr; })) << driver.screenText();
    auto list = top<WithdrawCardTableViewController>();
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the form gave way to the list";
    EXPECT_EQ(sent("QueryUserCash"), 1u);
    answered("GetBankCardList2", 0);

    // The two balances differ so that swapped labels, or a check against the wrong one, would
    // show.
    backend->script("DravikAcctEnquiry", sim::ScriptedReply::of(enquiry("10000", "5000")));
    // Counted before the row is selected, because opening the amount screen sends the enquiry.
    const size_t enquiries = sent("DravikAcctEnquiry");
    ASSERT_TRUE(driver.selectRow(list->tblView, ui::IndexPath{0, 0})) << driver.lastError();
    answered("DravikAcctEnquiry", enquiries);
    auto amount = top<WithdrawViewController>();
    ASSERT_TRUE(amount) << driver.screenText();
    EXPECT_TRUE(expectRequest("DravikAcctEnquiry", {{"merchantId", "0009000001"}, {"productId", "0000000001"},
                                                    {"mobileNo", kMobileNo}, {"acctType", "00"}, {"payTool", "02"},
                                                    {"queryFlag", "1"}}));
    EXPECT_EQ(amount->bankLabel->text(), "中国工商银行");
    EXPECT_EQ(amount->bankCityLabel->text(), "上海 上海市");
    // This mask is not the list's: it keeps the first nine and the last two digits and puts one
    // star for each of the eight between, so the 19 characters stay 19.
    EXPECT_EQ(amount->cardNoLabel->text(), "622202020********45");
    EXPECT_EQ(amount->nameLabel->text(), "测试用户");
    EXPECT_EQ(amount->availableMoneyLabel->text(), "¥100.00");
    EXPECT_EQ(amount->availableFastMoneyLabel->text(), "¥50.00");
    // Fast is the kind chosen from the start, so the amount below is measured against the fast
    // balance.
    EXPECT_EQ(amount->cashType->text(), WithdrawViewController::kFastText);

    // 50 yuan is exactly the fast balance of 5000 fen, so an amount equal to the balance has to
    // pass.
    fill(WithdrawViewController::kAmountPrompt, "50");
    next();
    answered("GetWithdrawalsFee", 0);
    // The amount leaves the screen in fen: the typed "50" becomes "5000".
    EXPECT_TRUE(expectRequest("GetWithdrawalsFee", {{"merchantId", "0009000001"}, {"productId", "0000000001"},
                                                    {"mobileNo", kMobileNo}, {"acctType", "00"}, {"payTool", "02"},
                                                    {"cashAmt", "5000"}}));
    auto confirm = confirmation();
    ASSERT_TRUE(confirm) << driver.screenText();
    EXPECT_EQ(driver.title(), "交易确认");
    EXPECT_FALSE(confirm->infoView->isHidden());
    // The top figure is the total, 50 yuan to receive plus a fee of 2.
    EXPECT_EQ(confirm->transAmtLabel->text(), "¥52.00");
    EXPECT_EQ(confirm->transFeeLabel->text(), "¥2.00");
    EXPECT_EQ(confirm->realReceiveAmtLabel->text(), "¥50.00");
    EXPECT_EQ(confirm->transName->text(), "手机号提款");
    EXPECT_EQ(confirm->dravikAccount->text(), kMobileNo);

    // A text-message code dims the voice button for the countdown.
    requestCode(confirm->smsButton);
    EXPECT_TRUE(expectRequest("GetMobileMac", {{"mobileNo", kMobileNo}, {"appType", "DravikAcctPay"}}));
    // A text-message code is asked for without content_type; the voice request is the one that
    // carries it, as "01".
    EXPECT_FALSE(last("GetMobileMac")->field("content_type"));
    EXPECT_FALSE(confirm->voiceButton->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(confirm->voiceButton->alpha(), 0.5);
    // requestCode has already let 2.5 s pass, so this stops some 2.5 s short of the end, and the 5
    // s below carry the clock past it.
    advance(SMSButton::kCountdownSeconds - 5);
    EXPECT_FALSE(confirm->voiceButton->isUserInteractionEnabled());
    advance(5);
    EXPECT_TRUE(confirm->voiceButton->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(confirm->voiceButton->alpha(), 1.0);

    fill(WithdrawNextViewController::kCodePrompt, kSmsCode);
    fill(WithdrawNextViewController::kPasswordPrompt, kAccountPassword);
    // Read just before the confirmation, so the difference further down comes from this cash-out
    // alone.
    const long long before = backend->user(kMobileNo)->balance;
    ASSERT_TRUE(driver.tap(WithdrawNextViewController::kConfirm)) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"提款申请已受理"}; }))
        << driver.screenText();
    // cardTag is the last four digits of the card number, and cashType "1" is the fast kind.
    EXPECT_TRUE(expectRequest("DravikCash", {{"mobileNo", kMobileNo}, {"cardIdx", "101"}, {"cardTag", "3445"},
                                             {"cashAmt", "5000"}, {"mobileMac", kSmsCode}, {"cashType", "1"}}));
    // Two separate points: the password travelled encrypted, and what the simulator reads from it
    // is the password typed.
    EXPECT_TRUE(last("DravikCash")->arrivedEncrypted("password")) << "a password block";
    EXPECT_EQ(last("DravikCash")->field("password"), kAccountPassword);
    // The balance falls by the cashAmt of 5000 fen; the fee of 200 shown on the confirmation is
    // not part of this difference.
    EXPECT_EQ(backend->user(kMobileNo)->balance, before - 5000);
    // With the second advanced below this makes 2.5 s: first inside the two seconds of the
    // message, then beyond them.
    advance(1.5);
    EXPECT_EQ(top<WithdrawNextViewController>(), confirm) << "the message stays 2 s";
    advance(1);
    // Success goes back to the centre in one step, past the confirmation, the amount screen and
    // the list.
    EXPECT_EQ(navigation->topViewController(), centre);
}

TEST_F(Withdraw, AFirstTimeUserFillsTheFormInOrderAndIsReplacedByTheList) {
    unverified();
    ASSERT_TRUE(openTile("WithdrawUserInfoViewController"));
    auto form = top<WithdrawUserInfoViewController>();
    ASSERT_TRUE(form);
    // The form appears only once the reply has shown that there is no name, so the request alone
    // is not enough to wait for.
    ASSERT_TRUE(waitFor([&] { return sent("QueryUserCash") == 1 && !form->mainScrl->isHidden(); }));
    EXPECT_TRUE(overlayTexts().empty()) << "no message";
    // Longer than the 0.4 s after which a form with a name on record gives way, so this form is
    // shown to stay.
    advance(0.6);
    EXPECT_FALSE(form->mainScrl->isHidden());
    EXPECT_DOUBLE_EQ(form->mainScrl->alpha(), 1.0);
    EXPECT_EQ(driver.title(), "提款到银行账户");
    EXPECT_TRUE(form->realNameTxt->isEnabled());
    // Submit and locked are alternatives: a user not yet verified sees the first, and the identity
    // test ends with the second.
    EXPECT_TRUE(driver.isVisible(WithdrawUserInfoViewController::kSubmit));
    EXPECT_FALSE(driver.isVisible(WithdrawUserInfoViewController::kLocked));

    // Each row spoils one field and leaves the other two valid, which ties the message to that
    // field. The numbers of 17 and 19 characters stand on either side of the required 18.
    struct Case {
        const char* name;
        const char* number;
        const char* email;
        const char* message;
    } kCases[] = {
        {"", "110101199001011234", "li@example.com", "请输入真实姓名"},
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一", "110101199001011234", "li@example.com",
         "请输入正确的姓名"},  // 31 characters: a name is at most 30
        {"李四", "", "li@example.com", "请输入身份证号码"},
        {"李四", "11010119900101123", "li@example.com", "用户证件号码错误"},
        {"李四", "1101011990010112345", "li@example.com", "用户证件号码错误"},
        {"李四", "110101199001011234", "", "请输入常用邮箱"},
        {"李四", "110101199001011234", "li.example.com", "请填写正确的邮箱"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.message);
        // All three fields are written again for each row, so nothing is left over from the row
        // before.
        fillForm(c.name, c.number, c.email);
        ASSERT_TRUE(driver.tap(WithdrawUserInfoViewController::kSubmit)) << driver.lastError();
        driver.settle();
        expectMessage(c.message);
    }
    // Not one of the refused entries reached the server.
    EXPECT_EQ(sent("UserUpdateInfo"), 0u);

    // 18 characters of any kind pass; the tick is not asked for and nothing is trimmed.
    fillForm("李四 ", "11010119900101123X", "li@example.com");
    EXPECT_FALSE(form->checkButton->isSelected());
    ASSERT_TRUE(driver.tap(WithdrawUserInfoViewController::kSubmit));
    answered("UserUpdateInfo", 0);
    // The name keeps its trailing space and the number its final X, exactly as typed.
    EXPECT_TRUE(expectRequest("UserUpdateInfo", {{"mobileNo", kMobileNo}, {"realName", "李四 "},
                                                 {"certPid", "11010119900101123X"}, {"email", "li@example.com"},
                                                 {"certType", "01"}}));
    // A successful update also brings the session up to date, so later screens see the new
    // identity without asking the server.
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").stringValue(), "1");
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("certPid").stringValue(), "11010119900101123X");
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("realName").stringValue(), "李四 ");
    advance(1);
    EXPECT_TRUE(top<WithdrawCardTableViewController>()) << "at once, in the form's place";
    // As on the other road, the list replaces the form, leaving the centre and the list.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(Withdraw, ARefusedUpdateStoresTheStateItCarriesAndShowsTheServersText) {
    unverified();
    ASSERT_TRUE(openTile("WithdrawUserInfoViewController"));
    answered("QueryUserCash", 0);
    // Gives the form, hidden until the reply, time to come up before it is filled in.
    advance(1);
    sim::BackendReply refused = sim::BackendReply::failure("UserUpdateInfo", "0082", "实名信息已提交，不可修改");
    // A failure reply can still carry fields. Here it brings an authenFlag, which has to be stored
    // although the update itself failed.
    refused.field("authenFlag", "2");
    backend->script("UserUpdateInfo", sim::ScriptedReply::of(refused));
    fillForm("李四", "110101199001011234", "li@example.com");
    ASSERT_TRUE(driver.tap(WithdrawUserInfoViewController::kSubmit));
    awaitMessage("实名信息已提交，不可修改");
    // The session held "0" from unverified, so "2" can only have come from the refused reply.
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").stringValue(), "2");
    EXPECT_TRUE(top<WithdrawUserInfoViewController>());
}

TEST_F(Withdraw, TheIdentityRoadShowsTheFormAtOnceAndGoesOnToThePhotoUpload) {
    unverified();
    auto form = std::dynamic_pointer_cast<WithdrawUserInfoViewController>(
        ui::LayoutRegistry::createScreen("WithdrawUserInfoViewController"));
    ASSERT_TRUE(form);
    form->setTitle("实名认证");
    // This flag separates the two roads and is set before the push, since the form decides on
    // appearing whether to ask the server. The title given above replaces the default 提款到银行账户.
    fnd::Registry::call(*form, "setIsGetCash:", {fnd::Value(false)});
    navigation->pushViewController(form, false);
    driver.settle();
    EXPECT_FALSE(form->mainScrl->isHidden());
    EXPECT_EQ(driver.title(), "实名认证");
    // Without the query there is no reply to wait for, which is why the form shows right after the
    // push.
    EXPECT_EQ(sent("QueryUserCash"), 0u);

    // The status button checks the same fields with its own text for a wrong length.
    fillForm("李四", "11010119900101123", "");
    // Two things are wrong at once, a number of 17 characters and an empty email. The message is
    // about the number, so that is checked first.
    ASSERT_TRUE(driver.tap(WithdrawUserInfoViewController::kStatus)) << driver.lastError();
    expectMessage("请输入证件号码");
    EXPECT_EQ(top<WithdrawUserInfoViewController>(), form);

    // The agreement, with the edition's name, goes on to the card binding and back past itself.
    ASSERT_TRUE(driver.tap(WithdrawUserInfoViewController::kAgreement)) << driver.lastError();
    advance(1);
    auto agreement = top<WithProtocolViewController>();
    ASSERT_TRUE(agreement) << driver.screenText();
    // Opening the agreement is enough to set the tick; the user has not touched the box.
    EXPECT_TRUE(form->checkButton->isSelected());
    // The expected text is built from the same OEM value the screen uses, so the test holds for an
    // edition with another name.
    EXPECT_NE(agreement->textview->text().find("2、实名注册成功即可提取" + OEM::valueFor("name").stringValue() + "账户内"),
              std::string::npos);
    ASSERT_TRUE(driver.tap(WithProtocolViewController::kAgreeTitle)) << driver.lastError();
    advance(1);
    ASSERT_TRUE(top<WithdrawCardAddViewController>()) << driver.screenText();
    // Back from the card form passes over the agreement and lands on the form, here with the real
    // agreement screen.
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    EXPECT_EQ(top<WithdrawUserInfoViewController>(), form);

    fillForm("李四", "110101199001011234", "li@example.com");
    ASSERT_TRUE(driver.tap(WithdrawUserInfoViewController::kSubmit));
    // On this road the update is acknowledged with a message before the next screen comes.
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"用户信息更新成功"}; }))
        << driver.screenText();
    advance(1);
    // The upload opens its example photos by itself; the user looks at both and closes them.
    ASSERT_TRUE(driver.tap("Photo1.jpg")) << driver.lastError() << driver.screenText();
    // The photos sit in a scroll view that turns by pages, and that property is how it is told
    // from the other scroll views on screen.
    std::shared_ptr<ui::ScrollView> pager;
    for (const auto& scroll : driver.findAllOf<ui::ScrollView>())
        if (scroll->pagingEnabled) pager = scroll;
    ASSERT_TRUE(pager);
    // The swipe brings up the second photo, and 确定 closes the examples from there.
    ASSERT_TRUE(driver.swipe(pager, ui::SwipeLeft)) << driver.lastError();
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    advance(1);
    EXPECT_TRUE(top<UploadPhotoViewController>()) << driver.screenText();
    // The name reached the server's record, not just the session.
    EXPECT_EQ(backend->user(kMobileNo)->realName, "李四");

    // Back on the form the new state locks the fields.
    ModelUserInfo::setValueOfUserInfo(fnd::Value("00"), "userType");
    ASSERT_TRUE(driver.goBack());
    advance(1);
    EXPECT_EQ(top<WithdrawUserInfoViewController>(), form);
    // Name and number are now fixed: the name field is disabled, the number is shown as submitted,
    // and the locked button stands where submit was.
    EXPECT_FALSE(form->realNameTxt->isEnabled());
    EXPECT_EQ(form->usrCardNoField->text(), "110101199001011234");
    EXPECT_TRUE(driver.isVisible(WithdrawUserInfoViewController::kLocked));
    EXPECT_FALSE(driver.isVisible(WithdrawUserInfoViewController::kSubmit));
    // The same button that checked the fields earlier now opens another screen, because the
    // identity has been submitted.
    ASSERT_TRUE(driver.tap(WithdrawUserInfoViewController::kStatus)) << driver.lastError();
    advance(1);
    // The names are C strings, so they are compared by content; a plain EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(navigation->topViewController()->className(), "CheckRealNameController");
}

TEST_F(Withdraw, TheAmountIsCheckedInOrderAgainstTheBalanceOfItsKindInFen) {
    // 29 fen: a balance whose yuan value times 100 falls just below the integer.
    backend->script("DravikAcctEnquiry", sim::ScriptedReply::of(enquiry("29", "29")));
    // In floating point 0.29 * 100 gives 28.999999999999996, which cuts down to 28. A check made
    // that way would refuse 0.29 against a balance of 29 fen.
    auto amount = openAmount();
    ASSERT_TRUE(amount);
    // No keystroke takes the amount over 200000 yuan.
    fill(WithdrawViewController::kAmountPrompt, "300000");
    // The digits go in one at a time: 3, 30, 300, 3000 and 30000 are accepted, and the last zero
    // would make 300000, so it is dropped. What remains is 30000 yuan, or 3000000 fen.
    EXPECT_EQ(amount->withdrawMoneyTxt->money(), 3000000);
    // Empty and zero count as no amount. 0.30 is one fen over the balance and is refused for both
    // kinds, while 0.29 equals it and passes for both.
    struct Case {
        const char* amount;
        const char* kind;
        const char* message;  // nullptr: passes
    } kCases[] = {
        {"", WithdrawViewController::kFastText, "请输入提款金额"},
        {"0", WithdrawViewController::kFastText, "请输入提款金额"},
        {"0.00", WithdrawViewController::kFastText, "请输入提款金额"},
        {"0.30", WithdrawViewController::kFastText, "可提现金额不足，请重新输入"},
        {"0.30", WithdrawViewController::kNormalText, "可提现金额不足，请重新输入"},
        {"0.29", WithdrawViewController::kNormalText, nullptr},
        {"0.29", WithdrawViewController::kFastText, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.amount) + " " + c.kind);
        fill(WithdrawViewController::kAmountPrompt, c.amount);
        // The picker is used only when the kind changes. Row five switches to normal and row six
        // keeps it; by row seven the return from the confirmation has put the screen back to fast.
        if (amount->cashType->text() != c.kind) chooseCashType(c.kind);
        // Taken before the button is pressed, so the check below counts this row's request alone.
        const size_t fees = sent("GetWithdrawalsFee");
        next();
        if (c.message) {
            expectMessage(c.message);
            EXPECT_EQ(top<WithdrawViewController>(), amount);
            // A refused amount leaves the amount screen on top, so there is nothing to go back
            // from.
            continue;
        }
        // One side is made a std::string so that the texts are compared and not their addresses.
        const bool fast = std::string(c.kind) == WithdrawViewController::kFastText;
        if (fast) answered("GetWithdrawalsFee", fees);
        EXPECT_EQ(sent("GetWithdrawalsFee"), fees + (fast ? 1 : 0)) << "a normal withdrawal asks no fee";
        auto confirm = confirmation();
        ASSERT_TRUE(confirm) << driver.screenText();
        // The amount is passed on as whole fen, 29, with nothing lost on the way.
        EXPECT_EQ(confirm->realReceiveAmt, 29);
        EXPECT_EQ(confirm->bankcard.cardIdx, "101");
        EXPECT_EQ(confirm->cashTypeKey, fast ? "1" : "0");
        // Back on the amount screen: fast again, and the balance asked anew.
        const size_t enquiries = sent("DravikAcctEnquiry");
        ASSERT_TRUE(driver.goBack());
        // The next row has to wait for this balance; pressed earlier, the next button would only
        // say that a request is in progress.
        answered("DravikAcctEnquiry", enquiries);
        advance(1);
        EXPECT_EQ(amount->cashType->text(), WithdrawViewController::kFastText);
        EXPECT_EQ(amount->cashTypeKey, "1");
    }
}

TEST_F(Withdraw, BeforeTheBalanceArrivesTheNextButtonWaitsAndSwitchedOffKeysSendNothing) {
    backend->script("DravikAcctEnquiry",
                    sim::ScriptedReply::of(sim::BackendReply::failure("DravikAcctEnquiry", "0099", "系统繁忙")));
    // Built by hand instead of through openAmount, because the enquiry is meant to fail and its
    // message is the thing to wait for.
    auto screen = std::dynamic_pointer_cast<WithdrawViewController>(
        ui::LayoutRegistry::createScreen("WithdrawViewController"));
    ASSERT_TRUE(screen);
    fnd::Registry::call(*screen, "setBankcard:", {kCard});
    navigation->pushViewController(screen, false);
    driver.settle();
    awaitMessage("系统繁忙");
    // The amount is a valid one, so the message that follows comes from the missing balance and
    // not from the field.
    fill(WithdrawViewController::kAmountPrompt, "10");
    next();
    expectMessage("请求进行中，请稍等");

    // The cash-out switch of the chosen kind is asked before any field.
    switchOff("DravikCash.Req_0000000001_0009000001");
    // An empty amount would normally bring 请输入提款金额. The switch's alert without that message shows
    // that the switch is asked first.
    fill(WithdrawViewController::kAmountPrompt, "");
    next();
    expectSwitchReason();
    EXPECT_TRUE(overlayTexts().empty());

    // The failing enquiry is replaced by a good one, so the next appearance of the screen can load
    // a balance.
    backend->clearScripts();
    backend->script("DravikAcctEnquiry", sim::ScriptedReply::of(enquiry("10000", "5000")));
    const size_t enquiries = sent("DravikAcctEnquiry");
    // Putting a screen on top and taking it off again makes the amount screen ask for its balance
    // anew.
    navigation->pushViewController(fnd::make<VarnelViewController>(), false);
    driver.settle();
    navigation->popViewControllerAnimated(false);
    answered("DravikAcctEnquiry", enquiries);

    // In this key the merchant number comes first and the product number second, the reverse of
    // the cash-out key above.
    switchOff("GetWithdrawalsFee.Req_0009000001_0000000001");
    fill(WithdrawViewController::kAmountPrompt, "10");
    next();
    expectSwitchReason();
    // The switch stops the request before it is sent; a refusal by the server would have counted
    // as one.
    EXPECT_EQ(sent("GetWithdrawalsFee"), 0u);

    switchOff("DravikAcctEnquiry.Req_1111111111_1111111111");
    // The count is kept because earlier enquiries have gone out; the appearance below must not add
    // to it.
    const size_t now = sent("DravikAcctEnquiry");
    navigation->pushViewController(fnd::make<VarnelViewController>(), false);
    driver.settle();
    navigation->popViewControllerAnimated(false);
    driver.settle();
    advance(1);
    expectSwitchReason();
    EXPECT_EQ(sent("DravikAcctEnquiry"), now);
}

TEST_F(Withdraw, TheConfirmationShowsTheKindsAmountsChecksItsEntriesAndKeepsThemAfterARefusal) {
    // Two ways the fee data may not fit the kind. A normal withdrawal must ignore a fee and total
    // left from an earlier fast one: it shows ¥50.00, not ¥52.00, and no fee block. A fast one
    // without a total falls back to the amount to receive but keeps the block.
    struct Case {
        const char* name;
        const char* cashType;
        Money::Fen fee, total;
        bool feeBlock;
        const char* amountText;
    } kCases[] = {
        {"normal after an earlier fee", "0", 200, 5200, false, "¥50.00"},
        {"fast without a total", "1", 200, 0, true, "¥50.00"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto screen = std::dynamic_pointer_cast<WithdrawNextViewController>(
            ui::LayoutRegistry::createScreen("WithdrawNextViewController"));
        ASSERT_TRUE(screen);
        // The setters run before the push, in the place of the amount screen, so the labels find
        // their values when the screen loads.
        screen->setBankcard(ModelBankCard::cardWithDictionary(kCard));
        screen->setCashTypeKey(c.cashType);
        screen->setRealReceiveAmt(5000);
        screen->setTransFee(c.fee);
        // A total of 0 in the table means that the setter is not called at all.
        if (c.total) screen->setTransAmt(c.total);
        navigation->pushViewController(screen, false);
        driver.settle();
        EXPECT_EQ(screen->infoView->isHidden(), !c.feeBlock);
        EXPECT_EQ(screen->transAmtLabel->text(), c.amountText);
        EXPECT_EQ(screen->realReceiveAmtLabel->text(), "¥50.00");
        // Each case starts from the same stack, with the previous confirmation gone.
        navigation->popViewControllerAnimated(false);
        driver.settle();
    }

    // A fresh screen without fee or total, as a normal withdrawal opens it, serves the rest of the
    // test.
    auto screen = std::dynamic_pointer_cast<WithdrawNextViewController>(
        ui::LayoutRegistry::createScreen("WithdrawNextViewController"));
    ASSERT_TRUE(screen);
    screen->setBankcard(ModelBankCard::cardWithDictionary(kCard));
    screen->setCashTypeKey("0");
    screen->setRealReceiveAmt(5000);
    navigation->pushViewController(screen, false);
    driver.settle();
    advance(0.5);

    // A voice code dims the text-message button.
    requestCode(screen->voiceButton);
    EXPECT_EQ(last("GetMobileMac")->field("content_type"), "01");
    // The two buttons block each other: here the text-message button is held back, as the voice
    // button is after a text-message code.
    EXPECT_FALSE(screen->smsButton->isUserInteractionEnabled());

    // Spaces alone count as nothing entered, for the password as for the code. The message is the
    // prompt of the field at fault.
    struct Entry {
        const char* password;
        const char* code;
        const char* message;
    } kEntries[] = {
        {"", kSmsCode, WithdrawNextViewController::kPasswordPrompt},
        {"   ", kSmsCode, WithdrawNextViewController::kPasswordPrompt},
        {kAccountPassword, "", WithdrawNextViewController::kCodePrompt},
        {kAccountPassword, "  ", WithdrawNextViewController::kCodePrompt},
    };
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.message);
        fill(WithdrawNextViewController::kPasswordPrompt, e.password);
        fill(WithdrawNextViewController::kCodePrompt, e.code);
        ASSERT_TRUE(driver.tap(WithdrawNextViewController::kConfirm));
        driver.settle();
        expectMessage(e.message);
    }
    // All four entries were stopped on the screen itself.
    EXPECT_EQ(sent("DravikCash"), 0u);

    // This password is not empty, so it passes the screen's own check and the refusal comes from
    // the server.
    fill(WithdrawNextViewController::kPasswordPrompt, "wrong-password");
    fill(WithdrawNextViewController::kCodePrompt, kSmsCode);
    ASSERT_TRUE(driver.tap(WithdrawNextViewController::kConfirm));
    awaitMessage("登录密码错误");
    EXPECT_EQ(top<WithdrawNextViewController>(), screen);
    // Both entries stay as they were, so the user can correct one without typing the other again.
    EXPECT_EQ(screen->passwordText->text(), "wrong-password");
    EXPECT_EQ(screen->macText->text(), kSmsCode);
    // Just the fields that matter here are listed; the request carries others as well.
    EXPECT_TRUE(expectRequest("DravikCash", {{"cashAmt", "5000"}, {"cashType", "0"}}));

    // The first number in the key follows the kind: ten zeros for normal, 0000000001 for the fast
    // withdrawal switched off in the balance test.
    switchOff("DravikCash.Req_0000000000_0009000001");
    ASSERT_TRUE(driver.tap(WithdrawNextViewController::kConfirm));
    driver.settle();
    expectSwitchReason();
    // The one request is the refused attempt above; the switched-off press added none.
    EXPECT_EQ(sent("DravikCash"), 1u);
}

TEST_F(Withdraw, ASwitchedOffQueryLeavesTheFormHiddenAndAnUnreadableReplyLeavesTheScreen) {
    // Set before the tile is opened, because the form sends its query as soon as it appears.
    switchOff("QueryUserCash.Req_1111111111_1111111111");
    ASSERT_TRUE(openTile("WithdrawUserInfoViewController"));
    auto form = top<WithdrawUserInfoViewController>();
    ASSERT_TRUE(form);
    // This also clears the switch, which lets the refresh below send its query.
    expectSwitchReason();
    EXPECT_EQ(sent("QueryUserCash"), 0u);
    // Without a reply it is not known whether the user has a name, so the form stays hidden.
    EXPECT_TRUE(form->mainScrl->isHidden());

    // The status is 200 but the body cannot be read, so the failure lies in the content and not in
    // the connection.
    backend->script("QueryUserCash", sim::ScriptedReply::raw(200, "<not a reply"));
    form->refresh();
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"网络错误，请稍后重试"}; }))
        << driver.screenText();
    // The message is still up after 1.5 s and the form still there; the further second takes it
    // past the message, and the screen leaves by itself.
    advance(1.5);
    EXPECT_EQ(top<WithdrawUserInfoViewController>(), form);
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre);
}

}  // namespace

namespace {

TEST_F(Withdraw, TheCashOutGoesOnceHoweverOftenItIsConfirmed) {
    auto screen = std::dynamic_pointer_cast<WithdrawNextViewController>(
        ui::LayoutRegistry::createScreen("WithdrawNextViewController"));
    ASSERT_TRUE(screen);
    screen->setBankcard(ModelBankCard::cardWithDictionary(kCard));
    screen->setCashTypeKey("0");
    screen->setRealReceiveAmt(5000);
    navigation->pushViewController(screen, false);
    driver.settle();
    advance(0.5);
    // The code and the password are both good, so nothing but the guard against repeats can stop
    // the later presses.
    requestCode(screen->smsButton);
    fill(WithdrawNextViewController::kCodePrompt, kSmsCode);
    fill(WithdrawNextViewController::kPasswordPrompt, kAccountPassword);
    // The balance is the second witness: one cash-out takes 5000 fen, a repeated one would take
    // 10000.
    const long long before = backend->user(kMobileNo)->balance;
    // Twice while the first is out (whatever the overlay does), then again while the acceptance shows.
    screen->nextBtnClick();
    // The method is called directly instead of tapping the button, so an overlay lying over the
    // screen cannot be what stops the second press.
    screen->nextBtnClick();
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"提款申请已受理"}; }))
        << driver.screenText();
    // By now the first request has been answered, so a guard that ended with the reply would let
    // this press through.
    screen->nextBtnClick();
    advance(1);
    // Three presses, one request.
    EXPECT_EQ(sent("DravikCash"), 1u);
    EXPECT_EQ(backend->user(kMobileNo)->balance, before - 5000);
}

}  // namespace

namespace {

// The fee and total of a fast withdrawal decide what leaves the account: read exactly, never wrapped nor read
// as the number a text starts with; one that is no whole number of fen opens no confirmation.
TEST_F(Withdraw, TheFeeAndTotalAreReadExactly) {
    NEEDS_VIRTUAL_TIME();
    // A billion yuan of each kind, so the balance check does not stand in the way of the amounts
    // below.
    backend->script("DravikAcctEnquiry", sim::ScriptedReply::of(enquiry("100000000000", "100000000000")));
    auto amount = openAmount();
    ASSERT_TRUE(amount);
    // The expected values are whole fen. A fee below zero is refused, so -1 is free to mark the
    // rows that must not open a confirmation.
    struct Case {
        const char* fee;
        const char* total;
        Money::Fen feeFen, totalFen;  // -1: refused
    };
    // 4294967496 is 2^32 + 200 and 4294972496 is 2^32 + 5200, so a 32-bit read would turn the
    // second row into the first and look right. A lenient read would make 2 of "2.5", 200 of
    // "200abc" and 52 or 5200 of "52e2". In the last row the sum fits, 5000 - 200 = 4800, but the
    // fee is negative.
    const Case kCases[] = {
        {"200", "5200", 200, 5200},
        {"4294967496", "4294972496", 4294967496, 4294972496},  // past 32 bits, not wrapped
        {"2.5", "5200", -1, -1},
        {"200abc", "5200", -1, -1},
        {"200", "52e2", -1, -1},
        {"-200", "4800", -1, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.fee) + " / " + c.total);
        // This drops the balance script too, so after a return to the amount screen the balance is
        // the simulator's own and has to cover the 50 yuan.
        backend->clearScripts();
        sim::BackendReply fee = sim::BackendReply::success("GetWithdrawalsFee", "查询成功");
        fee.field("fee", c.fee).field("totalAmt", c.total);
        backend->script("GetWithdrawalsFee", sim::ScriptedReply::of(fee));
        fill(WithdrawViewController::kAmountPrompt, "50");
        // Counted before the press; a refused row must still show one more request, since it is
        // the reply that is turned down.
        const size_t fees = sent("GetWithdrawalsFee");
        next();
        if (c.feeFen < 0) {
            // An unusable figure is reported with the same text as an unreadable reply, and the
            // user stays on the amount screen.
            awaitMessage("网络错误，请稍后重试");
            EXPECT_EQ(sent("GetWithdrawalsFee"), fees + 1);
            EXPECT_EQ(top<WithdrawViewController>(), amount);
            continue;
        }
        answered("GetWithdrawalsFee", fees);
        auto confirm = confirmation();
        ASSERT_TRUE(confirm) << driver.screenText();
        // Fee and total are compared as numbers and not as label texts, so a wrapped or shortened
        // value cannot hide behind formatting.
        EXPECT_EQ(confirm->transFee, c.feeFen);
        EXPECT_EQ(confirm->transAmt, c.totalFen);
        const size_t enquiries = sent("DravikAcctEnquiry");
        ASSERT_TRUE(driver.goBack());
        // The balance is asked again on return, and the next row can go on only when it has
        // arrived.
        answered("DravikAcctEnquiry", enquiries);
        advance(1);
    }
}

}  // namespace
