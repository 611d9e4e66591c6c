#pragma once
// The one reading of an amount of money, and the three ways an amount becomes fen (1 yuan = 100 fen):
// - typed by the person: rounded half up to the fen once, when editing ends ("1.115" is 112 fen);
// - sent by a server and charged as it stands: taken exactly, refused when it holds a fraction of a fen;
// - computed (a unit price times a count): computed exactly, the fraction of a fen dropped once at the end.
// An amount text is digits with at most one "." and nothing else: no blank, sign, exponent or suffix.
// No floating-point number ever carries money here.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class Money {
public:
    using Fen = int64_t;

    // An amount read exactly: units / 10^scale (yuan, or fen where the text states fen).
    struct Decimal {
        int64_t units = 0;
        int scale = 0;  // digits after the point, trailing zeros dropped; 0 to 18

        bool operator==(const Decimal&) const = default;
        std::strong_ordering operator<=>(const Decimal& other) const;
    };

    // The amount of a text of digits with at most one "." and a digit on at least one side of it ("12",
    // "12.5", ".5", "12."); nothing for any other text (empty, a sign, a blank, an exponent, a second point,
    // anything after the number) and for one needing more than 18 significant digits.
    static std::optional<Decimal> read(std::string_view text);

    // A typed amount of yuan in fen, rounded half up: "1.115" is 112, "1.125" 113, "0.005" 1.
    static std::optional<Fen> typedFen(std::string_view text);
    // units / 10^(scale − decimals) rounded half up: the amount in units of 10^-decimals (decimals 0 to 2).
    static std::optional<int64_t> roundHalfUp(const Decimal& amount, int decimals);
    // The amount exactly in fen, from yuan (times 100) or from fen; nothing when it holds a fraction of a fen
    // ("12.345" yuan, "12.5" fen) or does not fit in 64 bits.
    static std::optional<Fen> exactFen(const Decimal& amount, bool inFen = false);
    static std::optional<Fen> exactFen(std::string_view text, bool inFen = false);
    // Price (yuan) times count in fen, the fraction of a fen dropped once, at the end: 0.015 × 3 is 4.
    // Nothing for a negative count or a product beyond 64 bits.
    static std::optional<Fen> timesCount(const Decimal& price, int64_t count);

    // The decimal text of a value: a text as it stands, a whole number's digits, and a fractional number
    // as the shortest text that reads back as the same number (a page's 12.3 is "12.3"). Nothing for any
    // other value.
    static std::optional<std::string> textOf(const fnd::Value& value);
    // A server's amount in fen as a reply gives it (its text or a whole number), read exactly: digits only,
    // with a "-" before them where a balance may be below zero. Nothing for any other value ("12.5", "12abc",
    // " 12", "1e3", beyond 64 bits), which no screen may show or decide by as a number.
    static std::optional<Fen> fenOf(const fnd::Value& value, bool mayBeNegative = false);

    // Fen as yuan with two decimals: 1250 is "12.50", 5 "0.05", -5 "-0.05".
    static std::string yuanText(Fen fen);
    // The same with the whole yuan in groups of three: 123456789 is "1,234,567.89".
    static std::string groupedYuanText(Fen fen);

    // Whole yuan (a count of one-yuan units) times 100; nothing when that does not fit in 64 bits.
    static std::optional<Fen> wholeYuanToFen(int64_t yuan);

    // True when the amount fits the order's signed 32-bit amount field.
    static bool fitsOrderAmount(Fen fen);
    // True when the amount can be charged: more than nothing and within the order's signed 32-bit field.
    static bool chargeable(Fen fen);
};
