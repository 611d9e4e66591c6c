#include "platform/foundation/Settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PlainFile.h"

namespace fnd {

namespace {

constexpr std::string_view kTag = "Settings";

// Nested objects become dotted keys; scalars are kept as their text; arrays as compact JSON text; a null
// entry sets nothing.
void flatten(const nlohmann::json& node, const std::string& prefix,
             std::map<std::string, std::string, std::less<>>& out) {
    if (node.is_object()) {
        for (const auto& [key, child] : node.items()) {
            flatten(child, prefix.empty() ? key : prefix + "." + key, out);
        }
        return;
    }
    if (prefix.empty() || node.is_null()) return;
    if (node.is_string()) {
        out[prefix] = node.get<std::string>();
    } else if (node.is_boolean()) {
        out[prefix] = node.get<bool>() ? "true" : "false";
    } else {
        out[prefix] = node.dump();
    }
}

}  // namespace

Settings& Settings::current() {
    static Settings* settings = [] {
        auto* s = new Settings;
        s->loadDirectory(POS_RESOURCES_DIR "/settings");
        // A deployment may lay its own file over the shipped settings.
        if (const char* overrideFile = std::getenv("POS_SETTINGS_FILE"); overrideFile && *overrideFile) {
            s->loadFile(overrideFile);
        }
        return s;
    }();
    return *settings;
}

bool Settings::loadDirectory(const std::string& directory) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json" && it->is_regular_file(ec)) files.push_back(it->path());
    }
    if (ec) {
        Log::warning(kTag, "cannot read settings directory " + directory);
        return false;
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    bool ok = true;
    for (const auto& file : files) ok = loadFile(file.string()) && ok;
    return ok;
}

bool Settings::loadFile(const std::string& path) {
    const PlainFile::Read file = PlainFile::read(path);
    if (!file.content) {
        Log::warning(kTag, "cannot read settings file " + (file.refused.empty() ? path : file.refused));
        return false;
    }
    // No deeper than a JSON text may be (Json::kMaxDepth): the reading below recurses once a level. The parser
    // itself keeps its levels off the stack, and skips what lies below the cut.
    bool tooDeep = false;
    const auto depthCut = [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens =
            event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
        if (opens && size_t(depth) >= Json::kMaxDepth) tooDeep = true;
        return !tooDeep;
    };
    nlohmann::json document = nlohmann::json::parse(file.content->begin(), file.content->end(), depthCut, false);
    if (tooDeep || document.is_discarded() || !document.is_object()) {
        // Only the file name is logged: the content may hold secrets.
        Log::warning(kTag, "malformed settings file " + path);
        return false;
    }
    std::map<std::string, std::string, std::less<>> loaded;
    flatten(document, "", loaded);
    for (auto& [key, value] : loaded) values_[key] = std::move(value);
    return true;
}

std::optional<std::string> Settings::text(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<int64_t> Settings::integer(std::string_view key) const {
    auto value = text(key);
    if (!value || value->empty()) return std::nullopt;
    int64_t out = 0;
    const char* begin = value->data();
    const char* end = begin + value->size();
    // One sign at most: "+-5" is no number.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, out);
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return out;
}

std::optional<Bytes> Settings::hexBytes(std::string_view key) const {
    auto value = text(key);
    if (!value) return std::nullopt;
    return fromHex(*value);
}

void Settings::set(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }

void Settings::clear() { values_.clear(); }

}  // namespace fnd
