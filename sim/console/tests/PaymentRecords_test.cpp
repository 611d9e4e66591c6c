// The payment-records demo in the shell with the console, against the real application and the back-end
// simulator, in virtual time: a terminal paid by card, the trade records and a detail, the user's card
// readers, and two pay URLs' orders paid by the card-not-present form and on the partner's page.
#include <gtest/gtest.h>

#include <regex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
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

// A card payment approved, one declined for a wrong PIN and one from the balance, then the trade records as a
// cashier opens them: the three payments lead, newest first, dated by the simulator's clock, and the seeded
// movements follow on the days before.
TEST(PaymentRecordsDemo, ThePaymentsTakenLeadTheRecords) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string order = R"(url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=%s&orderDesc=demo
wait for 支付方式
wait for backend answered
select 支付方式
)";
    auto orderOf = [&](const char* amount) {
        std::string text = order;
        text.replace(text.find("%s"), 2, amount);
        return text;
    };
    const std::string script = sim::DemoSession::kLoginScript + R"(plug corva1
wait for reader corva1 connected
)" + orderOf("123") + R"(pick 刷卡支付
tap 完成
swipe debit
tap 下一步
wait for 请输入6位银行卡密码
type 请输入6位银行卡密码=123456
tap 完成
wait for 交易成功
alert 确定
wait for backend answered
)" + orderOf("456") + R"(pick 刷卡支付
tap 完成
wait 1
swipe debit
tap 下一步
wait for 请输入6位银行卡密码
type 请输入6位银行卡密码=654321
tap 完成
wait for 银行卡密码错误
alert 确定
wait for backend answered
)" + orderOf("789") + sim::DemoSession::kAccountPaymentScript + R"(alert 确定
wait for backend answered
wait for 交易记录
tap 交易记录
wait for list loaded
show
)";
    const std::string out = session.run(script);
    session.stop();
    ASSERT_EQ(out.find("\n! "), std::string::npos) << out;
    const auto day = fnd::DateFormatter::posix("yyyy-MM-dd");
    const fnd::Date now = fnd::Clock::date();
    const std::string today = day.format(now);
    const std::string yesterday = day.format(fnd::Date{now.secondsSince1970 - 86400});
    const std::string records = out.substr(out.rfind("=== 交易记录 ==="));
    // Each row: its name, amount, status and time, in the order shown.
    EXPECT_EQ(sim::DemoSession::missingStep(records, {"余额支付", "-7.89元", today.c_str(), "成功", "余额：992.11元",
                                                      "刷卡消费", "4.56元", today.c_str(), "失败：银行卡密码错误",
                                                      "刷卡消费", "-1.23元", today.c_str(), "成功",
                                                      "账户充值", yesterday.c_str()}), "") << records;
    // No row is dated after today.
    const std::regex stamp(R"(\d{4}-\d{2}-\d{2}(?= \d{2}:\d{2}:\d{2}))");
    int dated = 0;
    for (auto it = std::sregex_iterator(records.begin(), records.end(), stamp); it != std::sregex_iterator(); ++it) {
        EXPECT_LE(it->str(), today) << records;
        ++dated;
    }
    EXPECT_GE(dated, 4) << records;
}

// The fund page pays its assets batch from the account balance: a batch beyond the balance (1,000.01 yuan with
// 1,000.00 in the account) is refused with the balance's own reason and pays nothing; one within it is paid, and
// the records list both as the fund's payments from the account, each with the balance after it, which is the
// balance the account has.
TEST(PaymentRecordsDemo, TheFundPagePaysFromTheBalanceAndTheRecordsSaySo) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::kLoginScript + R"(tap 理财
wait for 基金
tap 基金
wait for 共管资产
page subFqgg {"title":"共管","mobileNoPRO":"13900139000","amount":1000.01,"auditors":"a,b"}
wait for 您确认支付【1000.01】元吗？
alert 确定
wait for 账户余额不足
wait for backend answered
page subFqgg {"title":"共管","mobileNoPRO":"13900139000","amount":12.50,"auditors":"a,b"}
wait for 您确认支付【12.50】元吗？
alert 确定
wait for 支付成功
wait for backend answered
back
wait for 便民
tap 便民
wait for 交易记录
tap 交易记录
wait for list loaded
show
)");
    session.stop();
    ASSERT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(session.backend->user("13800138000")->balance, 98750);
    const std::string records = out.substr(out.rfind("=== 交易记录 ==="));
    EXPECT_EQ(sim::DemoSession::missingStep(records, {"理财支付", "-12.50元", "成功", "余额：987.50元", "理财支付",
                                                      "1000.01元", "失败：账户余额不足", "余额：1000.00元", "账户充值"}),
              "")
        << records;
}

}  // namespace
