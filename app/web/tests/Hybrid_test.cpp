/*
 * Drives the hybrid container as its HTML page would, sending commands made of a service, an
 * action, arguments and a callback id, and reads the answers from the scripts evaluated in the web
 * view. Connection commands become back end requests whose replies return under the id of the
 * call. SafePay commands open the native payment flow, and the page hears of the outcome through
 * scripts of their own instead of the callback. Other tests cover the user's data, closing the
 * container, and which pages and frames are heard at all. The fixture starts each test on the
 * start page with nobody logged in.
 */
#include "app/web/DvHybridViewController.h"

#include <gtest/gtest.h>

#include "app/InAppPayURL.h"
#include "app/VarnelAppDelegate.h"
#include "app/web/HybridPlugins.h"
#include "app/web/tests/WebWorld.h"
#include "payment/RequestOrderViewController.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelQmOrder.h"

namespace {

// Keeps the container on top of the navigation stack's root. Tests that leave for a payment
// compare the top screen with this one to know when the payment has opened.
class Hybrid : public WebWorld {
protected:
    void SetUp() override {
        WebWorld::SetUp();
        // Done before the screen exists, because the payment commands hand their orders over
        // through the application's URL schemes.
        app->setupSchemes();
        auto made = ui::LayoutRegistry::createScreen("DvHybridViewController");
        screen = std::dynamic_pointer_cast<DvHybridViewController>(made);
        ASSERT_TRUE(screen);
        push(screen);
        // The plug-ins listen only to the start page, so a test that began elsewhere would see
        // silence and could pass for the wrong reason. A failed assertion here keeps the test body
        // from running.
        ASSERT_EQ(screen->webView()->currentURL(), HybridContainerViewController::startPage());
    }
    // Issues one command and runs the work that is already due, without waiting for a slow reply.
    // True says only that the page sent it; commands to unknown services and from unheard pages
    // return true as well.
    bool exec(const std::string& service, const std::string& action, fnd::Array arguments, const std::string& id) {
        const bool sent = screen->pageExec(service, action, arguments, id);
        fnd::World::current()->runUntilIdle();
        return sent;
    }
    // The results the page's callbacks received, in order: "<id> ok|error <message JSON>".
    std::vector<std::string> results() const {
        std::vector<std::string> out;
        const std::string start = "hybrid.callbackFromNative('";
        for (const auto& s : screen->webView()->evaluatedScripts()) {
            if (s.rfind(start, 0) != 0) continue;
            // The id ends at the next quote, and what follows it tells success from failure. The
            // message is the next quoted argument, less the closing "');", and is a JSON array of
            // which the first element is kept. A script for id u with false and '["Error"]' thus
            // becomes: u error "Error". Unreadable JSON shows as a question mark.
            const size_t idEnd = s.find('\'', start.size());
            const bool ok = s.compare(idEnd, 7, "',true,") == 0;
            const size_t open = s.find(",'", idEnd + 2) + 2;
            auto message = fnd::Json::read(s.substr(open, s.size() - open - 3));
            out.push_back(s.substr(start.size(), idEnd - start.size()) + (ok ? " ok " : " error ") +
                          (message ? fnd::Json::write((*message)[0]) : "?"));
        }
        return out;
    }
    static fnd::Value fields(const char* application) { return fnd::Value{{"application", application}}; }
    std::shared_ptr<DvHybridViewController> screen;
};

TEST_F(Hybrid, SafeAjaxAnswersEachCallWithItsOwnReplyOkOnlyForSuccess) {
    backend->script("UserInfoQuery",
                    sim::ScriptedReply::of(sim::BackendReply::failure("UserInfoQuery", "0009", "无此用户")));
    sim::BackendReply notices = sim::BackendReply::success("GetPublicNotice");
    notices.field("count", "2");
    backend->script("GetPublicNotice", sim::ScriptedReply::of(notices));
    // The request's fields are the second argument. The first is not used, so text here and null
    // in the next call both work.
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value("ignored"), fields("UserInfoQuery")}, "c1"));
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value(), fields("GetPublicNotice")}, "c2"));
    ASSERT_TRUE(waitFor([&] { return results().size() == 2; }));
    auto got = results();
    // Both calls are out at once and their replies may come in either order. Sorting puts c1
    // first, and the id then shows that each call received its own reply.
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].rfind("c1 error {", 0), 0u) << got[0];
    EXPECT_NE(got[0].find("\"respDesc\":\"无此用户\""), std::string::npos) << got[0];
    EXPECT_EQ(got[1].rfind("c2 ok {", 0), 0u) << got[1];
    EXPECT_NE(got[1].find("\"count\":\"2\""), std::string::npos) << got[1];
    auto plugin = std::dynamic_pointer_cast<ConnectionPlugin>(screen->pluginForService("Connection"));
    // An answered call must leave the pending list whether it succeeded or failed, or it would be
    // swept later and answered again.
    EXPECT_EQ(plugin->pendingCalls(), 0u);
}

TEST_F(Hybrid, SafeAjaxRefusesUnlistedRequestsAndMissingFieldsAndStripsSessionControls) {
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value(), fields("DravikCardPay")}, "u"));
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value()}, "m"));
    // The refusals are there without any waiting and in the order of the calls, since both are
    // decided before a request is made.
    EXPECT_EQ(results(), (std::vector<std::string>{"u error \"Error\"", "m error \"Error\""}));
    EXPECT_TRUE(backend->requests().empty());

    backend->script("UserInfoQuery", sim::ScriptedReply::of(sim::BackendReply::success("UserInfoQuery")));
    // Ordinary fields such as mobileNo pass through, while the page's token and sign must not. The
    // token is checked twice because a request can carry it both as a field and as an attribute.
    const fnd::Value page{{"application", "UserInfoQuery"}, {"mobileNo", "13900000000"}, {"token", "FORGED"},
                          {"phone", "13900000000"}, {"sign", "mobileNo"}};
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value(), page}, "s"));
    ASSERT_TRUE(waitFor([&] { return results().size() == 3; }));
    ASSERT_EQ(sent("UserInfoQuery"), 1u);
    const sim::BackendRequest request = backend->requests().back();
    EXPECT_EQ(request.field("mobileNo"), "13900000000");
    EXPECT_FALSE(request.field("token"));
    EXPECT_FALSE(request.field("sign"));
    EXPECT_NE(request.attribute("token"), "FORGED");
}

TEST_F(Hybrid, AnUnusableReplyFailsAtOnceAndACallPendingPastThirtySecondsFailsWithTheNextReply) {
    // The client's own timeout is raised well above thirty seconds. Otherwise it might end the
    // hanging request first, and the failure seen would not be the plug-in's.
    net::HttpClient::shared()->setDefaultTimeout(fnd::fromSeconds(120));
    backend->script("UserInfoQuery", sim::ScriptedReply::raw(200, "not xml"));
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value(), fields("UserInfoQuery")}, "bad"));
    ASSERT_TRUE(waitFor([&] { return results().size() == 1; }));
    EXPECT_EQ(results()[0], "bad error \"Error\"");

    backend->script("DravikAcctEnquiry", sim::ScriptedReply::hang());
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value(), fields("DravikAcctEnquiry")}, "slow"));
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") == 1; }));
    // Thirty-one seconds is just past the limit, yet nothing is answered: no timer does the
    // sweeping, only the arrival of another reply.
    advance(31);
    EXPECT_EQ(results().size(), 1u) << "no reply yet, nothing is swept";
    backend->script("GetPublicNotice", sim::ScriptedReply::of(sim::BackendReply::success("GetPublicNotice")));
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value(), fields("GetPublicNotice")}, "next"));
    ASSERT_TRUE(waitFor([&] { return results().size() == 3; }));
    // The reply that triggers the sweep is delivered first, and the expired call fails after it.
    EXPECT_EQ(results()[1].rfind("next ok", 0), 0u) << results()[1];
    EXPECT_EQ(results()[2], "slow error \"Error\"");
    // The late reply now arrives for a call that is no longer pending and must be dropped, leaving
    // three results.
    backend->releaseHungRequests();
    advance(1);
    EXPECT_EQ(results().size(), 3u) << "the swept call is not answered twice";
}

TEST_F(Hybrid, DoPayHandsTheOrderToPaymentAndThePageHearsTheOutcomeOnce) {
    login();
    const fnd::Value order{{"merchantId", sim::kDemoShopMerchantId}, {"merchantName", "测试商户 一号"},
                           {"productId", "0000000001"}, {"orderAmt", "1500"}, {"orderDesc", "H5订单"}, {"orderRemark", "r"}};
    // The second round repeats the order with the same callback id, so anything left over from the
    // first payment would show up as an extra or missing outcome.
    for (const bool success : {true, false}) {
        ASSERT_TRUE(exec("SafePay", "doPay", {order}, "p"));
        ASSERT_TRUE(waitFor([&] { return navigation->topViewController() != screen; }));
        advance(1);
        auto payment = std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
        ASSERT_TRUE(payment);
        // The trade's name is the one the back end gives the shop, not the page's.
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->merchantName, sim::kDemoShopName);
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderAmount, 1500);
        payment->paySucceed(success, success ? "支付成功" : "支付失败");
        ASSERT_TRUE(driver.pressAlertButton("确定"));
        // Returning to the container is needed for the next round, whose wait ends as soon as
        // another screen is on top.
        navigation->popViewControllerAnimated(false);
        advance(1);
    }
    EXPECT_EQ(sent("RequestOrder"), 2u);
    std::vector<std::string> outcomes;
    // These scripts are not callbacks, so results() does not see them. One per payment, in order,
    // is the whole expected list.
    for (const auto& s : screen->webView()->evaluatedScripts())
        if (s == "successOrder();" || s == "cancelOrder();") outcomes.push_back(s);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"successOrder();", "cancelOrder();"}));
    EXPECT_TRUE(results().empty()) << "the command's callback is not answered";
}

TEST_F(Hybrid, APagesValueCannotAddAFieldToThePayUrl) {
    login();
    // Pasted unescaped into the pay URL, the name and the description would each add another
    // orderAmt, of 1 and 2. Escaped, they stay plain text and the amount remains 1500.
    const fnd::Value order{{"merchantId", sim::kDemoShopMerchantId}, {"merchantName", "店&orderAmt=1"},
                           {"productId", "0000000001"}, {"orderAmt", "1500"}, {"orderDesc", "H5&orderAmt=2"},
                           {"orderRemark", "r"}};
    ASSERT_TRUE(exec("SafePay", "doPay", {order}, "p"));
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() != screen; }));
    const auto current = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(current->orderAmount, 1500);
    EXPECT_EQ(last("RequestOrder").value().field("orderAmt"), "1500");
}

TEST_F(Hybrid, DoPayNamingABusinessThatDoesNotSellThroughPagesIsRefusedAndThePageWaitsForNothing) {
    login();
    // A transfer with a payee card as the description, and the businesses whose own pages fix their
    // merchant: wealth products, the e-shop, movies, the lottery.
    for (const char* merchant : {"0002000005", "0014000004", "0008000001", "0005000001", "0013000001"}) {
        SCOPED_TRACE(merchant);
        const fnd::Value order{{"merchantId", merchant}, {"merchantName", "咖啡店"}, {"productId", "0000000002"},
                               {"orderAmt", "100"}, {"orderDesc", "6222020000000000"}, {"orderRemark", "r"}};
        ASSERT_TRUE(exec("SafePay", "doPay", {order}, "p"));
        advance(1);
        EXPECT_EQ(navigation->topViewController(), screen);
        // The count covers the whole test, so it must still be zero after the last merchant. The
        // empty merchant id next shows that the refusal comes before the shared order is filled.
        EXPECT_EQ(sent("RequestOrder"), 0u);
        EXPECT_TRUE(ModelQmOrder::shareModelOrder()->merchantId.empty());
        EXPECT_FALSE(VarnelAppDelegate::defaultDelegate()->hybridPlugin.lock()) << "no payment of its to wait for";
        ASSERT_EQ(ui::Application::shared()->visibleAlerts().size(), 1u);
        EXPECT_EQ(ui::Application::shared()->visibleAlerts()[0]->message(), road::kMerchantRefused);
        // The alert is dismissed so that the next round again finds exactly one.
        ui::Application::shared()->visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
        advance(1);
    }
}

TEST_F(Hybrid, DoServiceHandsTheOrderOverOnTheSdkScheme) {
    login();
    // This command uses other key names than doPay: total_fee holds the amount, and no merchant is
    // given, so the SDK's fixed one is used.
    const fnd::Value order{{"product_id", "0000000002"}, {"total_fee", "800"}, {"out_trade_no", "T1"},
                           {"memo", "m"}, {"feeCode", "F1"}};
    ASSERT_TRUE(exec("SafePay", "doService", {order}, "s"));
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() != screen; }));
    const auto current = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(current->merchantId, InAppPayURL::kSdkMerchantId);
    EXPECT_EQ(current->orderAmount, 800);
    EXPECT_EQ(current->feeCode, "F1");
    // The same order under this action registers nothing, so the count of requests stays at one.
    ASSERT_TRUE(exec("SafePay", "callSafepayService", {order}, "n"));
    EXPECT_EQ(sent("RequestOrder"), 1u);
}

TEST_F(Hybrid, QuiteDismissesAPresentedScreenThenPopsToTheRoot) {
    // A screen is presented over the pushed container, so a single command has two things to undo:
    // the presentation and the push.
    navigation->presentViewController(fnd::make<VarnelViewController>(), false);
    ASSERT_TRUE(exec("WebAppContext", "quite", {}, "q"));
    advance(1);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(Hybrid, TheUserGoesToThePageWithoutItsTokenOnlyWhenTheSessionIsComplete) {
    // Without a user, and then with a user whose identity is not set, the page gets no callback at
    // all, not even an error. Only the value set below completes the session.
    ASSERT_TRUE(exec("UserInfo", "getInfo", {}, "nobody"));
    login();
    ASSERT_TRUE(exec("UserInfo", "getInfo", {}, "noIdentity"));
    EXPECT_TRUE(results().empty());
    ModelUserInfo::setValueOfUserInfo(fnd::Value("UID123456789"), "userIdentify");
    ASSERT_TRUE(exec("UserInfo", "getInfo", {}, "g"));
    ASSERT_TRUE(exec("WebAppContext", "userCache", {}, "c"));
    auto got = results();
    ASSERT_EQ(got.size(), 2u);
    const std::string token = ModelUserInfo::valueOfUserInfoDicForKey("token").stringValue();
    // An empty token would be found at position 0 of any text, so the search below would tell
    // nothing about a leak.
    ASSERT_FALSE(token.empty());
    for (const auto& r : got) {
        EXPECT_NE(r.find("\"mobileNo\":\"13800138000\""), std::string::npos) << r;
        EXPECT_EQ(r.find(token), std::string::npos) << r;
        EXPECT_EQ(r.find("token"), std::string::npos) << r;
    }
}

TEST_F(Hybrid, UnknownServicesActionsAndOtherPagesReachNothingAndPluginsStartOnce) {
    ASSERT_TRUE(exec("Navigation", "pushWindow", {fnd::Value("x")}, "n"));
    ASSERT_TRUE(exec("Nobody", "safeAjax", {fnd::Value(), fields("UserInfoQuery")}, "x"));
    // The service exists here, but these names are not actions a page may call. They are ignored
    // without an error, unlike a refused request.
    ASSERT_TRUE(exec("Connection", "dealloc", {}, "x"));
    ASSERT_TRUE(exec("Connection", "requestFinished", {}, "x"));
    EXPECT_TRUE(results().empty());
    // Asking twice must give the same object, since the plug-in holds the list of pending calls.
    auto plugin = screen->pluginForService("Connection");
    EXPECT_EQ(plugin, screen->pluginForService("Connection"));
    sites->addSite("other.example", sim::titledPage("Other"));
    screen->webView()->loadRequest("https://other.example/");
    advance(1);
    // On the start page this unlisted request is answered with an error at once, so an empty list
    // shows that the command was not heard, not that a reply is still due.
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value(), fields("DravikCardPay")}, "o"));
    EXPECT_TRUE(results().empty()) << "a page of another host is not heard";
}

// The plug-ins hear only the start page's https site from its main frame, and a result goes only to such a
// page: one that navigated elsewhere while its request was out hears nothing.
TEST_F(Hybrid, OnlyTheStartSitesMainFrameIsHeardAndAnswered) {
    const std::string start = HybridContainerViewController::startPage();
    const std::string host = ui::WebView::hostOf(start);
    sites->addSite("other.example", sim::titledPage("Other"));
    // A frame of another site inside the start page.
    const fnd::Value call{{"service", "Connection"}, {"action", "safeAjax"},
                          {"arguments", fnd::Array{fnd::Value(), fields("GetPublicNotice")}}, {"callbackId", "f"}};
    ASSERT_TRUE(screen->webView()->subframeLoadsFrame("https://other.example/ad",
                                                      std::string(HybridContainerViewController::kMarker) + fnd::Json::write(call)));
    advance(1);
    EXPECT_EQ(sent("GetPublicNotice"), 0u);
    // The start page's host over plain http.
    screen->webView()->loadRequest("http://" + host + "/www/index.html");
    advance(1);
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value(), fields("GetPublicNotice")}, "h"));
    advance(1);
    EXPECT_EQ(sent("GetPublicNotice"), 0u);
    // The start page asks; the reply comes after the page went to another site: it hears nothing.
    screen->webView()->loadRequest(start);
    advance(1);
    // The reply is held until releaseHungRequests(), which leaves time to move the page away while
    // the request is out.
    backend->script("GetPublicNotice", sim::ScriptedReply::hang(sim::BackendReply::success("GetPublicNotice")));
    ASSERT_TRUE(exec("Connection", "safeAjax", {fnd::Value(), fields("GetPublicNotice")}, "late"));
    ASSERT_TRUE(waitFor([&] { return sent("GetPublicNotice") == 1; }));
    screen->webView()->loadRequest("https://other.example/");
    advance(1);
    backend->releaseHungRequests();
    // Waiting until nothing is pending proves that the reply was received and its call closed. The
    // empty list then means that the result was withheld, not that it is late.
    ASSERT_TRUE(waitFor([&] { return screen->pluginForService("Connection") &&
                                     std::dynamic_pointer_cast<ConnectionPlugin>(screen->pluginForService("Connection"))->pendingCalls() == 0; }));
    advance(1);
    EXPECT_TRUE(results().empty()) << "no result is evaluated in another site's page";
}

}  // namespace

