// Every tile of the home menu in the launched application, logged in as the demo account, against the
// back-end simulator and the simulated sites: each opens a screen or a page of its own that shows something;
// none is a dead end ("即将推出", the placeholder screen, an empty page, or nothing at all).
#include <gtest/gtest.h>

#include "app/AppListCell.h"
#include "app/Model0ViewController.h"
#include "app/SegView.h"
#include "app/web/ZkWebViewController.h"
#include "common/PlistReader.h"
#include "payment/InstructionViewController.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// Drives the home menu from a table: one login, then a loop over the segments and tiles of the
// AppList plist, each tile tapped from a freshly reset home screen. The session runs the login
// script, while the driver taps views and reads the screen directly; both act on the one shared
// application, and it moves on only when the test advances the virtual clock. The fixture starts
// the session, but the test itself must launch the application and log in before any helper that
// reaches for the tab bar is called.
constexpr const char* kTilesLogin =
    "swipe left\nswipe left\nswipe left\ntap guide3.jpg\nwait 3\nlogin\nwait 3\n";

class HomeTiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    static void tilesAdvance(double seconds) { fnd::World::current()->advance(fnd::fromSeconds(seconds)); }
    // Gives null while the window's root is some other controller; callers use the result
    // unchecked, so login must have finished.
    static std::shared_ptr<ui::TabBarController> tilesTabs() {
        return std::dynamic_pointer_cast<ui::TabBarController>(ui::Application::shared()->keyWindow()->rootViewController());
    }
    // Back to the app centre with nothing over it.
    void tilesBackHome() {
        // One popup is closed per pass, alerts before sheets, and the lists are read again each
        // time because closing one may bring up another. Two stacked alerts take two passes and
        // the third breaks out; the limit of ten keeps a popup that keeps returning from hanging
        // the test.
        for (int i = 0; i < 10; ++i) {
            const auto alerts = driver.alerts();
            const auto sheets = driver.actionSheets();
            if (alerts.empty() && sheets.empty()) break;
            if (!alerts.empty()) {
                alerts.back()->pressButton(0);
            } else {
                // A negative index means the sheet has no cancel button, so its first button is
                // pressed instead.
                sheets.back()->pressButton(sheets.back()->cancelButtonIndex() >= 0 ? sheets.back()->cancelButtonIndex() : 0);
            }
            tilesAdvance(1);
        }
        auto tabs = tilesTabs();
        if (tabs->presentedViewController()) tabs->dismissViewController(false);
        tabs->setSelectedIndex(0);
        if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController())) {
            navigation->popToRootViewControllerAnimated(false);
        }
        tilesAdvance(3);
    }

    sim::DemoSession session;
    ui::Driver driver;
};

TEST_F(HomeTiles, EveryTileOpensAScreenOrAPage) {
    NEEDS_VIRTUAL_TIME();
    session.launch();
    const std::string login = session.runScript(kTilesLogin);
    // The console starts the line of a step that could not act with "!", so a broken login stops
    // here rather than failing at every tile.
    ASSERT_EQ(login.find("\n!"), std::string::npos) << login;
    const fnd::Value segments = PlistReader::getDictionary("AppList", "AppList");
    size_t tiles = 0;
    for (size_t s = 0; s < segments.count(); ++s) {
        for (size_t t = 0; t < segments[s].count(); ++t) {
            const std::string title = segments[s][t]["title"].stringValue();
            SCOPED_TRACE(title);
            tilesBackHome();
            auto tabs = tilesTabs();
            auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
            ASSERT_TRUE(navigation);
            auto centre = std::dynamic_pointer_cast<Model0ViewController>(navigation->viewControllers().front());
            ASSERT_TRUE(centre);
            // The segment button is tapped only when the centre shows another list. For s = 1 that
            // is button 1, so the plist order and the button order must agree.
            if (centre->listArray() != *segments[s].array()) {
                ASSERT_TRUE(driver.tap(centre->segView()->btnArray().at(s))) << driver.lastError();
                tilesAdvance(1);
            }
            ui::View::runDisplayPass();
            std::shared_ptr<ui::View> tile;
            for (const auto& cell : driver.findAllOf<AppListCell>())
                for (const auto& button : cell->itemsArray())
                    if (!button->isHidden() && button->tag() == int(t)) tile = button;
            ASSERT_TRUE(tile) << driver.screenText();
            ASSERT_TRUE(driver.tap(tile)) << driver.lastError();
            tilesAdvance(3);
            ++tiles;
            const auto top = navigation->topViewController();
            // A modal screen leaves the navigation's top unchanged, so either sign counts as
            // opened.
            const bool opened = top != centre || tabs->presentedViewController() != nullptr;
            EXPECT_TRUE(opened) << driver.screenText();
            // A screen opened in the navigation says what it is.
            if (top != centre && !tabs->presentedViewController()) {
                EXPECT_NE(driver.title(), "") << driver.screenText();
            }
            EXPECT_EQ(driver.screenText().find("即将推出"), std::string::npos) << driver.screenText();
            if (top) {
                EXPECT_STRNE(top->className(), "NotReadyViewController");
            }
            // A page shows what its site serves; the notice shows its text.
            if (auto web = std::dynamic_pointer_cast<ZkWebViewController>(top); web && web->webViewRoot()) {
                EXPECT_FALSE(web->webViewRoot()->title().empty()) << web->webViewRoot()->currentURL();
            }
            if (auto notice = std::dynamic_pointer_cast<InstructionViewController>(top)) {
                ASSERT_TRUE(notice->txtView);
                EXPECT_FALSE(notice->txtView->text().empty());
            }
        }
    }
    // An empty or shortened plist would let the loops pass with little or nothing checked; this
    // floor catches that.
    EXPECT_GE(tiles, 50u);
    tilesBackHome();
    session.finish();
}

}  // namespace
