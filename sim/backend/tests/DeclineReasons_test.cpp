#include "sim/backend/DeclineReasons.h"

#include <gtest/gtest.h>

#include "sim/backend/BackendSimulator.h"

namespace {

// A decline names its reason whether its code is written with two digits or four, and one the table does not
// know still names its code.
TEST(DeclineReasons, EachCodeNamesItsReason) {
    struct Case {
        const char* code;
        std::string reason;
    };
    const Case kCases[] = {
        {"51", "余额不足"},          {"0051", "余额不足"},        {"05", "发卡行拒绝交易"},
        {"55", sim::kDescWrongCardPin}, {"0055", sim::kDescWrongCardPin}, {"99", "交易被拒绝（99）"},
        {"", "交易被拒绝（）"},
    };
    for (const Case& c : kCases) EXPECT_EQ(sim::declineReason(c.code), c.reason) << c.code;
}

}  // namespace
