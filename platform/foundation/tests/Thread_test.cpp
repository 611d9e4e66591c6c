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

// Counts the OS threads that ran platform threads in this process, and those of them that have ended: a
// thread-local's destructor runs as its OS thread exits, before a join of it returns.
std::atomic<int> g_osThreadsMade{0};
std::atomic<int> g_osThreadsEnded{0};
struct OsThreadMark {
    int index = ++g_osThreadsMade;
    ~OsThreadMark() { ++g_osThreadsEnded; }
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

TEST(Thread, TheWorldKeepsAFewFinishedOsThreadsAndJoinsThemAllAtItsEnd) {
    const int made0 = g_osThreadsMade, ended0 = g_osThreadsEnded;
    // Forty threads alive at once, twice over: the second forty find 32 OS threads idle, the most kept.
    auto round = [](int count, Semaphore& gate, bool release) {
        std::vector<Thread> threads;
        for (int i = 0; i < count; ++i)
            threads.push_back(Thread::start("t" + std::to_string(i), [&gate] {
                (void)t_osThread.index;
                gate.wait();
            }));
        if (!release) return;
        for (int i = 0; i < count; ++i) gate.signal();
        for (auto& t : threads) t.join();
    };
    Semaphore first, second, never;
    round(40, first, true);
    EXPECT_EQ(g_osThreadsMade - made0, 40);
    round(40, second, true);
    EXPECT_EQ(g_osThreadsMade - made0, 48);
    // Still blocked when the world ends: unwound, and their OS threads end with the rest.
    round(5, never, false);
    EXPECT_EQ(g_osThreadsMade - made0, 48);

    World::endTestWorld();
    EXPECT_EQ(g_osThreadsEnded - ended0, g_osThreadsMade - made0) << "every OS thread of the world was joined";
    World::beginTestWorld();
}

}  // namespace
}  // namespace fnd
