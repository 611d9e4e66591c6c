/*
 * Runs the tasks, delayed calls and timers queued for a thread and parks that thread while nothing
 * is due. post() puts all three into one map ordered by due time, then sequence number;
 * runOneReady() takes the first item out under the lock and runs it with the lock released. The
 * run and spin methods repeat that step and call waitForWork() in between. One mutex guards the
 * map, the waiting state and the changing fields of the loop's timers, so callbacks and captured
 * objects are run or released only after unlocking. Real-time sources signal through atomic flags
 * instead, because their producer must not block.
 */
#include "platform/foundation/RunLoop.h"

#include <climits>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Thread.h"

namespace fnd {

using detail::Scheduler;
using detail::ThreadRecord;

namespace {
enum Kind { kTask = 0, kDelayed = 1, kTimer = 2 };
}

struct RunLoop::Impl {
    struct Item {
        std::function<void()> fn;
        std::shared_ptr<const void> target;
        std::string name;
        CallArgument argument;
        std::shared_ptr<Timer> timer;
        DispatchQueue* queue = nullptr;
        // Decides how the item is run and whether it can be cancelled: kTimer goes through
        // Timer::fired(), the other kinds call fn, and cancelPerform() matches kDelayed alone.
        int kind = kTask;
    };
    using Key = std::pair<int64_t, uint64_t>;
    struct Realtime {
        void* source;
        void (*drain)(void*);
        std::atomic<bool>* flag;
    };

    mutable std::mutex m;
    // The first entry is always the next to run: {100, 7} comes before {100, 9}, and both before
    // {101, 3}.
    std::map<Key, Item> items;
    bool waiting = false;
    // When the parked owner will wake by itself, INT64_MAX for no limit. Meaningful only while
    // waiting is true.
    int64_t waitUntil = INT64_MAX;
    bool closed = false;
    // Number of run() and timed runUntil() calls now nested on this loop; stop() has no effect
    // while it is zero.
    int depth = 0;
    bool stopRequested = false;
    // Raised by realtimeWake() without the lock. It says only that some source may have data; each
    // source's own flag tells which.
    std::atomic<bool> realtimePending{false};
    std::vector<Realtime> realtime;
};

RunLoop::RunLoop(ThreadRecord* owner) : owner_(owner), impl_(std::make_unique<Impl>()) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::current() { return *Scheduler::current().self().runLoop; }

RunLoop& RunLoop::main() {
    auto rec = Scheduler::current().mainRecord();
    if (!rec) throw std::logic_error("the main thread has not used the platform yet");
    return *rec->runLoop;
}

Thread RunLoop::thread() const { return Thread(owner_->weakSelf.lock()); }

// Returns false when the loop is closed, and the item is then discarded. The key must be unique,
// since emplace() would leave an existing entry in place; callers here pass a fresh sequence
// number.
bool RunLoop::post(int64_t time, uint64_t seq, std::function<void()> fn, std::shared_ptr<const void> target,
                   std::string name, CallArgument argument, int kind, std::shared_ptr<Timer> timer,
                   DispatchQueue* queue) {
    Impl::Item item{std::move(fn), std::move(target), std::move(name), std::move(argument), std::move(timer),
                    queue, kind};
    bool wake = false;
    bool accepted = false;
    {
        std::lock_guard g(impl_->m);
        if (!impl_->closed) {
            // The timer remembers its key so that invalidate() can find this entry again. Both
            // change under the same lock, so scheduled_ and the map agree.
            if (item.timer) {
                item.timer->scheduled_ = true;
                item.timer->fireAt_ = time;
                item.timer->seq_ = seq;
            }
            impl_->items.emplace(Impl::Key{time, seq}, std::move(item));
            // A parked owner needs waking only for something earlier than its own wake time. If it
            // sleeps until 500, an item due at 300 wakes it, while one due at 500 or 700 does not.
            wake = impl_->waiting && time < impl_->waitUntil;
            accepted = true;
        }
    }
    // A dropped item is destroyed on return, outside the lock.
    if (wake) owner_->scheduler->unpark(*owner_);
    return accepted;
}

void RunLoop::perform(std::function<void()> task) {
    Scheduler& s = *owner_->scheduler;
    post(s.nowNanos(), s.nextSeq(), std::move(task), nullptr, {}, {}, kTask, nullptr, nullptr);
}

void RunLoop::performAfterDelay(std::shared_ptr<const void> target, std::string name, CallArgument argument,
                                Duration delay, std::function<void()> call) {
    Scheduler& s = *owner_->scheduler;
    post(detail::dueAfter(s, delay), s.nextSeq(), std::move(call), std::move(target), std::move(name),
         std::move(argument), kDelayed, nullptr, nullptr);
}

// Such a call has a null target and an empty name, so cancelPerform(nullptr) matches every call
// made this way on the loop.
void RunLoop::performAfterDelay(Duration delay, std::function<void()> call) {
    performAfterDelay(nullptr, {}, {}, delay, std::move(call));
}

namespace {
// Plain tasks and timers are skipped even when the match would accept them. Matches are collected
// first and destroyed on return, because releasing a target can run code that takes this lock
// again.
template <class Match>
void cancelWhere(RunLoop::Impl& impl, Match match) {
    std::vector<RunLoop::Impl::Item> dropped;
    {
        std::lock_guard g(impl.m);
        for (auto it = impl.items.begin(); it != impl.items.end();) {
            if (it->second.kind == kDelayed && match(it->second)) {
                dropped.push_back(std::move(it->second));
                it = impl.items.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Targets released here may post again; the lock is no longer held.
}
}  // namespace

void RunLoop::cancelPerform(const void* target) {
    cancelWhere(*impl_, [&](const Impl::Item& i) { return i.target.get() == target; });
}

void RunLoop::cancelPerform(const void* target, std::string_view name) {
    cancelWhere(*impl_, [&](const Impl::Item& i) { return i.target.get() == target && i.name == name; });
}

void RunLoop::cancelPerform(const void* target, std::string_view name, const CallArgument& argument) {
    cancelWhere(*impl_, [&](const Impl::Item& i) {
        return i.target.get() == target && i.name == name && i.argument == argument;
    });
}

// The swap moves the work out under the lock, and its destructors run after the unlock. Anything
// they post back is refused because closed is already set. Timers are marked unscheduled, so a
// later invalidate() does not look for a map entry.
void RunLoop::close() {
    std::map<Impl::Key, Impl::Item> dropped;
    {
        std::lock_guard g(impl_->m);
        impl_->closed = true;
        dropped.swap(impl_->items);
        for (auto& [key, item] : dropped) {
            if (item.timer) item.timer->scheduled_ = false;
        }
    }
}

bool RunLoop::hasReadyWork() const {
    std::lock_guard g(impl_->m);
    if (impl_->realtimePending.load()) return true;
    return !impl_->items.empty() && impl_->items.begin()->first.first <= owner_->scheduler->nowNanos();
}

// Entries come out in the order they would run. The target is a bare pointer that keeps nothing
// alive, and the due time is the time of firing, so for a timer it includes the latency that
// fireDate() leaves out.
std::vector<RunLoop::Pending> RunLoop::pending() const {
    std::vector<Pending> out;
    std::lock_guard g(impl_->m);
    for (auto& [key, item] : impl_->items) {
        Pending::Kind kind = item.kind == kTask      ? Pending::Kind::Task
                             : item.kind == kDelayed ? Pending::Kind::DelayedCall
                                                     : Pending::Kind::Timer;
        out.push_back({kind, item.target.get(), item.name, TimePoint(Duration(key.first))});
    }
    return out;
}

// Runs either one round of real-time sources or one queued item, and returns true if something
// ran. Sources come first and are not held back by seqLimit.
bool RunLoop::runOneReady(uint64_t seqLimit) {
    bool ran = false;
    // The shared flag is cleared before the sources are examined, so a wake that arrives during
    // the round sets it again and causes another round.
    if (impl_->realtimePending.exchange(false)) {
        std::vector<Impl::Realtime> sources;
        {
            std::lock_guard g(impl_->m);
            // Draining works on a copy so that the callbacks run without the lock and may post,
            // cancel or register sources.
            sources = impl_->realtime;
        }
        for (auto& r : sources) {
            // Cleared before draining: a push during the drain then sees false and wakes the loop
            // again, so its item is not left behind in the ring.
            if (r.flag->exchange(false)) {
                r.drain(r.source);
                ran = true;
            }
        }
        if (ran) return true;
    }
    Impl::Item item;
    {
        std::lock_guard g(impl_->m);
        if (impl_->items.empty()) return false;
        auto it = impl_->items.begin();
        // Only the first entry is considered. An entry whose sequence number is at or above the
        // limit ends the pass even if it is already due.
        if (it->first.first > owner_->scheduler->nowNanos() || it->first.second >= seqLimit) return false;
        item = std::move(it->second);
        impl_->items.erase(it);
        if (item.timer) item.timer->scheduled_ = false;
    }
    DispatchQueue::CurrentScope scope(item.queue);
    if (item.kind == kTimer) {
        item.timer->fired();
    } else {
        item.fn();
    }
    return true;
}

// The limit is a sequence number drawn at the start, so work posted by the callbacks of this pass
// waits for the next one. Without it, a task that posts itself again would keep the pass going
// forever.
bool RunLoop::runReadyBatch() {
    uint64_t limit = owner_->scheduler->nextSeq();
    bool ran = false;
    while (runOneReady(limit)) {
        ran = true;
        if (impl_->stopRequested) break;
    }
    return ran;
}

bool RunLoop::consumeStop() {
    std::lock_guard g(impl_->m);
    if (!impl_->stopRequested) return false;
    impl_->stopRequested = false;
    return true;
}

// Returns at once with false when there is already something to do. After parking, true means that
// the caller's deadline ended the wait; false covers an early wake and the loop's own next item
// falling due.
bool RunLoop::waitForWork(std::optional<int64_t> deadline, uint64_t order, bool watch, bool afterOutside) {
    Scheduler& s = *owner_->scheduler;
    std::optional<int64_t> wake = deadline;
    uint64_t key = order;
    bool ownItem = false;
    {
        std::lock_guard g(impl_->m);
        if (impl_->realtimePending.load() || impl_->stopRequested) return false;
        if (!impl_->items.empty()) {
            auto first = impl_->items.begin()->first;
            if (first.first <= s.nowNanos()) return false;
            // Compares the first item with the deadline as full keys. With a deadline of 500 and
            // order 9, an item at {500, 7} ends the wait first, while one at {500, 12} leaves the
            // deadline in charge.
            if (!wake || first < Impl::Key{*wake, order}) {
                wake = first.first;
                key = first.second;
                ownItem = true;
            }
        }
        impl_->waiting = true;
        impl_->waitUntil = wake.value_or(INT64_MAX);
    }
    // Clears the waiting state however park() is left, so that later posts do not try to wake an
    // owner that is running.
    struct Reset {
        Impl& impl;
        ~Reset() {
            std::lock_guard g(impl.m);
            impl.waiting = false;
            impl.waitUntil = INT64_MAX;
        }
    } reset{*impl_};
    bool woke = s.park(wake, key, watch, afterOutside && !ownItem);
    return !woke && !ownItem;
}

// Stop is checked before each item, so work still queued when stop() is called stays in the map
// for a later run.
void RunLoop::run() {
    {
        std::lock_guard g(impl_->m);
        ++impl_->depth;
    }
    struct Depth {
        Impl& impl;
        ~Depth() {
            std::lock_guard g(impl.m);
            --impl.depth;
        }
    } depth{*impl_};
    for (;;) {
        if (consumeStop()) return;
        if (runOneReady()) continue;
        waitForWork(std::nullopt, 0, false);
    }
}

// A request outside any counted run is ignored rather than saved, so it cannot end the next run
// early. The request is a single flag, and the first loop to consume it, the innermost, returns.
void RunLoop::stop() {
    bool wake;
    {
        std::lock_guard g(impl_->m);
        if (impl_->depth == 0) return;
        impl_->stopRequested = true;
        wake = impl_->waiting;
    }
    if (wake) owner_->scheduler->unpark(*owner_);
}

bool RunLoop::runUntil(const std::function<bool()>& done, TimePoint deadline) {
    Scheduler& s = *owner_->scheduler;
    auto due = detail::dueAt(s, deadline);
    if (done && done()) return true;
    // Without a due time there is nothing to wait for, so a single pass runs and the condition is
    // tested once more.
    if (!due) {
        runOnce(deadline);
        return done && done();
    }
    // Drawn once at the start: items already scheduled for the deadline's instant sort before it,
    // later ones after it.
    uint64_t order = s.nextSeq();
    {
        std::lock_guard g(impl_->m);
        ++impl_->depth;
    }
    struct Depth {
        Impl& impl;
        ~Depth() {
            std::lock_guard g(impl.m);
            --impl.depth;
        }
    } depth{*impl_};
    for (;;) {
        if (done && done()) return true;
        if (consumeStop()) return done && done();
        if (runOneReady()) continue;
        // The time is checked only when nothing is ready, so work that is due by the deadline runs
        // before the return.
        if (s.nowNanos() >= *due) return done && done();
        waitForWork(*due, order, bool(done));
    }
}

void RunLoop::runUntil(TimePoint deadline) { runUntil(nullptr, deadline); }

bool RunLoop::runOnce(TimePoint deadline) {
    if (runReadyBatch()) return true;
    Scheduler& s = *owner_->scheduler;
    if (auto due = detail::dueAt(s, deadline)) {
        waitForWork(*due, s.nextSeq(), false);
    } else if (s.deterministic() && owner_->scheduled) {
        // Nothing due and no time to wait: let the world take one step rather than return at the same
        // instant, so that a polling loop sees time move.
        waitForWork(std::nullopt, 0, true);
    } else {
        return false;
    }
    return runReadyBatch();
}

bool RunLoop::spinExact(int64_t deadline, const std::function<bool()>* done) {
    Scheduler& s = *owner_->scheduler;
    for (;;) {
        if (done && (*done)()) return true;
        if (runOneReady()) continue;
        if (!s.deterministic()) {
            if (s.nowNanos() >= deadline) return done && (*done)();
            waitForWork(deadline, 0, done != nullptr);
            continue;
        }
        // The deadline is ordered after everything else due at that instant, so the wait ends only when
        // the rest of the world has nothing left to do up to it: a loopback reply on its way included.
        bool timedOut = waitForWork(deadline, UINT64_MAX, done != nullptr, true);
        // Reaching the deadline is not enough, since other threads may have posted work for that
        // same instant while this one was parked. The loop goes on until none is left.
        if (timedOut && !hasReadyWork()) return done && (*done)();
    }
}

void RunLoop::addRealtimeSource(void* source, void (*drain)(void*), std::atomic<bool>* flag) {
    std::lock_guard g(impl_->m);
    impl_->realtime.push_back({source, drain, flag});
}

void RunLoop::removeRealtimeSource(void* source) {
    std::lock_guard g(impl_->m);
    std::erase_if(impl_->realtime, [&](const Impl::Realtime& r) { return r.source == source; });
}

// Called from the real-time producer, so it takes no lock. The flag is set before the wake so that
// the owner finds it on resuming.
void RunLoop::realtimeWake() {
    impl_->realtimePending.store(true);
    owner_->scheduler->unparkRealtime(*owner_);
}

// --- free functions ---

void performAfterDelay(std::shared_ptr<const void> target, std::string name, CallArgument argument, Duration delay,
                       std::function<void()> call) {
    RunLoop::current().performAfterDelay(std::move(target), std::move(name), std::move(argument), delay,
                                         std::move(call));
}

void cancelPreviousPerformRequests(const void* target) { RunLoop::current().cancelPerform(target); }

void cancelPreviousPerformRequests(const void* target, std::string_view name) {
    RunLoop::current().cancelPerform(target, name);
}

void cancelPreviousPerformRequests(const void* target, std::string_view name, const CallArgument& argument) {
    RunLoop::current().cancelPerform(target, name, argument);
}

// --- Timer ---

Timer::Timer(RunLoop& loop, Duration interval, bool repeats, std::function<void(Timer&)> fire)
    : owner_(loop.owner_->weakSelf.lock()), loop_(&loop), interval_(interval), repeats_(repeats),
      fire_(std::move(fire)) {}

std::shared_ptr<Timer> Timer::schedule(Duration interval, bool repeats, std::function<void(Timer&)> fire) {
    return schedule(RunLoop::current(), interval, repeats, std::move(fire));
}

// due_ holds the nominal deadline, with a negative interval counted as zero, while the posted time
// comes from dueAfter(). Repeats are computed from due_, so the latency does not add up from fire
// to fire.
std::shared_ptr<Timer> Timer::schedule(RunLoop& loop, Duration interval, bool repeats,
                                       std::function<void(Timer&)> fire) {
    auto timer = std::make_shared<Timer>(loop, interval, repeats, std::move(fire));
    Scheduler& s = *loop.owner_->scheduler;
    int64_t now = s.nowNanos();
    {
        std::lock_guard g(loop.impl_->m);
        timer->due_ = now + std::max<int64_t>(interval.count(), 0);
    }
    // No function is passed, because runOneReady() calls fired() for this kind. The entry's shared
    // pointer keeps the timer alive while it is queued.
    loop.post(detail::dueAfter(s, interval), s.nextSeq(), nullptr, nullptr, {}, {}, kTimer, timer, nullptr);
    return timer;
}

bool Timer::isValid() const {
    std::lock_guard g(loop_->impl_->m);
    return valid_;
}

TimePoint Timer::fireDate() const {
    std::lock_guard g(loop_->impl_->m);
    return TimePoint(Duration(due_));
}

// Safe to repeat, as a second call returns early. The timer must be owned by a shared_ptr. A
// callback already running on another thread is not waited for.
void Timer::invalidate() {
    RunLoop::Impl::Item dropped;
    std::function<void(Timer&)> fire;
    std::shared_ptr<Timer> keep = shared_from_this();
    {
        std::lock_guard g(loop_->impl_->m);
        if (!valid_) return;
        valid_ = false;
        if (scheduled_) {
            auto it = loop_->impl_->items.find({fireAt_, seq_});
            if (it != loop_->impl_->items.end()) {
                dropped = std::move(it->second);
                loop_->impl_->items.erase(it);
            }
            scheduled_ = false;
        }
        // While the callback runs, its function object must stay intact, so fired() releases it
        // afterwards. Otherwise it is moved out here and destroyed after the unlock.
        if (!firing_) fire = std::move(fire_);
    }
}

void Timer::fired() {
    auto& impl = *loop_->impl_;
    {
        std::lock_guard g(impl.m);
        // Catches a timer invalidated after runOneReady() removed its entry but before it got
        // here.
        if (!valid_) return;
        firing_ = true;
    }
    // Ends the firing state even if the callback throws. A one-shot timer becomes invalid here, so
    // it still reports valid inside its own callback.
    struct Done {
        Timer& t;
        ~Done() {
            std::function<void(Timer&)> fire;
            {
                std::lock_guard g(t.loop_->impl_->m);
                t.firing_ = false;
                if (!t.repeats_) t.valid_ = false;
                if (!t.valid_) fire = std::move(t.fire_);
            }
        }
    } done{*this};
    // Called without the lock, so the callback may use invalidate(), isValid() or fireDate() on
    // this timer.
    fire_(*this);
    bool again;
    int64_t at = 0;
    {
        std::lock_guard g(impl.m);
        again = valid_ && repeats_;
        if (again) {
            Scheduler& s = *loop_->owner_->scheduler;
            int64_t now = s.nowNanos();
            int64_t step = interval_.count();
            if (step <= 0) {
                due_ = now;
                at = now + kDeadlineLatency.count();
            } else {
                due_ += step;
                if (due_ + kDeadlineLatency.count() <= now) {
                    // Missed fires are skipped, keeping the schedule's phase.
                    int64_t behind = now - (due_ + kDeadlineLatency.count());
                    // Moves to the first deadline whose firing time is still ahead. With a step of
                    // 10, due_ at 110 and now 137 plus the latency, behind is 27, so 27 / 10 + 1 =
                    // 3 steps lead to 140.
                    due_ += (behind / step + 1) * step;
                }
                at = due_ + kDeadlineLatency.count();
            }
        }
    }
    if (again) {
        Scheduler& s = *loop_->owner_->scheduler;
        // If invalidate() gets in just before this post, the entry is still queued, but fired()
        // discards it at its valid_ check.
        loop_->post(at, s.nextSeq(), nullptr, nullptr, {}, {}, kTimer, shared_from_this(), nullptr);
    }
}

}  // namespace fnd
