#pragma once
// JSON text to Value and back. Reading keeps the key order of objects, gives Integer for integers that fit
// 64 signed bits and Double for every other number, Bool for true/false and Null for null; any fault (bad
// syntax, invalid UTF-8, nesting deeper than kMaxDepth) gives nothing. Writing is compact (no spaces or line
// breaks), keeps dictionary order and nulls, leaves '/' and non-ASCII characters as they are, and writes
// doubles in their shortest round-trip form (100.0 → 100, 0.1 → 0.1).
//
// Values JSON has no form for are written as: bytes → Base64 text, date → seconds since 1970 as a number,
// nil, handles and non-finite doubles → null. Texts with malformed UTF-8 get U+FFFD in place of each bad byte.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace fnd {

class Json {
public:
    static constexpr size_t kMaxDepth = 512;

    // By default the top level must be an object or an array; allowFragments also accepts a bare scalar.
    static std::optional<Value> read(std::string_view text, bool allowFragments = false);
    static std::optional<Value> read(ByteView bytes, bool allowFragments = false);

    static std::string write(const Value& value);
};

}  // namespace fnd
