/*
 * Sends taps, swipes and picks through the driver and checks what reaches the screen's controller.
 * The fixture's controller has handlers that append their action's name to one shared list, so a
 * test can compare both which actions ran and in what order. A refused gesture must return false
 * and also leave no trace in that list or in the touch count. The picker test reads the selected
 * row and the driver's screen text instead.
 */
#include "platform/ui/GestureRecognizer.h"

#include <gtest/gtest.h>

#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

struct SheetFixture : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ViewController> screen = fnd::make<ViewController>();
    Driver driver;
    std::vector<std::string> calls;
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        // The handlers belong to this one controller; a test that installs another root has to
        // register its own. The name is captured by value, since the loop variable is gone by the
        // time a handler runs.
        for (auto name : {"tapped:", "swiped:", "segment:", "done:", "cancel:"})
            screen->setActionHandler(name, [this, name](auto&) { calls.push_back(name); });
    }
};

TEST_F(SheetFixture, TapAndSwipeRecognisersFireOnlyOnInteractiveViews) {
    auto banner = makeView<ImageView>(Rect(0, 100, 320, 100));
    banner->setTag(9);
    banner->addGestureRecognizer(GestureRecognizer::tap(screen, "tapped:"));
    banner->addGestureRecognizer(GestureRecognizer::swipe(screen, "swiped:", SwipeLeft));
    screen->view()->addSubview(banner);
    // An image view takes no touches until it is made interactive.
    EXPECT_FALSE(driver.tap(driver.findByTag(9)));
    banner->setUserInteractionEnabled(true);
    ASSERT_TRUE(driver.tap(driver.findByTag(9))) << driver.lastError();
    // The recogniser was made for left swipes only, so a right swipe finds nothing to fire and the
    // driver reports false.
    EXPECT_FALSE(driver.swipe(banner, SwipeRight));
    ASSERT_TRUE(driver.swipe(banner, SwipeLeft));
    // Exactly two entries: neither the tap before the banner was interactive nor the swipe to the
    // right ran an action.
    EXPECT_EQ(calls, (std::vector<std::string>{"tapped:", "swiped:"}));
}

// A finger on the screen's empty space: the screen hears it and its view's one-tap recognisers fire; not
// while an alert covers the screen.
TEST_F(SheetFixture, ATapOnEmptySpaceReachesTheScreenAndItsViewsRecognisers) {
    // Counts the touches the controller itself hears, apart from the actions its view's
    // recognisers send.
    struct Listening : ViewController {
        int touches = 0;
        void touchesBegan() override { ++touches; }
    };
    auto listening = fnd::make<Listening>();
    listening->setActionHandler("tapped:", [this](auto&) { calls.push_back("tapped:"); });
    window->setRootViewController(listening);
    auto twice = GestureRecognizer::tap(listening, "double:");
    // This recogniser waits for two taps and sits on the same view as the one-tap recogniser,
    // ahead of it. A single tap must pass it by and still fire the other.
    twice->setNumberOfTapsRequired(2);
    listening->view()->addGestureRecognizer(twice);
    listening->view()->addGestureRecognizer(GestureRecognizer::tap(listening, "tapped:"));
    ASSERT_TRUE(driver.tapEmptySpace()) << driver.lastError();
    EXPECT_EQ(listening->touches, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"tapped:"});
    fnd::make<AlertView>("提示", "", std::weak_ptr<AlertViewDelegate>(), "知道了")->show();
    EXPECT_FALSE(driver.tapEmptySpace());
    // Still 1 from the first tap: with the alert up, the touch did not get to the controller
    // beneath it either.
    EXPECT_EQ(listening->touches, 1);
}

TEST_F(SheetFixture, SegmentsAndStandaloneBarItemsAreTappedByTitle) {
    // The second title has index 1, which is what tapping it must select. The action is bound to
    // the value change, so it runs because the selection moved.
    auto segments = makeView<SegmentedControl>(Rect(10, 80, 300, 30), std::vector<std::string>{"收入", "支出"});
    segments->addTarget(screen, "segment:", ControlEventValueChanged);
    screen->view()->addSubview(segments);
    // The bar is a plain subview here, with no navigation controller behind it, and its item is
    // pushed by hand.
    auto bar = makeView<NavigationBar>(Rect(0, 300, 320, 44));
    auto item = fnd::make<NavigationItem>("时间");
    // The buttons are made from system items without a title, yet they are tapped below as 取消 and
    // 完成, so those are the titles the system items must supply.
    item->setLeftBarButtonItem(fnd::make<BarButtonItem>(BarButtonSystemItem::Cancel, screen, "cancel:"));
    item->setRightBarButtonItem(fnd::make<BarButtonItem>(BarButtonSystemItem::Done, screen, "done:"));
    bar->pushNavigationItem(item, true);
    screen->view()->addSubview(bar);
    ASSERT_TRUE(driver.tap("支出")) << driver.lastError();
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    EXPECT_TRUE(driver.find("时间"));
    // The names follow the order of the taps, not the order in which the controls were added: Done
    // on the right was tapped before Cancel on the left.
    EXPECT_EQ(calls, (std::vector<std::string>{"segment:", "done:", "cancel:"}));
    // The title's change shows on the bar at once.
    item->setTitle("日期");
    EXPECT_TRUE(driver.find("日期"));
}

TEST_F(SheetFixture, AFieldsInputViewShowsWhileItIsEditedAndCanBePicked) {
    // Twelve rows in one component, numbered from 0 but titled from 1: row 2 reads 3月, which is
    // why picking that title must select row 2.
    struct Months : PickerViewDataSource, PickerViewDelegate {
        int numberOfComponentsInPickerView(PickerView&) override { return 1; }
        int pickerViewNumberOfRowsInComponent(PickerView&, int) override { return 12; }
        std::string pickerViewTitleForRow(PickerView&, int row, int) override { return std::to_string(row + 1) + "月"; }
    };
    auto months = std::make_shared<Months>();
    auto picker = fnd::make<PickerView>();
    picker->setDataSource(months);
    picker->setDelegate(months);
    auto field = makeView<TextField>(Rect(10, 10, 300, 30));
    field->setPlaceholder("月份");
    field->setInputView(picker);
    screen->view()->addSubview(field);
    // The picker is only the field's input view and was never added to the screen, so there is
    // nothing to pick from until the field is being edited.
    EXPECT_FALSE(driver.pick("3月"));
    // The tap makes the field first responder, and that brings its input view up.
    ASSERT_TRUE(driver.tap(field));
    ASSERT_TRUE(driver.pick("3月")) << driver.lastError();
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    EXPECT_NE(driver.screenText().find("PickerView \"3月\""), std::string::npos) << driver.screenText();
    // Ending editing in the screen's view takes the input view away.
    screen->view()->endEditing(true);
    EXPECT_FALSE(field->isFirstResponder());
    // The search is for the bare class name, without a row title, so a picker left showing any
    // selection would be found.
    EXPECT_EQ(driver.screenText().find("PickerView"), std::string::npos);
}

}  // namespace
}  // namespace ui
