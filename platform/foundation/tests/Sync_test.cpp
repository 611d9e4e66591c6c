/*
 * Checks the waits, locks, hand-overs and one-time calls of the platform's threading primitives,
 * with the test world running the threads. Some tests move the clock or run the world until a
 * condition holds, others start threads and join them. Lambdas often capture the test's locals by
 * reference, so those threads have to finish before the locals go away. The last test ends the
 * world itself and begins another.
 */
#include "platform/foundation/Sync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"

using namespace std::chrono_literals;

namespace fnd {
namespace {

using ::fnd::testing::world;

TEST(Sync, TimedWaitsExpireInVirtualTime) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* what;
        std::function<bool()> wait;  // false: timed out
    };
    // The lambdas in the table hold shared pointers, so each primitive lives as long as any case
    // that waits on it.
    auto sem = std::make_shared<Semaphore>(0);
    auto mutex = std::make_shared<Mutex>();
    auto cv = std::make_shared<ConditionVariable>();
    Case cases[] = {
        {"semaphore", [sem] { return sem->waitFor(15s); }},
        {"semaphore until", [sem] { return sem->waitUntil(Clock::now() + 15s); }},
        {"condition", [mutex, cv] {
             std::unique_lock lock(*mutex);
             return cv->waitFor(lock, 15s);
         }},
        {"condition with predicate", [mutex, cv] {
             std::unique_lock lock(*mutex);
             // The predicate never holds, so only the timeout can end this wait.
             return cv->waitFor(lock, 15s, [] { return false; });
         }},
        {"sleep", [] {
             // A sleep has no result; returning false lets it share the expectation of the other
             // rows.
             sleepFor(15s);
             return false;
         }},
    };
    for (auto& c : cases) {
        TimePoint start = Clock::now();
        // Both start at values the wait must change: true would fail the check for a timeout, and
        // an unset time means the waiter has not ended yet.
        bool result = true;
        TimePoint ended{};
        Thread::detach("waiter", [&] {
            result = c.wait();
            ended = Clock::now();
        });
        // Time is advanced in two steps because a waiter resumes a little after its deadline. A
        // wait begun at time s has not ended at s + 15s, and ends at s + 15s + kDeadlineLatency.
        world().advance(15s);
        EXPECT_EQ(ended, TimePoint{}) << c.what << " ended at its deadline";
        world().advance(kDeadlineLatency);
        EXPECT_FALSE(result) << c.what;
        EXPECT_EQ(ended - start, 15s + kDeadlineLatency) << c.what;
    }
}

TEST(Sync, TwoThreadsBlockedOnTimedWaitsResumeInDeadlineOrder) {
    Semaphore answer(0);
    Mutex m;
    std::vector<std::string> trace;
    auto note = [&](std::string s) {
        std::lock_guard g(m);
        trace.push_back(std::move(s));
    };
    // The short wait gives up at 100ms, the single signal comes at 300ms, and the long wait would
    // last until 600ms. The expired waiter must no longer count as waiting by then, or the signal
    // could be lost on it.
    Thread::detach("long", [&] { note(answer.waitFor(600ms) ? "long answered" : "long timed out"); });
    Thread::detach("short", [&] { note(answer.waitFor(100ms) ? "short answered" : "short timed out"); });
    Thread::detach("answerer", [&] {
        sleepFor(300ms);
        answer.signal();
    });
    ASSERT_TRUE(world().runUntil([&] {
        std::lock_guard g(m);
        return trace.size() == 2;
    }, 2s));
    std::lock_guard g(m);
    EXPECT_EQ(trace, (std::vector<std::string>{"short timed out", "long answered"}));
}

TEST(Sync, SignalBeforeWaitIsKeptAndWaitersAreServedInArrivalOrder) {
    Semaphore sem(0);
    // With nobody waiting, the signal raises the count to 1. The first zero-length wait takes it
    // and the second finds 0.
    sem.signal();
    EXPECT_TRUE(sem.waitFor(0s));
    EXPECT_FALSE(sem.waitFor(0s));

    Mutex m;
    std::vector<int> order;
    {
        // The test holds the mutex while the lockers start, so none can append its number before
        // this scope ends.
        std::unique_lock lock(m);
        for (int i = 0; i < 3; ++i) {
            Thread::detach("locker", [&, i] {
                std::lock_guard g(m);
                order.push_back(i);
            });
            world().runUntilIdle();  // each locker queues on the mutex in turn
        }
        EXPECT_TRUE(order.empty());
    }
    ASSERT_TRUE(world().runUntil([&] {
        std::lock_guard g(m);
        return order.size() == 3;
    }, 1s));
    // Real scheduling does not promise an order, so arrival order is checked only in a
    // deterministic world.
    if (world().deterministic()) {
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    }
}

TEST(Sync, ConditionVariableHandsOverBetweenThreads) {
    Mutex m;
    ConditionVariable cv;
    // produced is either equal to consumed or one ahead: 0/0, 1/0, 1/1, 2/1 and so on up to
    // 100/100. The two predicates are therefore opposites, and exactly one side can go on at a
    // time.
    int produced = 0;
    int consumed = 0;
    Thread consumer = Thread::start("consumer", [&] {
        for (int i = 0; i < 100; ++i) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return produced > consumed; });
            ++consumed;
            cv.notifyAll();
        }
    });
    Thread producer = Thread::start("producer", [&] {
        for (int i = 0; i < 100; ++i) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return produced == consumed; });
            ++produced;
            cv.notifyAll();
        }
    });
    producer.join();
    consumer.join();
    EXPECT_EQ(consumed, 100);
}

TEST(Sync, ContendedMutexAndSemaphorePingPong) {
    Mutex m;
    long counter = 0;
    std::vector<Thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(Thread::start("adder", [&] {
            for (int i = 0; i < 500; ++i) {
                std::lock_guard g(m);
                ++counter;
                // This happens at i = 0, 200 and 400, which makes the other adders block on a
                // mutex whose holder is asleep.
                if (i % 200 == 0) sleepFor(std::chrono::microseconds(10));  // hold it across a wait now and then
            }
        }));
    }
    Semaphore ping(0), pong(0);
    // Needs no lock: only the pong thread changes it, and the test reads it after the join.
    int rounds = 0;
    threads.push_back(Thread::start("ping", [&] {
        for (int i = 0; i < 300; ++i) {
            ping.signal();
            pong.wait();
        }
    }));
    threads.push_back(Thread::start("pong", [&] {
        for (int i = 0; i < 300; ++i) {
            ping.wait();
            ++rounds;
            pong.signal();
        }
    }));
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 2000);
    EXPECT_EQ(rounds, 300);
}

TEST(Sync, RecursiveMutexAndOnce) {
    RecursiveMutex r;
    int inside = 0;
    {
        // The same thread locks twice, which would deadlock on a plain mutex. The other thread
        // below gets in only if both locks were given back.
        std::lock_guard a(r);
        std::lock_guard b(r);
        ++inside;
    }
    Thread other = Thread::start("other", [&] {
        std::lock_guard a(r);
        ++inside;
    });
    other.join();
    EXPECT_EQ(inside, 2);

    OnceFlag once;
    int calls = 0;
    std::vector<Thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(Thread::start("once", [&] { callOnce(once, [&] { ++calls; }); }));
    }
    for (auto& t : threads) t.join();
    // The fifth call comes after the four threads are done and still must not run the function.
    callOnce(once, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(Sync, ThreadsBlockedInPlatformWaitsAreUnwoundWhenTheWorldEnds) {
    auto sem = std::make_shared<Semaphore>(0);
    auto unwound = std::make_shared<std::atomic<int>>(0);
    struct Guard {
        std::shared_ptr<std::atomic<int>> count;
        // Runs only when the stack holding it is unwound, so the count shows that a blocked thread
        // really left its function.
        ~Guard() { ++*count; }
    };
    Thread::detach("stuck", [sem, unwound] {
        Guard g{unwound};
        sem->wait();
    });
    Thread keepAlive = Thread::startWithRunLoop("keepAlive");
    performOnThread(keepAlive, [unwound] {
        // A loop that runs "as long as the process", as the reader engines' worker threads do.
        Guard g{unwound};
        for (;;) RunLoop::current().run();
    }, false);
    // Lets both threads reach their waits first, so that each has its Guard in place when the
    // world ends.
    world().runUntilIdle();
    World::endTestWorld();
    EXPECT_EQ(*unwound, 2);
    World::beginTestWorld();
}

}  // namespace
}  // namespace fnd
