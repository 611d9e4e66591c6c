// The Corva pad readers' reads keep their card and PIN, in the shell against the real application and the
// back-end simulator, in virtual time: a second card given while the pad asks for the read's PIN is refused with
// a word and kept for no read, and a PIN typed again on the pad once the read took its PIN (at once, or as the
// payment goes out) goes nowhere, with a word. The order is paid once with the read's own card and PIN, and the
// next read asks for its card and its PIN again and pays.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace corva_read_keeps_its_card {

using sim::shown;

constexpr const char* kPinScreen = "请输入6位银行卡密码";

// A Corva read as a person makes it: the reader, how it comes to serve the order screen, its card prompt, the
// card and its PIN (on the pad, or on the phone's PIN screen), the other test card and the read's bound.
struct CorvaRead {
    const char* name;
    const char* reader;
    const char* connect;
    const char* prompt;
    const char* card;
    const char* pan;
    const char* pin;
    bool pad;
    const char* secondCard;
    const char* secondName;
    int bound;
};

#define CORVA_JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"
#define CORVA_BT DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01")

const CorvaRead kReads[] = {
    {"corva2", "corva2", CORVA_JACK("corva2"), "请刷卡", "swipe debit", "9999010000000011", "123456", true,
     "swipe stripe", "stripe", 70},
    {"corva3", "corva3", CORVA_JACK("corva3"), "请刷卡", "swipe debit", "9999010000000011", "123456", true,
     "swipe stripe", "stripe", 70},
    {"corvabt", "corvabt", CORVA_BT, "请刷卡或插卡", "insert debit", "9999010000000011", "123456", true,
     "swipe stripe", "stripe", 45},
    {"corvabt_swiped", "corvabt", CORVA_BT, "请刷卡或插卡", "swipe stripe", "9999010000000029", "246802", true,
     "insert debit", "debit", 45},
};

// What the person gives besides the read's own card and PIN, and when.
enum class Input {
    SecondCardAtThePin,    // the other card while the pad asks for the PIN, before it
    PinAgain,              // the PIN typed again on the pad at once after it
    PinAsThePaymentGoesOut,  // the PIN typed again once the back end has the charge
};

struct Case {
    const CorvaRead* read;
    Input input;
};

const char* inputName(Input input) {
    switch (input) {
    case Input::SecondCardAtThePin: return "SecondCardAtThePin";
    case Input::PinAgain: return "PinAgain";
    case Input::PinAsThePaymentGoesOut: return "PinAsThePaymentGoesOut";
    }
    return "";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.read->name << " " << inputName(c.input); }

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const auto& r : kReads)
        for (Input input : {Input::SecondCardAtThePin, Input::PinAgain, Input::PinAsThePaymentGoesOut})
            cases.push_back({&r, input});
    return cases;
}

// The read's PIN where it is asked.
std::string pinScript(const CorvaRead& r) {
    if (r.pad) return "wait for reader " + std::string(r.reader) + " pin within 20\npin " + r.pin + "\n";
    return std::string("wait for ") + kPinScreen + " within 20\ntype " + kPinScreen + "=" + r.pin + "\ntap 完成\n";
}

class CorvaReadKeepsItsCard : public ::testing::TestWithParam<Case> {};

TEST_P(CorvaReadKeepsItsCard, TheOrderPaysWithItsOwnCardAndPinAndTheNextReadAsksForItsOwn) {
    NEEDS_VIRTUAL_TIME();
    const CorvaRead& r = *GetParam().read;
    const Input input = GetParam().input;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    const std::string reader = r.reader;
    std::string script = sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\nwait for " + r.prompt +
                         " within 20\n" + r.card + "\n";
    std::string word;
    switch (input) {
    case Input::SecondCardAtThePin:
        script += "wait for reader " + reader + " pin within 20\n" + r.secondCard + "\npin " + r.pin + "\n";
        word = "! card " + std::string(r.secondName) + " not read: the " + reader +
               "'s read has its card and asks for its PIN";
        break;
    case Input::PinAgain:
        script += pinScript(r) + "pin " + r.pin + "\n";
        word = "PIN typed on the " + reader + "'s pad, which asks for no PIN of this read: it goes nowhere";
        break;
    case Input::PinAsThePaymentGoesOut:
        script += "backend hold\n" + pinScript(r) + "wait for backend held\npin " + r.pin + "\nbackend release\n";
        word = "PIN typed on the " + reader + "'s pad, which asks for no PIN of this read: it goes nowhere";
        break;
    }
    std::string out = session.runScript(script + "wait for 交易成功 within " + std::to_string(r.bound) +
                                        "\nwait for backend answered\n");
    EXPECT_NE(out.find(word), std::string::npos) << out;
    EXPECT_EQ(out.find("银行卡密码错误"), std::string::npos) << out;
    auto trades = session.backend->trades();
    ASSERT_EQ(trades.size(), 1u) << out;
    EXPECT_EQ(trades[0].respCode, "0000") << out;
    EXPECT_EQ(trades[0].cardNo, fnd::maskCardNumber(r.pan)) << out;

    // The next order: its read asks for the card (nothing was kept) and for its own PIN.
    for (const auto& alert : ui::Application::shared()->visibleAlerts())
        ASSERT_TRUE(driver.pressAlertButton(alert->buttonTitleAtIndex(0))) << driver.lastError();
    out += session.runScript(
        "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=300&orderDesc=next\n"
        "wait for ￥3.00\nwait for backend answered\nwait 3\nselect 支付方式\npick 刷卡支付\ntap 完成\ntap 下一步\n");
    ASSERT_TRUE(driver.waitUntil([&] { return driver.shows(r.prompt) || !shown().empty(); }, 20))
        << driver.screenText() << out;
    ASSERT_TRUE(driver.shows(r.prompt)) << "the next read asks for its card: " << shown() << out;
    out += session.runScript(std::string(r.card) + "\n");
    if (r.pad) {
        std::ostringstream state;
        EXPECT_TRUE(driver.waitUntil([&] { return session.console().readerIs(reader + " pin", state) || !shown().empty(); }, 20));
        EXPECT_EQ(shown(), "") << "the next read asks for its PIN on the pad: " << out;
    }
    out += session.runScript(pinScript(r) + "wait for 交易成功 within " + std::to_string(r.bound) +
                             "\nwait for backend answered\n");
    session.finish();
    session.stop();
    trades = session.backend->trades();
    ASSERT_EQ(trades.size(), 2u) << out;
    EXPECT_EQ(trades[1].respCode, "0000") << out;
    EXPECT_EQ(trades[1].cardNo, fnd::maskCardNumber(r.pan)) << out;
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 2u) << out;
    EXPECT_EQ(pays[0].field("orderAmt"), "100");
    EXPECT_EQ(pays[1].field("orderAmt"), "300");
}

INSTANTIATE_TEST_SUITE_P(Reads, CorvaReadKeepsItsCard, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.read->name) + "_" + inputName(info.param.input);
                         });

}  // namespace corva_read_keeps_its_card
