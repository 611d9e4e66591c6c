#pragma once
// Counts the heap allocations made by the calling thread, so a test can show that a real-time path (an
// audio render or capture callback, a per-block decoder) allocates nothing. Every allocation counts: malloc,
// operator new and the containers' allocators alike.
#include <cstddef>

namespace fnd::testing {

// False in a build where allocations cannot be observed; tests then skip their allocation checks.
bool allocationCountingAvailable();

// Allocations made so far by the calling thread.
size_t allocationsOnThisThread();

// Allocations made by the calling thread while it lives.
class AllocationScope {
public:
    AllocationScope() : start_(allocationsOnThisThread()) {}
    size_t count() const { return allocationsOnThisThread() - start_; }

private:
    size_t start_;
};

}  // namespace fnd::testing
