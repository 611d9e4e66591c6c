#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/AllocationCounter.h"

namespace {

TEST(AllocationCounter, CountsTheCallingThreadsAllocationsOnly) {
    ASSERT_TRUE(fnd::testing::allocationCountingAvailable());
    fnd::testing::AllocationScope scope;
    int sum = 0;
    for (int i = 0; i < 100; ++i) sum += i;  // no allocation
    EXPECT_EQ(scope.count(), 0u) << sum;
    auto boxed = std::make_unique<int>(sum);
    std::vector<char> buffer(100);
    void* volatile raw = std::malloc(16);  // volatile: the pair must not be optimised away
    std::free(raw);
    EXPECT_EQ(scope.count(), 3u);
}

}  // namespace
