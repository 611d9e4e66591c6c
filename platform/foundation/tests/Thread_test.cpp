#include "platform/foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"

namespace fnd {
namespace {

using ::fnd::testing::world;

// Counts the OS threads that ran platform threads in this process.
std::atomic<int> g_osThreadsMade{0};
struct OsThreadMark {
    int index = ++g_osThreadsMade;
};
thread_local OsThreadMark t_osThread;

struct ThreadSeen {
    int osThread = 0;
    std::string name;
    bool main = true;
    DispatchQueue* queue = nullptr;
};

ThreadSeen lookAtThisThread() {
    return ThreadSeen{t_osThread.index, Thread::current().name(), isMainThread(), DispatchQueue::current()};
}

TEST(Thread, AThreadStartedAfterAnotherFinishedRunsOnItsOsThreadAsItself) {
    NEEDS_VIRTUAL_TIME();
    auto serial = DispatchQueue::serial("serial");
    std::vector<ThreadSeen> seen;
    serial->async([&] { seen.push_back(lookAtThisThread()); });
    world().runUntilIdle();
    Thread started = Thread::start("started", [&] { seen.push_back(lookAtThisThread()); });
    started.join();
    DispatchQueue::global().async([&] { seen.push_back(lookAtThisThread()); });
    world().runUntilIdle();

    struct Expected {
        const char* name;
        DispatchQueue* queue;
    };
    const Expected expected[] = {{"serial", serial.get()}, {"started", nullptr}, {"global", &DispatchQueue::global()}};
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(seen[i].osThread, seen[0].osThread) << "each began after the one before had finished";
        EXPECT_EQ(seen[i].name, expected[i].name);
        EXPECT_FALSE(seen[i].main);
        EXPECT_EQ(seen[i].queue, expected[i].queue);
    }
}

// Starts `count` platform threads that each wait at `gate`, and ends them together when `release`.
void startWaiting(int count, Semaphore& gate, bool release) {
    std::vector<Thread> threads;
    for (int i = 0; i < count; ++i)
        threads.push_back(Thread::start("t" + std::to_string(i), [&gate] {
            (void)t_osThread.index;
            gate.wait();
        }));
    if (!release) return;
    for (int i = 0; i < count; ++i) gate.signal();
    for (auto& t : threads) t.join();
}

// The OS threads made to run `count` platform threads at once.
int osThreadsMadeFor(int count) {
    const int before = g_osThreadsMade;
    Semaphore gate;
    startWaiting(count, gate, true);
    return g_osThreadsMade - before;
}

TEST(Thread, OsThreadsLeftIdleServeTheNextThreadsOfThisWorldAndOfTheWorldsAfterIt) {
    osThreadsMadeFor(20);  // enough idle for twenty at once, whatever ran before
    EXPECT_EQ(osThreadsMadeFor(20), 0) << "the second twenty ran on the OS threads the first left idle";

    // Still blocked when the world ends: unwound, and the world ends only once they have left their OS threads.
    Semaphore never;
    startWaiting(5, never, false);
    World::endTestWorld();
    World::beginTestWorld();
    EXPECT_EQ(osThreadsMadeFor(20), 0) << "the next world's threads ran on the OS threads this one left idle";
}

TEST(Thread, AHundredThreadsAtOnceLeaveSixtyFourOsThreadsIdle) {
    osThreadsMadeFor(100);
    EXPECT_EQ(osThreadsMadeFor(64), 0) << "64 of the hundred OS threads were kept idle";
}

}  // namespace
}  // namespace fnd
