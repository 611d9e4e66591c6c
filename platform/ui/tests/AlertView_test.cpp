/*
 * Checks alerts and action sheets from the caller's side: the test shows one, presses a button
 * through the Driver, and compares the delegate calls that come back. The fixture puts a plain
 * controller in a visible key window, so there is a screen below the alerts. A recorder turns each
 * callback into a string, which lets one comparison cover both the order and the arguments. Other
 * tests raise an alert from a worker thread, check that view changes off the main thread throw,
 * and check that an alert blocks taps.
 */
#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>

#include "platform/foundation/AlertSeam.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Driver.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Logs callbacks in the form "clicked tag=7 index=1". Alerts are told apart by their tag; sheet
// callbacks are logged with tag 0.
struct AlertRecorder : AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::string> calls;
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override { note("clicked", a.tag(), i); }
    void alertViewWillDismissWithButtonIndex(AlertView& a, int i) override { note("willDismiss", a.tag(), i); }
    void alertViewDidDismissWithButtonIndex(AlertView& a, int i) override {
        note("didDismiss", a.tag(), i);
        // Sampled inside the callback, because the count after the press cannot tell whether the
        // list changed before or after the delegate was told.
        visibleAtDidDismiss = Application::shared()->visibleAlerts().size();
    }
    void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override { note("sheetClicked", 0, i); }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int i) override { note("sheetDidDismiss", 0, i); }
    void note(const char* what, int tag, int i) {
        calls.push_back(std::string(what) + " tag=" + std::to_string(tag) + " index=" + std::to_string(i));
    }
    // The tests expect 0 or 1 here, so the starting 99 makes them fail if the callback never ran.
    size_t visibleAtDidDismiss = 99;
};

struct AlertFixture : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ViewController> screen = fnd::make<ViewController>();
    std::shared_ptr<AlertRecorder> recorder = std::make_shared<AlertRecorder>();
    Driver driver;
    // The root goes in while the window is still not visible, so its view is attached first and
    // makeKeyAndVisible then runs only the appearance transition.
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
};

TEST_F(AlertFixture, PressTellsTheDelegateClickedThenDismissedAndLeavesTheList) {
    // The cancel button takes index 0 and the other titles follow from 1, so pressing "确定" must
    // report index 1.
    auto alert = fnd::make<AlertView>("提示", "确认退出？", recorder, "取消", std::vector<std::string>{"确定"});
    alert->setTag(7);
    alert->show();
    ASSERT_EQ(driver.alerts().size(), 1u);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_NE(Renderer::screen().find("AlertView \"提示\" \"确认退出？\" \"取消\" \"确定\""), std::string::npos)
        << Renderer::screen();
    // No button has this title, so the press fails and leaves the alert up for the next line; the
    // recorded calls show that it told the delegate nothing.
    EXPECT_FALSE(driver.pressAlertButton("好的"));
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"clicked tag=7 index=1", "willDismiss tag=7 index=1",
                                                         "didDismiss tag=7 index=1"}));
    // The alert is already off the visible list when didDismiss runs, and nothing was waiting to
    // take its place.
    EXPECT_EQ(recorder->visibleAtDidDismiss, 0u);
    EXPECT_TRUE(driver.alerts().empty());
    // The same title fails now, since no alert is left to press.
    EXPECT_FALSE(driver.pressAlertButton("确定"));
}

// One alert at a time: each alert shown while another is up comes up once the one before it has been
// answered, in the order they were shown; a waiting alert dismissed by code never comes up.
TEST_F(AlertFixture, AlertsComeUpOneAtATimeEachAfterTheOneBeforeIsAnswered) {
    // Trace: 一 comes up while 二, 三 and 四 wait. 三 is dismissed while waiting, so the presses bring
    // up 二, then 四, then nothing. The four share one button title, so each press can only mean the
    // alert that is up at that moment.
    auto first = fnd::make<AlertView>("一", "", recorder, "知道了");
    auto second = fnd::make<AlertView>("二", "", recorder, "知道了");
    auto third = fnd::make<AlertView>("三", "", recorder, "知道了");
    auto fourth = fnd::make<AlertView>("四", "", recorder, "知道了");
    first->setTag(1);
    second->setTag(2);
    third->setTag(3);
    fourth->setTag(4);
    first->show();
    second->show();
    third->show();
    fourth->show();
    second->show();  // shown again while it waits: still once, in its place
    // Reads the list afresh on each call, so one helper serves after every press.
    auto up = [&] {
        std::vector<std::string> titles;
        for (const auto& a : driver.alerts()) titles.push_back(a->title());
        return titles;
    };
    EXPECT_EQ(up(), std::vector<std::string>{"一"});
    EXPECT_TRUE(second->isWaiting());
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(driver.shows("二")) << "a waiting alert is not on screen";
    EXPECT_EQ(Renderer::screen().find("AlertView \"二\""), std::string::npos) << Renderer::screen();

    // A waiting alert dismissed by code still tells its delegate willDismiss and didDismiss, but
    // not clicked, since no button was pressed.
    third->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(third->isWaiting());
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_EQ(up(), std::vector<std::string>{"二"});
    // Compare the 0 in the single-alert test: here 二 has already come up by the time the
    // didDismiss of 一 runs, so a delegate sees the next alert and not an empty list.
    EXPECT_EQ(recorder->visibleAtDidDismiss, 1u) << "the next alert is up when the one before has gone";
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_EQ(up(), std::vector<std::string>{"四"});
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_TRUE(up().empty());
    EXPECT_TRUE(Application::shared()->waitingAlerts().empty());
    third->show();
    EXPECT_TRUE(third->isVisible()) << "a dismissed alert may be shown again";
    // The two entries for 三 come first because it was dismissed before the first press. Showing it
    // again at the end adds no entry.
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"willDismiss tag=3 index=0", "didDismiss tag=3 index=0",
                                        "clicked tag=1 index=0", "willDismiss tag=1 index=0", "didDismiss tag=1 index=0",
                                        "clicked tag=2 index=0", "willDismiss tag=2 index=0", "didDismiss tag=2 index=0",
                                        "clicked tag=4 index=0", "willDismiss tag=4 index=0", "didDismiss tag=4 index=0"}));
}

// Button indexes follow the displayed order, not the argument order: 删除 is 0, 拍照 1, 相册 2 and 取消 3.
// So the cancel button comes last here, while in an alert it has index 0.
TEST_F(AlertFixture, ActionSheetButtonsAreOrderedDestructiveOthersCancel) {
    auto sheet = fnd::make<ActionSheet>("选择", recorder, "取消", "删除", std::vector<std::string>{"拍照", "相册"});
    sheet->showInView(screen->view());
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"删除", "拍照", "相册", "取消"}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    // The Driver call that presses alert buttons reaches the buttons of a sheet too.
    ASSERT_TRUE(driver.pressAlertButton("相册"));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"sheetClicked tag=0 index=2", "sheetDidDismiss tag=0 index=2"}));
    EXPECT_TRUE(driver.actionSheets().empty());
}

TEST_F(AlertFixture, SeamAlertFromAWorkerThreadShowsOnTheMainThread) {
    Application::shared();  // installs the presenter
    // Starts at -1 so that the expected 0 proves the handler ran with the first button's index.
    int pressed = -1;
    fnd::Thread::start("reader", [&] {
        fnd::showAlert({"提示", "请插入刷卡器", {"知道了"}, [&](int i) { pressed = i; }});
    });
    // The request comes from another thread, so the pending work has to run before the alert can
    // be looked for.
    driver.settle();
    ASSERT_EQ(driver.alerts().size(), 1u);
    EXPECT_EQ(driver.alerts()[0]->message(), "请插入刷卡器");
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_EQ(pressed, 0);
}

TEST_F(AlertFixture, UiCallsOffTheMainThreadFailTheCheck) {
    std::string error;
    // Fetched on the main thread, so that addSubview is the call the worker makes on the screen's
    // view.
    auto view = screen->view();
    fnd::Thread::start("worker", [&] {
        // Caught inside the worker because an exception does not pass to another thread by itself;
        // the text is carried out through the captured string.
        try {
            view->addSubview(fnd::make<View>());
        } catch (const std::logic_error& e) {
            error = e.what();
        }
    });
    driver.settle();
    EXPECT_NE(error.find("off the main thread"), std::string::npos);
    // The check throws before the tree is touched, so the refused subview is not left attached.
    EXPECT_TRUE(view->subviews().empty());
}

TEST_F(AlertFixture, AnAlertBlocksTapsOnTheScreenBelow) {
    auto button = makeView<Control>(Rect(0, 0, 100, 100));
    screen->view()->addSubview(button);
    // The test keeps no pointer to this alert, yet it stays up until pressed. The empty weak
    // pointer means no delegate, and the press still works.
    fnd::make<AlertView>("提示", "", std::weak_ptr<AlertViewDelegate>(), "确定")->show();
    EXPECT_FALSE(driver.tap(button));
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // The same tap that was refused under the alert succeeds once it is gone, so the alert was
    // what stopped it.
    EXPECT_TRUE(driver.tap(button)) << driver.lastError();
}

}  // namespace
}  // namespace ui
