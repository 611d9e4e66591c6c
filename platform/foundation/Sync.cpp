/*
 * Builds blocking primitives on the Scheduler's park and unpark. Each primitive keeps its state
 * under a briefly held std::mutex; a thread that must wait queues a Waiter from its own stack,
 * releases that mutex and parks. The releasing or signalling thread pops the first waiter, sets
 * granted under the mutex and unparks it after letting go, so a lock or signal passes straight to
 * the longest waiter. Timed waits carry a due time in scheduler nanoseconds. If parking throws, an
 * abandon callback unlinks a still queued Waiter before its stack frame is gone.
 */
#include "platform/foundation/Sync.h"

#include <memory>
#include <stdexcept>

#include "platform/foundation/Scheduler.h"

namespace fnd {

using detail::Scheduler;
using detail::ThreadRecord;
using detail::Waiter;

namespace detail {

void WaitList::push(Waiter* w) {
    w->next = nullptr;
    if (tail) {
        tail->next = w;
    } else {
        head = w;
    }
    tail = w;
}

Waiter* WaitList::pop() {
    Waiter* w = head;
    if (w) {
        head = w->next;
        // push uses tail to tell whether the list is empty, so a stale tail would link the next
        // waiter behind one already gone.
        if (!head) tail = nullptr;
        w->next = nullptr;
    }
    return w;
}

void WaitList::remove(Waiter* w) {
    Waiter* prev = nullptr;
    for (Waiter* p = head; p; prev = p, p = p->next) {
        if (p != w) continue;
        if (prev) {
            prev->next = p->next;
        } else {
            head = p->next;
        }
        // Removing the last waiter moves tail back to its predecessor, or to null when it was the
        // only one.
        if (tail == p) tail = prev;
        p->next = nullptr;
        return;
    }
}

}  // namespace detail

namespace {

// Takes the thread record, not the Waiter: once granted is set and the lock released, the waiting
// thread may return and its Waiter cease to exist.
void wake(ThreadRecord* t) {
    if (t) t->scheduler->unpark(*t);
}

// Parks until the waiter is granted (no deadline). On unwinding, `abandon` is called under the lock.
template <class Abandon>
void parkUntilGranted(std::mutex& m, Waiter& w, Abandon abandon) {
    Scheduler& s = *w.thread->scheduler;
    // A return from park proves nothing by itself; only granted, read under the lock, ends the
    // wait.
    for (;;) {
        try {
            s.park(std::nullopt, 0);
        } catch (...) {
            std::unique_lock g(m);
            abandon(g);
            throw;
        }
        std::lock_guard g(m);
        if (w.granted) return;
    }
}

// Parks until granted or the deadline passes. True when granted.
template <class Abandon>
bool parkUntilGrantedOrDue(std::mutex& m, Waiter& w, detail::WaitList& list, int64_t due, Abandon abandon) {
    Scheduler& s = *w.thread->scheduler;
    // Drawn once, so parking again after an early wake keeps the same order number.
    uint64_t order = s.nextSeq();
    for (;;) {
        bool woke;
        try {
            woke = s.park(due, order);
        } catch (...) {
            std::unique_lock g(m);
            abandon(g);
            throw;
        }
        std::lock_guard g(m);
        // The grant is tested before the clock: a granted waiter has already been popped and
        // counted as served, so reporting a timeout would lose the lock or signal.
        if (w.granted) return true;
        if (!woke || s.nowNanos() >= due) {
            list.remove(&w);
            return false;
        }
    }
}

}  // namespace

// --- Mutex ---

void Mutex::lock() {
    ThreadRecord& me = Scheduler::current().self();
    Waiter w{&me};
    {
        std::lock_guard g(m_);
        if (!owner_) {
            owner_ = &me;
            return;
        }
        if (owner_ == &me) throw std::logic_error("fnd::Mutex locked twice by the same thread");
        waiters_.push(&w);
    }
    parkUntilGranted(m_, w, [&](std::unique_lock<std::mutex>& g) {
        if (!w.granted) {
            waiters_.remove(&w);
            return;
        }
        // Ownership has already been passed to this thread, but lock() is about to throw and its
        // caller will never unlock, so it is passed on here. g goes first because unlock() takes
        // the same m_.
        g.unlock();
        unlock();
    });
}

bool Mutex::try_lock() {
    ThreadRecord& me = Scheduler::current().self();
    std::lock_guard g(m_);
    if (owner_) return false;
    owner_ = &me;
    return true;
}

void Mutex::unlock() {
    ThreadRecord* next = nullptr;
    {
        std::lock_guard g(m_);
        Waiter* w = waiters_.pop();
        // The mutex is never free between two owners while someone waits, so a newcomer cannot
        // overtake the queue.
        owner_ = w ? w->thread : nullptr;
        if (w) {
            w->granted = true;
            next = w->thread;
        }
    }
    wake(next);
}

// --- RecursiveMutex ---

void RecursiveMutex::lock() {
    ThreadRecord& me = Scheduler::current().self();
    Waiter w{&me};
    {
        std::lock_guard g(m_);
        if (!owner_ || owner_ == &me) {
            owner_ = &me;
            ++depth_;
            return;
        }
        waiters_.push(&w);
    }
    parkUntilGranted(m_, w, [&](std::unique_lock<std::mutex>& g) {
        if (!w.granted) {
            waiters_.remove(&w);
            return;
        }
        g.unlock();
        unlock();
    });
}

bool RecursiveMutex::try_lock() {
    ThreadRecord& me = Scheduler::current().self();
    std::lock_guard g(m_);
    if (owner_ && owner_ != &me) return false;
    owner_ = &me;
    ++depth_;
    return true;
}

void RecursiveMutex::unlock() {
    ThreadRecord* next = nullptr;
    {
        std::lock_guard g(m_);
        // Nested locks only count down: two lock() calls take depth_ to 2, and the second unlock()
        // releases.
        if (--depth_ > 0) return;
        Waiter* w = waiters_.pop();
        owner_ = w ? w->thread : nullptr;
        if (w) {
            w->granted = true;
            // Set on behalf of the new owner, whose lock() returns from parking without touching
            // depth_.
            depth_ = 1;
            next = w->thread;
        }
    }
    wake(next);
}

// --- ConditionVariable ---

void ConditionVariable::notifyOne() {
    ThreadRecord* t = nullptr;
    {
        std::lock_guard g(m_);
        // With nobody queued the notification is not remembered.
        if (Waiter* w = waiters_.pop()) {
            w->granted = true;
            t = w->thread;
        }
    }
    wake(t);
}

void ConditionVariable::notifyAll() {
    std::vector<ThreadRecord*> all;
    {
        std::lock_guard g(m_);
        while (Waiter* w = waiters_.pop()) {
            w->granted = true;
            all.push_back(w->thread);
        }
    }
    for (auto* t : all) wake(t);
}

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
    Waiter w{&Scheduler::current().self()};
    {
        std::lock_guard g(m_);
        // Queued before the caller's mutex is released, so a notify arriving between the unlock
        // and the park still finds this waiter.
        waiters_.push(&w);
    }
    lock.unlock();
    try {
        parkUntilGranted(m_, w, [&](std::unique_lock<std::mutex>&) {
            if (!w.granted) waiters_.remove(&w);
        });
    } catch (...) {
        // The caller's lock is held again on every way out, exceptions included.
        lock.lock();
        throw;
    }
    lock.lock();
}

bool ConditionVariable::waitDue(std::unique_lock<Mutex>& lock, int64_t due) {
    Waiter w{&Scheduler::current().self()};
    {
        std::lock_guard g(m_);
        waiters_.push(&w);
    }
    lock.unlock();
    bool granted;
    try {
        granted = parkUntilGrantedOrDue(m_, w, waiters_, due, [&](std::unique_lock<std::mutex>&) {
            if (!w.granted) waiters_.remove(&w);
        });
    } catch (...) {
        lock.lock();
        throw;
    }
    lock.lock();
    return granted;
}

int64_t ConditionVariable::dueOf(Duration timeout) { return detail::dueAfter(Scheduler::current(), timeout); }

int64_t ConditionVariable::nowNanos() { return Scheduler::current().nowNanos(); }

bool ConditionVariable::waitUntil(std::unique_lock<Mutex>& lock, TimePoint deadline) {
    auto due = detail::dueAt(Scheduler::current(), deadline);
    if (!due) return false;
    return waitDue(lock, *due);
}

bool ConditionVariable::waitFor(std::unique_lock<Mutex>& lock, Duration timeout) {
    if (timeout.count() <= 0) return false;
    return waitDue(lock, dueOf(timeout));
}

// --- Semaphore ---

void Semaphore::signal() {
    ThreadRecord* t = nullptr;
    {
        std::lock_guard g(m_);
        if (Waiter* w = waiters_.pop()) {
            w->granted = true;
            t = w->thread;
        } else {
            ++count_;
        }
    }
    wake(t);
}

bool Semaphore::waitDue(std::optional<int64_t> due) {
    Scheduler& s = Scheduler::current();
    Waiter w{&s.self()};
    {
        std::lock_guard g(m_);
        // The count is tried before the due time, so a wait whose time has already passed can
        // still take an available signal.
        if (count_ > 0) {
            --count_;
            return true;
        }
        if (due && *due <= s.nowNanos()) return false;
        waiters_.push(&w);
    }
    auto abandon = [&](std::unique_lock<std::mutex>&) {
        if (w.granted) {
            ++count_;  // hand the signal back rather than lose it
        } else {
            waiters_.remove(&w);
        }
    };
    if (!due) {
        parkUntilGranted(m_, w, abandon);
        return true;
    }
    return parkUntilGrantedOrDue(m_, w, waiters_, *due, abandon);
}

void Semaphore::wait() { waitDue(std::nullopt); }

bool Semaphore::waitFor(Duration timeout) { return waitDue(detail::dueAfter(Scheduler::current(), timeout)); }

bool Semaphore::waitUntil(TimePoint deadline) {
    Scheduler& s = Scheduler::current();
    auto due = detail::dueAt(s, deadline);
    return waitDue(due ? *due : s.nowNanos());
}

// --- once, sleep ---

void callOnce(OnceFlag& flag, const std::function<void()>& init) {
    // The acquire load pairs with the release store below, so a caller on this fast path sees
    // everything init wrote. The store follows init, which leaves the flag unset if init throws.
    if (flag.done_.load(std::memory_order_acquire)) return;
    std::lock_guard g(flag.m_);
    if (flag.done_.load(std::memory_order_relaxed)) return;
    init();
    flag.done_.store(true, std::memory_order_release);
}

namespace {
void sleepUntilDue(int64_t due) {
    Scheduler& s = Scheduler::current();
    uint64_t order = s.nextSeq();
    while (s.nowNanos() < due) s.park(due, order);
}
}  // namespace

void sleepFor(Duration d) {
    if (d.count() <= 0) return;
    sleepUntilDue(detail::dueAfter(Scheduler::current(), d));
}

void sleepUntil(TimePoint t) {
    if (auto due = detail::dueAt(Scheduler::current(), t)) sleepUntilDue(*due);
}

void detail::postAndWait(const std::function<void(std::function<void()>)>& post, std::function<void()> task) {
    // The semaphore is signalled when the posted work is destroyed: after it ran, or when it is dropped.
    struct Done {
        // Shared ownership keeps the semaphore alive until signal() has returned, even if the
        // waiting thread has already moved on.
        std::shared_ptr<Semaphore> sem;
        ~Done() {
            if (sem) sem->signal();
        }
    };
    auto sem = std::make_shared<Semaphore>(0);
    auto done = std::make_shared<Done>();
    done->sem = sem;
    post([task = std::move(task), done]() mutable { task(); });
    // Copies of the posted function share one Done. This reference must go before the wait, or the
    // destructor that signals could never run.
    done.reset();
    sem->wait();
}

}  // namespace fnd
