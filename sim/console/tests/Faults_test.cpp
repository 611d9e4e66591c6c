// The faults demo in the shell with the console, against the real application and the back-end simulator, in
// virtual time: a loose pay-URL amount refused, the order request failing while the back end is down, a wrong
// phone PIN declined, a card that served one read not paying the next order, and a payment the back end leaves
// unanswered (the request's time-out, or the hung simulator's empty answer, whichever comes first) asked
// about, found unpaid and paid again.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

TEST(FaultsDemo, EachFaultIsToldAndTheOrderIsPaidInTheEnd) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "faults.txt"));
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"orderAmt=99999999999", "AlertView \"提示\" \"订单金额有误\"", "orderAmt=1.5", "AlertView \"提示\" \"订单金额有误\"",
          "> backend down", "AlertView \"提示\" \"网络连接失败\"", "> type 请输入6位银行卡密码=654321",
          "AlertView \"交易失败\" \"银行卡密码错误\"", "orderAmt=200", "> tap 下一步", "AlertView \"提示\" \"超时，请重试\"",
          "> backend hang", "> type 请输入6位银行卡密码=123456", "AlertView \"提示\" \"订单未支付，可重新支付\"",
          "> backend approve",
          "AlertView \"交易成功\" \"交易成功\"", "> log"}), "") << out;
    // No order was made of the refused amounts, and the unanswered payment and the paid one are the same order:
    // one payment declined for its PIN, two for the second order.
    const std::string log = out.substr(out.rfind("> log"));
    EXPECT_EQ(log.find("orderAmt=99999999999"), std::string::npos);
    size_t payments = 0;
    for (size_t p = log.find("DravikCardPay"); p != std::string::npos; p = log.find("DravikCardPay", p + 1)) ++payments;
    EXPECT_EQ(payments, 3u) << log;
    EXPECT_NE(log.find("orderAmt=200 orderId=SIM000000000002"), std::string::npos) << log;
    EXPECT_NE(log.find("EnquiryOrder mobileNo=(11 characters, not shown) orderId=SIM000000000002"), std::string::npos) << log;
}

}  // namespace
