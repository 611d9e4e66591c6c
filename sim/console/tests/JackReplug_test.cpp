// The Corva swiper pulled out and plugged in again after a read that went wrong, as a new user would do it: the
// application finds it again at once, says nothing more of the read that ended, and the next "下一步" reads on
// it rather than opening the reader chooser.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// The order screen of a 1.00-yuan order paid by card, corva1 plugged in and found.
const std::string kOrderOnCorva = std::string(sim::DemoSession::kCardOrderScript) + R"(plug corva1
wait for reader corva1 connected
)";

// Plugged in again, corva1 is found and the card it reads pays.
const char* const kReplugAndPay = R"(plug corva1
wait for reader corva1 connected within 10
swipe debit
tap 下一步
wait for 请输入6位银行卡密码
type 请输入6位银行卡密码=123456
tap 完成
wait for 交易成功
alert 确定
)";

struct ReplugCase {
    const char* what;
    const char* read;   // the read that ends badly; it ends with corva1 pulled out
    const char* ended;  // what the phone shows of its end
};

const ReplugCase kReplugCases[] = {
    // Pulled out while the card it read is on its way to the phone: the reply is cut in the middle.
    {"pulled out mid-reply",
     "tap 下一步\nwait for 请刷卡\nswipe debit\nwait 0.3\nunplug\nwait for reader corva1 unplugged\nwait for 设备已拔出\n"
     "alert 知道了\n",
     "设备已拔出"},
    {"silent",
     "reader silent\nswipe debit\ntap 下一步\nwait for 超时，请重试 within 40\nalert 知道了\nreader normal\nunplug\n"
     "wait for reader corva1 unplugged\n",
     "超时，请重试"},
    {"garbled",
     "reader garble\nswipe debit\ntap 下一步\nwait for 数据格式错误\nalert 知道了\nreader normal\nunplug\n"
     "wait for reader corva1 unplugged\n",
     "数据格式错误"},
};

// Each case in a sandbox of its own, as at a first start.
class JackReplug : public ::testing::TestWithParam<ReplugCase> {};

TEST_P(JackReplug, TheSwiperIsFoundAgainAfterAReadThatWentWrong) {
    NEEDS_VIRTUAL_TIME();
    const ReplugCase& c = GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(kOrderOnCorva + c.read + kReplugAndPay);
    EXPECT_EQ(sim::DemoSession::missingStep(out, {"plugged corva1 (type 1)", c.ended, "> plug corva1",
                                                  "=== 请输入密码 ===", "AlertView \"交易成功\""}),
              "")
        << out;
    // A read that ended on its own is not cancelled again when the swiper is pulled out.
    if (std::string(c.ended) != "已取消") {
        EXPECT_EQ(out.find("\"已取消\""), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("! "), std::string::npos) << "every step acts:\n" << out;
    EXPECT_EQ(out.find("请选择设备类型"), std::string::npos) << "no reader chooser:\n" << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u);
    session.stop();
}

INSTANTIATE_TEST_SUITE_P(Reads, JackReplug, ::testing::ValuesIn(kReplugCases));

}  // namespace
