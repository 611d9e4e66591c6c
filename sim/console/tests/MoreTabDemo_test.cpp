// The More-tab demo script in the shell against the real application and the back-end simulator, in
// virtual time: a share by text message, the contact page, the hotline, the official account's page and
// the feedback page.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComposeViewControllers.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Pasteboard.h"
#include "sim/console/Console.h"
#include "sim/console/tests/DemoSession.h"
#include "sim/web/SimulatedSites.h"

namespace {

class MoreTabDemo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.start());
        // The pages on the simulated partner sites.
        sites = sim::SimulatedSites::install();
    }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
    std::shared_ptr<sim::SimulatedSites> sites;
};

TEST_F(MoreTabDemo, TheDemoScriptSharesByTextMessageAndVisitsTheMorePages) {
    NEEDS_VIRTUAL_TIME();
    const size_t album = ui::ImagePickerSimulator::pictures(ui::ImagePickerSourceType::SavedPhotosAlbum).size();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "more-tab.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"> tap 更多", "分享给好友", "> alert 短信", "新信息",
                                                  "我正在使用瓦尔支付移动支付", "> select 联系我们", "联系我们",
                                                  "> select 招商热线", "AlertView \"400-820-0003\"", "> alert 取消",
                                                  "> tap 复制", "公众号复制成功", "> alert 保存到相册", "保存图片成功",
                                                  "> select 用户反馈", "用户反馈", "> log"}),
              "")
        << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << out;
    const auto messages = ui::ComposerSimulator::sentMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].recipients.empty());
    EXPECT_NE(messages[0].body.find("下载地址：https://agent.varnel.example/download"), std::string::npos)
        << messages[0].body;
    EXPECT_EQ(ui::Pasteboard::general()->string(), "varnelpay");
    EXPECT_EQ(ui::ImagePickerSimulator::pictures(ui::ImagePickerSourceType::SavedPhotosAlbum).size(), album + 1);
    const auto& opened = ui::Application::shared()->openedURLs();
    // The agent's business hotline, handed to the system, which asks before it dials.
    EXPECT_NE(std::find(opened.begin(), opened.end(), "telprompt:400-820-0003"), opened.end());
}

}  // namespace
