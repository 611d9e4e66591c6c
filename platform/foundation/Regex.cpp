/*
 * Runs ICU regular expressions over text converted to UnicodeString. The constructor compiles the
 * pattern and leaves pattern_ null on failure, which both match functions test first. Each call
 * then makes its own matcher with a time limit.
 */
#include "platform/foundation/IcuText.h"
#include "platform/foundation/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace fnd {

using detail::unicodeOf;

namespace {

// Step budget of one match (ICU counts it in units of roughly a millisecond of work), so a pathological
// pattern on a long text ends as "no match" instead of hanging.
constexpr int32_t kTimeLimit = 2000;


}  // namespace

struct Regex::Pattern {
    std::unique_ptr<icu::RegexPattern> compiled;  // immutable after compiling; matchers are made per call
};

std::string Regex::Match::group(size_t index) const {
    // Covers both an index past the last group and a group that took no part.
    if (index >= groups.size() || !groups[index]) return {};
    return *groups[index];
}

Regex::Regex(std::string_view pattern, bool ignoreCase) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(unicodeOf(pattern), ignoreCase ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return;
    auto p = std::make_shared<Pattern>();
    p->compiled = std::move(compiled);
    pattern_ = std::move(p);
}

bool Regex::matches(std::string_view text) const {
    if (!pattern_) return false;
    // The matcher refers to this string without copying it, so it must outlive the matcher.
    icu::UnicodeString input = unicodeOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern_->compiled->matcher(input, status));
    if (U_FAILURE(status)) return false;
    m->setTimeLimit(kTimeLimit, status);
    bool found = m->matches(status);
    // Running out of time is reported through `status`, so the result alone is not enough.
    return U_SUCCESS(status) && found;
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
    if (!pattern_) return std::nullopt;
    icu::UnicodeString input = unicodeOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern_->compiled->matcher(input, status));
    if (U_FAILURE(status)) return std::nullopt;
    m->setTimeLimit(kTimeLimit, status);
    if (!m->find(status) || U_FAILURE(status)) return std::nullopt;
    Match match;
    const int32_t groups = m->groupCount();
    for (int32_t g = 0; g <= groups; ++g) {
        int32_t start = m->start(g, status), end = m->end(g, status);
        if (U_FAILURE(status)) return std::nullopt;
        // ICU gives -1 for a group that took no part: (a)|(b) on "b" leaves group 1 so. An empty
        // entry keeps groups and ranges aligned with the group numbers.
        if (start < 0) {
            match.groups.emplace_back(std::nullopt);
            match.ranges.push_back({});
            continue;
        }
        std::string utf8;
        input.tempSubStringBetween(start, end).toUTF8String(utf8);
        match.groups.emplace_back(std::move(utf8));
        match.ranges.push_back({size_t(start), size_t(end - start)});
    }
    return match;
}

}  // namespace fnd
