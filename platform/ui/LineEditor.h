#pragma once
// The shell's line editor at a terminal: the prompt and the line being typed, edited with the keys a person
// expects (the cursor keys, Home and End, Backspace (DEL) and Ctrl-H, Delete, the emacs keys Ctrl-A, -E, -B, -F,
// -D, -K, -U, -W, -Y, -L, -P, -N, Alt-B, -F, -D, Ctrl-R searching back), the history of the lines typed (kept
// in a file, see ShellHistory), Tab completing the line's first word from a list of names, and a resize of
// the terminal.
//
// It reads nothing by itself: its owner reads the terminal (readTerminal) when its loop finds something to
// read, and hands what came to the editor (takeKeys), so that the application runs on between two reads. What
// one read brought goes into the line at once and the line is drawn once for it (a paste). The terminal's size
// is bounded (kMaxColumns) before anything is laid out at it.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <termios.h>

#include "platform/ui/ShellHistory.h"

namespace ui {

class LineEditor {
public:
    static constexpr const char* kPrompt = "pos$ ";
    // A terminal reporting more columns is taken as this wide.
    static constexpr int kMaxColumns = 500;
    // The most bytes one read of the terminal takes.
    static constexpr size_t kReadBytes = 4096;

    // An editor at the terminal `input` (the prompt and the line drawn on standard output when it is that
    // terminal, else on the terminal itself); nothing when `input` is no terminal.
    static std::unique_ptr<LineEditor> open(int input);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // The names Tab completes the line's first word from, asked for at each Tab.
    void setNames(std::function<std::vector<std::string>()> names) { names_ = std::move(names); }
    // The history kept in the file, its latest `maxEntries` entries, those `keep` refuses dropped; a line for the
    // person when the file was not read or not kept whole (see ShellHistory::load), else empty.
    std::string useHistoryFile(const std::string& path, size_t maxEntries, const ShellHistory::Keep& keep = {});
    // Adds an entry to the history (not when it repeats the latest) and to the file; the first time the file
    // cannot be written, a line for the person saying so (else empty).
    std::string remember(const std::string& entry);
    const std::vector<std::string>& history() const { return history_; }

    // Puts the terminal in the editor's mode (keys not echoed, given one by one) and draws the prompt for a new
    // line. The terminal stays in that mode after the line has ended, so that what is typed while a step runs
    // waits for the next prompt, until stop().
    void startLine();
    // The line typed is taken: the prompt is no longer up.
    void endLine() { prompting_ = false; }
    // Gives the terminal back its mode as the editor found it.
    void stop();
    bool prompting() const { return prompting_; }

    // Takes what the terminal holds now (one read, at most kReadBytes): false when it held nothing; notes its end.
    bool readTerminal();
    // Whether bytes read wait to be taken.
    bool hasKeys() const { return !keys_.empty(); }
    // Takes the keys read, until a line has ended (Enter) or Ctrl-D on an empty line, or no whole key is left;
    // the line drawn once for them. False when no key was whole.
    bool takeKeys();
    // The line ended with Enter, once: the line as typed.
    std::optional<std::string> takeLine();
    // Ctrl-D on an empty line.
    bool ended() const { return ended_; }
    // The terminal has no writer any more.
    bool inputEnded() const { return inputEnded_; }
    void setInputEnded() { inputEnded_ = true; }

    // The line as it stands (UTF-8), and whether nothing is typed.
    std::string text() const;
    bool empty() const { return line_.empty(); }

    // Takes the prompt and the half-typed line off the terminal, so that what is printed next starts where the
    // prompt did; redraw() draws them again below it.
    void clear();
    void redraw();
    // The terminal's size has changed: the half line, as a terminal that re-flows its lines has re-flowed it, is
    // taken off and drawn again at the new width.
    void resized();
    // Ctrl-C at the prompt with a half line: it stays in sight, marked "^C", and a new line starts below it.
    void dropLine();
    // Writes to the terminal (standard output's stream flushed first when that is the terminal).
    void write(const std::string& bytes);
    // How many times the editor has written to the terminal: what a paste costs is a write or two a read,
    // whatever its length.
    size_t writes() const { return writes_; }

    // The terminal's width as the editor lays the line out: the reported one, bounded.
    int columns() const { return width_; }

private:
    LineEditor(int input, int output);
    // The terminal's size, bounded; 80 columns when it reports none.
    int terminalWidth() const;
    // One key from the head of keys_: how many bytes it took, 0 when the bytes end within it.
    size_t takeKey();
    // Says, above the prompt, the bytes that were not taken as they are no UTF-8.
    void sayRefused();
    void insert(std::u32string_view text);
    void setLine(std::u32string text);
    void key(char32_t c);
    void escape(const std::string& sequence);
    void complete();
    void historyUp();
    void historyDown();
    void search(char32_t c);
    void searchFind(size_t from);
    // The prompt and the line as drawn, and the cursor's place in them (in characters).
    std::u32string drawnText() const;
    size_t drawnCursor() const;
    // The row of the character `at` of `text` laid out from a row's start at `width` columns, and its column.
    static std::pair<size_t, size_t> place(const std::u32string& text, size_t at, int width);
    // The bytes that go from the cursor back to where the prompt starts and clear everything below it.
    std::string backToPrompt(int width) const;
    // Draws the prompt and the line at the current width, the cursor put in its place: what was typed at the end
    // alone, else the whole line again.
    void draw();

    int input_ = -1;
    int output_ = -1;
    termios saved_{};
    bool raw_ = false;
    std::string locale_;  // the character type's locale before the editor's
    std::function<std::vector<std::string>()> names_;
    std::string historyPath_;
    bool historyWritable_ = false;
    bool historyFailed_ = false;  // said once
    size_t historyLimit_ = 0;
    std::vector<std::string> history_;
    size_t historyAt_ = 0;      // the entry shown (history_.size(): the line being typed)
    std::u32string typing_;     // the line being typed while an entry is shown
    bool prompting_ = false;
    int width_ = 80;            // the width the line was drawn at
    std::string keys_;          // read, not yet taken
    std::string refused_;       // bytes of the keys that are no UTF-8, not taken, to be said
    std::u32string line_;
    size_t cursor_ = 0;
    std::u32string killed_;     // what Ctrl-K, -U, -W took, for Ctrl-Y
    std::optional<std::string> done_;
    bool ended_ = false;
    bool inputEnded_ = false;
    bool dirty_ = false;        // the line changed since it was drawn
    size_t writes_ = 0;
    std::u32string drawn_;      // the prompt and the line as drawn, from the prompt's start
    size_t drawnCursor_ = 0;    // the cursor's place in it
    bool searching_ = false;    // Ctrl-R: the search text is typed
    std::u32string query_;
    size_t found_ = 0;          // the entry the search found (history_.size(): none)
    std::u32string beforeSearch_;
};

}  // namespace ui
