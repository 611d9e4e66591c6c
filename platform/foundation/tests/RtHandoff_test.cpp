/*
 * Tests a periodic task that acts as a render thread and the ring that carries its items to
 * another thread's run loop. The producer pushes from its cycle callback, the handoff wakes the
 * consumer loop, and the wake callback pops until the ring is empty. Timing is checked against due
 * times worked out from the cycle number, not from the previous wake.
 */
#include "platform/foundation/RtHandoff.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/PeriodicTask.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"

using namespace std::chrono_literals;

namespace fnd {
namespace {

using ::fnd::testing::world;

TEST(PeriodicTask, DueTimesComeFromTheCycleCount) {
    TimePoint start(Duration(0));
    // Cycle 1 is due after 2 · 512 · 1e9 / 44100 = 23219954.6 ns, rounded up to 23219955. In the
    // last row the product before the division is about 5.12e20, more than 64 bits can hold.
    struct Case {
        uint64_t cycle, frames;
        uint32_t rate;
        int64_t dueNanos;  // computed independently: ceil((cycle+1)·frames·1e9 / rate)
    } cases[] = {
        {0, 512, 44100, 11609978},
        {1, 512, 44100, 23219955},
        {44099, 512, 44100, 512'000'000'000},
        {86, 512, 44100, 1'010'068'028},
        {0, 1024, 8000, 128'000'000},
        {999'999'999, 512, 44100, 11'609'977'324'263'039},
    };
    for (auto& c : cases) {
        EXPECT_EQ(PeriodicTask::dueTime(start, c.cycle, c.frames, c.rate).time_since_epoch().count(), c.dueNanos)
            << c.cycle;
    }
}

TEST(PeriodicTask, RunsEveryCycleOnItsOwnThreadInVirtualTime) {
    if (!world().deterministic()) GTEST_SKIP() << "needs virtual time";
    std::vector<Duration> at;
    std::string thread;
    TimePoint start = Clock::now();
    // Room for more than the 86 expected entries, so push_back in the callback does not
    // reallocate.
    at.reserve(200);
    PeriodicTask render("render", 512, 44100, [&](uint64_t) {
        at.push_back(Clock::now() - start);
        if (thread.empty()) thread = Thread::current().name();
    });
    render.start();
    world().advance(1s);
    render.stop();
    EXPECT_EQ(render.cycles(), 86u);  // 86 · 512 / 44100 = 0.998 s; cycle 86 is due at 1.010 s
    ASSERT_EQ(at.size(), 86u);
    // The last callback runs exactly at its computed due time, so rounding has not added up over
    // the cycles.
    EXPECT_EQ(at[85], PeriodicTask::dueTime(start, 85, 512, 44100) - start);
    EXPECT_EQ(thread, "render");
    world().advance(1s);
    EXPECT_EQ(at.size(), 86u) << "no callback after stop";
}

TEST(RtHandoff, HandsItemsToTheConsumerLoopInOrderAndCountsDrops) {
    struct Chunk {
        int index = 0;
    };
    std::vector<int> received;
    int wakes = 0;
    // The wake callback needs the object it is being passed to. The pointer is set after
    // construction and before the producer starts, so it is valid at the first wake.
    RtHandoff<Chunk>* handoffPtr = nullptr;
    RtHandoff<Chunk> handoff(8, Thread::main(), [&] {
        ++wakes;
        // One wake may stand for several pushes, so everything waiting is taken. This is also why
        // the test asks for at least one wake and not twenty.
        Chunk c;
        while (handoffPtr->pop(c)) received.push_back(c.index);
    });
    handoffPtr = &handoff;
    int pushed = 0;
    PeriodicTask producer("render", 512, 44100, [&](uint64_t cycle) {
        // Twenty cycles take about 232 ms, well inside the 2 s limit below. Later cycles push
        // nothing.
        if (cycle < 20) handoff.push(Chunk{int(cycle)});
        pushed = int(cycle) + 1;
    });
    producer.start();
    ASSERT_TRUE(world().runUntil([&] { return received.size() == 20; }, 2s));
    producer.stop();
    EXPECT_GE(wakes, 1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(received[size_t(i)], i);
    EXPECT_EQ(handoff.dropped(), 0u);

    // A full ring drops rather than blocks.
    for (int i = 0; i < 10; ++i) handoff.push(Chunk{i});
    // The ring was emptied above and this thread does not return to its loop between pushes, so
    // nothing is popped: 10 pushes into 8 places lose 2.
    EXPECT_EQ(handoff.dropped(), 2u);
}

}  // namespace
}  // namespace fnd
