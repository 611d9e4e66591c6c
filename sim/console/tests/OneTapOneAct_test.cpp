// A tap is one act: 下一步 tapped twice in one instant (two consecutive lines) or 0.3 s apart, 取消 on the card prompt
// tapped twice, and 下一步 again in the silence after a 取消, in the shell against the real application and the
// back-end simulator, in virtual time. The order is read once and paid with the card and PIN given for it, and the
// reader asks for the next order's card and pays it too; no reader is left busy.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace one_tap_one_act {

// A reader as a person pays with it: how it comes to serve the order screen, what it asks between 下一步 and its
// card prompt, the prompt, and the card with its PIN (on the reader's pad, or on the phone's PIN screen).
struct Reader {
    const char* reader;
    const char* connect;
    const char* confirm;
    const char* prompt;
    const char* cardAndPin;
};

#define ONE_TAP_JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"
#define ONE_TAP_PHONE_PIN(pin) "wait for 请输入6位银行卡密码\ntype 请输入6位银行卡密码=" pin "\ntap 完成\n"

const Reader kV50{"v50", DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001"), "", "请刷卡或插卡",
                  "insert debit\npin 123456\n"};
const Reader kZf200{"zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "", "请刷卡或插卡",
                    "insert debit\nwait 3\npin 123456\n"};
const Reader kZenta6{"zenta6", ONE_TAP_JACK("zenta6"), "", "请刷卡或插卡", "insert debit\n" ONE_TAP_PHONE_PIN("123456")};
const Reader kCorvabt{"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "", "请刷卡或插卡",
                      "insert debit\npin 123456\n"};
const Reader kM188{"m188", DEMO_RADIO_LINKED("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"), "", "请刷卡或插卡",
                   "insert debit\n" ONE_TAP_PHONE_PIN("123456")};
const Reader kCorva1{"corva1", ONE_TAP_JACK("corva1"), "", "请刷卡", "swipe debit\n" ONE_TAP_PHONE_PIN("123456")};
const Reader kM360{"m360", DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"),
                   "wait for reader m360 amount\nconfirm yes\n", "请刷卡或插卡", "insert debit\npin 123456\n"};

// What the person does to start the read, up to its card prompt.
struct Act {
    const char* name;
    const char* script;
};

// 下一步 twice in one instant, and twice 0.3 s apart (the second tap finds the button still there, or the prompt
// over it).
const Act kTwiceAtOnce{"下一步 twice at once", "tap 下一步\ntap 下一步\n"};
const Act kTwiceApart{"下一步 twice 0.3 s apart", "tap 下一步\nwait 0.3\ntap 下一步\n"};

struct Case {
    const Reader* reader;
    const Act* act;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.reader->reader << ", " << c.act->name; }

const std::string kSecondOrderUrl =
    "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n";

// The read of the order on the screen started by one tap of 下一步, its card and PIN, up to "交易成功".
std::string paysWith(const Reader& r, const std::string& start = "tap 下一步\n") {
    return start + r.confirm + "wait for " + r.prompt + "\n" + r.cardAndPin + "wait for 交易成功 within 60\n";
}

// The next order after "交易成功": its pay URL, its card way chosen, and its read, up to its "交易成功".
std::string nextOrderPays(const Reader& r) {
    return kSecondOrderUrl + "wait for ￥2.00\nalert 确定\nwait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n" +
           paysWith(r);
}

// The fen of each card payment the back end received, in order.
std::vector<std::string> paidAmounts(const sim::DemoSession& session) {
    std::vector<std::string> amounts;
    for (const auto& pay : session.requests("DravikCardPay")) amounts.push_back(pay.field("orderAmt").value_or(""));
    return amounts;
}

// No word of a reader left busy, of a read asked twice, or of a wrong PIN.
void expectNoFaultWord(const std::string& out) {
    for (const char* word : {"设备未连接或者设备处于操作中", "数据传输错误", "设备繁忙", "密码错误", "交易失败", "超时"})
        EXPECT_EQ(out.find(word), std::string::npos) << word << "\n" << out;
}

// The first step the console could not take, or nothing. A second tap that finds its button gone (the prompt over
// 下一步, or the prompt gone with its 取消) lands on nothing: the console says so, and that is no failed step.
std::string failedStep(const std::string& out) {
    for (size_t at = out.find("\n! "); at != std::string::npos; at = out.find("\n! ", at + 1)) {
        const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        if (line != "! no visible view shows \"下一步\"" && line != "! no visible view shows \"取消\"") return line;
    }
    return {};
}

class OneTapOneAct : public ::testing::TestWithParam<Case> {};

TEST_P(OneTapOneAct, TheOrderIsReadOncePaidOnceAndTheNextOrderPaysOnTheSameReader) {
    NEEDS_VIRTUAL_TIME();
    const Reader& r = *GetParam().reader;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out =
        session.run(sim::DemoSession::kCardOrderScript + r.connect + paysWith(r, GetParam().act->script) + nextOrderPays(r));
    session.stop();
    expectNoFaultWord(out);
    EXPECT_EQ(paidAmounts(session), (std::vector<std::string>{"100", "200"})) << out;
    EXPECT_EQ(failedStep(out), "") << out;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const Reader* r : {&kV50, &kZf200, &kZenta6, &kCorvabt, &kM188, &kCorva1, &kM360}) all.push_back({r, &kTwiceAtOnce});
    for (const Reader* r : {&kV50, &kZf200, &kZenta6}) all.push_back({r, &kTwiceApart});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Readers, OneTapOneAct, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.reader->reader) +
                                    (info.param.act == &kTwiceAtOnce ? "AtOnce" : "Apart");
                         });

// The zf200's card wait given up by 取消 (tapped once, or twice at once), its word read, and 下一步 a second later;
// then 下一步 again while nothing is on screen yet. The second tap is the same act: the next read asks for the card
// once the reader has finished the card wait it was stopped in (it starts no read before), never says the reader is
// busy, and pays the order once; the order after it pays too.
TEST(OneTapOneActZf200, NextAfterACancelledCardWaitIsOneReadThatPays) {
    NEEDS_VIRTUAL_TIME();
    for (const char* cancel : {"tap 取消\n", "tap 取消\ntap 取消\n"}) {
        SCOPED_TRACE(cancel);
        fnd::testing::endTest();
        fnd::testing::beginTest("OneTapOneActZf200", "NextAfterACancelledCardWaitIsOneReadThatPays");
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        const Reader& r = kZf200;
        const std::string out = session.run(
            sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\nwait for 请刷卡或插卡\nwait 2\n" + cancel +
            "wait for 已取消\nalert 知道了\nwait 1\ntap 下一步\nwait 0.5\ntap 下一步\nwait for 请刷卡或插卡 within 15\n" +
            r.cardAndPin + "wait for 交易成功 within 60\n" + nextOrderPays(r));
        session.stop();
        expectNoFaultWord(out);
        EXPECT_EQ(failedStep(out), "") << out;
        EXPECT_EQ(paidAmounts(session), (std::vector<std::string>{"100", "200"})) << out;
    }
}

// The m360's read cancelled on the phone as soon as 取消 shows, its word read, and 下一步 at once: the reader is still
// answering the cancel and its controller refuses the new read's first command. The phone asks the reader again
// itself: no word of a busy reader, no second tap, the amount asked on the reader, and the order paid once; the
// order after it pays too.
TEST(OneTapOneActBusy, NextWhileTheReaderAnswersTheCancelIsAskedAgainByThePhone) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const Reader& r = kM360;
    const std::string out = session.run(
        sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\nwait for 取消 within 10\ntap 取消\n" +
        "wait for 已取消 within 10\nalert 知道了\n" + paysWith(r) + nextOrderPays(r));
    session.stop();
    expectNoFaultWord(out);
    EXPECT_EQ(failedStep(out), "") << out;
    EXPECT_EQ(paidAmounts(session), (std::vector<std::string>{"100", "200"})) << out;
}

}  // namespace one_tap_one_act
