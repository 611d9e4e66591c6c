// The bank-accounts demo script in the shell against the real application and the back-end simulator, in
// virtual time: the settlement branch changed by a search, a withdrawal card bound from the reader and
// unbound, a balance enquiry and a transfer paid by card.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/Console.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class BankingAccountsDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(BankingAccountsDemo, TheDemoScriptChangesTheBranchBindsAndUnbindsACardAsksABalanceAndTransfers) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "banking-accounts.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 提现账户设定", "中国工商银行上海静安支行", "> tap 提款借记卡",
                                                  "plugged corva1", "9999 0100 0000 0011", "> swipe left 9999****0011",
                                                  "> tap 余额查询", "卡内余额：", "> tap 转账汇款", "普通汇款",
                                                  "交易成功", "> log"}),
              "")
        << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;

    const auto binds = session.requests("BankCardBind");
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0].field("bankId"), "102290000101");  // the branch found by the search
    EXPECT_EQ(binds[0].field("cardIdx"), "101");
    EXPECT_EQ(binds[1].field("accountNo"), "9999010000000011");
    EXPECT_EQ(binds[1].field("bankId"), "102290000100");
    const auto unbinds = session.requests("BankCardUnBind");
    ASSERT_EQ(unbinds.size(), 1u);
    const auto branches = session.requests("GetBankBranch");
    EXPECT_TRUE(std::any_of(branches.begin(), branches.end(),
                            [](const sim::BackendRequest& r) { return r.field("condition") == "静安"; }));
    ASSERT_EQ(session.requests("BankCardBalance").size(), 1u);
    EXPECT_TRUE(session.requests("BankCardBalance")[0].arrivedEncrypted("cardPassword"));
    const auto orders = session.requests("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].field("merchantId"), "0002000003");
    EXPECT_EQ(orders[0].field("productId"), "0000000000");
    EXPECT_EQ(orders[0].field("orderAmt"), "1000");
    EXPECT_EQ(orders[0].field("orderDesc"), "6222020200556677889");
}

}  // namespace
