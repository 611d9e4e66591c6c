/*
 * Reads and writes whole regular files and refuses links, directories, pipes, sockets and devices
 * when reading. A read checks the opened descriptor and a size limit before it returns content. A
 * write fills a new file beside the target and renames it into place, so the target holds either
 * its old content or all of the new. Failures are returned as text, not thrown.
 */
#include "platform/foundation/PlainFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fnd {

namespace {

std::string kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no plain file";
}

std::string notPlainFile(const std::string& path, const std::string& kind, const char* outcome) {
    return path + " is " + kind + ", not a plain file: " + outcome;
}

// Together with the process id it gives each write its own temporary name, also between threads.
std::atomic<unsigned> g_made{0};
std::atomic<bool> g_syncsToDisk{true};

}  // namespace

std::string PlainFile::notPlain(const std::string& path) {
    struct stat info {};
    // lstat looks at a link itself, not at what it points to. Empty means a regular file or a path
    // that cannot be examined.
    if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
    return kindOf(info.st_mode);
}

void PlainFile::setSyncsToDisk(bool syncs) { g_syncsToDisk.store(syncs, std::memory_order_relaxed); }

PlainFile::Read PlainFile::read(const std::string& path, size_t maxBytes) {
    Read result;
    // O_NONBLOCK: opening a pipe with no writer returns at once instead of waiting for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the calls below may change errno.
        const int error = errno;
        // A missing file is no refusal: the result goes back with nothing filled in.
        if (error == ENOENT || error == ENOTDIR) return result;
        const std::string kind = notPlain(path);
        result.standing = kind;
        result.refused = kind.empty() ? path + " does not open (" + std::strerror(error) + "): not read"
                                      : notPlainFile(path, kind, "not read");
        return result;
    }
    struct stat info {};
    // Asks the descriptor, not the path, so the file checked is the one read even if the name is
    // replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.standing = kindOf(info.st_mode);
        result.refused = notPlainFile(path, result.standing, "not read");
        ::close(fd);
        return result;
    }
    if (uint64_t(info.st_size) > maxBytes) {
        result.refused = path + " is larger than " + std::to_string(maxBytes) + " bytes: not read";
        ::close(fd);
        return result;
    }
    Bytes content;
    content.reserve(size_t(info.st_size));
    uint8_t buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.refused = path + " does not read (" + std::strerror(errno) + ")";
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        // The file may have grown since fstat, so the limit is checked again on the bytes really
        // read. Exactly maxBytes is still accepted.
        if (content.size() + size_t(n) > maxBytes) {
            result.refused = path + " is larger than " + std::to_string(maxBytes) + " bytes: not read";
            ::close(fd);
            return result;
        }
        content.insert(content.end(), buffer, buffer + n);
    }
    ::close(fd);
    // Set only after the end of the file was reached; a failed read leaves no partial content.
    result.content = std::move(content);
    return result;
}

std::string PlainFile::write(const std::string& path, ByteView data, unsigned mode) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // A path ending in a slash has an empty file name.
    if (target.filename().empty()) return path + " names no file: not written";
    // Same directory as the target, because rename cannot cross file systems. For a.json in
    // process 42 the first name is a.json.tmp-42-0.
    const std::string made = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_made++);
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode_t(mode));
    if (fd < 0) return path + " cannot be written (" + std::strerror(errno) + ")";
    int error = 0;
    // write may take fewer bytes than offered, so it goes on from done. Empty data skips the loop
    // and yields an empty file.
    for (size_t done = 0; !error && done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : EIO;
        else done += size_t(n);
    }
    // The mode asked for whatever the process's mask.
    if (!error && ::fchmod(fd, mode_t(mode)) != 0) error = errno;
    // Synced before the rename, so that the name does not come to stand for content not yet on
    // disk.
    if (!error && g_syncsToDisk.load(std::memory_order_relaxed) && ::fsync(fd) != 0) error = errno;
    // Closes even after an error, and keeps the first error rather than its own.
    if (::close(fd) != 0 && !error) error = errno;
    // The rename replaces the name itself: whatever stood there is never written through.
    if (!error && ::rename(made.c_str(), path.c_str()) != 0) error = errno;
    if (!error) return {};
    ::unlink(made.c_str());
    // Names the obstacle where there is one: a rename onto a directory fails and is reported as
    // such.
    if (const std::string kind = notPlain(path); !kind.empty()) return notPlainFile(path, kind, "left as it is, not written");
    return path + " cannot be written (" + std::strerror(error) + ")";
}

}  // namespace fnd
