// The voucher and shopping-card demo script in the shell with the console, against the real application and
// the back-end simulator, in virtual time.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class ShoppingCards : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(ShoppingCards, TheDemoBuysAVoucherAndTwoCardsAndReadsThem) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "shopping-cards.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"每张50元", "AlertView \"交易成功\" \"交易成功\"", "=== 订单列表 ===", "密码：",
                             "您确认购买【京东E卡100元】吗？", "卡号:", "京东E卡100元  数量:2", "> log"}), "") << out;
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
}

}  // namespace
