#include "platform/foundation/Sync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"

using namespace std::chrono_literals;

namespace fnd {
namespace {

World& world() { return *World::current(); }

TEST(Sync, TimedWaitsExpireInVirtualTime) {
    Semaphore never(0);
    TimePoint start = Clock::now();
    bool result = true;
    TimePoint ended{};
    Thread::detach("waiter", [&] {
        result = never.waitFor(15s);
        ended = Clock::now();
    });
    world().advance(20s);
    EXPECT_FALSE(result);
    EXPECT_EQ(ended - start, 15s + kDeadlineLatency);
}

TEST(Sync, ThreadsBlockedInPlatformWaitsAreUnwoundWhenTheWorldEnds) {
    auto sem = std::make_shared<Semaphore>(0);
    Thread::detach("stuck", [sem] { sem->wait(); });
    Thread::startWithRunLoop("keepAlive");
    world().runUntilIdle();
}

}  // namespace
}  // namespace fnd
