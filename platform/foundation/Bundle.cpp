#include "platform/foundation/Bundle.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace fnd {

namespace {

namespace fs = std::filesystem;

std::string defaultRoot() {
    if (const char* configured = std::getenv("POS_RESOURCES"); configured && *configured) return configured;
    return POS_RESOURCES_DIR;
}

struct BundleState {
    std::mutex mutex;
    std::string root = defaultRoot();
    bool indexed = false;
    std::map<std::string, std::string> index;  // file name -> the root's own file, else the first path found
    int watch = -1;  // the system's change notices on every folder of the index; -1 when there are none
    std::optional<Value> info;

    ~BundleState() { closeWatch(); }

    void dropCaches() {
        indexed = false;
        index.clear();
        closeWatch();
        info.reset();
    }

    void closeWatch() {
        if (watch >= 0) ::close(watch);
        watch = -1;
    }

    // Watches a folder of the index for files coming, going or moving; without the watch every lookup re-reads
    // the tree.
    void watchFolder(const fs::path& folder) {
        constexpr uint32_t kChanges =
            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
        if (watch >= 0 && ::inotify_add_watch(watch, folder.c_str(), kChanges) < 0) closeWatch();
    }

    // Whether the tree may have changed since it was indexed (the notices are read and dropped).
    bool treeChanged() {
        if (watch < 0) return true;
        alignas(inotify_event) char notices[4096];
        bool changed = false;
        for (;;) {
            const ssize_t got = ::read(watch, notices, sizeof notices);
            if (got > 0) {
                changed = true;
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) return changed;
            return true;  // the notices cannot be read: trust nothing
        }
    }

    // Every file below the root by its file name: the root's own file of that name, else the first in name order,
    // so the match is stable. Each folder is watched before it is read, so a file added while or after the tree is
    // read is noticed.
    void buildIndex() {
        index.clear();
        closeWatch();
        watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        watchFolder(root);
        std::error_code ec;
        std::vector<fs::path> files;
        std::vector<fs::path> own;  // the root's own files
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec)) {
                watchFolder(it->path());
            } else if (it->is_regular_file(ec)) {
                (it.depth() == 0 ? own : files).push_back(it->path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : own) index.emplace(file.filename().string(), file.string());
        for (const auto& file : files) index.emplace(file.filename().string(), file.string());
        indexed = true;
    }
};

BundleState& state() {
    static BundleState s;
    return s;
}

bool staysInside(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    for (size_t start = 0; start <= name.size();) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

void Bundle::setRoot(std::string directory) {
    std::lock_guard lock(state().mutex);
    state().root = std::move(directory);
    state().dropCaches();
}

std::string Bundle::root() {
    std::lock_guard lock(state().mutex);
    return state().root;
}

void Bundle::reset() { setRoot(defaultRoot()); }

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) {
    std::string fileName(name);
    if (!type.empty()) {
        fileName += '.';
        fileName += type;
    }
    if (!staysInside(fileName)) return std::nullopt;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (fileName.find('/') != std::string::npos) {
        std::error_code ec;
        fs::path direct = fs::path(s.root) / fileName;
        if (fs::is_regular_file(direct, ec)) return direct.string();
        return std::nullopt;
    }
    // A file name: the root's own file, else one below it, as indexed. The tree is read again only when it has
    // changed since it was read (the system's notices say so at no more cost than a look at one file).
    if (!s.indexed || s.treeChanged()) s.buildIndex();
    if (auto it = s.index.find(fileName); it != s.index.end()) return it->second;
    return std::nullopt;
}

std::optional<Bytes> Bundle::dataForResource(std::string_view name, std::string_view type) {
    auto path = pathForResource(name, type);
    if (!path) return std::nullopt;
    return Sandbox::readFile(*path);
}

std::optional<std::string> Bundle::imagePath(std::string_view name) {
    std::string base(name);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
    const double scale = DeviceInfo::screenScale();
    const char* order1[] = {"", "@2x", "@3x"};
    const char* order2[] = {"@2x", "@3x", ""};
    const char* order3[] = {"@3x", "@2x", ""};
    const char* const* order = scale == 1 ? order1 : scale == 2 ? order2 : order3;
    for (int i = 0; i < 3; ++i) {
        if (auto path = pathForResource(base + order[i], "png")) return path;
    }
    return std::nullopt;
}

Value Bundle::infoDictionary() {
    std::string rootDirectory;
    {
        std::lock_guard lock(state().mutex);
        if (state().info) return *state().info;
        rootDirectory = state().root;
    }
    Value info = Value(Dictionary{});
    if (auto bytes = Sandbox::readFile((fs::path(rootDirectory) / "Info.plist").string())) {
        Value parsed = PropertyList::read(*bytes);
        if (parsed.isDictionary()) info = std::move(parsed);
    }
    std::lock_guard lock(state().mutex);
    if (state().root == rootDirectory) state().info = info;
    return info;
}

Value Bundle::infoValue(std::string_view key) { return infoDictionary()[key]; }

std::string Bundle::identifier() {
    Value id = infoValue("CFBundleIdentifier");
    return id.isText() && !id.text()->empty() ? *id.text() : "app";
}

}  // namespace fnd
