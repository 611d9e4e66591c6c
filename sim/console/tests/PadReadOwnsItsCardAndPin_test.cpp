// The zf200 and the V50, whose pads take the PIN, in the shell against the real application and the back-end
// simulator, in virtual time: once a read has its card, a second card is not read (the console says so) and the
// read pays with its own card and PIN; once it has its PIN, a PIN typed again goes nowhere (the console says so).
// Neither serves the next read, which asks for its card and its PIN on the pad again and pays once with them.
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
namespace pad_read_owns_its_card_and_pin {

using sim::shown;
using sim::alertUp;
using sim::tradesOf;

// A read on a reader with its own pad: the card given for it and its PIN, and the other test card (inserted where
// the card is swiped, else swiped).
struct PadRead {
    const char* name;
    const char* reader;
    const char* connect;
    const char* card;
    const char* pin;
    const char* pan;
    const char* otherCard;
    const char* otherName;
};

#define PAD_ZF200 DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21")
#define PAD_V50 DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001")

const PadRead kReads[] = {
    {"zf200_swiped", "zf200", PAD_ZF200, "swipe stripe", "246802", "9999010000000029", "insert debit", "debit"},
    {"zf200_chip", "zf200", PAD_ZF200, "insert debit", "123456", "9999010000000011", "swipe stripe", "stripe"},
    {"v50_swiped", "v50", PAD_V50, "swipe stripe", "246802", "9999010000000029", "insert debit", "debit"},
    {"v50_chip", "v50", PAD_V50, "insert debit", "123456", "9999010000000011", "swipe stripe", "stripe"},
};

// When the person gives the second card or types the PIN again: before the read's PIN (the pad asks for it), in
// the same instant as it, or once the phone says 交易成功.
enum class When { PadAsks, WithThePin, AfterTheWord };

struct Case {
    const PadRead* read;
    When when;
};

const char* nameOf(When w) {
    switch (w) {
    case When::PadAsks: return "PadAsks";
    case When::WithThePin: return "WithThePin";
    case When::AfterTheWord: return "AfterTheWord";
    }
    return "";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.read->name << " " << nameOf(c.when); }

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.read->name) + "_" + nameOf(info.param.when);
}

std::vector<Case> cases(std::vector<When> whens) {
    std::vector<Case> out;
    for (const PadRead& r : kReads)
        for (When w : whens) out.push_back({&r, w});
    return out;
}

const std::string kNextOrder =
    "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=next\n"
    "wait for 支付方式\nwait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n";

// The first order up to its read's PIN, with the person's input `input` given `when`, then paid.
std::string firstOrder(const PadRead& r, When when, const std::string& input) {
    const std::string reader = r.reader, pin = r.pin;
    std::string script = sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\nwait for 请刷卡或插卡\n" + r.card +
                         "\nwait for reader " + reader + " pin within 20\n";
    switch (when) {
    case When::PadAsks: script += input + "wait 2\npin " + pin + "\nwait for 交易成功 within 60\n"; break;
    case When::WithThePin: script += "pin " + pin + "\n" + input + "wait for 交易成功 within 60\n"; break;
    case When::AfterTheWord: script += "pin " + pin + "\nwait for 交易成功 within 60\n" + input; break;
    }
    return script + "wait for backend answered\n";
}

// The next order on the same reader: its read waits for its own card (no PIN is asked for, nothing is paid), then
// asks for its PIN on the pad once the card is given, and pays with it. Each of the two orders paid once, with the
// read's own card.
void theNextReadAsksForItsOwn(sim::DemoSession& session, const PadRead& r, std::string& out) {
    ui::Driver driver;
    const std::string reader = r.reader;
    const auto padAsks = [&] {
        std::ostringstream state;
        return session.console().readerIs(reader + " pin", state);
    };
    out += session.runScript("alert 确定\n" + kNextOrder + "tap 下一步\nwait for 请刷卡或插卡 within 30\nwait 3\n");
    EXPECT_FALSE(padAsks()) << "the next read took a card it was not given\n" << out;
    EXPECT_FALSE(alertUp()) << shown() << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << tradesOf(session) << out;
    out += session.runScript(std::string(r.card) + "\n");
    EXPECT_TRUE(driver.waitUntil([&] { return padAsks() || alertUp(); }, 30));
    EXPECT_TRUE(padAsks()) << "the next read asked for no PIN: " << shown() << out;
    if (padAsks()) out += session.runScript("pin " + std::string(r.pin) + "\nwait for 交易成功 within 60\nwait for backend answered\n");
    session.finish();
    session.stop();
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 2u) << tradesOf(session) << out;
    EXPECT_EQ(pays[0].field("orderAmt"), "100");
    EXPECT_EQ(pays[1].field("orderAmt"), "200");
    const auto trades = session.backend->trades();
    ASSERT_EQ(trades.size(), 2u) << tradesOf(session) << out;
    for (const auto& t : trades) {
        EXPECT_EQ(t.respCode, "0000") << tradesOf(session) << out;
        EXPECT_EQ(t.cardNo, fnd::maskCardNumber(r.pan)) << tradesOf(session) << out;
    }
}

// A second card given once the read has its card: not read, with the console's word; the read pays with its own
// card and the PIN typed for it, and the second card is not kept for the next read.
class PadSecondCard : public ::testing::TestWithParam<Case> {};

TEST_P(PadSecondCard, IsNotReadAndTheReadPaysWithItsOwnCard) {
    NEEDS_VIRTUAL_TIME();
    const PadRead& r = *GetParam().read;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(firstOrder(r, GetParam().when, std::string(r.otherCard) + "\n"));
    EXPECT_NE(out.find("! card " + std::string(r.otherName) + " not read: the " + r.reader + "'s read has its card"),
              std::string::npos)
        << out;
    if (GetParam().when == When::PadAsks) {
        EXPECT_NE(out.find("has its card and asks for its PIN"), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("银行卡密码错误"), std::string::npos) << out;
    theNextReadAsksForItsOwn(session, r, out);
}

INSTANTIATE_TEST_SUITE_P(Readers, PadSecondCard, ::testing::ValuesIn(cases({When::PadAsks, When::WithThePin})), caseName);

// The PIN typed again once the read has its PIN: it goes nowhere, with the console's word, and the next read asks
// for its own.
class PadPinAgain : public ::testing::TestWithParam<Case> {};

TEST_P(PadPinAgain, GoesNowhereAndTheNextReadAsksForItsOwn) {
    NEEDS_VIRTUAL_TIME();
    const PadRead& r = *GetParam().read;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(firstOrder(r, GetParam().when, "pin " + std::string(r.pin) + "\n"));
    EXPECT_NE(out.find("PIN typed on the " + std::string(r.reader) +
                       "'s pad, which asks for no PIN of this read: it goes nowhere"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    theNextReadAsksForItsOwn(session, r, out);
}

INSTANTIATE_TEST_SUITE_P(Readers, PadPinAgain, ::testing::ValuesIn(cases({When::WithThePin, When::AfterTheWord})),
                         caseName);

#undef PAD_ZF200
#undef PAD_V50

}  // namespace pad_read_owns_its_card_and_pin
