// Every way a read on the ZENTA readers (the M360, M361 and M188 on the radio, the zenta6 chip reader in the
// jack; current and older firmware) ends without a payment, in the shell against the real application and the
// back-end simulator, in virtual time: the card wait timed out, a reply garbled or cut short, 取消 on the phone,
// the amount refused on the reader, the order dropped for a new one, the PIN never typed on the pad. Once the
// person has read the word (and the reader answers again), the next read on the same reader pays its order once,
// and nothing else is paid.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace next_read_after_an_ended_read {

using sim::shown;
using sim::alertUp;

constexpr const char* kPinScreen = "请输入6位银行卡密码";
constexpr const char* kNewOrder =
    "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n";

// A ZENTA reader as a person pays with it.
struct Zenta {
    const char* name;     // the case's
    const char* reader;   // the console's
    const char* connect;  // up to the order screen with the reader serving it
    const char* confirm;  // from "下一步" to the card prompt: the amount confirmed on the reader
    const char* pin;      // the PIN once the card is in: on the pad, or on the phone's PIN screen
    bool padPin;
    bool radio;
};

#define RADIO(reader, row, name) DEMO_RADIO_LINKED(reader, row, name)
#define OLD_RADIO(reader, row, name) "firmware " reader " old\n" DEMO_RADIO_LINKED(reader, row, name)
#define JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"
#define PHONE_PIN "wait for 请输入6位银行卡密码\ntype 请输入6位银行卡密码=123456\ntap 完成\n"

const Zenta kReaders[] = {
    {"m360", "m360", RADIO("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"), "wait for reader m360 amount\nconfirm yes\n",
     "wait 2\npin 123456\n", true, true},
    {"m361", "m361", RADIO("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001"), "wait for reader m361 amount\nconfirm yes\n",
     "wait 2\npin 123456\n", true, true},
    {"m188", "m188", RADIO("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"), "", PHONE_PIN, false, true},
    {"zenta6", "zenta6", JACK("zenta6"), "", PHONE_PIN, false, false},
    {"m360Old", "m360", OLD_RADIO("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"), "wait for reader m360 amount\nconfirm yes\n",
     "wait 2\npin 123456\n", true, true},
    {"m188Old", "m188", OLD_RADIO("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"), "", PHONE_PIN, false, true},
    {"zenta6Old", "zenta6", "firmware zenta6 old\n" JACK("zenta6"), "", PHONE_PIN, false, false},
};

// How the read ends.
enum class End { TimedOut, Garbled, CutShort, CancelledOnThePhone, AmountRefused, OrderDropped, PinNeverTyped };

const char* endName(End e) {
    switch (e) {
    case End::TimedOut: return "TimedOut";
    case End::Garbled: return "Garbled";
    case End::CutShort: return "CutShort";
    case End::CancelledOnThePhone: return "CancelledOnThePhone";
    case End::AmountRefused: return "AmountRefused";
    case End::OrderDropped: return "OrderDropped";
    case End::PinNeverTyped: return "PinNeverTyped";
    }
    return "";
}

struct Case {
    const Zenta* zenta;
    End end;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.zenta->name << " " << endName(c.end); }

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const Zenta& z : kReaders)
        for (End e : {End::TimedOut, End::Garbled, End::CutShort, End::CancelledOnThePhone, End::AmountRefused,
                      End::OrderDropped, End::PinNeverTyped}) {
            // Only the readers with a screen and a pad have an amount to refuse and a PIN to leave untyped; the
            // jack reader's older firmware has no simulated faults.
            if ((e == End::AmountRefused || e == End::PinNeverTyped) && !z.padPin) continue;
            if ((e == End::Garbled || e == End::CutShort) && !z.radio && std::string(z.name).ends_with("Old")) continue;
            cases.push_back({&z, e});
        }
    return cases;
}

class NextReadAfterAnEndedRead : public ::testing::TestWithParam<Case> {};

TEST_P(NextReadAfterAnEndedRead, PaysOnce) {
    NEEDS_VIRTUAL_TIME();
    const Zenta& z = *GetParam().zenta;
    const End end = GetParam().end;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + z.connect);
    ASSERT_FALSE(alertUp()) << out;

    // The read, up to the way it ends.
    const std::string start = std::string("tap 下一步\n");
    const std::string prompt = "wait for 请刷卡或插卡\n";
    std::string amount = "200";
    switch (end) {
    case End::TimedOut:
        out += session.runScript(start + z.confirm + prompt);
        break;
    case End::Garbled:
    case End::CutShort:
        out += session.runScript(start + z.confirm + prompt + "reader " + (end == End::Garbled ? "garble" : "drop") +
                                 "\ninsert debit\n");
        break;
    case End::CancelledOnThePhone:
        out += session.runScript(start + z.confirm + prompt + "tap 取消\n");
        break;
    case End::AmountRefused:
        out += session.runScript(start + "wait for reader " + z.reader + " amount\nconfirm no\n");
        break;
    case End::OrderDropped:
        out += session.runScript(start + z.confirm + prompt + kNewOrder +
                                 "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nalert 放弃原订单\nwait for ￥2.00\n"
                                 "wait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n");
        break;
    case End::PinNeverTyped:
        out += session.runScript(start + z.confirm + prompt + "insert debit\n");
        break;
    }
    if (end != End::OrderDropped) {
        amount = "100";
        const bool ended = driver.waitUntil(alertUp, 140);
        ASSERT_TRUE(ended) << "no word; the screen:\n" << driver.screenText() << out;
        const std::string word = shown();
        EXPECT_EQ(word.find("交易成功"), std::string::npos) << word << out;
        out += session.runScript("alert 知道了\nreader normal\n");
    }
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << out;

    // The next read on the same reader: the card is inserted once the reader asks for it.
    out += session.runScript(start + z.confirm + "wait for 请刷卡或插卡 within 60\ninsert debit\n" + z.pin +
                             "wait for 交易成功 within 60\n");
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 1u) << out;
    EXPECT_EQ(pays[0].field("orderAmt"), amount) << out;
    session.finish();
    session.stop();
}

INSTANTIATE_TEST_SUITE_P(Zenta, NextReadAfterAnEndedRead, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.zenta->name) + endName(info.param.end);
                         });

}  // namespace next_read_after_an_ended_read
