// A Corva jack reader that does not answer a card read, against the real application and the back-end
// simulator, in virtual time: the read ends with "超时，请重试" once the read's own time-out has passed (15 s
// for the swiper's swipe read, 60 s for the card readers' read with PIN pad), and once the reader answers
// again the next "下一步" reads on it, without the reader chooser and without plugging it in again.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

struct SilentCase {
    const char* reader;
    int seconds;       // the read's time-out
    const char* read;  // from "下一步" to the PIN given, on a reader that answers
};

const SilentCase kSilentCases[] = {
    {"corva1", 15,
     "tap 下一步\nwait for 请刷卡\nswipe debit\nwait for 请输入6位银行卡密码\ntype 请输入6位银行卡密码=123456\n"
     "tap 完成\n"},
    {"corva2", 60, "tap 下一步\nwait for 请刷卡\nswipe debit\npin 123456\n"},
    {"corva3", 60, "tap 下一步\nwait for 请刷卡\nswipe debit\npin 123456\n"},
};

class CorvaSilentRead : public ::testing::TestWithParam<SilentCase> {};

TEST_P(CorvaSilentRead, TheReadTimesOutWithItsWordsAndTheNextReadFindsTheReader) {
    NEEDS_VIRTUAL_TIME();
    const SilentCase& c = GetParam();
    const std::string reader = c.reader;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + "plug " + reader +
                                        "\nwait for reader " + reader + " connected\nreader silent\ntap 下一步\n");
    // Nothing ends the read before its time-out.
    const std::string waiting = session.runScript("wait " + std::to_string(c.seconds - 2) + "\n");
    out += waiting;
    EXPECT_EQ(waiting.find("超时"), std::string::npos) << waiting;
    out += session.runScript("wait for 超时，请重试 within 10\nalert 知道了\nreader normal\n");
    out += session.runScript(std::string(c.read) + "wait for 交易成功 within 30\nalert 确定\nreaders\n");
    session.finish();
    session.stop();
    const std::string connected = reader + "  type ";
    EXPECT_EQ(sim::DemoSession::missingStep(out, {"> reader silent", "AlertView \"提示\" \"超时，请重试\"",
                                                  "> reader normal", "AlertView \"交易成功\"", "> readers",
                                                  connected.c_str(), "connected"}),
              "")
        << out;
    EXPECT_EQ(out.find("\n! "), std::string::npos) << "every step acts:\n" << out;
    EXPECT_EQ(out.find("请选择设备类型"), std::string::npos) << "no reader chooser:\n" << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(JackReaders, CorvaSilentRead, ::testing::ValuesIn(kSilentCases),
                         [](const auto& info) { return std::string(info.param.reader); });

}  // namespace
