#pragma once
// The application's preferences: one domain of key/value pairs kept in memory, written to
// Library/Preferences/<domain>.plist of the sandbox (readable by the owner alone) by synchronize() (and when
// the object goes away), and read
// back by the next object over the same domain, as after a restart. A file that cannot be read is moved aside
// (<file>.unreadable, numbered when one is there already), never overwritten, and the object says so; it stays
// listed, at this start and every later one, until the application marks what it needs of it read out, and what is
// still whole in it can be read entry by entry.
// Registered defaults answer for keys that hold no value and are never written. Safe to use from several
// threads.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace fnd {

class UserDefaults {
public:
    // The names of the files set aside that the application has read out (setAsideFileRead), kept in the domain.
    static constexpr const char* kSetAsideReadKey = "PreferencesSetAsideRead";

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

    // The domain's files set aside, by this object or at an earlier start, that the application has not marked read
    // out yet, oldest first: a start that sets a file aside and ends before the application reads it leaves it
    // listed for the next.
    std::vector<std::string> setAsideFiles() const;
    // The application has read out what it needs of the set-aside file and said so: it leaves the list, for later
    // starts too (marked in the domain, written at once). The file itself stays where it is.
    void setAsideFileRead(const std::string& path);
    // The entries still whole under `key` of a file set aside: of the list under the key (or its one value), those
    // that stand whole before the place where the file is cut short or damaged, each read on its own; of a file
    // that reads whole as a dictionary, the entries under the key. Nothing when the file cannot be read or holds
    // nothing under the key.
    static Array entriesStillWhole(const std::string& path, std::string_view key);

private:
    void load();
    // Moves the unreadable file aside; the names read out that are still whole in it stay read out.
    void setAside();
    // Lists the domain's set-aside files not read out.
    void findSetAside();

    std::string domain_;
    std::string path_;  // fixed when the object is made, so a later sandbox change cannot redirect it
    std::mutex writeMutex_;  // one file write at a time, in order
    mutable std::mutex mutex_;
    Dictionary values_;
    Dictionary registered_;
    std::string unreadable_;
    std::vector<std::string> setAside_;  // file names in the preferences folder, oldest first
    bool dirty_ = false;
};

}  // namespace fnd
