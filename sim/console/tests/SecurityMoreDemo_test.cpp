// The security-centre demo script in the shell against the real application and the back-end simulator, in
// virtual time: a code for the password change and senior certification with a card read on the reader.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/Console.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class SecurityMoreDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }


    sim::DemoSession session;
};

TEST_F(SecurityMoreDemo, TheDemoScriptSendsACodeAndAppliesForSeniorCertification) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "security-more.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> select 安全中心", "安全中心", "高级认证", "> tap 获取短信验证码", "请等待短信",
                             "> select 高级认证", "plugged corva1", "999901******0011", "提交成功", "> log"}), "") << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
    const auto codes = session.requests("GetMobileMac");
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].field("appType"), "UserUpdatePwd");
    const auto applications = session.requests("VipCertificat");
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].field("cardIdx"), "9999010000000011");
    EXPECT_EQ(session.backend->user("13800138000")->vipCert, "1");
}

}  // namespace
