#pragma once
// Platform threads. Every thread of the system is created here, never with std::thread: in the
// application they run freely; in a test world they are real OS threads that run one at a time in
// virtual time (World.h).
//
//   fnd::Thread worker = fnd::Thread::startWithRunLoop("timerThread");   // a loop kept alive
//   fnd::performOnThread(worker, [] { ... }, /*wait=*/false);
//   fnd::Thread::detach("lookup", [] { ... });                           // one-shot work
//   if (fnd::isMainThread()) ...;   fnd::Thread::current().name();
//   fnd::performOnMainThread([] { ... });                                 // the main queue's FIFO
//
// Thread is a cheap handle; copies refer to the same thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fnd {

class RunLoop;
namespace detail {
struct ThreadRecord;
}

class Thread {
public:
    Thread() = default;  // no thread

    // Starts a thread running `body` once.
    static Thread start(std::string name, std::function<void()> body);
    // Starts a thread that runs its run loop until cancel() (or the end of the world / process).
    static Thread startWithRunLoop(std::string name);
    static void detach(std::string name, std::function<void()> body);

    static Thread current();
    static Thread main();

    const std::string& name() const;
    RunLoop& runLoop() const;
    bool isMain() const;
    bool isFinished() const;
    // Asks a startWithRunLoop thread to leave its loop (as soon as its current work returns).
    void cancel() const;
    bool isCancelled() const;
    // Waits until the thread has finished.
    void join() const;

    explicit operator bool() const { return record_ != nullptr; }
    friend bool operator==(const Thread& a, const Thread& b) { return a.record_ == b.record_; }

    explicit Thread(std::shared_ptr<detail::ThreadRecord> record) : record_(std::move(record)) {}
    detail::ThreadRecord* record() const { return record_.get(); }

private:
    std::shared_ptr<detail::ThreadRecord> record_;
};

bool isMainThread();

// Runs `task` on the thread's run loop. With `wait` the caller blocks until it has run; on the calling
// thread itself it then runs inline. Without `wait` it always goes through the loop. Work for a finished
// thread is dropped (and a wait for it returns at once).
void performOnThread(const Thread& thread, std::function<void()> task, bool wait);
void performOnMainThread(std::function<void()> task, bool wait = false);

// A platform thread about to make a blocking real call (a socket read, a transfer) gives up its turn for
// the duration, so a test world goes on with the other threads; the world counts it as an outside
// operation and waits for it in real time instead of advancing virtual time. No-op in the application.
// Make only the real call inside: the thread runs beside the one holding the turn, so it must not touch
// shared state, and a platform wait there is refused (std::logic_error).
class OutsideCall {
public:
    OutsideCall();
    ~OutsideCall();
    OutsideCall(const OutsideCall&) = delete;
    OutsideCall& operator=(const OutsideCall&) = delete;
};

// A real operation in flight (registered from any thread, ended from any thread): while one exists a test
// world waits for it in real time (bounded) before it advances virtual time, so a time-out does not fire
// while a loopback reply is on its way.
class OutsideOperation {
public:
    OutsideOperation();
    ~OutsideOperation();
    void end();
    OutsideOperation(const OutsideOperation&) = delete;
    OutsideOperation& operator=(const OutsideOperation&) = delete;

private:
    bool active_ = true;
    uint64_t scheduler_ = 0;
};

}  // namespace fnd
