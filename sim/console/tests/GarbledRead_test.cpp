// The garbled-read demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: a garbled reply on the Corva swiper fails the read at once and leaves the
// swiper linked, so the next "下一步" reads on it.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

void expectTheNextReadPays(const std::string& script) {
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(script);
    session.stop();
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"plugged corva1 (type 1)", "> reader garble", "> wait for 数据格式错误 within 5",
                                                  "AlertView \"提示\" \"数据格式错误\"", "> readers",
                                                  "corva1  type 1  jack  Corva swiper, PIN on the phone  plugged, powered, connected",
                                                  "> reader normal", "=== 请输入密码 ===", "AlertView \"交易成功\""}),
              "")
        << out;
    EXPECT_EQ(out.find("! "), std::string::npos) << "every step acts";
    EXPECT_EQ(out.find("超时"), std::string::npos) << "no time-out";
    EXPECT_EQ(out.find("请选择设备类型"), std::string::npos) << "no reader chooser";
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u);
}

// The demo as written, and with the garbled read's alert dismissed later, as by a slower hand or on a busy
// machine: nothing the reader had to send for the failed read is still on the wire when the next read starts
// (a card swiped for it would be, a second and a half after it, and its tail would garble the next read).
// Each in a world of its own.
class GarbledRead : public ::testing::TestWithParam<const char*> {};

TEST_P(GarbledRead, AGarbledReplyIsAFailedReadAndTheSwiperStaysLinked) {
    NEEDS_VIRTUAL_TIME();
    std::string script = sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "garbled-read.txt");
    const auto dismissed = script.find("alert 知道了\n");
    ASSERT_NE(dismissed, std::string::npos);
    script.insert(dismissed, GetParam());
    expectTheNextReadPays(script);
}

INSTANTIATE_TEST_SUITE_P(NextReadAfter, GarbledRead, ::testing::Values("", "wait 0.5\n", "wait 1\n", "wait 1.5\n", "wait 2\n", "wait 3\n"),
                         [](const auto& info) { return std::string("Pause") + std::to_string(info.index); });

// A card swiped after the garbled read, before the next "下一步", is the failed read's: the reader still waits
// for it, and sends it while the phone is not listening. The next read's capture begins while that reply is
// still on the line; its tail is no reply to the next read's command and does not fail it: the next read
// waits for its own card, and pays with it.
TEST(GarbledReadLateReply, TheTailOfTheFailedReadsCardDoesNotFailTheNextRead) {
    NEEDS_VIRTUAL_TIME();
    std::string script = sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "garbled-read.txt");
    const std::string next = "reader normal\ntap 下一步\n";
    const auto at = script.find(next);
    ASSERT_NE(at, std::string::npos);
    // The card goes out 0.25 s after the swipe and lasts nearly a second: half a second later it is midway.
    script.replace(at, next.size(), "reader normal\nswipe debit\nwait 0.5\ntap 下一步\n");
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(script);
    session.stop();
    const auto nextRead = out.find("> tap 下一步", out.find("> reader normal"));
    ASSERT_NE(nextRead, std::string::npos) << out;
    EXPECT_EQ(out.find("数据格式错误", nextRead), std::string::npos) << out.substr(nextRead);
    EXPECT_EQ(sim::DemoSession::missingStep(out.substr(nextRead), {"请刷卡", "> swipe debit", "=== 请输入密码 ===",
                                                                   "AlertView \"交易成功\""}),
              "")
        << out.substr(nextRead);
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u);
}

}  // namespace
