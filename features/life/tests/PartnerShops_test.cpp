// The partner web shops in the launched application: the page asks for the user and hands an order over,
// the order is paid through the payment screen, and the outcome goes back to the page.
#include <gtest/gtest.h>

#include "app/web/QmPayScript.h"
#include "app/web/WebBridgeMessage.h"
#include "features/life/EShopViewController/EShopViewController.h"
#include "features/life/MovieViewController/MovieViewController.h"
#include "features/life/WebViewController/CaiPiaoWebViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/WebView.h"
#include "sim/backend/BackendReply.h"
#include "sim/web/SimulatedSites.h"

namespace {

// Drives three partner shops from their tiles through calls their pages make, and checks both
// ends: the requests reaching the simulated back end and the script last evaluated in the web
// view. An accepted order moves through paymentScreen, chooseWay and then cardWay or accountWay.
// The answer to the page is already evaluated while the result alert is still up, so the tests
// read it before pressing the button. The installed sites, the back end and the shared
// ModelQmOrder carry the state between those steps.
class PartnerShops : public FeatureWorld {
protected:
    // The base set-up runs first; the sites must be in place before a test opens a shop, since the
    // first page loads as soon as the tile is tapped.
    void SetUp() override {
        FeatureWorld::SetUp();
        sites = sim::SimulatedSites::install();
    }
    // Returns null when another screen is on top, because the checks inside are only EXPECTs and
    // do not stop the test. Callers therefore assert the result before they use it.
    template <class T>
    std::shared_ptr<T> openShop(const char* className) {
        EXPECT_TRUE(openTile(className));
        // The condition is polled while the screen is still coming up, so it tests the type, then
        // the web view, then the loading state, each guarding the next.
        EXPECT_TRUE(waitFor([&] {
            auto shop = std::dynamic_pointer_cast<T>(navigation->topViewController());
            return shop && shop->webViewRoot() && !shop->webViewRoot()->isLoading();
        })) << driver.screenText();
        advance(0.5);
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    // The page's qmpay.<name>(argument).
    bool page(ui::WebView& webView, std::span<const ScriptFunction> table, std::string_view name,
              std::string_view argument = {}) {
        // True means only that the call went out, not that the shop accepted it: refused orders
        // below also return true. The short advance lets the shop handle the call before a test
        // reads lastScript.
        const bool sent = QmPayScript::pageCalls(webView, table, name, argument);
        advance(0.1);
        return sent;
    }
    // An empty string stands for no script at all, so a comparison simply fails instead of reading
    // the back of an empty list.
    static std::string lastScript(const ui::WebView& webView) {
        return webView.evaluatedScripts().empty() ? std::string() : webView.evaluatedScripts().back();
    }
    std::shared_ptr<sim::SimulatedSites> sites;
};

TEST_F(PartnerShops, TheMovieShopAnswersTheUserAndPaysItsOrderThroughThePaymentScreen) {
    NEEDS_VIRTUAL_TIME();
    auto movie = openShop<MovieViewController>("MovieViewController");
    ASSERT_TRUE(movie);
    auto& web = *movie->webViewRoot();
    // rfind from position 0 matches at the start only, which makes this a prefix test; the value
    // of the campaign parameter is left open.
    EXPECT_EQ(web.currentURL().rfind("https://movie.partner.example/movie_home.html?utm_campaign=", 0), 0u);
    EXPECT_TRUE(navigation->isNavigationBarHidden());

    ASSERT_TRUE(page(web, MovieViewController::kScriptFunctions, "getUserInfo"));
    const std::string answer = lastScript(web);
    EXPECT_EQ(answer.rfind("getUserInfoBack('{", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"netWorkState\":\"3G\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"userName\":\"13800138000\""), std::string::npos) << answer;

    // "ZKURL" is another scheme: it loads as a page.
    web.loadSubframe("ZKURL://?json={\"function\":\"goHome\",\"argument\":null}");
    advance(0.1);
    // The address was recorded as an ordinary load and its goHome was not run, otherwise the shop
    // would have left the top of the stack.
    EXPECT_EQ(web.subframeLoads().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), movie);

    ASSERT_TRUE(page(web, MovieViewController::kScriptFunctions, "makeFilmOrder",
                     R"({"amt":25.5,"orderid":"F20270101","userName":"张三"})"));
    auto payment = paymentScreen();
    ASSERT_TRUE(payment) << driver.screenText();
    // The page states yuan and the request carries fen: 25.5 becomes 2550.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0005000001"}, {"orderAmt", "2550"}}));
    // The page's orderid travels as the order's description and its userName as the remark.
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderDesc, "F20270101");
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderRemark, "张三");
    EXPECT_EQ(offeredWays(), (std::vector<std::string>{"刷卡支付", "账户支付"}));

    // The payment approved: the movie page is shown again and hears of its order.
    int announced = 0;
    fnd::NotificationCenter::defaultCenter().addObserver(this, MovieViewController::kOrderSucceed, nullptr,
                                                         [&](const fnd::Notification&) { ++announced; });
    chooseWay("刷卡支付");
    cardWay();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
    // One payment gives exactly one notification, and it has arrived before the alert is
    // confirmed.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(lastScript(web), "makeOrderBack('{\"status\":\"0000\",\"orderId\":\"F20270101\"}');");
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), movie) << driver.screenText();
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(PartnerShops, ARefusedMovieOrderStartsNothing) {
    NEEDS_VIRTUAL_TIME();
    auto movie = openShop<MovieViewController>("MovieViewController");
    ASSERT_TRUE(movie);
    // Each order breaks one rule: a zero amount, an amount of 1e9 yuan, and a good amount whose
    // order id contains "&" and "=".
    for (const char* order : {R"({"amt":0,"orderid":"F1"})", R"({"amt":1e9,"orderid":"F1"})",
                              R"({"amt":1,"orderid":"F1&x=1"})"}) {
        ASSERT_TRUE(page(*movie->webViewRoot(), MovieViewController::kScriptFunctions, "makeFilmOrder", order));
    }
    advance(1);
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), movie);
    // goHome still works after the three refusals, which shows that the page's calls do reach the
    // shop and that the missing requests are real refusals.
    ASSERT_TRUE(page(*movie->webViewRoot(), MovieViewController::kScriptFunctions, "goHome"));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre);
}

// One getUserInfo call spans the login: it stays unanswered until the user has logged in, then is
// answered without the page asking again.
TEST_F(PartnerShops, TheLotteryAsksForALoginFirstAndHearsADeclineThenTheUserIsBackOnThePage) {
    NEEDS_VIRTUAL_TIME();
    auto lottery = openShop<CaiPiaoWebViewController>("CaiPiaoWebViewController");
    ASSERT_TRUE(lottery);
    auto& web = *lottery->webViewRoot();
    EXPECT_EQ(web.currentURL(), "https://lottery.partner.example/");
    // Clearing the user's data is what makes the next getUserInfo meet a user who is not logged
    // in.
    ModelUserInfo::ClearUserInfoDic();
    // The count is taken before the call, so scripts evaluated earlier do not pass for an answer.
    const size_t scripts = web.evaluatedScripts().size();
    ASSERT_TRUE(page(web, QmBaseWebViewController::kScriptFunctions, "getUserInfo"));
    advance(1);
    EXPECT_EQ(web.evaluatedScripts().size(), scripts) << "no answer before the login";
    (void)driver.clear("请输入登录手机号码");
    ASSERT_TRUE(driver.type("请输入登录手机号码", kMobileNo)) << driver.lastError() << driver.screenText();
    ASSERT_TRUE(driver.type("请输入登录密码", kAccountPassword)) << driver.lastError();
    ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return lastScript(web).rfind("getUserInfoBack(", 0) == 0; })) << driver.screenText();
    EXPECT_NE(lastScript(web).find("13800138000"), std::string::npos);
    // The login's overlays must be gone before the page places its order.
    ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
    advance(1);

    ASSERT_TRUE(page(web, QmBaseWebViewController::kScriptFunctions, "makeOrder", R"({"amt":1200,"orderid":"C77"})"));
    auto payment = paymentScreen();
    ASSERT_TRUE(payment) << driver.screenText();
    // This shop states fen already: 1200 stays 1200, whereas the movie shop's 25.5 is multiplied
    // by 100.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0013000001"}, {"orderAmt", "1200"}}));
    chooseWay("刷卡支付");
    // The decline has to be scripted before cardWay, which sends the payment.
    backend->script("DravikCardPay", sim::ScriptedReply::of(sim::BackendReply::failure("DravikCardPay", "0051", "交易失败")));
    cardWay();
    ASSERT_FALSE(alertTexts().empty());
    // The page hears the general status -1, not the back end's own code 0051, together with its
    // order id.
    EXPECT_EQ(lastScript(web), "makeOrderBack('{\"status\":\"-1\",\"orderId\":\"C77\"}');");
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), lottery) << driver.screenText();
}

// The e-shop shows no browser tool bar: its navigation bar stays with the page's title, nothing covered by the
// page is offered, and the bar's back arrow goes back inside the shop, then leaves it.
TEST_F(PartnerShops, TheEShopIsLeftByItsNavigationBarsBackArrow) {
    NEEDS_VIRTUAL_TIME();
    auto shop = openShop<EShopViewController>("EShopViewController");
    ASSERT_TRUE(shop);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_EQ(driver.title(), shop->webViewRoot()->title());
    EXPECT_FALSE(driver.isVisible("关闭")) << driver.screenText();
    // Kept before the second page is loaded, to compare with the address after going back.
    const std::string start = shop->webViewRoot()->currentURL();
    shop->webViewRoot()->loadRequest("https://eshop.partner.example/goods/detail?id=1");
    advance(1);
    // The first back step is used up by the web view's history: the same screen stays on top and
    // shows the start address again. With no history left, the second one leaves the shop.
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), shop);
    EXPECT_EQ(shop->webViewRoot()->currentURL(), start);
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    EXPECT_NE(navigation->topViewController(), shop);
}

TEST_F(PartnerShops, TheEShopPaysInYuanAndARefusedOrderIsAnsweredAtOnce) {
    NEEDS_VIRTUAL_TIME();
    auto shop = openShop<EShopViewController>("EShopViewController");
    ASSERT_TRUE(shop);
    auto& web = *shop->webViewRoot();
    EXPECT_EQ(web.currentURL(), "https://eshop.partner.example/goods/list?v=2");
    ASSERT_TRUE(page(web, QmBaseWebViewController::kScriptFunctions, "makeOrder", R"({"amt":-3,"orderid":"E9"})"));
    // The refusal is answered within the 0.1 s that page() advances, and it names the refused
    // order.
    EXPECT_EQ(lastScript(web), "makeOrderBack('{\"status\":\"-1\",\"orderId\":\"E9\"}');");
    EXPECT_EQ(sent("RequestOrder"), 0u);
    // The film call is accepted here too, but its answer comes back as makeOrderBack. The amount
    // is in yuan: 12.5 becomes 1250 fen.
    ASSERT_TRUE(page(web, QmBaseWebViewController::kScriptFunctions, "makeFilmOrder", R"({"amt":12.5,"orderid":"E10"})"));
    auto payment = paymentScreen();
    ASSERT_TRUE(payment) << driver.screenText();
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0008000001"}, {"orderAmt", "1250"}}));
    chooseWay("账户支付");
    accountWay();
    EXPECT_EQ(lastScript(web), "makeOrderBack('{\"status\":\"0000\",\"orderId\":\"E10\"}');");
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), shop);
}

}  // namespace
