#pragma once
// A timer field guarded by its owner's lock: putting a new timer (or none) in it invalidates the old one
// outside the lock, so that a timer callback waiting for that lock cannot deadlock with it.
#include <memory>
#include <mutex>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sync.h"

namespace zenta {

inline void GA_replaceTimer(fnd::Mutex& lock, std::shared_ptr<fnd::Timer>& slot, std::shared_ptr<fnd::Timer> next) {
    std::shared_ptr<fnd::Timer> old;
    {
        std::lock_guard guard(lock);
        old = std::exchange(slot, std::move(next));
    }
    if (old) old->invalidate();
}

}  // namespace zenta
