// The placeholder screens a container configuration or a menu entry may name.
#include <gtest/gtest.h>

#include "app/web/ExampleViewController.h"
#include "app/web/NewPageViewController.h"
#include "app/web/ZkURLProtocol.h"
#include "app/web/tests/WebWorld.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"

namespace {

// Adds nothing to WebWorld but a suite name of its own for these tests.
class SmallScreens : public WebWorld {};

TEST_F(SmallScreens, NewPageLoadsOnTheAccentColourWithoutTheNetworkIndicator) {
    // Creation by class name works because the fixture's SetUp has registered the web classes.
    auto page = std::dynamic_pointer_cast<NewPageViewController>(ui::LayoutRegistry::createScreen("NewPageViewController"));
    ASSERT_TRUE(page);
    page->rootUrl = "https://www.varnel.example/new";
    ui::WebPage slow = sim::titledPage("新页面");
    // The 2-second page is still loading after the first advance of 1 second, so the indicator is
    // checked in mid-load; the next 2 seconds bring the clock to 3, past the end of the load.
    slow.delaySeconds = 2;
    sites->setPage(page->rootUrl, slow);
    navigation->pushViewController(page, false);
    advance(1);
    ASSERT_TRUE(page->webViewRoot()->isLoading());
    EXPECT_FALSE(ui::Application::shared()->networkActivityIndicatorVisible);
    advance(2);
    EXPECT_EQ(page->view()->backgroundColor(), ui::Color::rgb(230, 66, 57));
    EXPECT_EQ(driver.title(), "新页面");
    EXPECT_FALSE(ZkURLProtocol::canInitWithRequest("https://www.varnel.example/new"));
}

TEST_F(SmallScreens, ThePhotoExampleClosesWithItsDoneButton) {
    auto example = ui::LayoutRegistry::createScreen("ExampleViewController");
    ASSERT_TRUE(example);
    push(example);
    EXPECT_EQ(driver.title(), "照片示例");
    EXPECT_TRUE(example->navigationItem()->hidesBackButton());
    // The tap must close the screen by itself, because the navigation bar offers no back button
    // here.
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), root);
}

}  // namespace
