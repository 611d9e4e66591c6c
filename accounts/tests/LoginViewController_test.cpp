// The login screen from the launched application against the back-end simulator over the real client and
// TLS: the panel, the local checks, the server's answers, the fresh session's follow-up requests, the
// endpoint moved by failed attempts, the pushed screens and the new-messages sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "app/AppClasses.h"
#include "app/Model0ViewController.h"
#include "common/MsgHelp.h"
#include "common/OEM.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelMessage.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "accounts/LoginViewController.h"
#include "accounts/NewMessageViewController.h"
#include "accounts/tests/AccountsWorld.h"

namespace {

// Launches the whole application against the simulator, signs in through the visible panel and
// checks the stored session, the request log and the alerts. The fixture directs the services to
// the simulator and registers one user; launchToLogin then brings up the panel and empties the
// log, so that the tests count only what they cause. Waiting matters throughout: a request shows
// in the log before its reply has been handled, so checks on the session also wait until nothing
// is in flight. The last test presents the login screen by itself, without launching the
// application.
constexpr const char* kLoginNumber = "13800138000";
constexpr const char* kLoginPassword = "abc123";

// Forwards every transfer to the real transport and keeps its URL.
class RecordingTransport : public net::Transport {
public:
    explicit RecordingTransport(std::shared_ptr<net::Transport> inner) : inner_(std::move(inner)) {}
    // Notes the URL first, because the transfer is moved away below.
    void start(net::Transfer transfer, std::function<void(net::TransferResult)> done) override {
        {
            // The lock covers only the list and is released before forwarding, so the inner
            // transport never runs under it, whatever thread or callback it uses.
            std::lock_guard lock(m_);
            urls_.push_back(transfer.url);
        }
        inner_->start(std::move(transfer), std::move(done));
    }
    // Transfers are passed on unchanged, so the caller's id is also the one the inner transport
    // knows.
    void cancel(uint64_t id) override { inner_->cancel(id); }
    // Returns a copy made under the lock, so the test can compare it while other transfers are
    // still being added.
    std::vector<std::string> urls() const {
        std::lock_guard lock(m_);
        return urls_;
    }

private:
    std::shared_ptr<net::Transport> inner_;
    // Mutable so that the const reader can lock it.
    mutable std::mutex m_;
    std::vector<std::string> urls_;
};

class LoginScreen : public AccountsWorld {
protected:
    // The base comes first because it provides the simulator whose port goes into the service
    // addresses. The addresses and the user have to be in place before launchToLogin, since the
    // application sends its first request during the launch.
    void SetUp() override {
        AccountsWorld::SetUp();
        registerAppClasses();
        // The news and agent services on the simulator too: nothing leaves the loopback.
        const std::string news = "https://127.0.0.1:" + std::to_string(backend->newsPort()) + "/newsManagePlatform/";
        fnd::Settings::current().set("protocol.newsServiceUrl", news);
        fnd::Settings::current().set("protocol.agentServiceUrl", news);
        // Number and password match the constants the tests type, so any other password is refused
        // by the simulator itself and needs no scripted reply.
        sim::SimulatedUser user;
        user.mobileNo = kLoginNumber;
        user.password = kLoginPassword;
        user.realName = "张三";
        user.certPid = "310101199001011234";
        backend->addUser(user);
        ModelUserInfo::setUserOld();  // no guide
    }
    // Launches the application and waits for the login panel that the app centre opens.
    void launchToLogin() {
        app = fnd::make<VarnelAppDelegate>();
        ui::Application::shared()->setDelegate(app);
        ASSERT_TRUE(ui::Application::shared()->launch());
        driver.settle();
        // The app centre opens the panel after a delay, so the test clock is moved on by exactly
        // that delay.
        advance(Model0ViewController::kSignInDelaySeconds);
        // Kept in the fixture for typeIn and the tests; null when some other screen is on top,
        // which the next check reports together with the visible text.
        login = std::dynamic_pointer_cast<LoginViewController>(driver.topScreen());
        ASSERT_TRUE(login) << driver.screenText();
        // The screen's update check goes first; the tests count what comes after it.
        ASSERT_TRUE(waitFor([&] { return sent("ClientUpdate2") == 1; }));
        driver.settle();
        backend->clearRequests();
    }
    // Every request answered and its reply handled.
    static bool allAnswered() { return net::HttpClient::shared()->requestsInFlight() == 0; }
    // The panel is whatever the window's root controller presents. It needs app, so it can be
    // called only after launchToLogin.
    bool panelUp() const { return app->window()->rootViewController()->presentedViewController() != nullptr; }
    // Replaces both texts; an empty argument leaves its field cleared. The password field is
    // handled last and so keeps the focus. As a failed ASSERT leaves only this helper, the test
    // itself continues.
    void typeIn(const std::string& account, const std::string& password) {
        ASSERT_TRUE(driver.clear(login->accountTextField)) << driver.lastError();
        if (!account.empty()) {
            ASSERT_TRUE(driver.type(login->accountTextField, account)) << driver.lastError();
        }
        ASSERT_TRUE(driver.clear(login->passwordTextField)) << driver.lastError();
        if (!password.empty()) {
            ASSERT_TRUE(driver.type(login->passwordTextField, password)) << driver.lastError();
        }
    }
    // Insists on exactly one alert and presses its first button by whatever title it has, since
    // the alerts differ in their wording.
    void dismissAlert() {
        ASSERT_EQ(driver.alerts().size(), 1u);
        ASSERT_TRUE(driver.pressAlertButton(driver.alerts()[0]->buttonTitleAtIndex(0))) << driver.lastError();
    }

    std::shared_ptr<LoginViewController> login;
    ui::Driver driver;
};

TEST_F(LoginScreen, ALoginStoresTheSessionStartsItsRequestsAndRunsTheWaitingAction) {
    launchToLogin();
    EXPECT_EQ(driver.title(), "登录");
    EXPECT_FALSE(driver.isVisible("关闭")) << "the panel hides its close button";
    EXPECT_EQ(driver.placeholder("请输入登录手机号码"), "请输入登录手机号码");
    EXPECT_EQ(login->accountTextField->text(), "") << "nobody has logged in yet";
    std::vector<fnd::Dictionary> waited;
    // Asked for while the panel is already up: the action has to wait for this login instead of
    // opening another panel, and then run once with the new session.
    ModelUserInfo::checkLoginStatus([&](const fnd::Dictionary& info) { waited.push_back(info); });
    driver.settle();
    EXPECT_EQ(driver.topScreen(), login) << "no second panel";

    typeIn(kLoginNumber, kLoginPassword);
    ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
    // The counts alone are met as soon as the requests arrive. allAnswered adds that their replies
    // were handled, without which the session checks below could run too early.
    ASSERT_TRUE(waitFor([&] { return !panelUp() && sent("UserInfoQuery") == 1 && sent("GetPublicNotice") == 2 && allAnswered(); }))
        << driver.screenText();
    driver.settle();

    const auto requests = backend->requests();
    // launchToLogin emptied the log, so the first entry is the login itself.
    ASSERT_EQ(requests[0].name, "UserLogin");
    EXPECT_EQ(requests[0].problem, "");
    // The password has to travel encrypted, while field returns the text the simulator recovered
    // from it.
    EXPECT_TRUE(requests[0].arrivedEncrypted("password"));
    EXPECT_EQ(requests[0].field("password"), kLoginPassword);
    EXPECT_EQ(requests[0].field("mobileNo"), kLoginNumber);
    // No session exists yet, so the login carries the fixed token "0000"; the token stored
    // afterwards must not be empty.
    EXPECT_EQ(requests[0].attribute("token"), "0000");
    EXPECT_EQ(requests[0].attribute("phone"), kLoginNumber);
    std::vector<std::string> noticeKinds;
    for (const auto& r : requests)
        if (r.name == "GetPublicNotice") noticeKinds.push_back(r.field("content_type").value_or("?"));
    std::sort(noticeKinds.begin(), noticeKinds.end());  // parallel connections arrive in any order
    EXPECT_EQ(noticeKinds, (std::vector<std::string>{"1", "2"})) << "notices and messages";
    EXPECT_EQ(sent("GetTerminalReceipted"), 0u) << "only one edition asks";

    EXPECT_TRUE(ModelUserInfo::userDidLogin());
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("realName").stringValue(), "张三");
    EXPECT_FALSE(ModelUserInfo::valueOfUserInfoDicForKey("token").stringValue().empty());
    EXPECT_EQ(ModelUserInfo::lastLoginAccount(), kLoginNumber);
    EXPECT_EQ(login->passwordTextField->text(), "");
    ASSERT_EQ(waited.size(), 1u);
    EXPECT_EQ(waited[0]["mobileNo"].stringValue(), kLoginNumber);
    EXPECT_TRUE(driver.overlays().empty());

    // The next panel opens with the number of this login, and logs the user out.
    app->showLoginPanel();
    driver.settle();
    auto next = std::dynamic_pointer_cast<LoginViewController>(driver.topScreen());
    ASSERT_TRUE(next) << driver.screenText();
    EXPECT_EQ(next->accountTextField->text(), kLoginNumber);
    // Showing the panel is enough to end the session; nothing was typed or tapped in it.
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
}

TEST_F(LoginScreen, LocalChecksSendNothingAndFocusTheField) {
    launchToLogin();
    // The upper limit from both sides: 82 characters are sent, and the case that adds one more,
    // 83, is refused on the screen.
    const std::string longest(82, 'a');
    // Each case names the field that should receive the focus once its alert is closed. The
    // switched-off login has valid input, so it names none, and its title differs from that of the
    // input errors.
    struct Case {
        const char* name;
        std::string account;
        std::string password;
        bool switchedOff;
        std::string title;
        std::string message;
        std::string focus;  // "account", "password" or none
    } kCases[] = {
        {"letters", "abcdefghijk", kLoginPassword, false, "提示", "请输入正确的手机号码", "account"},
        {"ten digits", "1380013800", kLoginPassword, false, "提示", "请输入正确的手机号码", "account"},
        {"empty account", "", kLoginPassword, false, "提示", "请输入正确的手机号码", "account"},
        {"empty password", kLoginNumber, "", false, "提示", "请输入登录密码", "password"},
        {"a password the block cannot carry", kLoginNumber, "密码abc", false, "提示", LoginViewController::kPasswordFormatMessage,
         "password"},
        {"one character too long", kLoginNumber, longest + "a", false, "提示", LoginViewController::kPasswordFormatMessage,
         "password"},
        {"login switched off", kLoginNumber, kLoginPassword, true, "友情提示", "系统维护", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fnd::Dictionary switches;
        if (c.switchedOff) {
            // The reason stored with the switch is the text the alert has to show.
            switches.set(ModelTradeControl::TradeControlKey("UserLogin"), fnd::Value{{"status", "1"}, {"reason", "系统维护"}});
        }
        // Set in every case, also when empty, so that each one states whether login is switched
        // off.
        ModelTradeControl::setModelTradeControlData(switches);
        typeIn(c.account, c.password);
        // typeIn leaves the focus in the password field. Taking it away first means that a focus
        // found after the alert was set by the screen and not left over from typing.
        driver.dismissKeyboard();
        ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
        ASSERT_EQ(driver.alerts().size(), 1u);
        EXPECT_EQ(driver.alerts()[0]->title(), c.title);
        EXPECT_EQ(driver.alerts()[0]->message(), c.message);
        dismissAlert();
        // Comparing for equality checks both directions: the named field has the focus and the
        // other does not, and with an empty name neither has.
        EXPECT_EQ(login->accountTextField->isFirstResponder(), c.focus == "account");
        EXPECT_EQ(login->passwordTextField->isFirstResponder(), c.focus == "password");
        EXPECT_TRUE(driver.overlays().empty());
    }
    // The last case left login switched off, which would stop the real attempt below before it was
    // sent.
    ModelTradeControl::setModelTradeControlData({});
    driver.settle();
    EXPECT_EQ(sent("UserLogin"), 0u);

    // The longest password that fits goes out and arrives whole.
    typeIn(kLoginNumber, longest);
    // The return key in the password field, which typeIn left focused, submits just like the
    // button.
    ASSERT_TRUE(driver.pressReturn()) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !driver.alerts().empty(); }));
    EXPECT_EQ(backend->requests().back().field("password"), longest);
    // The number is registered with another password, so this refusal shows that the request
    // reached the server and was judged there.
    EXPECT_EQ(driver.alerts()[0]->message(), "登录密码错误");
}

TEST_F(LoginScreen, RefusalsKeepTheUserLoggedOut) {
    // Stored before the launch so that the panel opens with it. The cases type a different number,
    // and the check in the loop shows that a refused login does not replace the stored one.
    ModelUserInfo::setLastLoginAccount("13900139000");
    launchToLogin();
    EXPECT_EQ(login->accountTextField->text(), "13900139000");
    // For code 0077 the screen shows its own text and drops the server's "号码未注册". The case without
    // a script lets the simulator refuse "wrong1", and there the server's text is shown as it
    // came.
    struct Case {
        const char* name;
        std::optional<sim::ScriptedReply> reply;
        std::string account;
        std::string message;
    } kCases[] = {
        {"unknown number: the screen's own text", sim::ScriptedReply::of(sim::BackendReply::failure("UserLogin", "0077", "号码未注册")),
         kLoginNumber, "用户名不存在！"},
        {"wrong password: the server's text", std::nullopt, kLoginNumber, "登录密码错误"},
        {"unreadable reply", sim::ScriptedReply::raw(200, "<html/>"), kLoginNumber, "网络错误，请稍后重试"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Otherwise the reply scripted for the first case could still answer the second, which
        // relies on the simulator's own check.
        backend->clearScripts();
        if (c.reply) backend->script("UserLogin", *c.reply);
        typeIn(c.account, "wrong1");
        ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return !driver.alerts().empty(); }));
        driver.settle();
        ASSERT_EQ(driver.alerts().size(), 1u);
        EXPECT_EQ(driver.alerts()[0]->title(), "提示");
        EXPECT_EQ(driver.alerts()[0]->message(), c.message);
        dismissAlert();
        EXPECT_TRUE(panelUp());
        EXPECT_FALSE(ModelUserInfo::userDidLogin());
        EXPECT_EQ(ModelUserInfo::lastLoginAccount(), "13900139000");
        // Holds for the unreadable reply too: any answer proves that the endpoint can be reached,
        // even if its content is useless.
        EXPECT_EQ(AppDelegateServices::getApiIndexValue(), 0) << "an answer does not move the endpoint";
        MsgHelp::defaultMsgHelp()->stopHUDmessage();
        driver.settle();
    }
}

TEST_F(LoginScreen, AttemptsWithoutAReplyCycleTheEndpoints) {
    const std::string port = std::to_string(backend->apiPort());
    auto& settings = fnd::Settings::current();
    // All three lead to the same port but differ as text, so the recorded URLs show which one an
    // attempt used.
    const std::string endpoints[] = {"https://localhost:" + port + "/unifiedAction.do",
                                     "https://127.0.0.1:" + port + "/unifiedAction.do",
                                     "https://127.0.0.1:" + port + "/backup/unifiedAction.do"};
    for (int i = 0; i < 3; ++i) settings.set("protocol.apiUrl" + std::to_string(i), endpoints[i]);
    launchToLogin();
    // Stopped only after the launch, because launchToLogin waits for the update check to reach the
    // simulator.
    backend->stop();
    // Wrapped around the current transport after the launch, so the list holds only the login
    // attempts below.
    auto recording = std::make_shared<RecordingTransport>(net::HttpClient::shared()->transport());
    net::HttpClient::shared()->setTransport(recording);

    // Collects the index before the first attempt and after each one. Three failures take it from
    // 0 to 1, then to 2, and then back to 0, because there are three endpoints.
    std::vector<int64_t> indexes{AppDelegateServices::getApiIndexValue()};
    for (int attempt = 0; attempt < 3; ++attempt) {
        typeIn(kLoginNumber, kLoginPassword);
        ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
        // The change of index marks the failed attempt as handled, so it is compared with the last
        // value noted and not with a fixed one.
        ASSERT_TRUE(waitFor([&] { return AppDelegateServices::getApiIndexValue() != indexes.back(); }));
        driver.settle();
        EXPECT_TRUE(driver.isVisible("网络连接失败")) << driver.screenText();
        indexes.push_back(AppDelegateServices::getApiIndexValue());
        advance(3);  // the message goes
    }
    EXPECT_EQ(indexes, (std::vector<int64_t>{0, 1, 2, 0}));
    // Exactly one URL per attempt, in order: a failure moves the index for the next attempt but
    // does not resend the current one.
    EXPECT_EQ(recording->urls(), std::vector<std::string>(std::begin(endpoints), std::end(endpoints)));
    EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("ApiIndex"), 0);
    EXPECT_TRUE(panelUp());
}

TEST_F(LoginScreen, ReturningFromAPushedScreenLogsOutAndHidesTheBarAgain) {
    launchToLogin();
    auto navigation = login->navigationController();
    ASSERT_TRUE(navigation->isNavigationBarHidden());
    struct Case {
        const char* button;
        const char* title;
    } kCases[] = {{"注册", "注册"}, {"忘记密码?", "找回密码"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(driver.tap(c.button)) << driver.lastError();
        EXPECT_NE(driver.topScreen(), login);
        EXPECT_EQ(driver.title(), c.title);
        EXPECT_FALSE(navigation->isNavigationBarHidden()) << "the pushed screen shows its bar";
        // Plants a session while the pushed screen is on top, so the logged-out state checked
        // after going back has to come from the return itself.
        ModelUserInfo::setUserInfoDic({{"mobileNo", kLoginNumber}, {"token", "t"}, {"realName", "张三"}});
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        EXPECT_EQ(driver.topScreen(), login);
        // The pushed screen needed the bar, so the login screen has to hide it again each time it
        // reappears, not only when it first loads.
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        EXPECT_FALSE(ModelUserInfo::userDidLogin());
    }
}

TEST_F(LoginScreen, OneEditionAlsoAsksForTheTerminalCollection) {
    struct Case {
        const char* edition;
        size_t terminalRequests;
    } kCases[] = {{"velkorune", 1}, {"varnel", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.edition);
        // Chosen before the launch, so that the whole run from start to login belongs to this
        // edition.
        OEM::shareInstance()->setData(fnd::Value{{"englishName", c.edition}});
        // The first case ends with this flag set; without the reset the second would start with it
        // and fail its last check.
        ModelUserInfo::setUserTerminalReceipted(false);
        // The second launch finds the first case's requests still in the log. Its wait for a
        // single update check works because none of those is one, and the log is emptied
        // afterwards.
        launchToLogin();
        typeIn(kLoginNumber, kLoginPassword);
        ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return sent("UserInfoQuery") == 1 && sent("GetPublicNotice") == 2 && allAnswered(); }));
        // The wait above does not mention the terminal request, so a little more time lets it
        // arrive, and gives an unwanted one the chance to show up where none is expected.
        advance(1);
        EXPECT_EQ(sent("GetTerminalReceipted"), c.terminalRequests);
        // Four requests belong to every login: the login, the user query and two notice queries.
        // That makes 5 for the first edition and 4 for the second.
        EXPECT_EQ(backend->requests().size(), 4 + c.terminalRequests);
        EXPECT_EQ(ModelUserInfo::userTerminalReceipted(), c.terminalRequests == 1);
    }
}

TEST_F(LoginScreen, UnreadMessagesShowTheSheetOverTheWindowUntilItCloses) {
    DataUtil& store = ModelMessage::shareModelMessage()->dataUtil();
    // An unread message for the number that will log in, saved before the launch so that it is
    // already stored when the login completes.
    auto record = store.insertNewObject();
    record->noticeCode = "5";
    record->type = "2";
    record->phone = kLoginNumber;
    record->read = false;
    ASSERT_TRUE(store.saveContext());

    launchToLogin();
    typeIn(kLoginNumber, kLoginPassword);
    ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !panelUp() && sent("UserInfoQuery") == 1 && sent("GetPublicNotice") == 2 && allAnswered(); }));
    driver.settle();
    // The sheet's view sits directly in the window and not on a navigation stack, so it is found
    // by looking through the window's subviews for one that this controller owns.
    std::shared_ptr<NewMessageViewController> shown;
    for (const auto& view : app->window()->subviews())
        if (auto c = std::dynamic_pointer_cast<NewMessageViewController>(view->viewController())) shown = c;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->view()->frame(), app->window()->bounds());
    for (const auto& r : backend->requests()) {
        if (r.name == "GetPublicNotice") {
            // The stored record has code 5, yet the query starts from zero: it goes by the highest
            // code kept for the user, not by the records in the store.
            EXPECT_EQ(r.field("noticeCode"), "00000000") << "no highest code has been stored for this user";
        }
    }
    // Choosing a row brings up an alert, and confirming that alert is what takes the sheet off the
    // window.
    ASSERT_TRUE(driver.selectRow(shown->tableView, {0, 0})) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    EXPECT_FALSE(shown->view()->superview());
}

}  // namespace

namespace {

// A login screen shown with its bar and close button, as a screen other than the panel would present it.
TEST_F(LoginScreen, LeavingWithoutLoggingInRunsTheWaitingActionOnlyFromTheBackItem) {
    auto root = fnd::make<ui::ViewController>();
    show(root);
    // Going back lets the waiting action run once with an empty dictionary, so such an action must
    // cope with nobody being logged in. Closing with the button drops it.
    struct Case {
        const char* name;
        bool backItem;
        size_t runs;
    } kCases[] = {{"back item", true, 1}, {"close button", false, 0}};
    // Declared outside the loop because the actions hold a reference to it; it is emptied for each
    // case so that the runs are counted separately.
    std::vector<fnd::Dictionary> waited;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        waited.clear();
        auto screen = std::dynamic_pointer_cast<LoginViewController>(ui::LayoutRegistry::createScreen("LoginViewController"));
        ASSERT_TRUE(screen);
        root->presentViewController(fnd::make<ui::NavigationController>(screen), false);
        driver.settle();
        // Registered once the screen is up, so the action waits on this screen and its fate
        // depends on how the screen is left.
        ModelUserInfo::checkLoginStatus([&](const fnd::Dictionary& info) { waited.push_back(info); });
        driver.settle();
        EXPECT_TRUE(driver.isVisible("关闭"));
        if (c.backItem) {
            // The login screen is the first in its navigation controller, so going back here has
            // to end the presentation rather than pop a screen.
            ASSERT_TRUE(driver.goBack()) << driver.lastError();
        } else {
            ASSERT_TRUE(driver.tap("关闭")) << driver.lastError();
        }
        driver.settle();
        EXPECT_FALSE(root->presentedViewController());
        // A fatal check, because the dictionary is read by index just below.
        ASSERT_EQ(waited.size(), c.runs);
        if (c.runs) {
            EXPECT_TRUE(waited[0].empty()) << "nobody logged in";
        }
    }
}

}  // namespace
