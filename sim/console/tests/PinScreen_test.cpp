// The pin-screen demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: letters typed into the phone's PIN field bring one alert, and the swiper pulled
// out while the PIN screen is up ends the read and closes the screen.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {


TEST(PinScreen, LettersBringOneAlertAndPullingTheSwiperOutClosesTheScreen) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "pin-screen.txt"));
    session.stop();
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"card debit swiped on corva1", "=== 请输入密码 ===",
                                                  "> type 请输入6位银行卡密码=abc", "禁止输入非法字符", "> alert 知道了",
                                                  "> show", "> unplug", "unplugged corva1", "AlertView \"提示\" \"设备已拔出\"",
                                                  "> plug corva1", "=== 请输入密码 ===", "AlertView \"交易成功\""}),
              "")
        << out;
    EXPECT_EQ(out.find("! "), std::string::npos) << "every step acts";
    // Three letters, one alert (on the screen the typing left); once it is dismissed, none is left.
    const size_t typed = out.find("> type 请输入6位银行卡密码=abc"), next = out.find("\n> ", typed);
    const size_t dismissed = out.find("> alert 知道了", typed), shown = out.find("> show", dismissed);
    EXPECT_EQ(sim::DemoSession::occurrences(out.substr(typed, next - typed), "AlertView"), 1u);
    EXPECT_EQ(out.substr(dismissed, shown - dismissed).find("AlertView"), std::string::npos);
    // Pulled out, the swiper's read ends and the PIN screen is gone: the order screen is on top again.
    const size_t unplugged = out.find("> unplug");
    const std::string after = out.substr(unplugged, out.find("> alert 知道了", unplugged) - unplugged);
    EXPECT_EQ(after.find("=== 请输入密码 ==="), std::string::npos) << after;
    EXPECT_NE(after.find("=== 订单 ==="), std::string::npos) << after;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u);
}

}  // namespace
