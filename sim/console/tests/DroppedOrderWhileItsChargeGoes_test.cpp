// An order dropped for a new pay URL's while its payment goes out, in the shell against the real application and
// the back-end simulator, in virtual time: on a reader that has already sent everything (the PIN typed on its pad in
// the same instant as the URL), the question "放弃原订单" answered at once or two seconds later, as a person reads
// it. A charge already out keeps the gate: the dropped order is paid only where the phone then says so, and once
// its charge has ended the new order is made and paid once. A pay URL after a payment that ended is taken.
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
    const char* answer;  // the steps before "alert 放弃原订单"
};

void PrintTo(const ChargeDropCase& c, std::ostream* os) { *os << c.reader.reader << (*c.answer ? " later" : " at once"); }

class DroppedOrderWhileItsChargeGoes : public ::testing::TestWithParam<ChargeDropCase> {};

TEST_P(DroppedOrderWhileItsChargeGoes, TheNewOrderIsMadeOnceTheChargeHasEndedAndIsPaidOnce) {
    NEEDS_VIRTUAL_TIME();
    const ChargeDropCase& c = GetParam();
    const ChargeDropReader& r = c.reader;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(
        sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\n" + r.confirm + "wait for " + r.prompt + "\n" +
        r.card + "\npin 123456\n" + kSecondOrderUrl + "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\n" + c.answer +
        "alert 放弃原订单\nwait for backend answered\nwait 1\n");
    const bool firstPaid = !paidAmounts(session).empty() && paidAmounts(session).front() == "100";
    if (firstPaid) {
        // Its charge was out: the phone says it was paid, and the new order comes after.
        out += session.runScript("wait for 交易成功\nalert 确定\n");
    }
    out += session.runScript("wait for ￥2.00\nwait for backend answered\n" + secondOrderPays(r));
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(out.find("当前有订单正在支付"), std::string::npos) << out;
    const auto amounts = paidAmounts(session);
    const std::vector<std::string> expected = firstPaid ? std::vector<std::string>{"100", "200"} : std::vector<std::string>{"200"};
    EXPECT_EQ(amounts, expected) << out;
    EXPECT_EQ(session.requests("RequestOrder").size(), 2u) << out;
}

std::vector<ChargeDropCase> chargeDropCases() {
    std::vector<ChargeDropCase> cases;
    for (const ChargeDropReader& r : kChargeDropReaders) {
        cases.push_back({r, ""});
        cases.push_back({r, "wait 2\n"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Readers, DroppedOrderWhileItsChargeGoes, ::testing::ValuesIn(chargeDropCases()),
                         [](const ::testing::TestParamInfo<ChargeDropCase>& info) {
                             return std::string(info.param.reader.reader) + (*info.param.answer ? "Later" : "AtOnce");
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

// The question answered while the dropped order's charge is still out (its answer held at the back end): the charge
// keeps the gate, so the new order is neither refused nor made yet; once the answer comes the phone says the dropped
// order was paid, and the new order is made then and paid once.
TEST(DroppedOrderWhileItsChargeGoes, TheNewOrderWaitsForTheChargeOutAndIsMadeOnceItHasEnded) {
    NEEDS_VIRTUAL_TIME();
    const ChargeDropReader& r = kChargeDropReaders[0];
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + "backend hold\ntap 下一步\nwait for " +
                                        r.prompt + "\n" + r.card + "\npin 123456\n" + kSecondOrderUrl +
                                        "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nwait for backend held\n"
                                        "alert 放弃原订单\nwait 2\n");
    EXPECT_EQ(session.requests("RequestOrder").size(), 1u) << "the new order waits while the charge is out\n" << out;
    out += session.runScript("backend release\nwait for 交易成功\nalert 确定\nwait for ￥2.00\nwait for backend answered\n" +
                             secondOrderPays(r));
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(out.find("当前有订单正在支付"), std::string::npos) << out;
    EXPECT_EQ(paidAmounts(session), (std::vector<std::string>{"100", "200"})) << out;
    EXPECT_EQ(session.requests("RequestOrder").size(), 2u) << out;
}

}  // namespace
