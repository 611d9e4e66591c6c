// The personal-points demo script in the shell against the real application and the back-end simulator, in
// virtual time: the personal tab, the points history, a lecture bought with points, a lottery order by card.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "sim/console/Console.h"
#include "sim/console/tests/DemoSession.h"
#include "sim/web/SimulatedSites.h"

namespace {

class PersonalPointsDemo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.start());
        // The partner sites; the lecture page is on the simulator's news service.
        sites = sim::SimulatedSites::install();
    }
    void TearDown() override { session.stop(); }


    sim::DemoSession session;
    std::shared_ptr<sim::SimulatedSites> sites;
};

TEST_F(PersonalPointsDemo, TheDemoScriptWalksPointsALectureAndALotteryOrder) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "personal-points.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 个人中心", "13800138000", "¥1,000.00", "> tap 积分明细", "没有更多信息",
                             "the page called qmpay.makeOrder", "恭喜您课程兑换成功", "> tap 我的课程", "移动支付入门",
                             "> tap 彩票", "the page called qmpay.makeOrder", "plugged corva1",
                             "AlertView \"交易成功\" \"交易成功\"", "> log"}), "") << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());

    const auto exchanges = session.requests("PointsExchange");
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].field("orderAmt"), "700");
    EXPECT_EQ(session.backend->user("13800138000")->points, 100000 - 700);
    const auto pages = session.requests("GetDravikDetailPoints");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].field("offset"), "1");
    const auto orders = session.requests("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].field("merchantId"), "0013000001");
    EXPECT_EQ(orders[0].field("orderAmt"), "1200");
    ASSERT_EQ(session.requests("DravikCardPay").size(), 1u);
}

TEST(PageCommand, TheMessageComesFromTheInjectedDefinition) {
    // The script object as the bridge screens inject it (escaped inside a single-quoted script string).
    const std::vector<std::string> scripts = {
        "document.title",
        R"(s.text='var qmpay=function(){};qmpay.getUserInfo=function(a){js2native(\'{"function":"getUserInfo","argument":null}\');};)"
        R"(qmpay.makeOrder=function(a){js2native(\'{"function":"makeOrder:","argument":\'+a+\'}\');};)"
        R"(qmpay.lesson=function(a){js2native(\'{"function":"makeOrder","argument":"\'+a+\'"}\');};';)",
    };
    EXPECT_EQ(sim::Console::pageMessage(scripts, "getUserInfo", "ignored"), R"({"function":"getUserInfo","argument":null})");
    EXPECT_EQ(sim::Console::pageMessage(scripts, "makeOrder", R"({"amt":1})"),
              R"({"function":"makeOrder:","argument":{"amt":1}})");
    EXPECT_EQ(sim::Console::pageMessage(scripts, "lesson", "L1|7"), R"({"function":"makeOrder","argument":"L1|7"})");
    EXPECT_FALSE(sim::Console::pageMessage(scripts, "goHome", ""));
    EXPECT_FALSE(sim::Console::pageMessage({}, "getUserInfo", ""));
}

}  // namespace
