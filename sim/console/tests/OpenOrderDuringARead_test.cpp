// A pay URL that comes while the order screen's card read is under way (the swiper waits for the card), in the
// shell against the real application and the back-end simulator, in virtual time: the phone asks whether to drop
// the open order, as it does while nothing of it was tried. Kept, the read goes on and pays the open order;
// dropped, the read ends unpaid and the new order is shown in its place.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

constexpr const char* kOpenOrderQuestion = "当前有未支付的订单，是否放弃该订单并支付新订单？";

// The order of 1.00 yuan on the swiper, its read waiting for the card, when the second pay URL comes.
const std::string kReadUnderWay = sim::DemoSession::kCardOrderScript + std::string(R"(plug corva1
wait for reader corva1 connected
tap 下一步
wait for 请刷卡
url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second
wait for 当前有未支付的订单，是否放弃该订单并支付新订单？
)");

TEST(OpenOrderDuringARead, KeptTheReadGoesOnAndPaysTheOpenOrder) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(kReadUnderWay + "alert 保留原订单\n" + sim::DemoSession::kSwipedDebitScript);
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_NE(out.find(kOpenOrderQuestion), std::string::npos) << out;
    EXPECT_EQ(session.requests("RequestOrder").size(), 1u) << "no order was made of the second URL";
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 1u) << out;
    EXPECT_EQ(pays[0].field("orderAmt"), "100");
}

TEST(OpenOrderDuringARead, DroppedTheReadEndsUnpaidAndTheNewOrderIsShown) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(kReadUnderWay + R"(alert 放弃原订单
wait for ￥2.00
wait for backend answered
swipe debit
wait 20
)");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    const std::string afterDrop = out.substr(out.find("> alert 放弃原订单"));
    EXPECT_EQ(afterDrop.find("请输入6位银行卡密码"), std::string::npos) << "the dropped order's read took no card\n" << out;
    EXPECT_EQ(session.requests("RequestOrder").size(), 2u);
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << out;
}

}  // namespace
