/*
 * Plays the page of a wealth site against the native screen that hosts it and checks what comes
 * back. The first tests take the screen's static helpers alone: amounts, the login address and the
 * dated hashes. The rest share a fixture that fixes the clock and the secret. They log a user in,
 * open the screen, send script calls as the page would, then look at the web view's address, the
 * scripts evaluated in it, the requests the back end received and the screen on top. Login
 * normally comes before opening, because a finished load with nobody logged in brings up the login
 * screen instead of an answer to the page.
 */
#include "app/web/Fundelo.h"

#include <gtest/gtest.h>

#include "app/road/OrderGate.h"
#include "app/road/tests/GateProbe.h"
#include "app/web/tests/WebWorld.h"
#include "payment/RequestOrderViewController.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "protocol/ModelQmOrder.h"

namespace {

// 2026-12-12 23:59:59 in Asia/Shanghai.
constexpr double kLastSecondOfTheDay = 1797091199;

// The dictionary inside an answer script "name('<JSON>')" (the JSON here holds no escapes).
fnd::Value answerOf(const std::string& script) {
    // The JSON starts two characters past the opening "('" and ends at the last "')", so an
    // apostrophe inside it does no harm. Text that is not JSON becomes a null value, which makes
    // the caller's comparison fail instead of throwing.
    const size_t open = script.find("('"), close = script.rfind("')");
    return fnd::Json::read(script.substr(open + 2, close - open - 2)).value_or(fnd::Value());
}

TEST(FundeloValues, AmountsAreWholeFenChargedAsTheSiteStatesThem) {
    struct Case {
        fnd::Value amt;
        std::optional<int32_t> fen;
    };
    // Text and numbers are held to the same rule: a whole, positive count of fen that fits an
    // int32_t. 2000.0 passes because its fraction is zero, 1999.5 is refused rather than rounded,
    // 2147483647 is the largest amount accepted and 3e9 is beyond it. Null, zero and negative
    // amounts give no value.
    const Case kCases[] = {
        {fnd::Value(int64_t(1999)), 1999},       {fnd::Value("1999"), 1999},       {fnd::Value(2000.0), 2000},
        {fnd::Value(2147483647.0), 2147483647},  {fnd::Value(1999.5), std::nullopt}, {fnd::Value("1999.5"), std::nullopt},
        {fnd::Value("abc"), std::nullopt},       {fnd::Value(), std::nullopt},     {fnd::Value(3e9), std::nullopt},
        {fnd::Value(int64_t(0)), std::nullopt},  {fnd::Value(-5.0), std::nullopt},
    };
    for (const auto& c : kCases) EXPECT_EQ(Fundelo::amountInFen(c.amt), c.fen) << c.amt.description();
}

TEST(FundeloValues, TheHandOverJoinsWithQuestionMarkOrAmpersandAndEscapesTheJsonAsAQueryValue) {
    struct Case {
        const char* url;
        const char* expected;
    };
    // The & inside the JSON must become %26, or the site would see the parameter end after "a" and
    // a second one begin. The separator depends on whether the address already has a query. An
    // empty address still yields the bare query.
    const Case kCases[] = {
        {"https://site/x?a=1", "https://site/x?a=1&_qm_login=%7B%22u%22%3A%22a%26b%22%7D"},
        {"https://site/x", "https://site/x?_qm_login=%7B%22u%22%3A%22a%26b%22%7D"},
        {"", "?_qm_login=%7B%22u%22%3A%22a%26b%22%7D"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Fundelo::loginStatusURL(c.url, "{\"u\":\"a&b\"}"), c.expected) << c.url;
}

TEST(FundeloValues, HashesChangeAtMidnightInShanghaiWhateverTheDeviceZone) {
    // md5 known answers computed independently for the mobile number 13800138000 and the secret "dozovuzo".
    fnd::World::current()->setTimeZone("America/New_York");
    fnd::World::current()->setDate(fnd::Date{kLastSecondOfTheDay});
    EXPECT_EQ(Fundelo::hashDate(), "20261212");
    EXPECT_EQ(Fundelo::loginSign("13800138000"), "630bfd630bbca6bef3ac3e530b5d3f48");
    // Two seconds carry the clock from 23:59:59 to 00:00:01 in Shanghai, which changes the date
    // and with it the login sign for the same number.
    fnd::World::current()->advance(fnd::fromSeconds(2));
    EXPECT_EQ(Fundelo::hashDate(), "20261213");
    EXPECT_EQ(Fundelo::loginSign("13800138000"), "ecf60701d4d131890ed02470f5daf631");
    EXPECT_EQ(Fundelo::userHash("13800138000"), "1e2fb1d5a7e48423490ef9ed15b857e3");
}

// Holds the screen under test and the address it starts from. SetUp() leaves the screen unopened,
// so each test chooses whether the user logs in before or after open().
class Wealth : public WebWorld {
protected:
    void SetUp() override {
        WebWorld::SetUp();
        fnd::World::current()->setTimeZone("UTC");
        // One second past the constant is midnight of 13 December in Shanghai, while the device's
        // UTC clock still shows 16:00 on the 12th. The md5 answers expected below rest on the 13th
        // and on the secret set next, so changing either one breaks them.
        fnd::World::current()->setDate(fnd::Date{kLastSecondOfTheDay + 1});
        fnd::Settings::current().set("web.fundelo.secret", "s3cr3t");
        account = *fnd::Settings::current().text("web.fundelo.accountUrl");
    }
    // Builds the screen by its layout name and passes the root address through the registry, the
    // way a generic caller would. The address is set before the push, so the screen already has it
    // when it appears.
    void open() {
        auto made = ui::LayoutRegistry::createScreen("Fundelo");
        fnd::Registry::call(*made, "setRootUrl:", {fnd::Value(account)});
        screen = push(std::dynamic_pointer_cast<Fundelo>(made));
    }
    // Sends one script call from the page and lets a second pass so that its effects can show.
    // True means that the call went out, not that the screen acted on it: a "(null)" address also
    // returns true.
    bool page(std::string_view name, std::string_view argument = {}) {
        const bool sent = QmPayScript::pageCalls(*screen->webViewRoot(), Fundelo::kScriptFunctions, name, argument);
        advance(1);
        return sent;
    }
    std::string account;
    std::shared_ptr<Fundelo> screen;
};

TEST_F(Wealth, ALoggedInUserIsHandedToTheSiteAndBuysAProductThroughThePaymentFlow) {
    login();
    open();
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    // Every finished load tells the site who is logged in, after the script and "_jsInserted()".
    auto answers = scriptsStartingWith(*screen, "getUserInfoBack('");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answerOf(answers[0]), (fnd::Value{{"username", kMobile}, {"md5", "0f39e7fede3d694349795b9766b8deda"}}));
    EXPECT_EQ(scriptsStartingWith(*screen, "_jsInserted()").size(), 1u);

    // Login hand-over: md5 known answer computed independently (secret "s3cr3t", 2026-12-13).
    ASSERT_TRUE(page("getUserLoginStatus", "https://wealth.varnel.example/x?a=1"));
    const std::string url = screen->webViewRoot()->currentURL();
    const std::string prefix = "https://wealth.varnel.example/x?a=1&_qm_login=";
    // rfind with position 0 matches only at the start of the text. The existing query a=1 must
    // survive, with the login parameter joined by &.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    auto handOver = fnd::Json::read(fnd::text::percentDecode(url.substr(prefix.size())).value_or(""));
    ASSERT_TRUE(handOver) << url;
    EXPECT_EQ(*handOver, (fnd::Value{{"username", kMobile}, {"email", "li@example.com"},
                                     {"sign", "7c70603ec7060c14e30d9222a7451eec"}}));
    EXPECT_EQ(scriptsStartingWith(*screen, "getUserInfoBack('").size(), 2u) << "the new page hears the user too";

    // The site's order for this user is registered and paid.
    ASSERT_TRUE(page("makeOrder",
                     R"({"username":"13800138000","amt":1999,"orderId":"W123","productNo":"P9","appuser":"varnel"})"));
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() != screen; }));
    advance(1);
    ASSERT_EQ(sent("RequestOrder"), 1u);
    const sim::BackendRequest order = last("RequestOrder").value();
    // The page's product number P9 does not reach the back end, which gets a fixed product and
    // merchant. The site's own order number travels as the description.
    EXPECT_EQ(order.field("orderAmt"), "1999");
    EXPECT_EQ(order.field("merchantId"), "0014000004");
    EXPECT_EQ(order.field("productId"), "0000000000");
    EXPECT_EQ(order.field("orderDesc"), "W123");
    EXPECT_EQ(order.field("mobileNo"), kMobile);
    auto payment = std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
    ASSERT_TRUE(payment);
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->payTypeDics.size(), 2u);

    // The outcome is reported straight to the payment screen, so no card payment has to be played.
    // The site hears of it while the alert is still up; the shared order is cleared once the alert
    // is confirmed.
    payment->paySucceed(true, "支付成功");
    auto results = scriptsStartingWith(*screen, "makeOrderBack('");
    ASSERT_EQ(results.size(), 1u);
    // answerOf() stops at the last "')" and would not notice a missing semicolon, so the end of
    // the statement is checked separately.
    EXPECT_EQ(results[0].substr(results[0].size() - 3), "');");
    EXPECT_EQ(answerOf(results[0]),
              (fnd::Value{{"status", "0000"}, {"orderid", "W123"}, {"sign", "b6195d105cb836d26dfd34a1609f63e6"}}));
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    EXPECT_FALSE(ModelQmOrder::shareModelOrder()->viewController) << "the order is cleared";
}

// A page's order names neither its merchant nor the trade's name: the wealth page's order is the wealth
// business's, under the name the application gives it, whatever the page's object says.
TEST_F(Wealth, APageOrderNamesNeitherItsMerchantNorItsTradeName) {
    login();
    open();
    // The object carries a merchant, a trade name and a description of its own. None may win: the
    // description sent is still the order number W124, and the name shown is the application's.
    ASSERT_TRUE(page("makeOrder", R"({"username":"13800138000","amt":100,"orderId":"W124","productNo":"P9",)"
                                  R"("appuser":"varnel","merchantId":"0000000002","merchantName":"星巴克咖啡",)"
                                  R"("orderDesc":"6222020000000000"})"));
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() != screen; }));
    advance(1);
    const sim::BackendRequest order = last("RequestOrder").value();
    EXPECT_EQ(order.field("merchantId"), "0014000004");
    EXPECT_EQ(order.field("orderDesc"), "W124");
    auto payment = std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->listArray.at(0)["content"].stringValue(), "商品支付");
    EXPECT_EQ(driver.screenText().find("星巴克咖啡"), std::string::npos) << driver.screenText();
}

// The hand-over of the user's name, e-mail and sign goes only to the wealth site over https: an address of
// another site, or of the site over plain http, gets nothing and is not loaded.
TEST_F(Wealth, TheLoginHandOverKeepsToTheSitesOwnAddresses) {
    login();
    // The other site is made reachable so that a wrongly allowed load would succeed and be
    // recorded, not fail unnoticed.
    sites->addSite("evil.example", sim::titledPage("Evil"));
    open();
    // The third address has the site's name only as the front of a longer host. The fourth
    // contains a single backslash once C++ has read the literal; browsers treat it as a slash, so
    // the host ends there, although a simpler reader would take the name after the @ as the host.
    for (const char* elsewhere : {"https://evil.example/collect", "http://wealth.varnel.example/x",
                                  "https://wealth.varnel.example.evil.example/x",
                                  "https://evil.example\\@wealth.varnel.example/x"}) {
        SCOPED_TRACE(elsewhere);
        ASSERT_TRUE(page("getUserLoginStatus", elsewhere));
        EXPECT_EQ(screen->webViewRoot()->currentURL(), account);
    }
    // The current address shows only where the view ended up. The visit list also catches a load
    // that was started and then replaced.
    for (const auto& visit : sites->visits()) EXPECT_EQ(visit.url.find("_qm_login"), std::string::npos) << visit.url;
    // A subdomain of the wealth site over https is still served, which shows that the refusals
    // above come from the address and not from a hand-over that has stopped working.
    ASSERT_TRUE(page("getUserLoginStatus", "https://shop.wealth.varnel.example/y"));
    EXPECT_EQ(screen->webViewRoot()->currentURL().rfind("https://shop.wealth.varnel.example/y?_qm_login=", 0), 0u);
}

TEST_F(Wealth, AFailedPaymentTellsTheSiteNothing) {
    login();
    open();
    ASSERT_TRUE(page("makeOrder", R"({"username":"13800138000","amt":"12","orderId":"W1"})"));
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() != screen; }));
    advance(1);
    auto payment = std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
    ASSERT_TRUE(payment);
    payment->paySucceed(false, "交易失败");
    // The site gets no script at all after a failure, not one with another status.
    EXPECT_TRUE(scriptsStartingWith(*screen, "makeOrderBack(").empty());
}

TEST_F(Wealth, AnAmountWithAFractionOfAFenIsRefusedBeforeAnyRequest) {
    login();
    open();
    ASSERT_TRUE(page("makeOrder", R"({"username":"13800138000","amt":1999.5,"orderId":"W1"})"));
    EXPECT_TRUE(waitFor([&] {
        for (const auto& hud : driver.overlays())
            if (hud->labelText == "订单金额有误") return true;
        return false;
    })) << driver.screenText();
    // More time passes after the message appears, so a request sent late would still be counted.
    advance(1);
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), screen);
}

// The site's order passes the shared order's gate: while another order's outcome is unknown nothing is
// registered; that order is asked about, and the site's order is refused when the back end's word does not come.
TEST_F(Wealth, NoProductIsBoughtWhileAnotherOrdersOutcomeIsUnknown) {
    login();
    open();
    // Another order of the user with no known outcome, which the back end cannot tell.
    backend->script("EnquiryOrder", sim::ScriptedReply::of(sim::BackendReply::failure("EnquiryOrder", "0096", "系统繁忙")));
    road::GateProbe::keepUnknown(road::OrderGate::Record{"K1", 100, "0000000002", "0000000001", "", kMobile, "card"});
    ASSERT_TRUE(page("makeOrder", R"({"username":"13800138000","amt":"12","orderId":"W1"})"));
    EXPECT_TRUE(waitFor([&] {
        for (const auto& hud : driver.overlays())
            if (hud->labelText == road::OrderGate::kOutcomeUnknown) return true;
        return false;
    })) << driver.screenText();
    EXPECT_EQ(sent("EnquiryOrder"), 1u);
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), "K1");
    advance(1);
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(Wealth, AnOrderOfAnotherUserLogsTheSiteOutAndTheAlertsDismissalReloadsTheRoot) {
    login();
    open();
    ASSERT_TRUE(page("makeOrder", R"({"username":"13900000000","amt":10,"orderId":"W9"})"));
    // The logout page is loaded while the alert is still showing. Only its dismissal brings back
    // the root address, so the two checks must stay on either side of the button press.
    EXPECT_EQ(screen->webViewRoot()->currentURL(), *fnd::Settings::current().text("web.fundelo.logoutUrl"));
    EXPECT_EQ(sent("RequestOrder"), 0u);
    ASSERT_EQ(driver.alerts().size(), 1u);
    EXPECT_EQ(driver.alerts()[0]->title(), "订单异常");
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    advance(1);
    EXPECT_EQ(screen->webViewRoot()->currentURL(), account);
}

TEST_F(Wealth, MissingOrNullUrlsDoNothingAndTheSeniorAnswerHasAnEmptySex) {
    login();
    open();
    // Counted after the first load, so any further load raises the number.
    const size_t visits = sites->visits().size();
    // page() can pass only text, so a real JSON null needs the frame address written by hand. The
    // text "(null)" is tried separately below.
    screen->webViewRoot()->pageLoadsFrame(QmPayScript::kDefinition,
                                          "zkurl://?json={\"function\":\"getUserLoginStatus:\",\"argument\":null}");
    ASSERT_TRUE(page("getUserLoginStatus", "(null)"));
    ASSERT_TRUE(page("qmnewpage", "https://wealth.varnel.example/new"));
    EXPECT_EQ(sites->visits().size(), visits);

    ASSERT_TRUE(page("getSeriorUserInfo", "{}"));
    auto answers = scriptsStartingWith(*screen, "getSeriorUserInfoBack('");
    ASSERT_EQ(answers.size(), 1u);
    // The whole object is compared, so an extra key fails as well. An unknown sex is sent as an
    // empty string and the key is kept.
    EXPECT_EQ(answerOf(answers[0]), (fnd::Value{{"mobileNo", kMobile}, {"name", "李四"}, {"sex", ""},
                                                {"email", "li@example.com"}, {"IdCardNo", "110101199001011234"},
                                                {"userLevel", "3"}, {"appuser", "varnel"}}));
}

TEST_F(Wealth, WithNobodyLoggedInEveryPageOpensTheLoginAndTheHandOverWaitsForIt) {
    open();
    EXPECT_TRUE(scriptsStartingWith(*screen, "getUserInfoBack(").empty());
    EXPECT_TRUE(navigation->presentedViewController()) << "the login screen";
    ASSERT_TRUE(page("getUserLoginStatus", "https://wealth.varnel.example/y"));
    EXPECT_EQ(screen->webViewRoot()->currentURL(), account);
    // The user must be in the session before hadLogin() runs, because the address that was held
    // back is completed with that user's details.
    login();
    ModelUserInfo::shareModelUserInfo()->hadLogin();
    advance(1);
    EXPECT_EQ(screen->webViewRoot()->currentURL().rfind("https://wealth.varnel.example/y?_qm_login=", 0), 0u);
}

}  // namespace
