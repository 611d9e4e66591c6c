#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/foundation/RealtimeCheck.h"

namespace {

TEST(RealtimeCheck, CountsTheCallingThreadsAllocations) {
    ASSERT_TRUE(fnd::allocationCountingAvailable());
    fnd::AllocationScope scope;
    int sum = 0;
    for (int i = 0; i < 100; ++i) sum += i;  // no allocation
    EXPECT_EQ(scope.count(), 0u) << sum;
    auto boxed = std::make_unique<int>(sum);
    std::vector<char> buffer(100);
    void* volatile raw = std::malloc(16);  // volatile: the pair must not be optimised away
    std::free(raw);
    EXPECT_EQ(scope.count(), 3u);
}

TEST(RealtimeCheck, RealtimeCountSeesOnlyAllocationsInsideAScope) {
    ASSERT_TRUE(fnd::allocationCountingAvailable());
    void* (*volatile allocate)(size_t) = &std::malloc;
    const uint64_t before = fnd::realtimeAllocationCount();
    std::free(allocate(32));
    EXPECT_EQ(fnd::realtimeAllocationCount(), before);
    {
        fnd::RealtimeScope scope;
        EXPECT_TRUE(fnd::inRealtimeScope());
        std::free(allocate(32));
    }
    EXPECT_FALSE(fnd::inRealtimeScope());
    EXPECT_EQ(fnd::realtimeAllocationCount(), before + 1);
}

}  // namespace
