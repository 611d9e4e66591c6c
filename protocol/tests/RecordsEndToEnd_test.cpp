// The current order, the business switches and the news-service caches through the real request client
// and HTTP client against the back-end simulator on loopback.
#include <gtest/gtest.h>

#include <set>

#include "app/VarnelViewController.h"
#include "app/road/OrderForm.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelAD.h"
#include "protocol/ModelAgent.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/TestPki.h"

namespace {

using namespace std::chrono_literals;

// Given to both the simulator and PyConn in SetUp; the two sides have to share it for signed
// requests to be accepted.
constexpr const char* kBackendSignKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
// The user logged in by SetUp, and therefore the mobileNo expected in a registered order.
constexpr const char* kPhone = "13800138000";

// Does nothing, because the outcomes checked here come from the screen, the alerts and the
// simulator's records.
struct RecordsAppDelegate : ui::ApplicationDelegate, AppDelegateServices {
    void showLoginPanel() override {}
    void openLoginViewController() override {}
    void connectdFail(const std::shared_ptr<fnd::Object>&) override {}
};

// A selling screen: its button fills the order and registers it by its request road, as a feature's payment
// button does.
struct SellingScreen : VarnelViewController {
    // One entry for each time registerOrder calls back, "YES " or "NO " followed by the message.
    // An order stopped before it is sent adds none.
    std::vector<std::string> outcomes;
    // Read at each tap, so a test can change it between two taps.
    int32_t amount = 1234;  // 12.34 yuan
    void viewDidLoad() override {
        VarnelViewController::viewDidLoad();
        auto pay = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 100, 280, 44));
        pay->setTitle("确认付款");
        // With no target given, the tap finds its handler by name: the string must match the one
        // passed to setActionHandler below.
        pay->addTarget(nullptr, "goOrderView", ui::ControlEventTouchUpInside);
        view()->addSubview(pay);
        setActionHandler("goOrderView", [this](auto&) {
            // The order is shared, not owned by the screen. Each tap fills it again in full, and
            // the tests read the order number and the amounts from the same object afterwards.
            auto order = ModelQmOrder::shareModelOrder();
            order->merchantId = "0002000002";
            order->productId = "0000000001";
            order->merchantName = "当面付";
            order->orderType = 1;
            order->orderAmount = amount;
            order->orderDesc = "当面付款";
            order->orderRemark = "备注";
            road::registerOrder(*this, [this](bool ok, const std::string& message) {
                outcomes.push_back((ok ? "YES " : "NO ") + message);
            });
        });
    }
};

// Starts a simulator for each test and points the settings, the HTTP client and PyConn at it
// before the screen appears. Requests therefore travel over real HTTPS, and tests have to pump the
// World until a reply is in.
class RecordsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const sim::TestPki& pki = sim::TestPki::shared();
        backend = std::make_unique<sim::BackendSimulator>(sim::BackendConfig::fromPki(pki, kBackendSignKey));
        ASSERT_TRUE(backend->start());
        auto& settings = fnd::Settings::current();
        // Both moduli come from the same test keys the simulator was configured with, so what the
        // app encrypts with them matches the keys on the other side.
        settings.set(std::string(GlobalInfo::kCardPasswordModulusKey), sim::TestPki::modulusHex(pki.cardKeyPem));
        settings.set(std::string(GlobalInfo::kRegistPasswordModulusKey), sim::TestPki::modulusHex(pki.registKeyPem));
        // Built after start(), so that it carries the port of the running simulator. The host is
        // written as localhost because the HTTPS client checks the name against the certificate.
        settings.set("protocol.apiUrl0", "https://localhost:" + std::to_string(backend->apiPort()) + "/unifiedAction.do");
        settings.set(ModelAD::kServiceUrlSetting, backend->newsUrl());
        settings.set(ModelAgent::kServiceUrlSetting, backend->newsUrl());
        // The simulator's certificate comes from the test CA; without that CA the client would
        // refuse the connection.
        net::HttpClient::shared()->setCaPem(pki.caCertPem);
        PyConn::setSignKey(kBackendSignKey);

        ui::Application::shared()->setDelegate(app);
        screen = fnd::make<SellingScreen>();
        window->setRootViewController(fnd::make<ui::NavigationController>(screen));
        window->makeKeyAndVisible();
        // The screen puts no phone number into the order; the mobileNo the server sees comes from
        // this login.
        ModelUserInfo::userDidLogin({{"mobileNo", kPhone}});
    }
    void TearDown() override { backend->stop(); }
    // Pumps the World until the condition holds and gives false after 30 s, so callers wrap it in
    // ASSERT_TRUE to stop there instead of reading results that never came.
    static bool waitFor(const std::function<bool()>& done) { return fnd::World::current()->runUntil(done, 30s); }

    std::unique_ptr<sim::BackendSimulator> backend;
    std::shared_ptr<RecordsAppDelegate> app = std::make_shared<RecordsAppDelegate>();
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    std::shared_ptr<SellingScreen> screen;
    ui::Driver driver;
};

TEST_F(RecordsEndToEnd, TheOrderIsRegisteredWithItsFieldsInOrderUnlessItsBusinessIsSwitchedOff) {
    ASSERT_TRUE(driver.tap("确认付款")) << driver.lastError();
    // The reply on its way is part of the tap's instant: it is in, and its loading overlay gone, once the tap is.
    ASSERT_FALSE(screen->outcomes.empty());
    EXPECT_EQ(screen->outcomes, std::vector<std::string>{"YES 订单请求成功！"});
    EXPECT_TRUE(driver.overlays().empty());

    auto order = ModelQmOrder::shareModelOrder();
    const auto seen = backend->requests();
    ASSERT_EQ(seen.size(), 1u);
    // The simulator noted nothing wrong with the request, its envelope included.
    EXPECT_EQ(seen[0].problem, "");
    // The request's own fields, in their order, beside what the client adds to every envelope.
    const std::set<std::string> own = {"application", "merchantId", "mobileNo",  "productId",  "orderAmt",
                                       "orderDesc",   "orderRemark", "payTool", "obj_loading"};
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& field : seen[0].fields) {
        // Filtering keeps the order in which the fields arrived, so the comparison below checks
        // sequence as well as values. "application" and "obj_loading" are let through on purpose
        // though they are not expected: if either were sent as a field, the comparison would fail.
        if (own.contains(field.first)) sent.push_back(field);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"merchantId", "0002000002"}, {"mobileNo", kPhone},    {"productId", "0000000001"}, {"orderAmt", "1234"},
        {"orderDesc", "当面付款"},    {"orderRemark", "备注"}, {"payTool", "01"}};
    EXPECT_EQ(sent, expected);
    ASSERT_FALSE(order->orderId().empty());
    auto stored = backend->order(order->orderId());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->amount, 1234);
    EXPECT_EQ(order->orderAmount, 1234);
    // The screen never sets realAmount; it holds the order's amount, 1234, once the registration
    // has succeeded.
    EXPECT_EQ(order->realAmount, 1234);
    EXPECT_FALSE(order->hasClear());

    // The server switches this business off: the reason shows and nothing reaches the server.
    backend->clearRequests();
    // The key is made of the request name, the product and the merchant, the same values the
    // screen puts into its order. Status "1" is what blocks the business, and the reason becomes
    // the alert's message.
    ModelTradeControl::setModelTradeControlData(
        {{ModelTradeControl::TradeControlKey("RequestOrder", "0000000001", "0002000002"),
          fnd::Value{{"status", "1"}, {"reason", "当面付业务维护中"}}}});
    ASSERT_TRUE(driver.tap("确认付款")) << driver.lastError();
    driver.advance(1);
    auto alerts = driver.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "友情提示");
    EXPECT_EQ(alerts[0]->message(), "当面付业务维护中");
    EXPECT_NE(driver.screenText().find("当面付业务维护中"), std::string::npos) << driver.screenText();
    EXPECT_TRUE(driver.overlays().empty());
    // Still the one entry from the first tap: a blocked order does not call back, the alert is the
    // only answer.
    EXPECT_EQ(screen->outcomes.size(), 1u);
    EXPECT_TRUE(backend->requests().empty());
}

TEST_F(RecordsEndToEnd, RefusedOrdersReachTheScreenWithTheServersReason) {
    // The scripted reply takes the place of the simulator's own judgement, so an order that is
    // otherwise in order gets refused with this message.
    backend->script("RequestOrder",
                    sim::ScriptedReply::of(sim::BackendReply::failure("RequestOrder", "0043", "商户暂停交易")));
    ASSERT_TRUE(driver.tap("确认付款")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !screen->outcomes.empty(); }));
    EXPECT_EQ(screen->outcomes, std::vector<std::string>{"NO 商户暂停交易"});

    // Without a script the simulator refuses an order of nothing.
    backend->clearScripts();
    screen->amount = 0;
    ASSERT_TRUE(driver.tap("确认付款")) << driver.lastError();
    // The first refusal is still in the list, so the wait is for a second entry and not for any
    // entry.
    ASSERT_TRUE(waitFor([&] { return screen->outcomes.size() == 2; }));
    EXPECT_EQ(screen->outcomes.back(), "NO 订单金额有误");
}

TEST_F(RecordsEndToEnd, CachesFillFromTheNewsServiceSurviveARestartAndOutliveFailedFetches) {
    // Collects every list the advert callback receives, so its size is the number of calls.
    std::vector<fnd::Array> handed;
    ModelAD::newAdsArray([&](const fnd::Array& list) { handed.push_back(list); });
    ModelAgent::newAgentInfo();
    // The two fetches are independent and may finish in either order, so both are waited for.
    ASSERT_TRUE(waitFor([&] { return !handed.empty() && !ModelAgent::getAgentInfo().empty(); }));
    // With nothing cached yet the callback runs once, with the fetched list; compare the later
    // call, which hands over the cached list at once.
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 1u);
    // The service's address is joined to the picture's path, so the entry can be loaded as it
    // stands.
    EXPECT_EQ(handed[0][0]["IMAGE_URL"], fnd::Value(backend->newsUrl() + "showHomePic?id=1"));
    EXPECT_TRUE(handed[0][0]["id"].isNil());
    EXPECT_EQ(ModelAgent::getAgentInfoVersion(), "1.0.0");
    // The key is written out here and built by TradeControlKey("UserRegister") below: ".Req" is
    // added to the name, and the product and merchant left out become ten 1s each.
    ModelTradeControl::setModelTradeControlData({{"UserRegister.Req_1111111111_1111111111", fnd::Value{{"status", "1"}}}});

    // Stands for the restart: what is read next has to come from the stored values.
    fnd::UserDefaults::resetStandard();
    EXPECT_EQ(ModelAD::getADList().count(), 1u);
    EXPECT_EQ(ModelAgent::getAgentInfo()["fullName"], fnd::Value("演示代理"));
    EXPECT_FALSE(ModelTradeControl::getControlDic(ModelTradeControl::TradeControlKey("UserRegister")).isNil());

    // A failing agent service keeps the information; the request carried the stored version.
    backend->clearRequests();
    backend->script("QmShowAgentInfo2App", sim::ScriptedReply::raw(500, "busy", "text/plain"));
    ModelAgent::newAgentInfo();
    // This wait ends as soon as the server has the request, before the client need have seen the
    // answer. Running until idle gives the failure its chance to be handled before the stored
    // information is checked.
    ASSERT_TRUE(waitFor([&] { return !backend->requests().empty(); }));
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(backend->requests()[0].field("verState"), "1.0.0");
    EXPECT_EQ(ModelAgent::getAgentInfo()["fullName"], fnd::Value("演示代理"));

    // An empty advert list empties the cache and is not handed over.
    backend->script("QmShowHomePic2App",
                    sim::ScriptedReply::raw(200, R"({"message":{"resultCode":"0000"},"newsPictures":[]})",
                                            "application/json; charset=utf-8"));
    // Starts the count again, so it covers only the second advert call.
    handed.clear();
    ModelAD::newAdsArray([&](const fnd::Array& list) { handed.push_back(list); });
    EXPECT_EQ(handed.size(), 1u);  // the cached list, at once
    // Waits on the cache because the callback gives no sign here: an empty list is stored but not
    // passed on.
    ASSERT_TRUE(waitFor([&] { return ModelAD::getADList().count() == 0; }));
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(handed.size(), 1u);
}

}  // namespace
