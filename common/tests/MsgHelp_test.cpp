/*
 * Checks the one overlay that MsgHelp keeps at a time, either a message that leaves by itself or a
 * loading sign that stays, and its one-button alert. Time is moved by hand through fnd::World, so
 * the tests look just before and just after a deadline without waiting. The thread through most of
 * them is replacement: a stop, hide or finished fade that belongs to an earlier overlay must not
 * touch the one shown now.
 */
#include "common/MsgHelp.h"

#include <gtest/gtest.h>

#include "platform/foundation/World.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

namespace {

class Overlays : public ::testing::Test {
protected:
    void SetUp() override {
        // The window has to be key and visible before a test shows anything, because overlays
        // given no view are placed on it.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }
    static void advance(double s) { fnd::World::current()->advance(fnd::fromSeconds(s)); }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MsgHelp> help = MsgHelp::defaultMsgHelp();
};

TEST_F(Overlays, MessagesGoAfterOnePointFourSecondsLoadingStaysUntilStopped) {
    help->showHUDmessage("已发送");
    auto message = help->progressHUD();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->superview(), window.get());
    EXPECT_EQ(message->labelText, "已发送");
    EXPECT_EQ(message->mode, ui::ProgressHUDMode::CustomView);
    // 1.39 s is just short of the 1.4 s limit and the next step reaches 1.41 s. By then the
    // overlay is already off the window, with no fade to wait for.
    advance(1.39);
    EXPECT_TRUE(message->isShowing());
    advance(0.02);
    EXPECT_FALSE(message->isShowing());
    EXPECT_FALSE(help->progressHUD());
    EXPECT_EQ(message->superview(), nullptr);

    help->startHUDmessage();
    auto loading = help->progressHUD();
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->labelText, "加载中...");
    // Loading has no time limit of its own, so a whole minute changes nothing.
    advance(60);
    EXPECT_TRUE(loading->isShowing());
    help->stopHUDmessage();
    EXPECT_FALSE(help->progressHUD());
    help->stopHUDmessage();  // nothing to stop
}

TEST_F(Overlays, OneOverlayAtATimeAndAReplacedMessageNeverStopsItsSuccessor) {
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 100});
    window->addSubview(view);
    help->showHUDmessage("first");
    auto first = help->progressHUD();
    advance(1.0);
    // A view passed in takes the overlay in place of the window. The first message was due to stop
    // at 1.4 s, which is 0.4 s into this one's life.
    help->startHUDmessage("登录中", view);
    auto second = help->progressHUD();
    EXPECT_FALSE(first->isShowing());
    EXPECT_EQ(second->superview(), view.get());
    advance(1.0);  // the first message's 1.4 s have passed
    EXPECT_TRUE(second->isShowing());
    EXPECT_EQ(help->progressHUD(), second);
}

TEST_F(Overlays, OneButtonAlerts) {
    MsgHelp::alertTitle("提示", "请先完成实名认证");
    const auto alerts = ui::Application::shared()->visibleAlerts();
    // The count is asserted because the lines below index the first alert.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "请先完成实名认证");
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"知道了"});
}

// Lets exactly `s` seconds pass, and the latency after which deadlines fire.
void advanceTo(double s) { fnd::World::current()->advance(fnd::fromSeconds(s) + fnd::kDeadlineLatency); }

TEST_F(Overlays, ALoadingOverlayOverAMessageCancelsTheMessagesStop) {
    help->showHUDmessage("已发送");
    auto message = help->progressHUD();
    // An empty text falls back to the standard loading text.
    help->startHUDmessage("");
    auto loading = help->progressHUD();
    EXPECT_EQ(loading->labelText, "加载中...");
    EXPECT_EQ(message->superview(), nullptr);
    advance(5);
    EXPECT_TRUE(loading->isShowing());
    EXPECT_EQ(help->progressHUD(), loading);
}

TEST_F(Overlays, AMessageOverALoadingOverlayLeavesNothingAfterItsTime) {
    help->startHUDmessage("提交中");
    auto loading = help->progressHUD();
    help->showHUDmessage("完成");
    EXPECT_FALSE(loading->isShowing());
    // The message has to go at its own time although it replaced a loading overlay. An empty
    // window shows that neither was left behind.
    advanceTo(1.4);
    EXPECT_FALSE(help->progressHUD());
    EXPECT_TRUE(window->subviews().empty());
}

TEST_F(Overlays, TheImageFormHidesAnimatedAfterItsDelay) {
    struct Case {
        double delay, shownFor;
    };
    // A delay of 0 means the usual 1.4 s, not an immediate hide.
    const Case kCases[] = {{0, 1.4}, {3.0, 3.0}};
    for (const Case& c : kCases) {
        help->startHUDmessage();
        auto loading = help->progressHUD();
        help->showHUDmessage("已保存", std::optional<std::string>("no-such-image"), c.delay);
        auto message = help->progressHUD();
        EXPECT_FALSE(loading->isShowing());
        EXPECT_EQ(message->mode, ui::ProgressHUDMode::CustomView);
        ASSERT_TRUE(message->customView);
        // An unknown picture name still yields an image view, just with no image in it.
        EXPECT_FALSE(std::static_pointer_cast<ui::ImageView>(message->customView)->image());
        advance(c.shownFor - 0.01);
        EXPECT_TRUE(message->isShowing()) << c.delay;
        advanceTo(0.01);
        EXPECT_FALSE(message->isShowing()) << c.delay;
        // isShowing turns false when the fade starts, but progressHUD keeps the overlay until
        // animationDuration has passed.
        advanceTo(message->animationDuration);  // the fade ends, then the overlay is forgotten
        EXPECT_FALSE(help->progressHUD()) << c.delay;
        EXPECT_EQ(message->superview(), nullptr);
    }
}

TEST_F(Overlays, ADelayedHideNeverActsOnALaterOverlay) {
    help->showHUDmessage("第一条", std::nullopt, 1.0);
    help->showHUDmessage("第二条", 5.0);
    auto second = help->progressHUD();
    // After 2 s the first message's hide at 1.0 s would have fired, while the second has 3 s left.
    advance(2);
    EXPECT_TRUE(second->isShowing());

    help->stopHUDmessageByAfterDelay(0.5);
    help->startHUDmessage("加载");  // replaced first: the pending hide is gone
    auto loading = help->progressHUD();
    advance(2);
    EXPECT_TRUE(loading->isShowing());
    EXPECT_EQ(help->progressHUD(), loading);

    // The same call with no replacement after it does hide, so above it was the replacement that
    // cancelled it.
    help->stopHUDmessageByAfterDelay(0.5);
    advanceTo(0.5);
    EXPECT_FALSE(loading->isShowing());
    advanceTo(loading->animationDuration);
    EXPECT_FALSE(help->progressHUD());
}

TEST_F(Overlays, ALateHiddenReportOfAReplacedOverlayChangesNothing) {
    help->startHUDmessage("加载");
    auto fading = help->progressHUD();
    help->stopHUDmessageByAfterDelay(0);
    // Even a delay of 0 goes through the clock, so the deadline latency has to pass before the
    // fade begins.
    advanceTo(0);  // the fade has begun
    EXPECT_FALSE(fading->isShowing());
    help->showHUDmessage("新消息");  // replaces it while it fades
    auto message = help->progressHUD();
    EXPECT_EQ(fading->superview(), nullptr);
    advanceTo(fading->animationDuration);  // its hidden report arrives now
    // If the report cleared progressHUD without regard to which overlay sent it, the new message
    // would be forgotten here.
    EXPECT_EQ(help->progressHUD(), message);
    EXPECT_TRUE(message->isShowing());
}

}  // namespace
