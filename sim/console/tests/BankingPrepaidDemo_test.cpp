// The prepaid-card and card-assistant demo script in the shell against the real application and the back-end
// simulator, in virtual time: the card list, a card's balance, a card bound, a bank message sent.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/ComposeViewControllers.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class BankingPrepaidDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(BankingPrepaidDemo, TheDemoScriptShowsTheCardsABalanceABindAndSendsABankMessage) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "banking-prepaid.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 预付卡", "预付卡列表", "乐享积分卡 尾号3321", "合并账户",
                                                  "> tap 余额", "￥128.80", "> tap 提交", "乐享礼品卡 尾号9012",
                                                  "> tap 信用卡助手", "> tap 发送短信", "收件人：10690001001",
                                                  "FQ1234#12", "> messages",
                                                  "message to 10690001001: FQ1234#12", "> log"}),
              "")
        << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
    // The log shows the bind's password only by its length.
    EXPECT_NE(out.find("cardPassword=(6 characters, not shown)"), std::string::npos) << out;

    ASSERT_EQ(session.requests("UserCardBalanceEnquiry").size(), 1u);
    EXPECT_EQ(session.requests("UserCardBalanceEnquiry")[0].field("cardIdx"), "5001");
    const auto binds = session.requests("UserCardBind");
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].field("cardNo"), "8860000400009012");
    EXPECT_EQ(session.requests("GetUserCardList").size(), 4u);  // shown, back from the page, the bind, back from the form
    EXPECT_EQ(ui::ComposerSimulator::sentMessages(),
              (std::vector<ui::SentTextMessage>{{{"10690001001"}, "FQ1234#12"}}));
}

}  // namespace
