// An order dropped for a new one while its card read waits at the reader, in the shell against the real
// application and the back-end simulator, in virtual time: the dropped read is ended at the reader too, so a
// card the person swipes (or inserts) a few seconds later, on the new order's screen, is kept by the reader
// for the new order's read, and "下一步" there reads it and pays the new order once.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// A reader as the new order's read uses it: how it comes to serve the order screen, the prompt of its card
// wait, the card, and the PIN (the `pin` on its pad, else typed on the phone's PIN screen).
struct DropReader {
    const char* reader;
    const char* connect;
    const char* prompt;
    const char* card;
    const char* padPin;
    const char* phonePin;
    // What the reader asks of the cardholder between "下一步" and its card prompt (the amount on its screen).
    const char* confirm = "";
};

#define DROP_JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"

const DropReader kDropReaders[] = {
    {"corva1", DROP_JACK("corva1"), "请刷卡", "swipe debit", "", "123456"},
    {"corva2", DROP_JACK("corva2"), "请刷卡", "swipe debit", "pin 123456", ""},
    {"corva3", DROP_JACK("corva3"), "请刷卡", "swipe debit", "pin 123456", ""},
    {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "请刷卡或插卡", "insert debit", "pin 123456",
     ""},
    {"zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "请刷卡或插卡", "swipe stripe", "pin 246802", ""},
    {"v50", DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001"), "请刷卡或插卡", "insert debit", "pin 123456", ""},
    {"zenta4", DROP_JACK("zenta4"), "请刷卡", "swipe stripe", "", "246802"},
    {"zenta6", DROP_JACK("zenta6"), "请刷卡或插卡", "insert debit", "", "123456"},
    {"m188", DEMO_RADIO_LINKED("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"), "请刷卡或插卡", "insert debit", "", "123456"},
    {"m360", DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"), "请刷卡或插卡", "insert debit", "pin 123456", "",
     "wait for reader m360 amount\nconfirm yes\n"},
    {"m361", DEMO_RADIO_LINKED("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001"), "请刷卡或插卡", "insert debit", "pin 123456", "",
     "wait for reader m361 amount\nconfirm yes\n"},
};

// The new order's pay way chosen again, its read started, the PIN given, up to "交易成功".
std::string newOrderPays(const DropReader& r) {
    std::string script = "select 支付方式\npick 刷卡支付\ntap 完成\ntap 下一步\n" + std::string(r.confirm);
    if (*r.padPin) {
        script += std::string("wait for ") + r.prompt + "\n" + r.padPin + "\n";
    } else {
        script += "wait for 请输入6位银行卡密码\ntype 请输入6位银行卡密码=" + std::string(r.phonePin) + "\ntap 完成\n";
    }
    return script + "wait for 交易成功\n";
}

void PrintTo(const DropReader& r, std::ostream* os) { *os << r.reader; }

class DroppedReadFreesTheReader : public ::testing::TestWithParam<DropReader> {};

TEST_P(DroppedReadFreesTheReader, TheNewOrdersReadTakesTheCardGivenAfterTheDrop) {
    NEEDS_VIRTUAL_TIME();
    const DropReader& r = GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(
        sim::DemoSession::kCardOrderScript + std::string(r.connect) + "tap 下一步\n" + r.confirm + "wait for " + r.prompt +
        "\nurl varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
        "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nalert 放弃原订单\nwait for ￥2.00\n"
        "wait for backend answered\nwait 3\n" +
        r.card + "\nwait 2\n" + newOrderPays(r));
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 1u) << out;
    EXPECT_EQ(pays[0].field("orderAmt"), "200");
}

INSTANTIATE_TEST_SUITE_P(Readers, DroppedReadFreesTheReader, ::testing::ValuesIn(kDropReaders),
                         [](const ::testing::TestParamInfo<DropReader>& info) { return std::string(info.param.reader); });

}  // namespace

namespace {

// The new order's read started right after the drop, while the reader still answers the exit of the dropped
// read: wherever that answer falls (before the new read's command, while it plays, after it), the new read
// takes the card and pays the new order once.
TEST(DroppedReadFreesTheReader, TheNewOrdersReadStartedJustAfterTheDropPays) {
    NEEDS_VIRTUAL_TIME();
    // After the drop, the new order's "下一步" at once or this much later.
    for (const char* delay : {"", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.8"}) {
        SCOPED_TRACE(delay);
        fnd::testing::endTest();
        fnd::testing::beginTest("DroppedReadFreesTheReader", "TheNewOrdersReadStartedJustAfterTheDropPays");
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        const std::string out = session.run(
            sim::DemoSession::kCardOrderScript + std::string(DROP_JACK("corva1")) + "tap 下一步\nwait for 请刷卡\n"
            "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
            "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nalert 放弃原订单\nwait for ￥2.00\n"
            "select 支付方式\npick 刷卡支付\ntap 完成\n" + (*delay ? "wait " + std::string(delay) + "\n" : "") + "tap 下一步\nwait for 请刷卡 within 5\n"
            "swipe debit\nwait for 请输入6位银行卡密码 within 5\ntype 请输入6位银行卡密码=123456\ntap 完成\n"
            "wait for 交易成功 within 30\n");
        session.stop();
        EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
        const auto pays = session.requests("DravikCardPay");
        ASSERT_EQ(pays.size(), 1u) << out;
        EXPECT_EQ(pays[0].field("orderAmt"), "200");
    }
}

}  // namespace
