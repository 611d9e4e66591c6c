#pragma once
// Internal to platform/foundation: UTF-8 text to and from ICU strings.
#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace fnd::detail {

inline icu::UnicodeString unicodeOf(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}

inline std::string utf8Of(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace fnd::detail
