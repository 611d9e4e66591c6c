#pragma once
// Bundle property lists read by name, anew at every call: home menu tiles, segments, More and personal
// rows, the reader-type list.
#include <string_view>

#include "platform/foundation/Value.h"

class PlistReader {
public:
    // The dictionary of the bundle file "<name>.plist", or nil when it is missing or not a dictionary.
    static fnd::Value getDictionary(std::string_view name);
    static fnd::Value getDictionary(std::string_view name, std::string_view key);
};
