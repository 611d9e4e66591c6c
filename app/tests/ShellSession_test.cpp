// A person's session in the simulator shell from the first launch: the guide, the login, a segment, a tile
// and back, and the other tabs.
#include <gtest/gtest.h>

#include <sstream>

#include "app/AppClasses.h"
#include "app/tests/BackendWorld.h"
#include "payment/PaymentClasses.h"
#include "platform/ui/Shell.h"

namespace {

class ShellSession : public BackendWorld {};

// The screen printed after the command that starts with `command`.
std::string screenAfter(const std::string& output, const std::string& command) {
    // The line break in the search text makes the whole command match, so "wait 1" would not find
    // "wait 10". For a command given several times only the first one is found: "swipe left" means
    // the first of the four swipes, "wait 1" the wait after the guide.
    const size_t start = output.find("> " + command + "\n");
    // A command that was never echoed gives an empty text, in which the searches below find
    // nothing and so fail.
    if (start == std::string::npos) return {};
    // The next prompt ends the screen. The last command of the script has none after it, and its
    // screen runs to the end of the output.
    const size_t end = output.find("\n> ", start + 1);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST_F(ShellSession, GuideLoginSegmentTileAndBack) {
    sim::SimulatedUser user;
    user.mobileNo = "13800138000";
    user.password = "720849";
    // The account has to exist before the script types the same number and password into the
    // login.
    backend->addUser(user);
    registerAppClasses();
    registerPaymentClasses();
    ui::Application::shared()->setDelegate(app);
    ASSERT_TRUE(ui::Application::shared()->launch());

    std::istringstream script(
        "swipe left\n"
        "swipe left\n"
        "swipe left\n"
        "swipe left\n"
        "tap guide2.jpg\n"
        "tap guide3.jpg\n"
        "wait 1\n"
        "type 手机号=13800138000\n"
        "type 密码=720849\n"
        "tap 登录\n"
        "wait 2\n"
        "tap 生活\n"
        "wait 1\n"
        "tap 交通罚款\n"
        "tap 便民\n"
        "wait 1\n"
        "tap 用户须知\n"
        "back\n"
        "tap 更多\n");
    std::ostringstream out;
    ui::Shell(script, out).run();
    const std::string text = out.str();

    EXPECT_NE(screenAfter(text, "swipe left").find("GuidePage \"guide3.jpg\""), std::string::npos) << text;
    EXPECT_NE(screenAfter(text, "tap guide2.jpg").find("! nothing reacts"), std::string::npos);
    const std::string tabs = screenAfter(text, "tap guide3.jpg");
    EXPECT_NE(tabs.find("TabBar \"应用中心\" \"个人中心\" \"更多\" [应用中心*]"), std::string::npos) << tabs;
    EXPECT_NE(tabs.find("ZkButton \"便民\" selected"), std::string::npos) << tabs;
    EXPECT_NE(screenAfter(text, "wait 1").find("=== 登录 ==="), std::string::npos);
    const std::string home = screenAfter(text, "wait 2");
    EXPECT_NE(home.find("=== 应用中心 ==="), std::string::npos) << home;
    EXPECT_NE(home.find("\"手机充值\""), std::string::npos) << home;
    EXPECT_NE(text.find("\"水电煤缴费\""), std::string::npos);
    // A screen of a module this program does not register is not available yet.
    EXPECT_NE(screenAfter(text, "tap 交通罚款").find("ProgressHUD \"即将推出\""), std::string::npos);
    EXPECT_NE(screenAfter(text, "tap 用户须知").find("=== 用户须知 ==="), std::string::npos);
    EXPECT_NE(screenAfter(text, "back").find("=== 应用中心 ==="), std::string::npos);
    EXPECT_NE(screenAfter(text, "tap 更多").find("=== 更多 ==="), std::string::npos);
    // A closing check over the whole session: a step whose target was not on the screen would
    // leave this message even where no expectation above looks at that step.
    EXPECT_EQ(text.find("! no visible view"), std::string::npos) << text;
}

}  // namespace
