// The train search demo script in the shell against the real application and the back-end simulator, in
// virtual time: both stations, the filters, the last bookable day, the list, its next page and two day moves.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class TrainSearchDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }


    sim::DemoSession session;
};

TEST_F(TrainSearchDemo, TheDemoScriptFindsTrainsPagesThemAndMovesTheDay) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "train-search.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 火车票", "出发城市", "> index S", "> select 上海虹桥", "> return", "北京南",
                             "> select G(高铁)", "> date 2099-12-31", "> tap 查询", "上海虹桥 - 北京南", "> pull up",
                             "> tap 前一天", "> tap 后一天", "> log", "GetTrainNumberInfo"}), "") << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;

    EXPECT_EQ(session.requests("GetStationHouseList").size(), 2u);
    const auto trains = session.requests("GetTrainNumberInfo");
    ASSERT_EQ(trains.size(), 4u);
    for (const auto& request : trains) {
        EXPECT_EQ(request.field("outCity"), "上海虹桥");
        EXPECT_EQ(request.field("arrCity"), "北京南");
        EXPECT_EQ(request.field("trainType"), "G");
        EXPECT_EQ(request.field("timeQuantum"), "18:00-24:00");
    }
    EXPECT_EQ(trains[0].field("page"), "");
    EXPECT_EQ(trains[1].field("page"), "2");
    EXPECT_EQ(trains[1].field("outDate"), trains[0].field("outDate"));
    EXPECT_EQ(trains[2].field("page"), "1");
    EXPECT_NE(trains[2].field("outDate"), trains[0].field("outDate"));
    EXPECT_EQ(trains[3].field("outDate"), trains[0].field("outDate"));
}

}  // namespace
