#include "features/kit/Money.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

TEST(Money, TruncateToFenReadsTheDecimalTextExactly) {
    struct Case {
        const char* text;
        std::optional<kit::Fen> fen;
        int viaDouble;  // what the double road ((int)(atof(text) * 100)) gives, where it differs
    };
    const Case kCases[] = {
        {"19.99", 1999, 1998},
        {"0.29", 29, 28},
        {"326.40", 32640, 32639},
        {"150.5", 15050, 0},
        {"12.5", 1250, 0},
        {"12.345", 1234, 0},  // a fraction of a fen is dropped
        {" 7.1元", 710, 0},   // the leading number of the text
        {".5", 50, 0},
        {"5.", 500, 0},
        {"-1.25", -125, 0},
        {"", 0, 0},
        {"元", 0, 0},
        {".", 0, 0},
        {"92233720368547758.07", std::numeric_limits<kit::Fen>::max(), 0},
        {"92233720368547758.08", std::nullopt, 0},
        {"99999999999999999999", std::nullopt, 0},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(kit::truncateToFen(c.text), c.fen) << c.text;
        if (c.viaDouble) {
            EXPECT_EQ(static_cast<int>(std::atof(c.text) * 100), c.viaDouble) << c.text << " by double";
        }
    }
}

TEST(Money, RoundToFenRoundsAsPercentZeroFDoes) {
    struct Case {
        double value;
        bool isFen;
        std::optional<kit::Fen> fen;
    };
    const Case kCases[] = {
        {25.5, false, 2550},
        {19.999, false, 2000},
        {9.9, false, 990},
        {0.125, false, 12},  // 12.5 fen: ties go to even
        {12.6, true, 13},
        {12.5, true, 12},
        {13.5, true, 14},
        {-2.5, true, -2},
        {std::numeric_limits<double>::infinity(), false, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), true, std::nullopt},
        {1e30, false, std::nullopt},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.isFen ? kit::roundFen(c.value) : kit::roundToFen(c.value), c.fen) << c.value;
    }
}

TEST(Money, WholeYuanAndTheOrderField) {
    EXPECT_EQ(kit::wholeYuanToFen(50), 5000);
    EXPECT_EQ(kit::wholeYuanToFen(0), 0);
    EXPECT_EQ(kit::wholeYuanToFen(std::numeric_limits<int64_t>::max()), std::nullopt);
    EXPECT_TRUE(kit::fitsOrderAmount(2147483647));
    EXPECT_FALSE(kit::fitsOrderAmount(2147483648));
    EXPECT_TRUE(kit::fitsOrderAmount(-2147483648LL));
    EXPECT_FALSE(kit::fitsOrderAmount(-2147483649LL));
}

}  // namespace
