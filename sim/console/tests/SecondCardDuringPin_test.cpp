// A second card given while the first card's read asks for its PIN (on the phone's PIN screen, or on the reader's
// own pad), in the shell against the real application and the back-end simulator, in virtual time: the PIN typed
// for the first card goes with the first card, and the order is charged once, to that card.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace second_card_during_pin {

constexpr const char* kPinScreen = "请输入6位银行卡密码";

struct Reader {
    const char* reader;
    const char* connect;
    const char* prompt;
    const char* firstCard;  // the debit card, PIN 123456
    const char* asksPin;    // the line that waits until the first card's PIN is asked
    const char* secondCard;
    const char* firstPin;   // the first card's PIN, typed where it is asked
};

#define PHONE_PIN "wait for 请输入6位银行卡密码 within 20\n"
#define PHONE_TYPES "type 请输入6位银行卡密码=123456\ntap 完成\n"

const Reader kReaders[] = {
    {"corva1", "plug corva1\nwait for reader corva1 connected\n", "请刷卡", "swipe debit", PHONE_PIN, "swipe stripe",
     PHONE_TYPES},
    {"m188", DEMO_RADIO_LINKED("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"), "请刷卡或插卡", "insert debit", PHONE_PIN,
     "swipe stripe", PHONE_TYPES},
    {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "请刷卡或插卡", "insert debit",
     "wait for reader corvabt pin within 20\n", "swipe stripe", "pin 123456\n"},
};

TEST(SecondCardDuringPin, TheFirstCardsPinPaysWithTheFirstCardOnce) {
    NEEDS_VIRTUAL_TIME();
    for (const Reader& r : kReaders) {
        SCOPED_TRACE(r.reader);
        fnd::testing::endTest();
        fnd::testing::beginTest("SecondCardDuringPin", "TheFirstCardsPinPaysWithTheFirstCardOnce");
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        const std::string out = session.run(sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\nwait for " +
                                            r.prompt + " within 20\n" + r.firstCard + "\n" + r.asksPin +
                                            r.secondCard + "\nwait 2\n" + r.firstPin +
                                            "wait for 交易成功 within 60\nwait for backend answered\n");
        session.stop();
        EXPECT_EQ(out.find("银行卡密码错误"), std::string::npos) << out;
        const auto pays = session.requests("DravikCardPay");
        ASSERT_EQ(pays.size(), 1u) << out;
        EXPECT_EQ(pays[0].field("orderAmt"), "100");
        const auto trades = session.backend->trades();
        ASSERT_EQ(trades.size(), 1u) << out;
        EXPECT_EQ(trades[0].respCode, "0000") << out;
        EXPECT_EQ(trades[0].cardNo, fnd::maskCardNumber("9999010000000011")) << out;
    }
}

}  // namespace second_card_during_pin
