// Jack readers of different libraries one after another in one session, as the demo script plugs them: each is
// detected and reads its card after another library's reader was in the jack (the one switched away from gives
// the jack's audio up).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

std::string jackDemoScript(const std::string& name) { return sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, name); }

class JackReaders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(JackReaders, CorvaAndPoseeyReadersAreDetectedAfterAZentaReader) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(jackDemoScript("jack-readers.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"plugged zenta6 (type 6)", "card debit inserted in zenta6", "AlertView \"交易成功\" \"交易成功\"",
                             "unplugged zenta6", "plugged corva1 (type 1)", "card debit swiped on corva1",
                             "=== 请输入密码 ===", "AlertView \"交易成功\" \"交易成功\"", "plugged zenta4 (type 4)",
                             "unplugged zenta4", "plugged poseey (type 5)", "=== 请输入密码 ===",
                             "AlertView \"交易成功\" \"交易成功\"", "unplugged poseey", "plugged zenta6 (type 6)",
                             "zenta6  type 6  jack  ZENTA chip and stripe reader, PIN on the phone  plugged, powered, connected",
                             "> log"}), "") << out;
    EXPECT_EQ(out.find("设备连接失败"), std::string::npos) << out;

    std::vector<std::string> pays;
    for (const auto& r : session.backend->requests())
        if (r.name == "DravikCardPay") pays.push_back(r.field("posType").value_or(""));
    EXPECT_EQ(pays, (std::vector<std::string>{"ZENTA_EMV", "CORVA_DEZERO", "RINYO_SWIPE"})) << out;
}

// The order screen of a 1.00-yuan order paid by card, corva1 in the jack and found.
const char* const kSwiperOrder = R"(swipe left
swipe left
swipe left
tap guide3.jpg
wait for 登录
login
wait for 应用中心
url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=demo
wait for 支付方式
wait for backend answered
select 支付方式
pick 刷卡支付
tap 完成
plug corva1
wait for reader corva1 connected
)";

// corva1, pulled out, is plugged in again, found, and pays.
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

struct EndedReadReplugCase {
    const char* what;
    const char* read;   // the read that ends badly, corva1 in the jack and found; it ends pulled out
    const char* ended;  // what the phone shows of its end
};

const EndedReadReplugCase kJackReplugCases[] = {
    {"pulled out while the card's reply comes",
     "tap 下一步\nwait for 请刷卡\nswipe debit\nunplug\nwait for 已取消\nalert 知道了\n", "已取消"},
    {"silent", "reader silent\nswipe debit\ntap 下一步\nwait for 超时，请重试 within 40\nalert 知道了\nreader normal\nunplug\n",
     "超时，请重试"},
    {"garbled", "reader garble\nswipe debit\ntap 下一步\nwait for 数据格式错误\nalert 知道了\nreader normal\nunplug\n",
     "数据格式错误"},
};

class EndedReadReplug : public ::testing::TestWithParam<EndedReadReplugCase> {};

// However a read on the swiper ended (failed, timed out, pulled out while the card's reply came), the swiper
// plugged in again is found at once, nothing more is said of the read that ended, and the next "下一步" reads
// on it.
TEST_P(EndedReadReplug, TheSwiperIsFoundAgainAfterAFailedOrCancelledRead) {
    NEEDS_VIRTUAL_TIME();
    const EndedReadReplugCase& c = GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(std::string(kSwiperOrder) + c.read + kReplugAndPay);
    session.stop();
    EXPECT_EQ(sim::DemoSession::missingStep(out, {"plugged corva1 (type 1)", c.ended, "> plug corva1",
                                                  "=== 请输入密码 ===", "AlertView \"交易成功\""}),
              "")
        << out;
    // A read that ended is not cancelled again when the swiper is pulled out.
    if (std::string(c.ended) != "已取消") {
        EXPECT_EQ(out.find("\"已取消\""), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("! "), std::string::npos) << "every step acts: " << out;
    EXPECT_EQ(out.find("请选择设备类型"), std::string::npos) << "no reader chooser: " << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Reads, EndedReadReplug, ::testing::ValuesIn(kJackReplugCases));

}  // namespace
