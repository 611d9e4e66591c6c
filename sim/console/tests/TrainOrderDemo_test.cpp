// The train order demo script in the shell against the real application and the back-end simulator, in
// virtual time: a search, a train, two passengers (one added in the editor), the contact from the address
// book, the order paid by card, and my orders with a second page.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class TrainOrderDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }


    sim::DemoSession session;
};

TEST_F(TrainOrderDemo, TheDemoScriptBooksTwoPassengersPaysByCardAndPagesMyOrders) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "train-order.txt"));
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 火车票", "> tap 查询", "订单填写", "> select 添加乘客", "乘客列表", "> tap 新增乘客",
                             "新增乘客", "> tap 保存", "> tap 确定", "> tap 通讯录", "> tap 提交订单", "> plug corva1",
                             "> swipe debit", "交易成功", "> tap 我的订单", "近一个月订单", "> pull up"}), "") << out;
    ASSERT_EQ(session.requests("SaveLinkManInfo").size(), 1u);
    const auto orders = session.requests("SaveTrainOrderInfo");
    ASSERT_EQ(orders.size(), 1u);
    const std::string passengers = orders[0].field("passenageInfo").value_or("");
    EXPECT_EQ(std::count(passengers.begin(), passengers.end(), '^'), 1) << passengers;
    EXPECT_EQ(orders[0].field("contactInfo"), "伟陈|13712345678");
    EXPECT_EQ(orders[0].field("expInfo"), "0|||||");
    const auto history = session.requests("GetHistoryOrderList");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].field("page"), "2");

    // The back end's log at the end names the requests and their harmless fields, and nothing of the
    // passengers or the contact: no name, identity number or phone.
    const std::string log = out.substr(out.rfind("> log"));
    EXPECT_NE(log.find("SaveTrainOrderInfo"), std::string::npos) << log;
    EXPECT_NE(log.find("page=2"), std::string::npos) << log;
    for (const char* hidden : {"王芳", "440301199912120021", "13600001111", "林晓雯", "110105199003071228", "13911112222",
                               "伟陈", "13712345678", "13800138000"}) {
        EXPECT_EQ(log.find(hidden), std::string::npos) << hidden << log;
    }
}

}  // namespace
