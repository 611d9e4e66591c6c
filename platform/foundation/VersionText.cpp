/*
 * Orders two version texts by walking both at once: each round cuts one part off each text and
 * compares the pair, and the first pair that differs decides. Numbers are compared as digit
 * strings and never converted, so their length has no limit. The parts are views into the caller's
 * texts.
 */
#include "platform/foundation/VersionText.h"

#include <algorithm>

namespace fnd {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
int sign(int v) { return (v > 0) - (v < 0); }

// The next part of `text` from `at` (up to the next dot), and `at` moved past its dot.
std::string_view nextPart(std::string_view text, size_t& at) {
    // A text that has run out yields an empty part, so the longer text's remaining parts are
    // compared with nothing.
    if (at >= text.size()) return {};
    const size_t dot = text.find('.', at);
    const size_t end = dot == std::string_view::npos ? text.size() : dot;
    std::string_view part = text.substr(at, end - at);
    at = dot == std::string_view::npos ? text.size() : dot + 1;
    return part;
}

// Compares two parts: their leading numbers by value (any length, no overflow), then what follows.
int compareParts(std::string_view a, std::string_view b) {
    const auto digitsOf = [](std::string_view p) {
        const size_t n = size_t(std::find_if(p.begin(), p.end(), [](char c) { return !isDigit(c); }) - p.begin());
        std::string_view digits = p.substr(0, n);
        while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
        return std::pair{digits, p.substr(n)};
    };
    const auto [da, ra] = digitsOf(a);
    const auto [db, rb] = digitsOf(b);
    // Without leading zeros, more digits means a larger number: "10" beats "9" by length alone,
    // and "0" becomes empty, equal to a missing part.
    if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
    if (int c = sign(da.compare(db))) return c;
    const size_t n = std::min(ra.size(), rb.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes above 127 order after ASCII whether or not char is signed.
        const auto ca = (unsigned char)lower(ra[i]), cb = (unsigned char)lower(rb[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return ra.size() == rb.size() ? 0 : (ra.size() < rb.size() ? -1 : 1);
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    size_t atA = 0, atB = 0;
    while (atA < a.size() || atB < b.size()) {
        const std::string_view pa = nextPart(a, atA), pb = nextPart(b, atB);
        if (int c = compareParts(pa, pb)) return c;
    }
    return 0;
}

}  // namespace fnd
