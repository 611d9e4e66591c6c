/*
 * Runs tasks on three kinds of queue. Main queue tasks are posted to the main run loop, global
 * tasks each get a thread, and serial tasks wait in a deque that one worker empties in order. The
 * worker exists only while there is work: async() starts it and drain() ends it, agreeing through
 * active_ under the queue's mutex. Both sync() and the delayed path for the other kinds end up in
 * async().
 */
#include "platform/foundation/DispatchQueue.h"

#include <stdexcept>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"

namespace fnd {

using detail::Scheduler;

namespace {
thread_local DispatchQueue* tl_queue = nullptr;
}

// A null queue leaves the current one in place, and then the destructor restores nothing.
DispatchQueue::CurrentScope::CurrentScope(DispatchQueue* q) : previous_(tl_queue), set_(q != nullptr) {
    if (set_) tl_queue = q;
}

DispatchQueue::CurrentScope::~CurrentScope() {
    if (set_) tl_queue = previous_;
}

DispatchQueue::DispatchQueue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}

DispatchQueue& DispatchQueue::main() {
    // Never deleted, so raw pointers to it stay valid. No shared_ptr owns it, so
    // shared_from_this() must not be used on it.
    static DispatchQueue* q = new DispatchQueue(Kind::Main, "main");
    return *q;
}

DispatchQueue& DispatchQueue::global() {
    static DispatchQueue* q = new DispatchQueue(Kind::Global, "global");
    return *q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::make_shared<DispatchQueue>(Kind::Serial, std::move(label));
}

DispatchQueue* DispatchQueue::current() { return tl_queue; }

void DispatchQueue::async(std::function<void()> task) {
    switch (kind_) {
        case Kind::Main: {
            RunLoop& loop = RunLoop::main();
            Scheduler& s = Scheduler::current();
            loop.post(s.nowNanos(), s.nextSeq(), std::move(task), nullptr, {}, {}, 0, nullptr, this);
            return;
        }
        case Kind::Global:
            Thread::detach(label_, [this, task = std::move(task)] {
                CurrentScope scope(this);
                task();
            });
            return;
        case Kind::Serial: {
            bool start = false;
            {
                std::lock_guard g(m_);
                tasks_.push_back(std::move(task));
                // Set under the same lock as the push, so a worker about to finish either sees
                // this task or has already cleared the flag and a new one starts.
                if (!active_) active_ = start = true;
            }
            // The captured pointer keeps the queue alive until its worker ends.
            if (start) Thread::detach(label_, [self = shared_from_this()] { self->drain(); });
            return;
        }
    }
}

void DispatchQueue::drain() {
    CurrentScope scope(this);
    struct Idle {
        DispatchQueue& q;
        bool clean = false;
        ~Idle() {
            if (clean) return;
            // Unwound by the end of the world: what is left is dropped.
            std::deque<std::function<void()>> dropped;
            // Locked after dropped is declared, so the lock is released before the dropped tasks
            // are destroyed and their destructors may use this queue.
            std::lock_guard g(q.m_);
            dropped.swap(q.tasks_);
            q.active_ = false;
        }
    } idle{*this};
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard g(m_);
            if (tasks_.empty()) {
                active_ = false;
                idle.clean = true;
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Run without the lock, so the task can queue more work here.
        task();
    }
}

void DispatchQueue::sync(std::function<void()> task) {
    // The thread check also catches main thread code that runs outside a queue task, where
    // current() is null.
    if (current() == this || (kind_ == Kind::Main && isMainThread())) {
        throw std::logic_error("dispatch sync onto the queue that is running: it would never return");
    }
    detail::postAndWait([this](std::function<void()> work) { async(std::move(work)); }, std::move(task));
}

void DispatchQueue::after(Duration delay, std::function<void()> task) {
    if (kind_ == Kind::Main) {
        RunLoop& loop = RunLoop::main();
        Scheduler& s = Scheduler::current();
        loop.post(detail::dueAfter(s, delay), s.nextSeq(), std::move(task), nullptr, {}, {}, 0, nullptr, this);
        return;
    }
    // Keeps a serial queue alive through the sleep.
    std::shared_ptr<DispatchQueue> keep = kind_ == Kind::Serial ? shared_from_this() : nullptr;
    Thread::detach("dispatch-after", [this, keep, delay, task = std::move(task)]() mutable {
        sleepFor(delay);
        async(std::move(task));
    });
}

}  // namespace fnd
