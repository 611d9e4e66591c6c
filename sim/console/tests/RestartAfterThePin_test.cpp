// The application closed and started again on the same phone as soon as the charge of a card read went out (its
// answer held back), in the shell against the real application and the back-end simulator, in virtual time: once
// the payer has logged in again, the phone tells what became of the order ("上一笔订单未支付" with its amount),
// whichever reader read the card and wherever its PIN was typed (the phone's PIN screen, or the reader's pad, whose
// card data and PIN block reach the phone a moment after the PIN).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace restart_after_the_pin {

using sim::shown;

// A reader and its read up to the PIN typed; the person closes the application once the charge is out.
struct Read {
    const char* name;
    const char* connect;
    const char* read;
};

const Read kReads[] = {
    {"corva1", "plug corva1\nwait for reader corva1 connected\n",
     "tap 下一步\nwait for 请刷卡\nswipe debit\nwait for 请输入6位银行卡密码\ntype 请输入6位银行卡密码=123456\ntap 完成\n"},
    {"m188", DEMO_RADIO_LINKED("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"),
     "tap 下一步\nwait for 请刷卡或插卡\ninsert debit\nwait for 请输入6位银行卡密码 within 30\n"
     "type 请输入6位银行卡密码=123456\ntap 完成\n"},
    {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"),
     "tap 下一步\nwait for 请刷卡或插卡\ninsert debit\nwait for reader corvabt pin within 20\npin 123456\n"},
};

void PrintTo(const Read& r, std::ostream* os) { *os << r.name; }

std::string readName(const ::testing::TestParamInfo<Read>& info) { return info.param.name; }

class RestartAfterThePin : public ::testing::TestWithParam<Read> {};

TEST_P(RestartAfterThePin, TellsTheOrderUnpaidAfterTheLogin) {
    NEEDS_VIRTUAL_TIME();
    const Read& r = GetParam();
    const std::string kept = fnd::Sandbox::tmp() + "/backend";
    std::filesystem::create_directories(kept);
    std::string out;
    {
        sim::DemoSession session;
        ASSERT_TRUE(session.start(kept));
        session.launch();
        out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + "backend hang\n" + r.read +
                                "wait for backend hung within 30\n");
        // The person closes the application, as the shell's `restart` does, and opens it again.
        session.finish();
        session.stop();
    }
    fnd::UserDefaults::standard().synchronize();
    fnd::World::endTestWorld();
    fnd::UserDefaults::resetStandard();
    fnd::World::beginTestWorld();
    sim::DemoSession session;
    ASSERT_TRUE(session.start(kept));
    session.launch();
    ui::Driver driver;
    out += session.runScript("wait for 登录\nlogin\nwait for 应用中心\n");
    EXPECT_TRUE(driver.waitUntil([] { return !ui::Application::shared()->visibleAlerts().empty(); }, 60)) << out;
    EXPECT_NE(shown().find("上一笔订单未支付"), std::string::npos) << shown() << out;
    EXPECT_NE(shown().find("金额：1.00元"), std::string::npos) << shown();
    session.finish();
    session.stop();
}

INSTANTIATE_TEST_SUITE_P(Readers, RestartAfterThePin, ::testing::ValuesIn(kReads), readName);

}  // namespace restart_after_the_pin
