#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PlainFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace fnd {

namespace {

constexpr std::string_view kTag = "UserDefaults";

// A property list cannot hold null entries or platform handles, and one of them would make the whole
// domain unwritable; such entries count as no entry, so they are left out (nil when the value is one).
Value storable(const Value& value) {
    switch (value.type()) {
        case Value::Type::Null:
        case Value::Type::Handle: return Value();
        case Value::Type::Array: {
            Array out;
            for (const auto& item : *value.array()) {
                Value v = storable(item);
                if (!v.isNil()) out.push_back(std::move(v));
            }
            return Value(std::move(out));
        }
        case Value::Type::Dictionary: {
            Dictionary out;
            for (const auto& [key, item] : *value.dictionary()) {
                Value v = storable(item);
                if (!v.isNil()) out.set(key, std::move(v));
            }
            return Value(std::move(out));
        }
        default: return value;
    }
}

// The number of a set-aside file of the domain by its name: 1 for <domain>.plist.unreadable, n for
// <domain>.plist.unreadable.<n>; nothing for any other name.
std::optional<int> setAsideNumber(std::string_view name, std::string_view domain) {
    const std::string base = std::string(domain) + ".plist.unreadable";
    if (!name.starts_with(base)) return std::nullopt;
    name.remove_prefix(base.size());
    if (name.empty()) return 1;
    if (name.size() < 2 || name.size() > 10 || name[0] != '.' || name[1] == '0') return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
    return number;
}

// The file's text, up to the largest property list read; empty when it cannot be read.
std::string fileText(const std::string& path) {
    const PlainFile::Read file = PlainFile::read(path, PropertyList::kMaxFileSize);
    if (!file.content) return {};
    return std::string(file.content->begin(), file.content->end());
}

size_t skipSpace(std::string_view xml, size_t from) {
    while (from < xml.size() && std::isspace(static_cast<unsigned char>(xml[from]))) ++from;
    return from;
}

// Just past the end of the XML element that starts at `at`, or npos when none is whole there. Text within an
// element cannot hold an angle bracket, so its tags are found by their text; a dictionary or a list holds others of
// its kind within it.
size_t elementEnd(std::string_view xml, size_t at) {
    constexpr size_t npos = std::string_view::npos;
    if (at >= xml.size() || xml[at] != '<') return npos;
    const size_t close = xml.find('>', at);
    if (close == npos) return npos;
    if (xml[close - 1] == '/') return close + 1;  // empty: <true/>, <dict/>
    const std::string_view name = xml.substr(at + 1, close - at - 1);
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalpha(c); })) {
        return npos;  // a closing tag, a comment, a tag with attributes: no entry the writer writes
    }
    const std::string open = "<" + std::string(name) + ">";
    const std::string end = "</" + std::string(name) + ">";
    size_t depth = 0;
    for (size_t tag = at; tag != npos; tag = xml.find('<', tag + 1)) {
        if (xml.substr(tag, open.size()) == open) {
            ++depth;
        } else if (xml.substr(tag, end.size()) == end && --depth == 0) {
            return tag + end.size();
        }
    }
    return npos;
}

// The element that starts at `at` read on its own, and where it ends; nothing when it is not whole or does not read.
std::optional<std::pair<Value, size_t>> wholeElement(std::string_view xml, size_t at) {
    const size_t end = elementEnd(xml, at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" +
                                 std::string(xml.substr(at, end - at)) + "</plist>";
    Value entry = PropertyList::read(view(document));
    if (entry.isNil()) return std::nullopt;
    return std::pair{std::move(entry), end};
}

// The entries still whole under `key` of a property list's XML text that is cut short or damaged past them.
Array wholeEntriesUnder(std::string_view xml, std::string_view key) {
    Array found;
    const std::string keyTag = "<key>" + std::string(key) + "</key>";
    size_t at = xml.find(keyTag);
    if (at == std::string_view::npos) return found;
    at = skipSpace(xml, at + keyTag.size());
    if (xml.substr(at, 7) != "<array>") {
        if (auto entry = wholeElement(xml, at)) found.push_back(std::move(entry->first));
        return found;
    }
    for (at += 7;;) {
        // The list's end, the cut, or damage: what follows is not trusted to be whole.
        auto entry = wholeElement(xml, skipSpace(xml, at));
        if (!entry) return found;
        found.push_back(std::move(entry->first));
        at = entry->second;
    }
}

struct StandardState {
    std::mutex mutex;
    std::unique_ptr<UserDefaults> instance;
};

StandardState& standardState() {
    static StandardState s;
    return s;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    auto& s = standardState();
    std::lock_guard lock(s.mutex);
    if (!s.instance) s.instance = std::make_unique<UserDefaults>(Bundle::identifier());
    return *s.instance;
}

void UserDefaults::resetStandard() {
    auto& s = standardState();
    std::unique_ptr<UserDefaults> old;
    {
        std::lock_guard lock(s.mutex);
        old = std::move(s.instance);
    }
    // The old instance writes its pending changes as it goes; the next standard() reads the file afresh.
}

UserDefaults::UserDefaults(std::string domain)
    : domain_(std::move(domain)), path_(Sandbox::preferences() + "/" + domain_ + ".plist") {
    load();
}

UserDefaults::~UserDefaults() {
    bool pending;
    {
        std::lock_guard lock(mutex_);
        pending = dirty_;
    }
    if (pending) synchronize();
}

void UserDefaults::load() {
    std::error_code ec;
    // Whatever stands there, a link or a pipe too; nothing: a first start, nothing stored yet.
    if (std::filesystem::exists(std::filesystem::symlink_status(path_, ec))) {
        Value stored = PropertyList::readFile(path_);
        if (const Dictionary* dict = stored.dictionary()) {
            values_ = *dict;
        } else {
            setAside();
        }
    }
    findSetAside();
}

void UserDefaults::setAside() {
    // Kept aside as it is: what it holds may still be read, and no write of this object replaces it.
    std::error_code ec;
    const std::optional<std::string> moved = Sandbox::setAside(path_, 2, ec);
    if (!moved) {
        Log::warning(kTag, "unreadable preferences file for domain " + domain_ + " cannot be moved aside");
        return;
    }
    const std::string& aside = *moved;
    Log::warning(kTag, "unreadable preferences file for domain " + domain_ + " moved aside");
    unreadable_ = aside;
    // An earlier file marked read out stays so, as long as it is there; this one's name, free until now, cannot
    // have been.
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    const std::string asideName = std::filesystem::path(aside).filename().string();
    Array read;
    for (Value& name : entriesStillWhole(aside, kSetAsideReadKey)) {
        const std::string* text = name.text();
        if (text && *text != asideName && setAsideNumber(*text, domain_) && std::filesystem::exists(folder / *text, ec)) {
            read.push_back(std::move(name));
        }
    }
    if (!read.empty()) {
        values_.set(kSetAsideReadKey, Value(std::move(read)));
        dirty_ = true;
    }
}

void UserDefaults::findSetAside() {
    std::vector<std::string> read;
    if (const Value* list = values_.find(kSetAsideReadKey); list && list->array()) {
        for (const Value& name : *list->array()) {
            if (const std::string* text = name.text()) read.push_back(*text);
        }
    }
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path(), ec)) {
        std::string name = file.path().filename().string();
        const auto number = setAsideNumber(name, domain_);
        if (number && std::find(read.begin(), read.end(), name) == read.end()) found.emplace_back(*number, std::move(name));
    }
    std::sort(found.begin(), found.end());
    for (auto& [number, name] : found) setAside_.push_back(std::move(name));
}

std::vector<std::string> UserDefaults::setAsideFiles() const {
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const std::string& name : setAside_) paths.push_back(folder + "/" + name);
    return paths;
}

void UserDefaults::setAsideFileRead(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    {
        std::lock_guard lock(mutex_);
        const auto listed = std::find(setAside_.begin(), setAside_.end(), name);
        if (listed == setAside_.end()) return;
        setAside_.erase(listed);
        Array read;
        if (const Value* earlier = values_.find(kSetAsideReadKey); earlier && earlier->array()) read = *earlier->array();
        read.push_back(Value(name));
        values_.set(kSetAsideReadKey, Value(std::move(read)));
        dirty_ = true;
    }
    synchronize();
}

Array UserDefaults::entriesStillWhole(const std::string& path, std::string_view key) {
    const std::string text = fileText(path);
    if (const Value whole = PropertyList::read(view(text)); !whole.isNil()) {
        const Dictionary* domain = whole.dictionary();
        const Value* under = domain ? domain->find(key) : nullptr;
        if (!under) return {};
        if (const Array* list = under->array()) return *list;
        return Array{*under};
    }
    return wholeEntriesUnder(text, key);
}

Value UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (const Value* v = values_.find(key)) return *v;
    if (const Value* v = registered_.find(key)) return *v;
    return Value();
}

void UserDefaults::setObject(Value value, std::string key) {
    Value kept = storable(value);
    std::lock_guard lock(mutex_);
    if (kept.isNil()) {
        values_.remove(key);
    } else {
        values_.set(std::move(key), std::move(kept));
    }
    dirty_ = true;
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (values_.remove(key)) dirty_ = true;
}

std::string UserDefaults::stringForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isText() || v.isNumber() ? v.stringValue() : std::string();
}

int64_t UserDefaults::integerForKey(std::string_view key) const { return objectForKey(key).integerValue(); }

double UserDefaults::doubleForKey(std::string_view key) const { return objectForKey(key).doubleValue(); }

bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).boolValue(); }

Value UserDefaults::dictionaryForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isDictionary() ? v : Value();
}

Value UserDefaults::arrayForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isArray() ? v : Value();
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) {
        Value kept = storable(value);
        if (!kept.isNil()) registered_.set(key, std::move(kept));
    }
}

bool UserDefaults::synchronize() {
    std::lock_guard writing(writeMutex_);
    Value snapshot;
    {
        std::lock_guard lock(mutex_);
        snapshot = Value(values_);
        dirty_ = false;
    }
    // The preferences are the user's own: readable by the owner alone.
    if (!PropertyList::writeXmlFile(snapshot, path_, 0600)) {
        Log::warning(kTag, "cannot write preferences for domain " + domain_);
        std::lock_guard lock(mutex_);
        dirty_ = true;
        return false;
    }
    return true;
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    Dictionary out = registered_;
    for (const auto& [key, value] : values_) out.set(key, value);
    return out;
}

}  // namespace fnd
