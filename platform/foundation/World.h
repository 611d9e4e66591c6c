#pragma once
// The test world: one per test, created by the test main before the test and destroyed after it.
//
// Deterministic mode (the default in tests): every platform thread is a real OS thread, but exactly one
// runs at a time; the turn passes in (due time, sequence) order whenever the running thread blocks on a
// platform primitive or waits in its run loop. The clock is virtual: it moves only when every platform
// thread is idle or blocked, and then jumps to the next due event. The test body is the main thread, and
// nothing runs on other threads while it runs: work happens when the test waits:
//
//   auto& world = *fnd::World::current();
//   world.advance(2s + fnd::kDeadlineLatency);   // everything due up to then runs, in order
//   world.runUntilIdle();                        // everything ready now runs; the clock stays
//   ASSERT_TRUE(world.runUntil([&] { return done; }, 30s));   // at most 30 s of (virtual) time
//   world.pending();                             // what every loop still holds: thread, target, name, due
//
// Free-running mode (POS_FREE_RUNNING=1, used by the ThreadSanitizer run): the application's mode, real
// threads in parallel on the real clock; advance() then really waits. A test that needs a fixed
// interleaving asks deterministic() and skips otherwise.
//
// Destroying the world stops and joins every thread (a thread blocked in a platform wait is unwound),
// drops pending work and resets the shared instances (Shared.h).
#include <chrono>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace fnd {

namespace detail {
class Scheduler;
}

class World {
public:
    enum class Mode { Deterministic, FreeRunning };

    // Must be created on the process's main thread, with no other world alive.
    explicit World(Mode mode = Mode::Deterministic);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world in force, or nullptr (the application).
    static World* current();
    // FreeRunning when the environment sets POS_FREE_RUNNING=1.
    static Mode modeFromEnvironment();

    bool deterministic() const;

    // Main thread only. Lets `dt` pass: runs everything due up to now + dt (inclusive), ending at exactly
    // now + dt.
    void advance(Duration dt);
    // Main thread only. Runs everything ready at this instant, on every thread, until nothing is. A reply
    // on its way over loopback (an OutsideOperation) takes no virtual time, so it is part of this instant:
    // the world waits for it in real time (up to the outside limit), unless its peer holds it on purpose.
    // The same holds at the end of advance() and runUntil().
    void runUntilIdle();
    // Main thread only. Runs the world until `done()` (checked after every step any thread takes) or until
    // `limit` has passed. Returns done().
    bool runUntil(const std::function<bool()>& done, Duration limit);

    // Time since the world began.
    Duration elapsed() const;
    void setDate(Date date);
    // The device's time zone (DeviceLocale), the one zone that Clock, every date formatter and every
    // calendar reads; each test begins in "Asia/Shanghai".
    void setTimeZone(std::string zone);
    // How long (real time) the world waits for outside operations before it advances virtual time anyway.
    void setOutsideWaitLimit(std::chrono::milliseconds limit);

    struct PendingCall {
        Thread thread;
        RunLoop::Pending call;
    };
    // Work every live thread's loop still holds.
    std::vector<PendingCall> pending() const;
    std::vector<Thread> threads() const;

    // The test main's hooks: create the current test's world (mode from the environment) / destroy it.
    static void beginTestWorld();
    static void endTestWorld();

    // Runs `fn` when the world ends, after its threads stopped, most recent first.
    void atEnd(std::function<void()> fn);

    // The application's end, outside any world: what a world's end does, for the process. Every platform
    // thread but the caller's stops, the main run loop closes and the shared instances are released, most
    // recent first, while the application is still whole, instead of by the process's exit in whatever order
    // its statics go. The entry point calls it last, on the main thread; no platform work runs after it.
    static void endApplication();

private:
    std::unique_ptr<detail::Scheduler> scheduler_;
    int64_t start_;
    std::mutex m_;
    std::vector<std::function<void()>> atEnd_;
};

}  // namespace fnd
