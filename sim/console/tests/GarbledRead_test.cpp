// The garbled-read demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: a garbled reply on the Corva swiper fails the read at once and leaves the
// swiper linked, so the next "下一步" reads on it.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

TEST(GarbledRead, AGarbledReplyIsAFailedReadAndTheSwiperStaysLinked) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "garbled-read.txt"));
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

}  // namespace
