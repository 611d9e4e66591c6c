// The Corva swiper pulled out and plugged in again after a read that went wrong, as a new user would do it: the
// application finds it again, and the next "下一步" reads on it rather than opening the reader chooser.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// The first-run guide, the demo account's login and an order of 1.00 yuan on the order screen with card
// payment chosen, corva1 plugged in and found.
const std::string kOrderOnCorva = R"(swipe left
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

// Plugged in again, corva1 is found and the card it reads pays.
const std::string kReplugAndPay = R"(plug corva1
wait for reader corva1 connected
swipe debit
tap 下一步
wait for 请输入6位银行卡密码
type 请输入6位银行卡密码=123456
tap 完成
wait for 交易成功
alert 确定
)";

class JackReplug : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    // The script's transcript; every step must act and the card read after the re-plug must pay.
    void expectPaidAfterReplug(const std::string& out) {
        EXPECT_EQ(out.find("! "), std::string::npos) << "every step acts:\n" << out;
        EXPECT_EQ(out.find("请选择设备类型"), std::string::npos) << "no reader chooser:\n" << out;
        EXPECT_NE(out.find("AlertView \"交易成功\""), std::string::npos) << out;
        EXPECT_EQ(session.requests("DravikCardPay").size(), 1u);
    }

    sim::DemoSession session;
};

// The swiper stays silent: the read times out, and the swiper pulled out and plugged in again is found.
TEST_F(JackReplug, TheSwiperIsFoundAgainAfterASilentRead) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(kOrderOnCorva + R"(reader silent
swipe debit
tap 下一步
wait for 超时，请重试 within 40
alert 知道了
reader normal
unplug
wait for reader corva1 unplugged
alert 知道了
)" + kReplugAndPay);
    expectPaidAfterReplug(out);
}

// The swiper is pulled out while the card it read is on its way to the phone.
TEST_F(JackReplug, TheSwiperIsFoundAgainAfterBeingPulledOutMidReply) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(kOrderOnCorva + R"(tap 下一步
wait for 请刷卡
swipe debit
wait 0.3
unplug
wait for reader corva1 unplugged
wait for 已取消
alert 知道了
)" + kReplugAndPay);
    expectPaidAfterReplug(out);
}

}  // namespace
