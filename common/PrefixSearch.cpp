#include "common/PrefixSearch.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string>

namespace {

// The text decomposed, without its combining marks, case-folded, as code points.
std::u32string folded(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;
    decomposed.foldCase();
    std::u32string out;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) out.push_back(char32_t(c));
        i += U16_LENGTH(c);
    }
    return out;
}

// The whole of `value` against the pattern ("*" any run, "?" any one code point), backtracking only to the
// last star, so the time stays bounded by the product of the lengths.
bool wildcardMatch(const std::u32string& value, const std::u32string& pattern) {
    size_t v = 0, p = 0;
    size_t starP = std::u32string::npos, starV = 0;
    while (v < value.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || (pattern[p] != U'*' && pattern[p] == value[v]))) {
            ++v;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starV = v;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

}  // namespace

bool PrefixSearch::beginsWithPattern(std::string_view value, std::string_view search) {
    std::u32string pattern = folded(search);
    pattern.push_back(U'*');
    return wildcardMatch(folded(value), pattern);
}
