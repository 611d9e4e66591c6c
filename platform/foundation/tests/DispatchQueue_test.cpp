/*
 * Checks the order, thread and timing of work given to the main, serial and global queues. Tasks
 * for the main queue run while the test body drives the world with runUntil or advance, whereas a
 * serial queue's tasks run on its own named thread. Tasks capture locals by reference, so a test
 * waits for them before it reads the results.
 */
#include "platform/foundation/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"

using namespace std::chrono_literals;

namespace fnd {
namespace {

using ::fnd::testing::world;

TEST(DispatchQueue, MainQueueSharesTheMainLoopFifo) {
    std::vector<std::string> order;
    // Posting from a single thread fixes the order of submission. Queue blocks and performed
    // blocks must then interleave as submitted, which fails if the two kinds wait in separate
    // lists.
    Thread::detach("network", [&] {
        DispatchQueue::main().async([&] { order.push_back("queue-1"); });
        performOnMainThread([&] { order.push_back("perform"); });
        DispatchQueue::main().async([&] {
            EXPECT_TRUE(isMainThread());
            EXPECT_EQ(DispatchQueue::current(), &DispatchQueue::main());
            order.push_back("queue-2");
        });
    });
    ASSERT_TRUE(world().runUntil([&] { return order.size() == 3; }, 1s));
    EXPECT_EQ(order, (std::vector<std::string>{"queue-1", "perform", "queue-2"}));
}

TEST(DispatchQueue, SerialQueueRunsInOrderOnANamedThread) {
    auto q = DispatchQueue::serial("reader.io");
    std::vector<int> order;
    std::set<std::string> threads;
    for (int i = 0; i < 5; ++i) {
        q->async([&, i] {
            order.push_back(i);
            threads.insert(Thread::current().name());
            EXPECT_EQ(DispatchQueue::current(), q.get());
        });
    }
    int value = 0;
    // Also serves as a barrier: it queues behind the five async tasks, so once it returns they
    // have finished and their results can be read without a lock.
    q->sync([&] { value = 42; });
    EXPECT_EQ(value, 42);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(threads, (std::set<std::string>{"reader.io"}));
    bool refused = false;
    q->sync([&] {
        try {
            q->sync([] {});
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    EXPECT_TRUE(refused) << "a sync onto the running queue would never return";
    // The main queue refuses in the same way when the test body itself calls sync on it.
    EXPECT_THROW(DispatchQueue::main().sync([] {}), std::logic_error);
}

TEST(DispatchQueue, GlobalQueueGivesEachTaskItsOwnThread) {
    // One task blocks on a long send-and-wait; the other must still run.
    auto reply = std::make_shared<Semaphore>(0);
    // Atomic because the tasks write these on their own threads while the test body polls.
    std::atomic<bool> secondRan{false}, firstGotReply{false};
    // Waits up to 60 s, far beyond the 2 s allowed below, so if both tasks shared one thread the
    // signal would come too late. Each task holds its own reference to the semaphore.
    DispatchQueue::global().async([&, reply] { firstGotReply = reply->waitFor(60s); });
    DispatchQueue::global().async([&, reply] {
        secondRan = true;
        EXPECT_EQ(DispatchQueue::current(), &DispatchQueue::global());
        reply->signal();
    });
    ASSERT_TRUE(world().runUntil([&] { return firstGotReply.load(); }, 2s));
    EXPECT_TRUE(secondRan.load());
}

TEST(DispatchQueue, DispatchAfterRunsOnTheQueueAfterTheDelay) {
    // The exact equalities below hold only when the clock moves solely by advance; real time would
    // add jitter.
    if (!world().deterministic()) GTEST_SKIP() << "needs virtual time";
    auto q = DispatchQueue::serial("delayed");
    TimePoint start = Clock::now();
    Duration mainAt{}, serialAt{};
    dispatchAfter(fromSeconds(0.5), DispatchQueue::main(), [&] { mainAt = Clock::now() - start; });
    dispatchAfter(2s, *q, [&] {
        EXPECT_EQ(DispatchQueue::current(), q.get());
        serialAt = Clock::now() - start;
    });
    world().advance(3s);
    // A deadline fires a fixed latency after its due time, on the main queue and on a serial one
    // alike.
    EXPECT_EQ(mainAt, fromSeconds(0.5) + kDeadlineLatency);
    EXPECT_EQ(serialAt, 2s + kDeadlineLatency);
}

}  // namespace
}  // namespace fnd
