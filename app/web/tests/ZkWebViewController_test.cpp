/*
 * Drives a ZkWebViewController on a navigation stack against simulated sites, covering its URL
 * encoding, tool bar, ways back, page title, caches, user agent and action sheet. Browser makes a
 * screen and sets its properties, and pushing it then starts the first load. Loads and transitions
 * get their time from advance, so a check placed before it sees the state in between, and one
 * placed after it sees the result.
 */
#include "app/web/ZkWebViewController.h"

#include <gtest/gtest.h>

#include "common/OEM.h"
#include "app/web/tests/WebWorld.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlCache.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"

namespace {

constexpr const char* kFirst = "https://www.varnel.example/a";
constexpr const char* kSecond = "https://www.varnel.example/b";

class Browser : public WebWorld {
protected:
    // A browser from its class name, as menus make it.
    std::shared_ptr<ZkWebViewController> make(bool toolBarShow, bool hideNavBar = false, bool hideOpenToSafri = false) {
        auto screen = std::dynamic_pointer_cast<ZkWebViewController>(ui::LayoutRegistry::createScreen("ZkWebViewController"));
        // The properties go through their setters by name. They have to be set before the push,
        // which starts the load of rootUrl; a test may still change fields on the returned screen
        // until then.
        fnd::Registry::call(*screen, "setRootUrl:", {fnd::Value(kFirst)});
        fnd::Registry::call(*screen, "setIsToolBarShow:", {fnd::Value(toolBarShow)});
        fnd::Registry::call(*screen, "setHideNavBar:", {fnd::Value(hideNavBar)});
        fnd::Registry::call(*screen, "setHideOpenToSafri:", {fnd::Value(hideOpenToSafri)});
        return screen;
    }
    // The screen shows kFirst, then kSecond, so that the page can go back.
    void secondPage(ZkWebViewController& screen) {
        // A failed assertion here leaves only this helper, and the calling test goes on.
        screen.loadUrl(kSecond);
        advance(1);
        ASSERT_EQ(screen.webViewRoot()->currentURL(), kSecond);
    }
    bool tapToolBarItem(ZkWebViewController& screen, size_t index) {
        // The tests use index 0 for back, 1 for forward, 2 for close and 5 for the action sheet.
        // Index 5 needs a screen made without hideOpenToSafri, which cuts the items to five; at()
        // throws past the last one.
        return driver.tap(screen.toolBar()->itemViews().at(index));
    }
};

TEST(ZkWebViewControllerURL, EncodingEscapesWhatAUrlCannotHoldAndKeepsEscapes) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A space becomes %20 and 中 its three UTF-8 bytes, %E4%B8%AD, while reserved characters stay.
    // A complete escape is kept, but the %2 at the end of the third row is not one, so its percent
    // sign is escaped and it becomes %252.
    const Case kCases[] = {
        {"https://a.test/p q?x=中&y=\"{}\"", "https://a.test/p%20q?x=%E4%B8%AD&y=%22%7B%7D%22"},
        {"https://a.test/!*'(@&=+$,/?#)", "https://a.test/!*'(@&=+$,/?#)"},
        {"https://a.test/%E4%B8%AD%2", "https://a.test/%E4%B8%AD%252"},
        {"https://a.test/|^`\\<>", "https://a.test/%7C%5E%60%5C%3C%3E"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ZkWebViewController::encodeURL(c.in), c.out) << c.in;
        EXPECT_EQ(ZkWebViewController::encodeURL(c.out), c.out) << "a second encoding changes nothing: " << c.in;
    }
}

TEST_F(Browser, TheToolBarHasFiveOrSixItemsOnTheAccentColourAndTheWebViewCoversItUnlessShown) {
    struct Case {
        bool toolBarShow, hideOpenToSafri;
        size_t items;
        double webHeight;  // of the view's height minus
    };
    // The first row hides the bar, keeps six items and gives the web view the full height; the
    // second shows the bar, drops one item and leaves 44 points free for it.
    const Case kCases[] = {{false, false, 6, 0}, {true, true, 5, 44}};
    for (const auto& c : kCases) {
        auto screen = push(make(c.toolBarShow, false, c.hideOpenToSafri));
        const ui::Rect view = screen->view()->bounds();
        EXPECT_EQ(screen->toolBar()->items().size(), c.items);
        EXPECT_EQ(screen->toolBar()->items()[2]->title(), "关闭");
        // The bar keeps this place in both rows, even when hidden; only the web view's height
        // changes.
        EXPECT_EQ(screen->toolBar()->frame(), ui::Rect(0, view.size.height - 44, view.size.width, 44));
        EXPECT_TRUE(screen->toolBar()->backgroundImage(ui::BarPosition::Bottom, ui::BarMetrics::Default));
        EXPECT_EQ(screen->webViewRoot()->frame().size.height, view.size.height - c.webHeight);
        const auto& subviews = screen->view()->subviews();
        EXPECT_EQ(subviews.back(), screen->webViewRoot()) << "the web view lies over the tool bar";
        EXPECT_EQ(screen->toolBar()->isHidden(), !c.toolBarShow) << "a covered tool bar offers nothing";
        EXPECT_FALSE(screen->webViewRoot()->scrollView()->bounces);
        // Returning to the root gives the next row the same stack to start from.
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(Browser, BackRulesDependOnTheToolBarThePageHistoryAndTheNavigationBar) {
    struct Case {
        const char* what;
        bool toolBarShow, hideNavBar, twoPages;
        bool barBack;  // true: the bar's back button, false: the tool bar's back arrow
        const char* page;  // the page shown afterwards; nullptr: the screen has closed
    };
    // With the tool bar hidden, the bar's back button steps through the page history first and
    // closes the screen on the first page. With it shown, that button closes the screen at once
    // and the arrow walks the history instead. On the first page the arrow closes the screen only
    // if the navigation bar is hidden; otherwise it does nothing and kFirst stays.
    const Case kCases[] = {
        {"bar back, tool bar hidden, page can go back", false, false, true, true, kFirst},
        {"bar back, tool bar hidden, first page", false, false, false, true, nullptr},
        {"bar back, tool bar shown, page can go back", true, false, true, true, nullptr},
        {"arrow back, page can go back", true, false, true, false, kFirst},
        {"arrow back, first page, bar shown", true, false, false, false, kFirst},
        {"arrow back, first page, bar hidden", true, true, false, false, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto screen = push(make(c.toolBarShow, c.hideNavBar));
        if (c.twoPages) secondPage(*screen);
        if (c.barBack) fnd::Registry::call(*screen, "backAction");
        else { ASSERT_TRUE(tapToolBarItem(*screen, 0)) << driver.lastError(); }
        advance(1);
        if (c.page) {
            EXPECT_EQ(navigation->topViewController(), screen);
            EXPECT_EQ(screen->webViewRoot()->currentURL(), c.page);
        } else {
            EXPECT_EQ(navigation->topViewController(), root);
        }
        // Rows that end with the screen still open would otherwise leave it beneath the next row's
        // screen.
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(Browser, BackAndForwardInsideThePagePlayThePushTransitionFromEitherSide) {
    auto screen = push(make(true));
    secondPage(*screen);
    ASSERT_TRUE(tapToolBarItem(*screen, 0));
    // Looked up straight after the tap, before time moves past the animation's 0.3 seconds, and on
    // the navigation view's layer rather than the web view's.
    auto transition = std::dynamic_pointer_cast<ui::TransitionAnimation>(navigation->view()->layer().animation("animation"));
    ASSERT_TRUE(transition);
    EXPECT_EQ(transition->subtype, "fromLeft");
    EXPECT_EQ(transition->type, "push");
    EXPECT_DOUBLE_EQ(transition->duration, 0.3);
    advance(1);
    // Forward has a page to go to only because the back step above has left kSecond ahead in the
    // history.
    ASSERT_TRUE(tapToolBarItem(*screen, 1));
    transition = std::dynamic_pointer_cast<ui::TransitionAnimation>(navigation->view()->layer().animation("animation"));
    ASSERT_TRUE(transition);
    EXPECT_EQ(transition->subtype, "fromRight");
    advance(1);
    EXPECT_EQ(screen->webViewRoot()->currentURL(), kSecond);
    // The page could still go back to kFirst here, yet this item closes the whole screen.
    ASSERT_TRUE(driver.tap("关闭"));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(Browser, AFinishedLoadSetsTheTitleAndSwitchesTheEngineCachesOffWhileTheUrlCacheIsEmptiedOnEveryVisit) {
    // The stored response belongs to an unrelated address, so a count of zero shows that the whole
    // shared cache was emptied, not just entries of the loaded page.
    net::UrlCache::shared()->storeResponse("https://x.test/", {200, {1, 2}});
    auto screen = make(false);
    // Pushed directly, because the fixture's push would also advance the clock and the count is to
    // be read before that.
    navigation->pushViewController(screen, false);
    EXPECT_EQ(net::UrlCache::shared()->count(), 0u) << "emptied when the screen appears";
    advance(1);
    EXPECT_FALSE(ui::Application::shared()->networkActivityIndicatorVisible);
    EXPECT_EQ(driver.title(), "理财产品");
    auto& defaults = fnd::UserDefaults::standard();
    EXPECT_EQ(defaults.objectForKey("WebKitCacheModelPreferenceKey"), fnd::Value(0));
    EXPECT_EQ(defaults.objectForKey("WebKitDiskImageCacheEnabled"), fnd::Value(false));
    EXPECT_EQ(defaults.objectForKey("WebKitOfflineWebApplicationCacheEnabled"), fnd::Value(false));

    // A page without a title has to clear the 理财产品 left by the page before it.
    sites->setPage("https://www.varnel.example/untitled", ui::WebPage{});
    screen->loadUrl("https://www.varnel.example/untitled");
    advance(1);
    EXPECT_EQ(screen->navigationItem()->title(), "");

    // Stored again since the first response is already gone; without it the count would be zero
    // whatever the closing screen did.
    net::UrlCache::shared()->storeResponse("https://x.test/", {200, {1, 2}});
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(net::UrlCache::shared()->count(), 0u) << "emptied when the screen goes";
}

TEST_F(Browser, StartUrlsAreEncodedUnlessToldAndAnUnusableOneLoadsNothing) {
    // The page is registered under the escaped address, so its title shows up only if the screen
    // asked for that form.
    sites->setPage("https://www.varnel.example/%E4%B8%AD%20x", sim::titledPage("中"));
    auto screen = make(false);
    screen->rootUrl = "https://www.varnel.example/中 x";
    push(screen);
    EXPECT_EQ(screen->rootUrl, "https://www.varnel.example/%E4%B8%AD%20x");
    EXPECT_EQ(screen->webViewRoot()->title(), "中");
    // Without an argument rootUrl is loaded again. It is escaped by now, and escaping its percent
    // signs once more would turn %20 into %2520.
    screen->loadUrl();
    EXPECT_EQ(screen->rootUrl, "https://www.varnel.example/%E4%B8%AD%20x");

    auto raw = make(false);
    raw->rootUrl = "https://www.varnel.example/中 x";
    // Set before the push, so that the first load already takes the address as written, with its
    // space and its 中.
    raw->urlNotEncode = true;
    push(raw);
    EXPECT_EQ(raw->rootUrl, "https://www.varnel.example/中 x");
    EXPECT_EQ(raw->webViewRoot()->currentURL(), "") << "not a URL: nothing loads";
}

TEST_F(Browser, TheLom2EditionSendsItsUserAgent) {
    for (const char* edition : {"varnel", "lom2"}) {
        // The edition is in place before the screen is made, so its first request already carries
        // the matching agent; the last recorded visit is the one this row caused.
        fnd::Value data = OEM::alldata();
        data.dictionary()->set("englishName", fnd::Value(edition));
        OEM::shareInstance()->setData(data);
        push(make(false));
        EXPECT_EQ(sites->visits().back().userAgent,
                  std::string(edition) == "lom2" ? "telvoapp" : ui::WebView::kDefaultUserAgent) << edition;
    }
}

TEST_F(Browser, TheActionSheetOpensThePageInTheSystemBrowserAndCancelOpensNothing) {
    auto screen = push(make(true));
    // Cancel comes first and the opened addresses are compared once at the end, so a single entry
    // there shows that cancelling added none.
    for (const char* button : {"取消", "用浏览器打开"}) {
        ASSERT_TRUE(tapToolBarItem(*screen, 5));
        // On the second round a count of one also shows that the cancelled sheet has gone.
        ASSERT_EQ(driver.actionSheets().size(), 1u);
        EXPECT_EQ(driver.actionSheets().front()->title(), kFirst);
        ASSERT_TRUE(driver.pressAlertButton(button)) << driver.lastError();
        advance(1);
    }
    EXPECT_EQ(ui::Application::shared()->openedURLs(), std::vector<std::string>{kFirst});
}

}  // namespace
