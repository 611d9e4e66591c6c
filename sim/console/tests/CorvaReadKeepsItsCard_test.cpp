// The Corva readers' reads keep their card and PIN, in the shell against the real application and the back-end
// simulator, in virtual time: a second card given while the read's PIN is asked (on the pad or on the phone) or
// while the payment is out is refused with a word and kept for no read, and a PIN typed again on the pad once the
// read took its PIN (at once, or as the payment goes out) goes nowhere, with a word. The order is paid once with
// the read's own card and PIN, and the next read asks for its card and its PIN again and pays. Once the phone
// has the payment's outcome the read is over at the reader too: a card given then is kept for the next read,
// which pays with it and its own PIN.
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
// card and its PIN (on the pad, or on the phone's PIN screen), the other test card with its PIN, the read's bound,
// and whether the reader prints the receipt of an approval.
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
    const char* secondPan;
    const char* secondPin;
    int bound;
    bool printer = false;
};

#define CORVA_JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"
#define CORVA_BT DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01")

// The test cards' numbers and PINs (sim/console/cards.json).
#define DEBIT "9999010000000011", "123456"
#define STRIPE "9999010000000029", "246802"

const CorvaRead kReads[] = {
    {"corva1", "corva1", CORVA_JACK("corva1"), "请刷卡", "swipe debit", DEBIT, false, "swipe stripe", "stripe", STRIPE,
     25},
    {"corva2", "corva2", CORVA_JACK("corva2"), "请刷卡", "swipe debit", DEBIT, true, "swipe stripe", "stripe", STRIPE, 70},
    {"corva3", "corva3", CORVA_JACK("corva3"), "请刷卡", "swipe debit", DEBIT, true, "swipe stripe", "stripe", STRIPE, 70,
     true},
    {"corvabt", "corvabt", CORVA_BT, "请刷卡或插卡", "insert debit", DEBIT, true, "swipe stripe", "stripe", STRIPE, 45},
    {"corvabt_swiped", "corvabt", CORVA_BT, "请刷卡或插卡", "swipe stripe", STRIPE, true, "insert debit", "debit", DEBIT,
     45},
};

// What the person gives besides the read's own card and PIN, and when.
enum class Input {
    SecondCardAtThePin,             // the other card while the PIN is asked (on the pad or the phone), before it
    SecondCardAsThePaymentGoesOut,  // the other card once the back end has the charge
    PinAgain,                       // the PIN typed again on the pad at once after it
    PinAsThePaymentGoesOut,         // the PIN typed again on the pad once the back end has the charge
    CardAfterTheOutcome,            // the other card once the phone said 交易成功, before the next order
};

struct Case {
    const CorvaRead* read;
    Input input;
};

const char* inputName(Input input) {
    switch (input) {
    case Input::SecondCardAtThePin: return "SecondCardAtThePin";
    case Input::SecondCardAsThePaymentGoesOut: return "SecondCardAsThePaymentGoesOut";
    case Input::PinAgain: return "PinAgain";
    case Input::PinAsThePaymentGoesOut: return "PinAsThePaymentGoesOut";
    case Input::CardAfterTheOutcome: return "CardAfterTheOutcome";
    }
    return "";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.read->name << " " << inputName(c.input); }

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const auto& r : kReads)
        for (Input input : {Input::SecondCardAtThePin, Input::SecondCardAsThePaymentGoesOut, Input::PinAgain,
                            Input::PinAsThePaymentGoesOut, Input::CardAfterTheOutcome}) {
            // A PIN typed again on a pad: the readers with one.
            if (!r.pad && (input == Input::PinAgain || input == Input::PinAsThePaymentGoesOut)) continue;
            cases.push_back({&r, input});
        }
    return cases;
}

// The wait for the read's PIN, where it is asked.
std::string pinAsked(const CorvaRead& r) {
    if (r.pad) return "wait for reader " + std::string(r.reader) + " pin within 20\n";
    return std::string("wait for ") + kPinScreen + " within 20\n";
}

// The PIN typed where the read asks for it.
std::string pinTyped(const CorvaRead& r, const std::string& pin) {
    if (r.pad) return "pin " + pin + "\n";
    return std::string("type ") + kPinScreen + "=" + pin + "\ntap 完成\n";
}

std::string pinScript(const CorvaRead& r) { return pinAsked(r) + pinTyped(r, r.pin); }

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
    const std::string refused =
        "! card " + std::string(r.secondName) + " not read: the " + reader + "'s read has its card";
    std::string word;
    switch (input) {
    case Input::SecondCardAtThePin:
        script += pinAsked(r) + r.secondCard + "\n" + pinTyped(r, r.pin);
        word = refused + (r.pad ? " and asks for its PIN" : " until the phone ends it");
        break;
    case Input::SecondCardAsThePaymentGoesOut:
        script += "backend hold\n" + pinScript(r) + "wait for backend held\n" + r.secondCard + "\nbackend release\n";
        word = refused + " until the phone ends it";
        break;
    case Input::CardAfterTheOutcome:
        script += pinScript(r);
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
    if (!word.empty()) {
        EXPECT_NE(out.find(word), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("银行卡密码错误"), std::string::npos) << out;
    auto trades = session.backend->trades();
    ASSERT_EQ(trades.size(), 1u) << out;
    EXPECT_EQ(trades[0].respCode, "0000") << out;
    EXPECT_EQ(trades[0].cardNo, fnd::maskCardNumber(r.pan)) << out;

    // The next order: its read asks for the card (nothing was kept) and for its own PIN; or, given once the
    // phone had the outcome, the other card is that read's, with its own PIN.
    const bool kept = input == Input::CardAfterTheOutcome;
    for (const auto& alert : ui::Application::shared()->visibleAlerts())
        ASSERT_TRUE(driver.pressAlertButton(alert->buttonTitleAtIndex(0))) << driver.lastError();
    // The reader hears the end of its read a moment after the phone shows the outcome: its exit on the line, or
    // on the corva3 the receipt printed after an approval.
    const std::string afterTheOutcome = r.printer ? "wait for reader " + reader + " printed 1 within 20\n" : "wait 1\n";
    const std::string given = session.runScript(kept ? afterTheOutcome + r.secondCard + "\n" : std::string());
    EXPECT_EQ(given.find("not read"), std::string::npos) << "kept for the next read: " << given;
    out += given + session.runScript(
        "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=300&orderDesc=next\n"
        "wait for ￥3.00\nwait for backend answered\nwait 3\nselect 支付方式\npick 刷卡支付\ntap 完成\ntap 下一步\n");
    if (!kept) {
        ASSERT_TRUE(driver.waitUntil([&] { return driver.shows(r.prompt) || !shown().empty(); }, 20))
            << driver.screenText() << out;
        ASSERT_TRUE(driver.shows(r.prompt)) << "the next read asks for its card: " << shown() << out;
        out += session.runScript(std::string(r.card) + "\n");
    }
    if (r.pad) {
        std::ostringstream state;
        EXPECT_TRUE(driver.waitUntil([&] { return session.console().readerIs(reader + " pin", state) || !shown().empty(); }, 20));
        EXPECT_EQ(shown(), "") << "the next read asks for its PIN on the pad: " << out;
    }
    out += session.runScript(pinAsked(r) + pinTyped(r, kept ? r.secondPin : r.pin) + "wait for 交易成功 within " +
                             std::to_string(r.bound) + "\nwait for backend answered\n");
    session.finish();
    session.stop();
    trades = session.backend->trades();
    ASSERT_EQ(trades.size(), 2u) << out;
    EXPECT_EQ(trades[1].respCode, "0000") << out;
    EXPECT_EQ(trades[1].cardNo, fnd::maskCardNumber(kept ? r.secondPan : r.pan)) << out;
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
