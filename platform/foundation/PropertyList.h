#pragma once
// Property lists (XML or binary) to Value and Value to XML property lists. Reading maps dict, array,
// string, integer, real, true/false, data and date to the matching Value types (a uid reads as an
// Integer); anything unreadable, nested deeper than kMaxDepth, or larger than kMaxFileSize gives nil (which
// no property list can hold, so nil always means failure).
//
// Writing needs a value that a property list can hold: Null and handles cannot be written (nothing is
// returned), nil dictionary entries are left out, dates must lie within about 68 years of 2001 (the
// format's 32-bit seconds). Files are written atomically: a temporary file beside the target, then a rename.
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace fnd {

class PropertyList {
public:
    static constexpr size_t kMaxDepth = 512;
    static constexpr size_t kMaxFileSize = 64u << 20;

    static Value read(ByteView data);
    static Value readFile(const std::string& path);

    // The XML text; nothing when the value cannot be written.
    static std::optional<std::string> writeXml(const Value& value);
    // False when the value cannot be written or the file cannot be replaced; the old file is then untouched.
    // The new file gets the permission bits `mode` (the owner's alone for private files).
    static bool writeXmlFile(const Value& value, const std::string& path, unsigned mode = 0644);
};

}  // namespace fnd
