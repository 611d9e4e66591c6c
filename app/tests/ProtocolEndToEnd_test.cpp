// Requests through the real request client, libcurl and TLS to the back-end simulator on loopback.
#include <gtest/gtest.h>

#include "app/LoginPanelViewController.h"
#include "app/VarnelAppDelegate.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/TestPki.h"

namespace {

using namespace std::chrono_literals;

// Given both to the simulator's configuration and to the client's settings; the two must agree for
// the requests to be accepted with an empty problem.
constexpr const char* kSignKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr const char* kPhone = "13800138000";
constexpr const char* kPassword = "s3cret pass";

// A screen sending requests: records its callbacks and its loading view.
struct RequestScreen : ui::ViewController, net::HttpRequestDelegate, LoadingViewHost {
    // Callback names in the order they arrive. Tests wait on its size and clear it before a
    // further request, since a leftover entry would end the next wait at once.
    std::vector<std::string> events;
    std::shared_ptr<ui::View> loading;
    std::optional<fnd::Dictionary> reply;
    // Off by default, so a failure leaves the endpoint index alone except in the test that follows
    // the index from one endpoint to the next.
    bool switchEndpointOnFailure = false;

    // Keeps the view it returns, so that a test can check where the client attached it and that it
    // was detached afterwards.
    std::shared_ptr<ui::View> getLoaddingView(const std::string& text) override {
        auto label = std::make_shared<ui::Label>();
        label->setText(text);
        loading = label;
        return label;
    }
    void removeLoadding() override {
        events.push_back("removeLoadding");
        if (loading) loading->removeFromSuperview();
    }
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override {
        events.push_back("requestFinished");
        // The reply stays an optional: tests assert that it holds something before they read
        // fields from it.
        reply = PyConn::parseRequest(*request);
    }
    void requestFailed(const std::shared_ptr<net::HttpRequest>&) override {
        events.push_back("requestFailed");
        // As the login screen does when its login request gets no reply.
        if (switchEndpointOnFailure) VarnelAppDelegate::setApiIndexValue();
    }
};

// Runs a simulator and a client configured to match it, with a screen in the window as the request
// delegate. The client takes its keys, endpoints and CA from settings and the HTTP client, so a
// test needs only send() and waitFor().
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const sim::TestPki& pki = sim::TestPki::shared();
        backend = std::make_unique<sim::BackendSimulator>(sim::BackendConfig::fromPki(pki, kSignKey));
        sim::SimulatedUser user;
        user.mobileNo = kPhone;
        user.password = kPassword;
        user.realName = "张三";
        backend->addUser(user);
        ASSERT_TRUE(backend->start());

        auto& settings = fnd::Settings::current();
        settings.set("protocol.signKey", kSignKey);
        // The client gets the moduli of the same key pairs the simulator was built from; with
        // other moduli the simulator could not recover the password the client encrypts.
        settings.set(std::string(GlobalInfo::kCardPasswordModulusKey), sim::TestPki::modulusHex(pki.cardKeyPem));
        settings.set(std::string(GlobalInfo::kRegistPasswordModulusKey), sim::TestPki::modulusHex(pki.registKeyPem));
        // Read after start(), because the endpoint URLs below need the port the simulator really
        // listens on.
        const std::string port = std::to_string(backend->apiPort());
        // Three spellings of one loopback server, told apart by host, so a test can see from the
        // URL which endpoint index was in use. Two are bare addresses, for which the host name set
        // below is what the certificate is checked against.
        settings.set("protocol.apiUrl0", "https://localhost:" + port + "/unifiedAction.do");
        settings.set("protocol.apiUrl1", "https://127.0.0.1:" + port + "/unifiedAction.do");
        settings.set("protocol.apiUrl2", "https://127.0.0.2:" + port + "/unifiedAction.do");
        settings.set("protocol.apiHostName", "localhost");
        net::HttpClient::shared()->setCaPem(pki.caCertPem);

        app = fnd::make<VarnelAppDelegate>();
        ui::Application::shared()->setDelegate(app);
        screen = fnd::make<RequestScreen>();
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        app->setWindow(window);
        app->setPyConn();
    }
    // Also runs after tests that have stopped the simulator themselves, so stop() has to bear a
    // second call.
    void TearDown() override { backend->stop(); }

    std::shared_ptr<net::HttpRequest> send(const fnd::Dictionary& params) {
        return PyConn::AsyncRequest(screen, VarnelAppDelegate::apiURLString(), params);
    }
    // Runs the world until the condition holds, giving up after 30 seconds; callers assert the
    // result so that a lost reply fails the test instead of hanging it.
    bool waitFor(const std::function<bool()>& done) { return fnd::World::current()->runUntil(done, 30s); }

    std::unique_ptr<sim::BackendSimulator> backend;
    std::shared_ptr<VarnelAppDelegate> app;
    std::shared_ptr<RequestScreen> screen;
};

// Follows one login both ways: the password must arrive encrypted yet decrypt to the original
// text, and the token in the reply must then turn up on the next request.
TEST_F(EndToEnd, LoginWithAnEncryptedPasswordIsVerifiedAndAnswered) {
    auto request = send({{"application", "UserLogin"},
                         {"mobileNo", kPhone},
                         {"password", kPassword},
                         {"encodetype", "userpassword"},
                         {"token", "0000"},
                         {"phone", kPhone},
                         {"obj_loading", "登录中..."}});
    ASSERT_TRUE(request);
    ASSERT_TRUE(screen->loading);
    EXPECT_EQ(screen->loading->superview(), screen->view().get());
    // Waits for two events, as stopping at the first could miss the loading view's removal.
    ASSERT_TRUE(waitFor([&] { return screen->events.size() >= 2; }));
    // The screen's handler first, then the client's own completion, which removes the loading view.
    EXPECT_EQ(screen->events, (std::vector<std::string>{"requestFinished", "removeLoadding"}));
    EXPECT_EQ(screen->loading->superview(), nullptr);

    const auto seen = backend->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].problem, "");
    EXPECT_TRUE(seen[0].arrivedEncrypted("password"));
    EXPECT_EQ(seen[0].field("password"), kPassword);
    EXPECT_EQ(seen[0].attribute("phone"), kPhone);
    ASSERT_TRUE(screen->reply);
    EXPECT_EQ((*screen->reply)["application"], fnd::Value("UserLogin"));
    EXPECT_EQ((*screen->reply)["respCode"], fnd::Value("0000"));
    EXPECT_EQ((*screen->reply)["mobileNo"], fnd::Value(kPhone));

    // Logged in from the reply, the next request carries the session's phone and token.
    ModelUserInfo::userDidLogin(*screen->reply);
    const std::string token = (*screen->reply)["token"].stringValue();
    screen->events.clear();
    // Passes neither token nor phone, unlike the first request, so the token seen by the simulator
    // can only have come from the stored session.
    send({{"application", "UserLogin"}, {"mobileNo", kPhone}, {"password", kPassword}, {"encodetype", "userpassword"}});
    ASSERT_TRUE(waitFor([&] { return !screen->events.empty(); }));
    const auto again = backend->requests().back();
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(again.attribute("token"), token);
    EXPECT_EQ(backend->sessionOwner(again.attribute("token").value_or("")), kPhone);
}

TEST_F(EndToEnd, SessionEndOpensOneLoginPanelHalfASecondLater) {
    // The scripted failure answers both requests below, giving two session-end replies close
    // together.
    backend->script("UserInfoQuery", sim::ScriptedReply::of(sim::BackendReply::failure("UserInfoQuery", "0002", "会话超时")));
    send({{"application", "UserInfoQuery"}, {"mobileNo", kPhone}});
    send({{"application", "UserInfoQuery"}, {"mobileNo", kPhone}});
    ASSERT_TRUE(waitFor([&] { return screen->events.size() >= 2; }));
    EXPECT_FALSE(screen->presentedViewController());
    // Steps 10 ms past the half second, just enough for the delayed panel to open; the check
    // before it shows that nothing opens straight away.
    fnd::World::current()->advance(fnd::fromSeconds(0.5) + 10ms);
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    ASSERT_EQ(presented->viewControllers().size(), 1u);
    auto panel = std::dynamic_pointer_cast<LoginPanelViewController>(presented->viewControllers()[0]);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->showDismissBtn);
    EXPECT_FALSE(presented->presentedViewController());  // the second reply opened nothing more
    EXPECT_EQ(presented->modalTransitionStyle, ui::ModalTransitionStyle::FlipHorizontal);
}

TEST_F(EndToEnd, WithTheServerStoppedTheSenderHearsAndSeesTheFailureForTwoSeconds) {
    backend->stop();
    send({{"application", "UserLogin"}, {"mobileNo", kPhone}});
    ASSERT_TRUE(waitFor([&] { return !screen->events.empty(); }));
    EXPECT_EQ(screen->events, std::vector<std::string>{"requestFailed"});
    auto hud = ui::ProgressHUD::HUDForView(screen->view());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->detailsLabelText, "网络连接失败");
    EXPECT_TRUE(hud->isShowing());
    // 1.9 s and then 0.2 s more bracket the two-second display: still visible at 1.9, gone by 2.1.
    fnd::World::current()->advance(fnd::fromSeconds(1.9));
    EXPECT_TRUE(hud->isShowing());
    fnd::World::current()->advance(fnd::fromSeconds(0.2));
    EXPECT_FALSE(hud->isShowing());
}

TEST_F(EndToEnd, FailedLoginsMoveThroughTheEndpointsAcrossARestart) {
    // With the server up, the first fixed address verifies the server's host name and answers.
    VarnelAppDelegate::setApiIndexValue();
    send({{"application", "UserLogin"}, {"mobileNo", kPhone}});
    ASSERT_TRUE(waitFor([&] { return !screen->events.empty(); }));
    EXPECT_EQ(screen->events[0], "requestFinished");
    EXPECT_TRUE(screen->reply);
    // With the step above, three moves in all, which take the index round the three endpoints and
    // back to 0, where the failure rounds have to start.
    VarnelAppDelegate::setApiIndexValue();
    VarnelAppDelegate::setApiIndexValue();
    ASSERT_EQ(VarnelAppDelegate::getApiIndexValue(), 0);

    backend->stop();
    screen->switchEndpointOnFailure = true;
    const std::string port = std::to_string(backend->apiPort());
    // One URL more than there are rounds: the fourth is the first again, expected once the index
    // has wrapped from 2 to 0.
    const std::vector<std::string> expectedUrls = {
        "https://localhost:" + port + "/unifiedAction.do", "https://127.0.0.1:" + port + "/unifiedAction.do",
        "https://127.0.0.2:" + port + "/unifiedAction.do", "https://localhost:" + port + "/unifiedAction.do"};
    const std::vector<int64_t> expectedIndex = {1, 2, 0};
    for (size_t i = 0; i < 3; ++i) {
        screen->events.clear();
        auto request = send({{"application", "UserLogin"}, {"mobileNo", kPhone}});
        EXPECT_EQ(request->url(), expectedUrls[i]);
        ASSERT_TRUE(waitFor([&] { return !screen->events.empty(); }));
        EXPECT_EQ(VarnelAppDelegate::getApiIndexValue(), expectedIndex[i]);
        if (i == 1) fnd::UserDefaults::resetStandard();  // a restart keeps the index
    }
    EXPECT_EQ(VarnelAppDelegate::apiURLString(), expectedUrls[3]);
}

}  // namespace
