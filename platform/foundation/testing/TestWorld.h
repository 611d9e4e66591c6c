#pragma once
// Shorthands for tests that run in the per-test world.
#include <gtest/gtest.h>

#include "platform/foundation/World.h"

namespace fnd::testing {

// The current test's world.
inline World& world() { return *World::current(); }

}  // namespace fnd::testing

// Skips a test that needs virtual time when the tests run on free-running threads (scripts/tsan).
#define NEEDS_VIRTUAL_TIME() \
    if (!::fnd::testing::world().deterministic()) GTEST_SKIP() << "needs virtual time"
