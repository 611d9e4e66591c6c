// The first step of password recovery against the back-end simulator: the two code buttons block each
// other while a code is on its way, and "下一步" checks the input before handing it to the second step.
#include <gtest/gtest.h>

#include "common/MsgHelp.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "accounts/FindPasswordViewController.h"
#include "accounts/ResetPasswordViewController.h"
#include "accounts/tests/AccountsWorld.h"

namespace {

// Drives the recovery screen, pushed over an empty root, through its text fields and buttons, and
// checks both what reaches the simulator and what reaches the next screen. One screen instance
// serves all cases of a test, so fill rewrites every field and each case has to clear away the
// messages it caused. The code test depends on moving the clock past the countdown. The test of
// "下一步" depends on its only successful case being the last.
class PasswordRecovery : public AccountsWorld {
protected:
    void SetUp() override {
        AccountsWorld::SetUp();
        show(fnd::make<ui::ViewController>());
        screen = std::dynamic_pointer_cast<FindPasswordViewController>(
            ui::LayoutRegistry::createScreen("FindPasswordViewController"));
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use screen
        // without checking it.
        ASSERT_TRUE(screen);
        navigation->pushViewController(screen, false);
        driver.settle();
    }
    // Clears a field before typing, because the earlier case's text is still there; an empty
    // argument therefore leaves the field empty. A failed ASSERT returns from this helper only,
    // and the calling test goes on.
    void fill(const std::string& phone, const std::string& card, const std::string& code, const std::string& name) {
        const std::pair<std::shared_ptr<JXTextField>, std::string> fields[] = {
            {screen->phoneTextField, phone}, {screen->cardNoField, card}, {screen->macTxt, code}, {screen->nameTextField, name}};
        for (const auto& [field, text] : fields) {
            ASSERT_TRUE(driver.clear(field)) << driver.lastError();
            if (!text.empty()) {
                ASSERT_TRUE(driver.type(field, text)) << driver.lastError();
            }
        }
        driver.dismissKeyboard();
    }

    std::shared_ptr<FindPasswordViewController> screen;
    ui::Driver driver;
};

TEST_F(PasswordRecovery, ACodeOnItsWayBlocksTheOtherButtonUntilTheCountdownEnds) {
    EXPECT_EQ(driver.title(), "找回密码");
    fill("13800138000", "", "", "");
    // The voice button marks its request with content_type "01". The SMS button leaves the field
    // out altogether, which nullopt stands for.
    struct Case {
        std::shared_ptr<ZkButtonSMS> tapped;
        std::shared_ptr<ZkButtonSMS> other;
        std::optional<std::string> contentType;
    } kCases[] = {{screen->voiceButton, screen->smsButton, "01"}, {screen->smsButton, screen->voiceButton, std::nullopt}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tapped->tag());
        // Emptied so that the last request in the log belongs to this case; it is also why the
        // count after the loop is 1 and not 2.
        backend->clearRequests();
        ASSERT_TRUE(driver.tap(c.tapped->button())) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return !driver.overlays().empty(); }));
        driver.settle();
        const auto request = backend->requests().back();
        EXPECT_EQ(request.name, "GetMobileMac");
        EXPECT_EQ(request.field("mobileNo"), "13800138000");
        EXPECT_EQ(request.field("appType"), "RetrievePassword");
        EXPECT_EQ(request.field("content_type"), c.contentType);

        EXPECT_EQ(c.other->alpha(), 0.5);
        EXPECT_FALSE(c.other->isUserInteractionEnabled());
        // Tapped before the clock moves, while the other button is still dimmed and refuses input.
        EXPECT_FALSE(driver.tap(c.other->button())) << "the other kind waits";
        advance(121);  // past the 120th one-second step, which fires 120 µs late
        EXPECT_EQ(c.other->alpha(), 1.0);
        EXPECT_TRUE(c.other->isUserInteractionEnabled());
        EXPECT_TRUE(c.tapped->button()->isEnabled());
        // The message must be gone before the next case, whose wait for an overlay would otherwise
        // be met by this one before its own request went out.
        MsgHelp::defaultMsgHelp()->stopHUDmessage();
        driver.settle();
    }
    EXPECT_EQ(sent("GetMobileMac"), 1u) << "counted since the last case began";
}

TEST_F(PasswordRecovery, NextChecksTheInputInOrderAndHandsItOver) {
    // Every refused case has exactly one bad field and valid values in the others, so the message
    // shows which check stopped it. Ten digits are refused with the same message as letters, while
    // an empty number has its own.
    struct Case {
        const char* name;
        std::string phone, card, code, person;
        std::string message;  // empty: the second step opens
    } kCases[] = {
        {"empty number", "", "310101199001011234", "123456", "张三", "请填写手机号码"},
        {"letters", "abcdefghijk", "310101199001011234", "123456", "张三", "请输入正确的手机号！"},
        {"ten digits", "1380013800", "310101199001011234", "123456", "张三", "请输入正确的手机号！"},
        {"no card number", "13800138000", "", "123456", "张三", "请填写证件号码"},
        {"no code", "13800138000", "310101199001011234", "", "张三", "请填写短信验证码"},
        {"no name is no obstacle", "13800138000", "310101199001011234", "123456", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fill(c.phone, c.card, c.code, c.person);
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        if (!c.message.empty()) {
            EXPECT_TRUE(driver.isVisible(c.message)) << driver.screenText();
            EXPECT_EQ(driver.topScreen(), screen);
            // Time for the message to go. The cases "letters" and "ten digits" expect the same
            // text, so one left on show would satisfy the second check by itself.
            advance(2);
            continue;
        }
        // From here the second step covers this screen and nothing pops it, so the case that
        // succeeds has to stay last; new refusals belong before it.
        auto reset = std::dynamic_pointer_cast<ResetPasswordViewController>(driver.topScreen());
        ASSERT_TRUE(reset);
        EXPECT_EQ(reset->phoneNo, c.phone);
        EXPECT_EQ(reset->cardNo, c.card);
        EXPECT_EQ(reset->macTxt, c.code);
        EXPECT_EQ(reset->nameTxt, c.person);
    }
    // Nothing clears the log in this test, so this covers the successful case as well as the
    // refusals.
    EXPECT_TRUE(backend->requests().empty()) << "the screen itself sends nothing";
}

}  // namespace
