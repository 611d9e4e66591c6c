// How long each radio reader keeps "请刷卡或插卡" up when no card comes, as the README gives it, against the
// real application and the back-end simulator, in virtual time: from the prompt to the word that ends the read;
// and how long the zf200's read takes to end once a fault meets it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

namespace {

struct CardWait {
    const char* reader;
    const char* row;
    const char* name;
    const char* start;  // from the order screen up to the prompt
    double seconds;     // from the prompt to the word; 0: none comes while no card does
    const char* said;   // what the README says of it, after the reader's name
};

const CardWait kCardWaits[] = {
    {"corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01", "tap 下一步\n", 30, "30 s"},
    {"zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21", "tap 下一步\n", 0, "until a card comes"},
    {"v50", "V50 蓝牙刷卡器", "V50-0001", "tap 下一步\n", 61, "61 s"},
    {"m360", "ZENTA M360 蓝牙刷卡器", "M360 0001", "tap 下一步\nwait for reader m360 amount\nconfirm yes\n", 31.5, "31.5 s"},
    {"m188", "ZENTA M188 蓝牙刷卡器", "M188 0001", "tap 下一步\n", 31.5, "31.5 s"},
    {"m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001", "tap 下一步\nwait for reader m361 amount\nconfirm yes\n", 31.5, "31.5 s"},
};

class RadioReaderCardWait : public ::testing::TestWithParam<CardWait> {};

TEST_P(RadioReaderCardWait, ThePromptStaysAsLongAsTheReadmeSays) {
    NEEDS_VIRTUAL_TIME();
    const CardWait& w = GetParam();
    std::ifstream file(std::string(POS_SIM_CONSOLE_DIR) + "/../../README.md");
    std::stringstream readme;
    readme << file.rdbuf();
    // The README's commands in full are in the console's reference beside it.
    std::ifstream reference(std::string(POS_SIM_CONSOLE_DIR) + "/../../docs/console.md");
    readme << reference.rdbuf();
    const std::string said = "`" + std::string(w.reader) + "` " + w.said;
    EXPECT_NE(readme.str().find(said), std::string::npos) << "the README says " << said;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    const std::string link = std::string("power ") + w.reader + " on\ntap 下一步\nwait for " + w.row + "\nselect " + w.row +
                             "\nwait for " + w.name + "\nselect " + w.name + "\nwait for reader " + w.reader +
                             " linked\nwait for 订单\nwait for backend answered\nwait 3\n";
    const std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + link + w.start +
                                              "wait for 请刷卡或插卡\n");
    const auto prompt = fnd::Clock::now();
    const bool ended = driver.waitUntil([] { return !ui::Application::shared()->visibleAlerts().empty(); }, 150.0);
    const double took = std::chrono::duration<double>(fnd::Clock::now() - prompt).count();
    session.finish();
    session.stop();
    if (w.seconds == 0) {
        EXPECT_FALSE(ended) << "a word " << took << " s after the prompt\n" << out;
        return;
    }
    EXPECT_TRUE(ended) << out;
    EXPECT_NEAR(took, w.seconds, 0.5) << out;
}

INSTANTIATE_TEST_SUITE_P(RadioReaders, RadioReaderCardWait, ::testing::ValuesIn(kCardWaits),
                         [](const ::testing::TestParamInfo<CardWait>& info) { return std::string(info.param.reader); });

// A fault that meets the zf200's read as the card is asked for: each of the read's commands waits for its reply
// in vain (the display's two 3 s each, the card wait 15 s and a second, the stop after it 3 s), and the word comes
// 25 s after the fault.
class Zf200FaultyCardWait : public ::testing::TestWithParam<const char*> {};

TEST_P(Zf200FaultyCardWait, TheWordComesOnceEachCommandHasWaitedInVain) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    const std::string out = session.runScript(
        std::string(sim::DemoSession::kCardOrderScript) +
        "power zf200 on\ntap 下一步\nwait for ZF200 蓝牙刷卡器\nselect ZF200 蓝牙刷卡器\nwait for ZI200Z-B7C4E21\n"
        "select ZI200Z-B7C4E21\nwait for reader zf200 linked\nwait for 订单\nwait for backend answered\nwait 3\n"
        "tap 下一步\nwait for 请刷卡或插卡\nreader " + GetParam() + "\n");
    const auto faulted = fnd::Clock::now();
    const bool ended = driver.waitUntil([] { return !ui::Application::shared()->visibleAlerts().empty(); }, 60.0);
    const double took = std::chrono::duration<double>(fnd::Clock::now() - faulted).count();
    const auto alerts = ui::Application::shared()->visibleAlerts();
    const std::string word = alerts.empty() ? std::string() : alerts.front()->message();
    session.finish();
    session.stop();
    ASSERT_TRUE(ended) << out;
    EXPECT_EQ(word, "蓝牙数据错误-1");
    EXPECT_NEAR(took, 25, 0.5) << out;
}

INSTANTIATE_TEST_SUITE_P(Faults, Zf200FaultyCardWait, ::testing::Values("silent", "garble", "drop"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
