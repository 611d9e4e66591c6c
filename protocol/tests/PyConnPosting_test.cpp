/*
 * Runs PyConn's asynchronous posting against a fake transport and checks the result as one ordered
 * log of events. The app delegate and the screen both append to that log through g_events, so a
 * test sees who was called and in which order. A test scripts a reply under the request's
 * application name, posts, and then pumps the World; the sender's handler, the removal of the
 * overlay and the login panel follow from that pumping. The session tests also move the World's
 * clock by exact amounts to separate what happens with the reply from what happens half a second
 * later.
 */
#include "protocol/PyConn.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/MsgHelp.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/SessionListeners.h"

namespace {

using net::FakeTransport;

// Points at the running test's log between SetUp and TearDown; the delegate and the screen write
// through it unchecked, so their logged callbacks may only arrive within that span.
std::vector<std::string>* g_events = nullptr;

// Both ways of asking for a login write the same text, so the tests hold whichever one is called.
// A failure records only whether a sender came with it, which is what tells a failed connection
// from an unusable reply.
struct TestAppDelegate : ui::ApplicationDelegate, AppDelegateServices {
    void showLoginPanel() override { g_events->push_back("login panel"); }
    void openLoginViewController() override { g_events->push_back("login panel"); }
    void connectdFail(const std::shared_ptr<fnd::Object>& sender) override {
        g_events->push_back(sender ? "connectdFail sender" : "connectdFail none");
    }
};

// A screen that sends requests, as the feature screens do.
struct Screen : ui::ViewController, net::HttpRequestDelegate, LoadingViewHost {
    // Kept after removal so that a test can still ask for its superview.
    std::shared_ptr<ui::View> loading;
    std::optional<fnd::Dictionary> reply;
    std::shared_ptr<ui::View> getLoaddingView(const std::string& text) override {
        // The text is the request's "obj_loading" entry. This method only makes the view; the test
        // finds it attached to the screen's view although nothing here adds it.
        g_events->push_back("loading " + text);
        loading = std::make_shared<ui::Label>();
        return loading;
    }
    void removeLoadding() override {
        g_events->push_back("remove loading");
        if (loading) loading->removeFromSuperview();
    }
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override {
        // The tag is read when the reply is handled, so one set after AsyncRequest returned still
        // counts.
        g_events->push_back("finished tag " + std::to_string(request->tag()));
        // Stays empty when the reply can't be used, which lets a test tell "finished" from
        // "finished with a usable answer".
        reply = PyConn::parseRequest(*request);
    }
    void requestFailed(const std::shared_ptr<net::HttpRequest>&) override { g_events->push_back("failed"); }
};

class Posting : public ::testing::Test {
protected:
    void SetUp() override {
        g_events = &events;
        ui::Application::shared()->setDelegate(app);
        net::HttpClient::shared()->setTransport(fake);
        PyConn::setSignKey("00112233445566778899aabbccddeeff");
        screen = fnd::make<Screen>();
        screen->view();
    }
    void TearDown() override { g_events = nullptr; }
    // Runs what is due without moving on to later timers: after it, the session-end test still
    // finds the login panel waiting for its half second.
    void run() { fnd::World::current()->runUntilIdle(); }

    std::vector<std::string> events;
    std::shared_ptr<TestAppDelegate> app = std::make_shared<TestAppDelegate>();
    std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
    std::shared_ptr<Screen> screen;
};

const std::string kOk =
    "<VoPay application=\"UserLogin.Rsp\"><respCode>0000</respCode><respDesc>成功</respDesc></VoPay>";

TEST_F(Posting, PostsTheSignedEnvelopeAndRemovesTheLoadingViewAfterTheSendersHandler) {
    fake->replyTo("UserLogin", FakeTransport::Reply::ok(kOk));
    auto request = PyConn::AsyncRequest(screen, "https://api.test/unifiedAction.do",
                                        {{"application", "UserLogin"}, {"mobileNo", "1"}, {"obj_loading", "登录中"}});
    ASSERT_TRUE(request);
    // In time although the request is already posted, because the scripted reply is handled only
    // in run().
    request->setTag(100);
    // The overlay is up before AsyncRequest returns, with no pumping of the World.
    EXPECT_EQ(events, std::vector<std::string>{"loading 登录中"});
    EXPECT_EQ(screen->loading->superview(), screen->view().get());
    run();
    // The handler runs while the overlay is still in place, and only then is the overlay taken
    // down.
    EXPECT_EQ(events, (std::vector<std::string>{"loading 登录中", "finished tag 100", "remove loading"}));
    ASSERT_TRUE(screen->reply);
    EXPECT_EQ((*screen->reply)["respCode"], fnd::Value("0000"));
    EXPECT_EQ(screen->loading->superview(), nullptr);

    const auto log = fake->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].url, "https://api.test/unifiedAction.do");
    EXPECT_EQ(log[0].requestName, "UserLogin");
    // The name given as "UserLogin" goes out with ".Req" added. Only the start is compared, since
    // the rest of the envelope is not this test's concern.
    EXPECT_TRUE(log[0].field("requestXml").starts_with("<VoPay application=\"UserLogin.Req\""));
}

TEST_F(Posting, SessionEndCodesOpenTheLoginPanelHalfASecondLater) {
    // A reply as body and HTTP status, and whether the login panel has to follow it.
    struct Case {
        std::string body;
        int status;
        bool ends;
    };
    const Case kCases[] = {
        {"<VoPay application=\"Q.Rsp\"><respCode>0002</respCode></VoPay>", 200, true},
        {"<VoPay application=\"Q.Rsp\"><respCode>0001</respCode></VoPay>", 200, true},
        {"<html>error <respCode>0001</respCode></html>", 500, true},  // whatever the status
        {"<VoPay application=\"Q.Rsp\"><respCode>0003</respCode></VoPay>", 200, false},
    };
    int i = 0;
    for (const auto& c : kCases) {
        events.clear();
        // A name of its own for each case, "Q0" to "Q3", ties each scripted reply to one request.
        const std::string name = "Q" + std::to_string(i++);
        fake->replyTo(name, FakeTransport::Reply::status(c.status, c.body));
        PyConn::AsyncRequest(screen, "https://api.test/x", {{"application", name}});
        run();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0], "finished tag 0") << c.body;  // the screen's handler comes first
        // Counted rather than assumed to be 1, because an unusable reply such as the one with
        // status 500 can log a connection failure besides the finished line.
        const size_t n = events.size();
        // The two steps close in on the half second: at 0.49 s nothing may have been added, at
        // 0.51 s the panel must be there if the code ends the session.
        fnd::World::current()->advance(fnd::fromSeconds(0.49));
        EXPECT_EQ(events.size(), n);
        fnd::World::current()->advance(fnd::fromSeconds(0.02));
        EXPECT_EQ(events.size(), c.ends ? n + 1 : n) << c.body;
        if (c.ends) {
            EXPECT_EQ(events.back(), "login panel");
        }
    }
}

// A "0001" or "0002" ends the session its request was sent in at once, before the login panel half a second
// later asks for a login: the user information is emptied and what the application registered runs, once. A late
// one of a session that has ended since (the person logged out and another logged in while it was out) ends
// nothing: the next user's session stays, and no panel comes up over it. The sender reads no reply, as a charge's
// course reads its own, so nothing but the session's own check stands between the late answer and the next user.
TEST_F(Posting, ASessionEndCodeEndsItsOwnSessionAtOnceAndNoOther) {
    struct Case {
        const char* name;
        const char* code;
        bool anotherLoginMeanwhile;
    };
    const Case kCases[] = {{"0001 in its own session", "0001", false},
                           {"0002 in its own session", "0002", false},
                           {"a late 0001 of a session that has ended", "0001", true}};
    int ends = 0;
    SessionListeners::add([&ends] { ++ends; });
    const auto panels = [this] { return std::count(events.begin(), events.end(), "login panel"); };
    auto sender = std::make_shared<fnd::Object>();
    int i = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", "13800138000"}, {"token", "FIRST"}});
        const std::string name = "S" + std::to_string(i++);
        // The one-second delay leaves room for the other login to happen while the request is out.
        fake->replyTo(name, FakeTransport::Reply::ok("<VoPay application=\"" + name + ".Rsp\"><respCode>" + c.code +
                                                     "</respCode></VoPay>")
                                .after(fnd::fromSeconds(1)));
        ASSERT_TRUE(PyConn::AsyncRequest(sender, "https://api.test/x", {{"application", name}}));
        if (c.anotherLoginMeanwhile) {
            // The order matters: the first session ends, then the next user logs in, so the
            // pending request belongs to a session that is no longer the current one.
            SessionListeners::endSession();
            ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", "13900139000"}, {"token", "NEXT"}});
        }
        // The endSession() call above has already run the listener in the third case, so both
        // records start afresh and count only what the late reply causes.
        events.clear();
        ends = 0;
        // The reply comes at 1 s and its panel would come at 1.5 s. Stopping at 1.1 s shows the
        // session's end without the panel; the further second below reaches 2.1 s, past the panel.
        fnd::World::current()->advance(fnd::fromSeconds(1.1));
        // The log grows over the cases and i is already incremented, so it must hold 1, 2 and then
        // 3 requests.
        ASSERT_EQ(fake->requests().size(), static_cast<size_t>(i));
        if (c.anotherLoginMeanwhile) {
            EXPECT_TRUE(ModelUserInfo::userDidLogin());
            EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"), fnd::Value("13900139000"));
            EXPECT_EQ(ends, 0);
        } else {
            EXPECT_FALSE(ModelUserInfo::userDidLogin()) << "ended with the reply, not with the panel";
            EXPECT_EQ(ends, 1);
        }
        EXPECT_EQ(panels(), 0);
        fnd::World::current()->advance(fnd::fromSeconds(1));
        EXPECT_EQ(panels(), c.anotherLoginMeanwhile ? 0 : 1);
        // Still one after the panel: opening it does not end the session a second time.
        EXPECT_EQ(ends, c.anotherLoginMeanwhile ? 0 : 1);
    }
}

TEST_F(Posting, FailuresStopTheSharedOverlayAndReportOverTheSender) {
    fake->replyTo("Q", FakeTransport::Reply::refused());
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    MsgHelp::defaultMsgHelp()->startHUDmessage("加载中，请稍后...");
    // Makes sure the overlay is really up, or its absence at the end would prove nothing.
    ASSERT_TRUE(MsgHelp::defaultMsgHelp()->progressHUD());
    PyConn::AsyncRequest(screen, "https://api.test/x", {{"application", "Q"}, {"obj_loading", "x"}});
    run();
    // The sender's own handler comes first, then the delegate with the sender, and the screen's
    // overlay goes last.
    EXPECT_EQ(events, (std::vector<std::string>{"loading x", "failed", "connectdFail sender", "remove loading"}));
    EXPECT_FALSE(MsgHelp::defaultMsgHelp()->progressHUD());
}

TEST_F(Posting, AnUnusableReplyIsReportedWithoutAScreen) {
    // The body is well formed and names its application, so it is the status alone that makes this
    // reply unusable.
    fake->replyTo("Q", FakeTransport::Reply::status(500, "<VoPay application=\"Q.Rsp\"/>"));
    PyConn::AsyncRequest(screen, "https://api.test/x", {{"application", "Q"}});
    run();
    EXPECT_FALSE(screen->reply);
    // A status of 500 still counts as a finished request, not a failed one, and the delegate is
    // told without a sender.
    EXPECT_EQ(events, (std::vector<std::string>{"finished tag 0", "connectdFail none"}));
}

TEST_F(Posting, SendersWithoutCallbacksAndOtherThreads) {
    fake->replyTo("Q", FakeTransport::Reply::ok(kOk));
    // A plain object: no overlay, no callbacks, no error.
    auto plain = std::make_shared<fnd::Object>();
    // This overload takes values and keys in turn, value first, up to the empty entry: "Q" belongs
    // to "application" and "v" to "k", hence the <k>v</k> looked for below.
    EXPECT_TRUE(PyConn::AsyncRequest(plain, "https://api.test/x", "Q", {"application", "v", "k", {}}));
    // Built on a background thread, as the web request plug-in does.
    fnd::Thread::detach("plugin", [this] { PyConn::AsyncRequest(screen, "https://api.test/x", {{"application", "Q"}}); });
    run();
    const auto log = fake->requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].field("requestXml").find("<k>v</k>"), std::string::npos);
    // Two requests went out but only the screen's left an event. Neither names an "obj_loading",
    // so no overlay is logged.
    EXPECT_EQ(events, std::vector<std::string>{"finished tag 0"});

    // A refused request is not sent.
    EXPECT_FALSE(PyConn::AsyncRequest(screen, "https://api.test/x", {{"application", "Q"}, {"a", fnd::Array{}}}));
    run();
    EXPECT_EQ(fake->requests().size(), 2u);
}

}  // namespace
