/*
 * Checks that decimal text, counted prices and server values become whole fen, hundredths of a
 * yuan, and text again without the errors of binary fractions. Most of it is tables, where a row
 * holds an input and its expected result and nullopt means that the input is refused or the result
 * does not fit. Money::read yields a Decimal on which comparing, rounding and multiplying work, so
 * a fraction of a fen is settled once, at the end. Three limits are probed: eighteen significant
 * digits when reading, 64 bits for a computed amount and 32 bits for an order's amount.
 */
#include "common/Money.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Fen = Money::Fen;

TEST(Money, OneReadingForEveryAmountText) {
    struct Case {
        const char* text;
        std::optional<Fen> typed;  // rounded half up
        std::optional<Fen> exact;  // charged as it stands
    };
    // 1.115 yuan is 111.5 fen and goes up to 112, while 1.1149999999 is 111.499999 fen and stays
    // at 111. The exact reading refuses both, since neither is a whole number of fen.
    const Case kCases[] = {
        {"1.115", 112, std::nullopt},  // a double holds 1.11499999..., which rounds to 111
        {"1.125", 113, std::nullopt},
        {"0.015", 2, std::nullopt},
        {"0.005", 1, std::nullopt},
        {"0.004", 0, std::nullopt},
        {"1.999", 200, std::nullopt},
        {"1.1149999999", 111, std::nullopt},
        {"0.01", 1, 1},
        {"1.10", 110, 110},
        {"12.30", 1230, 1230},
        {"12.300", 1230, 1230},  // the value has two decimals
        {"0.1", 10, 10},
        {"99999.99", 9999999, 9999999},
        {"0.29", 29, 29},
        {"19.99", 1999, 1999},
        {".5", 50, 50},
        {"5.", 500, 500},
        {"007", 700, 700},
        {"0", 0, 0},
        {"9999999999999999.99", 999999999999999999, 999999999999999999},  // eighteen digits
        {"99999999999999999.99", std::nullopt, std::nullopt},
        {"000000000000000000001.5", 150, 150},  // leading and trailing zeros are not significant
        {"1.50000000000000000000", 150, 150},
        // Not an amount: nothing but digits and one point, with a digit beside it.
        {"", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"-5", std::nullopt, std::nullopt},
        {"+5", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        {"1..2", std::nullopt, std::nullopt},
        {" 12", std::nullopt, std::nullopt},
        {"12 ", std::nullopt, std::nullopt},
        {"1,234", std::nullopt, std::nullopt},
        {"０１", std::nullopt, std::nullopt},  // full-width digits
        {"nan", std::nullopt, std::nullopt},
        {"1234567890123456789", std::nullopt, std::nullopt},  // nineteen significant digits
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Money::typedFen(c.text), c.typed) << c.text;
        EXPECT_EQ(Money::exactFen(c.text), c.exact) << c.text;
    }
    // With true the text already counts fen, so "1250" is 1250 and not 125000. A fraction of zero
    // is still accepted here.
    EXPECT_EQ(Money::exactFen("1250", true), 1250);
    EXPECT_EQ(Money::exactFen("1250.0", true), 1250);
    EXPECT_EQ(Money::exactFen("12.5", true), std::nullopt);  // half a fen
}

TEST(Money, DecimalsCompareByValue) {
    // The result is dereferenced unchecked, so this helper is just for texts that the reader
    // accepts.
    const auto d = [](const char* text) { return *Money::read(text); };
    EXPECT_EQ(d("12.50"), d("12.5"));
    EXPECT_EQ(d("0"), Money::Decimal{});
    EXPECT_LT(d("49999.9"), d("50000"));
    EXPECT_GT(d("50000.01"), d("50000"));
    // Brought to one scale, these two would need 36 digits, more than 64 bits hold, so the
    // comparison must not overflow on the way.
    EXPECT_GT(d("999999999999999999"), d("0.000000000000000001"));
    // The second argument is the number of decimals kept in the whole-number result: 12.5 with 0
    // gives 13, and 12 with 2 gives 1200.
    EXPECT_EQ(Money::roundHalfUp(d("12.5"), 0), 13);
    EXPECT_EQ(Money::roundHalfUp(d("12.495"), 0), 12);  // rounded once, not by way of 12.50
    EXPECT_EQ(Money::roundHalfUp(d("12"), 2), 1200);
}

TEST(Money, AComputedAmountDropsTheFractionOfAFenOnceAtTheEnd) {
    struct Case {
        const char* price;
        int64_t count;
        std::optional<Fen> fen;
    };
    // The product is taken first and then cut, not rounded: 0.001 * 999 is 99.9 fen and gives 99.
    // A count of zero costs nothing and a negative one is refused. At the upper end
    // 999999999999999999 fen times 9 still fits in 64 bits, but times 10 does not. The last row is
    // 9.22 yuan: a huge count is fine as long as the final amount fits.
    const Case kCases[] = {
        {"0.015", 3, 4},  // 4.5 fen; the price cut to the fen first would give 3
        {"0.015", 1, 1},
        {"99999.99", 5, 49999995},
        {"12.3", 2, 2460},
        {"0.001", 999, 99},
        {"0.001", 1000, 100},
        {"5", 0, 0},
        {"5", -1, std::nullopt},
        {"5", std::numeric_limits<int64_t>::min(), std::nullopt},
        {"1", std::numeric_limits<int64_t>::max(), std::nullopt},
        {"9999999999999999.99", 9, 8999999999999999991},
        {"9999999999999999.99", 10, std::nullopt},
        {"0.000000000000000001", std::numeric_limits<int64_t>::max(), 922},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Money::timesCount(*Money::read(c.price), c.count), c.fen) << c.price << " × " << c.count;
    }
}

TEST(Money, TheTextOfAValueAndTheShownYuan) {
    // A text passes through unchanged, with its trailing zero. A double gives the short decimal a
    // person would write, not its long binary expansion, so the reader sees 1.005 as exactly that.
    EXPECT_EQ(Money::textOf(fnd::Value("12.30")), "12.30");
    EXPECT_EQ(Money::textOf(fnd::Value(int64_t(1250))), "1250");
    EXPECT_EQ(Money::textOf(fnd::Value(12.3)), "12.3");
    EXPECT_EQ(Money::textOf(fnd::Value(0.1)), "0.1");
    EXPECT_EQ(Money::textOf(fnd::Value(1.005)), "1.005");
    EXPECT_EQ(Money::textOf(fnd::Value(-5.5)), "-5.5");  // which the reader refuses
    // Infinity, booleans and nil have no amount text, so a caller has to handle nullopt.
    EXPECT_EQ(Money::textOf(fnd::Value(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(Money::textOf(fnd::Value(true)), std::nullopt);
    EXPECT_EQ(Money::textOf(fnd::Value()), std::nullopt);

    EXPECT_EQ(Money::yuanText(1250), "12.50");
    EXPECT_EQ(Money::yuanText(5), "0.05");
    EXPECT_EQ(Money::yuanText(0), "0.00");
    // The sign must be written separately: -5 / 100 is 0 in whole numbers, which would lose the
    // minus.
    EXPECT_EQ(Money::yuanText(-5), "-0.05");
    EXPECT_EQ(Money::yuanText(50000099997), "500000999.97");
    // The smallest value has no positive counterpart in 64 bits, so its digits cannot be had by
    // simply negating it.
    EXPECT_EQ(Money::yuanText(std::numeric_limits<Fen>::min()), "-92233720368547758.08");
    // Commas go into the yuan part alone: 123456789 fen is 1234567 yuan and 89 fen. Below a
    // thousand yuan there is none.
    EXPECT_EQ(Money::groupedYuanText(123456789), "1,234,567.89");
    EXPECT_EQ(Money::groupedYuanText(123450), "1,234.50");
    EXPECT_EQ(Money::groupedYuanText(12345), "123.45");
    EXPECT_EQ(Money::groupedYuanText(0), "0.00");
    EXPECT_EQ(Money::groupedYuanText(-100000), "-1,000.00");
}

// A server's amount in fen: digits only, as a text or a whole number; a sign only where a balance may be
// below zero, and then it is kept.
TEST(Money, AServersFenAreReadExactlyWithTheirSign) {
    struct Case {
        fnd::Value value;
        std::optional<Fen> fen;      // an amount
        std::optional<Fen> balance;  // a balance, which may be below zero
    };
    // These values count fen, so "1250" is 12.50 yuan. Any decimal point is refused, even in
    // "12.0", unlike exactFen with its flag set. "-0" shows that an amount is refused for the sign
    // itself, not for being below zero, while as a balance it is plain 0.
    const Case kCases[] = {
        {fnd::Value("1250"), 1250, 1250},
        {fnd::Value(int64_t(1250)), 1250, 1250},
        {fnd::Value("0"), 0, 0},
        {fnd::Value("007"), 7, 7},
        {fnd::Value("-5"), std::nullopt, -5},
        {fnd::Value(int64_t(-5)), std::nullopt, -5},
        {fnd::Value("-1250"), std::nullopt, -1250},
        {fnd::Value("-0"), std::nullopt, 0},
        {fnd::Value("999999999999999999"), 999999999999999999, 999999999999999999},  // eighteen digits
        {fnd::Value("-999999999999999999"), std::nullopt, -999999999999999999},
        {fnd::Value("1234567890123456789"), std::nullopt, std::nullopt},  // nineteen
        {fnd::Value("-1234567890123456789"), std::nullopt, std::nullopt},
        {fnd::Value("-"), std::nullopt, std::nullopt},
        {fnd::Value("--5"), std::nullopt, std::nullopt},
        {fnd::Value("+5"), std::nullopt, std::nullopt},
        {fnd::Value("5-"), std::nullopt, std::nullopt},
        {fnd::Value("12.5"), std::nullopt, std::nullopt},
        {fnd::Value("12.0"), std::nullopt, std::nullopt},
        {fnd::Value("-12.5"), std::nullopt, std::nullopt},
        {fnd::Value(12.5), std::nullopt, std::nullopt},
        {fnd::Value("12abc"), std::nullopt, std::nullopt},
        {fnd::Value(" 12"), std::nullopt, std::nullopt},
        {fnd::Value("1e3"), std::nullopt, std::nullopt},
        {fnd::Value(""), std::nullopt, std::nullopt},
        {fnd::Value(), std::nullopt, std::nullopt},
    };
    // Each row is read twice. The true flag allows one leading minus and changes nothing else in
    // the table.
    for (const Case& c : kCases) {
        EXPECT_EQ(Money::fenOf(c.value), c.fen) << c.value.description();
        EXPECT_EQ(Money::fenOf(c.value, true), c.balance) << c.value.description();
    }
}

TEST(Money, ChargeableIsAboveNothingWithinTheOrdersField) {
    EXPECT_FALSE(Money::chargeable(0));
    EXPECT_FALSE(Money::chargeable(-500));
    EXPECT_TRUE(Money::chargeable(1));
    // 2147483647 is the largest signed 32-bit number; one fen more no longer fits, and zero or
    // less is nothing to charge.
    EXPECT_TRUE(Money::chargeable(2147483647));
    EXPECT_FALSE(Money::chargeable(2147483648));
    EXPECT_FALSE(Money::chargeable(std::numeric_limits<Fen>::min()));
}

TEST(Money, WholeYuanAndTheOrderField) {
    EXPECT_EQ(Money::wholeYuanToFen(50), 5000);
    EXPECT_EQ(Money::wholeYuanToFen(0), 0);
    // Yuan are multiplied by 100, which would overflow here, so there is no result in place of a
    // wrapped one.
    EXPECT_EQ(Money::wholeYuanToFen(std::numeric_limits<int64_t>::max()), std::nullopt);
    EXPECT_TRUE(Money::fitsOrderAmount(2147483647));
    EXPECT_FALSE(Money::fitsOrderAmount(2147483648));
    // Negative amounts fit the field down to the 32-bit minimum, although chargeable refuses them.
    EXPECT_TRUE(Money::fitsOrderAmount(-2147483648LL));
    EXPECT_FALSE(Money::fitsOrderAmount(-2147483649LL));
}

}  // namespace
