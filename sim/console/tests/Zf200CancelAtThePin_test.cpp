// The zf200 while it takes the PIN on its pad (a swiped card's PIN entry, or the chip kernel's), in the shell
// against the real application and the back-end simulator, in virtual time: the phone's 取消, or the order dropped
// for a new one, ends the reader's step, and the next read asks for the card at once (or after a pause) and pays
// once with the card and its PIN; nothing says the reader is busy or timed out.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace zf200_cancel_at_the_pin {

const std::string kLinked = DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21");
const std::string kCardPrompt = "tap 下一步\nwait for 请刷卡或插卡 within 5\n";

struct Step {
    const char* name;
    const char* card;  // how the card reaches the reader's PIN step
};
const Step kSteps[] = {
    {"chip kernel", "insert debit\nwait 3\n"},
    {"swiped card's PIN entry", "swipe stripe\nwait 3\n"},
};

struct Ending {
    const char* name;
    const char* script;
    const char* nextAmount;
};
const Ending kEndings[] = {
    {"取消, 下一步 at once", "tap 取消\nwait for 已取消\nalert 知道了\n", "100"},
    {"取消, 下一步 3 s later", "tap 取消\nwait for 已取消\nalert 知道了\nwait 3\n", "100"},
    {"order dropped",
     "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
     "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nalert 放弃原订单\nwait for ￥2.00\n"
     "wait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n",
     "200"},
};

TEST(Zf200CancelAtThePin, TheNextReadAsksForTheCardAtOnceAndPaysOnce) {
    NEEDS_VIRTUAL_TIME();
    for (const Step& step : kSteps) {
        for (const Ending& ending : kEndings) {
            SCOPED_TRACE(std::string(step.name) + ", " + ending.name);
            fnd::testing::endTest();
            fnd::testing::beginTest("Zf200CancelAtThePin", "TheNextReadAsksForTheCardAtOnceAndPaysOnce");
            sim::DemoSession session;
            ASSERT_TRUE(session.start());
            session.launch();
            std::string out = session.runScript(sim::DemoSession::kCardOrderScript + kLinked + kCardPrompt + step.card +
                                                ending.script);
            const size_t ended = out.size();
            // The card the person presents again is the debit card, inserted, whatever the first read had.
            out += session.runScript(kCardPrompt + "insert debit\nwait 3\npin 123456\nwait for 交易成功 within 30\n"
                                     "alert 确定\n");
            session.finish();
            session.stop();
            const std::string next = out.substr(ended);
            EXPECT_EQ(next.find("\n! "), std::string::npos) << next;
            EXPECT_EQ(next.find("设备未连接或者设备处于操作中"), std::string::npos) << next;
            EXPECT_EQ(next.find("超时"), std::string::npos) << next;
            const auto charges = session.requests("DravikCardPay");
            EXPECT_EQ(charges.size(), 1u) << out;
            if (!charges.empty()) {
                EXPECT_EQ(charges[0].field("orderAmt"), ending.nextAmount);
            }
        }
    }
}

}  // namespace zf200_cancel_at_the_pin
