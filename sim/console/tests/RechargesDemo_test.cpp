// The recharges demo script in the shell against the real application and the back-end simulator, in
// virtual time: a game card paid by card, a data package paid from the balance, the purchase records.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class RechargesDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }


    sim::DemoSession session;
};

TEST_F(RechargesDemo, TheDemoScriptPaysAGameCardAndADataPackageAndListsTheRecords) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "recharges.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 游戏充值", "星河点卡", "> tap 下一步", "plugged corva1",
                             "AlertView \"交易成功\" \"交易成功\"", "> tap 流量产品", "全国流量100M",
                             "您确认向【13912345678】充【10】元流量吗？", "AlertView \"交易成功\" \"交易成功\"",
                             "> tap 充值记录", "全国流量100M  10元", "没有更多信息", "> log"}), "") << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());

    const auto orders = session.requests("RequestOrder");
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].field("merchantId"), "0003000002");
    EXPECT_EQ(orders[0].field("orderAmt"), "1980");
    EXPECT_EQ(orders[1].field("merchantId"), "0003000015");
    EXPECT_EQ(orders[1].field("orderAmt"), "1000");
    ASSERT_EQ(session.requests("DravikCardPay").size(), 1u);
    const auto account = session.requests("DravikAcctPay");
    ASSERT_EQ(account.size(), 1u);
    EXPECT_EQ(account[0].field("blesstype"), "13912345678,P10");
    const auto pages = session.requests("FPDetail");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].field("page"), "2");
}

}  // namespace
