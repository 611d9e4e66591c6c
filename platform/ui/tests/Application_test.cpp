/*
 * Exercises the shared Application: URL routing, the dial prompt, state changes passed to the
 * delegate, and window order with the key role. It also covers values read from the device,
 * navigation bar defaults and scroll view dragging. Tests reach one object through
 * Application::shared(), so a comparison of a whole list of URLs or windows holds only if nothing
 * else has been added to it. Work that the application puts off to a later loop turn appears after
 * Driver::settle(), while state changes and memory warnings are seen at once.
 */
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Logs what the application passes on, one string a call. openURL answers true, which is what
// receiveURL hands back to its caller in the URL test.
struct RecordingAppDelegate : ApplicationDelegate {
    std::vector<std::string> calls;
    bool openURL(Application&, const std::string& url, const std::string& source) override {
        calls.push_back("open " + url + " from " + source);
        return true;
    }
    void didReceiveMemoryWarning(Application&) override { calls.push_back("memory"); }
    void didEnterBackground(Application&) override { calls.push_back("background"); }
    void didBecomeActive(Application&) override { calls.push_back("active"); }
};

// A bundle whose Info.plist declares the URL scheme "posdemo".
void writeBundle() {
    std::string dir = fnd::testing::testDirectory() + "/bundle";
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before setRoot points the bundle at the directory.
    std::ofstream(dir + "/Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.pos</string>
<key>CFBundleURLTypes</key><array><dict>
<key>CFBundleURLName</key><string>app</string>
<key>CFBundleURLSchemes</key><array><string>posdemo</string></array>
</dict></array>
</dict></plist>)";
    fnd::Bundle::setRoot(dir);
}

TEST(Application, OpenURLRecordsEveryURLAndRoutesOwnSchemesOnTheNextTurn) {
    // Comes first because the application tells its own schemes from foreign ones by the bundle's
    // declared list.
    writeBundle();
    auto app = Application::shared();
    auto delegate = std::make_shared<RecordingAppDelegate>();
    app->setDelegate(delegate);
    Driver driver;
    EXPECT_TRUE(app->openURL("tel:4008000000"));
    // A scheme that is neither handled by the system nor declared by the bundle is refused, yet it
    // is still recorded in openedURLs.
    EXPECT_FALSE(app->openURL("weixin://app/pay"));
    EXPECT_TRUE(app->openURL("posdemo://pay?order=1"));
    EXPECT_TRUE(delegate->calls.empty()) << "own URLs come back on the next loop turn";
    driver.settle();
    // Only the declared scheme comes back to the delegate. The source is the bundle's own
    // identifier, since the application opened the URL itself.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"open posdemo://pay?order=1 from com.example.pos"}));
    EXPECT_EQ(app->openedURLs(),
              (std::vector<std::string>{"tel:4008000000", "weixin://app/pay", "posdemo://pay?order=1"}));
    // A URL arriving from outside is delivered within the call, with no settle, and keeps the
    // source it was given.
    EXPECT_TRUE(app->receiveURL("posdemo://pay?order=2", "com.other"));
    EXPECT_EQ(delegate->calls.back(), "open posdemo://pay?order=2 from com.other");
}

// A number given to dial after asking: the system shows it with "取消" and "呼叫"; only "呼叫" dials.
TEST(Application, ATelpromptNumberIsDialledOnlyAfterTheSystemAsks) {
    auto app = Application::shared();
    Driver driver;
    for (const char* answer : {Application::kCallCancel, Application::kCallPlace}) {
        SCOPED_TRACE(answer);
        // Taken anew on each pass because the list keeps growing: the prompt adds one entry, and
        // placing the call adds a tel: entry after it.
        const size_t before = app->openedURLs().size();
        EXPECT_TRUE(app->openURL("telprompt:400-820-0001"));
        ASSERT_EQ(app->visibleAlerts().size(), 1u);
        EXPECT_EQ(app->visibleAlerts()[0]->title(), "400-820-0001");
        EXPECT_EQ(app->visibleAlerts()[0]->buttonTitles(), (std::vector<std::string>{"取消", "呼叫"}));
        // The one new entry is the telprompt: URL itself; the tel: URL must not be there until the
        // user answers.
        EXPECT_EQ(app->openedURLs().size(), before + 1) << "nothing dialled yet";
        ASSERT_TRUE(driver.pressAlertButton(answer)) << driver.lastError();
        EXPECT_TRUE(app->visibleAlerts().empty());
        // Wrapping the answer in std::string compares the text rather than the addresses of two
        // character arrays.
        if (std::string(answer) == Application::kCallPlace) {
            EXPECT_EQ(app->openedURLs().back(), "tel:400-820-0001");
        } else {
            EXPECT_EQ(app->openedURLs().size(), before + 1);
        }
    }
}

TEST(Application, StateChangesAndMemoryWarningsReachTheDelegate) {
    auto app = Application::shared();
    auto delegate = std::make_shared<RecordingAppDelegate>();
    app->setDelegate(delegate);
    // No Driver is used here: the delegate must have heard of each change by the time the call
    // returns.
    fnd::setApplicationState(fnd::ApplicationState::Background);
    fnd::setApplicationState(fnd::ApplicationState::Active);
    app->simulateMemoryWarning();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"background", "active", "memory"}));
}

TEST(Application, WindowsKeepOrderAndTheKeyWindowMovesWhenHidden) {
    auto main = fnd::make<Window>();
    auto overlay = fnd::make<Window>();
    overlay->setWindowLevel(1);
    overlay->makeKeyAndVisible();
    main->makeKeyAndVisible();
    auto app = Application::shared();
    // The overlay was shown first but has level 1, and main has level 0, so the list runs from the
    // lowest level to the highest and not by time of showing.
    EXPECT_EQ(app->windows(), (std::vector<std::shared_ptr<Window>>{main, overlay}));
    // The key role goes to the window made key last, even though the overlay lies above it.
    EXPECT_TRUE(main->isKeyWindow());
    // Hiding takes main out of the list as well as moving the key role, which leaves one window.
    main->setHidden(true);
    EXPECT_EQ(app->keyWindow(), overlay);
    EXPECT_EQ(app->windows().size(), 1u);
}

TEST(Application, AResignedOrReleasedKeyWindowHandsTheKeyRoleToTheTopmostWindowLeft) {
    auto app = Application::shared();
    auto main = fnd::make<Window>();
    main->makeKeyAndVisible();
    auto other = fnd::make<Window>();
    other->makeKeyAndVisible();
    // At this point other is key, so the call on main must change nothing.
    main->resignKeyWindow();
    EXPECT_TRUE(other->isKeyWindow()) << "a window that is not key resigns nothing";

    auto scan = fnd::make<Window>();
    scan->makeKeyAndVisible();
    scan->resignKeyWindow();
    // With scan gone, main and other are left at the same level; other was shown later, so it is
    // the topmost and takes the role.
    EXPECT_EQ(app->keyWindow(), other);
    scan->makeKeyAndVisible();
    // This drops the test's only reference. The expectations hold only if the application does not
    // keep the window alive, so that ~Window runs here and hands the key role on.
    scan.reset();
    EXPECT_EQ(app->keyWindow(), other) << "released while key";
    EXPECT_EQ(app->windows(), (std::vector<std::shared_ptr<Window>>{main, other}));
}

TEST(Application, ScreenAndSystemVersionComeFromTheDevice) {
    struct Case {
        fnd::ScreenBounds bounds;
        double scale;
        const char* version;
        double number;
    };
    // The version number keeps just the first two parts, so "7.1.2" gives 7.1.
    const Case kCases[] = {{{320, 480}, 1, "6.1", 6.1}, {{320, 568}, 2, "7.1.2", 7.1}, {{768, 1024}, 3, "8.0", 8.0}};
    for (auto& c : kCases) {
        fnd::DeviceInfo::setScreenBounds(c.bounds);
        fnd::DeviceInfo::setScreenScale(c.scale);
        fnd::DeviceInfo::setSystemVersion(c.version);
        EXPECT_EQ(Screen::bounds(), Rect(0, 0, c.bounds.width, c.bounds.height));
        EXPECT_EQ(Screen::scale(), c.scale);
        EXPECT_DOUBLE_EQ(Device::systemVersionNumber(), c.number);
        // The default constructor reads the screen bounds when it runs, so a window made after the
        // change fills the new screen.
        EXPECT_EQ(fnd::make<Window>()->frame(), Screen::bounds());
    }
}

TEST(Application, NavigationBarAppearanceAppliesToBarsMadeLater) {
    auto early = fnd::make<NavigationBar>();
    // Must be a reference: a copy would leave the shared defaults as they were and the later bar
    // would not see the change.
    auto& look = NavigationBarAppearance::shared();
    look.backgroundImages[int(BarMetrics::Default)] = Image::make("navbar", {1, 1});
    look.titleTextAttributes = TitleTextAttributes{Color::white(), std::nullopt};
    auto late = fnd::make<NavigationController>(fnd::make<ViewController>())->navigationBar();
    // This bar was made before the defaults were set, so it shows that they are taken when a bar
    // is made and not looked up later.
    EXPECT_EQ(early->backgroundImage(), nullptr);
    ASSERT_TRUE(late->backgroundImage());
    EXPECT_EQ(late->backgroundImage()->name(), "navbar");
    EXPECT_EQ(late->titleTextAttributes->textColor, Color::white());
}

TEST(ScrollView, DragsReportToTheDelegateAndPagingSnaps) {
    struct Events : ScrollViewDelegate {
        std::vector<std::string> calls;
        void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willDrag"); }
        // The offset is cut to a whole number so that the expected strings stay simple.
        void scrollViewDidScroll(ScrollView& s) override { calls.push_back("scroll " + std::to_string(int(s.contentOffset().x))); }
        void scrollViewDidEndDragging(ScrollView&, bool d) override { calls.push_back(d ? "endDrag decelerate" : "endDrag"); }
        void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willDecelerate"); }
        void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didDecelerate"); }
    };
    auto events = std::make_shared<Events>();
    auto scroll = makeView<ScrollView>(Rect(0, 0, 320, 200));
    // Four pages of 320 make the content 1280 wide, so the largest offset that still fills the
    // view is 1280 - 320 = 960.
    scroll->setContentSize({320 * 4, 200});
    scroll->pagingEnabled = true;
    scroll->setScrollDelegate(events);
    // The drag leaves the offset at 200. Page edges lie at 0 and 320, and 320 is the nearer, so
    // the view decelerates to 320 and reports a second scroll.
    scroll->drag(200, 0);
    EXPECT_EQ(events->calls, (std::vector<std::string>{"willDrag", "scroll 200", "endDrag decelerate", "willDecelerate",
                                                       "scroll 320", "didDecelerate"}));
    scroll->pagingEnabled = false;
    // From 320 the drag goes far beyond the end, and without paging the view still comes to rest
    // at 960.
    scroll->drag(5000, 0);
    EXPECT_EQ(scroll->contentOffset().x, 320 * 3) << "settles inside the content";
}

}  // namespace
}  // namespace ui
