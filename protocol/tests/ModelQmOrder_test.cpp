#include "protocol/ModelQmOrder.h"

#include <gtest/gtest.h>

#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace {

using net::FakeTransport;

TEST(ModelQmOrder, OneOrderThatClearsToEmptyAndLeavesTheClearedStateWhenGivenAnId) {
    auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(order, ModelQmOrder::shareModelOrder());
    EXPECT_FALSE(order->hasClear());
    EXPECT_EQ(order->orderType, 0u);

    order->needHandsign = true;
    order->orderType = 1;
    order->realAmount = 5;
    order->orderAmount = 1234;
    for (std::string* text : {&order->feeCode, &order->merchantName, &order->merchantId, &order->productId,
                              &order->mobileNo, &order->transLogo, &order->orderDesc, &order->orderRemark,
                              &order->cardid, &order->cardnum, &order->c2corderid, &order->cardPayType,
                              &order->blesstype, &order->sendWord}) {
        *text = "x";
    }
    order->setOrderId("ID1");
    order->viewController = fnd::make<ui::ViewController>();
    order->payTypeDics = {{"0000000", "刷卡支付"}};
    EXPECT_FALSE(order->hasClear());

    for (int round = 0; round < 2; ++round) {  // a second clearing is harmless
        ModelQmOrder::clearOrder();
        EXPECT_TRUE(order->hasClear());
        EXPECT_FALSE(order->needHandsign);
        EXPECT_EQ(order->orderType, 0u);
        EXPECT_EQ(order->realAmount, 0);
        EXPECT_EQ(order->orderAmount, 0);
        EXPECT_EQ(order->orderId(), "");
        EXPECT_FALSE(order->viewController);
        for (const std::string* text : {&order->feeCode, &order->merchantName, &order->merchantId,
                                        &order->productId, &order->mobileNo, &order->transLogo, &order->orderDesc,
                                        &order->orderRemark, &order->cardid, &order->cardnum, &order->c2corderid,
                                        &order->cardPayType, &order->blesstype, &order->sendWord}) {
            EXPECT_EQ(*text, "");
        }
    }
    order->setOrderId("");
    EXPECT_FALSE(order->hasClear());
}

struct OrderAppDelegate : ui::ApplicationDelegate, AppDelegateServices {
    void showLoginPanel() override {}
    void openLoginViewController() override {}
    void connectdFail(const std::shared_ptr<fnd::Object>&) override {}
};

class OrderRequests : public ::testing::Test {
protected:
    void SetUp() override {
        net::HttpClient::shared()->setTransport(fake);
        ui::Application::shared()->setDelegate(app);
        PyConn::setSignKey("00112233445566778899aabbccddeeff");
        window->setRootViewController(fnd::make<ui::ViewController>());
        window->makeKeyAndVisible();
        ModelUserInfo::userDidLogin({{"mobileNo", "13800138000"}});
        order->merchantId = "0002000002";
        order->productId = "0000000001";
        order->orderAmount = 1234;
        order->orderDesc = "当面付";
    }
    void request() {
        ModelQmOrder::requestOrder([this](bool ok, const std::string& message) {
            calls.push_back((ok ? "YES " : "NO ") + message);
        });
    }
    static void run() { fnd::World::current()->runUntilIdle(); }

    std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
    std::shared_ptr<OrderAppDelegate> app = std::make_shared<OrderAppDelegate>();
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    std::shared_ptr<ModelQmOrder> order = ModelQmOrder::shareModelOrder();
    std::vector<std::string> calls;
    ui::Driver driver;
};

std::string replyXml(const std::string& application, const std::string& fields) {
    return "<VoPay application=\"" + application + ".Rsp\">" + fields + "</VoPay>";
}

TEST_F(OrderRequests, EveryReplyFormReachesTheCompletionAsTheRegisteringScreenExpects) {
    struct Case {
        const char* name;
        FakeTransport::Reply reply;
        std::vector<std::string> calls;
        std::string orderId;
        int32_t orderAmount;
        int32_t realAmount;
    };
    const std::string refusal = replyXml("RequestOrder", "<respCode>0043</respCode><respDesc>商户暂停交易</respDesc>");
    const std::string success = replyXml("RequestOrder",
                                      "<respCode>0000</respCode><respDesc>成功</respDesc><orderId>Q20261212</orderId>"
                                      "<orderAmt>1234</orderAmt><realAmt>1200</realAmt>");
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
        {"success", FakeTransport::Reply::ok(success), {"YES 订单请求成功！"}, "Q20261212", 1234, 1200},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        order->setOrderId("old");
        order->orderAmount = 1234;
        order->realAmount = 7;
        fake = std::make_shared<FakeTransport>();
        net::HttpClient::shared()->setTransport(fake);
        fake->replyTo("RequestOrder", c.reply);
        request();
        auto overlays = driver.overlays();
        ASSERT_EQ(overlays.size(), 1u);
        EXPECT_EQ(overlays[0]->labelText, "加载中，请稍后...");
        run();
        EXPECT_TRUE(driver.overlays().empty());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(order->orderId(), c.orderId);
        EXPECT_EQ(order->orderAmount, c.orderAmount);
        EXPECT_EQ(order->realAmount, c.realAmount);
    }
}

TEST_F(OrderRequests, MissingValuesAreSentAsEmptyTextsAndASecondRegistrationWaitsForTheFirst) {
    ModelUserInfo::ClearUserInfoDic();
    order->orderDesc.clear();
    fake->replyTo("RequestOrder", FakeTransport::Reply::ok(replyXml("RequestOrder", "<respCode>0001</respCode>")));
    EXPECT_TRUE(ModelQmOrder::requestOrder([this](bool, const std::string&) { calls.push_back("first"); }));
    EXPECT_TRUE(order->busy());
    EXPECT_FALSE(ModelQmOrder::requestOrder([this](bool, const std::string&) { calls.push_back("second"); }));
    run();
    // One post, answered to its own completion; then the next may go.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    EXPECT_FALSE(order->busy());
    request();
    run();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "NO "}));
    ASSERT_EQ(fake->requests().size(), 2u);
    const std::string xml = fake->requests()[0].field("requestXml");
    for (const char* element : {"<mobileNo></mobileNo>", "<orderDesc></orderDesc>", "<orderRemark></orderRemark>",
                                "<payTool>01</payTool>", "<orderAmt>1234</orderAmt>"}) {
        EXPECT_NE(xml.find(element), std::string::npos) << element;
    }
    EXPECT_EQ(xml.find("obj_loading"), std::string::npos);
}

TEST_F(OrderRequests, ASwitchedOffBusinessSendsNothingAndNeverCallsBack) {
    ModelTradeControl::setModelTradeControlData(
        {{"RequestOrder.Req_0000000001_0002000002", fnd::Value{{"status", "1"}, {"reason", "该业务暂停"}}}});
    request();
    run();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(fake->requests().empty());
    EXPECT_TRUE(driver.overlays().empty());
    auto alerts = driver.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "该业务暂停");
}

}  // namespace

namespace {

// An order of every field, as a business hands it over.
ModelQmOrder::Form fullOrderForm() {
    ModelQmOrder::Form form;
    form.orderType = 1;
    form.merchantId = "0002000002";
    form.productId = "0000000002";
    form.merchantName = "商品支付";
    form.mobileNo = "13800138000";
    form.orderAmount = 5998;
    form.orderDesc = "13900139000";
    form.orderRemark = "商品支付";
    form.payTypeDics = {{"0000000", "刷卡支付"}};
    form.needHandsign = true;
    form.c2corderid = "MO000001";
    form.cardPayType = "01";
    form.cardPayFields = {{"cardPayType", "01"}, {"c2corderid", "MO000001"}};
    form.accountPayFields = {{"blesstype", "B"}};
    form.payNote = "注";
    form.outcome = [](bool) {};
    form.afterApproval = [](const fnd::Dictionary&, ui::ViewController&) { return false; };
    return form;
}

TEST(ModelQmOrderFill, AnOrderIsMadeWholeFromItsFormAndNothingOfTheLastOneStays) {
    auto order = ModelQmOrder::shareModelOrder();
    const uint64_t before = order->serial();
    ASSERT_TRUE(order->fill(fullOrderForm()));
    EXPECT_EQ(order->serial(), before + 1);
    EXPECT_EQ(order->c2corderid, "MO000001");
    EXPECT_EQ(order->cardPayFields.size(), 2u);
    EXPECT_TRUE(order->outcome && order->afterApproval);
    EXPECT_TRUE(order->hasClear()) << "made, not registered: no id yet";

    // The next order names none of the mall's fields: none stays.
    ModelQmOrder::Form next;
    next.merchantId = "0002000002";
    next.orderAmount = 500;
    next.orderId = "T00000000001";
    ASSERT_TRUE(order->fill(next));
    EXPECT_EQ(order->serial(), before + 2);
    EXPECT_EQ(order->orderAmount, 500);
    EXPECT_EQ(order->orderId(), "T00000000001");
    EXPECT_FALSE(order->hasClear()) << "a business's own order id";
    for (const std::string* text : {&order->c2corderid, &order->cardPayType, &order->merchantName, &order->payNote}) {
        EXPECT_EQ(*text, "");
    }
    EXPECT_TRUE(order->cardPayFields.empty() && order->accountPayFields.empty());
    EXPECT_FALSE(order->outcome || order->afterApproval || order->needHandsign);
}

TEST(ModelQmOrderFill, AnOrderHeldByItsScreenIsNotReplacedUntilTheScreenLetsGoOrItIsCleared) {
    auto order = ModelQmOrder::shareModelOrder();
    ASSERT_TRUE(order->fill(fullOrderForm()));
    order->setOrderId("Q1");  // registered
    auto hold = order->hold();
    EXPECT_TRUE(order->busy());
    ModelQmOrder::Form other;
    other.merchantId = "0004000005";
    other.orderAmount = 88800;
    EXPECT_FALSE(order->fill(other));
    EXPECT_EQ(order->orderAmount, 5998);
    EXPECT_EQ(order->orderId(), "Q1");

    hold.reset();  // the screen left
    EXPECT_FALSE(order->busy());
    ASSERT_TRUE(order->fill(other));

    // A held order that is cleared (paid) no longer holds anything, nor does an old hold on a new order.
    order->setOrderId("Q2");
    hold = order->hold();
    ModelQmOrder::clearOrder();
    EXPECT_FALSE(order->busy());
    ASSERT_TRUE(order->fill(other));
    order->setOrderId("Q3");
    EXPECT_FALSE(order->busy()) << "the hold was on the order before";
}

}  // namespace
