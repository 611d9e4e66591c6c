// Jack readers of different libraries one after another in one session, as the demo script plugs them: each is
// detected and reads its card after another library's reader was in the jack (the one switched away from gives
// the jack's audio up).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

std::string jackDemoScript(const std::string& name) { return sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, name); }

class JackReaders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(JackReaders, CorvaAndPoseeyReadersAreDetectedAfterAZentaReader) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(jackDemoScript("jack-readers.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"plugged zenta6 (type 6)", "card debit inserted in zenta6", "AlertView \"交易成功\" \"交易成功\"",
                             "unplugged zenta6", "plugged corva1 (type 1)", "card debit swiped on corva1",
                             "=== 请输入密码 ===", "AlertView \"交易成功\" \"交易成功\"", "plugged zenta4 (type 4)",
                             "unplugged zenta4", "plugged poseey (type 5)", "=== 请输入密码 ===",
                             "AlertView \"交易成功\" \"交易成功\"", "unplugged poseey", "plugged zenta6 (type 6)",
                             "zenta6  type 6  jack  ZENTA chip and stripe reader, PIN on the phone  plugged, powered, connected",
                             "> log"}), "") << out;
    EXPECT_EQ(out.find("设备连接失败"), std::string::npos) << out;

    std::vector<std::string> pays;
    for (const auto& r : session.backend->requests())
        if (r.name == "DravikCardPay") pays.push_back(r.field("posType").value_or(""));
    EXPECT_EQ(pays, (std::vector<std::string>{"ZENTA_EMV", "CORVA_DEZERO", "RINYO_SWIPE"})) << out;
}

}  // namespace
