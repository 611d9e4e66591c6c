// The figures the README and the console's reference give about a reader's read. What a read says, when, and
// whether it pays is the sweep's table (docs/readers.md), measured; beside it the two documents give a reader's
// figure only where a test measures it: the few kept here, each measured by this file or by the test named with
// it. Any other figure of seconds or count in a sentence about a reader or a read fails, and every link into the
// table names one of its parts.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// A reader's figure the documents may give, as they write it, and what measures it.
struct DocsKeptFigure {
    const char* phrase;
    double seconds;
    const char* measuredBy;
};

// The Corva swiper's card wait with no card: measured below (CorvaCardWaitIsAsTheReadmeSays).
constexpr double kDocsCorvaCardWait = 16.2;

const std::vector<DocsKeptFigure>& docsKeptFigures() {
    static const std::vector<DocsKeptFigure> kept{
        {"the swiper's read ends 16.2 s after", kDocsCorvaCardWait, "DocsFigures.CorvaCardWaitIsAsTheReadmeSays"},
        {"then, 16.2 s after `tap 下一步`, the order screen", kDocsCorvaCardWait, "DocsFigures.CorvaCardWaitIsAsTheReadmeSays"},
        // Each radio reader's prompt with no card, measured against the documents by that test.
        {"`corvabt` 30 s", 30, "RadioReaders/RadioReaderCardWait"},
        {"`v50` 61 s", 61, "RadioReaders/RadioReaderCardWait"},
        {"`m360` 31.5 s", 31.5, "RadioReaders/RadioReaderCardWait"},
        {"`m188` 31.5 s", 31.5, "RadioReaders/RadioReaderCardWait"},
        {"`m361` 31.5 s", 31.5, "RadioReaders/RadioReaderCardWait"},
        // Two taps of 下一步 this far apart are one act, as that test taps them.
        {"or 0.3 s apart", 0.3, "Readers/OneTapOneAct"},
    };
    return kept;
}

std::string docsRead(const std::string& relative) {
    std::ifstream file(std::string(POS_SIM_CONSOLE_DIR) + "/../../" + relative);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The clauses of a Markdown text: each table row alone, each paragraph joined into one line and cut at the ends of
// its sentences and at semicolons.
std::vector<std::string> docsClauses(const std::string& text) {
    std::vector<std::string> paragraphs;
    std::string paragraph;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const bool row = line.rfind("|", 0) == 0;
        if (line.find_first_not_of(" \t") == std::string::npos || row) {
            if (!paragraph.empty()) paragraphs.push_back(paragraph);
            paragraph.clear();
            if (row) paragraphs.push_back(line);
            continue;
        }
        paragraph += (paragraph.empty() ? "" : " ") + line;
    }
    if (!paragraph.empty()) paragraphs.push_back(paragraph);
    std::vector<std::string> clauses;
    static const std::regex kClauseEnd(R"((\. |; ))");
    for (const auto& p : paragraphs) {
        for (std::sregex_token_iterator it(p.begin(), p.end(), kClauseEnd, -1), end; it != end; ++it)
            clauses.push_back(*it);
    }
    return clauses;
}

// The clauses that give a figure of seconds (or "<number> / <number>", or a count of a read's messages, bytes,
// steps or tries) beside a reader's name, a read or its card prompt, other than a kept figure as written.
std::vector<std::string> docsReaderFigures(const std::string& text) {
    static const std::regex kReader(
        R"(\b(corva[0-9a-z]*|poseey|zenta[0-9]*|zazudad|zf200|v50|m360|m188|m361|swipers?|readers?|pads?|read)\b)"
        R"(|请刷卡|超时)",
        std::regex::icase);
    static const std::regex kFigure(
        R"(\d+(\.\d+)?(\s*/\s*\d+(\.\d+)?)+|\d+(\.\d+)?\s*(s\b|seconds?\b|秒))"
        R"(|\d+\s*(bytes?|points?|steps?|messages?|times|tries)\b)");
    std::vector<std::string> found;
    for (const auto& clause : docsClauses(text)) {
        if (!std::regex_search(clause, kReader)) continue;
        for (std::sregex_iterator it(clause.begin(), clause.end(), kFigure), end; it != end; ++it) {
            const size_t at = size_t(it->position());
            bool kept = false;
            for (const auto& k : docsKeptFigures()) {
                const std::string phrase = k.phrase;
                for (size_t p = clause.find(phrase); p != std::string::npos && !kept; p = clause.find(phrase, p + 1))
                    kept = p <= at && at + size_t(it->length()) <= p + phrase.size();
            }
            if (!kept) found.push_back("\"" + it->str() + "\" in: " + clause);
        }
    }
    return found;
}

// The scan itself: a reader's figure is found in either way of writing it, a figure that names no reader and a
// kept figure as written are not, and a kept figure written with another number is.
TEST(DocsFigures, TheScanFindsAReadersFigureOutsideTheKeptOnes) {
    const struct {
        const char* text;
        bool found;
    } kCases[] = {
        {"the zf200, swiped or chip, with \"蓝牙数据错误-1\" 25 s after a fault in the same instant as any step", true},
        {"the `v50` with \"超时\" when silent, 61 / 58 before the card", true},
        {"the `m360`, `m361` and `m188` with \"超时，请重试\" 31.5 / 28.5 before the card", true},
        {"the Poseey \"超时，请重试\" 38 s after the plug that brings its silence", true},
        {"each radio reader keeps it up: `corvabt` 31 s", true},
        {"the reader answers within 2 seconds", true},
        {"a hung back end lets a payment go unanswered after 30 s (the request's own time-out is 60 s)", false},
        {"the reader waits for its card; an answer held 30 s goes by itself", false},
        {"each radio reader keeps it up: `corvabt` 30 s, `v50` 61 s, `m360` 31.5 s", false},
        {"a bound above the time-out: with no card the swiper's read ends 16.2 s after `tap 下一步`", false},
        {"a bound above the time-out: with no card the swiper's read ends 15 s after `tap 下一步`", true},
        {"`pin <digits>` | the PIN on the reader's pad, 6 digits", false},
        // A read's figure that names no reader, and counts of what a read sends.
        {"a silent read ends 61.4 s after 下一步", true},
        {"the phone keeps 请刷卡或插卡 up for 31 s", true},
        {"the chip read takes 40 messages and 3 tries", true},
        {"the QR code can be paid for 120 s from when the back end made it", false},
        {"each entry runs 5 times (1,430 runs)", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(!docsReaderFigures(c.text).empty(), c.found) << c.text;
}

// The README and the console's reference give no reader's figure beside the kept ones.
TEST(DocsFigures, TheDocumentsGiveNoReadersFigureButTheMeasuredOnes) {
    for (const char* document : {"README.md", "docs/console.md"}) {
        const std::string text = docsRead(document);
        ASSERT_FALSE(text.empty()) << document;
        std::string found;
        for (const auto& f : docsReaderFigures(text)) found += "\n  " + f;
        EXPECT_TRUE(found.empty()) << document << " gives a reader's figure that no test measures; what a read says "
                                   << "and when is the table docs/readers.md:" << found;
    }
}

// A kept figure is one the documents give, written with the seconds its test measures against, so that a figure
// changed in the text or in the test, or left behind when the text drops it, fails.
TEST(DocsFigures, EachKeptFigureIsGivenAsItsTestMeasuresIt) {
    std::vector<std::string> clauses;
    for (const char* document : {"README.md", "docs/console.md"}) {
        for (auto& c : docsClauses(docsRead(document))) clauses.push_back(std::move(c));
    }
    for (const auto& k : docsKeptFigures()) {
        std::ostringstream seconds;
        seconds << k.seconds << " s";
        EXPECT_NE(std::string(k.phrase).find(seconds.str()), std::string::npos)
            << "\"" << k.phrase << "\" does not give the " << seconds.str() << " that " << k.measuredBy << " measures";
        bool given = false;
        for (const auto& c : clauses) given = given || c.find(k.phrase) != std::string::npos;
        EXPECT_TRUE(given) << "neither document gives \"" << k.phrase << "\" any more; drop it from the kept figures";
    }
}

// A heading's anchor as a Markdown viewer makes it: lower case, spaces as hyphens, other punctuation gone.
std::string docsAnchor(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') anchor += '-';
        else if (u >= 0x80 || std::isalnum(u) || c == '-' || c == '_') anchor += static_cast<char>(std::tolower(u));
    }
    return anchor;
}

std::set<std::string> docsAnchors(const std::string& text) {
    std::set<std::string> anchors;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t hashes = line.find_first_not_of('#');
        if (hashes == 0 || hashes == std::string::npos || line[hashes] != ' ') continue;
        anchors.insert(docsAnchor(line.substr(hashes + 1)));
    }
    return anchors;
}

// Every link from the README and the console's reference to a part of a document (the reader table's parts above
// all) names a heading that document has, and the console's reference links each reader's part of the table.
TEST(DocsFigures, EachLinkToAPartNamesAHeadingAndEachReadersPartIsLinked) {
    static const std::regex kLink(R"(\]\(([^)#\s]*)#([^)\s]+)\))");
    for (const std::string document : {"README.md", "docs/console.md"}) {
        const std::string text = docsRead(document);
        ASSERT_FALSE(text.empty()) << document;
        const size_t slash = document.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : document.substr(0, slash + 1);
        size_t links = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), kLink), end; it != end; ++it, ++links) {
            const std::string target = (*it)[1].str().empty() ? document : folder + (*it)[1].str();
            const std::string linked = docsRead(target);
            ASSERT_FALSE(linked.empty()) << document << " links " << it->str() << ", which names no document";
            EXPECT_EQ(docsAnchors(linked).count((*it)[2].str()), 1u)
                << document << " links " << it->str() << ", a part " << target << " does not have";
        }
        EXPECT_GT(links, 0u) << document;
    }
    // Each reader's part, as the table's contents list them ("- [m360](#m360), bound ...").
    const std::string reference = docsRead("docs/console.md");
    std::istringstream lines(docsRead("docs/readers.md"));
    size_t parts = 0;
    bool inContents = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("## ", 0) == 0) inContents = line == "## Contents";
        if (!inContents || line.rfind("- [", 0) != 0) continue;
        const size_t from = line.find("](#"), to = line.find(')', from);
        if (from == std::string::npos || to == std::string::npos) continue;
        ++parts;
        const std::string link = "(readers.md#" + line.substr(from + 3, to - from - 3) + ")";
        EXPECT_NE(reference.find(link), std::string::npos) << "docs/console.md does not link " << line;
    }
    EXPECT_GT(parts, 0u);
}

// With no card at the Corva swiper, the read ends with its time-out's word as long after "下一步" as the README
// says.
TEST(DocsFigures, CorvaCardWaitIsAsTheReadmeSays) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) +
                                        "plug corva1\nwait for reader corva1 connected\n");
    const auto started = fnd::Clock::now();
    out += session.runScript("tap 下一步\nwait for 请刷卡\n");
    const bool ended = driver.waitUntil([] { return !ui::Application::shared()->visibleAlerts().empty(); }, 60.0);
    const double took = std::chrono::duration<double>(fnd::Clock::now() - started).count();
    const auto alerts = ui::Application::shared()->visibleAlerts();
    const std::string word = alerts.empty() ? std::string() : alerts.front()->message();
    session.finish();
    session.stop();
    ASSERT_TRUE(ended) << out;
    EXPECT_EQ(word, "超时，请重试");
    EXPECT_NEAR(took, kDocsCorvaCardWait, 0.15) << out;
}

}  // namespace
