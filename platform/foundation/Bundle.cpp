#include "platform/foundation/Bundle.h"

#include <algorithm>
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
    std::map<std::string, std::string> index;  // relative file name -> first path found
    std::optional<Value> info;

    void dropCaches() {
        indexed = false;
        index.clear();
        info.reset();
    }

    // Every file below the root by its file name; walked in name order so the first match is stable.
    void buildIndex() {
        index.clear();
        std::error_code ec;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec)) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) index.emplace(file.filename().string(), file.string());
        indexed = true;
    }
};

BundleState& state() {
    static BundleState s;
    return s;
}

bool staysInside(std::string_view name) {
    if (name.empty()) return false;
    fs::path path{std::string(name)};
    if (path.is_absolute()) return false;
    for (const auto& part : path) {
        if (part == "..") return false;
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
    std::error_code ec;
    fs::path direct = fs::path(s.root) / fileName;
    if (fs::is_regular_file(direct, ec)) return direct.string();
    if (fileName.find('/') != std::string::npos) return std::nullopt;
    // Not at the root: look below it, re-reading the tree once when the file is not yet known.
    for (int pass = 0; pass < 2; ++pass) {
        if (!s.indexed || pass == 1) s.buildIndex();
        auto it = s.index.find(fileName);
        if (it != s.index.end() && fs::is_regular_file(it->second, ec)) return it->second;
    }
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
