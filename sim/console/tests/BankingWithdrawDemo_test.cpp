// The withdrawal demo script in the shell against the real application and the back-end simulator, in
// virtual time: from the tile through the card list and the amount to the confirmed cash-out.
#include <gtest/gtest.h>

#include "platform/foundation/Settings.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/Console.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class BankingWithdrawDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(BankingWithdrawDemo, TheDemoScriptWithdrawsFiftyYuanFastWithTheCodeAndThePassword) {
    NEEDS_VIRTUAL_TIME();
    const long long before = session.backend->user("13800138000")->balance;
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "banking-withdraw.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 提款", "提款借记卡", "> select 6222****3445", "提款信息",
                                                  "快速提现", "交易确认", "¥52.00", "¥2.00", "¥50.00",
                                                  "请等待短信", "> password 请输入登录密码", "提款申请已受理", "> log"}),
              "")
        << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
    EXPECT_EQ(session.requests("QueryUserCash").size(), 1u);
    const auto fees = session.requests("GetWithdrawalsFee");
    ASSERT_EQ(fees.size(), 1u);
    EXPECT_EQ(fees[0].field("cashAmt"), "5000");
    const auto cashOuts = session.requests("DravikCash");
    ASSERT_EQ(cashOuts.size(), 1u);
    EXPECT_EQ(cashOuts[0].problem, "");
    EXPECT_EQ(cashOuts[0].field("cashType"), "1");
    EXPECT_EQ(cashOuts[0].field("cardIdx"), "101");
    EXPECT_TRUE(cashOuts[0].arrivedEncrypted("password"));
    EXPECT_EQ(session.backend->user("13800138000")->balance, before - 5000);

    // The password is in no line of the session, the request log included.
    const auto password = fnd::Settings::current().text("backend.sim.demoUser.password");
    ASSERT_TRUE(password);
    EXPECT_EQ(out.find(*password), std::string::npos);
    const std::string log = out.substr(out.rfind("> log"));
    EXPECT_NE(log.find("DravikCash"), std::string::npos) << log;
    // The log shows the harmless fields and hides the rest: the text-message code, the user's number.
    EXPECT_NE(log.find("cashAmt=5000"), std::string::npos) << log;
    EXPECT_NE(log.find("mobileMac=(6 characters, not shown)"), std::string::npos) << log;
    for (const char* hidden : {"246810", "13800138000"}) EXPECT_EQ(log.find(hidden), std::string::npos) << hidden << log;
}

}  // namespace
