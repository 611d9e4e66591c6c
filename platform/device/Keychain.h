#pragma once
// The device keychain: items that outlive the application process, kept in one file readable by the
// application's user only (mode 0600) under the sandbox root. Key items are found by their application
// tag, key type and key class, as the platform's keychain finds them; generic passwords by service and account.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace dev {

// Outcomes with the platform keychain's status values.
enum class KeychainStatus : int32_t {
    Success = 0,
    IO = -36,               // the keychain file cannot be read or written, or is damaged
    Param = -50,            // an item or query without an application tag
    DuplicateItem = -25299,
    ItemNotFound = -25300,
};

struct KeyItem {
    fnd::Bytes applicationTag;
    std::string keyType = "RSA";
    std::string keyClass = "public";
    fnd::Bytes value;  // the key's data
};

// Which key items an operation applies to; an unset attribute matches any value.
struct KeyQuery {
    fnd::Bytes applicationTag;
    std::optional<std::string> keyType;
    std::optional<std::string> keyClass;
};

class Keychain {
public:
    // The keychain of the current sandbox.
    Keychain();
    // A keychain kept in the given file.
    explicit Keychain(std::string path);

    const std::string& path() const { return path_; }

    // Adds a key item; DuplicateItem when one with the same tag, type and class exists.
    KeychainStatus addKey(const KeyItem& item);
    // Deletes every key item the query matches; ItemNotFound when none does.
    KeychainStatus deleteKeys(const KeyQuery& query);
    // The first key item the query matches into `result`; ItemNotFound when none does.
    KeychainStatus copyMatchingKey(const KeyQuery& query, KeyItem& result) const;

    // Generic passwords, one per (service, account). Setting replaces an existing password of the pair.
    KeychainStatus setPassword(std::string_view service, std::string_view account, std::string_view password);
    // The password of the pair into `result`; ItemNotFound when there is none.
    KeychainStatus copyPassword(std::string_view service, std::string_view account, std::string& result) const;
    KeychainStatus deletePassword(std::string_view service, std::string_view account);

private:
    std::string path_;
};

}  // namespace dev
