#include "platform/ui/LineEditor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

namespace ui {
namespace {

// What a paste cost the editor: the reads of the terminal it came in, the passes of the shell's loop that took
// them, the editor's writes to the terminal and the bytes they drew.
struct PasteCost {
    size_t reads = 0;
    size_t passes = 0;
    size_t writes = 0;
    size_t bytes = 0;
};

// An editor at a pseudo-terminal of 160 columns, its line started. What it draws is read off the terminal after
// each pass, so that it never waits on a terminal nobody reads.
struct PasteTerminal {
    // More passes than any paste here takes when each read is taken at once: a paste taken a letter at a time
    // stops there.
    static constexpr size_t kMaxPasses = 2000;
    // How long (real time) the terminal may take to bring keys written to it before the test gives up.
    static constexpr int kArrivalMilliseconds = 10000;

    int master = -1;
    int slave = -1;
    std::unique_ptr<LineEditor> editor;
    std::string shown;

    PasteTerminal() {
        winsize size{};
        size.ws_row = 50;
        size.ws_col = 160;
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        editor = LineEditor::open(slave);
        EXPECT_TRUE(editor);
        if (editor) editor->startLine();
        readShown();
    }
    ~PasteTerminal() {
        editor.reset();
        close(slave);
        close(master);
    }
    void readShown() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
    }
    // Types the keys (as much at a time as the terminal takes) and has the editor take them as the shell's loop
    // does, a read at a time, until its line has `length` characters.
    PasteCost type(const std::string& keys, size_t length) {
        PasteCost cost;
        const size_t writesBefore = editor->writes();
        const size_t shownBefore = shown.size();
        size_t sent = 0;
        while (editor->text().size() < length && cost.passes < kMaxPasses) {
            if (sent < keys.size()) {
                const ssize_t n = ::write(master, keys.data() + sent, keys.size() - sent);
                if (n > 0) {
                    sent += size_t(n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    ADD_FAILURE() << "the terminal took no keys: " << errno;
                }
            }
            const bool read = editor->readTerminal();
            if (read || editor->hasKeys()) {
                cost.reads += read ? 1 : 0;
                ++cost.passes;
                editor->takeKeys();
                readShown();
                continue;
            }
            pollfd ready{slave, POLLIN, 0};
            if (poll(&ready, 1, kArrivalMilliseconds) == 0) {
                ADD_FAILURE() << "nothing came to read within " << kArrivalMilliseconds << " ms; the line has "
                              << editor->text().size() << " of " << length << " characters";
                break;
            }
        }
        readShown();
        cost.writes = editor->writes() - writesBefore;
        cost.bytes = shown.size() - shownBefore;
        return cost;
    }
};

}  // namespace

// A paste goes into the line a read at a time: each read of the terminal is taken in one pass of the shell's
// loop and drawn with one write, so that what a paste costs grows with its length, not with its length squared
// (the line drawn again for each letter would take minutes over 40,000 of them).
TEST(LineEditor, APasteIsTakenAndDrawnOnceARead) {
    struct Case {
        const char* what;
        std::string before;  // typed first, on its own
        size_t length;       // the line's length then
        std::string pasted;
        std::string result;   // the line after the paste
        size_t bytes;         // the most the paste may draw: these bytes,
        size_t bytesPerRead;  // and these for each read
    };
    const std::string line = "say " + std::string(20, 'w');
    const Case kCases[] = {
        // At the end of the line only the letters are drawn (and the cursor taken down past a full row).
        {"4,000 letters at the end of the line", "say ", 4, std::string(4000, 'a'), "say " + std::string(4000, 'a'),
         4000, 2},
        {"10,000 letters, more than a read takes", "say ", 4, std::string(10000, 'b'),
         "say " + std::string(10000, 'b'), 10000, 2},
        // Within the line, the line is drawn whole again for each read.
        {"120 letters at the line's start", line + "\x01", line.size(), std::string(120, 'c'),
         std::string(120, 'c') + line, 0, line.size() + 120 + 20},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        PasteTerminal terminal;
        ASSERT_TRUE(terminal.editor);
        terminal.type(c.before, c.length);
        ASSERT_EQ(terminal.editor->text().size(), c.length);
        const PasteCost cost = terminal.type(c.pasted, c.result.size());

        const std::string text = terminal.editor->text();
        EXPECT_TRUE(text == c.result) << "the line: " << text.size() << " characters of " << c.result.size() << ", \""
                                      << text.substr(0, 40) << "...\", after " << cost.passes << " passes for "
                                      << cost.reads << " reads";
        EXPECT_EQ(cost.passes, cost.reads) << "each read taken in one pass";
        EXPECT_GE(cost.writes, 1u);
        EXPECT_LE(cost.writes, cost.reads) << "each read drawn once";
        EXPECT_LE(cost.bytes, c.bytes + c.bytesPerRead * cost.reads) << "bytes drawn for the paste";
        EXPECT_FALSE(terminal.editor->hasKeys());
    }
}

}  // namespace ui
