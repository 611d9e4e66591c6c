// The home menu: tile geometry, the tile gate, the segment bar's timing, the tab items and badge, and the
// advert carousel.
#include <gtest/gtest.h>

#include "app/AppClasses.h"
#include "app/AppListCell.h"
#include "app/HomeMenu.h"
#include "app/Model0TabBarController.h"
#include "app/Model0ViewController.h"
#include "app/MoreCell.h"
#include "platform/ui/LayoutRegistry.h"
#include "app/YTabBarItem.h"
#include "app/tests/BackendWorld.h"
#include "common/ImagesBackgroundView.h"
#include "common/OEM.h"
#include "payment/PaymentClasses.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBar.h"
#include "protocol/ModelUserInfo.h"

namespace {

// A tile is the screen width divided by the columns: 320 / 4 = 80, 768 / 4 = 192 and 414 / 5 =
// 82.8. The wider phone gets a fifth column, while the iPad keeps four although it is wider still.
TEST(HomeMenuGeometry, ColumnsAndRowsFollowTheScreen) {
    struct Case {
        const char* model;
        double width;
        int columns;
        double tile;
    };
    const Case kCases[] = {{"iPhone", 320, 4, 80}, {"iPad", 768, 4, 192}, {"iPhone", 414, 5, 82.8}};
    for (const auto& c : kCases) {
        // Model and bounds are process-wide settings that HomeMenu reads when called, so both are
        // set before the expectations.
        fnd::DeviceInfo::setModel(c.model);
        fnd::DeviceInfo::setScreenBounds({c.width, 1024});
        EXPECT_EQ(HomeMenu::columns(), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(HomeMenu::tileWidth(), c.tile) << c.width;
    }
}

TEST(HomeMenuGeometry, SegmentRowHeightIsCapped) {
    struct Case {
        size_t segments;
        double segmentWidth, height;
    };
    // The row height is 42 for each 80 points of segment width, at most 50, and the bar adds 20.
    // Four segments give 80 / 80 * 42 = 42, so 62. Three give 106.67 / 80 * 42 = 56, cut to 50, so
    // 70.
    for (const Case& c : {Case{4, 80, 62}, Case{3, 320.0 / 3, 70}}) {
        fnd::Array segments(c.segments, fnd::Value{{"title", "段"}});
        auto bar = fnd::make<SegView>(320.0, std::min(320.0 / double(c.segments) / 80 * 42, 50.0), segments);
        EXPECT_DOUBLE_EQ(bar->frame().size.height, c.height);
        // The second button starts where the first segment ends, so its x is the width of one
        // segment.
        EXPECT_DOUBLE_EQ(bar->btnArray()[1]->frame().origin.x, c.segmentWidth);
        EXPECT_EQ(bar->selectImage()->tag(), -1);  // until the first slide has ended
    }
    // The bundle's four segments.
    EXPECT_DOUBLE_EQ(fnd::make<SegView>()->frame().size.height, 62);
}

TEST(HomeMenuTabs, ItemsKeepTheirPicturesOnEachSystem) {
    auto image = ui::Image::make("item0", {25, 25});
    // The version is set before item is called, because the item is built differently for each
    // system: 6.1 gives it tag 4 and leaves the picture's mode alone, 7.0 gives tag 0 and pictures
    // marked AlwaysOriginal, which keeps a tab bar from tinting them.
    fnd::DeviceInfo::setSystemVersion("6.1");
    auto old = YTabBarItem::item("应用中心", image, image);
    EXPECT_EQ(old.tag, 4);
    EXPECT_EQ(old.image->renderingMode(), ui::ImageRenderingMode::Automatic);
    fnd::DeviceInfo::setSystemVersion("7.0");
    auto current = YTabBarItem::item("应用中心", image, image);
    EXPECT_EQ(current.tag, 0);
    EXPECT_EQ(current.image->renderingMode(), ui::ImageRenderingMode::AlwaysOriginal);
    EXPECT_EQ(current.selectedImage->renderingMode(), ui::ImageRenderingMode::AlwaysOriginal);
    EXPECT_EQ(current.title, "应用中心");
}

// Records whether each push was animated.
struct RecordingNavigation : ui::NavigationController {
    using ui::NavigationController::NavigationController;
    // In push order, and a controller given at construction may be in it too, so the tests look at
    // the last entry and not at the count.
    std::vector<bool> pushes;
    // Notes the flag and then passes the push on. Without the base call the stack would not
    // change, and the tests compare its top controller.
    void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override {
        pushes.push_back(animated);
        ui::NavigationController::pushViewController(std::move(controller), animated);
    }
};

TEST(HomeMenuCells, AMoreCellFromItsLayoutHasTheGreyCaption) {
    registerAppClasses();
    fnd::Object owner;
    auto cell = ui::LayoutRegistry::loadAs<MoreCell>("MoreCell", owner);
    // Checks the cell and its two outlets before the label is used, since a failed ASSERT leaves
    // the test.
    ASSERT_TRUE(cell && cell->titleLabel && cell->bgView);
    EXPECT_EQ(cell->titleLabel->textColor(), ui::Color::rgb(0x6f, 0x72, 0x78));
}

// Shows the application centre as a logged-in, verified user with the first segment's list loaded,
// in a navigation controller that records its pushes.
class AppCentre : public BackendWorld {
protected:
    void SetUp() override {
        BackendWorld::SetUp();
        registerAppClasses();
        registerPaymentClasses();
        logIn("6");  // no login panel comes up
        centre = fnd::make<Model0ViewController>();
        // The same object is kept under two pointers: recording for the noted flags, navigation
        // for the members of the base fixture that work with it.
        recording = fnd::make<RecordingNavigation>(centre);
        navigation = recording;
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The window made here replaces the one the delegate may know, so the delegate is given
        // the new one.
        app->setWindow(window);
        driver.settle();
        advance(0.2);  // the first segment's list arrives after the highlight's slide
    }
    // Opens a session on the simulator for each login, so the token stored with the user is one
    // the back end issued. The flag decides whether the user passes the verification check of the
    // tiles.
    void logIn(const char* authenFlag) {
        ModelUserInfo::setUserInfoDic(
            {{"mobileNo", "13800000000"}, {"token", backend->openSession("13800000000")}, {"authenFlag", authenFlag}});
    }
    std::shared_ptr<Model0ViewController> centre;
    std::shared_ptr<RecordingNavigation> recording;
    ui::Driver driver;
};

TEST_F(AppCentre, TilesFillRowsAndCarryTheirListIndex) {
    ASSERT_EQ(centre->listArray().size(), 21u);
    // Rows are rounded up at four tiles each: 21 entries need 6 rows, the last with one tile, and
    // 20 fill exactly 5.
    EXPECT_EQ(centre->tableView->numberOfRowsInSection(1), 6);
    centre->updateList(1);
    ASSERT_EQ(centre->listArray().size(), 20u);
    EXPECT_EQ(centre->tableView->numberOfRowsInSection(1), 5);
    // Nine entries: three rows, the last with one tile shown.
    fnd::Array nine(9, fnd::Value{{"title", "磁贴"}, {"class", ""}});
    auto cell = fnd::make<AppListCell>("AppListCellId");
    ASSERT_EQ(cell->itemsArray().size(), 4u);
    EXPECT_DOUBLE_EQ(cell->itemsArray()[1]->frame().origin.x, 80);
    // Half a point narrower than the 80 from one tile to the next, which leaves a gap between
    // neighbours.
    EXPECT_DOUBLE_EQ(cell->itemsArray()[1]->frame().size.width, 79.5);
    // Hiding comes first, because setItemElement shows just the tile it fills. In a row that is
    // not full, the other tiles would otherwise stay as they were.
    cell->hideItems();
    cell->setItemElement(8, 0, nine[8]);
    EXPECT_FALSE(cell->itemsArray()[0]->isHidden());
    // The tag is the index in the whole list, not the column: row 2, column 0 gives 2 * 4 + 0 = 8.
    EXPECT_EQ(cell->itemsArray()[0]->tag(), 8);
    for (size_t c = 1; c < 4; ++c) EXPECT_TRUE(cell->itemsArray()[c]->isHidden());
}

TEST_F(AppCentre, TheGateChecksInOrder) {
    struct Case {
        const char* what;
        const char* edition;
        const char* authenFlag;  // nullptr: nobody logged in
        bool receipted;
        fnd::Value entry;
        const char* alert;    // "提示" alert message
        const char* message;  // short overlay text
        const char* browser;  // URL opened outside
        bool pushed;
        bool animated;
    };
    // Several entries would satisfy more than one step, and that fixes the order. The unreceipted
    // one has a URL too, yet only the message appears, so the receipt comes before the browser.
    // The browser one has an empty class but shows no message, so the URL comes before the class.
    // Flags 2 and no user fail where viewController is "1", and 6 passes. The receipt is demanded
    // under velkorune and not under varnel. An unknown class ends like an empty one, and lottery
    // is pushed without animation.
    const Case kCases[] = {
        {"unverified", "varnel", "2", false, {{"viewController", "1"}, {"class", "InstructionViewController"}},
         "请先完成实名认证", nullptr, nullptr, false, false},
        {"no user", "varnel", nullptr, false, {{"viewController", "1"}, {"class", "InstructionViewController"}},
         "请先完成实名认证", nullptr, nullptr, false, false},
        {"verified", "varnel", "6", false, {{"viewController", "1"}, {"class", "InstructionViewController"}}, nullptr,
         nullptr, nullptr, true, true},
        {"not receipted", "velkorune", "3", false,
         {{"needTerminalReceipted", "1"}, {"URLType", "2"}, {"url", "https://a.example/"}}, nullptr, "请先进行终端收款",
         nullptr, false, false},
        {"receipted", "velkorune", "3", true,
         {{"needTerminalReceipted", "1"}, {"URLType", "1"}, {"url", "https://a.example/"}, {"class", "X"}}, nullptr,
         nullptr, "https://a.example/", false, false},
        {"other edition", "varnel", "3", false,
         {{"needTerminalReceipted", "1"}, {"class", "InstructionViewController"}}, nullptr, nullptr, nullptr, true,
         true},
        {"browser", "varnel", "3", false, {{"URLType", "2"}, {"url", "https://b.example/"}, {"class", ""}}, nullptr,
         nullptr, "https://b.example/", false, false},
        {"empty class", "varnel", "3", false, {{"class", ""}}, nullptr, "即将推出", nullptr, false, false},
        {"unknown class", "varnel", "3", false, {{"class", "NoSuchViewController"}}, nullptr, "即将推出", nullptr, false,
         false},
        {"lottery", "varnel", "3", false, {{"class", "InstructionViewController"}, {"application", "lottery"}}, nullptr,
         nullptr, nullptr, true, false},
    };
    // Hides the fixture's member of the same name, so in this test app is the application with its
    // alerts and opened URLs, not the delegate.
    auto app = ui::Application::shared();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Edition, user and receipt state are shared by the whole process, so each case sets all
        // three before the tile is chosen.
        OEM::shareInstance()->setData(fnd::Value{{"englishName", c.edition}});
        if (c.authenFlag) {
            logIn(c.authenFlag);
        } else {
            ModelUserInfo::ClearUserInfoDic();
        }
        ModelUserInfo::setUserTerminalReceipted(c.receipted);
        // The opened URLs pile up over the cases, so a case is judged by the growth from this
        // count.
        const size_t opened = app->openedURLs().size();
        centre->showAppViewController(c.entry);
        auto top = navigation->topViewController();
        // A refused tile leaves the centre on top of the stack; any other controller there means a
        // push took place.
        EXPECT_EQ(top != centre, c.pushed);
        if (c.pushed) {
            EXPECT_TRUE(top->hidesBottomBarWhenPushed);
            ASSERT_FALSE(recording->pushes.empty());
            EXPECT_EQ(recording->pushes.back(), c.animated);
        }
        const auto alerts = app->visibleAlerts();
        // Has to be an ASSERT, since alerts[0] is read next when an alert is expected.
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts[0]->title(), "提示");
            EXPECT_EQ(alerts[0]->message(), c.alert);
            // Closes the alert, so the following case again starts with none showing.
            alerts[0]->pressButton(0);
        }
        if (c.message) {
            EXPECT_TRUE(driver.isVisible(c.message));
        }
        EXPECT_EQ(app->openedURLs().size(), opened + (c.browser ? 1 : 0));
        if (c.browser) {
            EXPECT_EQ(app->openedURLs().back(), c.browser);
        }
        advance(3);  // overlays and transitions end
        // Logs a verified user in before going back, so that the centre does not appear again
        // without a user after the no-user case and bring up the login panel.
        logIn("6");
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
    // The class is empty, so this tile opens no screen, but its card type is still written to the
    // user defaults.
    centre->showAppViewController(fnd::Value{{"shoppingCardType", "2"}, {"class", ""}});
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey("shoppingCardType"), "2");
}

TEST_F(AppCentre, ASegmentSlidesThenLoadsItsList) {
    auto bar = centre->segView();
    const auto& buttons = bar->btnArray();
    ASSERT_EQ(buttons.size(), 4u);
    // The tapped segment is number 3, three places from the selected one, so the highlight passes
    // over the buttons between them.
    ASSERT_TRUE(driver.tap("商城"));
    EXPECT_EQ(centre->listArray().size(), 21u);  // still segment 0
    // 0.35 s after the tap, 0.05 s before the slide ends. The list must still be the old one here;
    // the advance(0.05) further down completes the slide.
    advance(0.1 + 0.3 - 0.05);
    // Buttons 1 to 3 are selected for the slide; the old one is let go when it ends.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(buttons[i]->isSelected()) << i;
    EXPECT_EQ(centre->listArray().size(), 21u);
    advance(0.05);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buttons[i]->isSelected(), i == 3) << i;
    // The highlight's tag holds the index of the chosen segment once the slide is over, in place
    // of the -1 it starts with.
    EXPECT_EQ(bar->selectImage()->tag(), 3);
    EXPECT_EQ(centre->listArray().size(), 4u);
    EXPECT_TRUE(driver.isVisible("商城"));
    // The selected segment again: nothing reloads.
    centre->updateList(0);
    // updateList(0) has put 21 entries back while the bar still has segment 3 selected. A reload
    // by this tap would bring that segment's 4 entries instead.
    ASSERT_TRUE(driver.tap("商城"));
    advance(0.2);
    EXPECT_EQ(centre->listArray().size(), 21u);
}

TEST_F(AppCentre, ThePersonalTabShowsTheUnreadCountWhenATabIsChosen) {
    auto tabs = fnd::make<Model0TabBarController>();
    window->setRootViewController(tabs);
    driver.settle();
    int64_t unread = 3;
    // The lambda refers to the local variable, so assigning to unread later changes the count that
    // the next tab choice reads.
    Model0ViewController::messageCountSource() = [&unread] { return unread; };
    EXPECT_EQ(tabs->viewControllers()[1]->tabBarItem().badgeValue, "");  // not by itself
    ASSERT_TRUE(driver.tap("更多"));
    EXPECT_EQ(tabs->viewControllers()[1]->tabBarItem().badgeValue, "3");
    unread = 0;
    ASSERT_TRUE(driver.tap("应用中心"));
    // A count of zero clears the badge text and does not show "0".
    EXPECT_EQ(tabs->viewControllers()[1]->tabBarItem().badgeValue, "");
    EXPECT_FALSE(tabs->tabBar()->translucent);
}

TEST_F(AppCentre, TheEnvelopeSwingsOnlyWhileMessagesAreUnread) {
    ASSERT_TRUE(centre->rightBtn);
    EXPECT_FALSE(centre->rightBtn->layer().animation("animateLayer"));
    Model0ViewController::messageCountSource() = [] { return int64_t(1); };
    // Called by hand because the centre is already on screen; appearing is the moment at which it
    // reads the new count and starts the swing.
    centre->viewWillAppear(false);
    auto first = centre->rightBtn->layer().animation("animateLayer");
    ASSERT_TRUE(first);
    advance(Model0ViewController::kWobbleSeconds);
    auto second = centre->rightBtn->layer().animation("animateLayer");
    ASSERT_TRUE(second);
    // The swing is not one endless animation. When its time is up a new one is added under the
    // same key, so the two pointers must differ.
    EXPECT_NE(first, second);
    centre->viewDidDisappear(false);  // the running swing is the last
    // One more full swing length: the running animation ends, and as the screen has gone no other
    // follows, although the count is still 1.
    advance(Model0ViewController::kWobbleSeconds);
    EXPECT_FALSE(centre->rightBtn->layer().animation("animateLayer"));
}

class Carousel : public BackendWorld {
protected:
    ui::Driver driver;
};

TEST_F(Carousel, MarksTimingAndTheSharedCount) {
    // The frame passed in is not kept: the carousel takes the full 320 width and half of that as
    // its height.
    auto carousel = ui::makeView<ImagesBackgroundView>(ui::Rect(0, 0, 100, 100));
    EXPECT_EQ(carousel->frame(), ui::Rect(0, 0, 320, 160));
    // Set before the pictures, because setImageArray is what starts the advance and, with more
    // than one picture, changes cycleTime.
    carousel->autoScroll = true;
    carousel->cycleTime = 0.5;
    carousel->setImageArray({fnd::Value("a")});
    EXPECT_TRUE(carousel->pageControlView()->isHidden());
    EXPECT_DOUBLE_EQ(carousel->cycleTime, 0.5);  // one picture: no advance
    advance(3);
    // The page count belongs to the class and not to one carousel, and a single picture must leave
    // it at zero even after 3 s.
    EXPECT_EQ(ImagesBackgroundView::sharedPageCounter(), 0);

    carousel->setImageArray({fnd::Value("a"), fnd::Value("b"), fnd::Value("c")});
    auto marker = carousel->pageControlView();
    EXPECT_FALSE(marker->isHidden());
    EXPECT_EQ(marker->frame().size, (ui::Size{50, 20}));
    // The marks divide the 50 points into three equal parts and sit in their middles: 50 / 3 * 0.5
    // = 8.33, then 25, then 41.67. Adding 5 to a mark's origin gives its centre.
    const double centres[] = {25.0 / 3, 25, 125.0 / 3};
    for (int i = 0; i < 3; ++i) {
        auto dots = marker->subviews();
        EXPECT_NEAR(dots[i]->frame().origin.x + 5, centres[i], 1e-9);
    }
    EXPECT_DOUBLE_EQ(carousel->cycleTime, 1.5);
    // The count moves to 1 as soon as the pictures are set, while the scroll view follows after
    // the page jump delay, to 1 * 320.
    EXPECT_EQ(ImagesBackgroundView::sharedPageCounter(), 1);
    advance(ImagesBackgroundView::kPageJumpDelaySeconds);
    EXPECT_DOUBLE_EQ(carousel->imageScrollView()->contentOffset().x, 320);

    // A swipe moves the pictures, not the count: the next advance goes to the page after the counted one.
    carousel->imageScrollView()->drag(320, 0, true);
    driver.settle();
    EXPECT_DOUBLE_EQ(carousel->imageScrollView()->contentOffset().x, 640);
    // The jump delay has already been used up from the 1.5 s cycle, so the rest of it ends at the
    // next advance.
    advance(1.5 - ImagesBackgroundView::kPageJumpDelaySeconds);
    EXPECT_EQ(ImagesBackgroundView::sharedPageCounter(), 2);
    advance(ImagesBackgroundView::kPageJumpDelaySeconds);
    // The offset stays at 640, because the counted page 2 is where the swipe had already taken the
    // pictures. Had the swipe moved the count as well, this advance would have left that page.
    EXPECT_DOUBLE_EQ(carousel->imageScrollView()->contentOffset().x, 640);

    // An empty list keeps the pictures; the pending tick then stops the advance.
    carousel->setImageArray({});
    EXPECT_EQ(carousel->arrayCount(), 0);
    // Twice the 1.5 s cycle, long enough for an advance that had not been stopped to change the
    // count.
    advance(3);
    EXPECT_EQ(ImagesBackgroundView::sharedPageCounter(), 2);
}

}  // namespace
