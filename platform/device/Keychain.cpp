/*
 * Stores keys and passwords as lines of text in one file, and reads that file afresh for every
 * operation, so a Keychain object holds no state but its path. A call takes the process-wide lock,
 * loads the items, searches or edits the list in memory and, if it changed something, writes the
 * whole list back through a temporary file. Keys are converted between KeyItem and StoredItem on
 * the way, while passwords are handled as StoredItem directly. A failed load ends the call with IO
 * before anything is written, which keeps a damaged file as it was.
 */
#include "platform/device/Keychain.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Text.h"

namespace dev {

namespace {

namespace fs = std::filesystem;

// One stored item: its class ("key" for key items) and its attributes, each kept as hexadecimal text in
// the file so that no value needs escaping. The file holds one item per line:
//   <class> <name>=<hex> <name>=<hex> ...
struct StoredItem {
    std::string itemClass;
    std::vector<std::pair<std::string, fnd::Bytes>> attributes;

    // The first attribute of that name wins. The pointer refers into this item, so it is valid
    // just until the item is changed, moved or destroyed.
    const fnd::Bytes* attribute(std::string_view name) const {
        for (const auto& [n, v] : attributes) {
            if (n == name) return &v;
        }
        return nullptr;
    }
};

// These words are written to the file, so changing one hides the items already stored under it.
// Like attribute names, they must pass validName() or load() rejects the file.
constexpr std::string_view kKeyClass = "key";
constexpr std::string_view kPasswordClass = "genp";

// Every keychain operation reads and rewrites the whole file under this lock, so concurrent callers in
// the process never lose each other's changes.
std::mutex& fileMutex() {
    // One mutex serves all Keychain objects, whatever their path, because two objects may refer to
    // the same file. It is not recursive: a public operation must not call another while holding
    // it.
    static std::mutex m;
    return m;
}

// Together with the process id this gives every save its own temporary name, for example
// ".tmp-41-0" and then ".tmp-41-1" in process 41.
std::atomic<unsigned> g_tempCounter{0};

// Letters only, so a name cannot contain the space, '=' or newline that separate the parts of the
// file. An attribute called "key2" would be saved without complaint, but the next load() would
// refuse the whole file.
bool validName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// The items of the file; an empty list when there is no file yet, nothing when it cannot be read or a
// line is damaged (the caller must then not write, or it would drop the unreadable items).
std::optional<std::vector<StoredItem>> load(const std::string& path) {
    std::error_code ec;
    // A missing file is an empty keychain only if the check itself raised no error; otherwise the
    // read below decides, so that an unreachable file is not taken for an empty one and
    // overwritten.
    if (!fs::exists(path, ec) && !ec) return std::vector<StoredItem>{};
    auto content = fnd::Sandbox::readFile(path);
    if (!content) return std::nullopt;

    std::vector<StoredItem> items;
    for (const std::string& line : fnd::text::split(fnd::textOf(*content), "\n")) {
        // save() ends each item with a newline, so the text after the last one is empty and is no
        // item.
        if (line.empty()) continue;
        const auto fields = fnd::text::split(line, " ");
        StoredItem item;
        item.itemClass = fields[0];
        if (!validName(item.itemClass)) return std::nullopt;
        for (size_t i = 1; i < fields.size(); ++i) {
            // The first '=' ends the name; hexadecimal text cannot contain another.
            const size_t eq = fields[i].find('=');
            if (eq == std::string::npos || !validName(std::string_view(fields[i]).substr(0, eq))) return std::nullopt;
            auto value = fnd::fromHex(std::string_view(fields[i]).substr(eq + 1));
            if (!value) return std::nullopt;
            item.attributes.emplace_back(fields[i].substr(0, eq), std::move(*value));
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool writeAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        // write() may take fewer bytes than offered: if it takes 4 of 10, the next round offers
        // the remaining 6 from offset 4. An interrupted call is repeated with nothing counted.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Replaces the file atomically; the file is created with mode 0600 and its folder with mode 0700.
bool save(const std::string& path, const std::vector<StoredItem>& items) {
    std::string text;
    // A password "c" for service "a" and account "b" becomes the line "genp service=61 account=62
    // value=63".
    for (const auto& item : items) {
        text += item.itemClass;
        for (const auto& [name, value] : item.attributes) {
            text += ' ';
            text += name;
            text += '=';
            text += fnd::toHex(value);
        }
        text += '\n';
    }

    const fs::path target(path);
    std::error_code ec;
    // The mode is set just on a folder created here; one that exists keeps its permissions.
    if (target.has_parent_path() && !fs::exists(target.parent_path(), ec)) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return false;
        fs::permissions(target.parent_path(), fs::perms::owner_all, ec);
    }
    // The temporary file lies beside the target because rename() replaces a file in one step only
    // within a file system. O_EXCL makes the open fail rather than reuse a file of that name.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // The mode given to open() is reduced by the process's umask, so fchmod() sets it exactly.
    // Writing and syncing come before the rename, so that the real name is not given to a
    // half-written file.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, text) && fnd::Sandbox::syncFile(fd);
    // close() stands first in the expression so that the descriptor is released even when an
    // earlier step failed; its own failure also counts.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

StoredItem toStored(const KeyItem& key) {
    return StoredItem{std::string(kKeyClass),
                      {{"tag", key.applicationTag},
                       {"type", fnd::bytesOf(key.keyType)},
                       {"keyClass", fnd::bytesOf(key.keyClass)},
                       {"value", key.value}}};
}

// Gives nothing for a password or for a key lacking one of its four attributes. Callers skip such
// items, yet they stay in the list and are written back unchanged.
std::optional<KeyItem> toKey(const StoredItem& item) {
    if (item.itemClass != kKeyClass) return std::nullopt;
    const fnd::Bytes *tag = item.attribute("tag"), *type = item.attribute("type"),
                     *keyClass = item.attribute("keyClass"), *value = item.attribute("value");
    if (!tag || !type || !keyClass || !value) return std::nullopt;
    return KeyItem{*tag, fnd::textOf(*type), fnd::textOf(*keyClass), *value};
}

bool isPassword(const StoredItem& item, std::string_view service, std::string_view account) {
    if (item.itemClass != kPasswordClass) return false;
    const fnd::Bytes *s = item.attribute("service"), *a = item.attribute("account");
    return s && a && fnd::textOf(*s) == service && fnd::textOf(*a) == account;
}

// The tag must be equal; an unset type or class places no condition. A query with just a tag
// therefore matches both the "public" and the "private" key stored under it.
bool matches(const KeyQuery& query, const KeyItem& key) {
    return key.applicationTag == query.applicationTag && (!query.keyType || *query.keyType == key.keyType) &&
           (!query.keyClass || *query.keyClass == key.keyClass);
}

}  // namespace

// The sandbox's library folder is looked up once, here; the object keeps that path afterwards.
Keychain::Keychain() : path_((fs::path(fnd::Sandbox::library()) / "Keychains" / "keychain.txt").string()) {}

Keychain::Keychain(std::string path) : path_(std::move(path)) {}

KeychainStatus Keychain::addKey(const KeyItem& item) {
    if (item.applicationTag.empty()) return KeychainStatus::Param;
    std::lock_guard lock(fileMutex());
    auto items = load(path_);
    if (!items) return KeychainStatus::IO;
    // Type and class are both set, even if empty, so they must match exactly. The value is not
    // compared: the same tag, type and class with other data is still a duplicate.
    const KeyQuery same{item.applicationTag, item.keyType, item.keyClass};
    for (const auto& stored : *items) {
        if (auto key = toKey(stored); key && matches(same, *key)) return KeychainStatus::DuplicateItem;
    }
    items->push_back(toStored(item));
    return save(path_, *items) ? KeychainStatus::Success : KeychainStatus::IO;
}

KeychainStatus Keychain::deleteKeys(const KeyQuery& query) {
    if (query.applicationTag.empty()) return KeychainStatus::Param;
    std::lock_guard lock(fileMutex());
    auto items = load(path_);
    if (!items) return KeychainStatus::IO;
    const size_t before = items->size();
    std::erase_if(*items, [&](const StoredItem& stored) {
        auto key = toKey(stored);
        return key && matches(query, *key);
    });
    // An unchanged count means nothing matched, and the file is not rewritten.
    if (items->size() == before) return KeychainStatus::ItemNotFound;
    return save(path_, *items) ? KeychainStatus::Success : KeychainStatus::IO;
}

KeychainStatus Keychain::copyMatchingKey(const KeyQuery& query, KeyItem& result) const {
    if (query.applicationTag.empty()) return KeychainStatus::Param;
    std::lock_guard lock(fileMutex());
    auto items = load(path_);
    if (!items) return KeychainStatus::IO;
    for (const auto& stored : *items) {
        if (auto key = toKey(stored); key && matches(query, *key)) {
            // `result` is assigned on success only; on the other outcomes it keeps what the caller
            // had in it.
            result = std::move(*key);
            return KeychainStatus::Success;
        }
    }
    return KeychainStatus::ItemNotFound;
}

KeychainStatus Keychain::setPassword(std::string_view service, std::string_view account, std::string_view password) {
    std::lock_guard lock(fileMutex());
    auto items = load(path_);
    if (!items) return KeychainStatus::IO;
    // The old entry is removed and the new one added before a single save, so if the save fails
    // the file still holds the old password.
    std::erase_if(*items, [&](const StoredItem& stored) { return isPassword(stored, service, account); });
    items->push_back(StoredItem{std::string(kPasswordClass),
                                {{"service", fnd::bytesOf(service)},
                                 {"account", fnd::bytesOf(account)},
                                 {"value", fnd::bytesOf(password)}}});
    return save(path_, *items) ? KeychainStatus::Success : KeychainStatus::IO;
}

KeychainStatus Keychain::copyPassword(std::string_view service, std::string_view account, std::string& result) const {
    std::lock_guard lock(fileMutex());
    auto items = load(path_);
    if (!items) return KeychainStatus::IO;
    for (const auto& stored : *items) {
        if (!isPassword(stored, service, account)) continue;
        const fnd::Bytes* value = stored.attribute("value");
        // The entry exists but is incomplete, which is reported as a damaged keychain and not as a
        // missing password.
        if (!value) return KeychainStatus::IO;
        result = fnd::textOf(*value);
        return KeychainStatus::Success;
    }
    return KeychainStatus::ItemNotFound;
}

KeychainStatus Keychain::deletePassword(std::string_view service, std::string_view account) {
    std::lock_guard lock(fileMutex());
    auto items = load(path_);
    if (!items) return KeychainStatus::IO;
    const size_t before = items->size();
    // Key items and passwords of other pairs do not satisfy isPassword() and are kept.
    std::erase_if(*items, [&](const StoredItem& stored) { return isPassword(stored, service, account); });
    if (items->size() == before) return KeychainStatus::ItemNotFound;
    return save(path_, *items) ? KeychainStatus::Success : KeychainStatus::IO;
}

}  // namespace dev
