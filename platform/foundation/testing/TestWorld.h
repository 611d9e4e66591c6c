#pragma once
// Shorthands for tests that run in the per-test world.
#include <gtest/gtest.h>

#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/World.h"

namespace fnd::testing {

// The current test's world.
inline World& world() { return *World::current(); }

// Whether this test build has a way to see allocations: a sanitizer runtime's hooks, or the replaced
// allocation functions of the test-support library (on the GNU C library).
bool allocationCountingBuilt();

}  // namespace fnd::testing

// Skips a test that needs virtual time when the tests run on free-running threads (scripts/tsan).
#define NEEDS_VIRTUAL_TIME() \
    if (!::fnd::testing::world().deterministic()) GTEST_SKIP() << "needs virtual time"

// Skips a test that counts allocations in a build that cannot see them; where the build can, counting must
// be in effect.
#define NEEDS_ALLOCATION_COUNTING()                                                                          \
    if (!::fnd::testing::allocationCountingBuilt())                                                         \
        GTEST_SKIP() << "this build cannot see allocations (no sanitizer runtime, no replaceable allocator)"; \
    ASSERT_TRUE(::fnd::allocationCountingAvailable()) << "allocations are not being counted"
