// The payment-entry demo in the shell with the console, against the real application and the back-end
// simulator, in virtual time: a face-to-face payment by card with PIN and signature that ends on its sales
// receipt, then an order code scanned into the order screen.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

std::string paymentEntryScript() { return sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "payment-entry.txt"); }

TEST(PaymentEntryDemo, PaysFaceToFaceThenOpensAScannedOrder) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(paymentEntryScript());
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 当面付款", "=== 当面付款 ===", "Label \"林晓雨\"", "> tap 下一步",
                             "AlertView \"友情提示\" \"您确认向【13900139000】支付【￥8.80】元吗？\"", "=== 订单 ===",
                             "Label \"刷卡支付\"", "card debit swiped on corva1", "=== 请输入密码 ===", "> draw",
                             "AlertView \"交易成功\" \"交易成功\"", "=== 签购单 ===", "Label \"消费\"", "Label \"8.80\"",
                             "> tap 完成", "> tap 订单支付", "=== 条码扫描 ===",
                             "QR code shown to the camera", "=== 订单 ===", "Label \"￥12.50\""}), "") << out;
    std::vector<std::string> names;
    std::string cardPayAmount, scannedOrder;
    for (const auto& r : session.backend->requests()) {
        if (r.name == "DravikCardPay") cardPayAmount = r.field("orderAmt").value_or("");
        if (r.name == "RequestOrder") scannedOrder = r.field("orderDesc").value_or("");
        if (r.name == "UserInfoQuery" && r.field("transType") == "01") names.push_back(r.field("mobileNo").value_or(""));
    }
    EXPECT_EQ(names, std::vector<std::string>{"13900139000"});
    EXPECT_EQ(cardPayAmount, "880");
    EXPECT_EQ(scannedOrder, "N42");
}

}  // namespace
