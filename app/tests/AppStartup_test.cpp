// The application from its launch against the back-end simulator: the guide, the start-up steps, the
// three tabs and the app centre's requests, the login panel, and pay URLs received by the application.
#include <gtest/gtest.h>

#include "app/AppClasses.h"
#include "app/GuideViewController.h"
#include "app/Model0TabBarController.h"
#include "app/Model0ViewController.h"
#include "app/road/OrderForm.h"
#include "app/tests/BackendWorld.h"
#include "common/ImagesBackgroundView.h"
#include "common/ZkLocation.h"
#include "platform/device/Location.h"
#include "platform/foundation/NotificationCenter.h"
#include "payment/PaymentClasses.h"
#include "payment/RequestOrderViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlCache.h"
#include "platform/ui/Driver.h"
#include "platform/ui/TabBar.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {

struct RecordingPlugin : HybridPlugin {
    std::vector<std::string> scripts;
    void runScript(const std::string& script) override { scripts.push_back(script); }
};

class Startup : public BackendWorld {
protected:
    void SetUp() override {
        BackendWorld::SetUp();
        registerAppClasses();
        registerPaymentClasses();
    }
    // A launch as the platform does it, with a fresh delegate.
    void launch() {
        app = fnd::make<VarnelAppDelegate>();
        ui::Application::shared()->setDelegate(app);
        ASSERT_TRUE(ui::Application::shared()->launch());
        driver.settle();
    }
    std::shared_ptr<Model0TabBarController> tabs() const {
        return std::dynamic_pointer_cast<Model0TabBarController>(app->window()->rootViewController());
    }
    ui::Driver driver;
};

TEST_F(Startup, TheGuideEndsOnlyByATapOnItsLastPageAndTheTabsFollow) {
    fnd::Settings::current().set("protocol.newsServiceUrl",
                                 "https://127.0.0.1:" + std::to_string(backend->newsPort()) + "/newsManagePlatform/");
    launch();
    auto guide = std::dynamic_pointer_cast<GuideViewController>(app->window()->rootViewController());
    ASSERT_TRUE(guide);
    for (const char* page : {"guide0.jpg", "guide1.jpg", "guide2.jpg", "guide3.jpg"}) EXPECT_TRUE(driver.find(page)) << page;
    EXPECT_FALSE(driver.tap("guide2.jpg"));  // only the last page takes taps
    guide->scrollView()->drag(400, 0, true);  // past the last page
    driver.settle();
    EXPECT_EQ(app->window()->rootViewController(), guide);

    ASSERT_TRUE(driver.tap("guide3.jpg")) << driver.lastError();
    auto& defaults = fnd::UserDefaults::standard();
    EXPECT_TRUE(ModelUserInfo::userOldin());
    EXPECT_FALSE(defaults.stringForKey("IP_ADDRESS").empty());
    EXPECT_EQ(defaults.stringForKey("TRAIN_STATION_HOUSE_FLAG"), "20260101");
    EXPECT_EQ(defaults.objectForKey("TRAIN_STATION_FIRST_CODE_KEY")["B"][0]["STATIONNAME"].stringValue(), "北京");
    EXPECT_EQ(defaults.objectForKey("TRAIN_STATION_FIRST_CODE_KEY")["热门"][0]["FULLCODE"].stringValue(), "BJ");
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
    EXPECT_EQ(app->schemes()["app"].stringValue(), "varnelpay");
    EXPECT_EQ(app->schemes()["sdk"].stringValue(), "varnelsdk");
    ASSERT_TRUE(tabs());
    std::vector<std::string> titles;
    for (const auto& item : tabs()->tabBar()->items()) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"应用中心", "个人中心", "更多"}));

    ASSERT_TRUE(waitFor([&] { return sent("GetDealControlInfo") + sent("GetUserInstruction") == 2; }));
    EXPECT_EQ(sent("GetDealControlInfo"), 1u);
    ASSERT_EQ(sent("GetUserInstruction"), 1u);
    for (const auto& r : backend->requests()) {
        if (r.name == "GetUserInstruction") {
            EXPECT_EQ(r.field("instrVersion"), "0.0.0");
        }
    }

    // The carousel shows the news service's picture.
    ASSERT_TRUE(waitFor([&] {
        auto carousel = driver.findOf<ImagesBackgroundView>();
        auto page = carousel ? driver.findOf<ImageTouchView>() : nullptr;
        return page && page->image();
    }));
    EXPECT_EQ(driver.findOf<ImagesBackgroundView>()->arrayCount(), 1);

    // The location line takes the address once the location service has one.
    EXPECT_TRUE(driver.isVisible("等待定位中"));
    ZkLocation::sharedZkLocation()->setAddress("上海市浦东新区");
    fnd::NotificationCenter::defaultCenter().post("updateLocation");
    EXPECT_TRUE(driver.isVisible("上海市浦东新区"));

    // The login panel comes once, 0.2 s after the app centre appeared.
    EXPECT_FALSE(tabs()->presentedViewController());
    advance(Model0ViewController::kSignInDelaySeconds);
    ASSERT_TRUE(tabs()->presentedViewController());
    app->showLoginPanel();
    driver.settle();
    EXPECT_FALSE(tabs()->presentedViewController()->presentedViewController());

    // A second launch of the same version skips the guide.
    launch();
    EXPECT_TRUE(tabs());
}

// The location line waits for an address, says so when none can be had (the position refused, or a position
// the map service finds no address for), and keeps an address it has over a later failure.
TEST_F(Startup, TheLocationLineSaysWhenNoAddressCanBeHad) {
    ModelUserInfo::setUserOld();
    launch();
    advance(0.3);
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", "13800000000"}, {"token", backend->openSession("13800000000")}, {"authenFlag", "2"}});
    ASSERT_TRUE(driver.tap("关闭")) << driver.lastError();
    advance(Model0ViewController::kSignInDelaySeconds);
    ASSERT_TRUE(driver.isVisible("等待定位中")) << driver.screenText();
    dev::LocationSimulator::failWithError(dev::kLocationErrorDenied);
    advance(0.5);
    EXPECT_TRUE(driver.isVisible(Model0ViewController::kNotLocated)) << driver.screenText();

    // A position whose lookup fails: still no address; then one that finds it.
    bool found = false;
    dev::LocationSimulator::setGeocodeProvider([&found](dev::Coordinate, dev::LocationSimulator::Answer answer) {
        dev::Placemark place;
        place.locality = "上海市";
        place.subLocality = "黄浦区";
        place.thoroughfare = "人民大道";
        if (found) answer({place}, 0);
        else answer({}, 2);
    });
    dev::LocationSimulator::deliverLocations({{31.2304, 121.4737}});
    advance(0.5);
    EXPECT_TRUE(driver.isVisible(Model0ViewController::kNotLocated)) << driver.screenText();
    found = true;
    dev::LocationSimulator::deliverLocations({{31.2404, 121.4837}});
    advance(0.5);
    EXPECT_TRUE(driver.isVisible("上海市黄浦区人民大道")) << driver.screenText();

    // Once an address is known, neither a failed lookup nor a refusal takes it away.
    found = false;
    dev::LocationSimulator::deliverLocations({{31.2504, 121.4937}});
    advance(0.5);
    dev::LocationSimulator::failWithError(dev::kLocationErrorDenied);
    advance(0.5);
    EXPECT_TRUE(driver.isVisible("上海市黄浦区人民大道")) << driver.screenText();
    EXPECT_FALSE(driver.isVisible(Model0ViewController::kNotLocated));
}

TEST_F(Startup, TheHomeMenuOpensScreensByClassName) {
    ModelUserInfo::setUserOld();
    launch();
    advance(0.3);  // the first segment's tiles arrive after the highlight's slide
    ASSERT_TRUE(tabs()->presentedViewController());
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", "13800000000"}, {"token", backend->openSession("13800000000")}, {"authenFlag", "2"}});
    ASSERT_TRUE(driver.tap("关闭")) << driver.lastError();
    advance(Model0ViewController::kSignInDelaySeconds);
    EXPECT_FALSE(tabs()->presentedViewController());
    ASSERT_TRUE(driver.tap("用户须知")) << driver.lastError();
    EXPECT_EQ(driver.title(), "用户须知");
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    ASSERT_TRUE(driver.tap("火车票")) << driver.lastError();  // not built in yet
    EXPECT_EQ(app->navigationController()->viewControllers().size(), 1u);
    ASSERT_TRUE(driver.tap("理财"));
    advance(0.1 * 2 + 0.1);
    EXPECT_TRUE(driver.find("理财产品"));
    EXPECT_FALSE(driver.find("火车票"));
}

TEST_F(Startup, AnAppPayURLFillsTheOrderAndOpensTheOrderScreen) {
    ModelUserInfo::setUserOld();
    launch();
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", "13800000000"}, {"token", backend->openSession("13800000000")}, {"authenFlag", "6"}});
    auto before = app->navigationController()->topViewController();
    ModelQmOrder::shareModelOrder()->merchantName = "上一家商户";
    // A web plug-in hands the URL over and waits for the payment's end.
    auto plugin = std::make_shared<RecordingPlugin>();
    ASSERT_TRUE(app->handleOpenURL(
        "varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=D", plugin));
    auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(order->merchantId, "0000000002");
    EXPECT_EQ(order->merchantName, "");
    EXPECT_EQ(order->mobileNo, "13800000000");
    ASSERT_TRUE(waitFor([&] { return app->navigationController()->topViewController() != before; }));
    EXPECT_EQ(sent("RequestOrder"), 1u);
    EXPECT_EQ(last("RequestOrder").value().field("orderAmt"), "100");
    auto orderScreen = std::dynamic_pointer_cast<RequestOrderViewController>(app->navigationController()->topViewController());
    ASSERT_TRUE(orderScreen);
    // The payment's end reaches the web plug-in that waits for it.
    ASSERT_TRUE(fnd::Registry::call(*orderScreen, "paySucceed:msg:", {true, "支付成功"}));
    EXPECT_EQ(plugin->scripts, std::vector<std::string>{"successOrder();"});
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();

    // A URL of the application's scheme that is no pay URL is not taken: another path, or none.
    for (const char* url : {"varnelpay://shop/payment?orderAmt=5", "varnelpay://shop/paid/?orderAmt=5", "varnelpay://",
                            "varnelpay://shop", "varnelpay://shop/"})
        EXPECT_FALSE(ui::Application::shared()->receiveURL(url)) << url;
    EXPECT_FALSE(ui::Application::shared()->receiveURL("weixin://oauth?code=1"));
    EXPECT_FALSE(ui::Application::shared()->receiveURL("other://pay?orderAmt=5"));
    EXPECT_EQ(sent("RequestOrder"), 1u);
}

// A pay URL names its merchant, never the trade's name: the order screen shows the name the back end gives
// the registered order's merchant. A business that sells on pages of its own is refused before anything is
// sent, whatever the link calls it.
TEST_F(Startup, APayURLsTradeNameIsTheBackEndsAndPageBusinessesAreRefused) {
    ModelUserInfo::setUserOld();
    launch();
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", "13800000000"}, {"token", backend->openSession("13800000000")}, {"authenFlag", "6"}});
    const std::string coffee = "&merchantName=%E6%98%9F%E5%B7%B4%E5%85%8B%E5%92%96%E5%95%A1";  // 星巴克咖啡
    // The wealth products (a card number as the description), movies, the e-shop and the lottery.
    for (const char* page : {"0014000004", "0005000001", "0008000001", "0013000001"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(app->handleOpenURL(std::string("varnelpay://shop/pay/?merchantId=") + page +
                                       "&productId=0000000000&orderAmt=100&orderDesc=6222020000000000" + coffee));
        driver.settle();
        ASSERT_EQ(ui::Application::shared()->visibleAlerts().size(), 1u);
        EXPECT_EQ(ui::Application::shared()->visibleAlerts()[0]->message(), road::kMerchantRefused);
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        EXPECT_EQ(sent("RequestOrder"), 0u);
    }
    // The demo shop's order under the coffee name is paid under the shop's name.
    auto before = app->navigationController()->topViewController();
    ASSERT_TRUE(app->handleOpenURL(std::string("varnelpay://shop/pay/?merchantId=") + sim::kDemoShopMerchantId +
                                   "&productId=0000000001&orderAmt=100&orderDesc=D" + coffee));
    ASSERT_TRUE(waitFor([&] { return app->navigationController()->topViewController() != before; }));
    driver.settle();
    EXPECT_EQ(last("RequestOrder").value().field("merchantId"), sim::kDemoShopMerchantId);
    auto orderScreen = std::dynamic_pointer_cast<RequestOrderViewController>(app->navigationController()->topViewController());
    ASSERT_TRUE(orderScreen);
    EXPECT_EQ(orderScreen->listArray.at(0)["title"].stringValue(), "交易名称");
    EXPECT_EQ(orderScreen->listArray.at(0)["content"].stringValue(), sim::kDemoShopName);
    EXPECT_EQ(driver.screenText().find("星巴克咖啡"), std::string::npos) << driver.screenText();
}

TEST_F(Startup, APaymentEndTellsTheWaitingPluginOnce) {
    ModelUserInfo::setUserOld();
    launch();
    app->orderPaySucceed(true);  // nobody waits: nothing happens
    struct Case {
        bool success;
        const char* script;
    };
    for (const Case& c : {Case{true, "successOrder();"}, Case{false, "cancelOrder();"}}) {
        auto plugin = std::make_shared<RecordingPlugin>();
        app->hybridPlugin = plugin;
        app->orderPaySucceed(c.success);
        app->orderPaySucceed(!c.success);
        EXPECT_EQ(plugin->scripts, std::vector<std::string>{c.script});
    }
}

TEST_F(Startup, AMemoryWarningEmptiesTheUrlCacheOnly) {
    ModelUserInfo::setUserOld();
    launch();
    auto cache = net::UrlCache::shared();
    cache->storeResponse("https://news.example/a", net::CachedResponse{});
    auto root = app->window()->rootViewController();
    ui::Application::shared()->simulateMemoryWarning();
    driver.settle();
    EXPECT_FALSE(cache->cachedResponse("https://news.example/a"));
    EXPECT_EQ(app->window()->rootViewController(), root);
}

}  // namespace
