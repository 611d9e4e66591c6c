#pragma once
// Dotted version texts ("2.0.10", "03.58") compared part by part, each part by its leading number, so that
// "7.10" orders after "7.9". Text after a part's digits ("2.0.9b") breaks a tie, letters ignoring case; a
// missing part counts as 0 ("2.0" equals "2.0.0").
#include <string_view>

namespace fnd {

// Negative when `a` orders before `b`, 0 when they are the same version, positive when `a` orders after.
int compareVersions(std::string_view a, std::string_view b);

inline bool versionAtLeast(std::string_view version, std::string_view required) {
    return compareVersions(version, required) >= 0;
}

}  // namespace fnd
