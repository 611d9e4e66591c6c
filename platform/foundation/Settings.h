#pragma once
// The deployment settings: server hosts and ports, keys and secrets that must not live in source.
// Loaded from the JSON files of resources/settings/ (nested objects flatten to dotted keys, later files
// override earlier ones), then optionally from a deployment override file. Values are kept as text.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace fnd {

class Settings {
public:
    // The process's settings (reset and reloaded from resources/settings/ for every test).
    static Settings& current();

    // Loads every *.json file of a directory in name order; false when the directory or a file is unreadable.
    bool loadDirectory(const std::string& directory);
    // Loads one JSON file over the present values; false when unreadable or malformed.
    bool loadFile(const std::string& path);

    std::optional<std::string> text(std::string_view key) const;
    std::optional<int64_t> integer(std::string_view key) const;
    // A value written as hexadecimal text, as bytes.
    std::optional<Bytes> hexBytes(std::string_view key) const;

    void set(std::string key, std::string value);
    void clear();

private:
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace fnd
