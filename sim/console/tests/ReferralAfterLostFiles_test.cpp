// A card payment whose answer never comes, and a back end that then starts again with its orders and numbers gone, in
// the shell with the console, in virtual time: at two logins the back end holds no such order, and the person is told
// to check it with customer service. The same pay URL, registered again, is a new order of the back end: its charge
// is told the referral once, and the person then goes on and pays it, once.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

constexpr const char* kReferral = "上一笔订单的支付结果无法查询，请联系客服核实后再支付";

TEST(ReferralAfterLostFiles, TheSamePurchaseIsToldTheReferralOnceThenPaidOnce) {
    NEEDS_VIRTUAL_TIME();
    namespace fs = std::filesystem;
    const std::string kept = fnd::Sandbox::tmp() + "/backend";
    sim::DemoSession session;
    ASSERT_TRUE(session.start(kept));
    session.launch();
    // The order of a pay URL, charged by card; the back end holds the charge's answer.
    const std::string charged = session.runScript(sim::DemoSession::kLoginScript + R"(url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=demo
wait for 支付方式
wait for backend answered
wait for SIM000000000001
select 支付方式
pick 刷卡支付
tap 完成
plug corva1
wait for reader corva1 connected
backend hang
swipe debit
tap 下一步
wait for 请输入6位银行卡密码
type 请输入6位银行卡密码=123456
tap 完成
wait for 正在支付，请稍候...
)");
    ASSERT_EQ(charged.find("\n! "), std::string::npos) << charged;

    // The back end stops (the answer never comes) and starts again on the same ports, its folder without its orders
    // and numbers.
    const int apiPort = session.backend->apiPort(), newsPort = session.backend->newsPort();
    session.backend->stop();
    const std::string lost = fnd::Sandbox::tmp() + "/backend-lost";
    fs::create_directories(lost);
    for (const auto& entry : fs::directory_iterator(kept)) {
        const std::string name = entry.path().filename().string();
        if (name != "orders.json" && name != "order-numbers.json") fs::copy(entry.path(), lost + "/" + name);
    }
    sim::BackendConfig config = sim::BackendConfig::fromPki(sim::TestPki::shared(), sim::DemoSession::kSignKey);
    config.orderDirectory = lost;
    config.apiPort = apiPort;
    config.newsPort = newsPort;
    sim::BackendSimulator again(config);
    again.addDemoUserFromSettings();
    ASSERT_TRUE(again.start());

    // Two logins at which the back end holds no such order; then the referral, read.
    const std::string relogin = R"(tap 个人中心
wait for 退出登录
wait while 查询中,请稍等
tap 退出登录
alert 确定
wait for 登录
login
wait while 登录中...
)";
    const std::string referred = session.runScript("wait for 登录 within 120\nlogin\nwait while 登录中...\nwait 5\n" +
                                                   relogin + "wait for " + kReferral + " within 60\nalert 知道了\n");
    ASSERT_EQ(referred.find("\n! "), std::string::npos) << referred;

    // The same pay URL: a new order of the back end, numbered past every one it issued; its charge is told the
    // referral once, then goes and is paid.
    const std::string paid = session.runScript(R"(url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=demo
wait for 支付方式
wait for 订单
select 支付方式
pick 刷卡支付
tap 完成
swipe debit
tap 下一步
wait for )" + std::string(kReferral) + R"(
alert 知道了
swipe debit
tap 下一步
wait for 请输入6位银行卡密码
type 请输入6位银行卡密码=123456
tap 完成
wait for 交易成功 within 60
)");
    again.stop();
    session.finish();
    EXPECT_EQ(paid.find("\n! "), std::string::npos) << paid;
    size_t charges = 0, approved = 0;
    for (const auto& request : again.requests()) {
        if (request.name != "DravikCardPay") continue;
        ++charges;
        const auto order = again.order(request.field("orderId").value_or(""));
        if (order && order->status == "paid") ++approved;
    }
    EXPECT_EQ(charges, 1u) << "the new order's charge went once";
    EXPECT_EQ(approved, 1u);
    EXPECT_FALSE(again.order("SIM000000000001")) << "the lost order's number was issued again";
}

}  // namespace
