/*
 * Checks that compareVersions orders dotted version texts part by part and that versionAtLeast
 * agrees with it on the same pairs.
 */
#include <gtest/gtest.h>

#include "platform/foundation/VersionText.h"

namespace {

TEST(VersionText, ComparesDottedPartsAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // sign of compareVersions(a, b)
    };
    // Missing or empty parts count as zero, so "1..2" equals "1.0.2". Letter case is ignored, and
    // a part's number outweighs its letter: "2.0.10a" is above "2.0.9z".
    const Case kCases[] = {
        {"7.10", "7.9", 1},          {"2.0.10", "2.0.9", 1},    {"03.100", "3.34", 1},
        {"03.34", "3.34", 0},        {"03.33", "3.34", -1},      {"2.0", "2.0.0", 0},
        {"2.0.9.1", "2.0.9", 1},     {"10", "9.9.9", 1},         {"", "1", -1},
        {"", "", 0},                 {"2.0.a", "2.0.A", 0},      {"2.0.a", "2.0.B", -1},
        {"2.0.9b", "2.0.9", 1},      {"2.0.10a", "2.0.9z", 1},   {"1..2", "1.0.2", 0},
        // Parts longer than any integer type still compare by value.
        {"1.123456789012345678901234567890", "1.123456789012345678901234567889", 1},
        {"1.0000000000000000000000000000007", "1.7", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int order = fnd::compareVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is compared.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        const int reverse = fnd::compareVersions(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order);
        EXPECT_EQ(fnd::versionAtLeast(c.a, c.b), c.order >= 0);
    }
}

}  // namespace
