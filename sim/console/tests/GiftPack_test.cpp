// The gift-pack demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: a pack sent and paid from the balance, a received pack opened, a gold-points
// recharge paid by card.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class GiftPack : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(GiftPack, TheDemoScriptSendsOpensAndRecharges) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "gift-pack.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"林晓雨", "您确认向【13900139000】送礼", "AlertView \"交易成功\" \"交易成功\"", "礼包打开成功",
                             "已打开", "Pendaro", "goldfan@pendaro.example", "AlertView \"交易成功\" \"交易成功\"",
                             "> log"}), "") << out;
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
    std::vector<std::string> names;
    for (const auto& r : session.backend->requests()) names.push_back(r.name);
    auto count = [&](const std::string& name) { return std::count(names.begin(), names.end(), name); };
    EXPECT_GE(count("UserInfoQuery"), 1);
    EXPECT_EQ(count("DravikAcctPay"), 1);
    EXPECT_EQ(count("QmOpenGiftBag"), 1);
    EXPECT_EQ(count("GoldGO0001"), 1);
    EXPECT_EQ(count("DravikCardPay"), 1);
}

}  // namespace
