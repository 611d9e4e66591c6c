#include "features/life/ShoppingCard/ShoppingCardRules.h"

#include <limits>

#include "common/TextLimit.h"

namespace shoppingcard {

long long integerValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<long long>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

CountBounds countBounds(std::string_view amounts) {
    const size_t dash = amounts.find('-');
    if (dash == std::string_view::npos) {
        const long long only = integerValue(amounts);
        return {only, only};
    }
    return {integerValue(amounts.substr(0, dash)), integerValue(amounts.substr(dash + 1))};
}

std::optional<std::string> countRefusal(std::string_view count, std::string_view amounts, std::string_view innum) {
    if (count.empty()) return "请输入购物卡个数!";
    // Digits only: "1.5", "+2" or "2abc" is no count of cards, whatever number it starts with.
    if (!TextLimit(count.size(), TextLimit::Chars::Digits).accepts(count)) return "请输入正确的购物卡个数!";
    const long long n = integerValue(count);
    const CountBounds bounds = countBounds(amounts);
    if (n < bounds.minimum || n > bounds.maximum) return "请输入正确的购物卡个数!";
    if (n > integerValue(innum)) return "购物个数不能超过库存";
    return std::nullopt;
}

std::optional<Money::Fen> orderFen(std::string_view agentprice, long long count) {
    std::string price;
    for (char c : agentprice) {
        if (c != ',') price.push_back(c);
    }
    const auto each = Money::read(price);
    if (!each) return std::nullopt;
    // Computed exactly and the fraction of a fen dropped once, at the end; a negative count (the most
    // negative one too) is no count and gives nothing.
    return Money::timesCount(*each, count);
}

}  // namespace shoppingcard
