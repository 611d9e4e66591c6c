/*
 * Checks the conversion of whole yuan to fen and the limits on an order's amount, with values on
 * both sides of the signed 32-bit range.
 */
#include "app/Money.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Money, WholeYuanAndTheOrderField) {
    EXPECT_EQ(kit::wholeYuanToFen(50), 5000);
    EXPECT_EQ(kit::wholeYuanToFen(0), 0);
    EXPECT_EQ(kit::wholeYuanToFen(std::numeric_limits<int64_t>::max()), std::nullopt);
    EXPECT_TRUE(kit::fitsOrderAmount(2147483647));
    EXPECT_FALSE(kit::fitsOrderAmount(2147483648));
    EXPECT_TRUE(kit::fitsOrderAmount(-2147483648LL));
    EXPECT_FALSE(kit::fitsOrderAmount(-2147483649LL));
}

// Zero and -500 fit the 32-bit field yet are refused, which sets this rule apart from
// fitsOrderAmount.
TEST(Money, AnOrderChargesMoreThanNothingWithinItsField) {
    struct Case {
        kit::Fen fen;
        bool chargeable;
    };
    const Case kCases[] = {{1, true},       {2147483647, true}, {0, false},
                           {-500, false},   {2147483648, false}, {std::numeric_limits<kit::Fen>::min(), false}};
    for (const Case& c : kCases) EXPECT_EQ(kit::chargeableAmount(c.fen), c.chargeable) << c.fen;
}

}  // namespace
