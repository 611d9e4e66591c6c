#pragma once
// Real-time discipline checks. The platform runs every audio render and queue callback inside a
// RealtimeScope; in the test executables every heap allocation is seen (malloc and operator new alike), so
// a test can show that a callback path, or any code it calls on its own thread, allocates nothing.
//
//   fnd::AllocationScope allocations;             // this thread, from now on
//   decoder.decodeSignal(block);
//   EXPECT_EQ(allocations.count(), 0u);
//   EXPECT_EQ(fnd::realtimeAllocationCount(), before);   // inside any callback, on any thread
//
// Where a sanitizer runtime owns malloc its hooks report each allocation; in every other test build the
// test-support library replaces the allocation functions (platform/foundation/testing) and reports them.
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define POS_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define POS_SANITIZER_OWNS_MALLOC 1
#endif
#endif

namespace fnd {

class RealtimeScope {
public:
    RealtimeScope() noexcept;
    ~RealtimeScope();
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;

private:
    bool previous_;
};

bool inRealtimeScope() noexcept;

// Whether allocations are seen in this process: true once a probe allocation has been counted. False in a
// program that counts nothing (the application, or a build with neither mechanism).
bool allocationCountingAvailable() noexcept;
// Allocations made inside a RealtimeScope, by any thread, since the process started.
uint64_t realtimeAllocationCount() noexcept;
// Allocations made so far by the calling thread.
size_t allocationsOnThisThread() noexcept;

// Allocations made by the calling thread while it lives.
class AllocationScope {
public:
    AllocationScope() noexcept : start_(allocationsOnThisThread()) {}
    size_t count() const noexcept { return allocationsOnThisThread() - start_; }

private:
    size_t start_;
};

namespace detail {
// Called once for every heap allocation by whichever mechanism sees them; allocates nothing itself.
void countAllocation() noexcept;
}  // namespace detail

}  // namespace fnd
