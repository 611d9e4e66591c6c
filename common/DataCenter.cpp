/*
 * Keeps small settings in the user defaults behind one process-wide lock. Both setters synchronize
 * before they release it, and both getters turn a missing value into an empty one, so callers need
 * no nil check.
 */
#include "common/DataCenter.h"

#include <mutex>

#include "platform/foundation/Sync.h"
#include "platform/foundation/UserDefaults.h"

namespace {
constexpr const char* kBtnItemKey = "KEY_BTN_ITEM";

// The function-local static is built on first use, so a call during another file's static
// initialisation still finds a constructed mutex.
fnd::RecursiveMutex& lock() {
    static fnd::RecursiveMutex m;
    return m;
}
}  // namespace

void DataCenter::setStrValue(const fnd::Value& value, const std::string& key) {
    std::lock_guard guard(lock());
    fnd::UserDefaults::standard().setObject(value, key);
    fnd::UserDefaults::standard().synchronize();
}

std::string DataCenter::getStrValue(const std::string& key) {
    std::lock_guard guard(lock());
    const fnd::Value value = fnd::UserDefaults::standard().objectForKey(key);
    return value.isNil() ? std::string() : value.description();
}

void DataCenter::setBtnItemDic(const fnd::Value& dictionary) {
    std::lock_guard guard(lock());
    fnd::UserDefaults::standard().setObject(dictionary, kBtnItemKey);
    fnd::UserDefaults::standard().synchronize();
}

fnd::Value DataCenter::getBtnItemDic() {
    std::lock_guard guard(lock());
    fnd::Value stored = fnd::UserDefaults::standard().dictionaryForKey(kBtnItemKey);
    // Anything that is not a dictionary, nil included, comes back as an empty one.
    return stored.isDictionary() ? stored : fnd::Value(fnd::Dictionary{});
}
