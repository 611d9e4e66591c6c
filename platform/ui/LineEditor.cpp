#include "platform/ui/LineEditor.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <string_view>
#include <utility>

#include "platform/foundation/Text.h"

namespace ui {

namespace {

std::string utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) fnd::text::appendUtf8(out, c);
    return out;
}

// Said for a byte that starts no UTF-8 character (a lone lead byte, a continuation byte, an overlong form, a
// surrogate, beyond U+10FFFF).
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// The character at `at` in the bytes and how many bytes it takes; 0 when the bytes end within it (the rest may
// come with the next read). A byte that starts no UTF-8 character is taken alone as kNotUtf8.
size_t decode(std::string_view bytes, size_t at, char32_t& c) {
    if (at >= bytes.size()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : (lead >> 4) == 0xE ? 3
                                    : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 1) {
        c = lead;
        return 1;
    }
    c = kNotUtf8;
    if (length == 0) return 1;
    // The second byte's range rules out overlong forms, surrogates and what lies beyond U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (at + i == bytes.size()) return 0;
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 1;
        value = (value << 6) | (next & 0x3F);
    }
    c = value;
    return length;
}

std::u32string wide(std::string_view text) {
    std::u32string out;
    char32_t c = 0;
    for (size_t at = 0, n; (n = decode(text, at, c)) > 0; at += n)
        if (c != kNotUtf8) out += c;
    return out;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The text as drawn at the terminal: a control character (one an entry of the history may hold) shown escaped,
// "\x1b", never sent to the terminal as itself.
std::u32string shown(std::u32string_view text) {
    static constexpr char32_t kHex[] = U"0123456789abcdef";
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (isControl(c)) {
            out += U"\\x";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The columns a character takes on the terminal: wide ones two, combining ones none.
size_t widthOf(char32_t c) {
    if (isControl(c)) return 0;
    const int w = ::wcwidth(wchar_t(c));
    return w < 0 ? 1 : size_t(w);
}

bool isSpace(char32_t c) { return c == U' ' || c == U'\t'; }

// Whether two descriptors are the same terminal.
bool sameTerminal(int a, int b) {
    struct stat sa {}, sb {};
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

std::string up(size_t rows) { return rows == 0 ? std::string() : "\033[" + std::to_string(rows) + "A"; }

// The longest escape sequence taken; a longer run after an Escape is no key, and the Escape goes alone.
constexpr size_t kLongestSequence = 32;
constexpr const char* kSearchPrompt = "(search)`";

}  // namespace

std::unique_ptr<LineEditor> LineEditor::open(int input) {
    if (input < 0 || !isatty(input)) return nullptr;
    const int output = sameTerminal(input, STDOUT_FILENO) ? STDOUT_FILENO : input;
    return std::unique_ptr<LineEditor>(new LineEditor(input, output));
}

LineEditor::LineEditor(int input, int output) : input_(input), output_(output) {
    // Typed text is UTF-8 whatever the environment says, as the screens are.
    if (const char* before = std::setlocale(LC_CTYPE, nullptr)) locale_ = before;
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    tcgetattr(input_, &saved_);
    width_ = terminalWidth();
}

LineEditor::~LineEditor() {
    stop();
    if (!locale_.empty()) std::setlocale(LC_CTYPE, locale_.c_str());
}

std::string LineEditor::useHistoryFile(const std::string& path, size_t maxEntries, const ShellHistory::Keep& keep) {
    auto loaded = ShellHistory::load(path, maxEntries, keep);
    historyPath_ = path;
    historyLimit_ = maxEntries;
    historyWritable_ = loaded.writable;
    history_ = std::move(loaded.entries);
    historyAt_ = history_.size();
    return loaded.notice;
}

std::string LineEditor::remember(const std::string& entry) {
    if (entry.empty() || (!history_.empty() && history_.back() == entry)) return {};
    history_.push_back(entry);
    if (historyLimit_ > 0 && history_.size() > historyLimit_)
        history_.erase(history_.begin(), history_.begin() + ptrdiff_t(history_.size() - historyLimit_));
    historyAt_ = history_.size();
    if (!historyWritable_ || historyPath_.empty()) return {};
    const std::string failed = ShellHistory::append(historyPath_, entry, historyLimit_);
    if (failed.empty() || historyFailed_) return {};
    historyFailed_ = true;
    return failed;
}

int LineEditor::terminalWidth() const {
    winsize size{};
    if (ioctl(input_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return std::min<int>(size.ws_col, kMaxColumns);
}

void LineEditor::startLine() {
    if (!raw_) {
        // Keys come one by one and are not echoed; the terminal's own Ctrl-C (a signal the program reads) and
        // its line ends on output stay as they are.
        termios raw = saved_;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
        raw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        raw_ = tcsetattr(input_, TCSADRAIN, &raw) == 0;
    }
    line_.clear();
    cursor_ = 0;
    done_.reset();
    searching_ = false;
    historyAt_ = history_.size();
    width_ = terminalWidth();
    prompting_ = true;
    drawn_.clear();
    drawnCursor_ = 0;
    redraw();
}

void LineEditor::stop() {
    prompting_ = false;
    if (raw_) tcsetattr(input_, TCSADRAIN, &saved_);
    raw_ = false;
}

bool LineEditor::readTerminal() {
    pollfd ready{input_, POLLIN, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled == 0 || (polled < 0 && errno == EINTR)) return false;
    if (polled > 0 && (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(ready.revents & POLLIN)) {
        inputEnded_ = true;
        return false;
    }
    char buffer[kReadBytes];
    const ssize_t n = polled < 0 ? -1 : ::read(input_, buffer, sizeof buffer);
    if (n > 0) {
        keys_.append(buffer, size_t(n));
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputEnded_ = true;
    return false;
}

std::optional<std::string> LineEditor::takeLine() { return std::exchange(done_, std::nullopt); }

std::string LineEditor::text() const { return utf8(line_); }

bool LineEditor::takeKeys() {
    bool took = false;
    while (prompting_ && !keys_.empty()) {
        // The plain characters at the head of what has come go in as one run.
        if (!searching_) {
            std::u32string run;
            size_t used = 0;
            char32_t c = 0;
            for (size_t n; (n = decode(keys_, used, c)) > 0 && c != kNotUtf8 && !isControl(c); used += n) run += c;
            if (!run.empty()) {
                keys_.erase(0, used);
                insert(run);
                took = true;
                continue;
            }
        }
        const size_t n = takeKey();
        if (n == 0) break;
        took = true;
    }
    if (!refused_.empty()) sayRefused();
    if (prompting_ && dirty_) draw();
    return took;
}

void LineEditor::sayRefused() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string bytes;
    for (const char ch : std::exchange(refused_, std::string())) {
        const auto b = static_cast<unsigned char>(ch);
        bytes += std::string(bytes.empty() ? "" : " ") + kHex[b >> 4] + kHex[b & 0xF];
    }
    const bool drawn = prompting_;
    if (drawn) clear();
    write("not UTF-8, not taken: " + bytes + "\n");
    if (drawn) redraw();
}

size_t LineEditor::takeKey() {
    if (keys_[0] == '\033') {
        if (keys_.size() < 2) return 0;
        size_t length = 2;
        if (keys_[1] == '[') {
            // Parameters and intermediates, then the final byte.
            while (length < keys_.size() && length < kLongestSequence && keys_[length] >= 0x20 && keys_[length] <= 0x3F)
                ++length;
            if (length == keys_.size()) return 0;
            if (length == kLongestSequence) length = 1;  // no key: the Escape alone
            else ++length;
        } else if (keys_[1] == 'O') {
            if (keys_.size() < 3) return 0;
            length = 3;
        }
        const std::string sequence = keys_.substr(0, length);
        keys_.erase(0, length);
        escape(sequence);
        return length;
    }
    char32_t c = 0;
    const size_t n = decode(keys_, 0, c);
    if (n == 0) return 0;
    if (c == kNotUtf8) refused_ += keys_.substr(0, n);
    keys_.erase(0, n);
    if (c != kNotUtf8) key(c);
    return n;
}

void LineEditor::insert(std::u32string_view text) {
    line_.insert(cursor_, text);
    cursor_ += text.size();
    dirty_ = true;
}

void LineEditor::setLine(std::u32string text) {
    line_ = std::move(text);
    cursor_ = line_.size();
    dirty_ = true;
}

void LineEditor::key(char32_t c) {
    if (searching_) {
        search(c);
        return;
    }
    const auto wordStart = [this] {
        size_t at = cursor_;
        while (at > 0 && isSpace(line_[at - 1])) --at;
        while (at > 0 && !isSpace(line_[at - 1])) --at;
        return at;
    };
    switch (c) {
    case U'\r':
    case U'\n': {
        // The cursor after the line, and the terminal's next row for what follows.
        cursor_ = line_.size();
        draw();
        const auto [row, column] = place(drawn_, drawn_.size(), width_);
        write(column == 0 && row > 0 ? "\033[K" : "\n");
        done_ = utf8(line_);
        prompting_ = false;
        break;
    }
    case 0x04:  // Ctrl-D: the end, on an empty line; else the character under the cursor
        if (line_.empty()) {
            write("\n");
            ended_ = true;
            prompting_ = false;
        } else if (cursor_ < line_.size()) {
            line_.erase(cursor_, 1);
            dirty_ = true;
        }
        break;
    case 0x08:  // Ctrl-H
    case 0x7F:  // Backspace, as a terminal sends it
        if (cursor_ > 0) {
            line_.erase(--cursor_, 1);
            dirty_ = true;
        }
        break;
    case 0x01: cursor_ = 0, dirty_ = true; break;                                       // Ctrl-A
    case 0x05: cursor_ = line_.size(), dirty_ = true; break;                            // Ctrl-E
    case 0x02: cursor_ = cursor_ > 0 ? cursor_ - 1 : 0, dirty_ = true; break;          // Ctrl-B
    case 0x06: cursor_ = std::min(cursor_ + 1, line_.size()), dirty_ = true; break;     // Ctrl-F
    case 0x0B:                                                                          // Ctrl-K
        killed_ = line_.substr(cursor_);
        line_.erase(cursor_);
        dirty_ = true;
        break;
    case 0x15:  // Ctrl-U
        killed_ = line_.substr(0, cursor_);
        line_.erase(0, cursor_);
        cursor_ = 0;
        dirty_ = true;
        break;
    case 0x17: {  // Ctrl-W
        const size_t from = wordStart();
        killed_ = line_.substr(from, cursor_ - from);
        line_.erase(from, cursor_ - from);
        cursor_ = from;
        dirty_ = true;
        break;
    }
    case 0x19: insert(killed_); break;  // Ctrl-Y
    case 0x0C:                          // Ctrl-L: the screen cleared, the line drawn at its top
        write("\033[H\033[2J");
        drawn_.clear();
        drawnCursor_ = 0;
        redraw();
        break;
    case 0x10: historyUp(); break;    // Ctrl-P
    case 0x0E: historyDown(); break;  // Ctrl-N
    case 0x12:                        // Ctrl-R
        searching_ = true;
        query_.clear();
        beforeSearch_ = line_;
        found_ = history_.size();
        dirty_ = true;
        break;
    case U'\t': complete(); break;
    default: break;  // another control key does nothing
    }
}

void LineEditor::escape(const std::string& sequence) {
    if (searching_) {
        // Any other key ends the search with the line found, and is then taken as itself.
        searching_ = false;
        dirty_ = true;
    }
    const auto is = [&sequence](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return sequence == name; });
    };
    const auto nextWordEnd = [this] {
        size_t at = cursor_;
        while (at < line_.size() && isSpace(line_[at])) ++at;
        while (at < line_.size() && !isSpace(line_[at])) ++at;
        return at;
    };
    const auto prevWordStart = [this] {
        size_t at = cursor_;
        while (at > 0 && isSpace(line_[at - 1])) --at;
        while (at > 0 && !isSpace(line_[at - 1])) --at;
        return at;
    };
    if (is({"\033[A", "\033OA"})) {
        historyUp();
    } else if (is({"\033[B", "\033OB"})) {
        historyDown();
    } else if (is({"\033[C", "\033OC"})) {
        cursor_ = std::min(cursor_ + 1, line_.size());
    } else if (is({"\033[D", "\033OD"})) {
        cursor_ = cursor_ > 0 ? cursor_ - 1 : 0;
    } else if (is({"\033[H", "\033OH", "\033[1~", "\033[7~"})) {
        cursor_ = 0;
    } else if (is({"\033[F", "\033OF", "\033[4~", "\033[8~"})) {
        cursor_ = line_.size();
    } else if (is({"\033[3~"})) {
        if (cursor_ < line_.size()) line_.erase(cursor_, 1);
    } else if (is({"\033[1;5C", "\033[1;3C", "\033f", "\033F"})) {
        cursor_ = nextWordEnd();
    } else if (is({"\033[1;5D", "\033[1;3D", "\033b", "\033B"})) {
        cursor_ = prevWordStart();
    } else if (is({"\033d", "\033D"})) {
        const size_t to = nextWordEnd();
        killed_ = line_.substr(cursor_, to - cursor_);
        line_.erase(cursor_, to - cursor_);
    } else if (is({"\033\177", "\033\010"})) {
        const size_t from = prevWordStart();
        killed_ = line_.substr(from, cursor_ - from);
        line_.erase(from, cursor_ - from);
        cursor_ = from;
    } else {
        return;  // another sequence (a paste's brackets, a function key) does nothing
    }
    dirty_ = true;
}

void LineEditor::complete() {
    if (!names_ || cursor_ == 0) return;
    const std::u32string_view before(line_.data(), cursor_);
    // Only the line's first word is completed.
    if (std::any_of(before.begin(), before.end(), isSpace)) return;
    const std::string word = utf8(before);
    std::string common;
    int found = 0;
    for (const auto& name : names_()) {
        if (!name.starts_with(word)) continue;
        if (found++ == 0) {
            common = name;
        } else {
            size_t same = 0;
            while (same < common.size() && same < name.size() && common[same] == name[same]) ++same;
            common.resize(same);
        }
    }
    // One name: it whole and a space; several: as far as they begin alike.
    if (found == 0 || (found > 1 && common.size() == word.size())) return;
    insert(wide(common.substr(word.size()) + (found == 1 ? " " : "")));
}

void LineEditor::historyUp() {
    if (historyAt_ == 0) return;
    if (historyAt_ == history_.size()) typing_ = line_;
    setLine(wide(history_[--historyAt_]));
}

void LineEditor::historyDown() {
    if (historyAt_ >= history_.size()) return;
    ++historyAt_;
    setLine(historyAt_ == history_.size() ? typing_ : wide(history_[historyAt_]));
}

void LineEditor::search(char32_t c) {
    dirty_ = true;
    switch (c) {
    case 0x12: searchFind(found_); return;  // Ctrl-R again: an older entry
    case 0x07:                              // Ctrl-G: the line as it was
        searching_ = false;
        setLine(beforeSearch_);
        return;
    case 0x08:
    case 0x7F:
        if (!query_.empty()) query_.pop_back();
        searchFind(history_.size());
        return;
    default:
        if (!isControl(c)) {
            query_ += c;
            searchFind(found_ < history_.size() ? found_ + 1 : history_.size());
            return;
        }
        // Any other key ends the search with the line found, and is then taken as itself.
        searching_ = false;
        key(c);
    }
}

void LineEditor::searchFind(size_t before) {
    const std::string query = utf8(query_);
    for (size_t at = std::min(before, history_.size()); at-- > 0;) {
        if (history_[at].find(query) != std::string::npos) {
            found_ = at;
            setLine(wide(history_[at]));
            return;
        }
    }
}

std::u32string LineEditor::drawnText() const {
    std::u32string text = searching_ ? wide(kSearchPrompt) + shown(query_) + U"': " : wide(kPrompt);
    return text + shown(line_);
}

size_t LineEditor::drawnCursor() const {
    return drawnText().size() - shown(line_).size() + shown(std::u32string_view(line_).substr(0, cursor_)).size();
}

std::pair<size_t, size_t> LineEditor::place(const std::u32string& text, size_t at, int width) {
    size_t row = 0, column = 0;
    const size_t columns = size_t(std::max(width, 1));
    for (size_t i = 0; i < at && i < text.size(); ++i) {
        const size_t w = widthOf(text[i]);
        if (w == 0) continue;
        if (column + w > columns) ++row, column = 0;  // a wide character that does not fit goes to the next row
        column += w;
        if (column >= columns) ++row, column = 0;
    }
    return {row, column};
}

std::string LineEditor::backToPrompt(int width) const {
    return "\r" + up(place(drawn_, drawnCursor_, width).first) + "\033[J";
}

void LineEditor::draw() {
    const std::u32string text = drawnText();
    const size_t cursor = drawnCursor();
    const bool appended = cursor == text.size() && drawnCursor_ == drawn_.size() && !drawn_.empty() &&
                          text.size() > drawn_.size() && text.compare(0, drawn_.size(), drawn_) == 0;
    std::string bytes;
    if (text == drawn_) {
        // Only the cursor moved.
        const auto [fromRow, fromColumn] = place(text, drawnCursor_, width_);
        const auto [row, column] = place(text, cursor, width_);
        if (fromRow == row && fromColumn == column) {
            dirty_ = false;
            return;
        }
        bytes = (row < fromRow ? up(fromRow - row) : row > fromRow ? "\033[" + std::to_string(row - fromRow) + "B" : "") + "\r";
        if (column > 0) bytes += "\033[" + std::to_string(column) + "C";
        drawnCursor_ = cursor;
        dirty_ = false;
        write(bytes);
        return;
    }
    if (appended) {
        // Typed at the end: only what is new.
        bytes = utf8(std::u32string_view(text).substr(drawn_.size()));
    } else {
        bytes = backToPrompt(width_) + utf8(text);
    }
    // Past the right margin the cursor is taken to the next row's start (a space written there wraps the row as
    // the terminal wraps a long line, and is written over next).
    const auto [endRow, endColumn] = place(text, text.size(), width_);
    if (endColumn == 0 && endRow > 0) bytes += " \r";
    if (cursor < text.size()) {
        const auto [row, column] = place(text, cursor, width_);
        bytes += up(endRow - row) + "\r";
        if (column > 0) bytes += "\033[" + std::to_string(column) + "C";
    }
    drawn_ = text;
    drawnCursor_ = cursor;
    dirty_ = false;
    write(bytes);
}

void LineEditor::clear() {
    if (!prompting_) return;
    write(backToPrompt(width_));
    drawn_.clear();
    drawnCursor_ = 0;
}

void LineEditor::redraw() {
    if (!prompting_) return;
    // From where the prompt starts: nothing drawn to take off.
    drawn_.clear();
    drawnCursor_ = 0;
    draw();
}

void LineEditor::resized() {
    const int width = terminalWidth();
    if (!prompting_) {
        width_ = width;
        return;
    }
    // The terminal has re-flowed the line to its new width, the cursor with the character it stood on: from
    // there back to the prompt's start, at the new width.
    write(backToPrompt(width));
    width_ = width;
    drawn_.clear();
    drawnCursor_ = 0;
    redraw();
}

void LineEditor::dropLine() {
    if (!prompting_) return;
    const std::string typed = std::string(kPrompt) + utf8(shown(line_));
    clear();
    write(typed + "^C\n");
    line_.clear();
    cursor_ = 0;
    searching_ = false;
    historyAt_ = history_.size();
    redraw();
}

void LineEditor::write(const std::string& bytes) {
    if (bytes.empty()) return;
    ++writes_;
    if (output_ == STDOUT_FILENO) {
        std::cout.flush();
        std::fflush(stdout);
    }
    for (std::string_view rest(bytes); !rest.empty();) {
        const ssize_t n = ::write(output_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{output_, POLLOUT, 0};
            poll(&ready, 1, -1);
            continue;
        }
        if (n <= 0) return;
        rest.remove_prefix(size_t(n));
    }
}

}  // namespace ui
