#pragma once
// Dispatch queues: the main queue (the main run loop's FIFO, shared with performOnMainThread), serial
// queues with a label (one worker thread named after the label while work is queued), and the global
// concurrent queue (every task on its own thread, so one task blocking for minutes starves nobody).
//
//   fnd::DispatchQueue::main().async([] { ... });
//   auto q = fnd::DispatchQueue::serial("reader.io");  q->async(...);  q->sync(...);
//   fnd::DispatchQueue::global().async([] { ... });
//   fnd::dispatchAfter(fnd::fromSeconds(0.5), fnd::DispatchQueue::main(), [] { ... });
//   if (fnd::DispatchQueue::current() == q.get()) ...;   // the queue whose task is running
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Clock.h"

namespace fnd {

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { Main, Serial, Global };

    static DispatchQueue& main();
    static DispatchQueue& global();
    static std::shared_ptr<DispatchQueue> serial(std::string label);
    // The queue whose task is running on this thread, or nullptr.
    static DispatchQueue* current();

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }

    void async(std::function<void()> task);
    // Runs the task on the queue and waits for it. Calling it from the queue itself would never return and
    // is refused (std::logic_error).
    void sync(std::function<void()> task);
    // Runs the task on the queue after the delay (strictly after, see Clock.h).
    void after(Duration delay, std::function<void()> task);

    // Marks the running task's queue for current(); used by the run loop and the queue workers.
    class CurrentScope {
    public:
        explicit CurrentScope(DispatchQueue* q);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        DispatchQueue* previous_;
        bool set_;
    };

    DispatchQueue(Kind kind, std::string label);

private:
    void drain();

    const Kind kind_;
    const std::string label_;
    std::mutex m_;
    std::deque<std::function<void()>> tasks_;
    bool active_ = false;
};

inline void dispatchAsync(DispatchQueue& q, std::function<void()> task) { q.async(std::move(task)); }
inline void dispatchAfter(Duration delay, DispatchQueue& q, std::function<void()> task) {
    q.after(delay, std::move(task));
}

}  // namespace fnd
