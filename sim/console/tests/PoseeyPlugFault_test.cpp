// The Poseey swiper takes a fault (it stops answering, its card frames fail their check, its card data come
// empty) only as it is plugged. Pulled out and plugged in again faulty, with 下一步 pressed in the same instant
// as the plug (while the phone is still finding the reader) or a few seconds later, the read ends with the
// reader's word within its detection and its read, and pays nothing; once the reader is right again and
// plugged in anew, the next read pays once.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace poseey_plug_fault {

using sim::shown;
using sim::alertUp;

constexpr const char* kPinScreen = "请输入6位银行卡密码";
// Its detection gives up after 6 s and its swipe read after 30 s; a few seconds for the jack.
constexpr double kBound = 45;

struct Case {
    const char* fault;
    double tapAfter;   // seconds between the plug and 下一步
    const char* word;  // what the read ends with
};

const Case kCases[] = {
    {"silent", 0, "超时，请重试"},      {"silent", 3, "超时，请重试"},
    {"garble", 0, "刷卡失败，请重试！"}, {"garble", 3, "刷卡失败，请重试！"},
    {"drop", 0, "刷卡失败，请重试！"},   {"drop", 3, "刷卡失败，请重试！"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.fault << " 下一步 " << c.tapAfter << " s after the plug"; }

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.fault) + (info.param.tapAfter > 0 ? "Later" : "AtOnce");
}

class PoseeyPlugFault : public ::testing::TestWithParam<Case> {};

TEST_P(PoseeyPlugFault, TheReadEndsWithAWordAndTheNextPlugPays) {
    NEEDS_VIRTUAL_TIME();
    const Case& c = GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) +
                                        "plug poseey debit\nwait for reader poseey connected\nreader " + c.fault +
                                        "\nunplug\nwait for reader poseey unplugged\nplug poseey debit\n");
    const fnd::TimePoint plugged = fnd::Clock::now();
    if (c.tapAfter > 0) out += session.runScript("wait " + std::to_string(int(c.tapAfter)) + "\n");
    out += session.runScript("tap 下一步\n");
    // The PIN is typed should its screen come up; the read must end with a word either way.
    const auto left = [&] { return kBound - std::chrono::duration<double>(fnd::Clock::now() - plugged).count(); };
    (void)driver.waitUntil([&] { return alertUp() || driver.shows(kPinScreen); }, left());
    if (!alertUp() && driver.shows(kPinScreen))
        out += session.runScript(std::string("type ") + kPinScreen + "=123456\ntap 完成\n");
    const bool inTime = left() > 0 && driver.waitUntil(alertUp, left());
    const double took = std::chrono::duration<double>(fnd::Clock::now() - plugged).count();
    const std::string word = shown();
    EXPECT_TRUE(inTime) << "no word " << took << " s after the plug; the screen:\n" << driver.screenText() << "\n" << out;
    EXPECT_NE(word.find(c.word), std::string::npos) << word << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 0u) << out;

    // Right again and plugged in anew, the reader's next read pays once.
    out += session.runScript(R"(alert 知道了
reader normal
unplug
wait for reader poseey unplugged
plug poseey debit
wait for reader poseey connected
tap 下一步
wait for 请输入6位银行卡密码
type 请输入6位银行卡密码=123456
tap 完成
wait for 交易成功
alert 确定
)");
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("! "), std::string::npos) << "every step acts:\n" << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << out;
}

INSTANTIATE_TEST_SUITE_P(Faults, PoseeyPlugFault, ::testing::ValuesIn(kCases), caseName);

}  // namespace
