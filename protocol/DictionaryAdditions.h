#pragma once
// Dictionary additions: the request client's value/key argument lists, typed reads and query URLs.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class DictionaryAdditions {
public:
    // A dictionary given as its first value is answered unchanged. Otherwise `rest` is read as key, value,
    // key, value... after `first`: each value is followed by its key, and the list ends at the first nil.
    // A value left without a key is dropped; a later equal key replaces the earlier value.
    static fnd::Dictionary dictionaryWithVaParam(const fnd::Value& first, std::initializer_list<fnd::Value> rest);
    // The value under the key unless it is absent or null, else the default.
    static fnd::Value getStringValueForKey(const fnd::Dictionary& dictionary, std::string_view key,
                                           const fnd::Value& defaultValue);
    // The base with "?key=value" / "&key=value" pieces appended (texts URL-encoded, other values as their
    // description); nothing when the result is no valid URL.
    static std::optional<std::string> getURL(const fnd::Dictionary& dictionary, std::string_view base);
};
