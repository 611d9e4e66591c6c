#pragma once
// Regular expressions in ICU syntax (the platform's regular-expression syntax): whole-text match and first
// match with capture groups, optionally ignoring case. An invalid pattern matches nothing and throws
// nothing; a match that runs away (catastrophic backtracking) is stopped and counts as no match.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Text.h"

namespace fnd {

class Regex {
public:
    struct Match {
        // Group 0 is the whole match; a group that took no part has no text and a NotFound range.
        std::vector<std::optional<std::string>> groups;
        std::vector<text::Range> ranges;  // UTF-16 ranges in the searched text

        const std::string& text() const { return *groups[0]; }
        text::Range range() const { return ranges[0]; }
        // The group's text, empty when it took no part or does not exist.
        std::string group(size_t index) const;
    };

    explicit Regex(std::string_view pattern, bool ignoreCase = false);

    bool valid() const { return pattern_ != nullptr; }
    // True when the whole text matches.
    bool matches(std::string_view text) const;
    // The first match anywhere in the text.
    std::optional<Match> firstMatch(std::string_view text) const;

    // One-off whole-text match ("SELF MATCHES pattern").
    static bool wholeMatch(std::string_view pattern, std::string_view text, bool ignoreCase = false) {
        return Regex(pattern, ignoreCase).matches(text);
    }

private:
    struct Pattern;
    std::shared_ptr<const Pattern> pattern_;
};

}  // namespace fnd
