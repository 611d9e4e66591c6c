/*
 * Turns a shell's typed lines into a bounded text file and back, and guards that file while
 * several shells share it. On the way out, format passes entries through keepable and escapes
 * them. On the way in, parse checks the header and hands the other lines to unescape, which
 * applies keepable again, so one bad line refuses the whole content. load, append and save first
 * ask for the lock on the file's folder. load may drop entries or remove the file, append reads,
 * adds one entry and writes everything back, and save writes without reading.
 */
#include "platform/ui/ShellHistory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/PlainFile.h"
#include "platform/foundation/Text.h"

namespace ui {

namespace {

// The parameter is unsigned so that UTF-8 bytes from 0x80 up do not turn negative and pass for
// control characters.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// One rule for both directions: format skips an entry that fails it, while unescape refuses the
// line, and with it the file.
bool keepable(std::string_view entry) {
    return !entry.empty() && entry.size() <= ShellHistory::kEntryBytes && fnd::text::isValidUtf8(entry);
}

}  // namespace

std::string ShellHistory::escape(std::string_view entry) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line;
    line.reserve(entry.size());
    for (const char ch : entry) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\t': line += "\\t"; break;
        default:
            // Byte 0x1B becomes "\x1b": the high four bits pick '1', the low four 'b'. Bytes from
            // 0x80 up go through unchanged.
            if (isControl(c)) {
                line += "\\x";
                line += kHex[c >> 4];
                line += kHex[c & 0xF];
            } else {
                line += ch;
            }
        }
    }
    return line;
}

std::optional<std::string> ShellHistory::unescape(std::string_view line) {
    if (line.size() > kLineBytes) return std::nullopt;
    std::string entry;
    entry.reserve(line.size());
    for (size_t at = 0; at < line.size(); ++at) {
        const auto c = static_cast<unsigned char>(line[at]);
        // escape leaves no raw control byte in a line, so one found here breaks the format; a line
        // ending in '\r' is refused too.
        if (isControl(c)) return std::nullopt;
        if (c != '\\') {
            entry += char(c);
            continue;
        }
        if (++at == line.size()) return std::nullopt;
        switch (line[at]) {
        case '\\': entry += '\\'; break;
        case 'n': entry += '\n'; break;
        case 'r': entry += '\r'; break;
        case 't': entry += '\t'; break;
        case 'x': {
            // `at` stands on the 'x' and both digits must follow. In "\x1b", `at` is 1 and the
            // last digit is at 3, inside the size of 4; "\x1" is refused.
            if (at + 2 >= line.size()) return std::nullopt;
            const int high = fnd::hexDigitValue(line[at + 1]), low = fnd::hexDigitValue(line[at + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            entry += char(high * 16 + low);
            at += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    // Checked on the decoded bytes: "\xff" is a well-formed escape but gives text that is not
    // UTF-8. An empty line ends here as well.
    if (!keepable(entry)) return std::nullopt;
    return entry;
}

std::optional<std::vector<std::string>> ShellHistory::parse(std::string_view content, size_t maxEntries) {
    if (content.size() > kFileBytes) return std::nullopt;
    std::vector<std::string> entries;
    bool first = true;
    while (!content.empty()) {
        const size_t end = content.find('\n');
        const std::string_view line = content.substr(0, end);
        if (line.size() > kLineBytes) return std::nullopt;
        if (first) {
            if (line != kHeader) return std::nullopt;
            first = false;
        } else {
            auto entry = unescape(line);
            // The count is tested before the push: with a maximum of 2, a third entry refuses the
            // whole content instead of being cut off.
            if (!entry || entries.size() == maxEntries) return std::nullopt;
            entries.push_back(std::move(*entry));
        }
        // The last line may lack its line end; then everything left is consumed and the loop
        // stops.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    }
    if (first) return std::nullopt;  // not even the first line
    return entries;
}

std::string ShellHistory::format(const std::vector<std::string>& entries, size_t maxEntries) {
    // The newest entries that fit, taken from the end.
    std::vector<std::string> lines;
    // The budget starts with the header and its line end, 19 + 1 = 20 bytes, so the finished
    // content stays within what parse accepts.
    size_t bytes = kHeader.size() + 1;
    for (auto it = entries.rbegin(); it != entries.rend() && lines.size() < maxEntries; ++it) {
        if (!keepable(*it)) continue;
        std::string line = escape(*it);
        // Stops at the first entry that does not fit, even if a shorter, older one would: the kept
        // history has no gap for lack of room.
        if (bytes + line.size() + 1 > kFileBytes) break;
        bytes += line.size() + 1;
        lines.push_back(std::move(line));
    }
    std::string content;
    content.reserve(bytes);
    content.append(kHeader).append("\n");
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) content.append(*it).append("\n");
    return content;
}

namespace {

// Holds the lock of the history's folder while it lives: the shells of one sandbox read and write the file one at a
// time, so that each adds its lines to what the others wrote. The folder is the sandbox's own (never a link).
class FolderLock {
public:
    explicit FolderLock(const std::string& path) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        // A path without a folder locks the current one. The lock is on the folder because load
        // can remove the file itself. O_CLOEXEC keeps a program started meanwhile from inheriting
        // the descriptor, which would hold the lock on.
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            // A signal only interrupted the wait, so it starts again; another error leaves fd_ at
            // -1, which held() reports.
            if (errno == EINTR) continue;
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~FolderLock() {
        // Closing the descriptor also releases the flock.
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

std::string notKept(const std::string& path, const std::string& why) {
    return "the shell's history " + path + " " + why + ": this session's lines are not kept";
}

// Copies an earlier shell set aside whole ("<path>.unreadable", "<path>.unreadable.<n>"): they may hold secrets.
std::vector<std::string> setAsideCopies(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    const std::string prefix = file.filename().string() + ".unreadable";
    std::vector<std::string> copies;
    std::error_code error;
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The dot matters: for "hist", "hist.unreadable" and "hist.unreadable.2" match,
        // "hist.unreadable2" does not.
        if (name == prefix || name.starts_with(prefix + ".")) copies.push_back(it->path().string());
    }
    return copies;
}

}  // namespace

ShellHistory::Loaded ShellHistory::load(const std::string& path, size_t maxEntries, const Keep& keep) {
    Loaded loaded;
    std::vector<std::string> said;
    const FolderLock lock(path);
    // Copies set aside whole by an earlier shell are not kept: they may hold what no history may.
    for (const std::string& copy : setAsideCopies(path)) {
        std::error_code error;
        if (fnd::PlainFile::notPlain(copy).empty() && std::filesystem::remove(copy, error))
            said.push_back("the shell's history set aside as " + copy + " is removed: it may hold secrets");
    }
    // Puts the collected messages before the notice set last, one a line. It must run once on each
    // way out: `said` is not emptied, so a second call would repeat its lines.
    const auto join = [&said, &loaded] {
        if (!loaded.notice.empty()) said.push_back(loaded.notice);
        loaded.notice.clear();
        for (const std::string& line : said) loaded.notice += (loaded.notice.empty() ? "" : "\n") + line;
    };
    // One more byte than the bound is allowed: enough to know the file is too large.
    const fnd::PlainFile::Read file = fnd::PlainFile::read(path, kFileBytes + 1);
    if (!file.standing.empty()) {
        loaded.writable = false;
        loaded.notice = "the shell's history " + path + " is " + file.standing +
                        ", not a plain file: left as it is; this session's lines are not kept";
        join();
        return loaded;
    }
    // Neither content nor a refusal is taken as no file yet: no entries, and still writable.
    if (!file.content && file.refused.empty()) {
        join();
        return loaded;
    }
    const std::string content = file.content ? fnd::textOf(*file.content) : std::string();
    // A refused read counts like content that does not parse: both leave `entries` unset and lead
    // to the removal below.
    auto entries = file.content ? parse(content, maxEntries) : std::nullopt;
    if (entries) {
        // Lines holding a secret (an entry written by hand, or by a shell that knew less) are dropped, in the file too.
        const size_t before = entries->size();
        if (keep) std::erase_if(*entries, [&keep](const std::string& entry) { return !keep(entry); });
        // The file is rewritten only when something was dropped. If that write fails, the entries
        // in memory are still the filtered ones.
        if (entries->size() != before) {
            const std::string failed = fnd::PlainFile::write(path, fnd::view(format(*entries, maxEntries)));
            said.push_back("the shell's history " + path + " held " + std::to_string(before - entries->size()) +
                           " line(s) with a secret: dropped" + (failed.empty() ? "" : " here, but " + failed));
        }
        loaded.entries = std::move(*entries);
        join();
        return loaded;
    }
    // A file that does not read (another format, damaged) may hold secrets the shell cannot tell: it is removed.
    std::error_code error;
    // With the file gone the path is free again, so `writable` stays true and a later append can
    // start a new file.
    if (std::filesystem::remove(path, error)) {
        loaded.notice = "the shell's history " + path + " did not read: removed, as it may hold secrets; the history "
                        "starts empty";
    } else {
        loaded.writable = false;
        loaded.notice = notKept(path, "did not read and could not be removed (" + error.message() + ")");
    }
    join();
    return loaded;
}

std::string ShellHistory::append(const std::string& path, const std::string& entry, size_t maxEntries) {
    const FolderLock lock(path);
    // Without the lock, reading and writing back could wipe out a line another shell adds in
    // between.
    if (!lock.held()) return notKept(path, "cannot be locked (" + std::string(std::strerror(errno)) + ")");
    // The file as it stands now: another shell's lines are kept with this one's.
    const fnd::PlainFile::Read file = fnd::PlainFile::read(path, kFileBytes + 1);
    // The refusal is taken to open with the path and one separator; both are cut, as notKept puts
    // the path in itself.
    if (!file.refused.empty()) return notKept(path, file.refused.substr(path.size() + 1));
    std::vector<std::string> entries;
    if (file.content) {
        // No limit on the count here: format trims to the newest `maxEntries` when writing.
        // Content that does not parse is left in place, not overwritten.
        auto read = parse(fnd::textOf(*file.content), std::numeric_limits<size_t>::max());
        if (!read) return notKept(path, "no longer reads");
        entries = std::move(*read);
    }
    // Only a repeat of the newest line is skipped, whichever shell wrote it: after a, b, adding b
    // changes nothing, adding a gives a, b, a.
    if (entries.empty() || entries.back() != entry) entries.push_back(entry);
    const std::string failed = fnd::PlainFile::write(path, fnd::view(format(entries, maxEntries)));
    if (!failed.empty()) return notKept(path, failed.substr(path.size() + 1));
    return {};
}

// Replaces rather than merges: lines other shells added are lost unless `entries` holds them.
bool ShellHistory::save(const std::string& path, const std::vector<std::string>& entries, size_t maxEntries) {
    const FolderLock lock(path);
    return fnd::PlainFile::write(path, fnd::view(format(entries, maxEntries))).empty();
}

}  // namespace ui
