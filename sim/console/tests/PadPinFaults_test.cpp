// The radio readers that take a chip card's PIN on their own pad and still have the card's data to send after
// it (the zf200, whose chip kernel answers once the PIN is typed and is then asked for the card's data, and the
// V50, asked for the card's data once it has given the PIN), against the real application and the back-end
// simulator, in virtual time: the pad asks for the PIN, the PIN is typed, and the reader goes wrong (it stops
// answering, its replies fail their check, its replies come cut short) in the same instant or a few seconds
// later. Until the reader has sent all the read needs of it the read ends with the link's word, within the
// time the reader's own replies take, and pays nothing; from then on the fault changes nothing and it pays.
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

namespace pad_pin_faults {

using sim::shown;

// A reader whose pad takes the chip card's PIN: how it comes to serve the order screen, the words a fault ends
// its read with, how long after the PIN it has sent all the read needs (as its messages show: the zf200's
// kernel answer, tag reads, encryptions and MAC within 1.5 s; the V50's PIN, then the PIN and amount handed
// back, the chip data, the track and the sequence number, each reply read after its 400 ms window, within
// 2.8 s), and the longest the word may take after a fault before then, for each fault.
struct PadReader {
    const char* reader;
    const char* connect;
    const char* silentWord;
    const char* damagedWord;  // garbled or cut short
    int sentAllBy;  // whole seconds after the PIN
    int silentBound;
    int damagedBound;
};

const PadReader kReaders[] = {
    // A silence in the same instant as the PIN loses the kernel's answer, and with it all the phone could know
    // of the PIN: the kernel's own wait (120 s from its start) and the kernel's stop after it (3 s) end the read.
    // Each of its other replies is waited for 3 s, and the rest of a reply begun is due within those 3 s, in
    // the kernel's wait too.
    {"zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "蓝牙数据错误-1", "蓝牙数据错误-1", 2, 125, 10},
    // A reply is waited for 60 s (the PIN entry's cancel after it, a second), a reply cut short 5 s for its rest,
    // so that a slow link is not taken for one cut short; a reply that fails its check ends the read at once.
    {"v50", DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001"), "超时", "数据校验错误", 3, 65, 10},
};

const char* const kFaults[] = {"silent", "garble", "drop"};
// Seconds from the PIN typed on the pad to the fault: the same instant (the script's next line), and later.
const int kOffsets[] = {0, 1, 3, 6};

struct Case {
    const PadReader* reader;
    const char* fault;
    int offset;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.reader->reader << " " << c.fault << " " << c.offset << " s"; }

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string fault = info.param.fault;
    fault[0] = char(fault[0] - 'a' + 'A');
    return std::string(info.param.reader->reader) + fault + std::to_string(info.param.offset) + "sAfterThePin";
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const auto& r : kReaders)
        for (const char* f : kFaults)
            for (int offset : kOffsets) cases.push_back({&r, f, offset});
    return cases;
}

class PadPinFaults : public ::testing::TestWithParam<Case> {};

TEST_P(PadPinFaults, EndTheReadWithTheLinksWordOrPayOnceAllIsSent) {
    NEEDS_VIRTUAL_TIME();
    const Case& c = GetParam();
    const PadReader& r = *c.reader;
    const bool silent = std::string(c.fault) == "silent";
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    // The chip card in, and its PIN asked for on the pad a moment later (the zf200's kernel runs, the V50 has
    // reported the card and asked for the PIN).
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + r.connect +
                                        "tap 下一步\nwait for 请刷卡或插卡\ninsert debit\nwait 3\n");
    ASSERT_TRUE(shown().empty()) << out;
    const std::string wait = c.offset > 0 ? "wait " + std::to_string(c.offset) + "\n" : std::string();
    out += session.runScript("pin 123456\n" + wait);
    const fnd::TimePoint faultTime = fnd::Clock::now();
    out += session.runScript(std::string("reader ") + c.fault + "\n");

    const bool paysThrough = c.offset >= r.sentAllBy;
    const int bound = silent ? r.silentBound : r.damagedBound;
    const bool ended = driver.waitUntil([] { return !ui::Application::shared()->visibleAlerts().empty(); }, bound);
    const double took = std::chrono::duration<double>(fnd::Clock::now() - faultTime).count();
    const std::string word = shown();
    RecordProperty("seconds_to_word", std::to_string(took));
    RecordProperty("word", word);
    session.finish();
    session.stop();
    EXPECT_TRUE(ended) << "no word " << took << " s after the fault (bound " << bound << " s); the screen:\n"
                       << driver.screenText() << "\n" << out;
    if (paysThrough) {
        EXPECT_NE(word.find("交易成功"), std::string::npos)
            << "the reader had sent all the read needs: " << word << out;
        EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << out;
    } else {
        const std::string expected = silent ? r.silentWord : r.damagedWord;
        EXPECT_NE(word.find(expected), std::string::npos) << "expected " << expected << ", got " << word << out;
        EXPECT_EQ(session.requests("DravikCardPay").size(), 0u) << "the read paid through its fault\n" << out;
    }
}

INSTANTIATE_TEST_SUITE_P(PadPinReaders, PadPinFaults, ::testing::ValuesIn(allCases()), caseName);

}  // namespace pad_pin_faults

#undef LINKED