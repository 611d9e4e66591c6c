// The mall demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: a seller's shop, one item chosen and stepped in the cart (the first order a
// newcomer makes, which the simulator's seeded orders do not block), the order placed and paid by card with a
// signature.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class MallOrderDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(MallOrderDemo, TheDemoScriptOrdersAndPaysByCard) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "mall-order.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"李四的小店", "订单金额：￥19.99元", "总金额：￥19.99元", "总金额：￥39.98元", "订单商品",
                             "AlertView \"交易成功\" \"交易成功\"", "> log"}), "") << out;
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
    std::vector<std::string> names;
    for (const auto& r : session.backend->requests()) names.push_back(r.name);
    auto count = [&](const std::string& name) { return std::count(names.begin(), names.end(), name); };
    EXPECT_EQ(count("QmCommodityQuery"), 1);
    EXPECT_EQ(count("QmCommodityOrderAdd"), 1);
    EXPECT_EQ(count("DravikCardPay"), 1);
    for (const auto& r : session.backend->requests()) {
        if (r.name == "QmCommodityOrderAdd") {
            EXPECT_EQ(r.field("commoditycount"), "1");
            EXPECT_EQ(r.field("commoditypriceamount"), "1999");
        }
        if (r.name == "DravikCardPay") { EXPECT_EQ(r.field("c2corderid"), "MO000001"); }
    }
}

}  // namespace
