// The plane order demo script in the shell against the real application and the back-end simulator, in
// virtual time: both airports by search, a day, the flight list and its next page, a cabin, two passengers,
// the order paid by card, and the order in my orders with its detail.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class PlaneOrderDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(PlaneOrderDemo, TheDemoScriptFindsAFlightBooksTwoPassengersPaysByCardAndShowsTheOrder) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "plane-order.txt"));
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 机票", "机票预订", "机场列表", "> select 佩洛机场",
                                                   "> select 岚湾机场", "> tap 搜索", "佩洛机场-岚湾机场", "> pull up",
                                                   "> select 仓位：经济舱", "订单详情", "乘客列表", "> tap 提 交",
                                                   "> swipe debit", "交易成功", "> tap 我的订单", "订单查询",
                                                   "订单列表", "> select 已支付", "支付时间："}),
              "")
        << out;
    const auto flights = session.requests("QmAriFlightQuery");
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_EQ(flights[0].field("dep"), "PLU");
    EXPECT_EQ(flights[0].field("arr"), "LWN");
    EXPECT_EQ(flights[0].field("date"), "2099-12-31");
    EXPECT_EQ(flights[1].field("page"), "2");
    const auto orders = session.requests("VUVUMakeAirOrder");
    ASSERT_EQ(orders.size(), 1u);
    const std::string passengers = orders[0].field("passenageInfo").value_or("");
    EXPECT_EQ(std::count(passengers.begin(), passengers.end(), '^'), 1) << passengers;
    EXPECT_EQ(orders[0].field("expInfo"), "0|||||");
    const auto registered = session.requests("RequestOrder");
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].field("merchantId"), "0001000005");
    ASSERT_EQ(session.requests("QmAriOrderDetailQuery").size(), 1u);
}

}  // namespace
