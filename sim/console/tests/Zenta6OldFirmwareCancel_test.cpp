// The zenta6 on its older firmware, its read cancelled on the phone once the chip card is in (in the instant it
// goes in, while the reader starts the card's transaction, while the phone asks for the PIN), in the shell against
// the real application and the back-end simulator, in virtual time: the card left in the reader served the
// cancelled read and is not read again as it sits there. The read started again asks for the card; inserted again,
// it pays the order once.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace zenta6_old_firmware_cancel {

constexpr const char* kPinScreen = "请输入6位银行卡密码";
constexpr const char* kPrompt = "请刷卡或插卡";

bool alertUp() { return !ui::Application::shared()->visibleAlerts().empty(); }

TEST(Zenta6OldFirmwareCancel, TheCardLeftInIsNotReadAgainTheReadStartedAgainAsksForIt) {
    NEEDS_VIRTUAL_TIME();
    // Between the card going in and 取消: none (one instant), the reader starting the card's transaction, and the
    // phone's PIN screen up.
    for (const char* before : {"", "wait 0.3\n", "wait 0.6\n", "wait for 请输入6位银行卡密码 within 20\n"}) {
        SCOPED_TRACE(before);
        fnd::testing::endTest();
        fnd::testing::beginTest("Zenta6OldFirmwareCancel", "TheCardLeftInIsNotReadAgainTheReadStartedAgainAsksForIt");
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        session.launch();
        ui::Driver driver;
        std::string out = session.runScript(sim::DemoSession::kCardOrderScript +
                                            "firmware zenta6 old\nplug zenta6\nwait for reader zenta6 connected\n"
                                            "tap 下一步\nwait for 请刷卡或插卡 within 20\ninsert debit\n" +
                                            before + "tap 取消\nwait for 已取消 within 10\nalert 知道了\n");
        out += session.runScript("select 支付方式\npick 刷卡支付\ntap 完成\ntap 下一步\nwait for " + std::string(kPrompt) +
                                 " within 20\nwait 3\n");
        EXPECT_TRUE(driver.shows(kPrompt)) << driver.screenText() << out;
        EXPECT_EQ(driver.screenText().find(kPinScreen), std::string::npos) << driver.screenText() << out;
        EXPECT_FALSE(alertUp()) << out;
        EXPECT_TRUE(session.requests("DravikCardPay").empty()) << out;

        out += session.runScript("insert debit\nwait for " + std::string(kPinScreen) + " within 20\ntype " + kPinScreen +
                                 "=123456\ntap 完成\nwait for 交易成功 within 70\nwait for backend answered\n");
        session.finish();
        session.stop();
        EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
        const auto pays = session.requests("DravikCardPay");
        ASSERT_EQ(pays.size(), 1u) << out;
        EXPECT_EQ(pays[0].field("orderAmt"), "100");
    }
}

}  // namespace zenta6_old_firmware_cancel
