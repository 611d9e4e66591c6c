#include "platform/ui/ShellHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Text.h"

namespace ui {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool keepable(std::string_view entry) {
    return !entry.empty() && entry.size() <= ShellHistory::kEntryBytes && fnd::text::isValidUtf8(entry);
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(size_t(n));
    }
    return true;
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
            if (!entry || entries.size() == maxEntries) return std::nullopt;
            entries.push_back(std::move(*entry));
        }
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    }
    if (first) return std::nullopt;  // not even the first line
    return entries;
}

std::string ShellHistory::format(const std::vector<std::string>& entries, size_t maxEntries) {
    // The newest entries that fit, taken from the end.
    std::vector<std::string> lines;
    size_t bytes = kHeader.size() + 1;
    for (auto it = entries.rbegin(); it != entries.rend() && lines.size() < maxEntries; ++it) {
        if (!keepable(*it)) continue;
        std::string line = escape(*it);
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

ShellHistory::Loaded ShellHistory::load(const std::string& path, size_t maxEntries) {
    Loaded loaded;
    // Never through a link, and a pipe standing there does not hold the start up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return loaded;
        loaded.writable = false;
        loaded.notice = errno == ELOOP ? "the shell's history " + path + " is a link, not a plain file: left as it is; "
                                             "this session's lines are not kept"
                                       : "the shell's history " + path + " cannot be opened (" + std::strerror(errno) +
                                             "): this session's lines are not kept";
        return loaded;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        loaded.writable = false;
        loaded.notice = "the shell's history " + path + " is not a plain file: left as it is; this session's lines are "
                        "not kept";
        return loaded;
    }
    // At most one byte beyond the bound is read: enough to know the file is too large.
    std::string content;
    bool readable = true;
    char buffer[16384];
    while (content.size() <= kFileBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readable = false;
        if (n <= 0) break;
        content.append(buffer, size_t(n));
    }
    ::close(fd);
    auto entries = readable ? parse(content, maxEntries) : std::nullopt;
    if (entries) {
        loaded.entries = std::move(*entries);
        return loaded;
    }
    std::error_code error;
    if (const auto aside = fnd::Sandbox::setAside(path, 1, error)) {
        loaded.notice = "the shell's history " + path + " did not read: set aside as " + *aside +
                        "; the history starts empty";
    } else {
        loaded.writable = false;
        loaded.notice = "the shell's history " + path + " did not read and could not be set aside (" + error.message() +
                        "): this session's lines are not kept";
    }
    return loaded;
}

bool ShellHistory::save(const std::string& path, const std::vector<std::string>& entries, size_t maxEntries) {
    const std::string content = format(entries, maxEntries);
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    const auto create = [&temp] {
        return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    };
    int fd = create();
    if (fd < 0 && errno == EEXIST) {
        // Left by a run that ended while writing (unlink removes a link itself, never what it points to).
        ::unlink(temp.c_str());
        fd = create();
    }
    if (fd < 0) return false;
    bool ok = writeAll(fd, content);
    ok = ::close(fd) == 0 && ok;
    // The rename replaces the name itself: whatever stood there is not written through.
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace ui
