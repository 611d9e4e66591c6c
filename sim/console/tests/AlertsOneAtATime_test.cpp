// Alerts one at a time in the application, against the back-end simulator and a radio reader, in virtual
// time: while "交易成功" is up, the reader switched off has its alert, which comes up only once the result has been
// answered, and the next pay URL (its payment ended, no charge is out) makes its order without one; one event
// brings one alert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// "title/message" of each alert on screen.
std::vector<std::string> alertsUp() {
    std::vector<std::string> out;
    for (const auto& a : ui::Application::shared()->visibleAlerts()) out.push_back(a->title() + "/" + a->message());
    return out;
}

// The card order's screen, the zf200 switched on and linked, and its read waiting for the card.
std::string zf200CardPrompt() {
    return std::string(sim::DemoSession::kCardOrderScript) + R"(power zf200 on
tap 下一步
wait for ZF200 蓝牙刷卡器
select ZF200 蓝牙刷卡器
wait for ZI200Z-B7C4E21
select ZI200Z-B7C4E21
wait for reader zf200 linked
wait for 订单
wait for backend answered
wait 3
tap 下一步
wait for 请刷卡或插卡
)";
}

TEST(AlertsOneAtATime, AlertsThatComeWhileTheResultIsUpFollowItOneByOne) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(zf200CardPrompt() + R"(swipe stripe
pin 246802
wait for 交易成功 within 90
power zf200 off
wait 2
url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=demo
wait 2
)");
    const std::string result = alertsUp().empty() ? "" : alertsUp()[0];
    EXPECT_EQ(result.rfind("交易成功/", 0), 0u) << out;
    EXPECT_EQ(alertsUp().size(), 1u) << "nothing over the result\n" << out;
    EXPECT_EQ(ui::Application::shared()->waitingAlerts().size(), 1u) << out;
    out += session.runScript("alert 确定\nwait 1\n");
    EXPECT_EQ(alertsUp(), std::vector<std::string>{"设备已断开/"}) << out;
    out += session.runScript("alert 知道了\nwait 1\n");
    EXPECT_TRUE(alertsUp().empty()) << out;
    EXPECT_NE(out.rfind("￥2.00"), std::string::npos) << "the new order is made\n" << out;
    EXPECT_EQ(out.find("\n! "), std::string::npos) << "every step acts\n" << out;
    session.finish();
    session.stop();
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u);
}

// One event, one alert: the zf200 switched off while its read waits for the card ends that read with its
// word, and the lost link says nothing more.
TEST(AlertsOneAtATime, AReaderSwitchedOffMidReadIsToldOnce) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(zf200CardPrompt() + R"(power zf200 off
wait 5
)");
    EXPECT_EQ(alertsUp(), std::vector<std::string>{"提示/设备已断开"}) << out;
    EXPECT_TRUE(ui::Application::shared()->waitingAlerts().empty()) << "one alert for one event\n" << out;
    out += session.runScript("alert 知道了\nwait 3\n");
    EXPECT_TRUE(alertsUp().empty()) << out;
    EXPECT_EQ(out.find("\n! "), std::string::npos) << "every step acts\n" << out;
    session.finish();
    session.stop();
    EXPECT_TRUE(session.requests("DravikCardPay").empty());
}

}  // namespace
