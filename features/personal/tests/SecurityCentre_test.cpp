// The security centre, the password change and the account cancellation in the launched application
// against the simulator.
#include <gtest/gtest.h>

#include "common/PlistReader.h"
#include "features/personal/centre/LogOffViewController.h"
#include "features/personal/centre/PassportViewController.h"
#include "features/personal/centre/PersonalSecViewController.h"
#include "features/personal/centre/SeniorCertificationViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "payment/SwipeViewController.h"
#include "protocol/GlobalInfo.h"
#include "sim/backend/BackendReply.h"

namespace {

// Stand-ins for screens the security centre opens by name that are not built in yet: they record how they
// were prepared.
template <int N>
class StandIn : public ui::ViewController {
public:
    const char* className() const override { return "StandIn"; }
    // Empty until the setter runs. That keeps "never set" apart from "set to false", which a plain
    // bool could not do.
    std::optional<bool> isGetCash;
};
using WithdrawStandIn = StandIn<1>;

class SecurityCentre : public FeatureWorld {
protected:
    void SetUp() override {
        FeatureWorld::SetUp();
        // The personal tab is the second one, index 1. The cast gives null if that tab holds no
        // navigation controller, and the assertion below then ends the set-up.
        personalNavigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(1));
        ASSERT_TRUE(personalNavigation);
    }

    template <class T>
    std::shared_ptr<T> top() const {
        // Null when the screen on top is of another type, so the same call serves as a getter and
        // as a test of which screen is showing.
        return std::dynamic_pointer_cast<T>(personalNavigation->topViewController());
    }
    // The personal tab, then one of its rows.
    void openRow(const std::string& row) {
        // A failed assertion in a helper returns from the helper alone and the test goes on. The
        // callers therefore return top<T>(), which is null when the row did not open its screen.
        ASSERT_TRUE(driver.tap("个人中心")) << driver.lastError();
        advance(1);
        // The tab may still have an overlay up after the first second. The row is chosen once none
        // is left and another half second has passed.
        ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
        advance(0.5);
        ASSERT_TRUE(driver.selectRow(row)) << driver.lastError() << driver.screenText();
        advance(1);
    }
    std::shared_ptr<PersonalSecViewController> openSecurity() {
        openRow("安全中心");
        return top<PersonalSecViewController>();
    }
    std::shared_ptr<PassportViewController> openPassword() {
        // Passes through the security centre unless it is already on top. The password screen thus
        // has it directly below, and closing must lead back there.
        if (!top<PersonalSecViewController>()) openSecurity();
        // EXPECT and not ASSERT: a fatal assertion needs a void function, and this one returns the
        // screen.
        EXPECT_TRUE(driver.selectRow("修改密码")) << driver.lastError();
        advance(1);
        return top<PassportViewController>();
    }
    void dismissOverlays() {
        // Timed messages get 2.5 seconds to go away by themselves; what is left after that are
        // alerts waiting for a button.
        advance(2.5);
        while (!alertTexts().empty()) {
            // The conditions stop at the first label that can be pressed, so one pass presses one
            // button. An alert with none of the three labels ends the loop, which would otherwise
            // run for ever.
            if (!driver.pressAlertButton("确认") && !driver.pressAlertButton("确定") && !driver.pressAlertButton("知道了")) {
                break;
            }
            advance(0.5);
        }
    }

    std::shared_ptr<ui::NavigationController> personalNavigation;
};

TEST_F(SecurityCentre, EveryRowOfTheShippedListNamesARowMethod) {
    const fnd::Value menu = PlistReader::getDictionary("PersonalItemList", "ItemList2");
    ASSERT_TRUE(menu.array());
    // The screen is made but never shown: asking the registry whether it responds to a name needs
    // just an instance.
    auto screen = fnd::make<PersonalSecViewController>();
    size_t rows = 0;
    for (size_t g = 0; g < menu.count(); ++g) {
        // The inner loop also advances the total, which is not reset between groups. Two groups of
        // two and one rows would give 3.
        for (size_t r = 0; r < menu[g].count(); ++r, ++rows) {
            EXPECT_TRUE(fnd::Registry::responds(*screen, menu[g][r]["sel"].stringValue())) << menu[g][r]["sel"].stringValue();
        }
    }
    // With an empty list the loops above would check nothing and still pass; the lower bound rules
    // that out.
    EXPECT_GE(rows, 3u);
}

TEST_F(SecurityCentre, StatusLabelsAndRoutingFollowTheUsersState) {
    NEEDS_VIRTUAL_TIME();
    // Registered before a row is tapped, because the security centre creates this screen by name.
    // The setter stores its argument for the test to read back.
    fnd::Registry::define<WithdrawStandIn>("WithdrawUserInfoViewController")
        .method("setIsGetCash:", [](WithdrawStandIn& s, const fnd::Arguments& args) { s.isGetCash = args[0].boolValue(); });
    auto security = openSecurity();
    ASSERT_TRUE(security) << driver.screenText();
    EXPECT_EQ(security->navigationItem()->title(), "安全中心");
    EXPECT_EQ(security->tableViewNumberOfRowsInSection(*security->tableView, 0), 3);

    enum Opens { Form, Status, Senior };
    struct Case {
        const char* authenFlag;
        const char* vipCert;
        const char* authText;
        const char* seniorText;
        Opens realNameRow, seniorRow;
    };
    // The first two cases differ in vipCert alone: it changes the senior label from 已认证 to 认证中 but
    // not the route. With authenFlag "2" both rows lead to the status screen, and with "0", "4" or
    // an empty flag both lead to the form.
    const Case kCases[] = {
        {"3", "2", "已认证", "已认证", Status, Senior},
        {"3", "1", "已认证", "认证中", Status, Senior},
        {"2", "0", "待审核", "未认证", Status, Status},
        {"0", "", "未认证", "未认证", Form, Form},
        {"4", "", "驳回:", "未认证", Form, Form},
        {"", "", "未认证", "未认证", Form, Form},
    };
    // Asks the table's data source directly for a new cell, so a changed session value shows
    // without reloading the table.
    auto accessoryText = [&](int row) {
        auto cell = security->tableViewCellForRow(*security->tableView, ui::IndexPath{0, row});
        auto label = std::dynamic_pointer_cast<ui::Label>(cell->accessoryView());
        // A marker apart from the empty string, so a row without a label is not mistaken for a
        // label without text.
        return label ? label->text() : std::string("(none)");
    };
    for (const Case& c : kCases) {
        // The same security screen serves all the cases; just the session's two values change, and
        // the labels and routes have to follow them.
        ModelUserInfo::setValueOfUserInfo(fnd::Value(c.authenFlag), "authenFlag");
        ModelUserInfo::setValueOfUserInfo(fnd::Value(c.vipCert), "vipCert");
        EXPECT_EQ(accessoryText(0), "(none)");
        // A prefix match: rfind from position 0 finds the text at the start or not at all. The
        // label for "4" may go on after "驳回:", while row 2 below is compared in full.
        EXPECT_EQ(accessoryText(1).rfind(c.authText, 0), 0u) << c.authenFlag << " " << accessoryText(1);
        EXPECT_EQ(accessoryText(2), c.seniorText) << c.vipCert;
        for (const auto& [row, opens] : {std::pair{"实名认证", c.realNameRow}, std::pair{"高级认证", c.seniorRow}}) {
            ASSERT_TRUE(driver.selectRow(row)) << driver.lastError();
            advance(1);
            auto opened = personalNavigation->topViewController();
            switch (opens) {
                case Form: {
                    auto form = std::dynamic_pointer_cast<WithdrawStandIn>(opened);
                    ASSERT_TRUE(form) << c.authenFlag << " " << row;
                    EXPECT_EQ(form->title(), "实名认证");
                    // Compared with an optional holding false, so a setter that was never called
                    // fails here too.
                    EXPECT_EQ(form->isGetCash, std::optional<bool>(false));
                    break;
                }
                case Status:
                    // This screen is told by the name it is registered under, the other two by
                    // their C++ types.
                    EXPECT_EQ(fnd::Registry::nameOf(*opened), std::optional<std::string>("CheckRealNameController"))
                        << c.authenFlag << " " << row;
                    break;
                case Senior:
                    EXPECT_TRUE(std::dynamic_pointer_cast<SeniorCertificationViewController>(opened))
                        << c.authenFlag << " " << row;
                    break;
            }
            EXPECT_TRUE(opened->hidesBottomBarWhenPushed);
            // Opening a screen can raise messages or alerts. They are cleared before going back so
            // that the next row is tapped with nothing in front of it.
            dismissOverlays();
            // Goes back to the security centre itself, however many screens were pushed over it,
            // and without animation. Both rows of all the cases need it on top.
            personalNavigation->popToViewController(security, false);
            driver.settle();
        }
    }
}

TEST_F(SecurityCentre, PasswordChecksRunInOrderAndTheFirstFailureShows) {
    // The check is a static function of four strings, so the cases need no screen. The alert flag
    // says whether the refusal is to be shown as an alert.
    struct Case {
        const char* oldPassword;
        const char* newPassword;
        const char* repeated;
        const char* code;
        const char* refusal;  // nullptr: all pass
        bool alert;
    };
    // Order matters in the fifth case: the repeat has five characters, differs from the new
    // password and comes without a code, yet the length message wins. Six spaces would satisfy the
    // length rule but count as not filled in, so blankness is tested before length.
    const Case kCases[] = {
        {"", "abcdef", "abcdef", "1", "请填写原密码", true},
        {"   ", "abcdef", "abcdef", "1", "请填写原密码", true},
        {"old", "      ", "      ", "1", "请填写新密码", true},
        {"old", "abcde", "abcdef", "1", "密码不能少于6位", false},
        {"old", "abcdef", "abcde", "", "密码不能少于6位", false},
        {"old", "密码密码密码", "密码密码密码", "1", nullptr, false},  // six characters, eighteen bytes
        {"old", "密码密码密", "密码密码密", "1", "密码不能少于6位", false},
        {"old", "abcdef", "abcdeg", "1", "两次密码不匹配", true},
        {"abcdef", "abcdef", "abcdef", "1", "新密码和原密码不能一样!", true},
        {"old", "abcdef", "abcdef", "", "请填写短信验证码", false},
        {"x", "abcdef", "abcdef", "1", nullptr, false},  // the old password has no length rule
    };
    for (const Case& c : kCases) {
        const auto refusal = PassportViewController::check(c.oldPassword, c.newPassword, c.repeated, c.code);
        if (!c.refusal) {
            // The text after the expectation is evaluated just when it fails, which is when
            // refusal holds a value to read.
            EXPECT_FALSE(refusal) << c.oldPassword << "/" << c.newPassword << ": " << refusal->text;
            continue;
        }
        // Fatal, because the two lines below read through the optional.
        ASSERT_TRUE(refusal) << c.refusal;
        EXPECT_EQ(refusal->text, c.refusal);
        EXPECT_EQ(refusal->alert, c.alert) << c.refusal;
    }
}

TEST_F(SecurityCentre, APasswordChangeWithItsCodeReachesTheServerAndClosesTheScreen) {
    NEEDS_VIRTUAL_TIME();
    auto password = openPassword();
    ASSERT_TRUE(password) << driver.screenText();
    // A failing check sends nothing and shows its alert.
    ASSERT_TRUE(driver.type(password->oldPwdTxt, kAccountPassword));
    // Both new passwords have seven characters and differ in the last, so they pass the length
    // rule and fail on the match. The empty code field is not reported, as its check comes later.
    ASSERT_TRUE(driver.type(password->newPasswdTxt, "n3wPass"));
    ASSERT_TRUE(driver.type(password->newPasswdTxt2, "n3wPasz"));
    ASSERT_TRUE(driver.tap(password->nextBtn)) << driver.lastError();
    advance(0.5);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"出错了/两次密码不匹配"});
    ASSERT_TRUE(driver.pressAlertButton("确认"));
    // No request of this name has been recorded: the refusal came before anything was sent.
    EXPECT_FALSE(last("UserUpdatePwd"));

    // The text-message code: the voice button is blocked for the countdown.
    ASSERT_TRUE(driver.tap("获取短信验证码")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return last("GetMobileMac").has_value(); }));
    advance(0.5);
    EXPECT_TRUE(expectRequest("GetMobileMac", {{"mobileNo", kMobileNo}, {"appType", "UserUpdatePwd"}}));
    // The field is absent for a text message; a voice code is asked for with the value "01".
    EXPECT_FALSE(last("GetMobileMac")->field("content_type"));
    // Asking for a code by one way blocks the other: the button is dimmed and also stops taking
    // touches.
    EXPECT_EQ(password->voiceButton->alpha(), 0.5);
    EXPECT_FALSE(password->voiceButton->isUserInteractionEnabled());
    // Sixty seconds on, about 60.5 since the request, the button is still blocked. After 61 more,
    // about 121.5, it must be free, so the countdown ends somewhere between these two points.
    advance(60);
    EXPECT_EQ(password->voiceButton->alpha(), 0.5);
    advance(61);
    EXPECT_EQ(password->voiceButton->alpha(), 1.0);
    EXPECT_TRUE(password->voiceButton->isUserInteractionEnabled());

    // The field still holds the mismatching "n3wPasz" from the refused attempt, so it is emptied
    // before the right text is typed.
    ASSERT_TRUE(driver.clear(password->newPasswdTxt2));
    ASSERT_TRUE(driver.type(password->newPasswdTxt2, "n3wPass"));
    ASSERT_TRUE(driver.type(password->macTxt, kSmsCode));
    ASSERT_TRUE(driver.tap(password->nextBtn)) << driver.lastError();
    // Waits for the request and the message together: a recorded request alone does not show that
    // the screen has handled the reply.
    ASSERT_TRUE(waitFor([&] { return last("UserUpdatePwd").has_value() && driver.isVisible("密码修改成功"); }))
        << driver.screenText();
    EXPECT_TRUE(expectRequest("UserUpdatePwd", {{"mobileNo", kMobileNo}, {"password", kAccountPassword},
                                                {"newPassword", "n3wPass"}, {"mobileMac", kSmsCode}}));
    // The comparison above works on readable values and so cannot tell how they travelled; that
    // both passwords arrived encrypted is checked separately.
    EXPECT_TRUE(last("UserUpdatePwd")->arrivedEncrypted("password"));
    EXPECT_TRUE(last("UserUpdatePwd")->arrivedEncrypted("newPassword"));
    EXPECT_EQ(backend->user(kMobileNo)->password, "n3wPass");
    // The screen closes with a delay that leaves time to read the message: 1.5 seconds later it is
    // still there, and at 2.5 it has given way to the security centre.
    advance(1.5);
    EXPECT_EQ(top<PassportViewController>(), password);
    advance(1);
    EXPECT_TRUE(top<PersonalSecViewController>());
}

TEST_F(SecurityCentre, ARefusedChangeShowsTheServersTextAndKeepsTheForm) {
    NEEDS_VIRTUAL_TIME();
    auto password = openPassword();
    ASSERT_TRUE(password);
    ASSERT_TRUE(driver.tap("获取语音验证码")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return last("GetMobileMac").has_value(); }));
    advance(0.5);
    EXPECT_TRUE(expectRequest("GetMobileMac", {{"appType", "UserUpdatePwd"}, {"content_type", "01"}}));
    // The reverse of the text-message case: asking for a voice code dims the text-message button.
    EXPECT_EQ(password->smsButton->alpha(), 0.5);
    advance(2.5);  // the sent message fades
    // The local checks ask of the old password just that it is not blank and differs from the new
    // one. This wrong one therefore passes them, and the refusal has to come from the server.
    ASSERT_TRUE(driver.type(password->oldPwdTxt, "wrong-old"));
    ASSERT_TRUE(driver.type(password->newPasswdTxt, "n3wPass"));
    ASSERT_TRUE(driver.type(password->newPasswdTxt2, "n3wPass"));
    ASSERT_TRUE(driver.type(password->macTxt, kSmsCode));
    ASSERT_TRUE(driver.tap(password->nextBtn));
    ASSERT_TRUE(waitFor([&] { return driver.isVisible("原密码错误"); })) << driver.screenText();
    // Longer than the 2.5 seconds within which a successful change closes the screen, so a form
    // that is still here was kept.
    advance(3);
    EXPECT_EQ(top<PassportViewController>(), password);
    EXPECT_EQ(password->oldPwdTxt->text(), "wrong-old");
    EXPECT_EQ(backend->user(kMobileNo)->password, kAccountPassword);
}

// --- the cancellation ---

class Cancellation : public SecurityCentre {
protected:
    std::shared_ptr<LogOffViewController> openForm() {
        openRow("注销账户");
        return top<LogOffViewController>();
    }
    void fill(LogOffViewController& form, const std::string& first, const std::string& second, const std::string& code) {
        // The pairs hold copies of the field pointers and the texts, in the order the form checks
        // them.
        for (const auto& [field, text] : {std::pair{form.password, first}, std::pair{form.password2, second},
                                          std::pair{form.mac, code}}) {
            ASSERT_TRUE(driver.clear(field));
            // An empty text leaves the field cleared, which is how the cases express an input that
            // is not filled in.
            if (!text.empty()) { ASSERT_TRUE(driver.type(field, text)); }
        }
    }
};

TEST_F(Cancellation, ReasonsJoinInButtonOrder) {
    auto form = std::dynamic_pointer_cast<LogOffViewController>(ui::LayoutRegistry::createScreen("LogOffViewController"));
    ASSERT_TRUE(form);
    // Asking for the view loads the screen, which is not shown in this test. The reason buttons
    // are counted after that.
    form->view();
    ASSERT_EQ(form->reasonBtn.size(), 4u);
    struct Case {
        std::vector<int> tapped;
        const char* joined;
    };
    // Numbers are button positions, not the order of the text. Tapping 3, 1, 0 gives the reasons
    // 0, 1, 3 joined by semicolons, with none after the last.
    const Case kCases[] = {
        {{}, ""},
        {{1}, "账户安全顾虑"},
        {{2, 0}, "不再使用;手续费太高"},
        {{3, 1, 0}, "不再使用;账户安全顾虑;其他原因"},
        {{1, 2, 1}, "手续费太高"},  // a second tap takes a reason back
    };
    for (const Case& c : kCases) {
        // A tap toggles a reason, so selections left from the case before would turn this case's
        // taps into their opposite.
        for (const auto& b : form->reasonBtn) b->setSelected(false);
        for (const int i : c.tapped) form->chooseLogOffReason(*form->reasonBtn.at(size_t(i)));
        EXPECT_EQ(LogOffViewController::joinedReasons(form->reasonBtn), c.joined);
    }
}

TEST_F(Cancellation, ChecksStopAtTheFirstFailure) {
    NEEDS_VIRTUAL_TIME();
    auto form = openForm();
    ASSERT_TRUE(form) << driver.screenText();
    EXPECT_EQ(form->account->text(), kMobileNo);
    struct Case {
        const char* first;
        const char* second;
        const char* code;
        std::vector<int> reasons;
        bool agreed;
        const char* shown;
    };
    // The checks run from the first password to the repeat, their match, the code, the reason and
    // the agreement. The third case breaks the last four of these at once and shows the mismatch.
    const Case kCases[] = {
        {"", "x", "1", {0}, true, "请输入登录密码"},
        {"abc", "", "1", {0}, true, "请再次输入登录密码"},
        {"abc", "abd", "", {}, false, "2次密码输入不一致"},
        {"abc", "abc", "", {0}, true, "请输入验证码"},
        {"abc", "abc", "1", {}, true, "请选择注销原因"},
        {"abc", "abc", "1", {1}, false, "请同意注销协议"},
        {"   ", "   ", "1", {1}, true, nullptr},  // spaces pass: the confirmation comes
    };
    for (const Case& c : kCases) {
        fill(*form, c.first, c.second, c.code);
        // Set directly and not tapped, since a tap would select a button that was off. The wanted
        // reasons are then tapped from a known state.
        for (size_t i = 0; i < form->reasonBtn.size(); ++i) form->reasonBtn[i]->setSelected(false);
        for (const int i : c.reasons) ASSERT_TRUE(driver.tap(form->reasonBtn.at(size_t(i))));
        // The box keeps its state from the case before and a tap flips it, so it is tapped just
        // when it differs from what the case wants.
        if (form->agreeBtn->isSelected() != c.agreed) { ASSERT_TRUE(driver.tap(form->agreeBtn)); }
        ASSERT_TRUE(driver.tap(form->logOffBtn)) << driver.lastError();
        // Short enough that the message is still on the screen when it is looked for.
        advance(0.2);
        if (c.shown) {
            EXPECT_TRUE(driver.isVisible(c.shown)) << c.shown << "\n" << driver.screenText();
            EXPECT_TRUE(alertTexts().empty());
        } else {
            EXPECT_EQ(alertTexts(), std::vector<std::string>{"/确定要退出当前账户"});
            // Cancelling keeps the session and the form, and the check after the loop relies on
            // it: a confirmation here would send the request.
            ASSERT_TRUE(driver.pressAlertButton("取消"));
        }
        // Lets the message fade so that the next case starts without it.
        advance(2.5);
    }
    // Covers all the cases together, including the one that reached the confirmation and was
    // cancelled.
    EXPECT_FALSE(last("OutAcountInfo"));
}

TEST_F(Cancellation, TheAgreementTicksTheBoxAndShowsTheCancellationText) {
    NEEDS_VIRTUAL_TIME();
    auto form = openForm();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->agreeBtn->isSelected());
    ASSERT_TRUE(driver.tap(form->logoffProtocolBtn));
    advance(1);
    auto agreement = top<LogOffProtocolViewController>();
    ASSERT_TRUE(agreement) << driver.screenText();
    // Read while the agreement is still on top and before 同意 is tapped, so it is opening the text
    // that ticks the box.
    EXPECT_TRUE(form->agreeBtn->isSelected());
    const auto text = fnd::Bundle::dataForResource("LogoutProtocol", "txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(agreement->textview->text(), std::string(text->begin(), text->end()));
    ASSERT_TRUE(driver.tap("同意")) << driver.lastError();
    advance(1);
    // The same form object is back on top, not a new one with its entries lost.
    EXPECT_EQ(top<LogOffViewController>(), form);
    // One tap leaves the box empty, which shows it was still ticked: 同意 did not toggle it a second
    // time.
    ASSERT_TRUE(driver.tap(form->agreeBtn));
    EXPECT_FALSE(form->agreeBtn->isSelected());
}

TEST_F(Cancellation, ARefusalEndsNothingAndSuccessClearsTheSessionAndShowsTheLogin) {
    NEEDS_VIRTUAL_TIME();
    auto form = openForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver.tap("获取短信验证码")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return last("GetMobileMac").has_value(); }));
    advance(0.5);
    // The request names the operation the code is for: OutAcountInfo here, UserUpdatePwd on the
    // password screen.
    EXPECT_TRUE(expectRequest("GetMobileMac", {{"mobileNo", kMobileNo}, {"appType", "OutAcountInfo"}}));
    EXPECT_EQ(form->voiceButton->alpha(), 0.5);
    advance(2.5);
    // Tapped in reverse: the reasons still go out in button order.
    ASSERT_TRUE(driver.tap(form->reasonBtn[2]));
    ASSERT_TRUE(driver.tap(form->reasonBtn[0]));
    ASSERT_TRUE(driver.tap(form->agreeBtn));
    // Fills the three fields anew and confirms, then returns once the alert with the outcome is
    // up. The reasons and the tick are set before it and stay from one call to the next, as
    // tapping them again would take them back.
    auto submit = [&](const std::string& pass) {
        fill(*form, pass, pass, kSmsCode);
        ASSERT_TRUE(driver.tap(form->logOffBtn));
        advance(0.2);
        ASSERT_EQ(alertTexts(), std::vector<std::string>{"/确定要退出当前账户"});
        ASSERT_TRUE(driver.pressAlertButton("确定"));
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    };
    // The wrong password goes into both fields, so the form's own checks pass and the server is
    // the one to refuse.
    submit("not-the-password");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"注销失败/登录密码错误"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    advance(1);
    // After the refusal the session, the form and the server's account are all still there, so the
    // second attempt can use the same form.
    EXPECT_TRUE(ModelUserInfo::userDidLogin());
    EXPECT_EQ(top<LogOffViewController>(), form);
    EXPECT_TRUE(backend->user(kMobileNo));

    submit(kAccountPassword);
    EXPECT_TRUE(expectRequest("OutAcountInfo", {{"merchantId", "0014000006"}, {"productId", "0000000000"},
                                                {"mobileNo", kMobileNo}, {"password", kAccountPassword},
                                                {"orderDesc", "不再使用;手续费太高"}, {"noticeCode", kSmsCode}}));
    EXPECT_TRUE(last("OutAcountInfo")->arrivedEncrypted("password"));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"/账户注销成功"});
    // The server has agreed, but the session lasts until the alert is confirmed. Clearing it
    // earlier would fail here.
    EXPECT_TRUE(ModelUserInfo::userDidLogin());
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    advance(1);
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
    // The remembered account goes as well as the session, so the login has no cancelled number to
    // offer.
    EXPECT_EQ(ModelUserInfo::lastLoginAccount(), "");
    EXPECT_FALSE(backend->user(kMobileNo));
    // Back on the first tab, with the personal tab's stack cut down to its root so that no screen
    // of the cancelled account remains in it.
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(personalNavigation->viewControllers().size(), 1u);
    EXPECT_TRUE(driver.isVisible("请输入登录手机号码")) << driver.screenText();
}

// --- senior certification ---

class SeniorCertification : public SecurityCentre {
protected:
    static constexpr const char* kCertPid = "110101199001011234";

    void SetUp() override {
        SecurityCentre::SetUp();
        auto user = backend->user(kMobileNo);
        ASSERT_TRUE(user);
        // The number goes into the server's record and into the session: the screen shows it
        // masked from the user's data and the submission sends it in full.
        user->certPid = kCertPid;
        backend->addUser(*user);
        ModelUserInfo::setValueOfUserInfo(fnd::Value(kCertPid), "certPid");
    }
    // The screen pushed over the personal tab with the session's "vipCert" (nil: removed).
    std::shared_ptr<SeniorCertificationViewController> push(const fnd::Value& vipCert) {
        // Set before the screen is created, because this value decides whether it opens as a form
        // or as a query.
        ModelUserInfo::setValueOfUserInfo(vipCert, "vipCert");
        // The cases call this in a loop, and after the first call the personal tab is already
        // chosen.
        if (tabs->selectedIndex() != 1) {
            EXPECT_TRUE(driver.tap("个人中心")) << driver.lastError();
            advance(1);
            EXPECT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
        }
        auto screen = std::dynamic_pointer_cast<SeniorCertificationViewController>(
            ui::LayoutRegistry::createScreen("SeniorCertificationViewController"));
        // Pushed directly, past the security centre and its routing by authenFlag, so any state
        // can be tried.
        personalNavigation->pushViewController(screen, false);
        driver.settle();
        return screen;
    }
    static std::string cardRow(SeniorCertificationViewController& screen) {
        return screen.cardCell()->contentTextField->text();
    }
    std::string rowText(SeniorCertificationViewController& screen, int row) {
        auto cell = std::dynamic_pointer_cast<TextCell>(screen.tableViewCellForRow(*screen.tableView, ui::IndexPath{0, row}));
        // A cell of another kind gives the marker, so a wrong row shows up as a failed comparison
        // and not as a null pointer.
        return cell ? cell->contentTextField->text() : std::string("(none)");
    }
};

TEST_F(SeniorCertification, TheStateDecidesTheFormOrTheQuery) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        fnd::Value sessionVipCert;
        const char* serverVipCert;  // the state the server holds
        bool form;
        const char* alert;  // after the query, "" for none
        bool popsOnDismiss;
    };
    // Of these session values just "0" opens the form; a missing one leads to the query like "1"
    // and "2". After a query the server's state decides: "1" reports a pending review, "2" is
    // silent, and "0" reports no application and closes the screen.
    const Case kCases[] = {
        {fnd::Value("0"), "0", true, "", false},
        {fnd::Value(), "1", false, "提示/您已提交审核，系统将会自动处理您的认证，请耐心等待！", false},
        {fnd::Value("1"), "2", false, "", false},
        {fnd::Value("2"), "0", false, "提示/您尚未申请高级认证", true},
    };
    for (const Case& c : kCases) {
        auto user = backend->user(kMobileNo);
        user->vipCert = c.serverVipCert;
        user->vipCard = "6225880012345678";
        backend->addUser(*user);
        // Taken before the push, since opening the screen is what sends the query. Requests of
        // earlier cases stay counted, so the difference matters and not the total.
        const size_t queries = sent("SeniorRealNameAuth");
        auto screen = push(c.sessionVipCert);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->notAuthen, c.form);
        // The form has a second section for the submit row; the query state has nothing to submit.
        EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->tableView), c.form ? 2 : 1);
        EXPECT_EQ(rowText(*screen, 0), "测试用户");
        EXPECT_EQ(rowText(*screen, 1), kMobileNo);
        EXPECT_EQ(rowText(*screen, 2), GlobalInfo::mosaic(kCertPid));
        // Without this line the one above would also pass if the masking returned its input
        // unchanged.
        EXPECT_NE(rowText(*screen, 2), kCertPid);
        if (c.form) {
            // Gives an unwanted query a second to appear before the count is compared.
            advance(1);
            EXPECT_EQ(sent("SeniorRealNameAuth"), queries);
            EXPECT_EQ(cardRow(*screen), "");
        } else {
            ASSERT_TRUE(waitFor([&] { return sent("SeniorRealNameAuth") > queries && driver.overlays().empty(); }));
            advance(0.5);
            EXPECT_TRUE(expectRequest("SeniorRealNameAuth", {{"mobileNo", kMobileNo}}));
            if (!c.popsOnDismiss) {
                // The first six and the last four digits stay and the six between become stars:
                // 6225880012345678 reads 622588******5678.
                EXPECT_EQ(cardRow(*screen), "622588******5678");
                screen->tableView->reloadData();
                EXPECT_EQ(rowText(*screen, 3), "622588******5678");  // a redraw keeps it
            }
            // Rows cannot be chosen in this state.
            screen->tableViewDidSelectRow(*screen->tableView, ui::IndexPath{0, 3});
            advance(0.5);
            EXPECT_EQ(top<SeniorCertificationViewController>(), screen);
        }
        EXPECT_EQ(alertTexts(), c.alert[0] ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
        if (c.alert[0]) { ASSERT_TRUE(driver.pressAlertButton("知道了")); }
        advance(1);
        // A null top means the screen has closed. The comparison works both ways: it must close
        // where the case says so and stay where it does not.
        EXPECT_EQ(top<SeniorCertificationViewController>() == nullptr, c.popsOnDismiss) << c.serverVipCert;
        personalNavigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
}

TEST_F(SeniorCertification, TheCardRowNeedsTenCharacters) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* card;
        bool sent;
    };
    // The limit from both sides: nine characters are refused and ten are sent.
    const Case kCases[] = {{"", false}, {"622588001", false}, {"6225880012", true}};
    for (const Case& c : kCases) {
        auto screen = push(fnd::Value("0"));
        ASSERT_TRUE(screen);
        // Puts the number in without a reader, so the length rule is tested apart from swiping.
        screen->setCardNumber(c.card);
        const size_t before = sent("VipCertificat");
        ASSERT_TRUE(driver.selectRow(screen->tableView, ui::IndexPath{1, 0})) << driver.lastError();
        advance(0.2);
        if (c.sent) {
            ASSERT_TRUE(waitFor([&] { return sent("VipCertificat") > before; }));
            EXPECT_TRUE(expectRequest("VipCertificat", {{"realName", "测试用户"}, {"mobileNo", kMobileNo},
                                                        {"certPid", kCertPid}, {"cardIdx", c.card}}));
        } else {
            EXPECT_TRUE(driver.isVisible("请刷卡获取信用卡号")) << c.card;
            // The refusal is the form's own: the count of requests has not moved.
            EXPECT_EQ(sent("VipCertificat"), before);
        }
        dismissOverlays();
        personalNavigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
}

TEST_F(SeniorCertification, ACardSwipedOnTheReaderIsSubmittedAndTheScreenCloses) {
    NEEDS_VIRTUAL_TIME();
    auto security = openSecurity();
    ASSERT_TRUE(security);
    ASSERT_TRUE(driver.selectRow("高级认证")) << driver.lastError();
    advance(1);
    auto screen = top<SeniorCertificationViewController>();
    ASSERT_TRUE(screen) << driver.screenText();
    EXPECT_TRUE(screen->notAuthen);  // the login's "vipCert" "0"
    plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
    fake->cardNo = "6225880012345678";
    // Two waiting states from the reader's thread: one prompt only.
    fake->states = {{POSStateWaitingForCard, "请刷卡"}, {POSStateWaitingForCard, "请刷卡"}};
    ASSERT_TRUE(driver.selectRow("信用卡号")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(personalNavigation->topViewController()))
        << driver.screenText();
    // Personal root, security centre, certification and swipe screen make four. A second prompt
    // for the second waiting state would make five.
    EXPECT_EQ(personalNavigation->viewControllers().size(), 4u);
    advance(2);
    // Compared with the original object: the swipe returns to the same form, which then holds the
    // card.
    ASSERT_TRUE(waitFor([&] { return personalNavigation->topViewController() == screen; }));
    EXPECT_EQ(cardRow(*screen), "622588******5678");  // shown masked, sent in full
    EXPECT_EQ(screen->cardNumber(), "6225880012345678");
    ASSERT_TRUE(driver.tap("提交")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_TRUE(expectRequest("VipCertificat", {{"realName", "测试用户"}, {"mobileNo", kMobileNo},
                                                {"certPid", kCertPid}, {"cardIdx", "6225880012345678"}}));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/提交成功，系统将会自动处理您的认证，请耐心等待！"});
    EXPECT_EQ(backend->user(kMobileNo)->vipCert, "1");
    // Submitting changes the server's state to "1" while the session keeps the "0" from the login.
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("vipCert").stringValue(), "0");
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    advance(1);
    EXPECT_EQ(top<PersonalSecViewController>(), security);
}

}  // namespace
