/*
 * Checks what the application delegate sets up and shows for the rest of the app: the API address
 * chosen by a stored index, the settings of the request client, the URL schemes read from the
 * bundle, the login screen, and the messages and overlays over a window. The fixture makes a
 * delegate with a window and an empty root screen, and the tests look at what gets presented
 * there. Settings, defaults, the bundle root and the HTTP transport are reached through shared
 * objects, so a test sets the ones it needs before it calls the delegate.
 */
#include "app/VarnelAppDelegate.h"

#include <gtest/gtest.h>

#include "app/LoginPanelViewController.h"
#include "common/ZkNavigationController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Transport.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "protocol/PyConn.h"

namespace {

class Delegate : public ::testing::Test {
protected:
    // The delegate is registered with the application first, which is where defaultDelegate finds
    // it. The root screen is put in the window before the delegate gets that window, as the login
    // is presented from this root.
    void SetUp() override {
        ui::Application::shared()->setDelegate(app);
        root = fnd::make<ui::ViewController>();
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        app->setWindow(window);
    }
    std::shared_ptr<VarnelAppDelegate> app = fnd::make<VarnelAppDelegate>();
    std::shared_ptr<ui::ViewController> root;
};

TEST_F(Delegate, EndpointsByStoredIndex) {
    EXPECT_EQ(VarnelAppDelegate::defaultDelegate(), app);
    struct Case {
        int64_t stored;
        const char* key;
    };
    // Only 0 and 1 have an address of their own besides the last one: 7 and -1, which are out of
    // range, are served by apiUrl2 just as 2 is.
    const Case kCases[] = {{0, "protocol.apiUrl0"}, {1, "protocol.apiUrl1"}, {2, "protocol.apiUrl2"},
                           {7, "protocol.apiUrl2"}, {-1, "protocol.apiUrl2"}};
    for (const auto& c : kCases) {
        fnd::UserDefaults::standard().setInteger(c.stored, "ApiIndex");
        EXPECT_EQ(VarnelAppDelegate::apiURLString(), *fnd::Settings::current().text(c.key)) << c.stored;
    }
    fnd::UserDefaults::standard().setInteger(-1, "ApiIndex");
    VarnelAppDelegate::setApiIndexValue();  // the remainder of a signed division
    EXPECT_EQ(VarnelAppDelegate::getApiIndexValue(), 0);
}

// A fixed API address is reached under the host name its certificate carries: the transport is told that
// name for the address as it reads the URL's host, an IPv6 address with its brackets.
TEST_F(Delegate, AFixedApiAddressIsReachedUnderItsCertificatesHostName) {
    // Stands in for the network. It keeps the host names of the latest transfer and drops the
    // completion, so no request goes out and none ever finishes.
    struct Capture : net::Transport {
        void start(net::Transfer transfer, std::function<void(net::TransferResult)>) override {
            hostNames = transfer.tls.hostNames;
        }
        void cancel(uint64_t) override {}
        std::map<std::string, std::string> hostNames;
    };
    struct Case {
        const char* url;
        const char* host;
    };
    const Case kCases[] = {
        {"https://10.0.0.7:8443/unifiedAction.do", "10.0.0.7"},
        {"https://10.0.0.8/unifiedAction.do", "10.0.0.8"},
        {"https://[fd00::7]:8443/unifiedAction.do", "[fd00::7]"},
        {"https://[fd00::8]/unifiedAction.do", "[fd00::8]"},
    };
    auto& settings = fnd::Settings::current();
    // The client is shared by the whole process, so its transport is kept here and put back at the
    // end.
    const auto transport = net::HttpClient::shared()->transport();
    auto capture = std::make_shared<Capture>();
    net::HttpClient::shared()->setTransport(capture);
    settings.set("protocol.apiHostName", "api.varnel.test");
    // Index 1 makes apiURLString read protocol.apiUrl1, the setting that the loop rewrites for
    // each case.
    fnd::UserDefaults::standard().setInteger(1, "ApiIndex");
    for (const Case& c : kCases) {
        settings.set("protocol.apiUrl1", c.url);
        EXPECT_EQ(VarnelAppDelegate::apiURLString(), c.url);
        net::HttpRequest::request(c.url)->startAsynchronous();
        // Subscripting the map gives an empty text for a host that was not passed on, so a missing
        // name shows up as a failed comparison.
        EXPECT_EQ(capture->hostNames[c.host], "api.varnel.test") << c.url;
    }
    net::HttpClient::shared()->setTransport(transport);
}

TEST_F(Delegate, TheLoginPanelIsPresentedOnce) {
    app->showLoginPanel();
    // This second way to the login finds one already asked for. A duplicate would sit on top of
    // the navigation controller, which is what the check after the cast rules out.
    app->openLoginViewController();
    fnd::World::current()->runUntilIdle();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    auto panel = std::dynamic_pointer_cast<LoginPanelViewController>(navigation->topViewController());
    ASSERT_TRUE(panel);
    panel->close();
    // Closing takes time on the simulated clock, so the root is free only after the clock has
    // moved on. The login can then be shown again: being shown once must not block it for good.
    fnd::World::current()->advance(fnd::fromSeconds(1));
    EXPECT_FALSE(root->presentedViewController());
    app->showLoginPanel();
    EXPECT_TRUE(root->presentedViewController());
}

// A login screen registered as the accounts screens register theirs: a class and a layout of one name. The
// class only yields screens while a test asks for it, so the other tests of the process keep the placeholder.
struct RegisteredLogin : ui::ViewController {
    // Set only through the registered method, so true proves that the delegate called
    // "setShowDismissBtn:" by name.
    bool showDismissBtn = false;
};
bool g_provideRegisteredLogin = false;

TEST_F(Delegate, ARegisteredLoginScreenIsMadeWithItsLayout) {
    // The definition outlives this test. With the flag off the factory returns null, and the
    // delegate then falls back to the placeholder screen.
    fnd::Registry::define<RegisteredLogin>("LoginViewController")
        .factory([]() { return g_provideRegisteredLogin ? fnd::make<RegisteredLogin>() : nullptr; })
        .method("setShowDismissBtn:",
                [](RegisteredLogin& self, const fnd::Arguments& args) { self.showDismissBtn = args.at(0).boolValue(); });
    ui::LayoutRegistry::add("LoginViewController", [](fnd::Object&) {
        auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 480));
        auto field = ui::makeView<ui::View>(ui::Rect(10, 10, 300, 30));
        // This tag marks the layout's own view, so finding it later shows that the layout was used
        // and not a default view.
        field->setTag(201);
        root->addSubview(field);
        return root;
    });
    // The destructor clears the flag even when a fatal assertion leaves the test early.
    struct Provide {
        Provide() { g_provideRegisteredLogin = true; }
        ~Provide() { g_provideRegisteredLogin = false; }
    } provide;

    app->showLoginPanel();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(navigation);
    auto login = std::dynamic_pointer_cast<RegisteredLogin>(navigation->topViewController());
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->showDismissBtn);
    EXPECT_TRUE(login->view()->viewWithTag(201));  // the view comes from the layout
    app->showLoginPanel();
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(Delegate, FailureMessagesOnlyOverScreensAndViews) {
    // Neither null nor an object that is no screen or view gives a place to show a message, so
    // both calls must pass without an overlay. They come first, because the valid call below
    // leaves one on the root's view.
    app->connectdFail(nullptr);
    app->connectdFail(std::make_shared<fnd::Object>());
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(root->view()));
    app->connectdFail(root);
    auto hud = ui::ProgressHUD::HUDForView(root->view());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->detailsLabelText, "网络连接失败");
    auto view = std::make_shared<ui::View>();
    app->showMessage(view, "x");
    EXPECT_TRUE(ui::ProgressHUD::HUDForView(view));
}

TEST_F(Delegate, ConfiguresTheRequestClient) {
    app->setPyConn();
    EXPECT_EQ(PyConn::signKey(), *fnd::Settings::current().text("protocol.signKey"));
    EXPECT_EQ(PyConn::appUser(), "varnel");  // the edition file of the bundle
    EXPECT_EQ(PyConn::baseUrl(), VarnelAppDelegate::apiURLString());
}

TEST_F(Delegate, SchemesComeFromTheNamedUrlTypes) {
    auto type = [](const char* name, fnd::Array schemes) {
        return fnd::Value{{"CFBundleURLName", name}, {"CFBundleURLSchemes", fnd::Value(std::move(schemes))}};
    };
    struct Case {
        const char* what;
        fnd::Array types;
        const char* app;  // nullptr: absent
        const char* sdk;
    };
    // In the second case the first entry gives "a2" and the later one overwrites it with "a4". The
    // delegate is the same for all cases, so the last one, with no types, also shows that
    // setupSchemes forgets the "s1" found before it.
    const Case kCases[] = {
        {"both", {type("app", {"a1"}), type("sdk", {"s1"})}, "a1", "s1"},
        {"last scheme of an entry, later entry wins", {type("app", {"a1", "a2"}), type("app", {"a3", "a4"})}, "a4",
         nullptr},
        {"other names ignored", {type("weixin", {"wx1"}), type("sdk", {"s1"})}, nullptr, "s1"},
        {"no types", {}, nullptr, nullptr},
    };
    int bundle = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case writes its Info.plist to a directory of its own, so none can read the file of
        // the one before. The name root hides the fixture's root screen inside this loop.
        const std::string root = fnd::testing::testDirectory() + "/schemes-bundle-" + std::to_string(++bundle);
        const auto plist = fnd::PropertyList::writeXml(fnd::Value{{"CFBundleURLTypes", fnd::Value(c.types)}});
        ASSERT_TRUE(plist);
        ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/Info.plist", fnd::Bytes(plist->begin(), plist->end())));
        fnd::Bundle::setRoot(root);
        app->setupSchemes();
        // Presence is checked separately, because an absent scheme and an empty one both read as
        // an empty text below.
        EXPECT_EQ(app->schemes().contains("app"), c.app != nullptr);
        EXPECT_EQ(app->schemes().contains("sdk"), c.sdk != nullptr);
        EXPECT_EQ(app->schemes()["app"].stringValue(), c.app ? c.app : "");
        EXPECT_EQ(app->schemes()["sdk"].stringValue(), c.sdk ? c.sdk : "");
        EXPECT_LE(app->schemes().size(), 2u);
    }
    // The bundle root was changed for the whole process; without the reset later tests would go on
    // reading the last case's bundle.
    fnd::Bundle::reset();
}

// The signature screen is known by its registered name only.
struct SignatureScreen : ui::ViewController {};

TEST_F(Delegate, NavigationTurnsToLandscapeOnlyForTheSignature) {
    // The navigation controller knows the screen by this name, so the class has to be registered
    // before it is pushed.
    fnd::Registry::define<SignatureScreen>("SignatureViewController");
    auto navigation = fnd::make<ZkNavigationController>(fnd::make<ui::ViewController>());
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), 6u);
    EXPECT_TRUE(navigation->shouldAutorotateToInterfaceOrientation(ui::OrientationPortraitUpsideDown));
    EXPECT_FALSE(navigation->shouldAutorotateToInterfaceOrientation(ui::OrientationLandscapeLeft));
    navigation->pushViewController(fnd::make<SignatureScreen>(), false);
    // As bits, 6 is 2 + 4 and 24 is 8 + 16. The two share none, so the signature screen on top
    // rules out everything allowed before it.
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), 24u);
}

TEST_F(Delegate, TheGlobalOverlayReplacesTheOneBefore) {
    auto first = VarnelAppDelegate::showGlobalProgressHUDWithTitle("一");
    auto second = VarnelAppDelegate::showGlobalProgressHUDWithTitle("二");
    ASSERT_TRUE(second);
    // Looking up the window's overlay has to give the second one, so the first is no longer the
    // one found there.
    EXPECT_EQ(ui::ProgressHUD::HUDForView(app->window()), second);
    EXPECT_EQ(second->labelText, "二");
    VarnelAppDelegate::dismissGlobalHUD();
    // The overlay may take a moment to go, so the clock is moved on before the window is checked.
    fnd::World::current()->advance(fnd::fromSeconds(1));
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(app->window()));
}

}  // namespace
