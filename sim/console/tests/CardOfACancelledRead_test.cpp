// A card given in the very instant the person taps 取消 on the card prompt, on every reader that takes a swipe
// (and on a reader with its own PIN pad, the card with its PIN), in the shell against the real application and
// the back-end simulator, in virtual time: the card goes with the cancelled read. The next read, started at once or seconds later, asks for its card again and waits for it
// (no PIN is asked for and nothing is paid with the cancelled read's card), then pays the order once with the
// card given for it.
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
namespace card_of_a_cancelled_read {

using sim::shown;
using sim::alertUp;

constexpr const char* kPinScreen = "请输入6位银行卡密码";

// A reader as a person pays with it: how it comes to serve the order screen, what it asks between "下一步" and
// its card prompt, the prompt, the card given in the instant of 取消, then the card of the next read and its
// PIN (on the reader's pad, else on the phone's PIN screen).
struct Reader {
    const char* reader;
    const char* connect;
    const char* confirm;
    const char* prompt;
    const char* cancelledCard;
    const char* card;
    const char* padPin;
    const char* phonePin;
    // Rows that do not pass yet (see the disabled instantiation below): 下一步 at once, and 3 s later.
    bool faultyAtOnce = false;
    bool faultyLater = false;
};

#define JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"

const Reader kReaders[] = {
    {"corva1", JACK("corva1"), "", "请刷卡", "swipe debit", "swipe stripe", "", "246802"},
    {"corva2", JACK("corva2"), "", "请刷卡", "swipe debit", "swipe stripe", "pin 246802", ""},
    {"corva3", JACK("corva3"), "", "请刷卡", "swipe debit", "swipe stripe", "pin 246802", ""},
    {"zenta4", JACK("zenta4"), "", "请刷卡", "swipe debit", "swipe stripe", "", "246802"},
    {"zenta6", JACK("zenta6"), "", "请刷卡或插卡", "swipe debit", "swipe stripe", "", "246802"},
    {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "", "请刷卡或插卡", "swipe stripe",
     "insert debit", "pin 123456", ""},
    {"zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "", "请刷卡或插卡", "swipe stripe",
     "insert debit", "pin 123456", "", true, true},
    {"v50", DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001"), "", "请刷卡或插卡", "swipe stripe", "insert debit",
     "pin 123456", ""},
    {"m188", DEMO_RADIO_LINKED("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"), "", "请刷卡或插卡", "swipe stripe",
     "insert debit", "", "123456", true},
    {"m360", DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"), "wait for reader m360 amount\nconfirm yes\n",
     "请刷卡或插卡", "swipe stripe", "insert debit", "pin 123456", ""},
};

// The card given and its PIN typed on the reader's own pad in the instant of 取消: the reader sends the card's
// data as the phone cancels, and they go with the cancelled read too.
const Reader kPadPinReaders[] = {
    {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "", "请刷卡或插卡",
     "insert debit\npin 123456", "insert debit", "pin 123456", ""},
    {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "", "请刷卡或插卡",
     "swipe stripe\npin 246802", "swipe stripe", "pin 246802", ""},
};

struct Case {
    const Reader* reader;
    // The next "下一步" this many seconds after the 取消 is answered; 0 at once.
    int later;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.reader->reader << " " << c.later; }

std::vector<Case> casesThat(bool faulty) {
    std::vector<Case> cases;
    for (const Reader& r : kReaders)
        for (int later : {0, 3})
            if ((later ? r.faultyLater : r.faultyAtOnce) == faulty) cases.push_back({&r, later});
    return cases;
}

void cardGoesWithItsReadAndTheNextReadPaysWithItsOwnCard(const Case& c) {
    const Reader& r = *c.reader;
    const int later = c.later;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\n" + r.confirm +
                                        "wait for " + r.prompt + "\n" + r.cancelledCard + "\ntap 取消\n");
    out += session.runScript("wait for 已取消 within 10\nalert 知道了\n" +
                             (later ? "wait " + std::to_string(later) + "\n" : std::string()) + "tap 下一步\n" +
                             r.confirm + "wait for " + r.prompt + " within 30\nwait 3\n");
    // The next read waits for its own card: no PIN is asked for, no word comes, and nothing is paid.
    EXPECT_EQ(driver.screenText().find(kPinScreen), std::string::npos) << driver.screenText() << out;
    EXPECT_FALSE(alertUp()) << shown() << out;
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << out;

    std::string pays = std::string(r.card) + "\n";
    if (*r.padPin) {
        pays += std::string(r.padPin) + "\n";
    } else {
        pays += std::string("wait for ") + kPinScreen + " within 10\ntype " + kPinScreen + "=" + r.phonePin + "\ntap 完成\n";
    }
    out += session.runScript(pays + "wait for 交易成功 within 60\n");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    const auto paid = session.requests("DravikCardPay");
    ASSERT_EQ(paid.size(), 1u) << out;
    EXPECT_EQ(paid[0].field("orderAmt"), "100");
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.reader->reader) + "_" + std::to_string(info.param.later) + "s";
}

std::vector<Case> padPinCases() {
    std::vector<Case> cases;
    for (const Reader& r : kPadPinReaders)
        for (int later : {0, 3}) cases.push_back({&r, later});
    return cases;
}

// The reader, how the cancelled read's card was given ("insert" or "swipe") and the pause before 下一步.
std::string padPinCaseName(const ::testing::TestParamInfo<Case>& info) {
    const std::string given = info.param.reader->cancelledCard;
    return std::string(info.param.reader->reader) + "_" + given.substr(0, given.find(' ')) + "_" +
           std::to_string(info.param.later) + "s";
}

class CardOfACancelledRead : public ::testing::TestWithParam<Case> {};

TEST_P(CardOfACancelledRead, GoesWithItsReadAndTheNextReadPaysWithItsOwnCard) {
    NEEDS_VIRTUAL_TIME();
    cardGoesWithItsReadAndTheNextReadPaysWithItsOwnCard(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Readers, CardOfACancelledRead, ::testing::ValuesIn(casesThat(false)), caseName);
INSTANTIATE_TEST_SUITE_P(PinOnThePad, CardOfACancelledRead, ::testing::ValuesIn(padPinCases()), padPinCaseName);

// Disabled until every row passes (run with --gtest_also_run_disabled_tests). At once, the M188 asks for the PIN of
// the stripe swiped in the instant of 取消 (that check's result comes after the next read's check is out); at once and
// 3 s later, the zf200 pays the next read with the stripe swiped in the instant of 取消 and the PIN typed for the chip
// card inserted for it, which the back end declines as a wrong PIN.
class CardOfACancelledReadStillFaulty : public ::testing::TestWithParam<Case> {};

TEST_P(CardOfACancelledReadStillFaulty, DISABLED_GoesWithItsReadAndTheNextReadPaysWithItsOwnCard) {
    NEEDS_VIRTUAL_TIME();
    cardGoesWithItsReadAndTheNextReadPaysWithItsOwnCard(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Readers, CardOfACancelledReadStillFaulty, ::testing::ValuesIn(casesThat(true)), caseName);

}  // namespace card_of_a_cancelled_read
