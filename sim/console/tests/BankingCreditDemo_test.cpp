// The credit-card and top-up demo script in the shell against the real application and the back-end
// simulator, in virtual time: a credit card repaid by card, then a phone top-up from the balance.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// Plays the script through one session and judges it twice: by the transcript of what was shown
// and done, then by the requests the back-end simulator received. SetUp starts the session for the
// test body and TearDown stops it. If the start fails, gtest skips the body but still calls
// TearDown.
class BankingCreditDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(BankingCreditDemo, TheDemoScriptRepaysACreditCardByCardAndTopsUpAPhoneFromTheBalance) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "banking-credit.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 信用卡还款", "信用卡列表", "6259****5678", "> select 6259****5678",
                                                  "实时还款", "plugged corva1", "AlertView \"交易成功\" \"交易成功\"",
                                                  "> tap 手机充值", "￥50元", "AlertView \"交易成功\" \"交易成功\"",
                                                  "> log"}),
              "")
        << out;
    // A refused step leaves a transcript line that starts with an exclamation mark, so a run that
    // showed every expected text can still fail here.
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());

    const auto checks = session.requests("QueryCreditInfo");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].field("accountNo"), "6259660012345678");
    const auto orders = session.requests("RequestOrder");
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].field("merchantId"), "0002000001");
    EXPECT_EQ(orders[0].field("productId"), "0000000000");
    // Amounts are sent in fen: 10050 is 100.50 yuan, and the 5000 of the second order is the ￥50元
    // shown for the top-up.
    EXPECT_EQ(orders[0].field("orderAmt"), "10050");
    EXPECT_EQ(orders[1].field("merchantId"), "0001000001");
    EXPECT_EQ(orders[1].field("orderAmt"), "5000");
    EXPECT_EQ(orders[1].field("orderDesc"), "13800138000");
    // The two orders are paid in different ways, so one request of each kind means neither was
    // paid twice.
    ASSERT_EQ(session.requests("DravikCardPay").size(), 1u);
    ASSERT_EQ(session.requests("DravikAcctPay").size(), 1u);
}

}  // namespace
