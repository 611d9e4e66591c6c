#pragma once
// Synchronisation that the platform's scheduler knows about: blocking here hands the turn to another
// thread in a test world, and timed waits run on the platform clock (virtual in tests). Never use
// std::mutex/std::condition_variable/sleep_for for waits that can last: a thread blocked outside these
// primitives would stall a test world.
//
//   fnd::Mutex m;  std::lock_guard lock(m);                          // or std::unique_lock
//   fnd::RecursiveMutex r;                                           // "@synchronized"
//   fnd::ConditionVariable cv;  cv.waitFor(lock, 3s, [&] { return ready; });
//   fnd::Semaphore s(0);  s.signal();  bool ok = s.waitFor(15s);
//   static fnd::OnceFlag once;  fnd::callOnce(once, [] { ... });
//   fnd::sleepFor(200ms);
//
// Timed waits end strictly after their deadline (see Clock.h). Waiters are served in arrival order.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/foundation/Clock.h"

namespace fnd {

namespace detail {
struct ThreadRecord;
struct Waiter {
    ThreadRecord* thread = nullptr;
    bool granted = false;
    Waiter* next = nullptr;
};
// A FIFO of waiters, guarded by the owning primitive's lock.
struct WaitList {
    Waiter* head = nullptr;
    Waiter* tail = nullptr;
    void push(Waiter* w);
    Waiter* pop();
    void remove(Waiter* w);
    bool empty() const { return head == nullptr; }
};

// Hands `task` to `post` (which queues it somewhere) and waits until the queued work has run, or has been
// dropped because its thread ended, so the wait never outlives the work.
void postAndWait(const std::function<void(std::function<void()>)>& post, std::function<void()> task);
}  // namespace detail

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    bool try_lock();
    void unlock();

private:
    friend class ConditionVariable;
    std::mutex m_;
    detail::ThreadRecord* owner_ = nullptr;
    detail::WaitList waiters_;
};

class RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;
    void lock();
    bool try_lock();
    void unlock();

private:
    std::mutex m_;
    detail::ThreadRecord* owner_ = nullptr;
    int depth_ = 0;
    detail::WaitList waiters_;
};

class ConditionVariable {
public:
    void notifyOne();
    void notifyAll();
    void wait(std::unique_lock<Mutex>& lock);
    // False when the time passed without a notification.
    bool waitUntil(std::unique_lock<Mutex>& lock, TimePoint deadline);
    bool waitFor(std::unique_lock<Mutex>& lock, Duration timeout);

    template <class Predicate>
    void wait(std::unique_lock<Mutex>& lock, Predicate done) {
        while (!done()) wait(lock);
    }
    // The predicate's value at the end.
    template <class Predicate>
    bool waitFor(std::unique_lock<Mutex>& lock, Duration timeout, Predicate done) {
        return waitUntilDue(lock, timeout, done);
    }

private:
    template <class Predicate>
    bool waitUntilDue(std::unique_lock<Mutex>& lock, Duration timeout, Predicate& done);
    bool waitDue(std::unique_lock<Mutex>& lock, int64_t due);
    int64_t dueOf(Duration timeout);
    int64_t nowNanos();

    std::mutex m_;
    detail::WaitList waiters_;
};

template <class Predicate>
bool ConditionVariable::waitUntilDue(std::unique_lock<Mutex>& lock, Duration timeout, Predicate& done) {
    int64_t due = dueOf(timeout);
    while (!done()) {
        if (nowNanos() >= due) return done();
        waitDue(lock, due);
    }
    return true;
}

// A counting semaphore (dispatch-semaphore style).
class Semaphore {
public:
    explicit Semaphore(long initial = 0) : count_(initial) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    void signal();
    void wait();
    // False when the time passed first.
    bool waitFor(Duration timeout);
    bool waitUntil(TimePoint deadline);

private:
    bool waitDue(std::optional<int64_t> due);
    std::mutex m_;
    long count_;
    detail::WaitList waiters_;
};

class OnceFlag {
public:
    OnceFlag() = default;

private:
    friend void callOnce(OnceFlag&, const std::function<void()>&);
    std::atomic<bool> done_{false};
    Mutex m_;
};

// Runs `init` once per flag; concurrent callers wait for the first. If `init` throws, a later call retries.
void callOnce(OnceFlag& flag, const std::function<void()>& init);

// Sleeps on the platform clock (ends strictly after the time, see Clock.h); zero or less returns at once.
void sleepFor(Duration d);
void sleepUntil(TimePoint t);

}  // namespace fnd
