#pragma once
// A thread's run loop: a FIFO of tasks and a set of delayed calls and timers, run by the thread that owns
// it. Every platform thread has one (the main thread's is the main loop, which the main queue shares).
//
//   fnd::RunLoop::main().perform([] { ... });                 // FIFO, from any thread
//   fnd::performAfterDelay(self, "Timer_CheckAndNotifyTimeout", {}, fnd::fromSeconds(2.3),
//                          [self] { self->Timer_CheckAndNotifyTimeout(); });   // on the current thread's loop
//   fnd::cancelPreviousPerformRequests(self.get(), "Timer_CheckAndNotifyTimeout");
//   fnd::RunLoop::current().runUntil([&] { return answered; }, fnd::Clock::now() + 15s);  // nested spin
//   auto timer = fnd::Timer::schedule(1s, true, [](fnd::Timer& t) { ... });    // invalidate() from any thread
//
// Order: everything due at the same instant runs in the order it was scheduled. A delay of zero goes
// through the loop (never inline). Delayed calls fire strictly after their deadline (see Clock.h).
// Delayed calls are identified by (target, name, argument) for cancellation, and keep their target alive
// until they fire or are cancelled. Cancelling acts on one loop only: the free functions act on the
// current thread's loop, RunLoop::cancelPerform on the loop it is called on (from any thread).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/foundation/Clock.h"

namespace fnd {

class Thread;
class Timer;
class DispatchQueue;
namespace detail {
struct ThreadRecord;
class Scheduler;
}

// The argument of a delayed call, compared by value when cancelling by (target, name, argument). Holds any
// copyable type with ==; the empty argument (nil) equals only itself. nullptr and a nil Value are empty.
class CallArgument {
public:
    CallArgument() = default;
    CallArgument(std::nullptr_t) {}
    CallArgument(const char* text) : CallArgument(std::string(text ? text : "")) {}
    template <class T>
    CallArgument(T value) {
        if constexpr (requires { value.isNil(); }) {
            if (value.isNil()) return;
        }
        holder_ = std::make_shared<Holder<T>>(std::move(value));
    }

    bool empty() const { return holder_ == nullptr; }
    template <class T>
    const T* get() const {
        auto* h = dynamic_cast<const Holder<T>*>(holder_.get());
        return h ? &h->value : nullptr;
    }
    friend bool operator==(const CallArgument& a, const CallArgument& b) {
        if (!a.holder_ || !b.holder_) return a.holder_ == b.holder_;
        return a.holder_->equals(*b.holder_);
    }

private:
    struct Base {
        virtual ~Base() = default;
        virtual bool equals(const Base& other) const = 0;
    };
    template <class T>
    struct Holder final : Base {
        explicit Holder(T v) : value(std::move(v)) {}
        bool equals(const Base& other) const override {
            auto* o = dynamic_cast<const Holder<T>*>(&other);
            return o && bool(o->value == value);
        }
        T value;
    };
    std::shared_ptr<const Base> holder_;
};

class RunLoop {
public:
    // What a loop still holds, for tests and diagnostics.
    struct Pending {
        enum class Kind { Task, DelayedCall, Timer };
        Kind kind;
        const void* target;
        std::string name;
        TimePoint due;
    };

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    static RunLoop& current();
    static RunLoop& main();

    // Appends a task (from any thread). Tasks posted to a finished thread are dropped.
    void perform(std::function<void()> task);
    // A delayed call on this loop. `target` is kept alive until the call fires or is cancelled.
    void performAfterDelay(std::shared_ptr<const void> target, std::string name, CallArgument argument,
                           Duration delay, std::function<void()> call);
    void performAfterDelay(Duration delay, std::function<void()> call);
    // Cancels pending delayed calls aimed at `target` (any name), at (target, name), or at
    // (target, name, argument). Callable from any thread; acts on this loop only.
    void cancelPerform(const void* target);
    void cancelPerform(const void* target, std::string_view name);
    void cancelPerform(const void* target, std::string_view name, const CallArgument& argument);

    // Runs until stop() is called on this loop (or the world ends). Must be called by the owning thread.
    void run();
    // Makes the innermost run of this loop return (from any thread).
    void stop();
    // Runs due work until the time (strictly after it, see Clock.h). A time already passed behaves as
    // runOnce(): it lets the world take one step instead of returning at a frozen instant.
    void runUntil(TimePoint deadline);
    // Runs due work until `done()` holds (checked after every piece of work on this loop and, in a test
    // world, after every step any other thread takes) or the time passes. Returns done().
    bool runUntil(const std::function<bool()>& done, TimePoint deadline);
    // One pass ("run before date"): waits for work until the time, then runs what is due. True when
    // something ran. With a time already passed and nothing due it lets the world take one step (virtual
    // time may move to the next due event), so a polling loop never spins at a frozen instant. A loop kept
    // alive "as long as the process" calls runOnce(Clock::now() + kFarFuture) again and again.
    bool runOnce(TimePoint deadline);

    Thread thread() const;
    std::vector<Pending> pending() const;
    bool hasReadyWork() const;

    struct Impl;

private:
    friend class detail::Scheduler;
    friend class Timer;
    friend class DispatchQueue;
    friend class World;
    template <class T>
    friend class RtHandoff;

    explicit RunLoop(detail::ThreadRecord* owner);
    void close();  // drops pending work; later posts are dropped
    bool runOneReady(uint64_t seqLimit = UINT64_MAX);
    bool runReadyBatch();
    bool consumeStop();
    // Parks the owner until work is due, the deadline passes, or (watch) another thread takes a step.
    // True when it parked and the deadline passed. `afterOutside`: the deadline is reached only after the
    // outside operations in flight (Scheduler::park).
    bool waitForWork(std::optional<int64_t> deadline, uint64_t order, bool watch, bool afterOutside = false);
    bool post(int64_t time, uint64_t seq, std::function<void()> fn, std::shared_ptr<const void> target,
              std::string name, CallArgument argument, int kind, std::shared_ptr<Timer> timer,
              DispatchQueue* queue);
    // Test-world spin of the main loop: everything due up to `deadline` inclusive (no latency), and the
    // outside operations in flight then, whose replies take no virtual time.
    bool spinExact(int64_t deadline, const std::function<bool()>* done);
    void addRealtimeSource(void* source, void (*drain)(void*), std::atomic<bool>* flag);
    void removeRealtimeSource(void* source);
    void realtimeWake();

    detail::ThreadRecord* owner_;
    std::unique_ptr<Impl> impl_;
};

// The current thread's loop.
void performAfterDelay(std::shared_ptr<const void> target, std::string name, CallArgument argument, Duration delay,
                       std::function<void()> call);
void cancelPreviousPerformRequests(const void* target);
void cancelPreviousPerformRequests(const void* target, std::string_view name);
void cancelPreviousPerformRequests(const void* target, std::string_view name, const CallArgument& argument);

// A one-shot or repeating timer on a run loop. A repeating timer's k-th fire is due at start + k·interval
// (no drift; missed fires are skipped); an interval of zero fires once per pass of the loop. The loop
// holds the timer (and what its callback captures) until it is invalidated or, for a one-shot timer, fires.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    static std::shared_ptr<Timer> schedule(Duration interval, bool repeats, std::function<void(Timer&)> fire);
    static std::shared_ptr<Timer> schedule(RunLoop& loop, Duration interval, bool repeats,
                                           std::function<void(Timer&)> fire);

    void invalidate();  // any thread
    bool isValid() const;
    Duration interval() const { return interval_; }
    TimePoint fireDate() const;

    Timer(RunLoop& loop, Duration interval, bool repeats, std::function<void(Timer&)> fire);

private:
    friend class RunLoop;
    void fired();
    std::shared_ptr<detail::ThreadRecord> owner_;  // keeps the loop alive
    RunLoop* loop_;
    Duration interval_;
    bool repeats_;
    std::function<void(Timer&)> fire_;
    // Guarded by the loop's lock.
    bool valid_ = true;
    bool firing_ = false;
    bool scheduled_ = false;
    int64_t due_ = 0;     // the deadline of the next fire
    int64_t fireAt_ = 0;  // when it fires (the deadline plus the latency)
    uint64_t seq_ = 0;
};

}  // namespace fnd
