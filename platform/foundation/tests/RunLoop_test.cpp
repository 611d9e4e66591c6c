/*
 * Covers run loops, timers, delayed calls and work passed between threads. Tasks and delayed calls
 * are queued on a thread's loop and run when that loop turns, either because the test drives the
 * world or because code spins the loop itself. In virtual time the clock moves only when the world
 * advances it, so exact firing times can be compared, and a deadline fires kDeadlineLatency after
 * its nominal time. Tests that also run on real threads use short delays and looser bounds.
 * Waiting performs are used to make sure another thread has armed its call before the test goes
 * on.
 */
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"

using namespace std::chrono_literals;

namespace fnd {
namespace {

using ::fnd::testing::world;

TEST(RunLoop, TasksAndEqualDueTimesRunInSchedulingOrder) {
    NEEDS_VIRTUAL_TIME();
    std::vector<std::string> order;
    // Builds a task that appends its label when run. The label is copied because the task outlives
    // this call, while the list is shared by reference.
    auto note = [&order](std::string s) { return [&order, s] { order.push_back(s); }; };
    RunLoop& loop = RunLoop::main();
    loop.performAfterDelay(1s, note("delayed-a"));
    loop.perform(note("task-1"));
    loop.performAfterDelay(0s, note("zero-delay"));
    loop.performAfterDelay(1s, note("delayed-b"));
    loop.perform(note("task-2"));
    // Set between two delayed calls of the same length to show that timers and delayed calls share
    // one order.
    auto t = Timer::schedule(1s, false, [&](Timer&) { order.push_back("timer"); });
    loop.performAfterDelay(1s, note("delayed-c"));
    EXPECT_TRUE(order.empty()) << "nothing runs inline";
    // Runs what is due now without moving the clock, so the zero delay runs in its turn among the
    // tasks and the one-second calls stay pending.
    world().runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"task-1", "zero-delay", "task-2"}));
    // Advancing by 1s alone would stop just short, because deadlines fire kDeadlineLatency late.
    world().advance(1s + kDeadlineLatency);
    EXPECT_EQ(order, (std::vector<std::string>{"task-1", "zero-delay", "task-2", "delayed-a", "delayed-b", "timer",
                                               "delayed-c"}));
}

// A reader core arms a check after `wait` and, when it fires, compares the elapsed time with "strictly more
// than" the wait, in milliseconds, measured through dates. The check must find the wait over.
TEST(RunLoop, DeadlineRuleLetsStrictElapsedChecksPass) {
    NEEDS_VIRTUAL_TIME();
    // Most of these waits have no exact binary value, so converting them to a duration and back
    // through dates can round the elapsed time down to the wait or just below it.
    struct Case {
        double wait;
    } cases[] = {{2.3}, {0.45}, {1.9}, {2.0 + 0.3}, {float(2.3f)}, {6.0}, {0.000001}};
    for (auto& c : cases) {
        auto target = std::make_shared<int>();
        Date start = Clock::date();
        TimePoint startMono = Clock::now();
        bool strictlyOver = false, atLeast = false, monoOver = false;
        // The callback writes to locals of this pass by reference, which works because the two
        // advances below run it before the pass ends.
        performAfterDelay(target, "Timer_CheckAndNotifyTimeout", {}, fromSeconds(c.wait), [&] {
            double elapsed = Clock::date().secondsSince1970 - start.secondsSince1970;
            strictlyOver = elapsed * 1000 > c.wait * 1000;
            atLeast = elapsed >= c.wait;
            monoOver = toSeconds(Clock::now() - startMono) > c.wait;
        });
        // Moves exactly to the nominal deadline, where the call must still be pending. At that
        // instant elapsed and wait could be equal and a strict comparison would fail.
        world().advance(fromSeconds(c.wait));
        EXPECT_FALSE(strictlyOver) << "fired at the deadline itself, wait " << c.wait;
        world().advance(kDeadlineLatency);
        EXPECT_TRUE(strictlyOver) << c.wait;
        EXPECT_TRUE(atLeast) << c.wait;
        EXPECT_TRUE(monoOver) << c.wait;
    }
}

TEST(RunLoop, CancellationMatchesTargetNameAndArgument) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* what;
        std::function<void(const void*)> cancel;
        // Labels of the calls that must still fire, in the order they were scheduled.
        std::vector<std::string> survivors;
    };
    // Leaving the argument out matches calls with any argument. Passing an empty CallArgument or
    // an empty Value matches only the call made without one, and both have the same effect.
    std::vector<Case> cases = {
        {"by target", [](const void* t) { cancelPreviousPerformRequests(t); }, {"other:check:1"}},
        {"by target and name",
         [](const void* t) { cancelPreviousPerformRequests(t, "check"); },
         {"a:send:1", "other:check:1"}},
        {"by target, name and argument",
         [](const void* t) { cancelPreviousPerformRequests(t, "check", Value(1)); },
         {"a:check:2", "a:check:nil", "a:send:1", "other:check:1"}},
        {"by target, name and no argument",
         [](const void* t) { cancelPreviousPerformRequests(t, "check", CallArgument()); },
         {"a:check:1", "a:check:2", "a:send:1", "other:check:1"}},
        {"by target, name and a nil value",
         [](const void* t) { cancelPreviousPerformRequests(t, "check", Value()); },
         {"a:check:1", "a:check:2", "a:send:1", "other:check:1"}},
    };
    for (auto& c : cases) {
        auto a = std::make_shared<int>(), other = std::make_shared<int>();
        std::vector<std::string> fired;
        auto schedule = [&](std::shared_ptr<int> target, std::string label, std::string name, CallArgument arg) {
            performAfterDelay(target, name, arg, 1s, [&fired, label] { fired.push_back(label); });
        };
        // The five calls differ in one respect at a time: argument, name or target. The last one
        // has the same name and argument as the first, so its survival shows that the target is
        // compared.
        schedule(a, "a:check:1", "check", Value(1));
        schedule(a, "a:check:2", "check", Value(2));
        schedule(a, "a:check:nil", "check", {});
        schedule(a, "a:send:1", "send", Value(1));
        schedule(other, "other:check:1", "check", Value(1));
        // Has to run on the thread that scheduled the calls, since this form of cancelling looks
        // only at the current thread's loop.
        c.cancel(a.get());
        world().advance(2s);
        EXPECT_EQ(fired, c.survivors) << c.what;
    }
}

TEST(RunLoop, CancellingActsOnTheCurrentThreadsLoopOnly) {
    // Short delays so that this also runs on free-running threads.
    auto target = std::make_shared<int>();
    Thread worker = Thread::startWithRunLoop("timerThread");
    std::atomic<bool> workerFired{false}, mainFired{false};
    // Waits for the worker, so its call is already pending when the main thread cancels. Otherwise
    // the worker's call could survive merely by being armed later.
    performOnThread(worker, [&] {
        performAfterDelay(target, "check", {}, 50ms, [&] { workerFired = true; });
    }, true);
    performAfterDelay(target, "check", {}, 50ms, [&] { mainFired = true; });
    cancelPreviousPerformRequests(target.get());  // the main loop's only
    // Three times the delay, which leaves real threads some margin to fire.
    world().advance(150ms);
    EXPECT_FALSE(mainFired.load());
    EXPECT_TRUE(workerFired.load());

    // An explicit cancel on the named thread's loop, from the main thread.
    workerFired = false;
    performOnThread(worker, [&] {
        performAfterDelay(target, "check", {}, 50ms, [&] { workerFired = true; });
    }, true);
    // Naming the loop directly reaches calls armed on another thread, which the free function
    // above does not.
    worker.runLoop().cancelPerform(target.get(), "check");
    world().advance(150ms);
    EXPECT_FALSE(workerFired.load());
}

TEST(RunLoop, PendingDelayedCallKeepsItsTargetAlive) {
    NEEDS_VIRTUAL_TIME();
    auto target = std::make_shared<int>(7);
    std::weak_ptr<int> weak = target;
    performAfterDelay(target, "later", {}, 1s, [] {});
    target.reset();
    // The test has given up its own reference, so the pending call alone keeps the object alive.
    EXPECT_FALSE(weak.expired());
    world().advance(2s);
    EXPECT_TRUE(weak.expired());

    target = std::make_shared<int>(8);
    weak = target;
    performAfterDelay(target, "later", {}, 1s, [] {});
    target.reset();
    // lock() makes a temporary owner that lasts until the end of this statement, so the pointer is
    // valid during the cancel. After it, no owner is left.
    cancelPreviousPerformRequests(weak.lock().get());
    EXPECT_TRUE(weak.expired());
}

TEST(RunLoop, PendingWorkIsVisiblePerThread) {
    NEEDS_VIRTUAL_TIME();
    auto target = std::make_shared<int>();
    Thread worker = Thread::startWithRunLoop("cmdValidateThread");
    TimePoint now = Clock::now();
    // Waits until the call is armed, so that it shows up in the list read below.
    performOnThread(worker, [&] { performAfterDelay(target, "Timer_CheckAndNotifyTimeout", {}, 3s, [] {}); }, true);
    bool found = false;
    for (auto& p : world().pending()) {
        if (p.thread.name() == "cmdValidateThread" && p.call.target == target.get() &&
            p.call.name == "Timer_CheckAndNotifyTimeout") {
            found = true;
            // The listed due time already includes the latency; it is not the plain three seconds.
            EXPECT_EQ(p.call.due, now + 3s + kDeadlineLatency);
            EXPECT_EQ(p.call.kind, RunLoop::Pending::Kind::DelayedCall);
        }
    }
    EXPECT_TRUE(found);
}

TEST(RunLoop, RepeatingTimerKeepsItsPhaseAndStopsWhenInvalidatedFromAnotherThread) {
    NEEDS_VIRTUAL_TIME();
    std::vector<Duration> fires;
    TimePoint start = Clock::now();
    Duration interval = fromSeconds(1.0 / 3);
    auto timer = Timer::schedule(interval, true, [&](Timer&) { fires.push_back(Clock::now() - start); });
    // The extra millisecond leaves room for the third firing, which comes at three intervals plus
    // the latency.
    world().advance(1s + 1ms);
    ASSERT_EQ(fires.size(), 3u);
    EXPECT_EQ(fires[2], 3 * interval + kDeadlineLatency);  // k·interval from the start: no drift
    // The thread's copy of the pointer keeps the timer alive until it has been invalidated.
    Thread::detach("invalidator", [timer] { timer->invalidate(); });
    // About fifteen more firings would fall into these five seconds if the timer were still valid.
    world().advance(5s);
    EXPECT_EQ(fires.size(), 3u);
    EXPECT_FALSE(timer->isValid());
}

TEST(RunLoop, ZeroIntervalTimerFiresOncePerPassAndTimeMoves) {
    NEEDS_VIRTUAL_TIME();
    int count = 0;
    // Invalidates itself from inside its own callback, which must prevent a sixth firing. If a
    // zero interval kept the clock at one instant, the advance below could go on without end.
    auto timer = Timer::schedule(0s, true, [&](Timer& t) {
        if (++count == 5) t.invalidate();
    });
    world().advance(1ms);
    EXPECT_EQ(count, 5);
}

TEST(RunLoop, NestedSpinLetsAnotherThreadAnswer) {
    Thread reader = Thread::startWithRunLoop("sendAndDecodeThread");
    std::atomic<bool> answered{false};
    bool spinResult = false, finished = false;
    Duration waited{};
    RunLoop::main().perform([&] {
        TimePoint start = Clock::now();
        // Does not wait, so the main thread can enter its nested spin while the reader works.
        performOnThread(reader, [&] {
            // The reader answers 30 ms later by setting a flag, without waking the main loop.
            performAfterDelay(nullptr, "answer", {}, 30ms, [&] { answered = true; });
        }, false);
        // Returns true once the condition holds and false if the 15 s pass first. Since nobody
        // wakes this loop, the condition has to be checked again as time moves.
        spinResult = RunLoop::current().runUntil([&] { return answered.load(); }, Clock::now() + 15s);
        waited = Clock::now() - start;
        finished = true;
    });
    // Longer than the 15 s of the nested spin, so a missing answer ends there and shows as a false
    // spinResult.
    ASSERT_TRUE(world().runUntil([&] { return finished; }, 20s));
    EXPECT_TRUE(spinResult);
    // Virtual time gives the exact wait; real threads can only promise that it was not shorter.
    if (world().deterministic()) {
        EXPECT_EQ(waited, 30ms + kDeadlineLatency);
    } else {
        EXPECT_GE(waited, 30ms);
    }
}

TEST(RunLoop, MainLoopSpinsReentrantly) {
    std::vector<std::string> trace;
    RunLoop& main = RunLoop::main();
    // The first task spins the loop, which runs the second task, which spins it again. The delayed
    // call therefore runs two levels deep, and the levels must end in reverse order.
    main.perform([&] {
        trace.push_back("outer begins");
        bool innerDone = false;
        main.perform([&] {
            trace.push_back("inner begins");
            main.performAfterDelay(10ms, [&] { trace.push_back("due in inner"); });
            // Spins for 20 ms with no condition, long enough for the call due after 10 ms to run
            // here.
            main.runUntil(Clock::now() + 20ms);
            trace.push_back("inner ends");
            innerDone = true;
        });
        // innerDone lives in this frame and the inner task writes to it, so this frame has to stay
        // until the inner task is done.
        main.runUntil([&] { return innerDone; }, Clock::now() + 10s);
        trace.push_back("outer ends");
    });
    // Five entries are the complete trace, so the wait ends only after the outermost task has
    // finished.
    ASSERT_TRUE(world().runUntil([&] { return trace.size() == 5; }, 10s));
    EXPECT_EQ(trace, (std::vector<std::string>{"outer begins", "inner begins", "due in inner", "inner ends",
                                               "outer ends"}));
}

TEST(RunLoop, PollingRunOnceLetsTimeMoveToTheNextDueEvent) {
    Thread transport = Thread::startWithRunLoop("transport");
    std::atomic<bool> done{false};
    std::atomic<int> polls{0};
    Thread other = Thread::startWithRunLoop("peer");
    performOnThread(other, [&] { performAfterDelay(nullptr, "reply", {}, 20ms, [&] { done = true; }); }, true);
    performOnThread(transport, [&] {
        while (!done) {
            // The deadline has already been reached, so the call returns without sleeping, even
            // when there is nothing to do.
            RunLoop::current().runOnce(Clock::now());  // a busy poll
            ++polls;
        }
    }, false);
    ASSERT_TRUE(world().runUntil([&] { return done.load(); }, 5s));
    if (world().deterministic()) {
        // A polling thread must not hold virtual time still. The clock jumps to the reply at 20 ms
        // after a few empty passes instead of thousands.
        EXPECT_LT(polls, 5);
    }
}

TEST(RunLoop, KeepAliveLoopRunsWorkAndNeverMovesTheClockByItself) {
    NEEDS_VIRTUAL_TIME();
    std::atomic<int> ran{0};
    Thread engine = Thread::start("cmdValidateThread", [&ran] {
        for (;;) {
            // The far deadline means waiting for work without limit. It must not count as an event
            // that the virtual clock could jump to.
            if (RunLoop::current().runOnce(Clock::now() + kFarFuture)) ++ran;
        }
    });
    Duration before = world().elapsed();
    for (int i = 0; i < 3; ++i) performOnThread(engine, [] {}, false);
    world().runUntilIdle();
    // One pass may take several queued items, so three performs guarantee only one successful
    // pass.
    EXPECT_GE(ran.load(), 1);
    EXPECT_EQ(world().elapsed(), before);
    // The condition is never met, so this uses up the whole second, and the clock moves by exactly
    // that much.
    EXPECT_FALSE(world().runUntil([] { return false; }, 1s));
    EXPECT_EQ(world().elapsed(), before + 1s);
}

TEST(RunLoop, PerformOnThreadWithWait) {
    Thread worker = Thread::startWithRunLoop("worker");
    std::string ranOn;
    // Waiting makes it valid to read ranOn right after, as the worker has finished writing it.
    performOnThread(worker, [&] { ranOn = Thread::current().name(); }, true);
    EXPECT_EQ(ranOn, "worker");

    // On the thread itself a waiting perform runs inline; a non-waiting one goes through the loop.
    std::vector<std::string> order;
    // The queued item cannot start until this task returns to the loop, hence "inline", "after",
    // "queued".
    performOnThread(worker, [&] {
        performOnThread(Thread::current(), [&] { order.push_back("queued"); }, false);
        performOnThread(Thread::current(), [&] { order.push_back("inline"); }, true);
        order.push_back("after");
    }, true);
    performOnThread(worker, [] {}, true);  // after the queued one (FIFO)
    EXPECT_EQ(order, (std::vector<std::string>{"inline", "after", "queued"}));

    // Work for a finished thread is dropped; waiting for it returns.
    Thread finished = Thread::start("short", [] {});
    finished.join();
    bool ran = false;
    performOnThread(finished, [&] { ran = true; }, true);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace fnd

namespace fnd {
namespace {

TEST(Thread, NamesMainThreadAndCancellation) {
    EXPECT_TRUE(isMainThread());
    EXPECT_EQ(Thread::current(), Thread::main());
    EXPECT_EQ(Thread::main().name(), "main");
    Thread worker = Thread::startWithRunLoop("timerThread");
    // Starts with the opposite of the expected value, so the check fails if the worker never wrote
    // it.
    bool onMain = true;
    std::string name;
    performOnThread(worker, [&] {
        onMain = isMainThread();
        name = Thread::current().name();
    }, true);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(name, "timerThread");

    // A cancelled loop thread leaves its loop once the work in hand returns; its pending work is dropped.
    std::atomic<bool> late{false};
    // Waits until the 10 ms call is pending; otherwise the cancel could come first and there would
    // be no work to drop.
    performOnThread(worker, [&] { performAfterDelay(nullptr, "late", {}, 10ms, [&] { late = true; }); }, true);
    worker.cancel();
    worker.join();
    EXPECT_TRUE(worker.isFinished());
    // Goes well past the 10 ms, so a call that had survived the cancel would have fired.
    World::current()->advance(50ms);
    EXPECT_FALSE(late.load());
}

}  // namespace
}  // namespace fnd
