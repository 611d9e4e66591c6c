#pragma once
// The shopping-card purchase's rules over the product record and the typed count: the count's bounds from
// "amounts", the checks of the purchase form in their order, and the order amount from "agentprice".
#include <optional>
#include <string>
#include <string_view>

#include "common/Money.h"

namespace shoppingcard {

// The integer value of a text as the form reads it: optional blanks and sign, then digits; 0 when no number
// starts the text; clamped to the range of long long.
long long integerValue(std::string_view text);

// "1-10": the minimum before "-", the maximum after it; a text without "-" is that number as both bounds.
struct CountBounds {
    long long minimum = 0;
    long long maximum = 0;
};
CountBounds countBounds(std::string_view amounts);

// The purchase form's refusal of the typed count, or nothing when it may be bought: a count is digits only,
// within the bounds of "amounts" and the stock.
std::optional<std::string> countRefusal(std::string_view count, std::string_view amounts, std::string_view innum);

// One card's price with every "," removed (yuan) times the count, in fen: computed exactly, the fraction of
// a fen dropped once at the end (0.015 × 3 is 4); nothing for a price that is no amount, a negative count or
// a product that does not fit.
std::optional<Money::Fen> orderFen(std::string_view agentprice, long long count);

}  // namespace shoppingcard
