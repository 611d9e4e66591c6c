#pragma once
// Internal: the machinery under Thread, RunLoop, the sync primitives and the test world. Not for use
// outside platform/foundation.
//
// Every platform thread has a ThreadRecord. A thread blocks only through park() and is woken by unpark().
// A Scheduler is either free-running (the application: threads run in parallel in real time) or
// deterministic (a test world: exactly one platform thread holds the baton and runs; park() hands it to the
// next thread in (due time, sequence) order, and virtual time jumps to the next due event only when no
// thread is ready).
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"

namespace fnd {
class RunLoop;
class Thread;
}

namespace fnd::detail {

// Thrown from a blocking call when the world is being torn down, to unwind the thread. It deliberately
// does not derive from std::exception.
struct ThreadStopped {};

class Scheduler;

// A futex word with park/unpark ("permit") semantics: unpark() before park() is not lost.
struct Parker {
    std::atomic<uint32_t> permit{0};
    // Waits until the permit is set (and consumes it) or the real-time deadline passes. False on timeout.
    bool wait(std::optional<std::chrono::steady_clock::time_point> deadline);
    void post();  // lock-free
};

struct ThreadRecord {
    enum class State { NotStarted, Ready, Running, Parked, Outside, Finished };

    Scheduler* scheduler = nullptr;
    std::string name;
    bool scheduled = false;  // takes part in the baton (a platform thread of a deterministic world)
    bool isMain = false;
    Parker parker;                    // free-running wake-ups
    std::atomic<uint32_t> go{0};      // deterministic: the baton was handed to this thread
    std::unique_ptr<RunLoop> runLoop;
    std::function<void()> body;
    std::atomic<int> state{int(State::NotStarted)};

    // Deterministic bookkeeping (under the scheduler's lock).
    int64_t keyTime = 0;
    uint64_t keySeq = 0;
    bool hasDeadline = false;
    bool timedOut = false;
    bool watcher = false;
    // A watcher has looked at the world since the outside work last changed up to this count (see park()).
    uint64_t outsideSeen = 0;
    // The wait's end at its deadline comes after every outside operation in flight (see park()).
    bool afterOutside = false;
    bool pendingWake = false;  // an unpark arrived while not parked
    std::atomic<bool> realtimeWake{false};
    std::atomic<bool> cancelled{false};  // Thread::cancel()
    bool stopDelivered = false;          // ThreadStopped was thrown on this thread (own thread only)
    std::weak_ptr<ThreadRecord> weakSelf;

    // Joiners waiting for this thread to finish.
    std::vector<ThreadRecord*> joiners;

    State getState() const { return State(state.load(std::memory_order_relaxed)); }
    void setState(State s) { state.store(int(s), std::memory_order_relaxed); }
};

class Scheduler {
public:
    explicit Scheduler(bool deterministic);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    bool deterministic() const { return deterministic_; }
    int64_t nowNanos() const;

    // The scheduler of the running world (the process-wide free-running one when no test world exists).
    static Scheduler& current();
    static void install(Scheduler* s);  // nullptr restores the process-wide one

    // The calling thread's record, adopted on first use (the process's main thread becomes the main
    // thread; any other unknown thread is a foreign thread that is not scheduled).
    ThreadRecord& self();
    std::shared_ptr<ThreadRecord> selfShared();
    std::shared_ptr<ThreadRecord> mainRecord();

    // Creates and starts a platform thread.
    std::shared_ptr<ThreadRecord> spawn(std::string name, std::function<void()> body, bool withRunLoop);
    void join(ThreadRecord& t);

    uint64_t nextSeq() { return seq_.fetch_add(1, std::memory_order_relaxed); }
    // Parks the calling thread until unparked or until the deadline (absolute nanoseconds on this
    // scheduler's clock; equal deadlines are taken in `order`). Returns false when the deadline passed.
    // `watch`: in a deterministic world, also wake after every step any other thread takes. `afterOutside`:
    // in a deterministic world the deadline is not reached while an outside operation is in flight (up to
    // the outside limit), even a deadline at this instant: a loopback reply takes no virtual time.
    bool park(std::optional<int64_t> deadline, uint64_t order, bool watch = false, bool afterOutside = false);
    void unpark(ThreadRecord& t);
    // From a real-time producer: no lock, no allocation. The wake is taken up at the next scheduling point.
    void unparkRealtime(ThreadRecord& t);

    // Outside work: a real operation in flight that the world waits for in real time. Its key, once known,
    // names its connection as the peer sees it, so that a peer in the process can hold it (holdBegin).
    uint64_t outsideBegin();
    void outsideKey(uint64_t operation, std::string key);
    void outsideEnd(uint64_t operation);
    // A peer holds the outside operations of that key unanswered on purpose: the world does not wait for
    // them until holdEnd.
    uint64_t holdBegin(std::string key);
    void holdEnd(uint64_t hold);
    // The calling platform thread makes a blocking real call: it gives up the baton meanwhile. A call that
    // `holds` keeps the world waiting by itself; one made for outside operations leaves that to them.
    void enterOutside(bool holds);
    void leaveOutside(bool holds);

    bool stopping() const { return stopping_.load(); }
    // Tear-down: unwinds and joins every thread but the caller (the main thread).
    void stopAll();
    std::vector<std::shared_ptr<ThreadRecord>> threads();

    // Deterministic world controls.
    void setDate(double secondsSince1970);
    double date() const;
    uint64_t id() const { return id_; }
    void setOutsideWaitLimit(std::chrono::milliseconds limit) { outsideLimit_ = limit; }
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
    std::string describe();  // a dump of every thread's state, for deadlock reports

    // Free-running quiescence (the test world in free-running mode): every other thread is parked
    // with no deadline passed.
    bool othersQuiescent();

private:
    void handOffLocked();
    void grantLocked(ThreadRecord& t);
    void wakeWatchersLocked(ThreadRecord* stepper);
    void takeRealtimeWakesLocked();
    void monitor();
    // Runs one platform thread on the calling OS thread (one of the process's workers).
    void threadMain(std::shared_ptr<ThreadRecord> rec);
    // Waits until every OS thread that ran a platform thread of this scheduler has left it: nothing of the
    // scheduler is touched from them any more.
    void awaitOsThreads();
    void reapLocked();
    void waitForBaton(ThreadRecord& me);
    bool parkFree(ThreadRecord& me, std::optional<int64_t> deadline, bool watch);
    // An outside call or an operation that no peer holds is in flight, and has not been waited for up to the
    // limit: the world waits for it.
    bool outsidePendingLocked(std::chrono::steady_clock::time_point realNow) const;
    bool operationWaitsLocked(const std::string& key, std::chrono::steady_clock::time_point realNow,
                              const std::optional<std::chrono::steady_clock::time_point>& waitedSince) const;
    // After the outside work ended or a hold began: the world may go on, but only once the watchers have
    // looked at it as the outside left it (a thread of no world, such as a server's, takes no step they see).
    void outsideChangedLocked();
    void checkStop(ThreadRecord& me);

    const bool deterministic_;
    std::mutex m_;
    std::condition_variable monitorCv_;
    std::vector<std::shared_ptr<ThreadRecord>> threads_;
    std::shared_ptr<ThreadRecord> main_;
    ThreadRecord* running_ = nullptr;
    std::atomic<int64_t> now_{0};
    std::atomic<uint64_t> seq_{1};
    std::vector<std::shared_ptr<ThreadRecord>> foreign_;
    // The platform threads of this scheduler still on an OS thread, and the monitor: counted apart, as the
    // monitor ends only with the scheduler.
    struct Jobs;
    std::shared_ptr<Jobs> jobs_;
    std::shared_ptr<Jobs> monitorJob_;
    const uint64_t id_;
    std::atomic<int64_t> dateOffset_{0};  // wall-clock nanoseconds since 1970 minus now()
    std::atomic<bool> dateSet_{false};     // free-running: follow the system clock until a date is set
    struct Operation {
        std::string key;
        // Since when (real time) the world has waited for it: it is waited for up to the outside limit, once.
        std::optional<std::chrono::steady_clock::time_point> waitedSince;
    };
    std::map<uint64_t, Operation> operations_;  // outside operations in flight, by id
    std::map<uint64_t, std::string> holds_;     // holds of peers, by id: their keys
    uint64_t nextOutsideId_ = 1;
    int outsideCalls_ = 0;  // outside calls that hold the world by themselves
    // The outside calls were waited for up to the limit: virtual time goes on without them until it moves.
    bool outsideExpired_ = false;
    // Since when (real time) virtual time has been held for outside calls; unset while it moves.
    std::optional<std::chrono::steady_clock::time_point> outsideWaitSince_;
    uint64_t stallEpoch_ = 0;
    // Counts the changes of the outside work that may let the world go on (outsideChangedLocked).
    uint64_t outsideEpoch_ = 0;
    bool monitorExit_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> realtimeWakes_{false};
    std::chrono::milliseconds outsideLimit_{10000};
    std::chrono::milliseconds stallLimit_{20000};
};

}  // namespace fnd::detail

namespace fnd::detail {
// The instant a wait of `d` from now ends: strictly after the deadline (see Clock.h); now for d <= 0.
inline int64_t dueAfter(Scheduler& s, Duration d) {
    int64_t now = s.nowNanos();
    if (d.count() <= 0) return now;
    return now + std::min(d, kFarFuture).count() + kDeadlineLatency.count();
}
// The same for an absolute time; nothing (a poll) for a time already passed.
inline std::optional<int64_t> dueAt(Scheduler& s, TimePoint t) {
    int64_t now = s.nowNanos();
    int64_t at = t.time_since_epoch().count();
    if (at <= now) return std::nullopt;
    return std::min(at, now + kFarFuture.count()) + kDeadlineLatency.count();
}
}  // namespace fnd::detail
