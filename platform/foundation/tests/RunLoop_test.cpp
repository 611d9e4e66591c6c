#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"

using namespace std::chrono_literals;

namespace fnd {
namespace {

World& world() { return *World::current(); }

TEST(RunLoop, MainLoopRunsTasksInFifoOrderWhenTheTestWaits) {
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) RunLoop::main().perform([&order, i] { order.push_back(i); });
    EXPECT_TRUE(order.empty());
    world().runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunLoop, WorkerThreadRunsItsTasks) {
    Thread worker = Thread::startWithRunLoop("timerThread");
    std::string ranOn;
    performOnThread(worker, [&] { ranOn = Thread::current().name(); }, false);
    world().runUntilIdle();
    EXPECT_EQ(ranOn, "timerThread");
}

TEST(RunLoop, DelayedCallFiresStrictlyAfterItsDeadline) {
    auto target = std::make_shared<int>(0);
    TimePoint firedAt{};
    TimePoint start = Clock::now();
    performAfterDelay(target, "tick", {}, 2s, [&] { firedAt = Clock::now(); });
    world().advance(2s);
    EXPECT_EQ(firedAt, TimePoint{});
    world().advance(kDeadlineLatency);
    EXPECT_EQ(firedAt - start, 2s + kDeadlineLatency);
}

}  // namespace
}  // namespace fnd
