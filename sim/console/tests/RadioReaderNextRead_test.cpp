// The V50 and the zf200 (a chip card, the PIN on the reader's pad) after a read ended short of its payment, in
// the shell against the real application and the back-end simulator, in virtual time: whatever ended it (the
// phone's 取消, an order dropped for a new one, a reader that fell silent or whose replies came garbled or cut
// short, a PIN never typed), the next read on the same reader asks for the card at once and pays once; a zf200
// chip card left in the slot after a payment is read when the person inserts it again.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace radio_next_read {

// A reader that takes the chip card's PIN on its pad, as a person pays with it.
struct PadReader {
    const char* reader;
    const char* row;
    const char* name;
};

const PadReader kV50{"v50", "V50 蓝牙刷卡器", "V50-0001"};
const PadReader kZf200{"zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"};

// From the order screen with no reader linked: the reader chosen and linked.
std::string link(const PadReader& r) {
    return std::string("power ") + r.reader + " on\ntap 下一步\nwait for " + r.row + "\nselect " + r.row +
           "\nwait for " + r.name + "\nselect " + r.name + "\nwait for reader " + r.reader +
           " linked\nwait for 订单\nwait for backend answered\nwait 3\n";
}

// "下一步", the card prompt at once, the chip, and the pad asking for its PIN.
const std::string kUpToThePin = "tap 下一步\nwait for 请刷卡或插卡 within 5\ninsert debit\nwait 3\n";
// The PIN on the pad, and the payment.
const std::string kPinPays = "pin 123456\nwait for 交易成功 within 30\nalert 确定\n";

// The order dropped for a new one of 2.00, whose card payment is chosen.
const std::string kDropForNewOrder =
    "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
    "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nalert 放弃原订单\nwait for ￥2.00\n"
    "wait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n";

// A new order of 1.00 on the order screen, card payment chosen.
const std::string kNextOrder =
    "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=demo\n"
    "wait for 支付方式\nwait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n";

// The reader's busy word and the words that would tell of a read nobody saw.
bool saysBusyOrTimeOut(const std::string& out) {
    return out.find("设备未连接或者设备处于操作中") != std::string::npos || out.find("\"超时\"") != std::string::npos;
}

class PadReaderNextRead : public ::testing::Test {
protected:
    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        ASSERT_TRUE(session.start());
    }
    void TearDown() override { session.stop(); }
    std::string run(const PadReader& r, const std::string& script) {
        return session.run(sim::DemoSession::kCardOrderScript + link(r) + script);
    }
    size_t pays() const { return session.requests("DravikCardPay").size(); }

    sim::DemoSession session;
};

// 取消 on the phone while the V50's pad asks for the PIN ends the PIN entry at the reader: "下一步" on the same
// order asks for the card at once, and the card and its PIN pay.
TEST_F(PadReaderNextRead, V50CancelAtThePadsPinThenNextStepPays) {
    const std::string out = run(kV50, kUpToThePin + "tap 取消\nwait for 已取消\nalert 知道了\n" + kUpToThePin + kPinPays);
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_FALSE(saysBusyOrTimeOut(out)) << out;
    EXPECT_EQ(pays(), 1u) << out;
}

// The order dropped while the V50's pad asks for the PIN: the new order's read asks for the card at once and pays
// the new amount once; nothing says "超时" for the reader having been busy.
TEST_F(PadReaderNextRead, V50OrderDroppedAtThePadsPinThenTheNewOrderPays) {
    const std::string out = run(kV50, kUpToThePin + kDropForNewOrder + kUpToThePin + kPinPays);
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_FALSE(saysBusyOrTimeOut(out)) << out;
    const auto charges = session.requests("DravikCardPay");
    ASSERT_EQ(charges.size(), 1u) << out;
    EXPECT_EQ(charges[0].field("orderAmt"), "200");
}

// Two zf200 chip payments in a row: the card left in the slot after the first is not read again without the
// person; the second read waits for the card, and the card inserted again pays.
TEST_F(PadReaderNextRead, Zf200SecondChipPaymentWaitsForTheCardInsertedAgain) {
    session.launch();
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + link(kZf200) + kUpToThePin + kPinPays +
                                        kNextOrder + "tap 下一步\nwait for 请刷卡或插卡 within 5\nwait 5\n");
    EXPECT_EQ(pays(), 1u) << "the second read read the card left in\n" << out;
    out += session.runScript("insert debit\nwait 3\n" + kPinPays);
    session.finish();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(pays(), 2u) << out;
}

// 取消 at the zf200's card prompt, then "下一步" a few seconds later, while the reader still finishes the cancelled
// card wait: the new read starts once it has, without a word that the reader is busy, and pays.
TEST(PadReaderNextReadAfterACancel, Zf200CancelAtTheCardPromptThenNextStepPays) {
    NEEDS_VIRTUAL_TIME();
    for (const char* after : {"", "wait 2\n", "wait 5\n"}) {
        SCOPED_TRACE(after);
        fnd::testing::endTest();
        fnd::testing::beginTest("PadReaderNextReadAfterACancel", "Zf200CancelAtTheCardPromptThenNextStepPays");
        sim::DemoSession one;
        ASSERT_TRUE(one.start());
        const std::string out = one.run(sim::DemoSession::kCardOrderScript + link(kZf200) +
                                        "tap 下一步\nwait for 请刷卡或插卡\nwait 1\ntap 取消\nwait for 已取消\nalert 知道了\n" +
                                        std::string(after) + "tap 下一步\nwait for 请刷卡或插卡 within 30\ninsert debit\nwait 3\n" +
                                        kPinPays);
        one.stop();
        EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
        EXPECT_FALSE(saysBusyOrTimeOut(out)) << out;
        EXPECT_EQ(one.requests("DravikCardPay").size(), 1u) << out;
    }
}

// How a read ends short of its payment, from where the pad asks for the chip card's PIN; the order it leaves on
// the order screen (the dropped order's new one, else the same). The zf200 is cancelled, or its order dropped, here
// while it waits for the card; the same at its PIN pad has tests of its own (Zf200CancelAtThePin).
struct Ending {
    const char* name;
    const char* script;
    const char* nextAmount;
    bool zf200AtTheCardPrompt = false;
};

const Ending kEndings[] = {
    {"TimeOut", "reader silent\npin 123456\nwait for 知道了 within 200\nalert 知道了\nreader normal\n", "100"},
    {"Garble", "reader garble\npin 123456\nwait for 知道了 within 200\nalert 知道了\nreader normal\n", "100"},
    {"CutShort", "reader drop\npin 123456\nwait for 知道了 within 200\nalert 知道了\nreader normal\n", "100"},
    {"CancelOnThePhone", "tap 取消\nwait for 已取消\nalert 知道了\n", "100", true},
    {"OrderDropped", "", "200", true},
    {"PinNeverTyped", "wait for 知道了 within 200\nalert 知道了\n", "100"},
};

struct EndingCase {
    const PadReader* reader;
    const Ending* ending;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.reader->reader << " " << c.ending->name; }

std::vector<EndingCase> endingCases() {
    std::vector<EndingCase> cases;
    for (const PadReader* r : {&kV50, &kZf200})
        for (const Ending& e : kEndings) cases.push_back({r, &e});
    return cases;
}

// The title of the screen the shell showed last.
std::string lastTitle(const std::string& out) {
    const size_t at = out.rfind("=== ");
    if (at == std::string::npos) return {};
    const size_t end = out.find(" ===", at + 4);
    return end == std::string::npos ? std::string() : out.substr(at + 4, end - at - 4);
}

class PadReaderEndedRead : public ::testing::TestWithParam<EndingCase> {};

TEST_P(PadReaderEndedRead, TheNextReadPaysOnce) {
    NEEDS_VIRTUAL_TIME();
    const PadReader& r = *GetParam().reader;
    const Ending& e = *GetParam().ending;
    const bool dropped = std::string(e.name) == "OrderDropped";
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    const bool atTheCardPrompt = e.zf200AtTheCardPrompt && &r == &kZf200;
    std::string out = session.runScript(
        sim::DemoSession::kCardOrderScript + link(r) +
        (atTheCardPrompt ? std::string("tap 下一步\nwait for 请刷卡或插卡 within 5\nwait 1\n") : kUpToThePin) +
        (dropped ? kDropForNewOrder : std::string(e.script)));
    // A reader the faulty read left unlinked is offered again, and linked, as a person would.
    const std::string next = session.runScript("tap 下一步\nwait 1\n");
    out += next;
    if (const std::string title = lastTitle(next); title == "请选择设备类型" || title == "搜索中..." || title == "请选择") {
        if (title == "请选择设备类型") out += session.runScript(std::string("select ") + r.row + "\n");
        out += session.runScript(std::string("wait for ") + r.name + "\nselect " + r.name + "\nwait for reader " +
                                 r.reader + " linked\nwait for 订单\nwait for backend answered\nwait 3\n" + kUpToThePin +
                                 kPinPays);
    } else {
        out += session.runScript("wait for 请刷卡或插卡 within 30\ninsert debit\nwait 3\n" + kPinPays);
    }
    session.finish();
    session.stop();
    const size_t afterEnd = out.find("> tap 下一步", out.rfind(dropped ? "alert 放弃原订单" : "alert 知道了"));
    EXPECT_EQ(out.find("\n! ", afterEnd), std::string::npos) << out;
    EXPECT_FALSE(saysBusyOrTimeOut(out.substr(afterEnd == std::string::npos ? 0 : afterEnd))) << out;
    const auto charges = session.requests("DravikCardPay");
    ASSERT_EQ(charges.size(), 1u) << out;
    EXPECT_EQ(charges[0].field("orderAmt"), e.nextAmount);
}

INSTANTIATE_TEST_SUITE_P(Endings, PadReaderEndedRead, ::testing::ValuesIn(endingCases()),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                             return std::string(info.param.reader->reader) + info.param.ending->name;
                         });

}  // namespace radio_next_read
