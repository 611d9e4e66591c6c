// The largest amount a pay URL may carry, as the README gives it, in the shell against the real application and
// the back-end simulator, in virtual time: 2147483647 fen makes an order of ￥21474836.47, registered as it
// stands; one fen more is refused as no order's amount, and no order is made of it.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

constexpr const char* kLargestPayUrl =
    "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderDesc=demo&orderAmt=";

TEST(PayUrlLargestAmount, TheLargestIsShownAsItStandsAndOneFenMoreIsRefused) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::kLoginScript + kLargestPayUrl + "2147483648\n" +
                                        "wait for 订单金额有误\nalert 知道了\n" + kLargestPayUrl +
                                        "2147483647\nwait for 支付方式\nwait for backend answered\nwait for ￥21474836.47\n");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    const auto orders = session.requests("RequestOrder");
    ASSERT_EQ(orders.size(), 1u) << out;
    EXPECT_EQ(orders[0].field("orderAmt"), "2147483647");
}

}  // namespace
