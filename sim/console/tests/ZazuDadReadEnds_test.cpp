// The ZazuDad radio readers (M360, M361 with the PIN on their pad and the amount on their screen, M188 with the
// PIN on the phone) at the steps where they wait for the person at the reader, in the shell against the real
// application and the back-end simulator, in virtual time: a fault in the same instant as the person's act
// there ends the read with a word within the reader's bound and pays nothing, and the next read on the same
// order starts and pays; while the reader shows the amount the phone says what it waits for, and Cancel there
// takes the amount off the reader; an order dropped once its chip is in ends its read at the reader, so the
// card given for the new order serves the new order's read.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

namespace {

using sim::shown;
using sim::alertUp;

// The longest a ZazuDad read may take after a fault before its word: a step of the chip's transaction waits
// 120 s at the reader, and a few seconds for the link.
constexpr double kBound = 135;
constexpr const char* kAmountPrompt = "请在设备上确认金额";

// A ZazuDad reader as a person pays with it from "下一步": the amount confirmed on its screen (M360, M361), the
// chip inserted, and the read up to where it waits for the PIN (on its pad, or on the phone's PIN screen).
struct Zazu {
    const char* reader;
    const char* connect;
    const char* confirm;    // what the reader asks between "下一步" and its card prompt
    const char* untilPin;   // from the card prompt: the card, up to the PIN asked for
    const char* pin;        // the PIN where it is asked
};

const Zazu kM360{"m360", DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"),
                 "wait for reader m360 amount\nconfirm yes\n", "insert debit\nwait 5\n", "pin 123456\n"};
const Zazu kM361{"m361", DEMO_RADIO_LINKED("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001"),
                 "wait for reader m361 amount\nconfirm yes\n", "insert debit\nwait 5\n", "pin 123456\n"};
const Zazu kM188{"m188", DEMO_RADIO_LINKED("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"), "",
                 "insert debit\nwait for 请输入6位银行卡密码\n", "type 请输入6位银行卡密码=123456\ntap 完成\n"};

// A read of the order from "下一步" to "交易成功".
std::string pays(const Zazu& z) {
    return std::string("tap 下一步\n") + z.confirm + "wait for 请刷卡或插卡\n" + z.untilPin + z.pin + "wait for 交易成功\n";
}

double since(fnd::TimePoint t) { return std::chrono::duration<double>(fnd::Clock::now() - t).count(); }

// Where in the read the fault comes, with the person's act at the reader in the same instant.
enum class Moment {
    PinOnThePad,     // the PIN typed on the pad that asks for it, and the fault
    AmountConfirmed  // the fault, and the amount on the reader confirmed
};

struct FaultCase {
    const Zazu* zazu;
    const char* fault;
    Moment moment;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.zazu->reader << " " << c.fault << (c.moment == Moment::PinOnThePad ? " PinOnThePad" : " AmountConfirmed");
}

class ZazuDadFaultWithThePersonsAct : public ::testing::TestWithParam<FaultCase> {};

// The read ends with a word within the bound and pays nothing; the word read, the reader answering again, the
// next read of the same order shows the amount and pays.
TEST_P(ZazuDadFaultWithThePersonsAct, EndsTheReadWithAWordAndTheNextReadPays) {
    NEEDS_VIRTUAL_TIME();
    const FaultCase& c = GetParam();
    const Zazu& z = *c.zazu;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + z.connect + "tap 下一步\n");
    const std::string fault = std::string("reader ") + c.fault + "\n";
    if (c.moment == Moment::PinOnThePad) {
        out += session.runScript(std::string(z.confirm) + "wait for 请刷卡或插卡\n" + z.untilPin);
        ASSERT_FALSE(alertUp()) << out;
        out += session.runScript(z.pin + fault);
    } else {
        out += session.runScript(std::string("wait for reader ") + z.reader + " amount\n");
        ASSERT_FALSE(alertUp()) << out;
        out += session.runScript(fault + "confirm yes\n");
    }
    const fnd::TimePoint faultAt = fnd::Clock::now();
    const bool ended = driver.waitUntil(alertUp, kBound);
    const double took = since(faultAt);
    const std::string word = shown();
    EXPECT_TRUE(ended) << "no word " << took << " s after the fault; the screen:\n" << driver.screenText() << out;
    EXPECT_EQ(word.find("交易成功"), std::string::npos) << word << out;
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << out;
    if (ended) {
        out += session.runScript("alert 知道了\nreader normal\n" + pays(z));
        EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
        EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << out;
    }
    session.finish();
    session.stop();
}

const FaultCase kFaultCases[] = {
    {&kM360, "silent", Moment::PinOnThePad},     {&kM360, "garble", Moment::PinOnThePad},
    {&kM360, "drop", Moment::PinOnThePad},       {&kM361, "silent", Moment::PinOnThePad},
    {&kM361, "garble", Moment::PinOnThePad},     {&kM361, "drop", Moment::PinOnThePad},
    {&kM360, "silent", Moment::AmountConfirmed}, {&kM360, "garble", Moment::AmountConfirmed},
    {&kM360, "drop", Moment::AmountConfirmed},   {&kM361, "silent", Moment::AmountConfirmed},
    {&kM361, "garble", Moment::AmountConfirmed}, {&kM361, "drop", Moment::AmountConfirmed},
};

INSTANTIATE_TEST_SUITE_P(Readers, ZazuDadFaultWithThePersonsAct, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             std::string fault = info.param.fault;
                             fault[0] = char(fault[0] - 'a' + 'A');
                             return std::string(info.param.zazu->reader) + fault +
                                    (info.param.moment == Moment::PinOnThePad ? "PinOnThePad" : "AmountConfirmed");
                         });

class ZazuDadReaderShowsTheAmount : public ::testing::TestWithParam<const Zazu*> {};

// Cancel on the phone while the pad's PIN and a cut reply meet ends the read; the reader answering again, the
// next read of the same order shows the amount and pays.
TEST_P(ZazuDadReaderShowsTheAmount, AfterACancelAtThePinTheNextReadShowsTheAmount) {
    NEEDS_VIRTUAL_TIME();
    const Zazu& z = *GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(std::string(sim::DemoSession::kCardOrderScript) + z.connect + "tap 下一步\n" +
                                        z.confirm + "wait for 请刷卡或插卡\n" + z.untilPin + z.pin +
                                        "reader drop\ntap 取消\nwait for 已取消\nalert 知道了\nreader normal\n"
                                        "tap 下一步\nwait for reader " + z.reader + " amount within 40\nconfirm yes\n"
                                        "wait for 请刷卡或插卡\n" + z.untilPin + z.pin + "wait for 交易成功\n");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << out;
}

// While the reader shows the amount the phone says so; Cancel there ends the read on the phone and at the
// reader, which shows no amount any more.
TEST_P(ZazuDadReaderShowsTheAmount, ThePhoneSaysItWaitsAndCancelTakesTheAmountOff) {
    NEEDS_VIRTUAL_TIME();
    const Zazu& z = *GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + z.connect + "tap 下一步\n" +
                                        "wait for reader " + z.reader + " amount\nwait for " + kAmountPrompt +
                                        "\nwait 100\nwait for " + kAmountPrompt + "\ntap 取消\nwait for 已取消\n");
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    // The reader shows nothing to confirm: its key is refused.
    out += session.runScript("alert 知道了\nwait 1\nconfirm yes\n");
    EXPECT_NE(out.find("shows no amount to confirm"), std::string::npos) << out;
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << out;
    session.finish();
    session.stop();
}

INSTANTIATE_TEST_SUITE_P(Readers, ZazuDadReaderShowsTheAmount, ::testing::Values(&kM360, &kM361),
                         [](const ::testing::TestParamInfo<const Zazu*>& info) { return std::string(info.param->reader); });

class ZazuDadOrderDroppedAtThePin : public ::testing::TestWithParam<const Zazu*> {};

// The order dropped for a new one while the chip is in and its PIN is asked for: the card given again serves the
// new order's read, which pays the new amount once.
TEST_P(ZazuDadOrderDroppedAtThePin, TheNewOrdersReadTakesTheCard) {
    NEEDS_VIRTUAL_TIME();
    const Zazu& z = *GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(
        std::string(sim::DemoSession::kCardOrderScript) + z.connect + "tap 下一步\n" + z.confirm +
        "wait for 请刷卡或插卡\n" + z.untilPin +
        "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
        "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nalert 放弃原订单\nwait for ￥2.00\n"
        "wait for backend answered\nwait 3\ninsert debit\nwait 2\nselect 支付方式\npick 刷卡支付\ntap 完成\ntap 下一步\n" +
        (*z.confirm ? std::string("wait for reader ") + z.reader + " amount within 30\nconfirm yes\n" : std::string()) +
        "wait for 请刷卡或插卡\n" +
        (*z.confirm ? std::string("wait for reader ") + z.reader + " pin within 20\n" + z.pin
                    : "wait for 请输入6位银行卡密码\n" + std::string(z.pin)) +
        "wait for 交易成功\n");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    const auto paid = session.requests("DravikCardPay");
    ASSERT_EQ(paid.size(), 1u) << out;
    EXPECT_EQ(paid[0].field("orderAmt"), "200");
}

INSTANTIATE_TEST_SUITE_P(Readers, ZazuDadOrderDroppedAtThePin, ::testing::Values(&kM360, &kM361, &kM188),
                         [](const ::testing::TestParamInfo<const Zazu*>& info) { return std::string(info.param->reader); });

}  // namespace
