// The payment-records demo in the shell with the console, against the real application and the back-end
// simulator, in virtual time: a terminal paid by card, the trade records and a detail, the user's card
// readers, and two pay URLs' orders paid by the card-not-present form and on the partner's page.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

TEST(PaymentRecordsDemo, PaysATerminalReadsTheRecordsAndPaysWithoutTheCard) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    // The back end's log at the end: the card password the form sent is not shown.
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "payment-records.txt") + "log\n");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 终端收款", "=== 终端收款 ===", "Label \"￥300.00元\"", "> tap 确 定", "=== 订单 ===",
                             "AlertView \"交易成功\" \"交易成功\"", "> tap 交易记录", "=== 交易记录 ===", "> select 账户充值",
                             "=== 交易详情 ===", "> tap 我的刷卡器", "=== 我的刷卡器 ===", "Label \"0123456789ABCDEF\"",
                             "the current order offers 0000006 无卡支付", "=== 无卡支付 ===",
                             "AlertView \"提示\" \"支付成功\"", "the current order offers 0000005 无卡网页支付",
                             "> back", "AlertView \"交易成功\" \"支付成功\"", "> log",
                             "HXNoCardPay", "sendword=(0 characters, not shown)"}), "") << out;
    std::vector<std::string> offsets;
    std::string terminalOrder, terminalPaid, formReply, formCard;
    for (const auto& r : session.backend->requests()) {
        if (r.name == "getDravikDetailNew") offsets.push_back(r.field("offset").value_or(""));
        if (r.name == "RequestOrder" && r.field("merchantId") == "0009000001") terminalOrder = r.field("orderAmt").value_or("");
        if (r.name == "DravikCardPay") terminalPaid = r.field("merchantId").value_or("");
        if (r.name == "HXNoCardPay") {
            formReply = r.problem.empty() ? "accepted" : r.problem;
            formCard = r.field("blesstype").value_or("");
        }
    }
    EXPECT_EQ(terminalOrder, "30000");
    EXPECT_EQ(terminalPaid, "0009000001");
    EXPECT_EQ(offsets, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(formReply, "accepted");
    EXPECT_EQ(formCard, "6222020000000001");
}

}  // namespace
