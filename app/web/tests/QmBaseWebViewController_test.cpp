#include "app/web/QmBaseWebViewController.h"

#include <gtest/gtest.h>

#include "app/web/VavoDo.h"
#include "app/web/WebBridgeMessage.h"
#include "app/web/tests/WebWorld.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

namespace {

constexpr const char* kRoot = "https://www.varnel.example/shop";

struct RecordingBridge : QmBaseWebViewController {
    using QmBaseWebViewController::answer;
    std::vector<std::string> calls;
    void userInfoBack() override { calls.push_back("userInfoBack"); }
    void makeOrder(const fnd::Value& order) override { calls.push_back("makeOrder " + fnd::Json::write(order)); }
    void openNewPage(const fnd::Value& url) override { calls.push_back("openNewPage " + url.description()); }
};

class Bridge : public WebWorld {
protected:
    void SetUp() override {
        WebWorld::SetUp();
        sites->addSite("other.example", sim::titledPage("Other"));
        screen = fnd::make<RecordingBridge>();
        screen->rootUrl = kRoot;
        push(screen);
    }
    // The page's qmpay.<name>(argument).
    bool page(std::string_view name, std::string_view argument = {}) {
        const bool sent = QmPayScript::pageCalls(*screen->webViewRoot(), QmBaseWebViewController::kScriptFunctions,
                                                 name, argument);
        advance(0.1);
        return sent;
    }
    // A frame the page loads with that message text, escaped as the engine does.
    void frame(const std::string& message) {
        const std::string src = std::string(WebBridgeMessage::kMarker) + message;
        screen->webViewRoot()->pageLoadsFrame(QmPayScript::kDefinition, src);
    }
    std::shared_ptr<RecordingBridge> screen;
};

TEST_F(Bridge, PageCallsReachTheTableHandlersOnceTheScriptIsInjected) {
    login();
    ASSERT_TRUE(page("getUserInfo"));
    ASSERT_TRUE(page("makeOrder", "{\"amt\":1}"));
    ASSERT_TRUE(page("makeFilmOrder", "{\"amt\":2}"));
    ASSERT_TRUE(page("qmnewpage", "https://x/"));
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"userInfoBack", "makeOrder {\"amt\":1}", "makeOrder {\"amt\":2}",
                                                       "openNewPage https://x/"}));
    EXPECT_TRUE(screen->webViewRoot()->subframeLoads().empty()) << "every message load is cancelled";
    ASSERT_TRUE(page("goHome"));
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(Bridge, MessagesOutsideTheTableUnparsableOrWithoutFunctionDoNothing) {
    const char* kMessages[] = {
        R"({"function":"makeOrder","argument":{}})",     R"({"function":"setRootUrl:","argument":"x"})",
        R"({"function":"viewDidLoad","argument":null})", R"({"argument":{}})",
        R"({"function":)",                               R"({"function":"openNewPage:","argument":"a"b"})",
    };
    for (const char* message : kMessages) {
        frame(message);
    }
    advance(0.1);
    EXPECT_TRUE(screen->calls.empty());
    EXPECT_EQ(screen->rootUrl, kRoot);
    EXPECT_TRUE(screen->webViewRoot()->subframeLoads().empty());
    // Loads of any other scheme go ahead, whatever they hold.
    screen->webViewRoot()->pageLoadsFrame(QmPayScript::kDefinition, R"(https://www.varnel.example/?{"function":"goHome"})");
    EXPECT_EQ(screen->webViewRoot()->subframeLoads().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(Bridge, ANullArgumentReachesTheHandlerAsNullAndTwoQuickOrdersAreTwoMessages) {
    frame("{\"function\":\"openNewPage:\",\"argument\":null}");
    ASSERT_TRUE(page("makeOrder", "{\"n\":1}"));
    ASSERT_TRUE(page("makeOrder", "{\"n\":2}"));
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"openNewPage <null>", "makeOrder {\"n\":1}", "makeOrder {\"n\":2}"}));
}

TEST_F(Bridge, APageOfAnotherHostIsNotHeardAndNotAnswered) {
    login();
    screen->loadUrl("https://other.example/page");
    advance(1);
    ASSERT_TRUE(page("getUserInfo")) << "the script is injected on every page";
    EXPECT_TRUE(screen->calls.empty());
    const size_t before = screen->webViewRoot()->evaluatedScripts().size();
    screen->userInfoBack();  // what an answer would do
    EXPECT_EQ(screen->webViewRoot()->evaluatedScripts().size(), before);
}

// Only the root's own site is heard and answered: https, its host and its port, from the page's main frame.
// A page of that host over plain http or on another port, and a frame of another site inside the page, get
// nothing; an answer is checked again against the page shown when it is given.
TEST_F(Bridge, OnlyTheMainFrameOfTheRootsHttpsSiteIsHeardAndAnswered) {
    login();
    sites->addSite("www.varnel.example", sim::titledPage("Shop"));
    struct Case {
        const char* shown;
        bool heard;
    };
    const Case kCases[] = {
        {"https://www.varnel.example/shop/list", true},
        {"https://WWW.varnel.example:443/other", true},
        {"http://www.varnel.example/shop", false},
        {"https://www.varnel.example:8443/shop", false},
        {"https://evil.example/www.varnel.example", false},
    };
    sites->addSite("evil.example", sim::titledPage("Evil"));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.shown);
        screen->calls.clear();
        screen->loadUrl(c.shown);
        advance(1);
        ASSERT_EQ(screen->webViewRoot()->currentURL(), c.shown);
        ASSERT_TRUE(page("getUserInfo"));
        EXPECT_EQ(screen->calls, c.heard ? std::vector<std::string>{"userInfoBack"} : std::vector<std::string>{});
        const size_t before = screen->webViewRoot()->evaluatedScripts().size();
        screen->answer("getUserInfoBack('%@')", fnd::Value{{"userName", kMobile}});
        EXPECT_EQ(screen->webViewRoot()->evaluatedScripts().size(), before + (c.heard ? 1 : 0));
    }

    // A frame of another site inside the root's page calls the bridge: not heard.
    screen->calls.clear();
    screen->loadUrl(kRoot);
    advance(1);
    const std::string message = std::string(WebBridgeMessage::kMarker) + R"({"function":"goHome","argument":null})";
    ASSERT_TRUE(screen->webViewRoot()->subframeLoadsFrame("https://evil.example/ad.html", message));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_TRUE(screen->webViewRoot()->subframeLoads().empty()) << "the message load is cancelled all the same";
    // The same message from the page's own document is heard.
    frame(R"({"function":"goHome","argument":null})");
    advance(1);
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(WebBridge::secureSite("HTTPS://user@Shop.Example:0443/a?b"), "https://shop.example:443");
    EXPECT_EQ(WebBridge::secureSite("https://shop.example:x/"), "");
    EXPECT_EQ(WebBridge::secureSite("zkurl://?json={}"), "");
    // An authority the web engine would escape or read otherwise is no site at all: the engine ends the
    // first one at the backslash, so that its page is evil.example's.
    for (const char* odd : {"https://evil.example\\@www.varnel.example/", "https://www.varnel.example\\.evil.example/",
                            "https://www.varnel%2Eexample/", "https://www%2evarnel.example:443/",
                            "https://www.varnel.example%40evil.example/", "https://www.varnel.example /",
                            "https://www.varnel.example\t/", "https://\nwww.varnel.example/",
                            "https://ｗｗｗ.varnel.example/", "https://www.varnel.example\x01/"}) {
        EXPECT_EQ(WebBridge::secureSite(odd), "") << odd;
    }
    // Backslashes and escapes after the authority do not change the site.
    EXPECT_EQ(WebBridge::secureSite("https://www.varnel.example/a\\b%2F?c"), "https://www.varnel.example:443");
}

// A bracketed IPv6 address is the whole host: its colons are not a port's, so two addresses are two sites;
// the port is all that follows the host.
TEST(BridgeSites, AnIPv6HostIsReadToItsClosingBracket) {
    struct Case {
        const char* url;
        const char* site;
    };
    const Case kCases[] = {
        {"https://[2001:db8::1]", "https://[2001:db8::1]:443"},
        {"https://[2001:db8::bad]/", "https://[2001:db8::bad]:443"},
        {"https://[2001:DB8::1]:8443/a?b", "https://[2001:db8::1]:8443"},
        {"https://user@[::1]:0443#f", "https://[::1]:443"},
        {"https://[::ffff:192.0.2.1]/", "https://[::ffff:192.0.2.1]:443"},
        {"https://[2001:db8::1]:/", ""},
        {"https://[2001:db8::1]:x/", ""},
        {"https://[2001:db8::1/", ""},
        {"https://[2001:db8::1]evil.example/", ""},
        {"https://[]/", ""},
        {"https://[www.varnel.example]/", ""},
        {"https://www.varnel.example[::1]/", ""},
        {"https://2001:db8::1/", ""},
        {"https://www.varnel.example:1:443/", ""},
    };
    for (const Case& c : kCases) EXPECT_EQ(WebBridge::secureSite(c.url), c.site) << c.url;
    const WebBridge bridge("NoScreen", true);
    EXPECT_TRUE(bridge.allowsURL("https://[2001:db8::1]:443/page", "https://[2001:db8::1]/"));
    EXPECT_FALSE(bridge.allowsURL("https://[2001:db8::bad]/page", "https://[2001:db8::1]/"));
    EXPECT_FALSE(bridge.allowsURL("https://[2001:db8::1]:8443/page", "https://[2001:db8::1]/"));
}

TEST_F(Bridge, GetUserInfoWithNobodyLoggedInOpensTheLoginScreenAndAnswersAfterTheLogin) {
    ASSERT_TRUE(page("getUserInfo"));
    EXPECT_TRUE(screen->calls.empty());
    EXPECT_TRUE(navigation->presentedViewController()) << "the login screen";
    login();
    ModelUserInfo::shareModelUserInfo()->hadLogin();
    EXPECT_EQ(screen->calls, std::vector<std::string>{"userInfoBack"});
}

TEST_F(Bridge, VavoDoHidesTheBarColoursTheStatusBarAndHearsItsListedHost) {
    navigation->popToRootViewControllerAnimated(false);
    auto vavo = fnd::make<VavoDo>();
    vavo->rootUrl = "https://www.varnel.example/feedback";
    push(vavo);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(ui::Application::shared()->statusBarBackgroundColor, ui::Color::rgb(230, 66, 57));
    vavo->loadUrl("https://feedback.varnel.example/form");
    advance(1);
    ASSERT_TRUE(QmPayScript::pageCalls(*vavo->webViewRoot(), QmBaseWebViewController::kScriptFunctions, "goHome"));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), root);
}

}  // namespace
