// The photo-examples demo script in the shell against the real application and the back-end simulator, in
// virtual time: the photo upload opens the examples, which zoom, page and close with "确定".
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/Console.h"
#include "sim/console/tests/DemoSession.h"

namespace {

class PhotoExamplesDemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(PhotoExamplesDemo, TheUploadOpensTheExamplesWhichZoomPageAndClose) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "photo-examples.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"authenFlag of 13800138000 is 1", "> tap 上传证件照片",
                                                  "=== 照片示例 ===", "> double tap Photo1.jpg", "zoom=2.5",
                                                  "> swipe left", "确定", "> tap 确定", "=== 实名认证 ===", "示例"}),
              "")
        << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
}

}  // namespace
