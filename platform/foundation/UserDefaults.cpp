#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <memory>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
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
    if (!std::filesystem::exists(path_, ec)) return;  // a first start: nothing stored yet
    Value stored = PropertyList::readFile(path_);
    if (const Dictionary* dict = stored.dictionary()) {
        values_ = *dict;
        return;
    }
    // Kept aside as it is: what it holds may still be read by hand, and no write of this object replaces it.
    std::string aside = path_ + ".unreadable";
    for (int n = 2; std::filesystem::exists(aside, ec); ++n) aside = path_ + ".unreadable." + std::to_string(n);
    std::filesystem::rename(path_, aside, ec);
    if (ec) {
        Log::warning(kTag, "unreadable preferences file for domain " + domain_ + " cannot be moved aside");
        return;
    }
    Log::warning(kTag, "unreadable preferences file for domain " + domain_ + " moved aside");
    unreadable_ = aside;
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
