// The system's share sheet and the general pasteboard.
#include <gtest/gtest.h>

#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

struct ShareSheet : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ViewController> root = fnd::make<ViewController>();
    Driver driver;

    ShareSheet() {
        window->setRootViewController(fnd::make<NavigationController>(root));
        window->makeKeyAndVisible();
        driver.settle();
    }
    // Presents a new sheet and checks that its text is on screen. The ASSERT macros return from
    // this helper only, so a test that calls it runs on after a failure here.
    void present() {
        auto sheet = fnd::make<ActivityViewController>(std::vector<std::string>{"下载地址：https://app.example/dl"});
        ASSERT_TRUE(root->presentViewController(sheet, true));
        driver.settle();
        ASSERT_TRUE(driver.isVisible("下载地址：https://app.example/dl")) << driver.screenText();
    }
};

TEST_F(ShareSheet, ShowsItsTextAndClosesItselfOnCancelOrCopy) {
    EXPECT_TRUE(ActivityViewController::isAvailable());
    EXPECT_EQ(Pasteboard::general()->string(), std::nullopt) << "each world starts with an empty pasteboard";

    present();
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    driver.settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Cancelling copies nothing, so the pasteboard still has no string at all, as opposed to an
    // empty one.
    EXPECT_EQ(Pasteboard::general()->string(), std::nullopt);

    // A second sheet can go up because the first has already left the root's presented slot.
    present();
    ASSERT_TRUE(driver.tap(kActivityTypeCopyToPasteboard)) << driver.lastError();
    driver.settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(Pasteboard::general()->string(), "下载地址：https://app.example/dl");
}

TEST_F(ShareSheet, TheDeviceCanLackTheSheet) {
    ActivitySimulator::setAvailable(false);
    EXPECT_FALSE(ActivityViewController::isAvailable());
    // Switches the sheet back on, and the check after it shows that the switch works both ways.
    ActivitySimulator::setAvailable(true);
    EXPECT_TRUE(ActivityViewController::isAvailable());
}

TEST(Pasteboard, KeepsTheLastTextPutThere) {
    Pasteboard::general()->setString("first");
    Pasteboard::general()->setString("公众号");
    // The second text replaces the first; nothing is appended or queued.
    EXPECT_EQ(Pasteboard::general()->string(), "公众号");
    // Both calls must give the same object, which is how text put there by one caller reaches
    // another.
    EXPECT_EQ(Pasteboard::general(), Pasteboard::general());
}

}  // namespace
}  // namespace ui
