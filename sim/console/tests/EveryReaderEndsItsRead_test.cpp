// Every reader the console offers, in the jack or on the radio, against the real application and the
// back-end simulator, in virtual time: whichever way the reader goes wrong (it stops answering, its replies
// fail their check, its replies come cut short) and whenever in the read it does (before the card, after the
// card, at the PIN; in the same instant as that step, or once the reader has answered it and waits for the
// next), the read ends with a word on screen within the longest wait of the reader's read, and
// pays nothing while the read still needs the reader: the person is never left before a prompt that nothing
// will end, and a fault met mid-read reaches that read, on the jack as on the radio. A reader that has sent all
// the read needs of it by the PIN step pays through a fault there; the Poseey takes a fault only from its next
// plug, so one given at its PIN screen changes nothing of the read.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

namespace {

using sim::shown;

constexpr const char* kPinScreen = "请输入6位银行卡密码";

// When in the read the reader goes wrong.
enum class Step { BeforeTheCard, AfterTheCard, AtThePin };
// How long after its step: in the same instant as the step, or once the reader has answered it (its card
// prompt up, the card read and the PIN awaited, the PIN taken), a few seconds on as a person goes.
enum class When { AtOnce, Answered };
constexpr int kAnsweredSeconds = 3;

// A reader as a person uses it: how it comes to serve the order screen, what starts the read up to the
// card prompt, the card, the PIN (on the reader's pad, or on the phone's PIN screen), and the longest the
// read may then take before it ends: its card wait and its PIN wait as the reader's own time-outs give them,
// and a few seconds for the link.
struct ReaderWay {
    const char* reader;
    const char* connect;
    const char* start;
    const char* card;  // empty: the card is at the reader from its plug
    const char* pin;   // the pad's `pin` command, or empty for the phone's PIN screen
    const char* phonePin;
    int bound;
    bool faultFromPlug;  // the reader takes a fault only when it is next plugged
    // The read still needs the reader once it has the card (the PIN on its pad, the chip's transaction): a
    // fault after the card reaches it. A swiper with the PIN on the phone has sent all it reads with the card.
    bool readOnAfterTheCard;
    // The reader has sent all the read needs of it by the PIN step (the phone's PIN screen up, or the PIN typed on
    // its pad): a fault then changes nothing and the payment goes on. Otherwise the read still needs the reader
    // (the chip's transaction, the pad's PIN block and what follows it) and a fault then pays nothing.
    bool doneAtThePin;
    // The same once the reader has answered the PIN step (its pad's PIN block sent, or not yet).
    bool doneAfterThePin;
    // Told apart from the reader's other row in the cases' names (its card read another way).
    const char* variant = "";
};

#define JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"

const ReaderWay kReaders[] = {
    // The swiper's swipe read waits 15 s for the card; the card readers' read with PIN pad 60 s.
    {"corva1", JACK("corva1"), "tap 下一步\nwait for 请刷卡\n", "swipe debit", "", "123456", 25, false, false, true, true},
    {"corva2", JACK("corva2"), "tap 下一步\nwait for 请刷卡\n", "swipe debit", "pin 123456", "", 70, false, true, true, true},
    {"corva3", JACK("corva3"), "tap 下一步\nwait for 请刷卡\n", "swipe debit", "pin 123456", "", 70, false, true, true, true},
    // From its plug: its detection gives up after 6 s, then the swipe read after 30 s; the card is at the
    // reader from its plug. A fault given during its read waits for its next plug: the read pays.
    {"poseey", "plug poseey debit\nwait for reader poseey connected\n", "tap 下一步\n", "", "", "123456", 45, true, false,
     true, true},
    // The chip reader waits 15 s for the card and 30 s for each step of the chip's transaction.
    {"zenta6", JACK("zenta6"), "tap 下一步\nwait for 请刷卡或插卡\n", "insert debit", "", "123456", 70, false, true, false, false},
    {"zenta4", JACK("zenta4"), "tap 下一步\nwait for 请刷卡\n", "swipe stripe", "", "246802", 30, false, false, true, true},
    // The Corva radio reader's read waits 30 s, and its driver a few seconds more.
    {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "tap 下一步\nwait for 请刷卡或插卡\n",
     "insert debit", "pin 123456", "", 45, false, true, true, true},
    // The zf200 waits 15 s for each card wait, 40 s for the PIN of a swipe, and 120 s for its chip's kernel,
    // which takes the PIN on its pad.
    {"zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "tap 下一步\nwait for 请刷卡或插卡\n",
     "swipe stripe", "pin 246802", "", 70, false, true, false, false},
    {"zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "tap 下一步\nwait for 请刷卡或插卡\n",
     "insert debit", "pin 123456", "", 135, false, true, false, false, "Chip"},
    // The V50's card wait is 60 s, and a second for the reader-off that ends it; each of its replies waits 60 s,
    // so a chip read whose PIN is awaited on its pad waits 60 s for the PIN and 60 s for what follows it.
    {"v50", DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001"), "tap 下一步\nwait for 请刷卡或插卡\n", "insert debit",
     "pin 123456", "", 130, false, true, false, false},
    // The ZazuDad readers wait 30 s for the card and 120 s for each step of the chip's transaction.
    {"m360", DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"),
     "tap 下一步\nwait for reader m360 amount\nconfirm yes\nwait for 请刷卡或插卡\n", "insert debit", "pin 123456", "", 135, false,
     true, false, true},
    {"m188", DEMO_RADIO_LINKED("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"), "tap 下一步\nwait for 请刷卡或插卡\n",
     "insert debit", "", "123456", 135, false, true, true, true},
    {"m361", DEMO_RADIO_LINKED("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001"),
     "tap 下一步\nwait for reader m361 amount\nconfirm yes\nwait for 请刷卡或插卡\n", "insert debit", "pin 123456", "", 135, false,
     true, false, true},
};

const char* const kFaults[] = {"silent", "garble", "drop"};

struct Case {
    const ReaderWay* way;
    const char* fault;
    Step step;
    When when;
};

const char* stepName(Step s) {
    switch (s) {
    case Step::BeforeTheCard: return "BeforeTheCard";
    case Step::AfterTheCard: return "AfterTheCard";
    case Step::AtThePin: return "AtThePin";
    }
    return "";
}

const char* whenName(When w) { return w == When::AtOnce ? "AtOnce" : "Answered"; }

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.way->reader << c.way->variant << " " << c.fault << " " << stepName(c.step) << " " << whenName(c.when);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string fault = info.param.fault;
    fault[0] = char(fault[0] - 'a' + 'A');
    return std::string(info.param.way->reader) + info.param.way->variant + fault + stepName(info.param.step) +
           whenName(info.param.when);
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const auto& w : kReaders)
        for (const char* f : kFaults) {
            if (w.faultFromPlug) {
                // Its fault from a plug before the read, and one given at the PIN screen, which waits for that plug.
                cases.push_back({&w, f, Step::BeforeTheCard, When::AtOnce});
                for (When when : {When::AtOnce, When::Answered}) cases.push_back({&w, f, Step::AtThePin, when});
                continue;
            }
            for (Step s : {Step::BeforeTheCard, Step::AfterTheCard, Step::AtThePin})
                for (When when : {When::AtOnce, When::Answered}) cases.push_back({&w, f, s, when});
        }
    return cases;
}

class EveryReaderEndsItsRead : public ::testing::TestWithParam<Case> {};

TEST_P(EveryReaderEndsItsRead, WithAWordWithinItsWait) {
    NEEDS_VIRTUAL_TIME();
    const Case& c = GetParam();
    const ReaderWay& w = *c.way;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + w.connect);
    ASSERT_TRUE(shown().empty()) << out;

    const auto ended = [] { return !ui::Application::shared()->visibleAlerts().empty(); };
    const bool replug = w.faultFromPlug && c.step == Step::BeforeTheCard;
    const std::string fault = replug ? std::string("reader ") + c.fault + "\nunplug\nwait for reader " + w.reader +
                                           " unplugged\nplug " + w.reader + " debit\nwait 8\n"
                                     : std::string("reader ") + c.fault + "\n";
    // The read's actions in order, the fault among them at its step; once the read has ended the rest are
    // not taken. The phone's PIN is typed once its screen is up (the reader has handed over the card).
    struct Action {
        std::string script;
        bool phonePin = false;
    };
    const bool answered = c.when == When::Answered;
    std::vector<Action> actions{{w.start}};
    if (*w.card) actions.push_back({std::string(w.card) + "\n"});
    if (*w.pin) {
        actions.push_back({std::string(w.pin) + "\n"});
    } else {
        actions.push_back({{}, true});
    }
    // Before the card: after the start (before it, for a fault from the plug); at the PIN: last, which for the
    // phone's PIN screen is while it is up, before the PIN is typed there.
    size_t faultAt = replug                          ? 0
                     : c.step == Step::BeforeTheCard ? 1
                     : c.step == Step::AfterTheCard  ? 2
                                                     : actions.size();
    actions.insert(actions.begin() + std::ptrdiff_t(faultAt), Action{fault});
    // Once the reader has answered the step: a few seconds between the step and the fault. At the phone's PIN
    // screen they pass while the screen is up.
    const std::string answerWait = "wait " + std::to_string(kAnsweredSeconds) + "\n";
    const bool waitOnPinScreen = answered && faultAt == actions.size() - 1 && actions[faultAt - 1].phonePin;
    if (answered && !waitOnPinScreen) {
        actions.insert(actions.begin() + std::ptrdiff_t(faultAt), Action{answerWait});
        ++faultAt;
    }

    fnd::TimePoint faultTime{};
    for (size_t i = 0; i < actions.size(); ++i) {
        if (i == faultAt) faultTime = fnd::Clock::now();
        if (i > faultAt && ended()) break;
        const Action& a = actions[i];
        if (a.phonePin) {
            const double left = w.bound - std::chrono::duration<double>(fnd::Clock::now() - faultTime).count();
            (void)driver.waitUntil([&] { return ended() || driver.shows(kPinScreen); }, i < faultAt ? 30.0 : left);
            if (!driver.shows(kPinScreen)) break;
            // At the PIN step the fault comes while its screen is up, before the PIN is typed.
            if (i + 1 < actions.size() && i + 1 == faultAt) {
                if (waitOnPinScreen) out += session.runScript(answerWait);
                out += session.runScript(actions[++i].script);
                faultTime = fnd::Clock::now();
            }
            out += session.runScript(std::string("type ") + kPinScreen + "=" + w.phonePin + "\ntap 完成\n");
            continue;
        }
        out += session.runScript(a.script);
        // Once the PIN is taken a reader may have ended its read, paid, before the fault comes.
        if (i < faultAt && !(c.step == Step::AtThePin && answered && i + 1 == faultAt)) {
            ASSERT_TRUE(shown().empty()) << "the read ended before the fault\n" << out;
        }
    }
    const double left = w.bound - std::chrono::duration<double>(fnd::Clock::now() - faultTime).count();
    const bool inTime = left > 0 && driver.waitUntil(ended, left);
    const double took = std::chrono::duration<double>(fnd::Clock::now() - faultTime).count();
    out += session.runScript("readers\n");
    const std::string word = shown();
    // The measured figures, for the README's account of each reader (in the test's XML output).
    RecordProperty("seconds_to_word", std::to_string(took));
    RecordProperty("word", word);
    session.finish();
    session.stop();
    EXPECT_TRUE(inTime) << "no word " << took << " s after the fault (bound " << w.bound << " s); the screen:\n"
                        << driver.screenText() << "\n" << out;
    EXPECT_EQ(word.find(" / \n"), std::string::npos) << "a word with nothing to read: " << word;
    // A fault the read under way still meets, before its card or after it while the read still needs the
    // reader, reaches it: the read pays nothing.
    // Once a reader with the PIN on the phone has answered the card, the PIN screen is up: the read is where it
    // is at the PIN step.
    const bool atPinScreen = c.step == Step::AfterTheCard && answered && !*w.pin;
    if (c.step == Step::BeforeTheCard ||
        (c.step == Step::AfterTheCard && w.readOnAfterTheCard && !(atPinScreen && w.doneAtThePin))) {
        EXPECT_EQ(word.find("交易成功"), std::string::npos) << "the read paid through its fault: " << word << out;
    }
    // At the PIN the read pays only when the reader has nothing left to send.
    if (c.step == Step::AtThePin) {
        const bool done = answered ? w.doneAfterThePin : w.doneAtThePin;
        EXPECT_EQ(word.find("交易成功") != std::string::npos, done) << word << out;
        EXPECT_EQ(session.requests("DravikCardPay").size(), done ? 1u : 0u) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, EveryReaderEndsItsRead, ::testing::ValuesIn(allCases()), caseName);

// A zf200 that answers nothing from before the read: the read's first exchange (the key group it selects once
// per link) gets no reply, and the read ends with the word of a reader not heard, not with a refused key's.
TEST(Zf200NotHeard, EndsItsReadWithTheLinksWord) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) +
                                        DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21") + "reader silent\ntap 下一步\n");
    const bool ended = driver.waitUntil([] { return !ui::Application::shared()->visibleAlerts().empty(); }, 60.0);
    const std::string word = shown();
    session.finish();
    session.stop();
    EXPECT_TRUE(ended) << driver.screenText() << out;
    EXPECT_NE(word.find("蓝牙数据错误"), std::string::npos) << word << out;
    EXPECT_EQ(word.find("密钥"), std::string::npos) << word << out;
}

}  // namespace
