// The bills-and-fines demo script in the shell against the real application and the back-end simulator, in
// virtual time: a utility bill from the balance, a scanned bar-code bill by card on a plugged reader, a fine.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// Makes three payments in one session and compares the amounts shown on screen with those the
// back-end simulator is sent. The fixture owns the session, started before the test body and
// stopped after it. Orders are checked by position, so the expectations follow the order of the
// payments in the script.
class BillsFinesDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }


    sim::DemoSession session;
};

TEST_F(BillsFinesDemo, TheDemoScriptPaysAUtilityBillABarCodeBillAndAFine) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "bills-fines.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 水电煤缴费", "> pick 城市供电公司", "> tap 立即缴费",
                             "AlertView \"交易成功\" \"交易成功\"", "> tap 条码缴费", "> scan ABCDEF150500012345XY",
                             "金额：123.45元", "账期：201505", "plugged corva1", "AlertView \"交易成功\" \"交易成功\"",
                             "> tap 交通罚款", "> select 确 定", "罚金：150.5元", "AlertView \"交易成功\" \"交易成功\"",
                             "> log"}), "") << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());

    const auto orders = session.requests("RequestOrder");
    // This stops the test on a wrong count, since indexing below would otherwise read past the end
    // of the vector.
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[0].field("merchantId"), "0017000002");
    EXPECT_EQ(orders[0].field("orderAmt"), "1999");
    EXPECT_EQ(orders[1].field("merchantId"), "0004000000");
    EXPECT_EQ(orders[1].field("orderAmt"), "12345");
    // The remark carries the scanned code whole, then its period: the 1505 inside the code becomes
    // 201505, and the 00012345 after it matches the order's 12345 fen, shown as 123.45元.
    EXPECT_EQ(orders[1].field("orderRemark"), "04|3|440301|ABCDEF150500012345XY|201505|");
    EXPECT_EQ(orders[2].field("merchantId"), "0010000001");
    EXPECT_EQ(orders[2].field("orderAmt"), "15050");
    const auto account = session.requests("DravikAcctPay");
    ASSERT_EQ(account.size(), 2u);
    EXPECT_EQ(account[0].field("blesstype"), "44#4403#c2680#U01#P9#6688#C001");
    ASSERT_EQ(session.requests("DravikCardPay").size(), 1u);
    // The amount ties the single card payment to the bar-code bill, which leaves the two account
    // payments to the utility bill and the fine.
    EXPECT_EQ(session.requests("DravikCardPay")[0].field("orderAmt"), "12345");
}

}  // namespace
