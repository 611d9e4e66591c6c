// Any bytes typed at the shell's line editor (LineEditor), a few at a time as a terminal brings them, after the same
// bytes were recalled from the history as an entry: the line holds UTF-8, with a control character only as the entry
// held it, and nothing the editor draws at the terminal is a control sequence an entry or a key could smuggle (an
// operating system command such as a title, a bell, a C1 control).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Text.h"
#include "platform/ui/LineEditor.h"

namespace {

// Bounds that keep what one input draws within what the terminal holds until it is read.
constexpr size_t kMaxInput = 256;
constexpr size_t kPiece = 8;

// Says which check failed (by its line) before the target stops.
void check(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "ui_line_editor_keys: the check at line %d does not hold\n", line);
    std::abort();
}

struct Terminal {
    int master = -1;
    int slave = -1;
    Terminal() {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        check(openpty(&master, &slave, nullptr, nullptr, &size) == 0, __LINE__);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        // No key turned into a signal or a stop of the output by the terminal itself.
        termios mode{};
        tcgetattr(slave, &mode);
        mode.c_lflag &= ~tcflag_t(ISIG);
        mode.c_iflag &= ~tcflag_t(IXON | IXOFF);
        tcsetattr(slave, TCSANOW, &mode);
    }
    std::string drain() const {
        std::string shown;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
        return shown;
    }
};

bool holdsNoControl(std::string_view text) {
    for (size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xA0) return false;
    }
    return true;
}

// Nothing drawn is a sequence the editor never sends of its own: an operating system command, a bell, a C1 control.
bool drawnSafely(std::string_view shown) {
    if (shown.find("\x1b]") != std::string_view::npos || shown.find('\x07') != std::string_view::npos) return false;
    for (size_t at = 0; at + 1 < shown.size(); ++at)
        if (static_cast<unsigned char>(shown[at]) == 0xC2 && static_cast<unsigned char>(shown[at + 1]) < 0xA0)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Terminal terminal;
    const std::string keys(reinterpret_cast<const char*>(data), std::min(size, kMaxInput));
    auto editor = ui::LineEditor::open(terminal.slave);
    check(editor != nullptr, __LINE__);
    if (fnd::text::isValidUtf8(keys)) editor->remember(keys);
    editor->startLine();
    std::string shown = terminal.drain();
    const std::string typed = "\x1b[A" + keys;
    for (size_t at = 0; at < typed.size(); at += kPiece) {
        const std::string piece = typed.substr(at, kPiece);
        check(::write(terminal.master, piece.data(), piece.size()) == ssize_t(piece.size()), __LINE__);
        pollfd ready{terminal.slave, POLLIN, 0};
        check(poll(&ready, 1, 1000) == 1, __LINE__);
        while (editor->readTerminal() || editor->hasKeys()) {
            if (!editor->takeKeys()) break;
            if (editor->takeLine() || editor->ended()) editor->startLine();
        }
        shown += terminal.drain();
        // A control character in the line only as the entry recalled held it: typed keys insert none.
        check(fnd::text::isValidUtf8(editor->text()) && (holdsNoControl(editor->text()) || !holdsNoControl(keys)),
              __LINE__);
    }
    check(drawnSafely(shown), __LINE__);
    editor.reset();
    terminal.drain();
    return 0;
}
