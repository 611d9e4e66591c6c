// A session ends the one way whoever ends it (the person logging out, the back end answering "0001"): nothing
// of it stays for the next user. And an order from outside is made only for a user who is logged in: a pay URL
// that comes while nobody is waits for the login.
#include <gtest/gtest.h>

#include "accounts/LoginViewController.h"
#include "accounts/NewMessageViewController.h"
#include "app/VarnelAppDelegate.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelMessage.h"

namespace {

constexpr const char* kSecondMobileNo = "13900139000";
constexpr const char* kSecondPassword = "pay1357";

std::string sessionEndUrl(const std::string& fen) {
    return std::string("varnelpay://shop/pay/?merchantId=") + sim::kDemoShopMerchantId +
           "&productId=0000000001&orderAmt=" + fen + "&orderDesc=demo";
}

class SessionEnd : public FeatureWorld {
protected:
    void SetUp() override {
        FeatureWorld::SetUp();
        if (HasFatalFailure()) return;
        backend->addUser({.mobileNo = kSecondMobileNo, .password = kSecondPassword, .userName = kSecondMobileNo,
                          .balance = 50000});
    }
    // The login screen that is up, if one is.
    std::shared_ptr<LoginViewController> loginScreen() {
        return std::dynamic_pointer_cast<LoginViewController>(driver.topScreen());
    }
    bool loginPanelUp() {
        return waitFor([&] { return loginScreen() && driver.isVisible("请输入登录密码"); });
    }
    // The unread-messages sheet on the window, if one is.
    std::shared_ptr<NewMessageViewController> messagesSheet() const {
        for (const auto& view : app->window()->subviews())
            if (auto sheet = std::dynamic_pointer_cast<NewMessageViewController>(view->viewController())) return sheet;
        return nullptr;
    }
    // Every tab at its first screen, the app centre's selected.
    ::testing::AssertionResult everyTabAtItsFirstScreen() const {
        for (const auto& tab : tabs->viewControllers()) {
            auto stack = std::dynamic_pointer_cast<ui::NavigationController>(tab);
            if (stack && stack->viewControllers().size() != 1) {
                return ::testing::AssertionFailure() << stack->viewControllers().size() << " screens on a tab";
            }
        }
        if (tabs->selectedIndex() != 0) return ::testing::AssertionFailure() << "tab " << tabs->selectedIndex();
        return ::testing::AssertionSuccess();
    }
};

// The order screen of the first user is up in the app centre, the personal centre is shown, and the session
// ends: by the person's logout, or by the back end, which answers the personal centre's requests "0001". Either
// way the first user's screens go, and the next user logs in to the app centre with nothing of them left to act.
TEST_F(SessionEnd, ASessionEndsTheOneWayWhoeverEndsIt) {
    NEEDS_VIRTUAL_TIME();
    enum class By { Backend, Logout, LoginScreen };
    struct Case {
        const char* name;
        By by;
    };
    for (const Case& c : {Case{"the back end ends it", By::Backend}, Case{"the person logs out", By::Logout},
                          Case{"a page opens the login screen over it", By::LoginScreen}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ui::Application::shared()->receiveURL(sessionEndUrl("100")));
        auto orderScreen = paymentScreen();
        ASSERT_TRUE(orderScreen);
        const std::string firstOrder = ModelQmOrder::shareModelOrder()->orderId();
        switch (c.by) {
            case By::Backend:
                ASSERT_GE(backend->endSessions(ModelUserInfo::lastLoginAccount()), 1u);
                tabs->setSelectedIndex(1);
                break;
            case By::Logout:
                tabs->setSelectedIndex(1);
                ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
                ASSERT_TRUE(driver.tap("退出登录")) << driver.lastError();
                ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
                break;
            case By::LoginScreen:
                // The login screen that comes up ends the session it finds.
                tabs->setSelectedIndex(1);
                app->showLoginPanel();
                break;
        }
        ASSERT_TRUE(loginPanelUp()) << driver.screenText();
        EXPECT_FALSE(ModelUserInfo::userDidLogin());
        EXPECT_TRUE(everyTabAtItsFirstScreen());
        EXPECT_EQ(navigation->topViewController(), centre);
        driver.settle();
        while (!alertTexts().empty()) ASSERT_TRUE(driver.pressAlertButton("确定"));

        // The next user finds the app centre; the first user's order is not theirs to pay, and nothing pays it.
        const size_t charges = sent("DravikAcctPay") + sent("DravikCardPay") + sent("DravikAlipay1");
        logInAtThePanel(kSecondMobileNo, kSecondPassword);
        EXPECT_TRUE(everyTabAtItsFirstScreen());
        EXPECT_EQ(navigation->topViewController(), centre) << driver.screenText();
        EXPECT_FALSE(driver.isVisible(firstOrder)) << driver.screenText();
        EXPECT_EQ(sent("DravikAcctPay") + sent("DravikCardPay") + sent("DravikAlipay1"), charges);
        EXPECT_EQ(backend->order(firstOrder)->status, "created");

        // The first user again, for the next case.
        app->openLoginViewController();
        logInAtThePanel(kMobileNo, kAccountPassword);
        while (!alertTexts().empty()) ASSERT_TRUE(driver.pressAlertButton("确定"));
    }
}

// The back end ends the session and the next user logs in at once, within the half second after which the
// request client asks for a login: the panel it asks for then is not for them, and their session stays.
TEST_F(SessionEnd, ALoginWithinTheHalfSecondAfterTheEndKeepsItsSession) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_GE(backend->endSessions(ModelUserInfo::lastLoginAccount()), 1u);
    ModelUserInfo::newUserInfo([](const fnd::Dictionary&) {});
    ASSERT_TRUE(waitFor([&] { return !ModelUserInfo::userDidLogin(); }));
    app->openLoginViewController();
    advance(0.3);
    ASSERT_TRUE(loginScreen()) << driver.screenText();
    (void)driver.clear("请输入登录手机号码");
    ASSERT_TRUE(driver.type("请输入登录手机号码", kSecondMobileNo)) << driver.lastError();
    ASSERT_TRUE(driver.type("请输入登录密码", kSecondPassword)) << driver.lastError();
    ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return ModelUserInfo::userDidLogin(); }));
    advance(2);
    EXPECT_TRUE(ModelUserInfo::userDidLogin());
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(), kSecondMobileNo);
    EXPECT_FALSE(loginScreen()) << driver.screenText();
}

// A card payment has come to its signature, which lies on the window itself, when the back end ends the session.
// The signature closes with the session; the reader's read is given up with the card data, the next user logs
// in to the app centre, and nothing of the old trade is sent in the new session.
TEST_F(SessionEnd, ASignatureLeftUnsignedWhenTheSessionEndsIsNotLeftForTheNextUser) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(ui::Application::shared()->receiveURL(sessionEndUrl("100")));
    std::weak_ptr<RequestOrderViewController> orderScreen = paymentScreen();
    ASSERT_TRUE(orderScreen.lock());
    ModelQmOrder::shareModelOrder()->needHandsign = true;
    chooseWay("刷卡支付");
    locate();
    plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    advance(1);
    typePhonePin("123456");
    ASSERT_TRUE(waitFor([&] { return signatureScreen() != nullptr; })) << driver.screenText();
    ASSERT_TRUE(orderScreen.lock()->cardRead().holdsCard());
    // The signature holds itself while it is up: only its own close lets it go.
    const std::weak_ptr<SignatureViewController> signature = signatureScreen();

    ASSERT_GE(backend->endSessions(ModelUserInfo::lastLoginAccount()), 1u);
    tabs->setSelectedIndex(1);  // the personal centre's requests hear that the session is over
    ASSERT_TRUE(loginPanelUp()) << driver.screenText();
    EXPECT_FALSE(signatureScreen()) << "closed with its session, not only covered by the login panel";
    EXPECT_TRUE(signature.expired()) << "closed as its cancel closes it, not only taken off the window";
    if (auto screen = orderScreen.lock()) {
        EXPECT_FALSE(screen->cardRead().holdsCard());
    }
    driver.settle();
    while (!alertTexts().empty()) ASSERT_TRUE(driver.pressAlertButton("确定"));

    const size_t uploads = sent("UserSignatureUpload"), charges = sent("DravikCardPay");
    logInAtThePanel(kSecondMobileNo, kSecondPassword);
    EXPECT_TRUE(everyTabAtItsFirstScreen());
    EXPECT_EQ(navigation->topViewController(), centre) << driver.screenText();
    EXPECT_FALSE(signatureScreen()) << "nothing of it left on the window, not even under the new session's screens";
    advance(5);
    EXPECT_EQ(sent("UserSignatureUpload"), uploads);
    EXPECT_EQ(sent("DravikCardPay"), charges);
}

// A screen presented over the tabs (a share sheet, a composer) when the back end ends the session goes with the
// session at once: the login panel comes up over the tabs half a second later, and the next user finds nothing of
// it.
TEST_F(SessionEnd, WhatIsPresentedOverTheTabsGoesWithItsSession) {
    NEEDS_VIRTUAL_TIME();
    auto sheet = fnd::make<ui::ViewController>();
    ASSERT_TRUE(tabs->presentViewController(sheet, false));
    driver.settle();
    ASSERT_EQ(tabs->presentedViewController(), sheet);
    const std::weak_ptr<ui::ViewController> presented = sheet;
    sheet.reset();

    ASSERT_GE(backend->endSessions(ModelUserInfo::lastLoginAccount()), 1u);
    ModelUserInfo::newUserInfo([](const fnd::Dictionary&) {});  // a request hears that the session is over
    ASSERT_TRUE(waitFor([&] { return !ModelUserInfo::userDidLogin(); }));
    EXPECT_TRUE(presented.expired() || tabs->presentedViewController() != presented.lock())
        << "dismissed with the session, before the login panel";
    ASSERT_TRUE(loginPanelUp()) << driver.screenText();
    driver.settle();
    while (!alertTexts().empty()) ASSERT_TRUE(driver.pressAlertButton("确定"));

    logInAtThePanel(kSecondMobileNo, kSecondPassword);
    EXPECT_FALSE(tabs->presentedViewController()) << driver.screenText();
    EXPECT_TRUE(presented.expired());
    EXPECT_TRUE(everyTabAtItsFirstScreen());
}

// The first user's unread-messages sheet is up when the back end ends the session: it goes with the session,
// and the next user, who has no messages, logs in to the app centre with no sheet of the first user's.
TEST_F(SessionEnd, TheUnreadMessagesSheetGoesWithItsSession) {
    NEEDS_VIRTUAL_TIME();
    DataUtil& store = ModelMessage::shareModelMessage()->dataUtil();
    auto record = store.insertNewObject();
    record->noticeCode = "5";
    record->type = "2";
    record->phone = kMobileNo;
    record->read = false;
    ASSERT_TRUE(store.saveContext());
    logIn(kMobileNo, kAccountPassword);
    ASSERT_TRUE(waitFor([&] { return messagesSheet() != nullptr; })) << driver.screenText();

    ASSERT_GE(backend->endSessions(ModelUserInfo::lastLoginAccount()), 1u);
    tabs->setSelectedIndex(1);  // the personal centre's requests hear that the session is over
    ASSERT_TRUE(loginPanelUp()) << driver.screenText();
    EXPECT_FALSE(messagesSheet());
    driver.settle();
    while (!alertTexts().empty()) ASSERT_TRUE(driver.pressAlertButton("确定"));

    logInAtThePanel(kSecondMobileNo, kSecondPassword);
    EXPECT_EQ(navigation->topViewController(), centre) << driver.screenText();
    EXPECT_FALSE(messagesSheet()) << driver.screenText();
}

// A pay URL that comes while the login panel is up (nobody logged in) sends nothing: once a user logs in the
// order is made for that user, their number and balance on the order screen; when the person leaves the login
// instead, the URL is refused with a word and nothing is sent.
TEST_F(SessionEnd, APayURLBeforeALoginWaitsForItAndIsMadeForWhoeverLogsIn) {
    NEEDS_VIRTUAL_TIME();
    app->openLoginViewController();
    ASSERT_TRUE(loginPanelUp()) << driver.screenText();
    ASSERT_FALSE(ModelUserInfo::userDidLogin());
    const size_t orders = sent("RequestOrder"), enquiries = sent("DravikAcctEnquiry");
    ASSERT_TRUE(ui::Application::shared()->receiveURL(sessionEndUrl("100")));
    driver.settle();
    advance(1);
    EXPECT_EQ(sent("RequestOrder"), orders) << "no order before a login";
    EXPECT_EQ(sent("DravikAcctEnquiry"), enquiries);
    EXPECT_TRUE(loginScreen());

    logInAtThePanel(kSecondMobileNo, kSecondPassword);
    auto orderScreen = paymentScreen();
    ASSERT_TRUE(orderScreen) << driver.screenText();
    ASSERT_EQ(sent("RequestOrder"), orders + 1);
    EXPECT_EQ(last("RequestOrder")->field("mobileNo"), kSecondMobileNo);
    EXPECT_EQ(last("DravikAcctEnquiry")->field("mobileNo"), kSecondMobileNo);
    const auto rows = driver.rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1].detail, kSecondMobileNo);
    EXPECT_EQ(rows[2].detail, "￥500.00");

    // The person leaves the login this time: the URL is refused and nothing is sent.
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    app->openLoginViewController();
    ASSERT_TRUE(loginPanelUp());
    ASSERT_TRUE(ui::Application::shared()->receiveURL(sessionEndUrl("200")));
    driver.settle();
    auto login = loginScreen();
    ASSERT_TRUE(login);
    login->leftAction();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string("提示/") + VarnelAppDelegate::kLoginRefused});
    advance(1);
    EXPECT_EQ(sent("RequestOrder"), orders + 1);
}

}  // namespace
