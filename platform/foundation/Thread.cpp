/*
 * Turns calls on thread handles into calls on the current Scheduler or on the thread's record and
 * run loop. Work for another thread is posted to its run loop, and the caller blocks only if it
 * asks to wait. The outside markers pair a begin on the scheduler with an end, made in the
 * destructor at the latest.
 */
#include "platform/foundation/Thread.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Sync.h"

namespace fnd {

using detail::Scheduler;
using detail::ThreadRecord;

Thread Thread::start(std::string name, std::function<void()> body) {
    return Thread(Scheduler::current().spawn(std::move(name), std::move(body), false));
}

Thread Thread::startWithRunLoop(std::string name) {
    return Thread(Scheduler::current().spawn(
        std::move(name),
        [] {
            // run() can return before a cancel, so the flag decides whether the loop is entered
            // again.
            ThreadRecord& me = Scheduler::current().self();
            while (!me.cancelled) me.runLoop->run();
        },
        true));
}

void Thread::detach(std::string name, std::function<void()> body) { start(std::move(name), std::move(body)); }

Thread Thread::current() { return Thread(Scheduler::current().selfShared()); }

Thread Thread::main() { return Thread(Scheduler::current().mainRecord()); }

const std::string& Thread::name() const { return record_->name; }

RunLoop& Thread::runLoop() const { return *record_->runLoop; }

// An empty handle gives false here; name(), runLoop() and the others dereference the record and
// need a real thread.
bool Thread::isMain() const { return record_ && record_->isMain; }

bool Thread::isFinished() const { return record_->getState() == ThreadRecord::State::Finished; }

void Thread::cancel() const {
    // Set before the loop is stopped: if run() returned first, the thread's body would see false
    // and enter it again.
    record_->cancelled = true;
    record_->runLoop->perform([] {});
    record_->runLoop->stop();
}

bool Thread::isCancelled() const { return record_->cancelled; }

void Thread::join() const { record_->scheduler->join(*record_); }

bool isMainThread() { return Scheduler::current().self().isMain; }

void performOnThread(const Thread& thread, std::function<void()> task, bool wait) {
    if (!thread) return;
    if (!wait) {
        thread.runLoop().perform(std::move(task));
        return;
    }
    // Waiting for a task queued on the calling thread's own loop would block the one thread able
    // to run it.
    if (thread == Thread::current()) {
        task();
        return;
    }
    detail::postAndWait([&thread](std::function<void()> work) { thread.runLoop().perform(std::move(work)); },
                        std::move(task));
}

void performOnMainThread(std::function<void()> task, bool wait) {
    performOnThread(Thread::main(), std::move(task), wait);
}

OutsideCall::OutsideCall() { Scheduler::current().enterOutside(holds_); }

OutsideCall::OutsideCall(ForOperations) : holds_(false) { Scheduler::current().enterOutside(holds_); }

OutsideCall::~OutsideCall() { Scheduler::current().leaveOutside(holds_); }

OutsideOperation::OutsideOperation()
    : scheduler_(Scheduler::current().id()), id_(Scheduler::current().outsideBegin()) {}

OutsideOperation::~OutsideOperation() { end(); }

void OutsideOperation::setKey(std::string key) {
    Scheduler& s = Scheduler::current();
    // Ids belong to the scheduler that issued them, so a different current one is left alone.
    if (active_ && s.id() == scheduler_) s.outsideKey(id_, std::move(key));
}

void OutsideOperation::end() {
    if (!active_) return;
    // Cleared first, so the destructor does nothing after an explicit end().
    active_ = false;
    Scheduler& s = Scheduler::current();
    if (s.id() == scheduler_) s.outsideEnd(id_);
}

OutsideHold::OutsideHold(std::string key)
    : scheduler_(Scheduler::current().id()), id_(Scheduler::current().holdBegin(std::move(key))) {}

OutsideHold::~OutsideHold() { end(); }

void OutsideHold::end() {
    if (!active_) return;
    active_ = false;
    Scheduler& s = Scheduler::current();
    if (s.id() == scheduler_) s.holdEnd(id_);
}

}  // namespace fnd
