// An order dropped for a new one while its read waits for the card (or, with its card, for the PIN) on a Corva
// reader with a PIN pad, and the card given before the new order's "下一步", in the shell against the real
// application and the back-end simulator, in virtual time: the new order's read takes the card, its pad asks for
// the PIN (`wait for reader <reader> pin`), the PIN typed then pays the new order once, and the dropped order is
// never paid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace dropped_order_pad_pin {

struct PadReader {
    const char* reader;
    const char* connect;
    const char* prompt;
    const char* card;
    int bound;  // the reader's longest own wait in a read, and the link's few seconds
};

const PadReader kReaders[] = {
    {"corva2", "plug corva2\nwait for reader corva2 connected\n", "请刷卡", "swipe debit", 70},
    {"corva3", "plug corva3\nwait for reader corva3 connected\n", "请刷卡", "swipe debit", 70},
    {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "请刷卡或插卡", "insert debit", 45},
};

TEST(DroppedOrderPadPin, TheNewOrdersPadAsksForThePinAndTheNewOrderPaysOnce) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const PadReader* reader;
        bool withItsCard;  // dropped as the first read's card is given (that read then waits for its PIN)
    };
    std::vector<Case> cases;
    for (const auto& r : kReaders)
        for (bool withItsCard : {false, true}) cases.push_back({&r, withItsCard});
    for (const auto& c : cases) {
        const PadReader& r = *c.reader;
        SCOPED_TRACE(r.reader);
        SCOPED_TRACE(c.withItsCard ? "dropped as the first card is given" : "dropped at the card wait");
        fnd::testing::endTest();
        fnd::testing::beginTest("DroppedOrderPadPin", "TheNewOrdersPadAsksForThePinAndTheNewOrderPaysOnce");
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        const std::string reader = r.reader;
        const std::string out = session.run(
            sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\nwait for " + r.prompt + "\n" +
            (c.withItsCard ? std::string(r.card) + "\n" : std::string()) +
            "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
            "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nalert 放弃原订单\nwait for ￥2.00\n"
            "wait for backend answered\nwait 3\n" +
            r.card + "\nwait 2\nselect 支付方式\npick 刷卡支付\ntap 完成\ntap 下一步\n"
            "wait for reader " + reader + " pin within 20\npin 123456\n"
            "wait for 交易成功 within " + std::to_string(r.bound) + "\nwait for backend answered\n");
        session.stop();
        EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
        const auto pays = session.requests("DravikCardPay");
        ASSERT_EQ(pays.size(), 1u) << out;
        EXPECT_EQ(pays[0].field("orderAmt"), "200");
    }
}

}  // namespace
