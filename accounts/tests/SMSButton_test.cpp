// The code button against the back-end simulator: what it sends for each kind and purpose, the 120 s
// countdown in virtual time, the failures that leave it ready, and its container built from a layout.
#include <gtest/gtest.h>

#include "common/MsgHelp.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "accounts/SMSButton.h"
#include "accounts/ZkButtonSMS.h"
#include "accounts/tests/AccountsWorld.h"

namespace {

// Everything a test places sits on one screen: the buttons read the same phone field and append to
// the same `pressed` list. The table tests therefore take a case's container off the screen before
// they place the next one.
class CodeButton : public AccountsWorld {
protected:
    void SetUp() override {
        AccountsWorld::SetUp();
        root = fnd::make<ui::ViewController>();
        show(root);
        phone = ui::makeView<ui::TextField>(ui::Rect(20, 80, 200, 36));
        phone->setPlaceholder("手机号");
        root->view()->addSubview(phone);
    }
    // A code button of the tag's kind in a container on the screen, reporting to `pressed`.
    std::shared_ptr<SMSButton> place(int tag, double y = 130) {
        auto container = ui::makeView<ZkButtonSMS>(ui::Rect(20, y, 200, 40));
        // The tag is set before initUI() because the button's kind follows from it: 1 gives a
        // voice button, while 0 and 2, the other tags used here, give text-message buttons.
        container->setTag(tag);
        container->initUI();
        root->view()->addSubview(container);
        auto button = container->button();
        button->txtField = phone;
        button->smsType = "RetrievePassword";
        // The button reports false when its countdown starts and true when it ends, so one
        // complete run leaves {false, true}.
        button->buttonPressed = [this](bool flag) { pressed.push_back(flag); };
        return button;
    }
    // `requests` is the total since the last clearRequests(), not the number this tap adds. The
    // wait also needs an alert or overlay on screen, so one left by an earlier case would satisfy
    // that half too early.
    void tapAndWait(const std::shared_ptr<SMSButton>& button, size_t requests = 1) {
        ASSERT_TRUE(driver.tap(button)) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return sent("GetMobileMac") >= requests && driver.alerts().size() + driver.overlays().size() > 0; }));
        // Lets the handling of the reply finish before the caller looks at the button. It does not
        // run the countdown: the title still reads 120 seconds afterwards.
        fnd::World::current()->runUntilIdle();
    }
    // One countdown step as the run loop fires it.
    static void step() { fnd::World::current()->advance(std::chrono::seconds(1) + fnd::kDeadlineLatency); }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::TextField> phone;
    std::vector<bool> pressed;
    ui::Driver driver;
};

// The signed-in user's number differs from the one typed in the field, so the number in the
// request shows which source the button used.
TEST_F(CodeButton, SendsTheNumberPurposeAndKind) {
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", "13900001111"}, {"token", backend->openSession("13900001111")}, {"realName", "张三"}});
    struct Case {
        const char* name;
        int tag;
        bool forSelf;
        const char* purpose;
        std::string mobileNo;
        // nullopt expects the request to have no content_type at all; only the voice rows expect
        // "01".
        std::optional<std::string> contentType;
    } kCases[] = {
        {"text message to the field's number", 0, false, "RetrievePassword", "13800138000", std::nullopt},
        {"voice call", 1, false, "UserRegister", "13800138000", "01"},
        {"another tag is a text-message button", 2, false, "RetrievePassword", "13800138000", std::nullopt},
        {"own number ignores the field", 0, true, "UserUpdatePwd", "13900001111", std::nullopt},
        {"own number by voice", 1, true, "DravikAcctPay", "13900001111", "01"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        backend->clearRequests();
        // The field is filled for the own-number rows as well, otherwise they could not show that
        // forSelf takes precedence over it.
        phone->setText("13800138000");
        auto button = place(c.tag);
        button->forSelf = c.forSelf;
        // Replaces the purpose that place() sets by default, before the tap that sends it.
        button->smsType = c.purpose;
        EXPECT_EQ(button->currentTitle(), c.tag == 1 ? "获取语音验证码" : "获取短信验证码");
        tapAndWait(button);
        const auto request = backend->requests().back();
        EXPECT_EQ(request.field("mobileNo"), c.mobileNo);
        EXPECT_EQ(request.field("appType"), std::optional<std::string>(c.purpose));
        EXPECT_EQ(request.field("content_type"), c.contentType);
        EXPECT_FALSE(button->isEnabled());
        button->superview()->removeFromSuperview();
        // The success overlay has to go before the next case, because tapAndWait() takes any
        // overlay on screen as a sign that its reply was handled.
        MsgHelp::defaultMsgHelp()->stopHUDmessage();
    }
}

// Runs the whole countdown once for each kind. The button is disabled and reports false at the
// start, and it reports true only on step 120.
TEST_F(CodeButton, CountsDownFromTheStartAndIsReadyOnTheFirstStepAfter120Seconds) {
    struct Case {
        int tag;
        const char* counting;
        const char* ready;
    } kCases[] = {{0, "请等待短信,", "获取短信验证码"}, {1, "请等待电话,", "获取语音验证码"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tag);
        pressed.clear();
        phone->setText("13800138000");
        auto button = place(c.tag);
        tapAndWait(button);
        ASSERT_EQ(driver.overlays().size(), 1u);
        EXPECT_EQ(driver.overlays()[0]->labelText, "发送成功");
        EXPECT_EQ(pressed, std::vector<bool>{false});
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->currentTitle(), std::string(c.counting) + "120秒");
        EXPECT_FALSE(driver.tap(button)) << "a counting button takes no taps";

        // Checks the titles from 119 down to 1. After step 119 a little under one second remains
        // and the title still reads 1, so the remaining time is not cut down to whole seconds.
        for (int k = 1; k < 120; ++k) {
            step();
            ASSERT_EQ(button->currentTitle(), std::string(c.counting) + std::to_string(120 - k) + "秒") << k;
        }
        EXPECT_EQ(pressed, std::vector<bool>{false});
        step();  // 120 s and 120 µs: below zero, so "0秒" never shows
        EXPECT_EQ(pressed, (std::vector<bool>{false, true}));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->currentTitle(), c.ready);
        // One step more than the countdown needs: a timer that was still running would report
        // again or change the count of flags.
        step();
        EXPECT_EQ(pressed.size(), 2u) << "the countdown has stopped";
        button->superview()->removeFromSuperview();
    }
}

// Whatever the cause, a failure has to end in exactly one alert, with no callback, no countdown
// and the original title.
TEST_F(CodeButton, FailuresLeaveTheButtonReady) {
    struct Case {
        const char* name;
        std::string number;
        // nullopt scripts nothing. The rows that use it are stopped before sending, so they also
        // expect 0 requests.
        std::optional<sim::ScriptedReply> reply;
        bool switchedOff;
        size_t requests;
        std::string alertTitle;
        std::string alertMessage;
    } kCases[] = {
        {"server refusal", "13800138000", sim::ScriptedReply::of(sim::BackendReply::failure("GetMobileMac", "0101", "发送过于频繁")),
         false, 1, "提示", "发送过于频繁"},
        {"unreadable reply", "13800138000", sim::ScriptedReply::raw(200, "not xml"), false, 1, "提示", "网络错误，请稍后重试"},
        {"empty number", "", std::nullopt, false, 0, "提示", "请填写正确的手机号码"},
        {"ten digits", "1380013800", std::nullopt, false, 0, "提示", "请填写正确的手机号码"},
        {"switched off", "13800138000", std::nullopt, true, 0, "友情提示", "短信通道维护中"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        backend->clearRequests();
        backend->clearScripts();
        pressed.clear();
        if (c.reply) backend->script("GetMobileMac", *c.reply);
        // Built afresh for each case and installed even when empty, so a channel switched off by
        // one row does not stay off for another.
        fnd::Dictionary switches;
        if (c.switchedOff) {
            switches.set(ModelTradeControl::TradeControlKey("GetMobileMac"),
                         fnd::Value{{"status", "1"}, {"reason", "短信通道维护中"}});
        }
        ModelTradeControl::setModelTradeControlData(switches);
        phone->setText(c.number);
        auto button = place(0);
        ASSERT_TRUE(driver.tap(button)) << driver.lastError();
        // Waits for the alert rather than for a request, since the number checks and the switch
        // raise theirs without sending anything.
        ASSERT_TRUE(waitFor([&] { return !driver.alerts().empty(); }));
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(sent("GetMobileMac"), c.requests);
        ASSERT_EQ(driver.alerts().size(), 1u);
        EXPECT_EQ(driver.alerts()[0]->title(), c.alertTitle);
        EXPECT_EQ(driver.alerts()[0]->message(), c.alertMessage);
        // Closing the alert keeps the next case's count at one.
        ASSERT_TRUE(driver.pressAlertButton(driver.alerts()[0]->buttonTitleAtIndex(0))) << driver.lastError();
        // Had a countdown been started by mistake, this second would change the title.
        step();
        EXPECT_TRUE(pressed.empty());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->currentTitle(), "获取短信验证码");
        button->superview()->removeFromSuperview();
    }
}

// A dropped connection gives no reply to read, so the message comes from the request client and
// the button must not start counting.
TEST_F(CodeButton, NoReplyShowsTheClientsMessageAndStaysReady) {
    backend->script("GetMobileMac", sim::ScriptedReply::drop());
    phone->setText("13800138000");
    auto button = place(0);
    ASSERT_TRUE(driver.tap(button)) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !driver.overlays().empty() || !driver.alerts().empty(); }));
    fnd::World::current()->runUntilIdle();
    EXPECT_TRUE(driver.isVisible("网络连接失败")) << driver.screenText();
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(button->isEnabled());
}

// The button is disabled by a successful reply, not by the tap. While the first request hangs it
// still takes a second tap, and both requests go out.
TEST_F(CodeButton, TwoTapsBeforeTheReplySendTwoRequests) {
    backend->script("GetMobileMac", sim::ScriptedReply::hang());
    phone->setText("13800138000");
    auto button = place(1);
    ASSERT_TRUE(driver.tap(button)) << driver.lastError();
    ASSERT_TRUE(driver.tap(button)) << driver.lastError();
    // Both requests must have reached the simulator before the hung ones are released, or the
    // second tap would not be tested against a pending first.
    ASSERT_TRUE(waitFor([&] { return backend->requests().size() == 2; }));
    backend->clearScripts();
    backend->releaseHungRequests();
    fnd::World::current()->runUntilIdle();
}

TEST_F(CodeButton, WorksWithoutACallbackAndLetsGoOfAClosedScreensButton) {
    phone->setText("13800138000");
    auto button = place(0);
    button->buttonPressed = nullptr;
    tapAndWait(button);
    EXPECT_FALSE(button->isEnabled());
    // Two owners have to let go before this expires: the view tree, through the container's
    // removal, and the test's own pointer.
    std::weak_ptr<SMSButton> weak = button;
    button->superview()->removeFromSuperview();
    button.reset();
    EXPECT_TRUE(weak.expired()) << "the pending step must not keep the button";
    // Runs past the 120 s of the countdown, so a step still scheduled comes due with its button
    // already gone.
    for (int k = 0; k < 125; ++k) step();
}

TEST_F(CodeButton, TheContainerFillsItselfWhenItsLayoutIsLoaded) {
    // The layout sets only frames and tags and never calls initUI(), so any button found later was
    // created by the loading itself.
    ui::LayoutRegistry::add("CodeButtonTestLayout", [](fnd::Object&) {
        auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 480));
        for (int tag : {0, 1}) {
            auto container = ui::makeView<ZkButtonSMS>(ui::Rect(10, 10 + 50 * tag, 150, 40));
            container->setTag(tag);
            root->addSubview(container);
        }
        return root;
    });
    fnd::Object owner;
    auto root = ui::LayoutRegistry::load("CodeButtonTestLayout", owner);
    ASSERT_TRUE(root);
    for (int tag : {0, 1}) {
        // The containers were added in tag order, so the tag is also the index among the subviews.
        auto container = std::dynamic_pointer_cast<ZkButtonSMS>(root->subviews()[size_t(tag)]);
        ASSERT_TRUE(container);
        ASSERT_EQ(container->subviews().size(), 1u) << "woken once";
        auto button = container->button();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->tag(), tag);
        EXPECT_EQ(button->currentTitle(), tag == 1 ? "获取语音验证码" : "获取短信验证码");
        EXPECT_EQ(button->frame(), container->bounds());
        // The new size differs from the 150 by 40 of the layout, so a button that kept its first
        // frame would fail the next check.
        container->setFrame(ui::Rect(10, 10, 200, 44));
        EXPECT_EQ(button->frame(), container->bounds()) << "the button follows its container";
    }
}

}  // namespace
