#include "platform/foundation/Sandbox.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PlainFile.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>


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
    if (const char* configured = std::getenv("POS_SANDBOX"); configured && *configured) return configured;
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ((ec ? fs::path(".") : cwd) / "sandbox").string();
}

std::string ensureDirectory(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return path.string();
}

}  // namespace

void Sandbox::setRoot(std::string root) {
    std::lock_guard lock(rootState().mutex);
    rootState().root = std::move(root);
}

std::string Sandbox::home() {
    std::string root;
    {
        std::lock_guard lock(rootState().mutex);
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

bool Sandbox::writeFile(const std::string& path, ByteView data) {
    const fs::path target(path);
    std::error_code ec;
    if (target.has_parent_path() && !target.filename().empty()) fs::create_directories(target.parent_path(), ec);
    const std::string failed = PlainFile::write(path, data, 0644);
    if (!failed.empty()) Log::warning("Sandbox", failed);
    return failed.empty();
}

std::optional<std::string> Sandbox::setAside(const std::string& path, int firstNumber, std::error_code& error) {
    error.clear();
    std::string aside = path + ".unreadable";
    for (int n = firstNumber; fs::exists(aside, error); ++n) {
        aside = path + ".unreadable." + std::to_string(n);
    }
    if (error) return std::nullopt;
    fs::rename(path, aside, error);
    if (error) return std::nullopt;
    return aside;
}

std::optional<Bytes> Sandbox::readFile(const std::string& path) {
    PlainFile::Read read = PlainFile::read(path);
    if (!read.refused.empty()) Log::warning("Sandbox", read.refused);
    return std::move(read.content);
}

}  // namespace fnd
