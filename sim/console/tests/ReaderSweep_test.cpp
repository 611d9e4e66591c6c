// Every reader the console offers and every kind of read it takes, at every point of one whole read that pays,
// against the real application and the back-end simulator (its answers a little late, as over a network), in
// virtual time. The read is recorded first: each message between phone and reader as it passes on the simulated
// link, and each act of the person (the read started, the amount confirmed on the reader, the card, the PIN on the
// reader's pad or the phone's PIN screen). Then, at each point of that record (a message or an act in its own
// instant, just after it, or just before the next where a while passes), the reader goes wrong (silent, garbled,
// cut short) or the order is dropped for a new one, and the person's remaining acts come in the same instant or a
// few seconds later; or, at each act and as the payment goes out, the person gives one more input (a tap twice, a
// second card, a PIN out of turn, a new order kept or dropped, the application restarted) and goes on. One rule judges every row (sweepRowHolds): a word within the reader's bound, and the word goes
// with the money the back end approved. Every row comes from the record, so a reader or a step added gets its rows.
//
// The outcome of every row is the table docs/readers.md, which the sweep writes whole: each test compares its part
// with what it measured, and ReaderSweepFrame the rest. `POS_READER_TABLE=write` has the tests write the file
// instead (`ctest -L sweep`, or sim_console_tests --gtest_filter='Readers/ReaderSweep.*:ReaderSweepFrame.*';
// processes side by side take turns at the file).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iomanip>
#include <mutex>
#include <optional>
#include <set>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Transport.h"
#include "sim/console/tests/DemoSession.h"

namespace {

constexpr const char* kSweepPinScreen = "请输入6位银行卡密码";
// The person's remaining acts a few seconds after the fault, the second of the two timings.
constexpr double kSweepLater = 3;
// How long a recorded read may take from its start to "交易成功".
constexpr double kSweepReadLimit = 300;
// A row just before the next point comes this long before it, where at least kSweepBeforeSpan passes between the
// two (a shorter span is the link's own pace, and the row just after the point stands for it).
constexpr double kSweepBeforeBy = 0.1;
constexpr double kSweepBeforeSpan = 0.5;

// What the person waits for before an act.
enum class SweepWait { None, Text, PadPin, PhonePin, Amount };

struct SweepAct {
    const char* name;    // in the table
    const char* script;  // the console's lines
    SweepWait wait;
    const char* text = "";  // SweepWait::Text: the prompt
};

// A reader and a kind of read it takes, with the reader's bound: its longest own wait in a read, and a margin
// for the link.
struct SweepRead {
    const char* name;    // the table's
    const char* reader;  // the console's
    const char* connect;
    std::vector<SweepAct> acts;
    int bound;
    // The reader reads the card and sends it from its plug, and takes a fault only from its next plug: its rows
    // are that plug's, with the fault.
    bool faultFromPlug = false;
    // The reader takes the console's reader faults (silent, garbled, cut short).
    bool readerFaults = true;
};

#define SWEEP_JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"
#define SWEEP_RADIO(reader, row, name)                                                                             \
    "power " reader " on\ntap 下一步\nwait for " row "\nselect " row "\nwait for " name "\nselect " name           \
    "\nwait for reader " reader " linked\nwait for 订单\nwait for backend answered\nwait 3\n"

const SweepAct kSweepStart{"下一步", "tap 下一步\n", SweepWait::None};
SweepAct sweepCard(const char* name, const char* script, const char* prompt) {
    return {name, script, SweepWait::Text, prompt};
}
SweepAct sweepPad(const char* script) { return {"PIN on the pad", script, SweepWait::PadPin}; }
SweepAct sweepPhone(const char* script) { return {"PIN on the phone", script, SweepWait::PhonePin}; }
#define SWEEP_PHONE_PIN(pin) "type 请输入6位银行卡密码=" pin "\ntap 完成\n"
const SweepAct kSweepConfirm{"amount confirmed", "confirm yes\n", SweepWait::Amount};

// Each reader's bound: the longest wait of its own in a read (its card wait, its PIN wait, a step of its chip's
// transaction), and a few seconds for the link.
constexpr int kCorva1Bound = 25;    // the swipe read's 15 s card wait
constexpr int kCorvaPadBound = 70;  // the card and PIN read's 60 s
constexpr int kPoseeyBound = 45;    // its detection's 6 s and the swipe read's 30 s
constexpr int kZenta6Bound = 70;    // 15 s for the card, 30 s for each step of the chip's transaction
constexpr int kZenta4Bound = 30;    // 15 s for the card
constexpr int kCorvabtBound = 45;   // the read's 30 s, and its driver's few seconds more
constexpr int kZf200Bound = 135;    // its chip's kernel waits 120 s for the PIN on its pad
constexpr int kV50Bound = 130;      // 60 s for the PIN on its pad, 60 s for the chip's data after it
constexpr int kZazuDadBound = 135;  // 120 s for each step of the chip's transaction

const std::vector<SweepRead>& sweepReads() {
    static const std::vector<SweepRead> reads{
        {"corva1", "corva1", SWEEP_JACK("corva1"),
         {kSweepStart, sweepCard("swipe debit", "swipe debit\n", "请刷卡"), sweepPhone(SWEEP_PHONE_PIN("123456"))},
         kCorva1Bound},
        {"corva2", "corva2", SWEEP_JACK("corva2"),
         {kSweepStart, sweepCard("swipe debit", "swipe debit\n", "请刷卡"), sweepPad("pin 123456\n")}, kCorvaPadBound},
        {"corva3", "corva3", SWEEP_JACK("corva3"),
         {kSweepStart, sweepCard("swipe debit", "swipe debit\n", "请刷卡"), sweepPad("pin 123456\n")}, kCorvaPadBound},
        {"poseey", "poseey", "plug poseey debit\nwait for reader poseey connected\n",
         {kSweepStart, sweepPhone(SWEEP_PHONE_PIN("123456"))}, kPoseeyBound, true},
        {"zenta6 chip", "zenta6", SWEEP_JACK("zenta6"),
         {kSweepStart, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPhone(SWEEP_PHONE_PIN("123456"))},
         kZenta6Bound},
        {"zenta6 swiped", "zenta6", SWEEP_JACK("zenta6"),
         {kSweepStart, sweepCard("swipe stripe", "swipe stripe\n", "请刷卡或插卡"), sweepPhone(SWEEP_PHONE_PIN("246802"))},
         kZenta6Bound},
        {"zenta4", "zenta4", SWEEP_JACK("zenta4"),
         {kSweepStart, sweepCard("swipe stripe", "swipe stripe\n", "请刷卡"), sweepPhone(SWEEP_PHONE_PIN("246802"))},
         kZenta4Bound},
        {"corvabt", "corvabt", SWEEP_RADIO("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"),
         {kSweepStart, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPad("pin 123456\n")},
         kCorvabtBound},
        {"corvabt swiped", "corvabt", SWEEP_RADIO("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"),
         {kSweepStart, sweepCard("swipe stripe", "swipe stripe\n", "请刷卡或插卡"), sweepPad("pin 246802\n")},
         kCorvabtBound},
        {"zf200 swiped", "zf200", SWEEP_RADIO("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"),
         {kSweepStart, sweepCard("swipe stripe", "swipe stripe\n", "请刷卡或插卡"), sweepPad("pin 246802\n")},
         kZf200Bound},
        {"zf200 chip", "zf200", SWEEP_RADIO("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"),
         {kSweepStart, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPad("pin 123456\n")},
         kZf200Bound},
        {"v50", "v50", SWEEP_RADIO("v50", "V50 蓝牙刷卡器", "V50-0001"),
         {kSweepStart, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPad("pin 123456\n")}, kV50Bound},
        {"v50 swiped", "v50", SWEEP_RADIO("v50", "V50 蓝牙刷卡器", "V50-0001"),
         {kSweepStart, sweepCard("swipe stripe", "swipe stripe\n", "请刷卡或插卡"), sweepPad("pin 246802\n")}, kV50Bound},
        {"m360", "m360", SWEEP_RADIO("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"),
         {kSweepStart, kSweepConfirm, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPad("pin 123456\n")},
         kZazuDadBound},
        {"m188", "m188", SWEEP_RADIO("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"),
         {kSweepStart, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPhone(SWEEP_PHONE_PIN("123456"))},
         kZazuDadBound},
        {"m361", "m361", SWEEP_RADIO("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001"),
         {kSweepStart, kSweepConfirm, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPad("pin 123456\n")},
         kZazuDadBound},
        {"m360 swiped", "m360", SWEEP_RADIO("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"),
         {kSweepStart, kSweepConfirm, sweepCard("swipe stripe", "swipe stripe\n", "请刷卡或插卡"), sweepPad("pin 246802\n")},
         kZazuDadBound},
        {"m188 swiped", "m188", SWEEP_RADIO("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"),
         {kSweepStart, sweepCard("swipe stripe", "swipe stripe\n", "请刷卡或插卡"), sweepPhone(SWEEP_PHONE_PIN("246802"))},
         kZazuDadBound},
        {"m361 swiped", "m361", SWEEP_RADIO("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001"),
         {kSweepStart, kSweepConfirm, sweepCard("swipe stripe", "swipe stripe\n", "请刷卡或插卡"), sweepPad("pin 246802\n")},
         kZazuDadBound},
        // The ZazuDad readers on their older firmware (chosen before they are switched on).
        {"m360 old firmware", "m360", "firmware m360 old\n" SWEEP_RADIO("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"),
         {kSweepStart, kSweepConfirm, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPad("pin 123456\n")},
         kZazuDadBound},
        {"m188 old firmware", "m188", "firmware m188 old\n" SWEEP_RADIO("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001"),
         {kSweepStart, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPhone(SWEEP_PHONE_PIN("123456"))},
         kZazuDadBound},
        {"m361 old firmware", "m361", "firmware m361 old\n" SWEEP_RADIO("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001"),
         {kSweepStart, kSweepConfirm, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPad("pin 123456\n")},
         kZazuDadBound},
        // The zenta6 on its older firmware (chosen before it is plugged in): it reads the chip only, and has no
        // simulated faults of its replies.
        {"zenta6 old firmware", "zenta6", "firmware zenta6 old\n" SWEEP_JACK("zenta6"),
         {kSweepStart, sweepCard("insert debit", "insert debit\n", "请刷卡或插卡"), sweepPhone(SWEEP_PHONE_PIN("123456"))},
         kZenta6Bound, false, false},
    };
    return reads;
}

// The reader's faults (the console's `reader <fault>`), and the person's acts: the order dropped for a new one,
// and 取消 tapped on the phone.
constexpr const char* kSweepDropped = "order dropped";
constexpr const char* kSweepCancelled = "cancelled on the phone";
// The person's other acts, each at its own step: the PIN never typed, or typed on the pad after its wait ran out;
// the amount refused on the reader; the chip card inserted again a few seconds after the first time.
constexpr const char* kSweepOwnActs = "other acts of the person";
// The reader pulled out of the jack, or a radio reader switched off; it comes back for the next read.
constexpr const char* kSweepPulled = "pulled out or switched off";
// The person's inputs beside the read's own, at each act of the read and as the payment goes out: a tap twice, a
// second card, a PIN out of turn, a new order answered either way, the application restarted.
constexpr const char* kSweepInputs = "inputs of the person";
const char* const kSweepFaults[] = {"silent",        "garble",      "drop",       kSweepDropped,
                                    kSweepCancelled, kSweepOwnActs, kSweepPulled, kSweepInputs};
bool sweepReaderFault(const std::string& kind) { return kind == "silent" || kind == "garble" || kind == "drop"; }
// Whether a row's kind is an act of the person, given from the test's own thread (never from the link's, in a
// message's instant).
bool sweepPersonsAct(const std::string& kind) {
    return kind == kSweepDropped || kind == kSweepCancelled || kind == kSweepOwnActs || kind == kSweepPulled ||
           kind == kSweepInputs;
}
// A new order while the read goes on, and the person's answer to the question whether to drop the first.
constexpr const char* kSweepNewOrder =
    "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n";
constexpr const char* kSweepDropQuestion = "当前有未支付的订单，是否放弃该订单并支付新订单？";

// Whether the read's reader is linked over the radio (its connection switches it on and links it).
bool sweepRadio(const SweepRead& read) { return std::string(read.connect).find("power ") != std::string::npos; }
// Whether the person gives a read of `read` a card, and a PIN.
bool sweepTakesACard(const SweepRead& read) {
    return std::any_of(read.acts.begin(), read.acts.end(), [](const SweepAct& a) { return a.wait == SweepWait::Text; });
}
bool sweepTakesAPin(const SweepRead& read) {
    return std::any_of(read.acts.begin(), read.acts.end(), [](const SweepAct& a) {
        return a.wait == SweepWait::PadPin || a.wait == SweepWait::PhonePin;
    });
}

// The test card the person gives in a read of `read` (named in its card act, or with the Poseey's plug), as the
// back end's log shows it; empty where none is named.
std::string sweepCardOf(const SweepRead& read) {
    std::string line = read.connect;
    for (const auto& a : read.acts)
        if (a.wait == SweepWait::Text) line = a.script;
    static const std::vector<sim::TestCard> cards = sim::Console::readCards(sim::Console::defaultCardsFile());
    for (const auto& card : cards)
        if (line.find(" " + card.name + "\n") != std::string::npos) return fnd::maskCardNumber(card.pan);
    return {};
}

// One point of the recorded read.
struct SweepEvent {
    enum class Kind { Command, Reply, Act } kind;
    size_t bytes = 0;    // a message's
    size_t act = 0;      // an act's index
    double at = 0;       // seconds from the read's start
    size_t paysBefore = 0;      // payment requests the back end had taken when it passed
    size_t answeredBefore = 0;  // the back end's answers to them the phone had
};

// What passes on the link, counted as it goes; at the message of the row's point (in its own instant) the fault
// is given from the link's thread, so that the message meets it; once the message after which it is due has
// passed, the test gives it.
struct SweepTap {
    std::mutex m;
    std::vector<SweepEvent> events;
    size_t messages = 0;
    fnd::TimePoint lastMessage{};
    std::optional<size_t> faultAt;     // the message, counted from 1, that meets the fault
    std::optional<size_t> faultAfter;  // the message after which the test gives it
    bool due = false;
    bool faulted = false;
    fnd::TimePoint faultTime{};
    size_t messagesBeforeFault = 0;  // the messages that went before the fault came
};

std::string sweepShown() {
    std::string out;
    for (const auto& a : ui::Application::shared()->visibleAlerts()) {
        std::string word = a->title();
        if (!a->message().empty()) word += (word.empty() ? "" : ": ") + a->message();
        for (auto& c : word)
            if (c == '\n' || c == '|') c = ' ';
        out += (out.empty() ? "" : " / ") + word;
    }
    return out;
}

bool sweepEnded() { return !ui::Application::shared()->visibleAlerts().empty(); }

double sweepSeconds(fnd::TimePoint from) { return std::chrono::duration<double>(fnd::Clock::now() - from).count(); }

// The first order's amount and the new order's, in fen.
constexpr long long kSweepFirstFen = 100;
constexpr long long kSweepSecondFen = 200;

// The card payments of the amount the back end approved (a payment it declined, or took and never answered, is
// none).
size_t sweepApproved(sim::DemoSession& session, long long fen) {
    size_t n = 0;
    for (const auto& t : session.backend->trades())
        n += t.requestName == "DravikCardPay" && t.respCode == "0000" && t.amount == fen;
    return n;
}

// A card payment the back end answered, as its log keeps it: the amount of the order it was for and the amount
// charged, the test card presented at the reader (masked, as the back end keeps it) and its answer (approved, or
// declined for the PIN).
struct SweepCharge {
    long long orderFen = 0;
    long long fen = 0;
    std::string card;
    std::string respCode;
};
std::vector<SweepCharge> sweepCharges(sim::DemoSession& session) {
    std::vector<SweepCharge> charges;
    for (const auto& t : session.backend->trades()) {
        if (t.requestName != "DravikCardPay") continue;
        const auto order = session.backend->order(t.orderId);
        charges.push_back({order ? order->amount : 0, t.amount, t.cardNo, t.respCode});
    }
    return charges;
}

bool sweepSaysPaid(const std::string& word) { return word.find("交易成功") != std::string::npos; }
// The person reads the word up front and presses its first button; false where it has none.
bool sweepPressTheWord(sim::DemoSession& session, std::string& out) {
    const auto alerts = ui::Application::shared()->visibleAlerts();
    if (alerts.empty() || alerts.front()->numberOfButtons() == 0) return false;
    out += session.runScript("alert " + alerts.front()->buttonTitleAtIndex(0) + "\n");
    return true;
}
// Whether the word says the reader is busy.
bool sweepSaysBusy(const std::string& word) {
    return word.find("繁忙") != std::string::npos || word.find("操作中") != std::string::npos;
}
std::string sweepPaidText(size_t paid) {
    return paid == 0 ? "not paid" : paid == 1 ? "paid" : "paid " + std::to_string(paid) + " times";
}

// How long the back end's answers take to reach the phone, as over a network.
constexpr auto kSweepRoundTrip = std::chrono::milliseconds(300);

// The back end's answers reach the phone a while after the back end made them, in virtual time: a payment is out
// for that while, a moment a fault or the person's act can meet.
class SweepRoundTrip : public net::Transport {
public:
    // `paymentAnswers` counts the answers to card payments handed to the phone.
    SweepRoundTrip(std::shared_ptr<net::Transport> wire, std::shared_ptr<std::atomic<size_t>> paymentAnswers)
        : wire_(std::move(wire)), paymentAnswers_(std::move(paymentAnswers)) {}
    void start(net::Transfer transfer, std::function<void(net::TransferResult)> done) override {
        const uint64_t id = transfer.id;
        const bool payment = transfer.body.find("DravikCardPay") != std::string::npos;
        wire_->start(std::move(transfer), [id, payment, done = std::move(done), cancelled = cancelled_,
                                           answers = paymentAnswers_](net::TransferResult r) {
            fnd::DispatchQueue::global().after(kSweepRoundTrip, [id, payment, done, cancelled, answers,
                                                                 r = std::move(r)]() mutable {
                if (cancelled->take(id)) return;
                if (payment) ++*answers;
                done(std::move(r));
            });
        });
    }
    void cancel(uint64_t id) override {
        cancelled_->add(id);
        wire_->cancel(id);
    }

private:
    struct Cancelled {
        std::mutex m;
        std::set<uint64_t> ids;
        void add(uint64_t id) {
            std::lock_guard lock(m);
            ids.insert(id);
        }
        bool take(uint64_t id) {
            std::lock_guard lock(m);
            return ids.erase(id) > 0;
        }
    };
    std::shared_ptr<net::Transport> wire_;
    std::shared_ptr<std::atomic<size_t>> paymentAnswers_;
    std::shared_ptr<Cancelled> cancelled_ = std::make_shared<Cancelled>();
};

// The sweep's sandboxes go to the machine's memory file system where it has one with room. Each of its thousands of
// sessions replaces its settings file some fifty times, and on a disk's file system every replacement starts the
// new file's write-out to the disk: most of the time the sessions spend on files. The files are the same.
void sweepSandboxesInMemory() {
    constexpr const char* kMemory = "/dev/shm";
    constexpr uint64_t kRoom = uint64_t(512) << 20;
    struct statfs fs {};
    if (::statfs(kMemory, &fs) == 0 && fs.f_type == TMPFS_MAGIC && uint64_t(fs.f_bavail) * fs.f_bsize >= kRoom &&
        ::access(kMemory, W_OK | X_OK) == 0)
        fnd::testing::setTestDirectoryParent(kMemory);
}

// Each session of the sweep in a world, sandbox and settings of its own, as each test has.
struct SweepFreshWorld {
    SweepFreshWorld() {
        fnd::testing::endTest();
        static const bool inMemory = (sweepSandboxesInMemory(), true);
        (void)inMemory;
        fnd::testing::beginTest("ReaderSweep", "row");
    }
};

// The shell's session of one read: the order on its screen, the reader serving it, the link's tap in place.
class SweepSession {
public:
    SweepSession(const SweepRead& read, SweepTap& tap) : read_(read), tap_(tap) {
        // A row reads the console's words, not its screens, which are printed for POS_SWEEP_VERBOSE alone.
        session_.showsScreens = std::getenv("POS_SWEEP_VERBOSE") != nullptr;
    }
    ~SweepSession() {
        if (!started_) return;
        if (charges_) *charges_ = sweepCharges(session_);
        session_.console().setLinkTap({});
        session_.finish();
        session_.stop();
    }

    // False (with the output) when the order or the reader does not come.
    bool begin(std::string& out) {
        if (!session_.start(keptIn_)) return false;
        started_ = true;
        auto client = net::HttpClient::shared();
        client->setTransport(std::make_shared<SweepRoundTrip>(client->transport(), paymentAnswers_));
        session_.launch();
        out += session_.runScript(std::string(sim::DemoSession::kCardOrderScript) + read_.connect);
        if (sweepEnded()) return false;
        readStart_ = fnd::Clock::now();
        if (dueSeconds_) dueAt_ = readStart_ + fnd::fromSeconds(*dueSeconds_);
        auto* backend = session_.backend.get();
        auto* console = &session_.console();
        session_.console().setLinkTap([this, backend, console](bool fromReader, const fnd::Bytes& data) {
            size_t pays = 0;
            for (const auto& r : backend->requests()) pays += r.name == "DravikCardPay";
            const size_t answered = *paymentAnswers_;
            std::string fault;
            {
                std::lock_guard lock(tap_.m);
                ++tap_.messages;
                tap_.lastMessage = fnd::Clock::now();
                tap_.events.push_back({fromReader ? SweepEvent::Kind::Reply : SweepEvent::Kind::Command, data.size(), 0,
                                       sweepSeconds(readStart_), pays, answered});
                if (tap_.faultAt == tap_.messages && !tap_.faulted) {
                    tap_.faulted = true;
                    tap_.faultTime = fnd::Clock::now();
                    tap_.messagesBeforeFault = tap_.messages - 1;
                    fault = fault_;
                }
                if (tap_.faultAfter == tap_.messages) tap_.due = true;
            }
            if (!fault.empty()) {
                std::ostringstream said;
                console->reader(fault, said);
            }
        });
        return true;
    }

    void setFault(std::string fault) { fault_ = std::move(fault); }
    // The back end keeps its orders and trades in `dir` (so that it starts again on them).
    void keepBackendIn(std::string dir) { keptIn_ = std::move(dir); }
    // The back end's card payments, kept there as the session ends.
    void reportChargesTo(std::vector<SweepCharge>& charges) { charges_ = &charges; }
    const std::string& fault() const { return fault_; }
    sim::DemoSession& session() { return session_; }
    ui::Driver& driver() { return driver_; }

    std::string act(const SweepAct& a, bool withFault) {
        {
            std::lock_guard lock(tap_.m);
            tap_.events.push_back({SweepEvent::Kind::Act, 0, size_t(&a - read_.acts.data()), sweepSeconds(readStart_), 0});
        }
        std::string script = a.script;
        if (withFault) script += faultScript();
        const std::string out = session_.runScript(script);
        if (withFault) markFaulted();
        return out;
    }
    std::string giveFault() {
        const std::string out = session_.runScript(faultScript());
        markFaulted();
        return out;
    }
    std::string faultScript() const {
        if (fault_ == kSweepDropped) return kSweepNewOrder;
        // The person taps 取消 as soon as the phone shows it (the read's prompt), unless a word comes first.
        if (fault_ == kSweepCancelled) return "wait for 取消 within 10\ntap 取消\n";
        if (fault_ == kSweepPulled)
            return sweepRadio(read_) ? "power " + std::string(read_.reader) + " off\n" : std::string("unplug\n");
        const std::string reader = read_.reader;
        // Its fault comes with the plug after it.
        if (read_.faultFromPlug)
            return "reader " + fault_ + "\nunplug\nwait for reader " + reader + " unplugged\nplug " + reader + " debit\n";
        return "reader " + fault_ + "\n";
    }
    bool faulted() {
        std::lock_guard lock(tap_.m);
        return tap_.faulted;
    }
    bool faultDue() {
        std::lock_guard lock(tap_.m);
        return (tap_.due || (dueAt_ && fnd::Clock::now() >= *dueAt_)) && !tap_.faulted;
    }
    // The fault is due at this many seconds from the read's start (the test gives it then).
    void setDueAt(double seconds) { dueSeconds_ = seconds; }
    // Lets time pass until `holds()` or the seconds have passed, and no later than the instant the fault is due.
    bool waitUntil(const std::function<bool()>& holds, double seconds) {
        if (dueAt_ && !faulted() && fnd::Clock::now() < *dueAt_) {
            const double untilDue = std::chrono::duration<double>(*dueAt_ - fnd::Clock::now()).count();
            if (untilDue < seconds) return driver_.waitUntil(holds, untilDue) || holds();
        }
        return driver_.waitUntil(holds, seconds);
    }
    fnd::TimePoint faultTime() {
        std::lock_guard lock(tap_.m);
        return tap_.faultTime;
    }

    // Whether the person's moment for the act has come.
    bool ready(const SweepAct& a) {
        switch (a.wait) {
        case SweepWait::None:
            return true;
        case SweepWait::Text:
            return driver_.shows(a.text);
        case SweepWait::PhonePin:
            return driver_.shows(kSweepPinScreen);
        case SweepWait::Amount: {
            std::ostringstream state;
            return session_.console().readerIs(std::string(read_.reader) + " amount", state);
        }
        case SweepWait::PadPin: {
            std::ostringstream state;
            return session_.console().readerIs(std::string(read_.reader) + " pin", state);
        }
        }
        return false;
    }
    // Until the back end has settled: every request the application sent has its answer, taken by the application.
    void settle() {
        (void)driver_.waitUntil([&] {
            std::ostringstream state;
            return session_.console().backendIs("answered", state);
        }, kSweepReadLimit);
    }
private:
    void markFaulted() {
        std::lock_guard lock(tap_.m);
        if (tap_.faulted) return;
        tap_.faulted = true;
        tap_.faultTime = fnd::Clock::now();
        tap_.messagesBeforeFault = tap_.messages;
    }

    const SweepRead& read_;
    SweepTap& tap_;
    sim::DemoSession session_;
    ui::Driver driver_;
    bool started_ = false;
    fnd::TimePoint readStart_{};
    std::optional<double> dueSeconds_;
    std::optional<fnd::TimePoint> dueAt_;
    std::string fault_;
    std::string keptIn_;
    std::vector<SweepCharge>* charges_ = nullptr;
    std::shared_ptr<std::atomic<size_t>> paymentAnswers_ = std::make_shared<std::atomic<size_t>>(0);
};

// The read recorded whole as it pays with no fault: its events in order, and after which of them the reader had
// sent all the read needs of it (the last reply before the back end took the payment).
struct SweepRecord {
    std::vector<SweepEvent> events;
    std::optional<size_t> sentAll;
    std::string problem;
};

SweepRecord sweepRecord(const SweepRead& read) {
    SweepRecord record;
    SweepTap tap;
    SweepFreshWorld fresh;
    SweepSession s(read, tap);
    std::string out;
    if (!s.begin(out)) {
        record.problem = "the reader did not come to serve the order\n" + out;
        return record;
    }
    for (const auto& a : read.acts) {
        if (!s.driver().waitUntil([&] { return s.ready(a) || sweepEnded(); }, 60)) {
            record.problem = std::string("no moment for ") + a.name + "\n" + s.driver().screenText() + out;
            return record;
        }
        if (sweepEnded()) break;
        out += s.act(a, false);
    }
    const bool paid = s.driver().waitUntil([] { return sweepEnded(); }, kSweepReadLimit) &&
                      sweepShown().find("交易成功") != std::string::npos &&
                      s.session().requests("DravikCardPay").size() == 1;
    if (!paid) {
        record.problem = "the read did not pay: " + sweepShown() + "\n" + out;
        return record;
    }
    s.session().console().setLinkTap({});
    std::lock_guard lock(tap.m);
    record.events = tap.events;
    if (read.faultFromPlug) return record;
    for (size_t i = 0; i < record.events.size(); ++i)
        if (record.events[i].kind == SweepEvent::Kind::Reply && record.events[i].paysBefore == 0) record.sentAll = i;
    if (!record.sentAll) record.problem = "no reply of the reader before its payment";
    return record;
}

// An input of the person at a step of the read ("inputs of the person"): 下一步 or 取消 tapped twice in one
// instant, 取消 then 下一步 at once, a second card or the same card again, the PIN again on the pad or the phone
// (typed before the pad asks, at the card), a new order whose drop question is answered 放弃原订单 or 保留原订单 at
// once, 3 s or 30 s later, the application restarted.
enum class SweepInput {
    None,
    NextTwice,
    CancelTwice,
    CancelThenNext,
    SecondCard,
    SameCard,
    PinOnThePad,
    PinOnThePhone,
    DropAtOnce,
    DropLater,
    DropMuchLater,
    KeepAtOnce,
    KeepLater,
    KeepMuchLater,
    Restarted,
};

// A point of the record and a fault there, with the person's remaining acts at once or a few seconds later.
struct SweepRow {
    size_t event;
    enum class Moment { Instant, JustAfter, JustBefore } moment;  // in the point's own instant, or after it
    const char* fault;
    bool later;
    enum class Own { None, PinNeverTyped, PinAfterTheWait, AmountRefused, CardAgain } own = Own::None;
    SweepInput input = SweepInput::None;
};

const char* sweepOwnName(SweepRow::Own own) {
    switch (own) {
    case SweepRow::Own::None: break;
    case SweepRow::Own::PinNeverTyped: return "the PIN never typed";
    case SweepRow::Own::PinAfterTheWait: return "the PIN typed on the pad after its wait";
    case SweepRow::Own::AmountRefused: return "the amount refused (confirm no)";
    case SweepRow::Own::CardAgain: return "the card inserted again 2 s later";
    }
    return "";
}

struct SweepOutcome {
    size_t messagesBeforeFault = 0;
    std::string word;
    double seconds = 0;
    // The payments the back end approved, once it settled: of the first order (1.00) and of the new one (2.00).
    size_t paidFirst = 0;
    size_t paidSecond = 0;
    // For a dropped order: whether the phone asked to drop the first order and the person did (else the new order
    // was refused, and the word is the first order's).
    bool dropTaken = false;
    bool droppedSaidPaid = false;  // the phone said "交易成功" of the first order after the question was asked
    bool inTime = false;
    // After 取消: the word of the read started again with 下一步, and its seconds from that 下一步.
    std::optional<std::string> againWord;
    double againSeconds = 0;
    bool againCardAsked = false;
    // Whether the read that paid after a drop or after 取消 asked for the PIN itself (a read that takes one).
    bool pinAsked = true;
    // Whether the new order's read after a drop asked for the card itself.
    bool cardAsked = true;
    // Every card payment the back end answered in the row, the next read's too.
    std::vector<SweepCharge> charges;
    std::string nextRead;  // what went wrong with the next read on the reader; empty when it paid once
    // The person's inputs: the cards presented for the first order (masked, as the back end keeps them), and
    // whether the first order's read was kept at the drop question (保留原订单).
    std::vector<std::string> cardsGiven;
    bool kept = false;
    std::string problem;  // the row could not be run as recorded
    std::string out;
};

// Whether acts of the person remain after the point.
// An act not recorded (the read ended before it) cannot remain.
bool sweepActsRemain(const SweepRecord& record, size_t event) {
    for (size_t i = event + 1; i < record.events.size(); ++i)
        if (record.events[i].kind == SweepEvent::Kind::Act) return true;
    return false;
}

// The point of a reader that takes a fault only from its next plug: that plug, before the read.
constexpr size_t kSweepPlug = static_cast<size_t>(-1);

std::vector<SweepRow> sweepInputRows(const SweepRead& read, const SweepRecord& record);

std::vector<SweepRow> sweepRows(const SweepRead& read, const SweepRecord& record, const char* fault) {
    if (std::string(fault) == kSweepInputs) return sweepInputRows(read, record);
    std::vector<SweepRow> rows;
    if (std::string(fault) == kSweepOwnActs) {
        for (size_t i = 0; i < record.events.size(); ++i) {
            if (record.events[i].kind != SweepEvent::Kind::Act) continue;
            const SweepAct& a = read.acts[record.events[i].act];
            const auto add = [&](SweepRow::Own own) {
                rows.push_back({i, SweepRow::Moment::Instant, fault, false, own});
            };
            if (a.wait == SweepWait::Amount) add(SweepRow::Own::AmountRefused);
            if (a.wait == SweepWait::Text && std::string(a.script).starts_with("insert")) add(SweepRow::Own::CardAgain);
            if (a.wait == SweepWait::PadPin || a.wait == SweepWait::PhonePin) add(SweepRow::Own::PinNeverTyped);
            if (a.wait == SweepWait::PadPin) add(SweepRow::Own::PinAfterTheWait);
        }
        return rows;
    }
    if (read.faultFromPlug && !sweepPersonsAct(fault)) {
        for (bool later : {false, true}) rows.push_back({kSweepPlug, SweepRow::Moment::Instant, fault, later});
        return rows;
    }
    const auto& ev = record.events;
    for (size_t i = 0; i < ev.size(); ++i) {
        const bool twoTimings = sweepActsRemain(record, i);
        for (const auto moment : {SweepRow::Moment::Instant, SweepRow::Moment::JustAfter, SweepRow::Moment::JustBefore}) {
            // Just after an event only where time passes before the next; just before the next only where a while
            // passes.
            const double span = i + 1 < ev.size() ? ev[i + 1].at - ev[i].at : kSweepBeforeSpan;
            if (moment == SweepRow::Moment::JustAfter && span <= 0) continue;
            if (moment == SweepRow::Moment::JustBefore && (i + 1 == ev.size() || span < kSweepBeforeSpan)) continue;
            // The person's act comes from the test's own thread: in the instant of an act, or between events.
            if (sweepPersonsAct(fault) && moment == SweepRow::Moment::Instant && ev[i].kind != SweepEvent::Kind::Act)
                continue;
            // After 取消 the person presses 下一步 again at once or a few seconds later; a reader pulled out comes
            // back for the next read, or another reader serves it.
            const bool dropped = std::string(fault) == kSweepDropped;
            const bool cancelled = std::string(fault) == kSweepCancelled;
            const bool pulled = std::string(fault) == kSweepPulled;
            for (bool later : {false, true}) {
                // The drop question is answered at once or a few seconds later, as a person reads it.
                if (later && !twoTimings && !cancelled && !dropped && !pulled) continue;
                rows.push_back({i, moment, fault, later});
            }
        }
    }
    return rows;
}

// Whether the console refused the card of that card line ("swipe stripe\n") with a word: "! card stripe not read:
// the …'s read has its card".
bool sweepCardRefused(const std::string& said, const std::string& cardLine) {
    const size_t space = cardLine.find(' ');
    const std::string name = cardLine.substr(space + 1, cardLine.find('\n') - space - 1);
    return said.find("! card " + name + " not read") != std::string::npos;
}

// A read of the order on screen, whose way is chosen again, a few seconds after its screen: the read started, the
// amount confirmed, the card given at its prompt and the PIN typed when asked. Right after a drop the person may
// give the card first, while the dropped order's read still waits for it (`cardFirst`).
struct SweepPaid {
    bool inTime = false;
    double seconds = 0;  // from its 下一步 to the word
    bool cardAsked = false;  // the phone asked for the card before anything else of the person
    bool pinAsked = false;   // the read asked for the PIN, and the person typed it
    std::string problem;
};
SweepPaid sweepPayOrder(const SweepRead& read, SweepSession& s, std::string& out, bool cardFirst,
                        const std::string& pause = "wait for backend answered\nwait 3\n") {
    auto& driver = s.driver();
    auto& session = s.session();
    SweepPaid paid;
    out += session.runScript(pause);
    // The way chosen again, then the read.
    std::string card, cardPrompt, confirm;
    const SweepAct* pinAct = nullptr;
    for (const auto& a : read.acts) {
        if (a.wait == SweepWait::Text) {
            card = a.script;
            cardPrompt = a.text;
        }
        if (a.wait == SweepWait::Amount) confirm = a.script;
        if (a.wait == SweepWait::PadPin || a.wait == SweepWait::PhonePin) pinAct = &a;
    }
    // A card given first that the reader refused with a word ("! card … not read": its read before had its card) is
    // given again at the prompt.
    if (cardFirst) {
        const std::string said = session.runScript(card + "wait 2\n");
        out += said;
        cardFirst = !sweepCardRefused(said, card);
    }
    out += session.runScript("select 支付方式\npick 刷卡支付\ntap 完成\n");
    if (sweepEnded()) {
        paid.problem = "a word before the read: " + sweepShown();
        return paid;
    }
    out += session.runScript("tap 下一步\n");
    const fnd::TimePoint from = fnd::Clock::now();
    const auto left = [&] { return std::max(read.bound - sweepSeconds(from), 0.0); };
    const std::string reader = read.reader;
    if (!confirm.empty() && driver.waitUntil([&] {
            std::ostringstream state;
            return sweepEnded() || session.console().readerIs(reader + " amount", state);
        }, left()) && !sweepEnded())
        out += session.runScript(confirm);
    // The card at its prompt; a PIN screen that comes instead is answered as asked.
    if (!cardFirst && !card.empty() &&
        driver.waitUntil([&] { return sweepEnded() || driver.shows(cardPrompt) || driver.shows(kSweepPinScreen); },
                         left()) &&
        driver.shows(cardPrompt) && !sweepEnded()) {
        paid.cardAsked = true;
        out += session.runScript(card);
    }
    if (pinAct && driver.waitUntil([&] { return sweepEnded() || s.ready(*pinAct); }, left()) && !sweepEnded()) {
        paid.pinAsked = true;
        out += session.runScript(pinAct->script);
    }
    paid.inTime = left() > 0 && driver.waitUntil([] { return sweepEnded(); }, left());
    paid.seconds = sweepSeconds(from);
    return paid;
}

// The order of the next read on the same reader, 3.00.
constexpr long long kSweepNextFen = 300;
constexpr const char* kSweepNextOrder =
    "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=300&orderDesc=next\n";

std::string sweepNextReadOn(const SweepRead& read, SweepSession& s, std::string& out,
                            const std::function<std::string()>& onItsScreen = {});

// Another reader for the next read, where the person takes one for the reader pulled out: the first Corva jack
// reader, or where that one was pulled out, the ZENTA jack reader that also reads a swipe with the PIN on the
// phone.
const SweepRead& sweepAnotherReader(const SweepRead& read) {
    const char* other = std::string(read.reader) == "corva1" ? "zenta4" : "corva1";
    const auto& reads = sweepReads();
    return *std::find_if(reads.begin(), reads.end(), [&](const SweepRead& r) { return r.name == std::string(other); });
}

// After a row, the next read on the same reader: the person reads the word and presses its button, the reader is
// set right, and a new order of 3.00 (the one still open dropped for it) is paid on it; after a reader pulled out,
// on another reader where the person takes one (`anotherReader`). Empty when that read says "交易成功" within the
// bound with its payment approved once and nothing more of the orders before; else what came.
std::string sweepNextRead(const SweepRead& read, SweepSession& s, std::string& out, bool anotherReader = false) {
    auto& driver = s.driver();
    auto& session = s.session();
    for (int i = 0; i < 4 && sweepEnded(); ++i) {
        if (!sweepPressTheWord(session, out)) break;
    }
    if (sweepEnded()) return "the word stays up: " + sweepShown();
    if (s.fault() == kSweepPulled && anotherReader) {
        // The phone takes up a reader plugged into the jack once the reader before it is gone.
        const SweepRead& other = sweepAnotherReader(read);
        out += session.runScript("plug " + std::string(other.reader) + "\nwait for reader " + other.reader + " connected\n");
        return sweepNextReadOn(other, s, out);
    }
    const std::string reader = read.reader;
    std::string mend;
    if (s.fault() == kSweepPulled)
        mend = sweepRadio(read) ? "power " + reader + " on\n"
                                : "plug " + reader + (read.faultFromPlug ? " debit" : "") + "\nwait for reader " +
                                      reader + " connected\n";
    else
        mend = "reader normal\n";
    if (read.faultFromPlug && s.fault() != kSweepPulled)
        mend += "unplug\nwait for reader " + reader + " unplugged\nplug " + reader + " debit\nwait for reader " + reader +
                " connected\n";
    out += session.runScript(mend);
    // A radio reader whose link the phone dropped is linked again, as the person does from the order screen (or in
    // the scan window the phone opened itself); where the order was paid and no order's screen is left, from the
    // next order's.
    std::ostringstream state;
    if (!sweepRadio(read) || session.console().readerIs(reader + " linked", state)) return sweepNextReadOn(read, s, out);
    const std::string connect = read.connect;
    const size_t from = connect.find("tap 下一步\n"), to = connect.find("wait for 订单\n");
    const std::string chooser = connect.substr(from, to + std::string("wait for 订单\n").size() - from);
    const std::string pick = chooser.substr(chooser.find("wait for ", chooser.find("select ")));
    const std::string name = pick.substr(9, pick.find('\n') - 9);
    // On a new order's screen its way of paying is chosen first.
    const auto relink = [&](const std::string& first = {}) -> std::string {
        (void)driver.waitUntil([&] { return driver.shows(name); }, 3);
        out += session.runScript(first + (driver.shows(name) ? pick : chooser) + "wait for backend answered\nwait 3\n");
        std::ostringstream linked;
        if (!session.console().readerIs(reader + " linked", linked)) return "the reader did not link again: " + sweepShown();
        return {};
    };
    if (!driver.waitUntil([&] { return driver.shows(name) || driver.shows("下一步"); }, 3))
        return sweepNextReadOn(read, s, out, [&] {
            return relink("wait for backend answered\nwait 3\nselect 支付方式\npick 刷卡支付\ntap 完成\n");
        });
    if (const std::string problem = relink(); !problem.empty()) return problem;
    return sweepNextReadOn(read, s, out);
}

// The next read's order paid on `read`'s reader, there and ready (or made ready `onItsScreen`): empty when it
// paid once.
std::string sweepNextReadOn(const SweepRead& read, SweepSession& s, std::string& out,
                            const std::function<std::string()>& onItsScreen) {
    auto& driver = s.driver();
    auto& session = s.session();
    const size_t paidBefore = sweepApproved(session, kSweepFirstFen) + sweepApproved(session, kSweepSecondFen);
    out += session.runScript(kSweepNextOrder);
    if (driver.waitUntil([&] { return driver.shows(kSweepDropQuestion) || driver.shows("￥3.00") || sweepEnded(); }, 10) &&
        driver.shows(kSweepDropQuestion))
        out += session.runScript("alert 放弃原订单\n");
    if (!driver.waitUntil([&] { return driver.shows("￥3.00"); }, 10)) return "no order's screen: " + sweepShown();
    if (onItsScreen)
        if (const std::string problem = onItsScreen(); !problem.empty()) return problem;
    const SweepPaid paid = sweepPayOrder(read, s, out, false);
    if (!paid.problem.empty()) return paid.problem;
    if (!paid.inTime) return "no word within the bound";
    const std::string word = sweepShown();
    s.settle();
    const size_t approved = sweepApproved(session, kSweepNextFen);
    if (approved != 1 || !sweepSaysPaid(word)) return word + ", " + sweepPaidText(approved);
    // Its card and PIN are the ones given to it.
    if (sweepTakesACard(read) && !paid.cardAsked) return word + " with no card asked for";
    if (sweepTakesAPin(read) && !paid.pinAsked) return word + " with no PIN asked for";
    if (sweepApproved(session, kSweepFirstFen) + sweepApproved(session, kSweepSecondFen) != paidBefore)
        return "an order before it was paid";
    return {};
}

// Once the new order has come: the person drops the first order, and a few seconds after the new order's
// screen the card is given and the new order's read started, its PIN typed when asked. The new read pays the new
// amount once, or ends with a word within the reader's bound; the first order is not paid after it was dropped.
SweepOutcome sweepNewOrder(const SweepRead& read, SweepSession& s, SweepOutcome& o, bool later) {
    auto& driver = s.driver();
    auto& session = s.session();
    bool asked = driver.waitUntil([&] { return driver.shows(kSweepDropQuestion) || sweepEnded(); }, 10) &&
                 driver.shows(kSweepDropQuestion);
    // Read a few seconds before it is answered: the question may have gone meanwhile.
    const bool askedAtFirst = asked;
    if (asked && later) {
        (void)driver.waitUntil([&] { return !driver.shows(kSweepDropQuestion); }, kSweepLater);
        asked = driver.shows(kSweepDropQuestion);
    }
    if (!asked) {
        // The new order was not taken (a payment of the first is out): the phone says why. The person reads it, and
        // the first order's read goes on to its own word.
        o.word = sweepShown();
        if (sweepEnded() && !sweepSaysPaid(o.word)) {
            sweepPressTheWord(session, o.out);
            const double left = read.bound - sweepSeconds(s.faultTime());
            if (left > 0 && driver.waitUntil([] { return sweepEnded(); }, left)) o.word += "; then " + sweepShown();
        }
        o.inTime = sweepEnded();
        o.seconds = sweepSeconds(s.faultTime());
        s.settle();
        o.paidFirst = sweepApproved(session, kSweepFirstFen);
        o.paidSecond = sweepApproved(session, kSweepSecondFen);
        o.problem = o.word.empty() ? "the new order came to nothing" : "";
        o.word = (askedAtFirst ? "the question gone before its answer: " : "new order refused: ") + o.word;
        if (o.problem.empty() && o.inTime) o.nextRead = sweepNextRead(read, s, o.out);
        return o;
    }
    o.dropTaken = true;
    const size_t firstPaidBefore = sweepApproved(session, kSweepFirstFen);
    o.out += session.runScript("alert 放弃原订单\n");
    if (!driver.waitUntil([&] { return driver.shows("￥2.00"); }, 10)) {
        o.problem = "no new order's screen after the drop: " + sweepShown();
        return o;
    }
    // The first order's read may have paid while the question was read: the phone says so, and the person reads
    // it before the new order's read.
    if (sweepEnded() && sweepSaysPaid(sweepShown())) {
        o.droppedSaidPaid = true;
        sweepPressTheWord(session, o.out);
    }
    const SweepPaid paid = sweepPayOrder(read, s, o.out, true);
    o.pinAsked = paid.pinAsked || !sweepTakesAPin(read);
    o.inTime = paid.inTime;
    o.seconds = paid.seconds;
    o.problem = paid.problem;
    o.word = sweepShown();
    s.settle();
    o.paidFirst = sweepApproved(session, kSweepFirstFen) - (o.droppedSaidPaid ? 0 : firstPaidBefore);
    o.paidSecond = sweepApproved(session, kSweepSecondFen);
    if (o.problem.empty() && o.inTime) o.nextRead = sweepNextRead(read, s, o.out);
    return o;
}

// After 取消 on the phone: the word within the reader's bound (交易成功 only where the payment was already out and
// approved); the person reads it, presses its button, and at once or a few seconds later presses 下一步 on the same
// order and gives the card, the amount and the PIN as asked. That read pays the order once (nothing was wrong with
// the reader), within the bound.
SweepOutcome sweepCancelled(const SweepRead& read, SweepSession& s, SweepOutcome& o, bool later) {
    auto& driver = s.driver();
    auto& session = s.session();
    const fnd::TimePoint from = s.faultTime();
    o.inTime = driver.waitUntil([] { return sweepEnded(); }, read.bound);
    o.seconds = sweepSeconds(from);
    o.word = sweepShown();
    if (!o.inTime || sweepSaysPaid(o.word)) {
        s.settle();
        o.paidFirst = sweepApproved(session, kSweepFirstFen);
        if (o.inTime) o.nextRead = sweepNextRead(read, s, o.out);
        return o;
    }
    sweepPressTheWord(session, o.out);
    if (sweepEnded()) {
        o.problem = "the word stays up: " + sweepShown();
        return o;
    }
    SweepPaid again = sweepPayOrder(read, s, o.out, false, later ? "wait 3\n" : "");
    // A reader still finishing the cancel may say so at once: the person reads it and tries again a little later.
    if (again.problem.empty() && again.inTime && again.seconds <= kSweepLater && sweepSaysBusy(sweepShown())) {
        o.againWord = sweepShown() + "; again 3 s later: ";
        sweepPressTheWord(session, o.out);
        again = sweepPayOrder(read, s, o.out, false, "wait 3\n");
    }
    if (!again.problem.empty()) o.problem = again.problem;
    o.inTime = again.inTime;
    o.againWord = o.againWord.value_or("") + sweepShown();
    o.againSeconds = again.seconds;
    o.againCardAsked = again.cardAsked;
    o.pinAsked = again.pinAsked || !sweepTakesAPin(read);
    s.settle();
    o.paidFirst = sweepApproved(session, kSweepFirstFen);
    if (o.problem.empty() && o.inTime) o.nextRead = sweepNextRead(read, s, o.out);
    return o;
}

// One of the person's other acts at its step: the acts before it as recorded, then that act done otherwise; the
// read ends with a word within the reader's bound (a PIN never typed is the person's delay: a time-out, not the
// reader's silence), and the next read on the reader pays.
constexpr const char* kSweepPinScreenWaits = "the phone's PIN screen still asks, then its 取消";
SweepOutcome sweepOwnAct(const SweepRead& read, const SweepRecord& record, const SweepRow& row,
                         std::vector<SweepCharge>& charges) {
    SweepOutcome o;
    SweepTap tap;
    SweepFreshWorld fresh;
    SweepSession s(read, tap);
    s.reportChargesTo(charges);
    if (!s.begin(o.out)) {
        o.problem = "the reader did not come to serve the order";
        return o;
    }
    auto& driver = s.driver();
    auto& session = s.session();
    const size_t at = record.events[row.event].act;
    for (size_t next = 0; next < read.acts.size(); ++next) {
        const SweepAct& a = read.acts[next];
        (void)s.waitUntil([&] { return s.ready(a) || sweepEnded(); }, 60);
        if (sweepEnded() || !s.ready(a)) {
            o.problem = std::string("the read did not come to ") + a.name + " as recorded: " + sweepShown();
            return o;
        }
        if (next < at) {
            o.out += s.act(a, false);
            continue;
        }
        if (row.own == SweepRow::Own::AmountRefused) {
            o.out += session.runScript("confirm no\n");
        } else if (row.own == SweepRow::Own::CardAgain) {
            o.out += s.act(a, false) + session.runScript("wait 2\n" + std::string(a.script));
            // The remaining acts as they are asked for.
            for (size_t rest = next + 1; rest < read.acts.size() && !sweepEnded(); ++rest) {
                const SweepAct& r = read.acts[rest];
                (void)driver.waitUntil([&] { return s.ready(r) || sweepEnded(); }, read.bound);
                if (!sweepEnded()) o.out += session.runScript(r.script);
            }
        }
        break;
    }
    const fnd::TimePoint from = fnd::Clock::now();
    o.inTime = driver.waitUntil([] { return sweepEnded(); }, read.bound);
    o.seconds = sweepSeconds(from);
    o.word = sweepShown();
    // The phone's own PIN screen waits for the person as long as they like; they tap its 取消 in the end.
    if (!o.inTime && read.acts[at].wait == SweepWait::PhonePin && driver.shows(kSweepPinScreen)) {
        o.inTime = true;
        o.word = kSweepPinScreenWaits;
        o.out += session.runScript("tap 取消\n");
    }
    // The PIN typed on the pad once its wait has run out goes nowhere: not into this read, nor the next.
    if (row.own == SweepRow::Own::PinAfterTheWait) o.out += session.runScript(read.acts[at].script);
    s.settle();
    o.paidFirst = sweepApproved(session, kSweepFirstFen);
    if (o.inTime) o.nextRead = sweepNextRead(read, s, o.out);
    return o;
}


// --- The person's inputs ---

const char* sweepInputName(SweepInput input) {
    switch (input) {
    case SweepInput::None: break;
    case SweepInput::NextTwice: return "下一步 tapped twice";
    case SweepInput::CancelTwice: return "取消 tapped twice";
    case SweepInput::CancelThenNext: return "取消 then 下一步";
    case SweepInput::SecondCard: return "a second card";
    case SweepInput::SameCard: return "the same card again";
    case SweepInput::PinOnThePad: return "the PIN on the pad";
    case SweepInput::PinOnThePhone: return "the PIN on the phone again";
    case SweepInput::DropAtOnce: return "a new order, 放弃原订单 at once";
    case SweepInput::DropLater: return "a new order, 放弃原订单 3 s later";
    case SweepInput::DropMuchLater: return "a new order, 放弃原订单 30 s later";
    case SweepInput::KeepAtOnce: return "a new order, 保留原订单 at once";
    case SweepInput::KeepLater: return "a new order, 保留原订单 3 s later";
    case SweepInput::KeepMuchLater: return "a new order, 保留原订单 30 s later";
    case SweepInput::Restarted: return "the application restarted";
    }
    return "";
}

// A row's input as the table names it: as the payment goes out, a new order is refused (not asked about).
std::string sweepInputMoment(const SweepRow& row) {
    if (row.moment != SweepRow::Moment::JustAfter) return sweepInputName(row.input);
    return std::string("as the payment goes out, ") +
           (row.input == SweepInput::DropAtOnce ? "a new order" : sweepInputName(row.input));
}

bool sweepDropInput(SweepInput input) {
    return input == SweepInput::DropAtOnce || input == SweepInput::DropLater || input == SweepInput::DropMuchLater;
}
bool sweepKeepInput(SweepInput input) {
    return input == SweepInput::KeepAtOnce || input == SweepInput::KeepLater || input == SweepInput::KeepMuchLater;
}
// How long the person reads the drop question before answering it.
double sweepAnswerAfter(SweepInput input) {
    if (input == SweepInput::DropLater || input == SweepInput::KeepLater) return kSweepLater;
    if (input == SweepInput::DropMuchLater || input == SweepInput::KeepMuchLater) return 30;
    return 0;
}

const std::vector<sim::TestCard>& sweepTestCards() {
    static const std::vector<sim::TestCard> cards = sim::Console::readCards(sim::Console::defaultCardsFile());
    return cards;
}

// A test card as the person presents it: the console's line, the card as the back end's log shows it, its PIN.
struct SweepCardGiven {
    std::string script;
    std::string masked;
    std::string pin;
};

// The card the person gives in a read of `read` (in its card act, or with the Poseey's plug).
std::optional<SweepCardGiven> sweepReadsCard(const SweepRead& read) {
    std::string line = read.connect;
    for (const auto& a : read.acts)
        if (a.wait == SweepWait::Text) line = a.script;
    for (const auto& card : sweepTestCards())
        if (line.find(" " + card.name + "\n") != std::string::npos)
            return SweepCardGiven{line, fnd::maskCardNumber(card.pan), card.pin};
    return std::nullopt;
}

// Another test card than the read's, inserted where the reader reads chips and the card has one, else swiped;
// none where the reader takes no such card (the Poseey, whose card comes with its plug; the zenta6 on its older
// firmware, which reads chips only, the test cards' other having none).
std::optional<SweepCardGiven> sweepSecondCard(const SweepRead& read) {
    const auto own = sweepReadsCard(read);
    if (!own || read.faultFromPlug) return std::nullopt;
    const auto& reads = sweepReads();
    const bool readsChips = std::any_of(reads.begin(), reads.end(), [&](const SweepRead& r) {
        return std::string(r.reader) == read.reader && sweepReadsCard(r) &&
               sweepReadsCard(r)->script.starts_with("insert ");
    });
    const bool chipOnly = !read.readerFaults;
    for (const auto& card : sweepTestCards()) {
        if (fnd::maskCardNumber(card.pan) == own->masked) continue;
        if (card.chip && readsChips) return SweepCardGiven{"insert " + card.name + "\n", fnd::maskCardNumber(card.pan), card.pin};
        if (!chipOnly) return SweepCardGiven{"swipe " + card.name + "\n", fnd::maskCardNumber(card.pan), card.pin};
    }
    return std::nullopt;
}

// The act's lines, a PIN act's with the PIN given.
std::string sweepActScript(const SweepAct& a, const std::string& pin) {
    if (a.wait == SweepWait::PadPin) return "pin " + pin + "\n";
    if (a.wait == SweepWait::PhonePin) return "type " + std::string(kSweepPinScreen) + "=" + pin + "\ntap 完成\n";
    return a.script;
}

bool sweepPadRead(const SweepRead& read) {
    return std::any_of(read.acts.begin(), read.acts.end(), [](const SweepAct& a) { return a.wait == SweepWait::PadPin; });
}

// The point the payment goes out from (the back end has the request, the phone not yet its answer): the first
// message while it is out, else the reader's last reply before it (the last the payment needs), else, with a card
// read at the plug, the person's last act.
std::optional<size_t> sweepPaymentOut(const SweepRecord& record) {
    for (size_t i = 0; i < record.events.size(); ++i)
        if (record.events[i].kind != SweepEvent::Kind::Act && record.events[i].paysBefore > 0 &&
            record.events[i].answeredBefore == 0)
            return i;
    if (record.sentAll) return record.sentAll;
    if (!record.events.empty()) return record.events.size() - 1;
    return std::nullopt;
}

// At each act of the read and as the payment goes out, each input that applies there: a card input once a card
// is asked for, a PIN on the pad where the reader has one (with the card, before the pad asks, or again), on the
// phone where it asks for it; the Poseey, whose card comes with its plug, takes no card and pays no new order.
std::vector<SweepRow> sweepInputRows(const SweepRead& read, const SweepRecord& record) {
    std::vector<SweepRow> rows;
    // At an act, on the lines after it; as the payment goes out, once the back end has the request.
    const auto add = [&](size_t event, SweepInput input, SweepRow::Moment moment = SweepRow::Moment::Instant) {
        rows.push_back({event, moment, kSweepInputs, false, SweepRow::Own::None, input});
    };
    const bool secondCard = sweepSecondCard(read).has_value();
    const bool sameCard = sweepTakesACard(read);
    const bool pad = sweepPadRead(read);
    const auto newOrders = [&](size_t i) {
        if (!read.faultFromPlug)
            for (const auto in : {SweepInput::DropAtOnce, SweepInput::DropLater, SweepInput::DropMuchLater}) add(i, in);
        for (const auto in : {SweepInput::KeepAtOnce, SweepInput::KeepLater, SweepInput::KeepMuchLater}) add(i, in);
    };
    for (size_t i = 0; i < record.events.size(); ++i) {
        if (record.events[i].kind != SweepEvent::Kind::Act) continue;
        const SweepWait wait = read.acts[record.events[i].act].wait;
        const bool cardOrPin = wait == SweepWait::Text || wait == SweepWait::PadPin || wait == SweepWait::PhonePin;
        if (wait == SweepWait::None) add(i, SweepInput::NextTwice);
        add(i, SweepInput::CancelTwice);
        add(i, SweepInput::CancelThenNext);
        if (cardOrPin && secondCard) add(i, SweepInput::SecondCard);
        if (cardOrPin && sameCard) add(i, SweepInput::SameCard);
        if ((wait == SweepWait::Text && pad) || wait == SweepWait::PadPin) add(i, SweepInput::PinOnThePad);
        if (wait == SweepWait::PhonePin) add(i, SweepInput::PinOnThePhone);
        newOrders(i);
        add(i, SweepInput::Restarted);
    }
    // As the payment goes out a new order is refused, not asked about: one row of it.
    if (const auto out = sweepPaymentOut(record)) {
        const auto goesOut = SweepRow::Moment::JustAfter;
        add(*out, SweepInput::CancelTwice, goesOut);
        if (secondCard) add(*out, SweepInput::SecondCard, goesOut);
        if (sameCard) add(*out, SweepInput::SameCard, goesOut);
        if (pad) add(*out, SweepInput::PinOnThePad, goesOut);
        add(*out, SweepInput::DropAtOnce, goesOut);
        add(*out, SweepInput::Restarted, goesOut);
    }
    return rows;
}

// What the person's acts as asked came to.
struct SweepAsked {
    bool cardAsked = false;
    bool pinAsked = false;
};

// The read's acts from `from` on, each as the read asks for it (the card given is `card`, a PIN typed is `pin`),
// until a word is up or `seconds` have passed.
SweepAsked sweepActsAsAsked(const SweepRead& read, SweepSession& s, size_t from, const SweepCardGiven* card,
                            const std::string& pin, double seconds, SweepOutcome& o) {
    SweepAsked asked;
    const fnd::TimePoint start = fnd::Clock::now();
    for (size_t i = from; i < read.acts.size() && !sweepEnded(); ++i) {
        const SweepAct& a = read.acts[i];
        if (a.wait == SweepWait::None) continue;
        const double left = seconds - sweepSeconds(start);
        if (left <= 0 || !s.driver().waitUntil([&] { return s.ready(a) || sweepEnded(); }, left) || sweepEnded())
            break;
        if (a.wait == SweepWait::Text) {
            asked.cardAsked = true;
            if (card) o.cardsGiven.push_back(card->masked);
        }
        if (a.wait == SweepWait::PadPin || a.wait == SweepWait::PhonePin) asked.pinAsked = true;
        o.out += s.session().runScript(a.wait == SweepWait::Text && card ? card->script : sweepActScript(a, pin));
    }
    return asked;
}

// Once the read ended with a word of failure: the person reads it and presses its button, then pays the order
// again: on with the read the phone has going (its card prompt up), or with 下一步 as after 取消.
void sweepPayAgain(const SweepRead& read, SweepSession& s, SweepOutcome& o, const std::optional<SweepCardGiven>& card) {
    auto& driver = s.driver();
    sweepPressTheWord(s.session(), o.out);
    if (sweepEnded()) {
        o.problem = "the word stays up: " + sweepShown();
        return;
    }
    const std::string pin = card ? card->pin : "";
    // A read the phone has going asks on the phone (a pad may still show what the ended read asked of it).
    const auto going = [&] {
        return std::any_of(read.acts.begin() + 1, read.acts.end(), [&](const SweepAct& a) {
            return a.wait != SweepWait::PadPin && s.ready(a);
        });
    };
    // An order the back end declined is over, its screen gone: its word stands.
    if (!driver.waitUntil([&] { return going() || driver.shows("下一步"); }, 3)) return;
    if (going()) {
        const fnd::TimePoint from = fnd::Clock::now();
        const SweepAsked asked = sweepActsAsAsked(read, s, 1, card ? &*card : nullptr, pin, read.bound, o);
        o.inTime = driver.waitUntil([] { return sweepEnded(); }, std::max(read.bound - sweepSeconds(from), 0.0));
        o.againSeconds = sweepSeconds(from);
        o.againCardAsked = asked.cardAsked;
        o.pinAsked = asked.pinAsked || !sweepTakesAPin(read);
    } else {
        const SweepPaid again = sweepPayOrder(read, s, o.out, false, "wait 3\n");
        if (!again.problem.empty()) o.problem = again.problem;
        o.inTime = again.inTime;
        o.againSeconds = again.seconds;
        o.againCardAsked = again.cardAsked;
        o.pinAsked = again.pinAsked || !sweepTakesAPin(read);
        if (again.cardAsked && card) o.cardsGiven.push_back(card->masked);
    }
    o.againWord = sweepShown();
}

// The application quits as a person closing it does and starts again on the same sandbox, the back end again on
// the orders it keeps (in `kept`), the clock going on; the person logs in again. The readers are the new
// console's: none plugged, none on.
std::string sweepRestart(SweepSession& s, const std::string& kept) {
    auto& session = s.session();
    const size_t trades = session.backend->trades().size();
    const fnd::Date date = fnd::Clock::date();
    session.console().setLinkTap({});
    session.finish();
    session.stop();
    session.backend.reset();
    fnd::UserDefaults::resetStandard();
    fnd::World::endTestWorld();
    fnd::World::beginTestWorld();
    fnd::World::current()->setDate(date);
    const bool started = session.start(kept);
    session.launch();
    if (!started) return "the back end did not start again";
    if (session.backend->trades().size() != trades) return "the back end did not keep its trades";
    auto& driver = s.driver();
    // The first-run guide, should it come again.
    if (!driver.waitUntil([&] { return driver.shows("登录"); }, 10))
        (void)session.runScript(sim::DemoSession::kLoginScript.substr(0, sim::DemoSession::kLoginScript.find("wait for 登录")));
    const std::string out = session.runScript("wait for 登录 within 10\nlogin\nwait for 应用中心 within 30\n");
    if (!driver.shows("应用中心") && !sweepEnded()) return "no login after the restart:\n" + out;
    return {};
}

// A row of the person's inputs: the acts before its step as recorded; at the step, the input with the step's act
// (a card input while the PIN is asked comes before the PIN); then the person goes on as a person at a counter
// would: each remaining act as the read asks for it (the PIN of the card last given); a word of failure read and
// the order paid again; a new order's question answered; after a restart, the login and the next order on the
// reader connected again. The word within the reader's bound, the money from the back end's log, the next read.
SweepOutcome sweepInputRow(const SweepRead& read, const SweepRecord& record, const SweepRow& row,
                           std::vector<SweepCharge>& charges) {
    SweepOutcome o;
    SweepTap tap;
    SweepFreshWorld fresh;
    SweepSession s(read, tap);
    s.reportChargesTo(charges);
    const std::string kept = fnd::Sandbox::tmp() + "/backend";
    if (row.input == SweepInput::Restarted) s.keepBackendIn(kept);
    if (!s.begin(o.out)) {
        o.problem = "the reader did not come to serve the order";
        return o;
    }
    auto& driver = s.driver();
    auto& session = s.session();
    const SweepEvent& point = record.events[row.event];
    const bool paymentOut = row.moment == SweepRow::Moment::JustAfter;
    // As the payment goes out, every act the recorded read had (a read may pay before its last act is asked for).
    size_t recorded = 0;
    for (const auto& e : record.events)
        if (e.kind == SweepEvent::Kind::Act) recorded = std::max(recorded, e.act + 1);
    const size_t at = paymentOut ? recorded : point.act;
    const auto card = sweepReadsCard(read);
    const auto second = sweepSecondCard(read);
    std::string pin = card ? card->pin : "";
    if (read.faultFromPlug && card) o.cardsGiven.push_back(card->masked);
    // The acts before the step, as recorded.
    for (size_t next = 0; next < at; ++next) {
        const SweepAct& a = read.acts[next];
        (void)driver.waitUntil([&] { return s.ready(a) || sweepEnded(); }, 60);
        if (sweepEnded() || !s.ready(a)) {
            o.problem = std::string("the read did not come to ") + a.name + " as recorded: " + sweepShown();
            return o;
        }
        o.out += s.act(a, false);
        if (a.wait == SweepWait::Text && card) o.cardsGiven.push_back(card->masked);
    }
    if (paymentOut &&
        (!driver.waitUntil([&] { return !session.requests("DravikCardPay").empty() || sweepEnded(); }, kSweepReadLimit) ||
         sweepEnded())) {
        o.problem = "the payment did not go out as recorded: " + sweepShown();
        return o;
    }
    if (!paymentOut) {
        const SweepAct& a = read.acts[at];
        (void)driver.waitUntil([&] { return s.ready(a) || sweepEnded(); }, 60);
        if (sweepEnded() || !s.ready(a)) {
            o.problem = std::string("the read did not come to ") + a.name + " as recorded: " + sweepShown();
            return o;
        }
    }
    // The step's act and the input, in one instant; the remaining acts from `rest`.
    const SweepAct* act = paymentOut ? nullptr : &read.acts[at];
    const bool pinStep = act && (act->wait == SweepWait::PadPin || act->wait == SweepWait::PhonePin);
    std::string script = act ? act->script : "";
    size_t rest = at + 1;
    const SweepCardGiven* refusable = nullptr;  // the card input's card
    if (act && act->wait == SweepWait::Text && card) o.cardsGiven.push_back(card->masked);
    switch (row.input) {
    case SweepInput::None: break;
    case SweepInput::NextTwice: script += act->script; break;
    case SweepInput::CancelTwice: script += "wait for 取消 within 10\ntap 取消\ntap 取消\n"; break;
    case SweepInput::CancelThenNext: script += "wait for 取消 within 10\ntap 取消\ntap 下一步\n"; break;
    case SweepInput::SecondCard:
    case SweepInput::SameCard: {
        const SweepCardGiven& c = row.input == SweepInput::SecondCard ? *second : *card;
        // While the PIN is asked the card comes before it; the PIN typed then is the card's.
        if (pinStep) {
            script = c.script;
            rest = at;
        } else {
            script += c.script;
        }
        refusable = &c;
        break;
    }
    case SweepInput::PinOnThePad: script += "pin " + pin + "\n"; break;
    case SweepInput::PinOnThePhone: script += act->script; break;
    case SweepInput::DropAtOnce:
    case SweepInput::DropLater:
    case SweepInput::DropMuchLater:
    case SweepInput::KeepAtOnce:
    case SweepInput::KeepLater:
    case SweepInput::KeepMuchLater: script += kSweepNewOrder; break;
    case SweepInput::Restarted: break;
    }
    const fnd::TimePoint from = fnd::Clock::now();
    const std::string said = session.runScript(script);
    o.out += said;
    // A card the reader refused with a word ("! card … not read") is not given: the person goes on with the
    // read's own card and its PIN.
    const bool refused = refusable && sweepCardRefused(said, refusable->script);
    if (refusable && !refused) {
        o.cardsGiven.push_back(refusable->masked);
        pin = refusable->pin;
    }
    const auto left = [&] { return std::max(read.bound - sweepSeconds(from), 0.0); };
    // After the card of this read, the remaining acts give no other.
    const SweepCardGiven* later = row.input == SweepInput::SecondCard && !refused ? &*second : card ? &*card : nullptr;

    if (row.input == SweepInput::Restarted) {
        const std::string problem = sweepRestart(s, kept);
        if (!problem.empty()) {
            o.problem = problem;
            return o;
        }
        o.out += session.runScript("wait for backend answered\nwait 3\n");
        o.inTime = true;
        o.word = "restarted; after the login: " + (sweepEnded() ? sweepShown() : std::string("nothing said"));
        s.settle();
        o.paidFirst = sweepApproved(session, kSweepFirstFen);
        for (int i = 0; i < 4 && sweepEnded(); ++i)
            if (!sweepPressTheWord(session, o.out)) break;
        if (sweepEnded()) {
            o.nextRead = "the word stays up: " + sweepShown();
            return o;
        }
        o.nextRead = sweepNextReadOn(read, s, o.out, [&]() -> std::string {
            o.out += session.runScript("wait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n" +
                                       std::string(read.connect));
            return sweepEnded() ? "a word as the reader was connected again: " + sweepShown() : std::string();
        });
        return o;
    }

    if (sweepDropInput(row.input) || sweepKeepInput(row.input)) {
        bool asked = driver.waitUntil([&] { return driver.shows(kSweepDropQuestion) || sweepEnded(); }, 10) &&
                     driver.shows(kSweepDropQuestion);
        const bool askedAtFirst = asked;
        if (asked && sweepAnswerAfter(row.input) > 0) {
            (void)driver.waitUntil([&] { return !driver.shows(kSweepDropQuestion); }, sweepAnswerAfter(row.input));
            asked = driver.shows(kSweepDropQuestion);
        }
        if (!asked) {
            // Not asked (a payment of the first order is out): the phone says why; the person reads it, and the
            // first order's read goes on to its own word, the person's remaining acts as asked.
            o.word = sweepShown();
            if (sweepEnded() && !sweepSaysPaid(o.word)) {
                sweepPressTheWord(session, o.out);
                (void)sweepActsAsAsked(read, s, rest, later, pin, left(), o);
                if (driver.waitUntil([] { return sweepEnded(); }, left())) o.word += "; then " + sweepShown();
            }
            o.inTime = sweepEnded();
            o.seconds = sweepSeconds(from);
            o.word = (askedAtFirst ? "the question gone before its answer: " : "new order refused: ") + o.word;
        } else if (sweepKeepInput(row.input)) {
            o.kept = true;
            o.out += session.runScript("alert 保留原订单\n");
            const fnd::TimePoint answered = fnd::Clock::now();
            (void)sweepActsAsAsked(read, s, rest, later, pin, read.bound, o);
            o.inTime = driver.waitUntil([] { return sweepEnded(); },
                                        std::max(read.bound - sweepSeconds(answered), 0.0));
            o.seconds = sweepSeconds(answered);
            o.word = "kept: " + sweepShown();
        } else {
            o.dropTaken = true;
            o.out += session.runScript("alert 放弃原订单\n");
            if (!driver.waitUntil([&] { return driver.shows("￥2.00"); }, 10)) {
                o.problem = "no new order's screen after the drop: " + sweepShown();
                return o;
            }
            // Whatever the dropped order's read says comes over the new order's screen; the person reads it.
            if (sweepEnded()) {
                o.word = sweepShown() + "; then the new order: ";
                sweepPressTheWord(session, o.out);
            }
            const SweepPaid paid = sweepPayOrder(read, s, o.out, false);
            o.problem = paid.problem;
            o.inTime = paid.inTime;
            o.seconds = paid.seconds;
            o.cardAsked = paid.cardAsked || !sweepTakesACard(read);
            o.pinAsked = paid.pinAsked || !sweepTakesAPin(read);
            o.word += sweepShown();
        }
        s.settle();
        o.paidFirst = sweepApproved(session, kSweepFirstFen);
        o.paidSecond = sweepApproved(session, kSweepSecondFen);
        if (o.problem.empty() && o.inTime) o.nextRead = sweepNextRead(read, s, o.out);
        return o;
    }

    // The person goes on: after 取消 then 下一步 with the read the tap started (its first act's wait on), else
    // with the read's remaining acts; a word of failure read and the order paid again.
    if (row.input == SweepInput::CancelThenNext) (void)sweepActsAsAsked(read, s, 1, later, pin, left(), o);
    else if (row.input != SweepInput::CancelTwice) (void)sweepActsAsAsked(read, s, rest, later, pin, left(), o);
    o.inTime = driver.waitUntil([] { return sweepEnded(); }, left());
    o.seconds = sweepSeconds(from);
    o.word = sweepShown();
    if (o.inTime && !sweepSaysPaid(o.word)) sweepPayAgain(read, s, o, card);
    s.settle();
    o.paidFirst = sweepApproved(session, kSweepFirstFen);
    o.paidSecond = sweepApproved(session, kSweepSecondFen);
    if (o.problem.empty() && o.inTime) o.nextRead = sweepNextRead(read, s, o.out);
    return o;
}

SweepOutcome sweepRunRow(const SweepRead& read, const SweepRecord& record, const SweepRow& row,
                         std::vector<SweepCharge>& charges) {
    if (row.own != SweepRow::Own::None) return sweepOwnAct(read, record, row, charges);
    if (row.input != SweepInput::None) return sweepInputRow(read, record, row, charges);
    SweepOutcome o;
    SweepTap tap;
    // The message's count, from 1, of the point's event.
    const bool atPlug = row.event == kSweepPlug;
    size_t messageCount = 0;
    for (size_t i = 0; !atPlug && i <= row.event; ++i) messageCount += record.events[i].kind != SweepEvent::Kind::Act;
    const SweepEvent point = atPlug ? SweepEvent{SweepEvent::Kind::Act, 0, kSweepPlug} : record.events[row.event];
    if (point.kind != SweepEvent::Kind::Act && row.moment == SweepRow::Moment::Instant) tap.faultAt = messageCount;
    if (point.kind != SweepEvent::Kind::Act && row.moment == SweepRow::Moment::JustAfter) tap.faultAfter = messageCount;
    SweepFreshWorld fresh;
    SweepSession s(read, tap);
    s.reportChargesTo(charges);
    s.setFault(row.fault);
    if (row.moment == SweepRow::Moment::JustBefore) s.setDueAt(record.events[row.event + 1].at - kSweepBeforeBy);
    if (!s.begin(o.out)) {
        o.problem = "the reader did not come to serve the order";
        return o;
    }
    auto& driver = s.driver();
    size_t next = 0;
    if (atPlug) o.out += s.giveFault();
    // The acts as recorded, up to the fault.
    while (next < read.acts.size() && !s.faulted()) {
        const SweepAct& a = read.acts[next];
        (void)s.waitUntil([&] { return s.ready(a) || s.faulted() || s.faultDue() || sweepEnded(); }, 60);
        if (s.faultDue()) o.out += s.giveFault();
        if (s.faulted()) break;
        if (sweepEnded() || !s.ready(a)) {
            o.problem = std::string("the read did not come to ") + a.name + " as recorded: " + sweepShown();
            return o;
        }
        const bool atThisAct = point.kind == SweepEvent::Kind::Act && point.act == next;
        o.out += s.act(a, atThisAct && row.moment == SweepRow::Moment::Instant);
        ++next;
        if (atThisAct && row.moment == SweepRow::Moment::JustAfter) o.out += s.giveFault();
    }
    if (!s.faulted()) {
        (void)s.waitUntil([&] { return s.faulted() || s.faultDue() || sweepEnded(); }, kSweepReadLimit);
        if (s.faultDue()) o.out += s.giveFault();
    }
    if (!s.faulted()) {
        o.problem = "the read did not come to its point as recorded: " + sweepShown();
        return o;
    }
    if (std::string(row.fault) == kSweepDropped) return sweepNewOrder(read, s, o, row.later);
    if (std::string(row.fault) == kSweepCancelled) return sweepCancelled(read, s, o, row.later);
    const fnd::TimePoint from = s.faultTime();
    {
        std::lock_guard lock(tap.m);
        o.messagesBeforeFault = tap.messagesBeforeFault;
    }
    // Just before the next point: the fault came before the point's next message.
    if (row.moment == SweepRow::Moment::JustBefore && o.messagesBeforeFault != messageCount) {
        o.problem = "the next point came before the fault";
        return o;
    }
    const auto left = [&] { return read.bound - sweepSeconds(from); };
    // The person's remaining acts: at once, or a few seconds on, each as soon as it can be done; lines that come
    // together go in one script. Once a word is up the person reads it and does no more.
    // A reader pulled out takes no more of the read: the person waits for the word.
    if (std::string(row.fault) == kSweepPulled) next = read.acts.size();
    if (next < read.acts.size() && row.later) (void)driver.waitUntil([] { return sweepEnded(); }, kSweepLater);
    std::string together;
    for (; next < read.acts.size() && !sweepEnded(); ++next) {
        const SweepAct& a = read.acts[next];
        if (a.wait == SweepWait::PhonePin || a.wait == SweepWait::PadPin) {
            if (!together.empty()) o.out += s.session().runScript(std::exchange(together, {}));
            if (!driver.waitUntil([&] { return s.ready(a) || sweepEnded(); }, std::max(left(), 0.0)) || sweepEnded())
                break;
            o.out += s.session().runScript(a.script);
            continue;
        }
        together += a.script;
    }
    if (!together.empty() && !sweepEnded()) o.out += s.session().runScript(together);
    o.inTime = left() > 0 && driver.waitUntil([] { return sweepEnded(); }, left());
    o.seconds = sweepSeconds(from);
    o.word = sweepShown();
    s.settle();
    o.paidFirst = sweepApproved(s.session(), kSweepFirstFen);
    o.paidSecond = sweepApproved(s.session(), kSweepSecondFen);
    if (o.inTime) o.nextRead = sweepNextRead(read, s, o.out, row.later);
    return o;
}

// A row run whole, with the back end's card payments as its session ended.
SweepOutcome sweepRun(const SweepRead& read, const SweepRecord& record, const SweepRow& row) {
    std::vector<SweepCharge> charges;
    SweepOutcome o = sweepRunRow(read, record, row, charges);
    o.charges = std::move(charges);
    return o;
}

// Whether the reader had sent all the read needs of it, untouched, when the fault came: every message up to the
// record's last reply before the payment had gone.
bool sweepAfterAll(const SweepRecord& record, const SweepRead& read, const SweepOutcome& o) {
    if (read.faultFromPlug) return false;
    size_t needed = 0;
    for (size_t i = 0; i <= *record.sentAll; ++i) needed += record.events[i].kind != SweepEvent::Kind::Act;
    return o.messagesBeforeFault >= needed;
}

bool sweepSaysTimeOut(const std::string& word) {
    return word.find("超时") != std::string::npos || word.find("无应答") != std::string::npos;
}

// The person's inputs with nothing wrong with the reader: a tap twice, the same card again or the PIN again do
// what one does (the read pays as it would have, no word of failure first); after a second card or 取消 the order
// pays, at once or with its read done again (its card and PIN asked); 保留原订单 goes on with the first order, which
// pays once or says why not; the new order chosen with 放弃原订单 is read anew and pays; after a restart the phone
// says "上一笔订单已支付" of the order exactly when it was paid. Empty when it holds.
std::string sweepInputHolds(const SweepRow& row, const SweepOutcome& o, size_t paid) {
    if (row.input == SweepInput::Restarted) {
        const bool toldPaid = o.word.find("上一笔订单已支付") != std::string::npos;
        if (o.paidFirst == 1 && !toldPaid) return "paid, and after the restart nothing said so";
        if (o.paidFirst == 0 && (toldPaid || sweepSaysPaid(o.word))) return "said paid after the restart with nothing paid";
        return {};
    }
    const bool success = sweepSaysPaid(o.againWord.value_or(o.word));
    if (o.kept) return success || paid == 0 ? std::string() : "kept and paid, with no word of it";
    const bool once = row.input == SweepInput::NextTwice || row.input == SweepInput::SameCard ||
                      row.input == SweepInput::PinOnThePad || row.input == SweepInput::PinOnThePhone;
    if (once && o.againWord) return "the input twice ended the read: one would not have";
    if (!success) return "the order did not pay, with nothing wrong with the reader";
    if (o.dropTaken && !o.cardAsked) return "the new order's read asked for no card: another read's was taken";
    return {};
}

// Whether a row holds: empty, or why it does not. The word goes with the money: "交易成功" for an order only when
// the back end approved its payment, once; every other word with nothing approved; nothing approved of an order
// the person dropped, nor of a new order the phone refused. A fault of the reader pays only where the reader had
// sent all the read needs before it; with nothing wrong with the reader, the new order's read does not end in a
// time-out.
std::string sweepRowHolds(const SweepRead& read, const SweepRecord& record, const SweepRow& row,
                          const SweepOutcome& o) {
    if (!o.problem.empty()) return o.problem;
    if (!o.inTime) return "no word within the bound";
    const bool dropped = std::string(row.fault) == kSweepDropped;
    const bool inputs = row.input != SweepInput::None;
    const bool newOrder = (dropped || inputs) && o.dropTaken;
    // The order the word is about, and the other one.
    const size_t paid = newOrder ? o.paidSecond : o.paidFirst;
    const size_t other = newOrder ? o.paidFirst : o.paidSecond;
    if (inputs && o.kept && o.paidSecond > 0) return "the new order was paid, the first one kept";
    if (inputs && o.dropTaken && o.paidFirst > 0) return "the dropped order was paid";
    if (other > 0 && !(newOrder && o.droppedSaidPaid && other == 1))
        return newOrder ? "the dropped order was paid" : "the new order the phone refused was paid";
    if (o.droppedSaidPaid && other == 0) return "交易成功 of the dropped order with nothing paid";
    // The back end's log: every payment of the card given in its read, at its order's amount; the person types
    // only the card's right PIN, so a PIN declined is one of another card or another read. The next read after a
    // reader pulled out is paid on another reader, with that reader's card.
    const bool pulledOut = std::string(row.fault) == kSweepPulled;
    const std::string card = sweepCardOf(read);
    const std::string nextCard = pulledOut && row.later ? sweepCardOf(sweepAnotherReader(read)) : card;
    // A card the person presented for the first order (a second card among them) may pay it, with its own PIN.
    const auto givenForTheFirst = [&](const std::string& c) {
        return std::find(o.cardsGiven.begin(), o.cardsGiven.end(), c) != o.cardsGiven.end();
    };
    for (const SweepCharge& c : o.charges) {
        if (c.respCode == sim::kRespWrongCardPin || c.respCode == sim::kRespPinTriesExceeded)
            return "a PIN declined that was typed right: another card's or another read's went out";
        if (c.respCode != "0000") continue;
        if (c.fen != c.orderFen) return "an amount other than its order's was charged";
        const bool itsCard = c.orderFen == kSweepNextFen                       ? c.card == nextCard
                             : c.orderFen == kSweepFirstFen && !o.cardsGiven.empty() ? givenForTheFirst(c.card)
                                                                                     : c.card == card;
        if (!itsCard) return "another card than the read's was charged";
    }
    if (paid > 1) return "paid " + std::to_string(paid) + " times";
    if (inputs) {
        if (const std::string why = sweepInputHolds(row, o, paid); !why.empty()) return why;
        if (row.input == SweepInput::Restarted)
            return o.nextRead.empty() ? std::string() : "the next read on the reader did not pay once";
    }
    // After 取消, the word that counts is the last: the read started again, where there was one.
    const bool cancelled = std::string(row.fault) == kSweepCancelled;
    const bool success = sweepSaysPaid(o.againWord.value_or(o.word));
    if (success && paid == 0) return "交易成功 with nothing paid";
    if (!success && paid > 0) return "paid under a word of failure";
    if (o.againWord && !success) return "the read started again after 取消 did not pay, with nothing wrong with the reader";
    if (success && paid == 1 && !o.pinAsked) return "paid with no PIN asked for in its read: another read's PIN";
    if (row.own == SweepRow::Own::CardAgain && !success) return "the card inserted again did not pay";
    if ((row.own == SweepRow::Own::PinNeverTyped || row.own == SweepRow::Own::PinAfterTheWait) &&
        o.word != kSweepPinScreenWaits && (o.word.find("超时") == std::string::npos || o.word.find("无应答") != std::string::npos))
        return "the person's delay is not told as a time-out";
    const bool takesACard = sweepTakesACard(read);
    if (o.againWord && takesACard && !o.againCardAsked)
        return "the read started again after 取消 did not ask for the card: it took one given to the cancelled read";
    if (newOrder && !success && sweepSaysTimeOut(o.word))
        return "a time-out for the new order's read, with nothing wrong with the reader";
    // The Poseey sends all the read needs with its plug: pulled out afterwards, its read may pay.
    const bool sentAtPlug = read.faultFromPlug && std::string(row.fault) == kSweepPulled;
    if (!dropped && !cancelled && row.own == SweepRow::Own::None && !inputs && !sentAtPlug && paid == 1 &&
        !sweepAfterAll(record, read, o))
        return "paid before the reader had sent all";
    if (!o.nextRead.empty())
        return std::string(row.fault) == kSweepPulled && row.later ? "the next read, on another reader, did not pay once"
                                                                   : "the next read on the reader did not pay once";
    return {};
}

// Rows that fail for faults of the readers' code not yet mended, each by read, kind of row and step: its number,
// its moment, and its timing (none: both). The table marks them and they do not fail the sweep; a listed row
// that holds, or that the sweep no longer makes, fails it, so that the list only shrinks.
struct SweepNotYetMended {
    const char* read;
    const char* kind;
    size_t step;
    const char* moment;
    const char* timing = nullptr;
};
// The rows that fail today, kept in a file of their own; each failing row prints its entry ("unmended row: ...")
// for it.
const std::vector<SweepNotYetMended> kSweepNotYetMended{
#include "sim/console/tests/ReaderSweepNotYetMended.inc"
};

const SweepNotYetMended* sweepListed(const std::string& read, const std::string& kind, size_t step,
                                     const std::string& moment, const std::string& timing) {
    for (const auto& l : kSweepNotYetMended)
        if (read == l.read && kind == l.kind && step == l.step && moment == l.moment &&
            (!l.timing || timing == l.timing))
            return &l;
    return nullptr;
}

// What a message of the record is, from where it stands in the read: the person's act it follows and the one
// it comes before, and whether the back end had the payment request yet, and the phone its answer.
std::string sweepMessageName(const SweepRecord& record, const SweepRead& read, size_t event) {
    const auto& ev = record.events;
    const SweepEvent& e = ev[event];
    const bool command = e.kind == SweepEvent::Kind::Command;
    if (e.answeredBefore > 0) return command ? "the payment's result" : "the answer to the result";
    if (e.paysBefore > 0) return command ? "to the reader, the payment out" : "from the reader, the payment out";
    std::optional<size_t> last, next;
    size_t nextAt = ev.size();
    for (size_t i = event; i-- > 0;)
        if (ev[i].kind == SweepEvent::Kind::Act) {
            last = ev[i].act;
            break;
        }
    for (size_t i = event + 1; i < ev.size(); ++i)
        if (ev[i].kind == SweepEvent::Kind::Act) {
            next = ev[i].act;
            nextAt = i;
            break;
        }
    std::string name;
    if (!last) {
        name = "before the read";
    } else {
        switch (read.acts[*last].wait) {
        case SweepWait::None:
            name = next && read.acts[*next].wait == SweepWait::Amount ? "the amount" : "the read's start";
            if (!command) name += "'s answer";
            break;
        case SweepWait::Amount: name = command ? "the card wait" : "the card wait's answer"; break;
        case SweepWait::Text: {
            // The last command before the PIN typed on the pad asks for it.
            std::optional<size_t> pinRequest;
            if (next && read.acts[*next].wait == SweepWait::PadPin)
                for (size_t i = nextAt; i-- > 0 && ev[i].kind != SweepEvent::Kind::Act;)
                    if (ev[i].kind == SweepEvent::Kind::Command) {
                        pinRequest = i;
                        break;
                    }
            if (command) name = pinRequest == event ? "the PIN request" : "the card's read";
            else name = pinRequest && event > *pinRequest ? "the PIN request's answer" : "the card";
            break;
        }
        case SweepWait::PadPin:
        case SweepWait::PhonePin: name = command ? "the online data asked" : "the online data"; break;
        }
    }
    if (record.sentAll && event == *record.sentAll) name += ", the last the payment needs";
    return name;
}

std::string sweepStep(const SweepRecord& record, const SweepRead& read, size_t event) {
    if (event == kSweepPlug) return "0. the plug that brings the fault";
    const SweepEvent& e = record.events[event];
    std::ostringstream s;
    s << event + 1 << ". ";
    switch (e.kind) {
    case SweepEvent::Kind::Command:
        s << sweepMessageName(record, read, event) << ", phone → reader, " << e.bytes << " bytes";
        break;
    case SweepEvent::Kind::Reply:
        s << sweepMessageName(record, read, event) << ", reader → phone, " << e.bytes << " bytes";
        break;
    case SweepEvent::Kind::Act: s << read.acts[e.act].name; break;
    }
    s << " (" << std::fixed << std::setprecision(1) << e.at << " s)";
    return s.str();
}


std::string sweepCell(const SweepOutcome& o) {
    std::ostringstream s;
    if (!o.problem.empty()) return "(" + o.problem + ")";
    // The dropped order's word came first: over the new order's screen, once the person had dropped it.
    if (o.dropTaken && o.droppedSaidPaid)
        s << "the dropped order said 交易成功 after the drop, " << sweepPaidText(o.paidFirst) << "; then the new order: ";
    // The phone's own PIN screen waits as long as the person likes: the seconds would be the sweep's own bound.
    if (o.word == kSweepPinScreenWaits) s << "no word within the bound: " << o.word << ", ";
    // After a restart the word is the login's: no seconds of the read.
    else if (o.word.starts_with("restarted; ")) s << o.word << ", ";
    else s << (o.word.empty() ? "no word" : o.word) << ", " << std::fixed << std::setprecision(1) << o.seconds << " s, ";
    if (o.againWord)
        s << "then 下一步: " << (o.againWord->empty() ? "no word" : *o.againWord) << ", " << o.againSeconds << " s, ";
    if (o.dropTaken) {
        s << sweepPaidText(o.paidSecond);
        if (o.paidFirst && !o.droppedSaidPaid) s << "; the dropped order " << sweepPaidText(o.paidFirst);
    } else {
        s << sweepPaidText(o.paidFirst);
        if (o.paidSecond) s << "; the new order " << sweepPaidText(o.paidSecond);
    }
    if (!o.nextRead.empty()) s << "; the next read: " << o.nextRead;
    return s.str();
}

std::string sweepTableFile() { return std::string(POS_SIM_CONSOLE_DIR) + "/../../docs/readers.md"; }

// The part of the table from its heading to the next heading (or the end).
std::string sweepPart(const std::string& table, const std::string& heading) {
    const auto at = table.find(heading + "\n");
    if (at == std::string::npos) return {};
    const auto end = table.find("\n#", at + heading.size());
    std::string part = table.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    // The blank line before a read's heading is the frame's, not the part's: a part ends with one blank line.
    while (part.ends_with("\n\n\n")) part.pop_back();
    return part;
}

// The table without its parts' measures: its words, its contents, every heading, and each part's shape (its
// bound, its columns, rows, its longest word), in order.
std::string sweepFrameOf(const std::string& table) {
    std::istringstream in(table);
    std::string frame;
    bool inPart = false;
    bool inRows = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#")) {
            inPart = line.starts_with("### ");
            inRows = false;
        } else if (inPart) {
            if (line.starts_with("Bound ")) line = line.substr(0, line.find(". ") + 1);
            else if (line.starts_with("The longest word: ")) line = "The longest word:";
            else if (line.starts_with("| step |") || line.starts_with("| --- |")) inRows = false;
            else if (line.starts_with("| ") && !std::exchange(inRows, true)) line = "| (rows) |";
            else continue;
        }
        frame += line + "\n";
    }
    return frame;
}

std::string sweepReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}


struct SweepCase {
    const SweepRead* read;
    const char* fault;
};

std::vector<SweepCase> sweepCases() {
    std::vector<SweepCase> cases;
    for (const auto& r : sweepReads())
        for (const char* f : kSweepFaults)
            // The Poseey's card comes with its plug only: no card can be given for a new order.
            if (!(r.faultFromPlug && std::string(f) == kSweepDropped) && (r.readerFaults || !sweepReaderFault(f)))
                cases.push_back({&r, f});
    return cases;
}

std::string sweepHeading(const SweepCase& c) { return std::string("### ") + c.read->name + ", " + c.fault; }

// The table's words before its contents and parts, which the sweep writes with them.
constexpr const char* kSweepWords = R"(# Every reader at every point of a read

What happens if a reader fails, or the person does something else, at a given step of a read. This file is what
the sweep `ReaderSweep` (`sim/console/tests/ReaderSweep_test.cpp`, in `sim_console_tests`) measured, in virtual
time, against the real application and the back-end simulator, whose answers reach the phone 0.3 s after it made
them, as over a network. The sweep writes all of it; find your reader in the contents, then the kind of trouble.

## How a part is made

For each reader and each kind of read it takes (the card swiped or its chip inserted, the ZazuDad readers and the
zenta6 on their older firmware too), one whole read that pays is recorded: every message between phone and reader on the
simulated link (the Poseey sends its card with its plug, so its read has only the person's acts), and every act
of the person (下一步, the amount confirmed on the reader, the card, the PIN on the reader's pad once the pad asks
for it, or on the phone's PIN screen). Its steps are numbered in order, with their seconds from 下一步. A message is
named by where it stands: the read's start, the amount, the card wait, the card's read and the card, the PIN
request and its answer, the online data, the last the payment needs (the reader's last reply before the back end
had the payment request), "the payment out" (the back end had the request, the phone not yet its answer), and the
payment's result and its answer.

A row is a step and a moment: "in its instant" (with that message, or on the line after that act), "just after"
(after the step, before anything else passes) and "just before the next" (0.1 s before the next step, where half
a second or more passes between them). The kinds of trouble, one part each:

| kind | what happens at the row's moment | the two columns |
| --- | --- | --- |
| silent, garble, drop | the reader's replies stop, come garbled, or are cut short (`reader silent`, `reader garble`, `reader drop`) | the person's remaining acts at once, or 3 s later |
| order dropped | a new order of 2.00 comes as a pay URL; "放弃原订单" is chosen; 3 s after the new order's screen the card is given, then its read started and its PIN typed when asked | the question answered at once, or 3 s later |
| cancelled on the phone | 取消 tapped on the phone, as soon as it shows; the person reads the word, then 下一步 on the same order and the card, amount and PIN as asked (a reader that says at once it is busy is tried again 3 s later) | 下一步 at once, or 3 s later |
| pulled out or switched off | the jack reader unplugged, the radio reader switched off | for the next read, the same reader back (plugged in, or switched on and linked again), or another reader plugged into the jack (the first Corva; for that one, the zenta4) |
| other acts of the person | at its own step: the PIN never typed, or typed on the pad after its wait ran out; the amount refused (`confirm no`); the chip card inserted again 2 s after the first time | at once |
| inputs of the person | at each act, on the lines after it, and as the payment goes out (the back end has the request, the phone not yet its answer; the step is the message then, or the reader's last before it), each input that applies there: 下一步 or 取消 tapped twice (two lines), 取消 then 下一步; once a card is asked for, a second card (the other test card, inserted where the reader reads its chip, else swiped; while the PIN is asked, before the PIN) or the same card again; the PIN on the pad with the card before the pad asks, or again, and on the phone's PIN screen again; a new order of 2.00 whose question is answered 放弃原订单 or 保留原订单 at once, 3 s or 30 s later; the application restarted (the person logs in again). Then the person goes on: each remaining act as the read asks for it, the PIN that of the card last given; a word of failure read and the order paid again (on with the read the phone has going, or 下一步); after 放弃原订单 the new order paid, its card given at its prompt | at once |

The Poseey takes a reader fault only from its next plug: those rows are that plug ("0. the plug that brings the
fault"). The zenta6 on its older firmware has no simulated faults of its replies: it has no parts of them, and no
second card (it reads chips only, and the other test card has none). Every row then goes on to the next read on the same reader: the person presses the word's button, the
reader is set right (`reader normal`; the Poseey plugged again; a radio reader whose link was dropped linked
again) and a new order of 3.00 is paid on it, the order still open dropped for it (after a reader pulled out, on
another reader in the second column; after a restart, on the reader plugged in or switched on and linked again
from the new order's screen).

## How to read a cell

A cell is the word the phone shows (an alert's title and message), its seconds from the row's moment (for a
dropped order, from the new order's 下一步; after 取消, the word of the read started again follows with its own
seconds), and the payments the back end approved once it settled: of the order the word is about, and of the other
order where it was paid. Each reader has one bound, its longest own wait in a read and a margin.

A row holds when it ends with a word within the bound and the word goes with the money: "交易成功" with that
order's payment approved once, any other word with nothing approved, and nothing of the other order (the dropped
one, unless the phone said "交易成功" of it while its question was read; or the new one the phone refused). Every
payment the back end approved is of the card given in its read, at its order's amount, and no PIN is declined (the
person types only the card's right PIN: a PIN declined is another card's or another read's); a read that pays after
a drop or after 取消, and the next read, asked for its own PIN (and the next read for its card). A reader fault pays
only where the reader had already sent all the read needs of it. With nothing wrong with the reader, a dropped order's new read does not end in a time-out, and a read
started again after 取消 asks for the card again and pays. A PIN never typed is the person's delay: its word is a
time-out, not the reader's silence (or the phone's PIN screen still asks). Of the person's inputs: the first
order is paid only with a card presented in its read; a tap twice, the same card again or the PIN again do what
one does (the read pays, with no word of failure first); after a second card or 取消 the order pays (its read done
again where it ended, its card and PIN asked); 保留原订单 goes on with the first order, which pays once or says why
not, and the new order is not paid; after 放弃原订单 nothing of the first order is paid, and the new order's read
asks for its card and its PIN and pays; after a restart the phone says "上一笔订单已支付" at the login exactly when
the order was paid. And the next read on the reader says
"交易成功" within the bound, its payment approved once (a cell says "the next read:" and what came where it did
not).

A row marked **fails** does not hold, and says why. The sweep fails on it, unless it is on the sweep's list of
rows not yet mended (faults of the readers' code still being mended); a listed row that holds fails the sweep, so
that the list only shrinks.

## Checking and writing this file

Each test of the sweep compares its part of this file with what it measured, and `ReaderSweepFrame` compares the
rest (these words, the contents, the headings in order and each part's shape: its bound, columns, rows and
longest word) with the sweep's list of reads: a part the sweep does not make, a part missing or cut short, or
changed words fail. `scripts/test` runs the sweep in its ctest entries (label `sweep`: `ctest -L sweep` in the test
tree runs it alone). To write the file again, run `POS_READER_TABLE=write ctest -L sweep` there (its entries then
fail, the file written and not compared: run `ctest -L sweep` again to check it), or one part:
`POS_READER_TABLE=write build/test/sim/console/sim_console_tests --gtest_filter='Readers/ReaderSweep.*/m360_garble'`.
)";

// A heading's anchor, as the file's viewer makes it: lower case, spaces as hyphens, commas gone.
std::string sweepAnchor(const std::string& heading) {
    std::string anchor;
    for (const unsigned char c : heading)
        if (c == ' ') anchor += '-';
        else if (c != ',') anchor += static_cast<char>(std::tolower(c));
    return anchor;
}

std::string sweepTiming(const std::string& fault, bool later);

// A part's shape as the sweep writes it, with no measures: its heading, its bound, its columns, a row and its
// longest word.
std::string sweepPartShape(const SweepCase& c) {
    return sweepHeading(c) + "\n\nBound " + std::to_string(c.read->bound) + " s. …\n\n| step | moment | " +
           sweepTiming(c.fault, false) + " | " + sweepTiming(c.fault, true) + " |\n| --- | --- | --- | --- |\n| … |\n\n" +
           "The longest word: …\n\n";
}

// The whole table: its words, the contents by reader, and each read's parts in the sweep's order, each as
// `partOf` gives it.
std::string sweepAssemble(const std::function<std::string(const SweepCase&)>& partOf) {
    std::ostringstream t;
    t << kSweepWords << "\n## Contents\n\n";
    for (const auto& r : sweepReads()) {
        t << "- [" << r.name << "](#" << sweepAnchor(r.name) << "), bound " << r.bound << " s (";
        for (const auto& a : r.acts) t << (&a == r.acts.data() ? "" : ", ") << a.name;
        t << "):";
        const char* separator = " ";
        for (const auto& c : sweepCases())
            if (c.read == &r)
                t << std::exchange(separator, ", ") << "[" << c.fault << "](#"
                  << sweepAnchor(sweepHeading(c).substr(4)) << ")";
        t << "\n";
    }
    for (const auto& r : sweepReads()) {
        t << "\n## " << r.name << "\n\n";
        for (const auto& c : sweepCases())
            if (c.read == &r) t << partOf(c);
    }
    return t.str();
}

// The table with the sweep's own frame and the parts the file holds (a part it lacks as its heading alone).
std::string sweepFramed(const std::string& table) {
    return sweepAssemble([&](const SweepCase& c) {
        const std::string part = sweepPart(table, sweepHeading(c));
        return part.empty() ? sweepHeading(c) + "\n\n" : part;
    });
}

// Writes the part into the table in the sweep's frame; processes that write side by side take turns.
void sweepWrite(const std::optional<std::pair<std::string, std::string>>& headingAndPart) {
    const int lockFile = ::open(sweepTableFile().c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0644);
    ASSERT_GE(lockFile, 0) << sweepTableFile();
    ::flock(lockFile, LOCK_EX);
    std::string table = sweepFramed(sweepReadFile(sweepTableFile()));
    if (headingAndPart) {
        const std::string old = sweepPart(table, headingAndPart->first);
        table.replace(table.find(old), old.size(), headingAndPart->second);
    }
    const bool written = ::ftruncate(lockFile, 0) == 0 &&
                         ::pwrite(lockFile, table.data(), table.size(), 0) == static_cast<ssize_t>(table.size());
    ::flock(lockFile, LOCK_UN);
    ::close(lockFile);
    EXPECT_TRUE(written) << sweepTableFile();
}

// A row's two columns: the person's acts at once or a few seconds later; for a reader pulled out, the next read
// on the same reader back or on another reader.
std::string sweepTiming(const std::string& fault, bool later) {
    if (fault == kSweepPulled) return later ? "another reader" : "the same reader back";
    return later ? "3 s later" : "at once";
}

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.read->name << " " << c.fault; }

// Whether the test runs in one of the sweep's ctest entries (they set POS_SWEEP_ENTRY): there a switch that
// measures part of a part, or writes the table instead of comparing it, fails the entry, since a skipped test
// counts as passed.
bool sweepInEntry() { return std::getenv("POS_SWEEP_ENTRY") != nullptr; }
bool sweepWriting() {
    const char* mode = std::getenv("POS_READER_TABLE");
    return mode && std::string(mode) == "write";
}
constexpr const char* kSweepWrittenNotCompared =
    "docs/readers.md was written, not compared: run the sweep again without POS_READER_TABLE to check it";

class ReaderSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ReaderSweep, EveryPointEndsWithAWordOrPaysOnceTheReaderHasSentAll) {
    NEEDS_VIRTUAL_TIME();
    if (sweepInEntry() && (std::getenv("POS_SWEEP_RECORD_ONLY") || std::getenv("POS_SWEEP_ROW")))
        FAIL() << "POS_SWEEP_RECORD_ONLY and POS_SWEEP_ROW look at part of a part and compare nothing: run them with "
                  "the test program, not in a sweep entry";
    const SweepRead& read = *GetParam().read;
    const char* fault = GetParam().fault;
    const SweepRecord record = sweepRecord(read);
    ASSERT_TRUE(record.problem.empty()) << record.problem;

    std::ostringstream part;
    part << sweepHeading(GetParam()) << "\n\nBound " << read.bound
         << " s. The read as recorded: " << record.events.size() << " points";
    if (record.sentAll) part << "; the reader has sent all the read needs after point " << *record.sentAll + 1;
    part << ".\n\n| step | moment | " << sweepTiming(fault, false) << " | " << sweepTiming(fault, true)
         << " |\n| --- | --- | --- | --- |\n";
    // The record alone, to look at it: POS_SWEEP_RECORD_ONLY=1 (the test is skipped, not passed).
    if (std::getenv("POS_SWEEP_RECORD_ONLY")) {
        for (size_t i = 0; i < record.events.size(); ++i) std::cout << sweepStep(record, read, i) << "\n";
        std::cout << sweepRows(read, record, fault).size() << " rows\n";
        GTEST_SKIP() << "the record only: no row measured";
    }
    auto rows = sweepRows(read, record, fault);
    // One row alone, to look at it: POS_SWEEP_ROW=<step>,<0 in its instant|1 just after|2 just before the next>,
    // <0 at once|1 later>.
    const char* only = std::getenv("POS_SWEEP_ROW");
    if (only) {
        size_t step = 0;
        int moment = 0, later = 0;
        if (std::sscanf(only, "%zu,%d,%d", &step, &moment, &later) == 3)
            std::erase_if(rows, [&](const SweepRow& r) {
                return r.event + 1 != step || int(r.moment) != moment || r.later != bool(later);
            });
    }
    double longest = 0;
    std::vector<const SweepNotYetMended*> listedMet;
    for (size_t i = 0; i < rows.size();) {
        // The row's two timings side by side.
        const SweepRow& row = rows[i];
        const std::string moment = row.input != SweepInput::None                ? sweepInputMoment(row)
                                   : row.own != SweepRow::Own::None                ? sweepOwnName(row.own)
                                   : row.event == kSweepPlug                      ? "from its plug"
                                   : row.moment == SweepRow::Moment::Instant     ? "in its instant"
                                   : row.moment == SweepRow::Moment::JustAfter ? "just after"
                                                                               : "just before the next";
        part << "| " << sweepStep(record, read, row.event) << " | " << moment << " | ";
        std::string cells[2] = {"", "—"};
        for (; i < rows.size() && rows[i].event == row.event && rows[i].moment == row.moment && rows[i].own == row.own &&
               rows[i].input == row.input;
             ++i) {
            const SweepRow& r = rows[i];
            const std::string timing = sweepTiming(fault, r.later);
            const auto realStart = std::chrono::steady_clock::now();
            const SweepOutcome o = sweepRun(read, record, r);
            // Each row's cost, to find the dear ones: POS_SWEEP_TIMES=1.
            if (std::getenv("POS_SWEEP_TIMES"))
                std::cout << "row " << r.event + 1 << ", " << moment << ", " << timing << ": "
                          << std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count()
                          << " s of real time; " << sweepCell(o) << std::endl;
            cells[r.later] = sweepCell(o);
            // What the row did, at the console: POS_SWEEP_VERBOSE=1.
            if (std::getenv("POS_SWEEP_VERBOSE")) std::cout << o.out;
            if (o.inTime) longest = std::max(longest, o.seconds);
            const std::string failure = sweepRowHolds(read, record, r, o);
            const std::string where = std::string(read.name) + " " + sweepStep(record, read, r.event) + " " + moment +
                                      ", " + fault + ", " + timing;
            if (const SweepNotYetMended* l = sweepListed(read.name, fault, r.event + 1, moment, timing)) {
                listedMet.push_back(l);
                EXPECT_FALSE(failure.empty()) << where << " holds (" << sweepCell(o)
                                              << "): take it off the list of rows not yet mended";
                if (!failure.empty()) cells[r.later] += " **fails** (" + failure + ")";
            } else {
                EXPECT_TRUE(failure.empty()) << where << ": " << failure << " — " << sweepCell(o);
                if (!failure.empty()) {
                    cells[r.later] += " **fails** (" + failure + ")";
                    // The row's entry for the list of rows not yet mended, should it be listed.
                    std::cout << "unmended row: {\"" << read.name << "\", \"" << fault << "\", " << r.event + 1
                              << ", \"" << moment << "\", \"" << timing << "\"}," << std::endl;
                }
            }
        }
        part << cells[0] << " | " << cells[1] << " |\n";
    }
    if (!only) {
        for (const auto& l : kSweepNotYetMended) {
            EXPECT_TRUE(std::string(l.read) != read.name || std::string(l.kind) != fault ||
                        std::find(listedMet.begin(), listedMet.end(), &l) != listedMet.end())
                << "the sweep makes no row " << l.read << ", " << l.kind << ", step " << l.step << " " << l.moment
                << ": take it off the list of rows not yet mended";
        }
    }
    part << "\nThe longest word: " << std::fixed << std::setprecision(1) << longest << " s.\n\n";
    RecordProperty("longest_word_seconds", std::to_string(longest));
    RecordProperty("rows", std::to_string(rows.size()));

    const std::string heading = sweepHeading(GetParam());
    if (only) {
        std::cout << part.str();
        GTEST_SKIP() << "one row looked at alone: the table is not compared";
    } else if (sweepWriting()) {
        sweepWrite(std::pair{heading, part.str()});
        if (sweepInEntry()) ADD_FAILURE() << kSweepWrittenNotCompared;
    } else {
        EXPECT_EQ(sweepPart(sweepReadFile(sweepTableFile()), heading), part.str())
            << "docs/readers.md differs from what the sweep measured; POS_READER_TABLE=write rewrites it";
    }
}

// The cases in the order that spreads the sweep's rows evenly over its ctest entries, which gtest deals the
// tests to in turn (test i to entry i mod N): the parts with the most rows in docs/readers.md first, dealt out
// and back (to entries 1…N, then N…1); a part's row costs about the same on every reader. Without the entries'
// count (the program run by hand), outside the sweep's entries (the program's other shares run none of its tests)
// or without the table, the sweep's own order; and while the entries write the table, for
// each entry must deal the tests alike, whatever it reads of a table being written.
std::vector<SweepCase> sweepCasesSpread() {
    std::vector<SweepCase> cases = sweepCases();
    const char* shards = std::getenv("GTEST_TOTAL_SHARDS");
    const size_t n = shards ? size_t(std::max(0L, std::strtol(shards, nullptr, 10))) : 0;
    if (n < 2 || !sweepInEntry() || sweepWriting()) return cases;
    const std::string table = sweepReadFile(sweepTableFile());
    if (table.empty()) return cases;
    const auto rowsOf = [&](const SweepCase& c) {
        std::istringstream in(sweepPart(table, sweepHeading(c)));
        size_t rows = 0;
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("| ") && !line.starts_with("| step ") && !line.starts_with("| --- "))
                rows += line.ends_with("| — |") ? 1 : 2;
        return rows;
    };
    std::vector<std::pair<size_t, size_t>> heaviest;  // rows, index
    for (size_t i = 0; i < cases.size(); ++i) heaviest.emplace_back(rowsOf(cases[i]), i);
    std::stable_sort(heaviest.begin(), heaviest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Position r·n + e holds round r's case for entry e; odd rounds deal from the last entry back.
    std::vector<std::optional<SweepCase>> placed(heaviest.size() + n);
    for (size_t k = 0; k < heaviest.size(); ++k) {
        const size_t round = k / n, e = k % n;
        placed[round * n + (round % 2 ? n - 1 - e : e)] = cases[heaviest[k].second];
    }
    std::vector<SweepCase> spread;
    for (auto& c : placed)
        if (c) spread.push_back(*c);
    return spread;
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderSweep, ::testing::ValuesIn(sweepCasesSpread()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             std::string name;
                             for (char c : std::string(info.param.read->name) + "_" + info.param.fault)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The table's frame is the sweep's: its words, its contents and its headings in order, from the sweep's list of
// reads, so that a part the sweep does not make, a part missing or changed words fail (each part's rows are its
// own test's).
TEST(ReaderSweepFrame, TheTableHasTheSweepsWordsContentsAndParts) {
    if (sweepWriting()) {
        sweepWrite(std::nullopt);
        if (sweepInEntry()) ADD_FAILURE() << kSweepWrittenNotCompared;
    }
    EXPECT_EQ(sweepFrameOf(sweepReadFile(sweepTableFile())), sweepFrameOf(sweepAssemble(sweepPartShape)))
        << "docs/readers.md is not in the sweep's frame; POS_READER_TABLE=write rewrites it";
}

// A table cut to its headings, or a part that lost its rows, is not in the frame.
TEST(ReaderSweepFrame, ATableCutToItsHeadingsOrAPartWithoutRowsIsNotInTheFrame) {
    const std::string whole = sweepAssemble(sweepPartShape);
    const std::string frame = sweepFrameOf(whole);
    EXPECT_TRUE(sweepFrameOf(sweepAssemble([](const SweepCase& c) { return sweepHeading(c) + "\n\n"; })) != frame)
        << "a table cut to its headings";
    const std::string first = sweepHeading(sweepCases().front());
    const std::string rowless = sweepAssemble([&](const SweepCase& c) {
        std::string part = sweepPartShape(c);
        if (sweepHeading(c) == first) part.erase(part.find("| … |\n"), std::string("| … |\n").size());
        return part;
    });
    EXPECT_TRUE(sweepFrameOf(rowless) != frame) << "a part without its rows";
}

// The rule against made-up outcomes of one read (a V50 chip read whose reader has sent all the read needs after
// point 8): each outcome that must not hold names why, the ones that must hold hold.
TEST(ReaderSweepRule, AWordGoesWithTheMoneyAndAPaymentWithItsReadsCardPinAndAmount) {
    const auto& reads = sweepReads();
    const SweepRead& read = *std::find_if(reads.begin(), reads.end(), [](const SweepRead& r) { return r.name == std::string("v50"); });
    using K = SweepEvent::Kind;
    SweepRecord record;
    record.events = {{K::Act, 0, 0, 0.0},   {K::Command, 8, 0, 0.0}, {K::Reply, 6, 0, 0.1},
                     {K::Act, 0, 1, 1.0},   {K::Command, 8, 0, 1.0}, {K::Reply, 40, 0, 1.5},
                     {K::Act, 0, 2, 2.0},   {K::Reply, 60, 0, 2.5},  {K::Command, 8, 0, 3.0, 1, 0}};
    record.sentAll = 7;
    const std::string debit = sweepCardOf(read);
    const std::string stripe = sweepCardOf(*std::find_if(reads.begin(), reads.end(), [](const SweepRead& r) {
        return r.name == std::string("v50 swiped");
    }));
    ASSERT_FALSE(debit.empty());
    ASSERT_NE(debit, stripe);
    // The fault as the payment goes out, the read's word "交易成功" with its payment, and the next read paid.
    const SweepRow paidRow{8, SweepRow::Moment::Instant, "silent", false};
    SweepOutcome paid;
    paid.messagesBeforeFault = 5;
    paid.word = "交易成功";
    paid.seconds = 1;
    paid.inTime = true;
    paid.paidFirst = 1;
    paid.charges = {{kSweepFirstFen, kSweepFirstFen, debit, "0000"}, {kSweepNextFen, kSweepNextFen, debit, "0000"}};
    // The order dropped as the read began; the first order paid while the question was read, and said so.
    const SweepRow droppedRow{1, SweepRow::Moment::JustAfter, kSweepDropped, false};
    SweepOutcome dropped = paid;
    dropped.dropTaken = true;
    dropped.droppedSaidPaid = true;
    dropped.paidSecond = 1;
    dropped.charges.insert(dropped.charges.begin() + 1, {kSweepSecondFen, kSweepSecondFen, debit, "0000"});
    // 取消 as the card is read; the read started again pays.
    const SweepRow cancelledRow{5, SweepRow::Moment::JustAfter, kSweepCancelled, false};
    SweepOutcome cancelled = paid;
    cancelled.word = "提示: 交易已取消";
    cancelled.againWord = "交易成功";
    cancelled.againCardAsked = true;

    // The person's inputs: a second card while the PIN is asked, charged with its own PIN; 下一步 or 取消 twice; a
    // new order kept or chosen; the application restarted as the payment went out.
    const auto inputRow = [](size_t event, SweepInput input) {
        return SweepRow{event, SweepRow::Moment::Instant, kSweepInputs, false, SweepRow::Own::None, input};
    };
    const SweepRow secondCardRow = inputRow(6, SweepInput::SecondCard);
    SweepOutcome secondCard = paid;
    secondCard.cardsGiven = {debit, stripe};
    secondCard.charges.front().card = stripe;
    const SweepRow nextTwiceRow = inputRow(0, SweepInput::NextTwice);
    const SweepRow cancelTwiceRow = inputRow(3, SweepInput::CancelTwice);
    const SweepRow keepRow = inputRow(6, SweepInput::KeepMuchLater);
    SweepOutcome kept = paid;
    kept.kept = true;
    kept.word = "kept: 提示: 超时，请重试";
    kept.paidFirst = 0;
    kept.charges.erase(kept.charges.begin());
    const SweepRow dropRow = inputRow(3, SweepInput::DropLater);
    SweepOutcome droppedForNew = paid;
    droppedForNew.dropTaken = true;
    droppedForNew.paidFirst = 0;
    droppedForNew.paidSecond = 1;
    droppedForNew.charges.front() = {kSweepSecondFen, kSweepSecondFen, debit, "0000"};
    const SweepRow restartRow = inputRow(8, SweepInput::Restarted);
    SweepOutcome restarted = paid;
    restarted.word = "restarted; after the login: 提示: 上一笔订单已支付 订单号：… 金额：1.00元";

    struct Case {
        const char* what;
        const SweepRow& row;
        const SweepOutcome& base;
        std::function<void(SweepOutcome&)> change;
        const char* why;  // empty: it holds
    };
    const Case cases[] = {
        {"paid, with its word", paidRow, paid, [](SweepOutcome&) {}, ""},
        {"the dropped order said 交易成功 and was paid once, the new one too", droppedRow, dropped,
         [](SweepOutcome&) {}, ""},
        {"paid again after 取消, its card and PIN asked", cancelledRow, cancelled, [](SweepOutcome&) {}, ""},
        {"paid under a word of failure", paidRow, paid, [](SweepOutcome& o) { o.word = "提示: 超时，请重试"; },
         "paid under a word of failure"},
        {"交易成功 with nothing paid", paidRow, paid,
         [](SweepOutcome& o) {
             o.paidFirst = 0;
             o.charges.erase(o.charges.begin());
         },
         "交易成功 with nothing paid"},
        {"paid twice", paidRow, paid, [](SweepOutcome& o) { o.paidFirst = 2; }, "paid 2 times"},
        {"another card charged", paidRow, paid, [&](SweepOutcome& o) { o.charges.front().card = stripe; },
         "another card"},
        {"the next read charged another card", paidRow, paid, [&](SweepOutcome& o) { o.charges.back().card = stripe; },
         "another card"},
        {"a PIN declined, of another card or read, before the read paid", paidRow, paid,
         [&](SweepOutcome& o) {
             o.charges.insert(o.charges.begin(), {kSweepFirstFen, kSweepFirstFen, debit, sim::kRespWrongCardPin});
         },
         "a PIN declined"},
        {"paid after 取消 with the cancelled read's PIN", cancelledRow, cancelled,
         [](SweepOutcome& o) { o.pinAsked = false; }, "no PIN asked"},
        {"paid after 取消 with the cancelled read's card", cancelledRow, cancelled,
         [](SweepOutcome& o) { o.againCardAsked = false; }, "did not ask for the card"},
        {"the amount of another order charged", paidRow, paid,
         [](SweepOutcome& o) { o.charges.front().fen = kSweepSecondFen; }, "an amount other than its order's"},
        {"the dropped order paid, with no word of it", droppedRow, dropped,
         [](SweepOutcome& o) { o.droppedSaidPaid = false; }, "the dropped order was paid"},
        {"交易成功 of the dropped order with nothing paid of it", droppedRow, dropped,
         [](SweepOutcome& o) {
             o.paidFirst = 0;
             o.charges.erase(o.charges.begin());
         },
         "交易成功 of the dropped order with nothing paid"},
        {"the new order's read paid with the dropped read's PIN", droppedRow, dropped,
         [](SweepOutcome& o) { o.pinAsked = false; }, "no PIN asked"},
        {"the new order the phone refused paid", paidRow, paid, [](SweepOutcome& o) { o.paidSecond = 1; },
         "the new order the phone refused was paid"},
        {"paid before the reader had sent all", paidRow, paid, [](SweepOutcome& o) { o.messagesBeforeFault = 3; },
         "paid before the reader had sent all"},
        {"no word within the bound", paidRow, paid, [](SweepOutcome& o) { o.inTime = false; },
         "no word within the bound"},
        {"no next read", paidRow, paid, [](SweepOutcome& o) { o.nextRead = "no order's screen: "; },
         "the next read on the reader did not pay once"},
        {"a second card while the PIN was asked paid, with its own PIN", secondCardRow, secondCard, [](SweepOutcome&) {},
         ""},
        {"a card not presented in the read charged", secondCardRow, secondCard,
         [&](SweepOutcome& o) { o.cardsGiven = {debit}; }, "another card"},
        {"a second card's PIN declined with the first card", secondCardRow, secondCard,
         [&](SweepOutcome& o) {
             o.charges.insert(o.charges.begin(), {kSweepFirstFen, kSweepFirstFen, debit, sim::kRespWrongCardPin});
         },
         "a PIN declined"},
        {"the read ended under a second card and was done again, its card asked", secondCardRow, secondCard,
         [](SweepOutcome& o) {
             o.word = "提示: 交易失败";
             o.againWord = "交易成功";
             o.againCardAsked = true;
         },
         ""},
        {"下一步 twice ended the read, which paid when done again", nextTwiceRow, paid,
         [](SweepOutcome& o) {
             o.word = "提示: 设备未连接或者设备处于操作中-1";
             o.againWord = "交易成功";
             o.againCardAsked = true;
         },
         "the input twice ended the read"},
        {"取消 twice, and the read done again did not pay", cancelTwiceRow, paid,
         [](SweepOutcome& o) {
             o.word = "提示: 交易已取消";
             o.againWord = "提示: 设备繁忙，请稍后重试";
             o.againCardAsked = true;
             o.paidFirst = 0;
             o.charges.erase(o.charges.begin());
         },
         "did not pay"},
        {"kept, and the first order's read said why it did not pay", keepRow, kept, [](SweepOutcome&) {}, ""},
        {"kept, and the new order paid", keepRow, kept,
         [&](SweepOutcome& o) {
             o.paidSecond = 1;
             o.charges.push_back({kSweepSecondFen, kSweepSecondFen, debit, "0000"});
         },
         "the new order was paid, the first one kept"},
        {"dropped, and the dropped order paid", dropRow, droppedForNew,
         [&](SweepOutcome& o) {
             o.paidFirst = 1;
             o.charges.insert(o.charges.begin(), {kSweepFirstFen, kSweepFirstFen, debit, "0000"});
         },
         "the dropped order was paid"},
        {"dropped, and the new order paid with the card the dropped read had", dropRow, droppedForNew,
         [](SweepOutcome& o) { o.cardAsked = false; }, "asked for no card"},
        {"the new order chosen, paid with its own card and PIN", dropRow, droppedForNew, [](SweepOutcome&) {}, ""},
        {"restarted as the payment went out, told paid at the login", restartRow, restarted, [](SweepOutcome&) {}, ""},
        {"restarted, paid, and nothing said", restartRow, restarted,
         [](SweepOutcome& o) { o.word = "restarted; after the login: nothing said"; }, "nothing said so"},
        {"restarted, told paid with nothing paid", restartRow, restarted,
         [](SweepOutcome& o) {
             o.paidFirst = 0;
             o.charges.erase(o.charges.begin());
         },
         "said paid after the restart with nothing paid"},
        {"restarted, and no next read", restartRow, restarted, [](SweepOutcome& o) { o.nextRead = "no order's screen: "; },
         "the next read on the reader did not pay once"},
    };
    for (const Case& c : cases) {
        SweepOutcome o = c.base;
        c.change(o);
        const std::string why = sweepRowHolds(read, record, c.row, o);
        if (std::string(c.why).empty()) EXPECT_EQ(why, "") << c.what;
        else EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << (why.empty() ? "holds" : why);
    }
}

}  // namespace

namespace {

// A row "in its instant" of an act is the act's line and the fault's line one after the other in a script, the
// person's remaining acts on the lines after them, as at the console: in virtual time the console's word and its
// seconds are the row's. (A terminal in real time takes the next line of a paste while the reader's side of the
// last may still be under way.)
TEST(ReaderSweepConsole, AnActAndAFaultInOneInstantAreConsecutiveScriptLines) {
    NEEDS_VIRTUAL_TIME();
    struct Cell {
        const char* read;
        const char* fault;
        const char* act;       // the act the fault comes with
        const char* before;    // the person's lines before it
        const char* together;  // the act, the fault and the remaining acts that need no wait, one line each
    };
    const Cell cells[] = {
        {"m188 old firmware", "silent", "insert debit", "tap 下一步\nwait for 请刷卡或插卡\n",
         "insert debit\nreader silent\n"},
        {"m360", "silent", "下一步", "", "tap 下一步\nreader silent\nconfirm yes\ninsert debit\n"},
        {"m361 old firmware", "drop", "insert debit",
         "tap 下一步\nwait for reader m361 amount\nconfirm yes\nwait for 请刷卡或插卡\n", "insert debit\nreader drop\n"},
    };
    for (const Cell& c : cells) {
        const auto& reads = sweepReads();
        const SweepRead& read =
            *std::find_if(reads.begin(), reads.end(), [&](const SweepRead& r) { return r.name == std::string(c.read); });
        const SweepRecord record = sweepRecord(read);
        ASSERT_TRUE(record.problem.empty()) << record.problem;
        const auto at = std::find_if(record.events.begin(), record.events.end(), [&](const SweepEvent& e) {
            return e.kind == SweepEvent::Kind::Act && read.acts[e.act].name == std::string(c.act);
        });
        ASSERT_NE(at, record.events.end()) << c.read;
        const SweepOutcome row =
            sweepRun(read, record, {size_t(at - record.events.begin()), SweepRow::Moment::Instant, c.fault, false});
        ASSERT_TRUE(row.problem.empty()) << row.problem;

        SweepFreshWorld fresh;
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        session.launch();
        ui::Driver driver;
        std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + read.connect + c.before);
        const fnd::TimePoint from = fnd::Clock::now();
        out += session.runScript(c.together);
        EXPECT_TRUE(driver.waitUntil([] { return sweepEnded(); }, read.bound)) << c.read << "\n" << out;
        EXPECT_EQ(sweepShown(), row.word) << c.read << ", " << c.act << " and reader " << c.fault;
        EXPECT_NEAR(sweepSeconds(from), row.seconds, 0.05) << c.read << ", " << c.act << " and reader " << c.fault;
        session.finish();
        session.stop();
    }
}

}  // namespace
