// Registration, the agreement screen, the password reset and its keypad against the back-end simulator,
// driven through the screens as a person would.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/MsgHelp.h"
#include "platform/foundation/Random.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelAgent.h"
#include "accounts/FindPasswordViewController.h"
#include "accounts/LoginViewController.h"
#include "accounts/ReadProtocolViewController.h"
#include "accounts/RegisterViewController.h"
#include "accounts/ResetPasswordViewController.h"
#include "accounts/SecurityPasswordField.h"
#include "accounts/tests/AccountsWorld.h"

namespace {

// The account the simulator knows from the start, used for the password reset. Registration uses
// 13900139000 instead, which has to be unknown until the test registers it.
constexpr const char* kHolderNumber = "13800138000";
constexpr const char* kCertPid = "310101199001011234";

// Gives each test a simulator with one known user and a plain root screen at the bottom of the
// stack. Tests recognise a finished flow by root being the top screen again.
class AccountForms : public AccountsWorld {
protected:
    void SetUp() override {
        AccountsWorld::SetUp();
        sim::SimulatedUser user;
        user.mobileNo = kHolderNumber;
        user.password = "old123";
        user.certPid = kCertPid;
        backend->addUser(user);
        root = fnd::make<ui::ViewController>();
        show(root);
    }
    template <class T>
    std::shared_ptr<T> push(const char* name) {
        // Creating the screen by its registered name exercises its layout too. A missing layout or
        // a wrong type is recorded as a failure and gives nullptr, so the test can stop with its
        // own ASSERT.
        auto screen = std::dynamic_pointer_cast<T>(ui::LayoutRegistry::createScreen(name));
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        navigation->pushViewController(screen, false);
        driver.settle();
        return screen;
    }
    void fill(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        // Clearing comes first because typing would add to what an earlier case left behind. An
        // ASSERT inside this helper ends only the helper, so the calling test runs on after a
        // failure.
        ASSERT_TRUE(driver.clear(field)) << driver.lastError();
        if (!text.empty()) {
            ASSERT_TRUE(driver.type(field, text)) << driver.lastError();
        }
    }
    // Taps the keys of the text on the field's own keypad, switching pads as a person would.
    void typeOnKeypad(const std::shared_ptr<SecurityPasswordField>& field, const std::string& text) {
        if (!field->isFirstResponder()) {
            ASSERT_TRUE(driver.tap(field)) << driver.lastError();
        }
        for (char c : text) {
            const auto u = static_cast<unsigned char>(c);
            // The pad is chosen for each character: "1" needs the digits, "A" the letters, and "!"
            // falls through to the symbols.
            const int pad = std::isdigit(u) ? SecurityPasswordField::kNumbersTab
                            : std::isalpha(u) ? SecurityPasswordField::kCharactersTab
                                              : SecurityPasswordField::kSignsTab;
            ASSERT_TRUE(driver.tap(field->segSection->viewWithTag(pad))) << driver.lastError();
            const bool upper = std::isupper(static_cast<unsigned char>(c));
            auto shift = std::dynamic_pointer_cast<ui::Button>(field->charactersPad->viewWithTag(SecurityPasswordField::kShiftKey));
            // Shift is a toggle, so its state is read and it is tapped only when it differs from
            // the case wanted. For "new1Pass", starting unshifted, it is tapped before "P" and
            // again before "a". Digits and symbols leave it alone.
            if (std::isalpha(static_cast<unsigned char>(c)) && shift->isSelected() != upper) {
                ASSERT_TRUE(driver.tap(shift)) << driver.lastError();
            }
            // Keys are found by their visible title, which is why the pad and the shift state must
            // be right before this tap.
            ASSERT_TRUE(driver.tap(std::string(1, c))) << driver.lastError() << " key " << c;
        }
    }
    // The digit keys of the field's current keypad, in layout order.
    static std::vector<std::string> digitOrder(const SecurityPasswordField& field) {
        // The clear key sits in the same pad but has another tag, so the filter leaves the digits
        // only. The pad is read on each call because a redraw may have replaced it.
        std::vector<std::string> out;
        for (const auto& view : field.numbersPad->subviews()) {
            auto key = std::dynamic_pointer_cast<ui::Button>(view);
            if (key && key->tag() == SecurityPasswordField::kCharacterKey) out.push_back(key->currentTitle());
        }
        return out;
    }

    std::shared_ptr<ui::ViewController> root;
    ui::Driver driver;
};

// One form is carried through refused input, the agreement and a successful registration; a second
// form then has the same number refused. The parts build on each other, so their order matters.
TEST_F(AccountForms, RegistrationChecksInOrderThenRegistersAndReturnsToLogin) {
    auto screen = push<RegisterViewController>("RegisterViewController");
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "注册");
    EXPECT_TRUE(screen->passwdTxt->isSecureTextEntry());
    // Several rows break more than one rule to pin the order of the checks. "abc123" against
    // "abc12" is both unequal and too short, and the length message must win. The non-ASCII
    // password has six characters in both fields, so it passes length and equality and reaches the
    // format check.
    struct Case {
        const char* name;
        std::string phone, password, password2, code;
        bool untick;
        std::string message;
    } kCases[] = {
        {"no number", "", "abc123", "abc123", "1234", false, "请填写手机号码"},
        {"not a mobile number", "12345", "", "", "", false, "请填写正确的手机号码"},
        {"no password", "13900139000", "", "abc123", "1234", false, "请填写密码"},
        {"five characters twice", "13900139000", "abc12", "abc12", "1234", false, "密码不能少于6位"},
        {"repeat too short", "13900139000", "abc123", "abc12", "1234", false, "密码不能少于6位"},
        {"six against seven", "13900139000", "abc123", "abc1234", "1234", false, "两次密码不一致"},
        {"not ASCII", "13900139000", "密码密码密码", "密码密码密码", "1234", false, LoginViewController::kPasswordFormatMessage},
        {"too long for the block", "13900139000", std::string(83, 'a'), std::string(83, 'a'), "1234", false,
         LoginViewController::kPasswordFormatMessage},
        {"no code", "13900139000", "abc123", "abc123", "", false, "请填写短信验证码"},
        {"agreement unticked", "13900139000", "abc123", "abc123", "1234", true, "请阅读并同意注册协议"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fill(screen->phoneTxt, c.phone);
        fill(screen->passwdTxt, c.password);
        fill(screen->passwdTxt2, c.password2);
        fill(screen->macTxt, c.code);
        driver.dismissKeyboard();
        // This case has to stay last: the loop never ticks the box again, so a row after it would
        // start without the agreement.
        if (c.untick) {
            ASSERT_TRUE(driver.tap(screen->agreeButton)) << driver.lastError();
            EXPECT_TRUE(screen->imageViewAgree->isHidden());
        }
        ASSERT_TRUE(driver.tap("注册")) << driver.lastError();
        EXPECT_TRUE(driver.isVisible(c.message)) << driver.screenText();
        // Neighbouring rows can expect the same text, such as the two length cases. The old
        // message has to be gone, or it would count as the answer to the next tap.
        advance(2);
    }
    // All the refusals above are decided on the device, so the simulator must not have seen a
    // single request.
    EXPECT_TRUE(backend->requests().empty());

    // Reading the agreement ticks the box again; the agreement's button is the only way back.
    ASSERT_TRUE(driver.tap("我已阅读并同意《用户注册协议》")) << driver.lastError();
    ASSERT_TRUE(std::dynamic_pointer_cast<ReadProtocolViewController>(driver.topScreen()));
    ASSERT_TRUE(driver.tap("同意")) << driver.lastError();
    driver.settle();
    ASSERT_EQ(driver.topScreen(), screen);
    EXPECT_TRUE(screen->agreeButton->isSelected());
    EXPECT_FALSE(screen->imageViewAgree->isHidden());

    // The form still holds the last row's valid number, passwords and code, so the referrer is all
    // that is added before submitting.
    fill(screen->recommentNo, "13700137000");
    driver.dismissKeyboard();
    ASSERT_TRUE(driver.tap("注册")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("UserRegister") == 1 && driver.isVisible("注册成功,请登录"); }));
    const auto request = backend->requests().back();
    // The field comparison below sees readable text, so that the password travelled encrypted is
    // checked separately.
    EXPECT_TRUE(request.arrivedEncrypted("password"));
    for (const auto& [key, value] : {std::pair{"userName", "13900139000"}, {"mobileNo", "13900139000"}, {"password", "abc123"},
                                     {"certType", "01"}, {"mobileMac", "1234"}, {"referrerMobileNo", "13700137000"}}) {
        EXPECT_EQ(request.field(key), value) << key;
    }
    ASSERT_TRUE(backend->user("13900139000"));
    EXPECT_EQ(backend->user("13900139000")->password, "abc123");
    advance(1.5);
    EXPECT_EQ(driver.topScreen(), screen) << "the message stays 2 s first";
    // Together with the 1.5 s above this makes 2.1 s, just past the 2 s the message stays: the
    // form is still on top before that moment and gone after it.
    advance(0.6);
    EXPECT_EQ(driver.topScreen(), root);

    // A refusal keeps the form.
    screen = push<RegisterViewController>("RegisterViewController");
    fill(screen->phoneTxt, "13900139000");
    fill(screen->passwdTxt, "abc123");
    fill(screen->passwdTxt2, "abc123");
    fill(screen->macTxt, "1234");
    driver.dismissKeyboard();
    ASSERT_TRUE(driver.tap("注册")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return driver.isVisible("该手机号已注册"); }));
    advance(3);
    EXPECT_EQ(driver.topScreen(), screen);
    EXPECT_EQ(screen->passwdTxt->text(), "abc123");
}

// The voice and text-message buttons share one waiting time: asking for a voice code must also
// block the other button until the countdown is over.
TEST_F(AccountForms, AVoiceCodeDimsTheTextMessageButtonForTheCountdown) {
    auto screen = push<RegisterViewController>("RegisterViewController");
    ASSERT_TRUE(screen);
    fill(screen->phoneTxt, "13900139000");
    driver.dismissKeyboard();
    ASSERT_TRUE(driver.tap(screen->voiceButton->button())) << driver.lastError();
    // Waiting for an overlay as well as the request makes sure the reply has been handled before
    // the buttons are examined.
    ASSERT_TRUE(waitFor([&] { return sent("GetMobileMac") == 1 && !driver.overlays().empty(); }));
    driver.settle();
    const auto request = backend->requests().back();
    EXPECT_EQ(request.field("appType"), "UserRegister");
    EXPECT_EQ(request.field("content_type"), "01");
    EXPECT_EQ(screen->smsButton->alpha(), 0.5);
    // The button's container is disabled, so the driver must fail to tap the button inside it.
    EXPECT_FALSE(driver.tap(screen->smsButton->button()));
    // Brackets the end of the countdown: still blocked after 119 s, free again after 121 s.
    advance(119);
    EXPECT_FALSE(screen->smsButton->isUserInteractionEnabled());
    advance(2);
    EXPECT_EQ(screen->smsButton->alpha(), 1.0);
    EXPECT_TRUE(screen->smsButton->isUserInteractionEnabled());
}

// Covers the placeholders' two sources: ${name} comes from the bundle's display name, and the two
// company names come from the agent data.
TEST_F(AccountForms, TheAgreementShowsItsFileWithNamesFilledIn) {
    // Resetting the root for a moment reveals the application's own resource folder, which the
    // last loop reads. The test's root must be back before the writes below, or they would go into
    // the application's folder.
    const std::string bundle = fnd::Bundle::root();
    fnd::Bundle::reset();
    const std::string resources = fnd::Bundle::root();  // the application's own
    fnd::Bundle::setRoot(bundle);
    ASSERT_TRUE(fnd::Sandbox::writeFile(
        bundle + "/Info.plist",
        fnd::view(fnd::PropertyList::writeXml(fnd::Value{{"CFBundleDisplayName", "瓦尔"}}).value_or(""))));
    ASSERT_TRUE(fnd::Sandbox::writeFile(bundle + "/protocol.txt", fnd::view("欢迎使用${name}。${company}（${company_short}）${none}")));
    ASSERT_TRUE(fnd::Sandbox::writeFile(bundle + "/train_agreement.txt", fnd::view("购票须知 ${name}")));
    ModelAgent::setAgentInfo(fnd::Value{{"fullName", "瓦尔支付科技有限公司"}, {"shortName", "瓦尔支付"}});
    // Empty fields ask for the defaults: protocol.txt, the title "协议" and the button "同意". ${none}
    // has no value and must stay as written. A missing file gives an empty text, yet the screen
    // still opens and can be left.
    struct Case {
        const char* name;
        std::string fileName, titleStr, rightTitle;
        std::string title, button, text;
    } kCases[] = {
        {"registration", "", "", "", "协议", "同意", "欢迎使用瓦尔。瓦尔支付科技有限公司（瓦尔支付）${none}"},
        {"train tickets", "train_agreement", "须知", "确定", "须知", "确定", "购票须知 瓦尔"},
        {"missing file", "nothing", "", "", "协议", "同意", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto screen = fnd::make<ReadProtocolViewController>();
        screen->fileName = c.fileName;
        screen->titleStr = c.titleStr;
        screen->rightTitle = c.rightTitle;
        navigation->pushViewController(screen, false);
        driver.settle();
        EXPECT_EQ(driver.title(), c.title);
        EXPECT_EQ(screen->textview->text(), c.text);
        EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem());
        ASSERT_TRUE(driver.tap(c.button)) << driver.lastError();
        driver.settle();
        EXPECT_EQ(driver.topScreen(), root);
    }
    // The bundle's own texts carry the placeholders.
    for (const char* file : {"protocol.txt", "train_agreement.txt"}) {
        auto text = fnd::Sandbox::readFile(resources + "/" + file);
        ASSERT_TRUE(text) << file;
        EXPECT_NE(std::string(text->begin(), text->end()).find("${name}"), std::string::npos) << file;
    }
}

TEST_F(AccountForms, TheResetMeterFollowsTheKeypadAndTheNewPasswordIsSent) {
    // Starts from the form before the reset screen because the number, document number, name and
    // code entered here must turn up in the final request.
    auto find = push<FindPasswordViewController>("FindPasswordViewController");
    ASSERT_TRUE(find);
    fill(find->phoneTextField, kHolderNumber);
    fill(find->cardNoField, kCertPid);
    fill(find->nameTextField, "张三");
    fill(find->macTxt, "123456");
    driver.dismissKeyboard();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    driver.settle();
    auto screen = std::dynamic_pointer_cast<ResetPasswordViewController>(driver.topScreen());
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "找回密码");
    EXPECT_EQ(screen->strongCheckLabel->text(), "弱");

    // The keys add up: the field holds abc, abc1, abc1A and then abc1A!. One kind of character is
    // "弱", two are "中", and three and four are both "强", so the last step must not move the meter.
    // Each level lies 97 points further right.
    struct Step {
        std::string keys;
        const char* level;
        double x;
    } kSteps[] = {{"abc", "弱", 0}, {"1", "中", 97}, {"A", "强", 194}, {"!", "强", 194}};
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.keys);
        typeOnKeypad(screen->psdField1, s.keys);
        EXPECT_EQ(screen->strongCheckLabel->text(), s.level);
        EXPECT_EQ(screen->strongCheckLabel->frame().origin.x, s.x);
        EXPECT_EQ(screen->strongCheckBar->frame().origin.x, s.x);
        EXPECT_EQ(screen->strongCheckBar->backgroundColor(), screen->strongCheckLabel->textColor());
    }
    EXPECT_EQ(screen->psdField1->text(), "abc1A!");
    // A kind counts once however often it occurs, so "!!!" gives 1. A space belongs to the fourth
    // kind, taking "aB3 " to 4, and characters outside ASCII still count as one kind.
    struct Strength {
        const char* text;
        int classes;
    } kStrengths[] = {{"", 0}, {"!!!", 1}, {"abc", 1}, {"aB", 2}, {"aB3", 3}, {"aB3 ", 4}, {"密码", 1}};
    for (const Strength& s : kStrengths) EXPECT_EQ(ResetPasswordViewController::checkStrong(s.text), s.classes) << s.text;

    // "abc" and "abd" are both unequal and too short, and here the mismatch is reported first.
    // Registration checks the length first, so the two forms must not be given one shared order
    // without changing a test.
    struct Case {
        std::string first, second, message;
    } kCases[] = {
        {"abc", "abd", "两次密码输入不一致"},
        {"abc12", "abc12", "密码不能少于6位"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.first);
        screen->psdField1->setText(c.first);
        screen->psdField2->setText(c.second);
        driver.dismissKeyboard();
        ASSERT_TRUE(driver.tap(screen->nextBtn)) << driver.lastError();
        EXPECT_TRUE(driver.isVisible(c.message)) << driver.screenText();
        advance(2);
    }
    EXPECT_EQ(sent("RetrievePassword"), 0u);

    // The keypad appends to the text, so what the last case left has to go before new keys are
    // tapped.
    screen->psdField1->setText("");
    screen->psdField2->setText("");
    typeOnKeypad(screen->psdField1, "new1Pass");
    typeOnKeypad(screen->psdField2, "new1Pass");
    driver.dismissKeyboard();
    ASSERT_TRUE(driver.tap(screen->nextBtn)) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return driver.isVisible("修改密码成功"); }));
    driver.settle();
    EXPECT_EQ(driver.topScreen(), root);
    const auto request = backend->requests().back();
    EXPECT_EQ(request.name, "RetrievePassword");
    EXPECT_TRUE(request.arrivedEncrypted("newPassword"));
    for (const auto& [key, value] : {std::pair{"mobileNo", kHolderNumber}, {"realName", "张三"}, {"certType", "01"},
                                     {"certPid", kCertPid}, {"newPassword", "new1Pass"}, {"mobileMac", "123456"}}) {
        EXPECT_EQ(request.field(key), value) << key;
    }
    // The account began with "old123", so this shows that the simulator accepted the change and
    // did not merely receive the request.
    EXPECT_EQ(backend->user(kHolderNumber)->password, "new1Pass");
}

TEST_F(AccountForms, TheKeypadShufflesDigitsOnlyAndSwitchesPads) {
    auto screen = push<ResetPasswordViewController>("ResetPasswordViewController");
    ASSERT_TRUE(screen);
    auto field = screen->psdField1;
    ASSERT_TRUE(field->numbersPad) << "built when the field was drawn";
    const std::vector<std::string> sorted{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // Seeds the shared generator, marks the field for drawing and runs the pass, which builds a
    // new keypad in a repeatable order. This works only while the field is not being edited,
    // because a keypad in use is not replaced; the first tap on the field therefore comes later.
    auto orderAfterSeed = [&](uint64_t seed) {
        fnd::Random::shared().seed(seed);
        field->setNeedsDisplay();
        ui::View::runDisplayPass();
        return digitOrder(*field);
    };
    const auto first = orderAfterSeed(7);
    const auto again = orderAfterSeed(7);
    // Both seeds are fixed, so the comparison of the two orders cannot come out differently from
    // one run to the next.
    const auto other = orderAfterSeed(8);
    EXPECT_EQ(first, again) << "a seed gives one order";
    EXPECT_NE(first, other);
    // Sorted, each order must be the ten digits exactly once, so shuffling neither loses nor
    // repeats a key.
    for (auto order : {first, other}) {
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, sorted);
    }
    // Key geometry: rows of four 66 x 41 keys from (10, 12), "清除" 142 wide after the last row's two keys.
    std::vector<ui::Rect> frames;
    for (const auto& view : field->numbersPad->subviews()) frames.push_back(view->frame());
    ASSERT_EQ(frames.size(), 11u);
    // Gaps are 10 both ways, so columns step by 76 and rows by 51. Key 5 is the second in the
    // second row: x = 10 + 76 = 86, y = 12 + 51 = 63. The clear key's 142 is two keys and the gap
    // between them.
    EXPECT_EQ(frames[0], ui::Rect(10, 12, 66, 41));
    EXPECT_EQ(frames[5], ui::Rect(86, 63, 66, 41));
    EXPECT_EQ(frames[9], ui::Rect(86, 114, 66, 41));
    EXPECT_EQ(frames[10], ui::Rect(162, 114, 142, 41));
    EXPECT_EQ(field->numbersPad->subviews()[10]->tag(), SecurityPasswordField::kClearKey);

    ASSERT_TRUE(driver.tap(field)) << driver.lastError();
    // Read after the tap, since a drawing pass before editing starts may still change the order.
    // The fourth key is then tapped by whatever digit it carries.
    const auto shown = digitOrder(*field);
    ASSERT_TRUE(driver.tap(shown[3])) << driver.lastError();
    EXPECT_EQ(field->text(), shown[3]);
    EXPECT_EQ(digitOrder(*field), shown) << "key taps never reorder the keys";
    field->setText("");
    auto tab = [&](int tag) { return std::dynamic_pointer_cast<ui::Button>(field->segSection->viewWithTag(tag)); };
    auto marker = tab(SecurityPasswordField::kMarker);
    EXPECT_EQ(marker->currentTitle(), "数字");
    // Tab 20x must show pad 10x and hide the other two. Separator 501 shows with tab 201 only, 502
    // with 203 only, and neither with 202. The marker moves in steps of 75 and takes over the
    // chosen tab's title. The rows start at 202 because the digits are already showing, so each
    // tap is a real change.
    struct Case {
        int tab;
        int pad;
        bool firstSeparator, secondSeparator;
        double markerX;
    } kCases[] = {{202, 102, false, false, 85}, {203, 103, false, true, 160}, {201, 101, true, false, 10}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tab);
        ASSERT_TRUE(driver.tap(tab(c.tab))) << driver.lastError();
        for (int pad : {101, 102, 103}) EXPECT_EQ(field->btnSection->viewWithTag(pad)->isHidden(), pad != c.pad);
        EXPECT_EQ(!field->segSection->viewWithTag(501)->isHidden(), c.firstSeparator);
        EXPECT_EQ(!field->segSection->viewWithTag(502)->isHidden(), c.secondSeparator);
        EXPECT_EQ(marker->frame().origin.x, c.markerX);
        EXPECT_EQ(marker->currentTitle(), tab(c.tab)->currentTitle());
        for (int other : {201, 202, 203}) EXPECT_EQ(tab(other)->isSelected(), other == c.tab);
    }

    // Shift, q, shift, q; the caret is ignored; "清除" removes the last character and nothing on empty.
    ASSERT_TRUE(driver.tap(tab(202))) << driver.lastError();
    auto shift = std::dynamic_pointer_cast<ui::Button>(field->charactersPad->viewWithTag(SecurityPasswordField::kShiftKey));
    ASSERT_TRUE(driver.tap(shift));
    ASSERT_TRUE(driver.tap("Q")) << driver.lastError();
    ASSERT_TRUE(driver.tap(shift)) << driver.lastError();
    // Puts the caret in front of "Q". Inserting at the caret would give "qQ", so the expected "Qq"
    // shows that the key was appended.
    field->setSelectedRange({0, 0});
    ASSERT_TRUE(driver.tap("q")) << driver.lastError();
    EXPECT_EQ(field->text(), "Qq");
    field->setText("ab3");
    ASSERT_TRUE(driver.tap("清除")) << driver.lastError();
    EXPECT_EQ(field->text(), "ab");
    // Two characters are left, so the third tap meets an empty field and must do nothing.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver.tap("清除")) << driver.lastError();
    EXPECT_EQ(field->text(), "");
    ASSERT_TRUE(driver.tap(tab(203))) << driver.lastError();
    ASSERT_TRUE(driver.tap("%")) << driver.lastError();
    EXPECT_EQ(field->text(), "%");
    // "确定" ends editing; the field subscribes to the end of editing once however often it is tapped.
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    EXPECT_FALSE(field->isFirstResponder());
    ASSERT_TRUE(driver.tap(field));
    // Here editing ends because another field takes over, not through "确定", and the first field
    // must give up its focus in that case too.
    ASSERT_TRUE(driver.tap(screen->psdField2));
    EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
