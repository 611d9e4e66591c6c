/*
 * Runs a callback at evenly spaced times on its own thread. Each due time is computed afresh from
 * the start time and the cycle number, and the thread parks until then. Stopping sets a flag and
 * wakes the thread, which checks the flag before each callback.
 */
#include "platform/foundation/PeriodicTask.h"

#include "platform/foundation/Scheduler.h"

namespace fnd {

using detail::Scheduler;

PeriodicTask::PeriodicTask(std::string name, uint64_t framesPerCycle, uint32_t sampleRate,
                           std::function<void(uint64_t)> callback)
    : name_(std::move(name)), frames_(framesPerCycle), rate_(sampleRate), callback_(std::move(callback)) {}

PeriodicTask::~PeriodicTask() { stop(); }

TimePoint PeriodicTask::dueTime(TimePoint start, uint64_t cycle, uint64_t framesPerCycle, uint32_t sampleRate) {
    unsigned __int128 frames = (unsigned __int128)(cycle + 1) * framesPerCycle;
    // Cycle 0 of 512 frames at 44100 Hz gives 11609977.3, rounded up to 11609978 ns. The 128 bits
    // keep the product from overflowing in long runs. sampleRate must not be zero.
    unsigned __int128 ns = (frames * 1'000'000'000u + sampleRate - 1) / sampleRate;  // rounded up
    return start + Duration(int64_t(ns));
}

void PeriodicTask::start() {
    if (thread_) return;
    stopRequested_ = false;
    TimePoint start = Clock::now();
    thread_ = Thread::start(name_, [this, start] {
        Scheduler& s = Scheduler::current();
        for (uint64_t k = 0;; ++k) {
            int64_t due = dueTime(start, k, frames_, rate_).time_since_epoch().count();
            uint64_t order = s.nextSeq();
            while (!stopRequested_.load() && s.nowNanos() < due) s.park(due, order);
            if (stopRequested_.load()) return;
            callback_(k);
            cycles_.store(k + 1);
        }
    });
}

void PeriodicTask::stop() {
    if (!thread_) return;
    // Set before the unpark, so that the woken loop sees it and does not park again.
    stopRequested_ = true;
    auto* rec = thread_.record();
    rec->scheduler->unpark(*rec);
    // During the world's tear-down the thread is unwound and joined by the world itself.
    if (!rec->scheduler->stopping()) thread_.join();
    thread_ = Thread();
}

}  // namespace fnd
