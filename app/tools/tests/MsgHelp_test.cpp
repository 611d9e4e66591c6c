/*
 * Checks how long the overlays of MsgHelp live, that a new one takes the place of the old, and
 * what a one-button alert shows. Each test first makes its own key window, which is where a
 * message goes when no view is given, and then moves the clock by hand.
 */
#include "app/tools/MsgHelp.h"

#include <gtest/gtest.h>

#include "platform/foundation/World.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

class Overlays : public ::testing::Test {
protected:
    void SetUp() override {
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
    // 1.39 s stops just short of the 1.4 s and the next 0.02 s passes it, so the two checks close
    // in on the moment from both sides.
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
    // Replaces the message 0.4 s before its time is up. Given a view, the overlay goes there and
    // not on the window.
    help->startHUDmessage("登录中", view);
    auto second = help->progressHUD();
    EXPECT_FALSE(first->isShowing());
    EXPECT_EQ(second->superview(), view.get());
    advance(1.0);  // the first message's 1.4 s have passed
    EXPECT_TRUE(second->isShowing());
    // The first message's timed end may touch that message only. If it cleared whatever overlay is
    // current, a loading overlay would vanish with its work still going on.
    EXPECT_EQ(help->progressHUD(), second);
}

TEST_F(Overlays, OneButtonAlerts) {
    MsgHelp::alertTitle("提示", "请先完成实名认证");
    const auto alerts = ui::Application::shared()->visibleAlerts();
    // Stops the test when there is no alert, as alerts[0] would then read past the end.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "请先完成实名认证");
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"知道了"});
}

}  // namespace
