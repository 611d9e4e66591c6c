/*
 * Reads amounts into whole units with a decimal scale and turns them into fen by integer
 * arithmetic. Text passes through read, which refuses anything malformed; the result then goes to
 * roundHalfUp, exactFen or timesCount, depending on what may happen to a fraction of a fen. Server
 * values first become text through textOf, and fen are formatted back by yuanText. Failure is an
 * empty optional, so callers must test before using an amount.
 */
#include "common/Money.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr int kMostDigits = 18;  // every 18-digit number fits in 64 bits

// Holds for n from 0 to 18; 10^19 would not fit in 64 bits.
constexpr int64_t pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// units × 10^(shift − scale) for a scale of `shift` or less; nothing beyond 64 bits.
std::optional<Money::Fen> scaledUp(int64_t units, int scale, int shift) {
    Money::Fen fen = 0;
    if (__builtin_mul_overflow(units, pow10(shift - scale), &fen)) return std::nullopt;
    return fen;
}

}  // namespace

std::optional<Money::Decimal> Money::read(std::string_view text) {
    const size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Refuses "" and "." alone, while "12." and ".5" go on.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    for (std::string_view part : {whole, fraction}) {
        for (char c : part) {
            if (!isDigit(c)) return std::nullopt;  // a sign, blank, exponent, second point or suffix
        }
    }
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    // Counted after the outer zeros are gone, so "000.500" needs one digit. Zeros right after the
    // point still count: "0.005" needs three.
    if (whole.size() + fraction.size() > size_t(kMostDigits)) return std::nullopt;
    Decimal amount;
    // "12.50" arrives as "12" and "5" and becomes units 125, scale 1. Dropping the trailing zeros
    // gives equal amounts equal fields, which keeps the defaulted == in agreement with <=>.
    for (std::string_view part : {whole, fraction}) {
        for (char c : part) amount.units = amount.units * 10 + (c - '0');
    }
    amount.scale = int(fraction.size());
    return amount;
}

std::strong_ordering Money::Decimal::operator<=>(const Decimal& other) const {
    // Both at 18 decimals: below 10^36, well inside 128 bits.
    using Wide = __int128;
    const Wide mine = Wide(units) * pow10(kMostDigits - scale);
    const Wide theirs = Wide(other.units) * pow10(kMostDigits - other.scale);
    return mine <=> theirs;
}

std::optional<int64_t> Money::roundHalfUp(const Decimal& amount, int decimals) {
    if (amount.scale <= decimals) return scaledUp(amount.units, amount.scale, decimals);
    // "1.115" to 2 decimals: 1115 over 10 is 111, rest 5, and 5 >= 10 - 5 rounds up to 112.
    // Comparing with divisor - rest avoids doubling the rest.
    const int64_t divisor = pow10(amount.scale - decimals);
    const int64_t rest = amount.units % divisor;
    // Half up: the rest is at least half a unit. The quotient is at most 10^17, so one more fits.
    return amount.units / divisor + (rest >= divisor - rest ? 1 : 0);
}

std::optional<Money::Fen> Money::typedFen(std::string_view text) {
    const auto amount = read(text);
    if (!amount) return std::nullopt;
    return roundHalfUp(*amount, 2);
}

std::optional<Money::Fen> Money::exactFen(const Decimal& amount, bool inFen) {
    const int shift = inFen ? 0 : 2;
    // Trailing zeros are already dropped, so "12.500" yuan has scale 1 and passes, while "12.345"
    // has scale 3 and is refused.
    if (amount.scale > shift) return std::nullopt;
    return scaledUp(amount.units, amount.scale, shift);
}

std::optional<Money::Fen> Money::exactFen(std::string_view text, bool inFen) {
    const auto amount = read(text);
    if (!amount) return std::nullopt;
    return exactFen(*amount, inFen);
}

std::optional<Money::Fen> Money::timesCount(const Decimal& price, int64_t count) {
    if (count < 0) return std::nullopt;
    using Wide = __int128;
    constexpr Wide kMax = std::numeric_limits<Fen>::max();
    Wide product = Wide(price.units) * count;  // both below 2^63: the product fits in 127 bits
    if (price.scale <= 2) {
        // Checking here also keeps the multiplication below, by at most 100, inside 128 bits.
        if (product > kMax) return std::nullopt;  // scaling up only makes it larger
        product *= pow10(2 - price.scale);
    } else {
        // 0.015 × 3 is 15 × 3 = 45 at scale 3; divided by 10 it gives 4 fen.
        product /= pow10(price.scale - 2);  // the fraction of a fen dropped, once
    }
    if (product > kMax) return std::nullopt;
    return Fen(product);
}

std::optional<std::string> Money::textOf(const fnd::Value& value) {
    if (const std::string* text = value.text()) return *text;
    // Whole numbers are taken before the double path, so that large ones keep all their digits.
    if (const auto whole = value.integer()) return std::to_string(*whole);
    if (!value.isNumber()) return std::nullopt;
    // A fractional number from JSON: the shortest text that reads back as it, which is how it was written.
    const double number = value.doubleValue();
    if (!std::isfinite(number)) return std::nullopt;
    char buffer[64];
    // Fixed notation, because read refuses an exponent. A number too long for the buffer yields
    // nothing.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    if (result.ec != std::errc()) return std::nullopt;
    return std::string(buffer, result.ptr);
}

std::optional<Money::Fen> Money::fenOf(const fnd::Value& value, bool mayBeNegative) {
    const auto text = textOf(value);
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    const bool negative = mayBeNegative && !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    // Stricter than read, which would accept "12."; a "-" that was not allowed above is also
    // refused here.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const auto fen = exactFen(digits, true);
    if (!fen) return std::nullopt;
    // The magnitude has at most 18 digits, so negating it cannot overflow.
    return negative ? -*fen : *fen;
}

std::string Money::yuanText(Fen fen) {
    // Unsigned, so that the most negative amount has a magnitude too.
    const uint64_t magnitude = fen < 0 ? 0 - uint64_t(fen) : uint64_t(fen);
    const uint64_t cents = magnitude % 100;
    return (fen < 0 ? "-" : "") + std::to_string(magnitude / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

std::string Money::groupedYuanText(Fen fen) {
    const std::string plain = yuanText(fen);
    const size_t sign = fen < 0 ? 1 : 0;
    const size_t point = plain.find('.');
    std::string out = plain.substr(0, sign);
    for (size_t i = sign; i < point; ++i) {
        // For "1234567.89" the point is at 7, so commas go before positions 1 and 4. Testing i >
        // sign prevents a leading comma, as in "-123.45".
        if (i > sign && (point - i) % 3 == 0) out += ',';
        out += plain[i];
    }
    return out + plain.substr(point);
}

std::optional<Money::Fen> Money::wholeYuanToFen(int64_t yuan) {
    // The division rounds down, so multiplying by 100 stays within 64 bits at both ends.
    constexpr Fen kMax = std::numeric_limits<Fen>::max() / 100;
    if (yuan > kMax || yuan < -kMax) return std::nullopt;
    return yuan * 100;
}

// The upper end is 2147483647 fen, or 21474836.47 yuan.
bool Money::fitsOrderAmount(Fen fen) {
    return fen >= std::numeric_limits<int32_t>::min() && fen <= std::numeric_limits<int32_t>::max();
}

bool Money::chargeable(Fen fen) { return fen > 0 && fen <= std::numeric_limits<int32_t>::max(); }
