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
    // A call made on behalf of outside operations (a transport's wait for its transfers) does not keep the
    // world waiting by itself: the operations do, and one that its peer holds (OutsideHold) then does not.
    struct ForOperations {};

    OutsideCall();
    explicit OutsideCall(ForOperations);
    ~OutsideCall();
    OutsideCall(const OutsideCall&) = delete;
    OutsideCall& operator=(const OutsideCall&) = delete;

private:
    bool holds_ = true;
};

// A real operation in flight (registered from any thread, ended from any thread): while one exists a test
// world waits for it in real time (bounded by the world's outside limit, once) before it advances virtual
// time, and before it counts as idle at this instant: a loopback reply takes no virtual time, so a time-out
// does not fire while it is on its way and a screen settles with it. End it after handing over its outcome.
class OutsideOperation {
public:
    OutsideOperation();
    ~OutsideOperation();
    // Its connection as the peer sees the other end ("127.0.0.1:40312"): a peer in the process may hold it.
    void setKey(std::string key);
    void end();
    OutsideOperation(const OutsideOperation&) = delete;
    OutsideOperation& operator=(const OutsideOperation&) = delete;

private:
    bool active_ = true;
    uint64_t scheduler_ = 0;
    uint64_t id_ = 0;
};

// A peer in the process (a simulated server) holds unanswered, on purpose, the outside operations of its
// connection with that key (the client's address and port): while the hold lasts the world waits for them
// no more than for a reply that will not come. End the hold before answering.
class OutsideHold {
public:
    explicit OutsideHold(std::string key);
    ~OutsideHold();
    void end();
    OutsideHold(const OutsideHold&) = delete;
    OutsideHold& operator=(const OutsideHold&) = delete;

private:
    bool active_ = true;
    uint64_t scheduler_ = 0;
    uint64_t id_ = 0;
};

}  // namespace fnd
