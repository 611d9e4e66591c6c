// The console's reader faults on a Bluetooth reader, against the real application and the back-end simulator,
// in virtual time: the zf200's replies stay away, come garbled or come cut short on its link; each read ends
// with the reader's error, the reader stays linked, and once it answers normally again the next read pays.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// The demo account logs in, an order of 1.00 yuan is on the order screen with card payment chosen, and the
// zf200 is switched on and linked from the reader chooser and the scan window.
const std::string kOrderOnZf200 = std::string(sim::DemoSession::kCardOrderScript) + R"(plug zf200
tap 下一步
wait for ZF200 蓝牙刷卡器
select ZF200 蓝牙刷卡器
wait for ZI200Z-B7C4E21
select ZI200Z-B7C4E21
wait for reader zf200 linked
wait for 下一步
)";

// Runs the fault on the linked zf200, then the read after `reader normal`; checks what the person saw.
void faultThenPay(const std::string& fault) {
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(kOrderOnZf200 + "reader " + fault + R"(
swipe stripe
tap 下一步
wait for 知道了 within 120
alert 知道了
readers
reader normal
swipe stripe
tap 下一步
wait for 请刷卡或插卡
pin 246802
wait for 交易成功 within 60
alert 确定
)");
    session.stop();
    const std::string command = "> reader " + fault, answer = "reader " + fault + " (zf200)";
    ASSERT_EQ(sim::DemoSession::missingStep(out, {command.c_str(), answer.c_str(), "AlertView \"提示\" \"选择密钥错误: -1-1\"",
                                                  "zf200  type 23  radio", "on, linked", "> reader normal",
                                                  "AlertView \"交易成功\""}),
              "")
        << out;
    EXPECT_EQ(out.find("! "), std::string::npos) << "every step acts:\n" << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << "only the read after the fault pays";
}

TEST(RadioReaderFaults, AGarbledReplyEndsTheReadAndTheReaderPaysOnceNormal) {
    NEEDS_VIRTUAL_TIME();
    faultThenPay("garble");
}

TEST(RadioReaderFaults, AReplyCutShortEndsTheReadAndTheReaderPaysOnceNormal) {
    NEEDS_VIRTUAL_TIME();
    faultThenPay("drop");
}

TEST(RadioReaderFaults, ASilentReaderEndsTheReadAndPaysOnceNormal) {
    NEEDS_VIRTUAL_TIME();
    faultThenPay("silent");
}

}  // namespace
