// The shared order's registration ("RequestOrder"), sent by the selling screen's request road: every form of
// reply reaches the completion as the registering screen expects, and an order whose amount to pay is not
// the amount the person was shown is refused before it can be paid.
#include "app/road/OrderForm.h"

#include <gtest/gtest.h>

#include "app/road/tests/RoadWorld.h"
#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace {

using net::FakeTransport;

// The three service callbacks do nothing, so a login panel or a lost connection asked for during a
// registration leaves no trace that a test would see.
struct RegistrationAppDelegate : ui::ApplicationDelegate, AppDelegateServices {
    void showLoginPanel() override {}
    void openLoginViewController() override {}
    void connectdFail(const std::shared_ptr<fnd::Object>&) override {}
};

using RegisteringScreen = RoadScreen;

// Each test sends through request() or registerOrder, looks at the screen while the post is still
// out, then calls run() to let the reply in and checks what reached `calls`, the order and the
// gate.
class OrderRegistration : public ::testing::Test {
protected:
    // The fake transport goes in first, so that nothing set up after it can reach a real server.
    // The screen is in a key window with its view loaded before any test registers, because the
    // loading overlay and the alerts are looked for there.
    void SetUp() override {
        net::HttpClient::shared()->setTransport(fake);
        ui::Application::shared()->setDelegate(app);
        PyConn::setSignKey("00112233445566778899aabbccddeeff");
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->view();
        ModelUserInfo::userDidLogin({{"mobileNo", "13800138000"}});
        // The product and merchant numbers also form the switch key of the last test, so a change
        // here has to be made there too. The amount is in fen: 1234 is 12.34 yuan.
        order->merchantId = "0002000002";
        order->productId = "0000000001";
        order->orderAmount = 1234;
        order->orderDesc = "当面付";
    }
    // Returns whether the registration went out, not how it ended. The end is recorded as one
    // text, so a refusal without a message reads "NO " with its trailing space.
    bool request() {
        return road::registerOrder(*screen, [this](bool ok, const std::string& message) {
            calls.push_back((ok ? "YES " : "NO ") + message);
        });
    }
    // Replies are delivered here, not in request(), which gives a test the time between the two to
    // see the overlay and the busy gate.
    static void run() { fnd::World::current()->runUntilIdle(); }

    std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
    std::shared_ptr<RegistrationAppDelegate> app = std::make_shared<RegistrationAppDelegate>();
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    std::shared_ptr<RegisteringScreen> screen = fnd::make<RegisteringScreen>();
    // registerOrder is handed no order, only the screen; what it sends and what it changes is this
    // shared one, so a test sets it up and checks it through this pointer.
    std::shared_ptr<ModelQmOrder> order = ModelQmOrder::shareModelOrder();
    std::vector<std::string> calls;
    ui::Driver driver;
};

// The fields go in as they stand, with no escaping, so a caller passes ready XML. Naming another
// application, as with "UserLogin", makes a well-formed reply that answers a different request.
std::string replyXml(const std::string& application, const std::string& fields) {
    return "<VoPay application=\"" + application + ".Rsp\">" + fields + "</VoPay>";
}

// The head is a full success with an order number, so a case built on it can be refused only for
// its amounts.
std::string registered(const std::string& amounts) {
    return replyXml("RequestOrder",
                    "<respCode>0000</respCode><respDesc>成功</respDesc><orderId>Q20261212</orderId>" + amounts);
}

TEST_F(OrderRegistration, EveryReplyFormReachesTheCompletionAsTheRegisteringScreenExpects) {
    // The last three fields are what the shared order must hold afterwards, not what the reply
    // carries.
    struct Case {
        const char* name;
        FakeTransport::Reply reply;
        std::vector<std::string> calls;
        std::string orderId;
        int32_t orderAmount;
        int32_t realAmount;
    };
    const std::string refusal = replyXml("RequestOrder", "<respCode>0043</respCode><respDesc>商户暂停交易</respDesc>");
    // In every case but the last the order keeps its old number and both amounts, so a refused
    // reply may not be written even in part. A reply to another request ends the registration
    // without calling the completion. The amount over the range, 99999999999, is also more than an
    // int32_t can hold (2147483647), so a plain conversion would yield some other number.
    const Case kCases[] = {
        {"server error", FakeTransport::Reply::status(500, "oops"), {"NO 请求失败，请重试！"}, "old", 1234, 7},
        {"no XML", FakeTransport::Reply::ok("{}"), {"NO 请求失败，请重试！"}, "old", 1234, 7},
        {"other request", FakeTransport::Reply::ok(replyXml("UserLogin", "<respCode>0000</respCode>")), {}, "old", 1234, 7},
        {"refusal", FakeTransport::Reply::ok(refusal), {"NO 商户暂停交易"}, "old", 1234, 7},
        {"no reply at all", FakeTransport::Reply::refused(), {"NO 网络连接失败"}, "old", 1234, 7},
        // Amounts are whole fen within an order's range or refused, never clamped or cut.
        {"amount over the range",
         FakeTransport::Reply::ok(replyXml("RequestOrder", "<respCode>0000</respCode><orderId>Q1</orderId>"
                                                        "<orderAmt>99999999999</orderAmt><realAmt>99999999999</realAmt>")),
         {"NO 订单金额有误"}, "old", 1234, 7},
        {"fractional amount to charge",
         FakeTransport::Reply::ok(replyXml("RequestOrder", "<respCode>0000</respCode><orderId>Q1</orderId>"
                                                        "<orderAmt>150</orderAmt><realAmt>1.5</realAmt>")),
         {"NO 订单金额有误"}, "old", 1234, 7},
        {"no amount to charge",
         FakeTransport::Reply::ok(replyXml("RequestOrder", "<respCode>0000</respCode><orderId>Q1</orderId>"
                                                        "<orderAmt>150</orderAmt>")),
         {"NO 订单金额有误"}, "old", 1234, 7},
        // What is shown is what is charged: an amount to pay other than the 12.34 yuan shown is refused.
        {"less to pay than shown", FakeTransport::Reply::ok(registered("<orderAmt>1234</orderAmt><realAmt>1200</realAmt>")),
         {"NO 订单金额有误"}, "old", 1234, 7},
        {"more to pay than shown", FakeTransport::Reply::ok(registered("<orderAmt>1234</orderAmt><realAmt>1235</realAmt>")),
         {"NO 订单金额有误"}, "old", 1234, 7},
        {"the order's amount changed", FakeTransport::Reply::ok(registered("<orderAmt>1200</orderAmt><realAmt>1200</realAmt>")),
         {"NO 订单金额有误"}, "old", 1234, 7},
        {"another amount named", FakeTransport::Reply::ok(registered(
             "<orderAmt>1234</orderAmt><realAmt>1234</realAmt><payAmount>1200</payAmount>")),
         {"NO 订单金额有误"}, "old", 1234, 7},
        {"success", FakeTransport::Reply::ok(registered("<orderAmt>1234</orderAmt><realAmt>1234</realAmt>")),
         {"YES 订单请求成功！"}, "Q20261212", 1234, 1234},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // "old" and 7 occur in none of the replies, so finding them afterwards proves that the
        // reply left the order alone. The success case has to replace both.
        order->setOrderId("old");
        order->orderAmount = 1234;
        order->realAmount = 7;
        // A new transport for each case keeps the reply scripted for one case from answering the
        // next. It must be installed before replyTo and request().
        fake = std::make_shared<FakeTransport>();
        net::HttpClient::shared()->setTransport(fake);
        fake->replyTo("RequestOrder", c.reply);
        ASSERT_TRUE(request());
        auto overlays = driver.overlays();
        ASSERT_EQ(overlays.size(), 1u);
        EXPECT_EQ(overlays[0]->labelText, "加载中，请稍后...");
        run();
        EXPECT_TRUE(driver.overlays().empty());
        // The whole list is compared, so a completion called twice fails as surely as one not
        // called.
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(order->orderId(), c.orderId);
        EXPECT_EQ(order->orderAmount, c.orderAmount);
        EXPECT_EQ(order->realAmount, c.realAmount);
        EXPECT_FALSE(road::OrderGate::shared()->busy()) << "the registration has ended";
        // The list is read again on each pass because dismissing an alert changes it. An alert
        // left open would still be there in the next case.
        while (!ui::Application::shared()->visibleAlerts().empty())
            ui::Application::shared()->visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(OrderRegistration, MissingValuesAreSentAsEmptyTextsAndASecondRegistrationWaitsForTheFirst) {
    // With nobody logged in there is no mobile number to send; the empty description below is the
    // second missing value.
    ModelUserInfo::ClearUserInfoDic();
    order->orderDesc.clear();
    // The refusal has no respDesc, which is why the later request() is recorded as a bare "NO ".
    fake->replyTo("RequestOrder", FakeTransport::Reply::ok(replyXml("RequestOrder", "<respCode>0001</respCode>")));
    EXPECT_TRUE(road::registerOrder(*screen, [this](bool, const std::string&) { calls.push_back("first"); }));
    EXPECT_TRUE(road::OrderGate::shared()->busy());
    // The second call is turned away, not queued: its completion is absent from `calls` even after
    // run(). A caller that gets false has to register again itself.
    EXPECT_FALSE(road::registerOrder(*screen, [this](bool, const std::string&) { calls.push_back("second"); }));
    run();
    // One post, answered to its own completion; then the next may go.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    EXPECT_FALSE(road::OrderGate::shared()->busy());
    request();
    run();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "NO "}));
    ASSERT_EQ(fake->requests().size(), 2u);
    const std::string xml = fake->requests()[0].field("requestXml");
    // Opening and closing tag are searched for together, so an element left out fails just as one
    // with a value does.
    for (const char* element : {"<mobileNo></mobileNo>", "<orderDesc></orderDesc>", "<orderRemark></orderRemark>",
                                "<payTool>01</payTool>", "<orderAmt>1234</orderAmt>"}) {
        EXPECT_NE(xml.find(element), std::string::npos) << element;
    }
    EXPECT_EQ(xml.find("obj_loading"), std::string::npos);
}

TEST_F(OrderRegistration, ASwitchedOffBusinessSendsNothingAndNeverCallsBack) {
    // The key is the request name with ".Req", then the product and the merchant of the order from
    // SetUp. The reason given here is the text the person reads in the alert.
    ModelTradeControl::setModelTradeControlData(
        {{"RequestOrder.Req_0000000001_0002000002", fnd::Value{{"status", "1"}, {"reason", "该业务暂停"}}}});
    // False is the only answer the caller gets here, so it must not wait for its completion. run()
    // follows so that a late post or callback would still be caught.
    EXPECT_FALSE(request());
    run();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(fake->requests().empty());
    EXPECT_TRUE(driver.overlays().empty());
    auto alerts = driver.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "该业务暂停");
}

}  // namespace
