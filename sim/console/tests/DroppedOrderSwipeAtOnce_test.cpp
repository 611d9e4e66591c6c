// An order dropped for a new one while its read waits on the Corva swiper, and the card swiped as soon as the
// new order is on screen, before its "下一步", in the shell against the real application and the back-end
// simulator, in virtual time: however soon after the drop the card comes (in the same instant, or while the
// dropped read's end is still on its way to the reader), the new order's read takes it and pays the new order
// once, as it does when the card comes seconds later.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

TEST(DroppedOrderSwipeAtOnce, TheNewOrdersReadTakesTheCardSwipedRightAfterTheDrop) {
    NEEDS_VIRTUAL_TIME();
    // From the new order on screen (its way of paying picked first, or after the swipe) to the swipe: at once, or
    // this much later.
    for (const char* delay : {"", "0.05", "0.1", "0.2", "0.3", "0.5", "1"}) {
        for (bool wayFirst : {false, true}) {
            SCOPED_TRACE(wayFirst ? "the way picked first" : "the swipe first");
            SCOPED_TRACE(*delay ? delay : "at once");
            fnd::testing::endTest();
            fnd::testing::beginTest("DroppedOrderSwipeAtOnce", "TheNewOrdersReadTakesTheCardSwipedRightAfterTheDrop");
            sim::DemoSession session;
            ASSERT_TRUE(session.start());
            const std::string out = session.run(
                sim::DemoSession::kCardOrderScript +
                "plug corva1\nwait for reader corva1 connected\ntap 下一步\nwait for 请刷卡\n"
                "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
                "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nalert 放弃原订单\nwait for ￥2.00\n" +
                (wayFirst ? "wait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n" : "") +
                (*delay ? "wait " + std::string(delay) + "\n" : "") + "swipe debit\n" +
                (wayFirst ? "" : "wait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n") + "tap 下一步\n"
                "wait for 请输入6位银行卡密码 within 10\ntype 请输入6位银行卡密码=123456\ntap 完成\n"
                "wait for 交易成功 within 30\n");
            session.stop();
            EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
            const auto pays = session.requests("DravikCardPay");
            ASSERT_EQ(pays.size(), 1u) << out;
            EXPECT_EQ(pays[0].field("orderAmt"), "200");
        }
    }
}

}  // namespace
