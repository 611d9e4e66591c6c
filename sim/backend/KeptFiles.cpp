/*
 * Keeps a JSON file so that, once loaded, an unreadable one is not overwritten. KeptFile::load
 * gets the text from readPlainFile, parses it, checks its keys and hands it to the caller's
 * reader; a failure on the way leads to setAside, whose result becomes writable_. KeptFile::write
 * obeys that flag and replaces the file through writePlainFile, so load has to come before the
 * first write. An empty directory_ turns reading and writing off.
 */
#include "sim/backend/KeptFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace sim::kept {

namespace {
constexpr std::string_view kTag = "BackendSimulator";

std::string kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no regular file";
}

std::atomic<unsigned> g_written{0};
}  // namespace

// lstat does not follow a link, so a link is named as one whatever it points to. A path that
// cannot be examined gives the same empty text as a plain file.
std::string notPlain(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
    return kindOf(info.st_mode);
}

std::optional<std::string> readPlainFile(const std::string& path, std::string& why) {
    why.clear();
    // O_NOFOLLOW makes the open fail when the last part of the path is a link; O_NONBLOCK keeps a
    // pipe without a writer from blocking the call.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // The one failure that leaves `why` empty: load takes it as no file yet and sets nothing
        // aside.
        if (error == ENOENT) return std::nullopt;
        const std::string kind = notPlain(path);
        why = kind.empty() ? std::string("it does not open: ") + std::strerror(error) : "it is " + kind + ", not a plain file";
        return std::nullopt;
    }
    // Asks the open descriptor, not the path, so what is checked is what gets read even if the
    // path changes meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "it is " + kindOf(info.st_mode) + ", not a plain file";
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("it does not read: ") + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

bool writePlainFile(const std::string& path, std::string_view content) {
    const std::filesystem::path target(path);
    std::error_code error;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    // The new file lies beside the target, so the rename stays on one file system and swaps it in
    // one step. Process id and counter keep two writers from sharing a name, and O_EXCL refuses
    // one already taken.
    const std::string made = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_written++);
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ok && fnd::Sandbox::syncFile(fd);
    // close stands first so that the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(made.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(made.c_str());
    return ok;
}

// writable_ looks at the member directory_, since the parameter has been moved from; this needs
// directory_ to be declared before writable_.
KeptFile::KeptFile(std::string directory, std::string name, std::string what, std::vector<std::string> keys)
    : directory_(std::move(directory)), name_(std::move(name)), what_(std::move(what)), keys_(std::move(keys)),
      writable_(!directory_.empty()) {}

void KeptFile::forgo() {
    directory_.clear();
    writable_ = false;
}

std::string KeptFile::path() const { return directory_ + "/" + name_; }

bool KeptFile::load(const std::function<bool(const fnd::Value&)>& reads,
                    const std::function<void(std::string_view)>& unread) {
    if (directory_.empty()) return false;
    writable_ = true;
    std::string why;
    const std::optional<std::string> text = readPlainFile(path(), why);
    if (!text && why.empty()) return false;
    const auto kept = text ? fnd::Json::read(*text) : std::nullopt;
    // Keys may be missing, but none may be foreign; a missing list is left to `reads` to judge.
    // Runs only after isDictionary() has held.
    const auto ofItsShape = [&] {
        for (const std::string& key : kept->dictionary()->keys())
            if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) return false;
        return true;
    };
    if (kept && kept->isDictionary() && ofItsShape() && reads(*kept)) return true;
    // When the file could not be moved away, this stops write from replacing it.
    writable_ = setAside(why);
    if (unread && text) unread(*text);
    return false;
}

bool KeptFile::setAside(const std::string& why) {
    const std::string file = path();
    const std::string notRead = "the kept " + what_ + " in " + file + " do not read" + (why.empty() ? "" : " (" + why + ")");
    std::error_code error;
    const std::optional<std::string> aside = fnd::Sandbox::setAside(file, 1, error);
    if (!aside) {
        fnd::Log::warning(kTag, notRead + " and could not be set aside (" + error.message() +
                                    "): none read, and none kept in this run");
        return false;
    }
    fnd::Log::warning(kTag, notRead + ": none read; the file is kept as " + *aside);
    return true;
}

void KeptFile::write(const fnd::Value& content) const {
    if (directory_.empty() || !writable_) return;
    if (!writePlainFile(path(), fnd::Json::write(content)))
        fnd::Log::warning(kTag, "the " + what_ + " could not be kept in " + path());
}

bool KeptFile::setAsideLies() const {
    if (directory_.empty()) return false;
    const std::string prefix = name_ + ".unreadable";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, error))
        if (entry.path().filename().string().starts_with(prefix)) return true;
    return false;
}

}  // namespace sim::kept
