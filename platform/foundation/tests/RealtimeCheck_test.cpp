/*
 * Checks the allocation counters from two sides. An AllocationScope reports the calling thread's
 * allocations since it was opened, while realtimeAllocationCount() is a running total that grows
 * only for allocations made inside a RealtimeScope. The tests read that total before and after a
 * step and judge the difference. Results go through volatile pointers, because an allocation the
 * optimiser removed would leave nothing to count.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/testing/TestWorld.h"

namespace {

TEST(RealtimeCheck, CountsTheCallingThreadsAllocations) {
    NEEDS_ALLOCATION_COUNTING();
    fnd::AllocationScope scope;
    int sum = 0;
    for (int i = 0; i < 100; ++i) sum += i;  // no allocation
    EXPECT_EQ(scope.count(), 0u) << sum;
    auto boxed = std::make_unique<int>(sum);
    std::vector<char> buffer(100);
    void* volatile raw = std::malloc(16);  // volatile: the pair must not be optimised away
    std::free(raw);
    // One each for make_unique, the vector's buffer and malloc. The free adds nothing.
    EXPECT_EQ(scope.count(), 3u);
}

TEST(RealtimeCheck, RealtimeCountSeesOnlyAllocationsInsideAScope) {
    NEEDS_ALLOCATION_COUNTING();
    // Calling through a volatile pointer hides from the compiler that this is malloc, so it cannot
    // remove the malloc and free pair.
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

// The pointer passes through a volatile, so the optimiser cannot drop the allocation it came from.
template <class T>
T* escape(T* block) {
    void* volatile seen = block;
    return static_cast<T*>(seen);
}

TEST(RealtimeCheck, EveryAllocationFormCountsOnceInsideAndOutsideAScope) {
    NEEDS_ALLOCATION_COUNTING();
    // An alignment of 64 is above what plain operator new guarantees on common platforms, so new
    // Wide takes the aligned overload.
    struct alignas(64) Wide {
        char bytes[64];
    };
    struct Case {
        const char* form;
        std::function<void()> allocate;
    };
    // Each entry allocates once and frees its own block. The string has 100 characters because a
    // short one would sit inside the string object without allocating.
    const Case kCases[] = {
        {"new", [] { delete escape(new int(7)); }},
        {"new[]", [] { delete[] escape(new char[64]); }},
        {"nothrow new", [] { delete escape(new (std::nothrow) int(7)); }},
        {"aligned new", [] { delete escape(new Wide); }},
        {"aligned new[]", [] { delete[] escape(new Wide[2]); }},
        {"malloc", [] { std::free(escape(std::malloc(16))); }},
        {"calloc", [] { std::free(escape(std::calloc(4, 4))); }},
        {"realloc", [] { std::free(escape(std::realloc(nullptr, 16))); }},
        {"aligned_alloc", [] { std::free(escape(std::aligned_alloc(64, 64))); }},
        {"posix_memalign",
         [] {
             void* block = nullptr;
             // posix_memalign reports failure through its return value, so the block is used only
             // after a zero.
             if (::posix_memalign(&block, 64, 64) == 0) std::free(escape(block));
         }},
        {"string", [] { std::string text(100, 'x'); escape(text.data()); }},
    };
    for (const auto& c : kCases) {
        fnd::AllocationScope outside;
        c.allocate();
        // Exactly one also rules out double counting where one form is built on another, such as
        // operator new calling malloc.
        EXPECT_EQ(outside.count(), 1u) << c.form;
        const uint64_t before = fnd::realtimeAllocationCount();
        {
            fnd::RealtimeScope callback;
            c.allocate();
        }
        EXPECT_EQ(fnd::realtimeAllocationCount() - before, 1u) << c.form;
    }
}

}  // namespace
