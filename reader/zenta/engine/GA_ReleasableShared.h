#pragma once
// A process-wide instance (one per test world) that can be released and is created again on next use, as
// the engine's link controllers are.
#include <memory>
#include <mutex>

#include "platform/foundation/Object.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"

namespace zenta {

template <class T>
class GA_ReleasableShared {
public:
    static std::shared_ptr<T> instance() {
        auto slot = fnd::Shared<GA_ReleasableShared>::instance();
        std::lock_guard guard(slot->lock_);
        if (!slot->instance_) slot->instance_ = fnd::make<T>();
        return slot->instance_;
    }
    static void release() {
        auto slot = fnd::Shared<GA_ReleasableShared>::instance();
        std::shared_ptr<T> old;
        std::lock_guard guard(slot->lock_);
        old = std::move(slot->instance_);
    }

private:
    fnd::Mutex lock_;
    std::shared_ptr<T> instance_;
};

}  // namespace zenta
