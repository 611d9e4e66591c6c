// The Alipay demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: an order from a pay URL given the Alipay way, the QR way with its state, list
// and detail, the QR paid by the buyer's wallet, then a second order paid with the buyer's bar code read by the scan
// screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// The login, an order of 8.80 yuan given the Alipay way, and its QR code on screen.
const std::string kAlipayQrShown = sim::DemoSession::kLoginScript + R"(url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=880&orderDesc=demo&merchantName=%E6%BC%94%E7%A4%BA%E5%95%86%E6%88%B7
wait for 支付方式
wait for backend answered
offer 0000003 支付宝支付
select 支付方式
pick 支付宝支付
tap 完成
tap 下一步
wait for 请选择支付方式
tap 请选择支付方式
pick 二维码支付
tap 完成
tap 下一步
wait for 刷新
wait for backend answered
)";

TEST(AlipayDemo, PaysByQrCodeAndByTheBuyersBarCode) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "alipay.txt"));
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"the current order offers 0000003 支付宝支付", "=== 支付宝支付 ===", "Label \"123.45元\"",
                             "=== 支付宝二维码 ===", "> tap 刷新", "AlertView \"预下单成功\"", "=== 订单状态 ===",
                             "=== 订单列表 ===", "> select 预下单成功", "Label \"123.45\"",
                             "the buyer's wallet paid the QR code shown", "AlertView \"支付成功\"", "Label \"8.80元\"",
                             "=== 条码支付 ===", "=== 条码扫描 ===", "QR code shown to the camera",
                             "AlertView \"支付成功\"", "> log"}), "") << out;
    std::vector<std::string> names;
    std::string code, flag;
    for (const auto& r : session.backend->requests()) {
        names.push_back(r.name);
        if (r.name == "DravikAlipay1") {
            code = r.field("dynamicId").value_or("");
            flag = r.field("flag").value_or("");
        }
    }
    auto count = [&](const std::string& name) { return std::count(names.begin(), names.end(), name); };
    EXPECT_EQ(count("RequestOrder"), 2);
    EXPECT_EQ(count("DravikAlipay2"), 1);
    EXPECT_EQ(count("alipayQr"), 1);
    // The state asked twice: pre-created, then paid by the buyer's wallet, which paid it once.
    EXPECT_EQ(count("HomeLifeHL0005"), 2);
    EXPECT_EQ(count("alipayQrPay"), 1);
    EXPECT_EQ(count("HomeLifeHL0006"), 2);
    EXPECT_EQ(count("HomeLifeHL0007"), 1);
    EXPECT_EQ(count("DravikAlipay1"), 1);
    EXPECT_EQ(code, "281234567890123456");
    EXPECT_EQ(flag, "2");
    // The request log shows the buyer's payment code by its length only.
    const std::string log = out.substr(out.rfind("> log"));
    EXPECT_NE(log.find("dynamicId=(18 characters, not shown)"), std::string::npos) << log;
    EXPECT_EQ(log.find("281234567890123456"), std::string::npos) << log;
    // The Alipay screens only read the order: the second one is still the current order.
    EXPECT_FALSE(ModelQmOrder::shareModelOrder()->hasClear());
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderDesc, "demo2");
}

// While its code is on screen the QR screen asks nothing by itself: a code the wallet paid is not told until `tap
// 刷新` asks the Alipay order's state ("支付成功"); once the screen is left, the phone asks how the order stands
// at once and says it was paid.
TEST(AlipayDemo, TheShownCodeIsAskedAboutOnlyByRefreshUntilItsScreenIsLeft) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(kAlipayQrShown + "wallet pay\nwait 60\n");
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(out.find("订单已支付"), std::string::npos) << "nothing told while the code is on screen\n" << out;
    EXPECT_TRUE(session.requests("HomeLifeHL0005").empty());
    EXPECT_TRUE(session.requests("EnquiryOrder").empty());

    out = session.runScript("tap 刷新\nwait for 查看交易状态\n");
    EXPECT_NE(out.find("AlertView \"支付成功\""), std::string::npos) << out;
    EXPECT_EQ(session.requests("HomeLifeHL0005").size(), 1u);
    EXPECT_TRUE(session.requests("EnquiryOrder").empty()) << "the state asked by refresh is the Alipay order's";

    out = session.runScript("alert 确定\nback\nwait for 上一笔订单已支付\n");
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(session.requests("EnquiryOrder").size(), 1u) << out;
}

// The buyer's wallet is refused a QR code past the back end's validity, with a line that says so; the phone's
// own validity is left longer here, so that its QR screen is still up.
TEST(AlipayDemo, TheWalletIsRefusedAQrCodePastItsValidity) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.backend->setQrValidity(std::chrono::seconds(20));
    const std::string out = session.run(kAlipayQrShown + "wait 20\nwallet pay\n");
    session.stop();
    EXPECT_EQ(sim::DemoSession::missingStep(out, {"=== 支付宝二维码 ===", "> wallet pay",
                                                  "! the wallet's payment was refused: the QR code has expired"}),
              "")
        << out;
    EXPECT_EQ(session.backend->order(session.requests("DravikAlipay2").at(0).field("orderId").value_or(""))->status,
              "created");
}

}  // namespace
