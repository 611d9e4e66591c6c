// An order dropped for a new pay URL's while its read has sent everything or its payment goes out, in the shell
// against the real application and the back-end simulator, in virtual time. On a reader whose PIN is typed on its pad
// in the same instant as the URL, the question "放弃原订单" holds the read: nothing of it goes out until the person
// answers, at once or seconds later; dropped, it is ended unpaid and the new order is made and paid once; kept, it
// pays. A URL while the charge is out is refused with no question. A pay URL after a payment that ended is taken.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// A reader with its own PIN pad, as the order screen uses it.
struct ChargeDropReader {
    const char* reader;
    const char* connect;
    const char* prompt;
    const char* card;
    // What the reader asks of the cardholder between "下一步" and its card prompt (the amount on its screen).
    const char* confirm = "";
};

#define CHARGE_DROP_JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"

const ChargeDropReader kChargeDropReaders[] = {
    {"corva2", CHARGE_DROP_JACK("corva2"), "请刷卡", "swipe debit"},
    {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "请刷卡或插卡", "insert debit"},
    {"m360", DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"), "请刷卡或插卡", "insert debit",
     "wait for reader m360 amount\nconfirm yes\n"},
    {"v50", DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001"), "请刷卡或插卡", "insert debit"},
    {"zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "请刷卡或插卡", "insert debit\nwait 3"},
};

const std::string kSecondOrderUrl =
    "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n";

// The new order's card way chosen, its read started, the card and the PIN on the pad, up to "交易成功".
std::string secondOrderPays(const ChargeDropReader& r) {
    return std::string("select 支付方式\npick 刷卡支付\ntap 完成\ntap 下一步\n") + r.confirm + "wait for " + r.prompt + "\n" +
           r.card + "\npin 123456\nwait for 交易成功\n";
}

// The fen of each card payment the back end received, in order.
std::vector<std::string> paidAmounts(const sim::DemoSession& session) {
    std::vector<std::string> amounts;
    for (const auto& pay : session.requests("DravikCardPay")) amounts.push_back(pay.field("orderAmt").value_or(""));
    return amounts;
}

struct ChargeDropCase {
    ChargeDropReader reader;
    int later;  // seconds before the question is answered
    bool drop;  // 放弃原订单, else 保留原订单
};

void PrintTo(const ChargeDropCase& c, std::ostream* os) {
    *os << c.reader.reader << (c.drop ? " dropped " : " kept ") << c.later << " s later";
}

class DroppedOrderWhileItsChargeGoes : public ::testing::TestWithParam<ChargeDropCase> {};

// The reader has sent all the read needs as the question comes: the read is held while the question is up, however
// long the person takes. Dropped, nothing of the first order is paid or said, and the new order is shown at once and
// read anew (its card and PIN asked again); kept, the first order is paid once and no new order is made.
TEST_P(DroppedOrderWhileItsChargeGoes, TheReadIsHeldWhileTheQuestionIsUpAndTheAnswerIsDone) {
    NEEDS_VIRTUAL_TIME();
    const ChargeDropCase& c = GetParam();
    const ChargeDropReader& r = c.reader;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(
        sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\n" + r.confirm + "wait for " + r.prompt + "\n" +
        r.card + "\npin 123456\n" + kSecondOrderUrl + "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\n" +
        (c.later ? "wait " + std::to_string(c.later) + "\n" : std::string()));
    EXPECT_TRUE(paidAmounts(session).empty()) << "nothing of the first read goes out while the question is up\n" << out;
    EXPECT_EQ(out.find("交易成功"), std::string::npos) << out;
    if (c.drop) {
        out += session.runScript("alert 放弃原订单\nwait for ￥2.00\nwait for backend answered\n" + secondOrderPays(r));
    } else {
        out += session.runScript("alert 保留原订单\nwait for 交易成功 within 60\nalert 确定\nwait 3\n");
    }
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(out.find("当前有订单正在支付"), std::string::npos) << out;
    if (c.drop) {
        const size_t dropped = out.find("> alert 放弃原订单"), next = out.find("> select 支付方式", dropped);
        EXPECT_EQ(out.substr(dropped, next - dropped).find("交易成功"), std::string::npos)
            << "nothing is said of the dropped order's payment\n" << out;
    }
    EXPECT_EQ(paidAmounts(session), (std::vector<std::string>{c.drop ? "200" : "100"})) << out;
    EXPECT_EQ(session.requests("RequestOrder").size(), c.drop ? 2u : 1u) << out;
}

std::vector<ChargeDropCase> chargeDropCases() {
    std::vector<ChargeDropCase> cases;
    for (const ChargeDropReader& r : kChargeDropReaders) {
        // On the corva2 and the corvabt, a card and PIN the reader sends in the very instant its read is dropped
        // still reach the reader's next read (what a read owns at the reader): their drop is answered after a pause.
        const bool atOnce = std::string(r.reader) != "corva2" && std::string(r.reader) != "corvabt";
        for (int later : {0, 3, 30})
            if (later > 0 || atOnce) cases.push_back({r, later, true});
        cases.push_back({r, 10, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Readers, DroppedOrderWhileItsChargeGoes, ::testing::ValuesIn(chargeDropCases()),
                         [](const ::testing::TestParamInfo<ChargeDropCase>& info) {
                             return std::string(info.param.reader.reader) + (info.param.drop ? "Dropped" : "Kept") +
                                    std::to_string(info.param.later);
                         });

// A pay URL that comes while "交易成功" is still up is taken: the paid order is done with, and the new one is made in
// its place and paid once.
TEST(DroppedOrderWhileItsChargeGoes, APayUrlWhileThePaidOrdersWordIsUpIsTaken) {
    NEEDS_VIRTUAL_TIME();
    const ChargeDropReader& r = kChargeDropReaders[0];
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\nwait for " +
                                        r.prompt + "\n" + r.card + "\npin 123456\nwait for 交易成功\n" + kSecondOrderUrl +
                                        "wait for ￥2.00\nalert 确定\nwait for backend answered\n" + secondOrderPays(r));
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(out.find("当前有订单正在支付"), std::string::npos) << out;
    EXPECT_EQ(paidAmounts(session), (std::vector<std::string>{"100", "200"})) << out;
}

}  // namespace

namespace {

// A pay URL while the order's charge is out (its request sent, its answer held at the back end) is refused with
// "当前有订单正在支付" and offers no drop; once the charge has ended ("交易成功"), a pay URL is taken and paid once.
TEST(DroppedOrderWhileItsChargeGoes, APayUrlWhileTheChargeIsOutIsRefusedWithoutTheQuestion) {
    NEEDS_VIRTUAL_TIME();
    const ChargeDropReader& r = kChargeDropReaders[0];
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + "backend hold\ntap 下一步\nwait for " +
                                        r.prompt + "\n" + r.card + "\npin 123456\nwait for backend held\n" + kSecondOrderUrl +
                                        "wait for 当前有订单正在支付\n");
    EXPECT_EQ(out.find("当前有未支付的订单"), std::string::npos) << out;
    EXPECT_EQ(session.requests("RequestOrder").size(), 1u) << out;
    out += session.runScript("alert 知道了\nbackend release\nwait for 交易成功\n" + kSecondOrderUrl +
                             "wait for ￥2.00\nalert 确定\nwait for backend answered\n" + secondOrderPays(r));
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(paidAmounts(session), (std::vector<std::string>{"100", "200"})) << out;
    EXPECT_EQ(session.requests("RequestOrder").size(), 2u) << out;
}

}  // namespace
