/*
 * Converts text, doubles and whole yuan to fen, answering with an empty optional when the result
 * does not fit in 64 bits. Text is read digit by digit in integers, yuan held as a double go
 * through the same rounding as fen, and a separate test tells whether an amount fits a signed
 * 32-bit field.
 */
#include "features/kit/Money.h"

#include <cmath>
#include <limits>

namespace kit {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// value * 10 + digit without overflow; false when it would not fit.
bool pushDigit(Fen& value, int digit) {
    constexpr Fen kMax = std::numeric_limits<Fen>::max();
    // Tested before multiplying, because signed overflow is undefined. After 922337203685477580 a
    // 7 still fits, an 8 does not.
    if (value > (kMax - digit) / 10) return false;
    value = value * 10 + digit;
    return true;
}

}  // namespace

std::optional<Fen> truncateToFen(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    Fen fen = 0;
    bool any = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        any = true;
        if (!pushDigit(fen, text[i] - '0')) return std::nullopt;
    }
    int decimals = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            any = true;
            // Later decimals are read but not added: "1.239" gives 123.
            if (decimals < 2) {
                if (!pushDigit(fen, text[i] - '0')) return std::nullopt;
                ++decimals;
            }
        }
    }
    if (!any) return Fen{0};
    // Pads to two decimals: "1.5" stands at 15 here and becomes 150.
    for (; decimals < 2; ++decimals)
        if (!pushDigit(fen, 0)) return std::nullopt;
    return negative ? -fen : fen;
}

std::optional<Fen> roundFen(double fen) {
    if (!std::isfinite(fen)) return std::nullopt;
    // "%.0f" rounds to nearest with ties to even in the default rounding mode; nearbyint does the same.
    const double rounded = std::nearbyint(fen);
    // The upper bound is 2^63 itself, hence >=; a double cannot hold the largest 64-bit integer
    // exactly.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) return std::nullopt;
    return static_cast<Fen>(rounded);
}

std::optional<Fen> roundToFen(double yuan) { return roundFen(yuan * 100); }

std::optional<Fen> wholeYuanToFen(int64_t yuan) {
    constexpr Fen kMax = std::numeric_limits<Fen>::max() / 100;
    if (yuan > kMax || yuan < -kMax) return std::nullopt;
    return yuan * 100;
}

bool fitsOrderAmount(Fen fen) {
    return fen >= std::numeric_limits<int32_t>::min() && fen <= std::numeric_limits<int32_t>::max();
}

}  // namespace kit
