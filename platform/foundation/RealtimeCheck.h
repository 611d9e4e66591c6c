#pragma once
// Real-time discipline checks. The platform runs every audio render and queue callback inside a
// RealtimeScope; in the sanitizer build every heap allocation is seen (malloc and operator new alike), so
// a test can show that a callback path, or any code it calls on its own thread, allocates nothing.
//
//   fnd::AllocationScope allocations;             // this thread, from now on
//   decoder.decodeSignal(block);
//   EXPECT_EQ(allocations.count(), 0u);
//   EXPECT_EQ(fnd::realtimeAllocationCount(), before);   // inside any callback, on any thread
#include <cstddef>
#include <cstdint>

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

// False in a build where allocations cannot be seen (no sanitizer runtime); tests then skip their checks.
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

}  // namespace fnd
