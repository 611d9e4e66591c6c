/*
 * Pins how seconds convert to whole nanoseconds and back, with NaN becoming zero and huge values
 * clamped.
 */
#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fnd {
namespace {

// 2.2999999523162842 s is 2299999952.3 ns, so the expected count is 2299999953; rounding to
// nearest would give 2299999952.
TEST(Clock, SecondsBecomeNanosecondsRoundedUp) {
    struct Case {
        double seconds;
        int64_t nanos;  // computed independently
    } cases[] = {
        {2.3, 2'300'000'000},
        {double(2.3f), 2'299'999'953},  // 2.2999999523162842 s
        {0.45, 450'000'000},
        {1e-10, 1},
        {0.0, 0},
        {-1.5, -1'500'000'000},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e30, kFarFuture.count()},
        {-1e30, -kFarFuture.count()},
    };
    for (auto& c : cases) EXPECT_EQ(fromSeconds(c.seconds).count(), c.nanos) << c.seconds;
    EXPECT_EQ(toSeconds(Duration(1'500'000'000)), 1.5);
}

}  // namespace
}  // namespace fnd
