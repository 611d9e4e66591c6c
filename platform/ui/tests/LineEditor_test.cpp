#include "platform/ui/LineEditor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/foundation/PlainFile.h"
#include "platform/foundation/Sandbox.h"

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

namespace {
// Keys typed in pieces, each piece taken as one read: what the editor holds then, and what it drew.
struct Typist {
    PasteTerminal terminal;
    void piece(const std::string& keys) {
        ASSERT_EQ(::write(terminal.master, keys.data(), keys.size()), ssize_t(keys.size()));
        pollfd ready{terminal.slave, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, PasteTerminal::kArrivalMilliseconds), 1);
        while (terminal.editor->readTerminal()) {
        }
        terminal.editor->takeKeys();
        terminal.readShown();
    }
};
}  // namespace

// Typed bytes that are no UTF-8 are not taken, and the editor says so with their bytes; they never become other
// characters. A character cut by the end of a read (a full read of kReadBytes) is joined to its rest.
TEST(LineEditor, BytesThatAreNoUtf8AreRefusedWithAWordAndACutCharacterIsJoined) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::string line;
        std::string word;  // said, or nothing
    };
    const std::string full(LineEditor::kReadBytes - 1, 'a');
    const Case kCases[] = {
        {"FF FE", {"say \xff\xfe" "1"}, "say 1", "not UTF-8, not taken: ff fe"},
        {"a lone C3", {"say \xc3" "a"}, "say a", "not UTF-8, not taken: c3"},
        {"an overlong NUL", {"say \xc0\x80" "b"}, "say b", "not UTF-8, not taken: c0 80"},
        {"a surrogate", {"say \xed\xa0\x80"}, "say ", "not UTF-8, not taken: ed a0 80"},
        {"é cut by a read's end", {full + "\xc3", "\xa9"}, full + "é", ""},
        {"中 cut after its first byte", {"say \xe4", "\xb8\xad"}, "say 中", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Typist typist;
        ASSERT_TRUE(typist.terminal.editor);
        for (const auto& piece : c.pieces) typist.piece(piece);
        EXPECT_EQ(typist.terminal.editor->text(), c.line);
        if (!c.word.empty()) {
            EXPECT_NE(typist.terminal.shown.find(c.word), std::string::npos) << typist.terminal.shown.substr(0, 300);
        } else {
            EXPECT_EQ(typist.terminal.shown.find("not UTF-8"), std::string::npos);
        }
    }
}

// An entry of the history holding control characters (as the file's escapes may) is drawn escaped when the up
// arrow brings it back: the terminal's title is not set, its screen not cleared, no C1 control sent.
TEST(LineEditor, AnEntryWithControlBytesIsDrawnEscaped) {
    const std::string path = fnd::Sandbox::library() + "/history";
    std::ofstream(path, std::ios::binary) << "pos-shell-history 1\n"
                                             "say \\x1b]0;owned\\x07\n"
                                             "say \\x1b[2J\n"
                                             "say \xc2\x9b" "31m\n";
    struct Case {
        const char* what;
        int ups;
        std::string raw;    // never sent
        std::string drawn;  // drawn instead
    };
    const Case kCases[] = {
        {"a title set", 3, "\x1b]0;owned\x07", "say \\x1b]0;owned\\x07"},
        {"the screen cleared", 2, "\x1b[2J", "say \\x1b[2J"},
        {"a C1 control sequence", 1, "\xc2\x9b", "say \\x9b31m"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Typist typist;
        ASSERT_TRUE(typist.terminal.editor);
        EXPECT_EQ(typist.terminal.editor->useHistoryFile(path, 500), "");
        std::string ups;
        for (int n = 0; n < c.ups; ++n) ups += "\x1b[A";
        typist.piece(ups);
        EXPECT_EQ(typist.terminal.shown.find(c.raw), std::string::npos) << "drawn raw";
        EXPECT_NE(typist.terminal.shown.find(c.drawn), std::string::npos) << typist.terminal.shown;
        typist.piece("\x05!");  // the end of the line, and a letter after it: the cursor where the line ends
        EXPECT_EQ(typist.terminal.editor->text().back(), '!');
    }
}

// Two shells on one sandbox, their lines typed in turn, keep both sessions' lines in the file, in the order typed.
TEST(LineEditor, TwoEditorsOnOneHistoryKeepBothSessionsLines) {
    const std::string path = fnd::Sandbox::library() + "/history";
    PasteTerminal one, two;
    ASSERT_TRUE(one.editor && two.editor);
    one.editor->useHistoryFile(path, 500);
    two.editor->useHistoryFile(path, 500);
    for (const char* line : {"say a1", "say b1", "say a2", "say b2", "say a3", "say b3"})
        EXPECT_EQ((line[5] == 'a' ? one : two).editor->remember(line), "");
    const auto file = fnd::PlainFile::read(path);
    ASSERT_TRUE(file.content);
    EXPECT_EQ(std::string(file.content->begin(), file.content->end()),
              "pos-shell-history 1\nsay a1\nsay b1\nsay a2\nsay b2\nsay a3\nsay b3\n");
}

// A save that fails (the history's folder gone, a plain file in its place) says so once, with why; the session's
// lines are still there for the up arrow.
TEST(LineEditor, ASaveThatFailsSaysSoOnce) {
    const std::string folder = fnd::Sandbox::library() + "/shell";
    std::filesystem::create_directories(folder);
    PasteTerminal terminal;
    ASSERT_TRUE(terminal.editor);
    EXPECT_EQ(terminal.editor->useHistoryFile(folder + "/history", 500), "");
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "in the folder's place";
    const std::string said = terminal.editor->remember("say 1");
    EXPECT_NE(said.find("the shell's history " + folder + "/history"), std::string::npos) << said;
    EXPECT_NE(said.find("this session's lines are not kept"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(terminal.editor->remember("say 2"), "") << "said once";
    EXPECT_EQ(terminal.editor->history(), (std::vector<std::string>{"say 1", "say 2"}));
}

}  // namespace ui
