/*
 * Keeps a process-wide root path behind a mutex and derives the sandbox directories from it,
 * creating each as it is asked for. Whole-file writes go through a uniquely named temporary file
 * and a rename, with the flush governed by one atomic flag. The root is settled on first use, so a
 * caller wanting its own must set it before asking for a directory.
 */
#include "platform/foundation/Sandbox.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace {

namespace fs = std::filesystem;

struct RootState {
    std::mutex mutex;
    std::string root;
};

RootState& rootState() {
    static RootState s;
    return s;
}

std::string defaultRoot() {
    // An empty variable counts as unset and falls through to the working directory.
    if (const char* configured = std::getenv("POS_SANDBOX"); configured && *configured) return configured;
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ((ec ? fs::path(".") : cwd) / "sandbox").string();
}

// A creation failure is dropped and the path returned regardless; callers meet the error when they
// use the path.
std::string ensureDirectory(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return path.string();
}

bool writeAll(int fd, ByteView data) {
    size_t done = 0;
    // A write may take only part of the data: if 4 of 10 bytes go, the next pass starts at offset
    // 4 with 6 left.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::atomic<unsigned> g_tempCounter{0};
std::atomic<bool> g_syncsToDisk{true};

}  // namespace

void Sandbox::setRoot(std::string root) {
    std::lock_guard lock(rootState().mutex);
    rootState().root = std::move(root);
}

std::string Sandbox::home() {
    std::string root;
    {
        std::lock_guard lock(rootState().mutex);
        // The default is stored, so later changes to the environment or working directory don't
        // move the root; setting an empty root makes it be worked out again.
        if (rootState().root.empty()) rootState().root = defaultRoot();
        root = rootState().root;
    }
    return ensureDirectory(root);
}

std::string Sandbox::documents() { return ensureDirectory(fs::path(home()) / "Documents"); }
std::string Sandbox::library() { return ensureDirectory(fs::path(home()) / "Library"); }
std::string Sandbox::caches() { return ensureDirectory(fs::path(home()) / "Library" / "Caches"); }
std::string Sandbox::preferences() { return ensureDirectory(fs::path(home()) / "Library" / "Preferences"); }
std::string Sandbox::tmp() { return ensureDirectory(fs::path(home()) / "tmp"); }

void Sandbox::setSyncsToDisk(bool syncs) { g_syncsToDisk.store(syncs, std::memory_order_relaxed); }

bool Sandbox::syncsToDisk() { return g_syncsToDisk.load(std::memory_order_relaxed); }

bool Sandbox::syncFile(int fd) { return !syncsToDisk() || ::fsync(fd) == 0; }

bool Sandbox::writeFile(const std::string& path, ByteView data) {
    fs::path target(path);
    // A path ending in a slash names no file.
    if (target.filename().empty()) return false;
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // The process id separates processes and the counter separates calls within one; staying in
    // the target's directory lets the rename replace it in one step.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data) && syncFile(fd);
    // Close comes first in the expression so the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::optional<std::string> Sandbox::setAside(const std::string& path, int firstNumber, std::error_code& error) {
    error.clear();
    std::string aside = path + ".unreadable";
    // With `firstNumber` 2 and both `.unreadable` and `.unreadable.2` taken, this ends at
    // `.unreadable.3`.
    for (int n = firstNumber; fs::exists(aside, error); ++n) {
        aside = path + ".unreadable." + std::to_string(n);
    }
    if (error) return std::nullopt;
    fs::rename(path, aside, error);
    if (error) return std::nullopt;
    return aside;
}

std::optional<Bytes> Sandbox::readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Bytes out;
    // Only a size hint: the loop reads to end of file, so a file that grows meanwhile still fits.
    out.reserve(size_t(info.st_size));
    uint8_t buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    return out;
}

}  // namespace fnd
