/*
 * Runs a web view against an in-memory page source and a delegate that writes down each callback,
 * then checks the exact order of those calls. Loads are asynchronous on the test world's clock: a
 * test asks for a page, runs the world until idle or moves time forward, and only then looks at
 * the view. The fixture gives each test a fresh source, recorder and view. A separate test at the
 * end lays out a toolbar and taps its items through the driver.
 */
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Answers by exact URL and logs the user agent of each request, found or not. An unlisted URL
// yields nothing, which stands for a host that nobody serves.
struct Pages : WebPageSource {
    std::map<std::string, WebPage> pages;
    std::vector<std::string> agents;
    std::optional<WebPage> page(const std::string& url, const std::string& userAgent) override {
        agents.push_back(userAgent);
        auto it = pages.find(url);
        if (it == pages.end()) return std::nullopt;
        return it->second;
    }
};

// Turns the delegate calls into one list of strings, so that a test compares order and content at
// once. A URL in the refused list is still logged as asked before the answer is no.
struct WebViewRecorder : WebViewDelegate {
    std::vector<std::string> calls;
    std::vector<std::string> refused;  // URLs answered "no"
    bool webViewShouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override {
        // Only back/forward navigation is marked in the log; the other navigation types read
        // alike.
        calls.push_back("should " + url + (type == WebViewNavigationType::BackForward ? " back/forward" : ""));
        for (const auto& r : refused)
            if (r == url) return false;
        return true;
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(WebView& v) override { calls.push_back("finish " + v.currentURL()); }
    void webViewDidFailLoadWithError(WebView&, const std::string& e) override { calls.push_back("fail " + e); }
};

WebPage titled(std::string title, double delay = 0) {
    WebPage p;
    p.title = std::move(title);
    p.delaySeconds = delay;
    return p;
}

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two pages differ in delay: the first arrives as soon as the world runs, the second
        // two seconds later, which leaves a gap for looking at or stopping a load under way.
        source->pages["https://a.test/1"] = titled("One");
        source->pages["https://a.test/2"] = titled("Two", 2.0);
        // This page is found by the source but marked as failing, so its own error text reaches
        // the delegate. That is another path than a URL the source does not list.
        WebPage broken;
        broken.fails = true;
        broken.error = "timed out";
        source->pages["https://a.test/broken"] = broken;
        // The source is set on the class and not on one view, so each test replaces the one left
        // by the test before it.
        WebView::setPageSource(source);
        web = makeView<WebView>(Rect(0, 0, 320, 480));
        web->setDelegate(recorder);
    }
    static void idle() { fnd::World::current()->runUntilIdle(); }
    // The added latency carries the clock past a deadline that falls exactly s seconds ahead, so
    // advance(2.0) is enough for the page with the two-second delay.
    static void advance(double s) { fnd::World::current()->advance(fnd::fromSeconds(s) + fnd::kDeadlineLatency); }

    std::shared_ptr<Pages> source = std::make_shared<Pages>();
    std::shared_ptr<WebViewRecorder> recorder = std::make_shared<WebViewRecorder>();
    std::shared_ptr<WebView> web;
};

TEST_F(WebViewTest, LoadsAskTheDelegateThenStartAndFinishAfterThePageDelay) {
    web->loadRequest("https://a.test/1");
    EXPECT_TRUE(web->isLoading());
    idle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"should https://a.test/1", "start", "finish https://a.test/1"}));
    EXPECT_EQ(web->title(), "One");

    recorder->calls.clear();
    // Running until idle starts this load but does not wait out its delay: "finish" is absent
    // until the clock has moved two seconds.
    web->loadRequest("https://a.test/2");
    idle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"should https://a.test/2", "start"}));
    EXPECT_EQ(web->currentURL(), "https://a.test/1") << "the old page stays until the new one arrives";
    advance(2.0);
    EXPECT_EQ(web->currentURL(), "https://a.test/2");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Two");
    EXPECT_FALSE(web->isLoading());
}

// Each way a load can come to nothing is tried on top of a loaded first page, whose URL and title
// must survive them all.
TEST_F(WebViewTest, RefusedInvalidFailedAndStoppedLoadsLeaveThePageAsItWas) {
    web->loadRequest("https://a.test/1");
    idle();
    recorder->calls.clear();

    // Refusal comes after the question and before the start, so one "should" is the whole trace.
    // The two malformed URLs add nothing to it.
    recorder->refused = {"https://a.test/2"};
    web->loadRequest("https://a.test/2");
    web->loadRequest("https://a.test/with space");  // not a URL: nothing is asked
    web->loadRequest("https://a.test/%zz");
    idle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"should https://a.test/2"}));

    recorder->calls.clear();
    // Both loads are asked about at once, but only the second starts. The four calls are therefore
    // two "should" entries, one "start" and one "fail".
    web->loadRequest("https://a.test/broken");
    web->loadRequest("https://nobody.test/");
    idle();
    // The second load replaced the first before it started; a host nobody serves fails.
    ASSERT_EQ(recorder->calls.size(), 4u);
    EXPECT_EQ(recorder->calls[2], "start");
    // Searching backwards from position 0 can match only at the beginning, so this is a prefix
    // test that leaves the wording of the error open.
    EXPECT_EQ(recorder->calls[3].rfind("fail ", 0), 0u);
    web->loadRequest("https://a.test/broken");
    idle();
    EXPECT_EQ(recorder->calls.back(), "fail timed out");
    EXPECT_EQ(web->currentURL(), "https://a.test/1");
    EXPECT_EQ(web->title(), "One");

    // The second page is still on the refused list from above and could not start without this.
    recorder->refused.clear();
    recorder->calls.clear();
    web->loadRequest("https://a.test/2");
    idle();
    // The load has started and is waiting out its two seconds. After the stop, five more seconds
    // bring neither "finish" nor "fail".
    web->stopLoading();
    advance(5);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"should https://a.test/2", "start"}));
    EXPECT_EQ(web->currentURL(), "https://a.test/1");
}

TEST_F(WebViewTest, HistoryGoesBackAndForwardAndANewPageDropsTheForwardList) {
    EXPECT_FALSE(web->canGoBack());
    for (const char* url : {"https://a.test/1", "https://a.test/2"}) {
        web->loadRequest(url);
        // Three seconds outlast the longer of the two page delays, so each step of the history is
        // complete before the next begins.
        advance(3);
    }
    ASSERT_TRUE(web->canGoBack());
    web->goBack();
    advance(3);
    EXPECT_EQ(web->currentURL(), "https://a.test/1");
    EXPECT_TRUE(web->canGoForward());
    // A completed load leaves "should", "start" and "finish" as the last three calls, so the third
    // from the end is the question asked for goBack().
    EXPECT_EQ(recorder->calls[recorder->calls.size() - 3], "should https://a.test/1 back/forward");
    web->goForward();
    advance(3);
    EXPECT_EQ(web->currentURL(), "https://a.test/2");
    web->goBack();
    advance(3);
    // The view stands on the first page with the second ahead of it; loading the string takes the
    // place of that forward entry.
    web->loadHTMLString("<html><head><title>Local</title></head></html>");
    idle();
    EXPECT_EQ(web->currentURL(), "about:blank");
    EXPECT_EQ(web->title(), "Local");
    EXPECT_FALSE(web->canGoForward());
    // The page source lists no about:blank, so the reload can finish only from the string given
    // before.
    web->reload();
    idle();
    EXPECT_EQ(recorder->calls.back(), "finish about:blank");
}

// Two records are compared: the scripts run in the current page, which a new page empties, and the
// scripts run in the view, which outlive the page.
TEST_F(WebViewTest, ScriptsAreRecordedPerPageAndAnsweredFromThePage) {
    WebPage page = titled("Scripted");
    page.scriptAnswers["answer()"] = "42";
    source->pages["https://a.test/s"] = page;
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "") << "no page yet";
    web->loadRequest("https://a.test/s");
    idle();
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("answer()"), "42");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("other()"), "");
    // The title query ran before any page was there and is not counted here, while "other()"
    // counts although the page has no answer for it.
    EXPECT_EQ(web->pageScripts().size(), 2u);
    web->loadRequest("https://a.test/1");
    idle();
    EXPECT_TRUE(web->pageScripts().empty());
    // One script before the page and two in it make three; loading another page did not clear
    // them.
    EXPECT_EQ(web->evaluatedScripts().size(), 3u);
}

TEST_F(WebViewTest, ThePageCallsNativeCodeOnlyOnceItsScriptRanAndTheFrameSourceIsEscapedAsAnEngineDoes) {
    web->loadRequest("https://a.test/1");
    idle();
    // The first argument is matched as a piece of a script already run in the page. Nothing has
    // run yet, so the frame is not even attempted.
    EXPECT_FALSE(web->pageLoadsFrame("var bridge=", "x://?{\"a\":1}"));
    web->stringByEvaluatingJavaScriptFromString("var bridge={};");
    // The refusal list must hold the escaped form, since that is what the delegate is asked about.
    // Braces, quotes, the space and the UTF-8 bytes of 中 are escaped, but a lone percent sign
    // stays, so " %}" becomes "%20%%7D".
    recorder->refused = {"x://?%7B%22a%22:%E4%B8%AD%20%%7D"};
    // True says that the page's script was there to make the call, not that the frame loaded: the
    // delegate refuses this one.
    EXPECT_TRUE(web->pageLoadsFrame("var bridge=", "x://?{\"a\":中 %}"));
    EXPECT_EQ(recorder->calls.back(), "should x://?%7B%22a%22:%E4%B8%AD%20%%7D");
    EXPECT_TRUE(web->subframeLoads().empty()) << "a refused frame is not loaded";
    EXPECT_TRUE(web->pageLoadsFrame("var bridge=", "https://a.test/frame"));
    EXPECT_EQ(web->subframeLoads(), std::vector<std::string>{"https://a.test/frame"});
    EXPECT_EQ(web->currentURL(), "https://a.test/1") << "a frame is not the main document";
}

TEST_F(WebViewTest, UrlHelpers) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
    };
    // Validity and host are judged apart. A raw 中 or a cut-off "%4" makes the URL invalid while
    // its host is still read, and misplaced or unclosed brackets leave a valid URL with an empty
    // host. Hosts come back in lower case without user or port, and an IPv6 address keeps its
    // brackets.
    const Case kCases[] = {
        {"https://A.test:8443/p?q=1#f", true, "a.test"},
        {"https://user@b.test/", true, "b.test"},
        {"zkurl://?json=%7B%7D", true, ""},
        {"about:blank", true, ""},
        {"no scheme", false, ""},
        {"https://a.test/中", false, "a.test"},
        {"https://a.test/%4", false, "a.test"},
        {":x", false, ""},
        {"https://[2001:DB8::1]:8443/p", true, "[2001:db8::1]"},
        {"https://[2001:db8::bad]", true, "[2001:db8::bad]"},
        {"https://user@[::1]?q", true, "[::1]"},
        {"https://[2001:db8::1/", true, ""},
        {"https://[2001:db8::1]x.test/", true, ""},
        {"https://[a.test]/", true, ""},
        {"https://a.test[::1]/", true, ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(WebView::isValidURL(c.text), c.valid) << c.text;
        EXPECT_EQ(WebView::hostOf(c.text), c.host) << c.text;
    }
    // Percent signs already in the text are not escaped again: "%41" passes through unchanged, as
    // do "#" and the apostrophe.
    EXPECT_EQ(WebView::escapeAsEngine("a b\"<>\\^`{|}%41#'"), "a%20b%22%3C%3E%5C%5E%60%7B%7C%7D%41#'");
}

TEST_F(WebViewTest, TheUserAgentComesFromTheUserDefaultsAndTheRendererShowsUrlAndTitle) {
    web->loadRequest("https://a.test/1");
    idle();
    EXPECT_EQ(source->agents.back(), WebView::kDefaultUserAgent);
    // The same view picks up the new agent on its next load, so the value is looked up per load
    // and not fixed when the view is made.
    fnd::UserDefaults::standard().registerDefaults(fnd::Dictionary{{"UserAgent", fnd::Value("agent/1")}});
    web->reload();
    idle();
    EXPECT_EQ(source->agents.back(), "agent/1");
    const std::string line = Renderer::line(*web, Renderer::Options{.frames = false});
    EXPECT_NE(line.find("https://a.test/1"), std::string::npos) << line;
    EXPECT_NE(line.find("One"), std::string::npos) << line;
}


// The bar sits in a real window because the taps go through the driver, which looks items up by
// label and not by pointer.
TEST(Toolbar, ItemsShareTheWidthTapsSendTheirActionsAndBackgroundsFollowThePosition) {
    auto target = fnd::make<ViewController>();
    std::vector<std::string> taps;
    target->setActionHandler("back", [&](const std::shared_ptr<fnd::Object>&) { taps.push_back("back"); });
    target->setActionHandler("reload", [&](const std::shared_ptr<fnd::Object>&) { taps.push_back("reload"); });
    auto window = fnd::make<Window>();
    window->setRootViewController(target);
    window->makeKeyAndVisible();
    auto bar = makeView<Toolbar>(Rect(0, 436, 320, 44));
    bar->setItems({fnd::make<BarButtonItem>(Image::make("lastPage", Size{20, 20}), BarButtonItemStyle::Plain, target, "back"),
                   fnd::make<BarButtonItem>(BarButtonSystemItem::FlexibleSpace, nullptr, ""),
                   fnd::make<BarButtonItem>("刷新", BarButtonItemStyle::Plain, target, "reload")});
    target->view()->addSubview(bar);
    ASSERT_EQ(bar->itemViews().size(), 3u);
    const Rect right = bar->itemViews()[2]->frame();
    // The last item must end 12 points short of the 320-point bar, at 308, give or take half a
    // point.
    EXPECT_NEAR(right.origin.x + right.size.width, 320 - 12, 0.5) << "the flexible space pushes the last item right";

    Driver driver;
    // The items are tapped in the reverse of their order in the bar, so the expected list also
    // shows that each sends its own action. The image item is found by its image's name.
    ASSERT_TRUE(driver.tap("刷新")) << driver.lastError();
    ASSERT_TRUE(driver.tap(driver.findByLabel("lastPage"))) << driver.lastError();
    EXPECT_EQ(taps, (std::vector<std::string>{"reload", "back"}));

    // Backgrounds are kept per position: setting the bottom one leaves the top without an image.
    bar->setBackgroundImage(Image::make("red", Size{1, 1}), BarPosition::Bottom, BarMetrics::Default);
    EXPECT_EQ(bar->backgroundImage(BarPosition::Bottom, BarMetrics::Default)->name(), "red");
    EXPECT_FALSE(bar->backgroundImage(BarPosition::Top, BarMetrics::Default));
    EXPECT_NE(Renderer::line(*bar, {}).find("background=red"), std::string::npos);
}

}  // namespace
}  // namespace ui
