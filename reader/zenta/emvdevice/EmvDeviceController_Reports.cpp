/*
 * Runs controller member functions after a delay on the calling thread's run loop, and keeps a
 * process-wide list of the threads that did so, because a pending call has to be cancelled on the
 * loop that holds it. Scheduling records the current thread first; cancelling then visits the loop
 * of each recorded thread that is still running. The list has its own mutex and drops finished
 * threads whenever a thread is recorded.
 */
#include "reader/zenta/emvdevice/EmvDeviceController_Reports.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta::EmvDeviceReports {

namespace {

struct ReceivingLoops {
    fnd::Mutex lock;
    std::vector<fnd::Thread> threads;
};

ReceivingLoops& receivingLoops() {
    static ReceivingLoops loops;
    return loops;
}

void remember(const fnd::Thread& thread) {
    auto& loops = receivingLoops();
    std::lock_guard guard(loops.lock);
    std::erase_if(loops.threads, [](const fnd::Thread& t) { return t.isFinished(); });
    if (std::find(loops.threads.begin(), loops.threads.end(), thread) == loops.threads.end())
        loops.threads.push_back(thread);
}

}  // namespace

void reportAfterDelay(EmvDeviceController& core, const char* selector, Report report, fnd::Dictionary record,
                      double seconds) {
    remember(fnd::Thread::current());
    auto self = std::static_pointer_cast<EmvDeviceController>(core.shared_from_this());
    // Weak, so a report that comes due after the core is gone does nothing.
    std::weak_ptr<EmvDeviceController> w = self;
    fnd::performAfterDelay(std::static_pointer_cast<const void>(self), selector, {}, fnd::fromSeconds(seconds),
                           [w, report, record = std::move(record)] {
                               if (auto core = w.lock()) ((*core).*report)(record);
                           });
}

void cancelOnReceivingLoops(const EmvDeviceController& core) {
    std::vector<fnd::Thread> threads;
    {
        auto& loops = receivingLoops();
        std::lock_guard guard(loops.lock);
        // Copied so that the run loops are called without holding the lock.
        threads = loops.threads;
    }
    for (const auto& thread : threads)
        if (!thread.isFinished()) thread.runLoop().cancelPerform(static_cast<const void*>(&core));
}

}  // namespace zenta::EmvDeviceReports
