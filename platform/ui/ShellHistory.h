#pragma once
// The shell's history file: the lines typed at a terminal, kept in the sandbox for the next shell and the next
// run. The shell writes and reads it itself, in a text format of its own: a first line naming the format, then
// one entry a line, oldest first, with a backslash, a line end and every other control character escaped
// ("\\", "\n", "\r", "\t", "\xHH"), so that no entry spans two lines. Entries, lines and the file are bounded;
// a file that breaks a rule does not read at all.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class ShellHistory {
public:
    // The first line of the file.
    static constexpr std::string_view kHeader = "pos-shell-history 1";
    // The longest entry kept, in bytes before escaping; a longer one is not kept.
    static constexpr size_t kEntryBytes = 16 * 1024;
    // The longest line of the file: an entry of kEntryBytes with every byte escaped ("\xHH").
    static constexpr size_t kLineBytes = kEntryBytes * 4;
    // The largest file read or written; the oldest entries go first to keep within it.
    static constexpr size_t kFileBytes = 1024 * 1024;

    // The entries of a file's content; nothing when it does not read: another first line, a line beyond
    // kLineBytes, an escape that is not one of the above, a control byte, text that is not UTF-8, more than
    // `maxEntries` entries or more than kFileBytes.
    static std::optional<std::vector<std::string>> parse(std::string_view content, size_t maxEntries);
    // The file's content for the entries: the newest of them, at most `maxEntries`, within kFileBytes; an entry
    // beyond kEntryBytes (or not UTF-8) is left out.
    static std::string format(const std::vector<std::string>& entries, size_t maxEntries);
    // One entry as a line of the file (without its end), and back.
    static std::string escape(std::string_view entry);
    static std::optional<std::string> unescape(std::string_view line);

    // What loading the file found.
    struct Loaded {
        std::vector<std::string> entries;
        // Whether the file may be written: it is a plain file or absent (not a link, a pipe, a directory...),
        // or a damaged file that was removed.
        bool writable = true;
        // A line for the person (or a few) when the file was not read or not kept whole (why, and what became of
        // it); empty otherwise.
        std::string notice;
    };
    // Whether an entry may be kept: false for one holding a secret.
    using Keep = std::function<bool(const std::string& entry)>;
    // Reads the file at `path` as a plain file (fnd::PlainFile: never through a link, never waiting on a pipe). The
    // entries `keep` refuses are dropped, from the file too. A plain file that does not read (another format, a
    // damaged one) is removed, as it may hold secrets, and the history starts empty; so are copies an earlier shell
    // set aside ("<path>.unreadable..."). Anything else standing there is left as it is and the history is kept for
    // this session only.
    static Loaded load(const std::string& path, size_t maxEntries, const Keep& keep = {});
    // Adds the entry to the file as it stands now (another shell's entries kept with it), under the lock of the
    // file's folder, and writes it whole (readable by its owner only). Empty when done, else one line saying why
    // not.
    static std::string append(const std::string& path, const std::string& entry, size_t maxEntries);
    // Writes the file anew with the entries, under the same lock; false when it could not be written.
    static bool save(const std::string& path, const std::vector<std::string>& entries, size_t maxEntries);
};

}  // namespace ui
