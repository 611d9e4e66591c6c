// A Corva read that ended without paying, every way one ends (the reader's own time-out, before the card or at
// its pad's PIN; a jack reader silent, garbled or cut short, before the card or at the PIN; 取消 on the phone's
// prompt; the order dropped for a new one), then the next read on the same reader, against the real
// application and the back-end simulator, in virtual time: the next read asks for its card and its own PIN
// (nothing of the read that ended carries over: a PIN typed on the pad after that read ended is no answer to
// it), and pays its order once.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

namespace {

using sim::shown;

constexpr const char* kPinScreen = "请输入6位银行卡密码";

// A Corva reader as a person uses it: how it comes to serve the order screen, its card prompt, the card, the PIN
// on its pad (or on the phone's PIN screen), and the longest its read may take: its own waits and the link's
// few seconds.
struct CorvaWay {
    const char* reader;
    const char* connect;
    const char* prompt;
    const char* card;
    const char* padPin;  // empty: the PIN goes in on the phone's PIN screen
    int bound;
    // A fault on the radio reader's link drops the link, and the next read first links it again in the scan
    // window (the radio readers' relink has tests of its own): only the jack readers take the faults here.
    bool takesFaults = true;
};

#define CORVA_JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"

const CorvaWay kWays[] = {
    {"corva1", CORVA_JACK("corva1"), "请刷卡", "swipe debit", "", 25},
    {"corva2", CORVA_JACK("corva2"), "请刷卡", "swipe debit", "pin 123456", 70},
    {"corva3", CORVA_JACK("corva3"), "请刷卡", "swipe debit", "pin 123456", 70},
    {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "请刷卡或插卡", "insert debit", "pin 123456", 45,
     false},
};

// Where in the read it ends.
enum class At { BeforeTheCard, AtThePin };

// How a read ends without paying.
struct Ending {
    const char* name;
    const char* fault;  // the console's `reader <fault>` given at that point; empty for none
    At at;
    // 取消 on the phone's prompt at that point.
    bool cancelled = false;
    // The order dropped for a new one at that point: no word, and the next read is the new order's.
    bool dropped = false;
    // Typed on the pad once the read has ended, as a cardholder still at the PIN would.
    bool latePin = false;
};

const Ending kEndings[] = {
    {"TimedOut", "", At::BeforeTheCard},
    {"TimedOutAtThePin", "", At::AtThePin, false, false, true},
    {"Silent", "silent", At::BeforeTheCard},
    {"SilentAtThePin", "silent", At::AtThePin},
    {"Garbled", "garble", At::BeforeTheCard},
    {"GarbledAtThePin", "garble", At::AtThePin},
    {"CutShort", "drop", At::BeforeTheCard},
    {"CutShortAtThePin", "drop", At::AtThePin},
    {"Cancelled", "", At::BeforeTheCard, true},
    {"CancelledAtThePin", "", At::AtThePin, true},
    {"Dropped", "", At::BeforeTheCard, false, true},
    {"DroppedAtThePin", "", At::AtThePin, false, true},
};

struct Case {
    const CorvaWay* way;
    const Ending* ending;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.way->reader << " " << c.ending->name; }

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const auto& w : kWays)
        for (const auto& e : kEndings) {
            // The swiper hands the card over with its swipe: the PIN is the phone's, and the read is no longer the
            // reader's at the PIN.
            if (e.at == At::AtThePin && !*w.padPin) continue;
            if (*e.fault && !w.takesFaults) continue;
            cases.push_back({&w, &e});
        }
    return cases;
}

class CorvaNextReadAfterAnEnd : public ::testing::TestWithParam<Case> {};

TEST_P(CorvaNextReadAfterAnEnd, PaysOnceAskingForItsOwnCardAndPin) {
    NEEDS_VIRTUAL_TIME();
    const CorvaWay& w = *GetParam().way;
    const Ending& e = *GetParam().ending;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + w.connect);

    // The read that ends, up to its point.
    std::string first = std::string("tap 下一步\nwait for ") + w.prompt + "\n";
    if (e.at == At::AtThePin) first += std::string(w.card) + "\nwait 2\n";
    if (*e.fault) {
        first += std::string("reader ") + e.fault + "\n";
        // The read goes on as the person goes on: the card, and the PIN on the pad.
        first += e.at == At::BeforeTheCard ? std::string(w.card) + "\n" : std::string();
        if (*w.padPin) first += std::string("wait 2\n") + w.padPin + "\n";
    }
    if (e.cancelled) first += "back\n";
    if (e.dropped) {
        first +=
            "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
            "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nalert 放弃原订单\nwait for ￥2.00\n"
            "wait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n";
    }
    out += session.runScript(first);
    if (!e.dropped) {
        // A word ends it within the reader's bound; the PIN screen of the swiper, where the card went, is no end.
        const bool ended = driver.waitUntil([] { return !ui::Application::shared()->visibleAlerts().empty(); },
                                            double(w.bound));
        ASSERT_TRUE(ended) << driver.screenText() << "\n" << out;
        const std::string word = shown();
        EXPECT_EQ(word.find("交易成功"), std::string::npos) << word << out;
        for (const auto& alert : ui::Application::shared()->visibleAlerts()) {
            ASSERT_TRUE(driver.pressAlertButton(alert->buttonTitleAtIndex(0))) << driver.lastError();
        }
        if (e.latePin) out += session.runScript(std::string(w.padPin) + "\n");
    }
    if (*e.fault) out += session.runScript("reader normal\n");
    ASSERT_EQ(session.requests("DravikCardPay").size(), 0u) << out;

    // The next read: its card, then its own PIN.
    out += session.runScript(std::string("tap 下一步\nwait for ") + w.prompt + " within 10\n" + w.card + "\n");
    if (*w.padPin) {
        out += session.runScript("wait 3\n");
        EXPECT_EQ(session.requests("DravikCardPay").size(), 0u) << "paid before its PIN was typed:\n" << out;
        EXPECT_EQ(shown(), "") << out;
        out += session.runScript(std::string(w.padPin) + "\n");
    } else {
        out += session.runScript(std::string("wait for ") + kPinScreen + " within 10\ntype " + kPinScreen +
                                 "=123456\ntap 完成\n");
    }
    out += session.runScript("wait for 交易成功 within " + std::to_string(w.bound) + "\n");
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << "every step acts:\n" << out;
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 1u) << out;
    EXPECT_EQ(pays[0].field("orderAmt"), e.dropped ? "200" : "100");
}

INSTANTIATE_TEST_SUITE_P(Endings, CorvaNextReadAfterAnEnd, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.way->reader) + info.param.ending->name;
                         });

}  // namespace
