#pragma once
// The application's preferences: one domain of key/value pairs kept in memory, written to
// Library/Preferences/<domain>.plist of the sandbox (readable by the owner alone) by synchronize() (and when
// the object goes away), and read
// back by the next object over the same domain, as after a restart. A file that cannot be read is moved aside
// (<file>.unreadable, numbered when one is there already), never overwritten, and the object says so.
// Registered defaults answer for keys that hold no value and are never written. Safe to use from several
// threads.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace fnd {

class UserDefaults {
public:
    // The standard domain of the application (its bundle identifier); fresh for every test.
    static UserDefaults& standard();
    // Replaces the standard instance by one that reloads its file (a simulated restart when its path is
    // unchanged); pending changes of the old one are written first.
    static void resetStandard();

    explicit UserDefaults(std::string domain);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The stored value, else the registered default, else nil.
    Value objectForKey(std::string_view key) const;
    // Stores a copy of the value; nil removes the key. Null entries are dropped when written to the file.
    void setObject(Value value, std::string key);
    void removeObjectForKey(std::string_view key);

    // Typed reads as the platform converts: texts for stringForKey (numbers as their text), numbers and
    // number texts for integerForKey/doubleForKey, YES/true/non-zero for boolForKey; 0, NO or "" otherwise.
    std::string stringForKey(std::string_view key) const;
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    // The value when it is a dictionary (array), else nil.
    Value dictionaryForKey(std::string_view key) const;
    Value arrayForKey(std::string_view key) const;

    void setBool(bool value, std::string key) { setObject(Value(value), std::move(key)); }
    void setInteger(int64_t value, std::string key) { setObject(Value(static_cast<long long>(value)), std::move(key)); }
    void setDouble(double value, std::string key) { setObject(Value(value), std::move(key)); }

    // Defaults for keys without a value; kept in memory only (the application registers them at launch).
    void registerDefaults(const Dictionary& defaults);

    // Writes the domain to its file; false when it cannot be written (the values stay pending).
    bool synchronize();

    // The stored values merged over the registered defaults.
    Dictionary dictionaryRepresentation() const;
    const std::string& domain() const { return domain_; }
    const std::string& filePath() const { return path_; }
    // The file this object found unreadable was moved aside: where it now is; empty when none was.
    const std::string& unreadableFile() const { return unreadable_; }
    bool hasUnreadableFile() const { return !unreadable_.empty(); }

private:
    void load();

    std::string domain_;
    std::string path_;  // fixed when the object is made, so a later sandbox change cannot redirect it
    std::mutex writeMutex_;  // one file write at a time, in order
    mutable std::mutex mutex_;
    Dictionary values_;
    Dictionary registered_;
    std::string unreadable_;
    bool dirty_ = false;
};

}  // namespace fnd
