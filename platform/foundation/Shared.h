#pragma once
// One shared instance per world ("one shared instance reached through a class method"):
//
//   auto engine = fnd::Shared<GA_GenericAudioController>::instance();
//
// Created on first use (through make<T>() for objects, so init() runs), the same for every caller until
// the world ends; each test starts with a fresh one. In the application the instance lives until the
// application's end (World::endApplication), which releases them all, most recent first, as a world's end
// does, rather than leaving them to the process's exit and the order in which statics go.
#include <memory>
#include <type_traits>

#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"

namespace fnd {

namespace detail {
struct SharedSlot {
    RecursiveMutex lock;  // per type: creating one instance may create others, or wait for other threads
    std::shared_ptr<void> instance;
    uint64_t world = 0;
    bool creating = false;
};
std::shared_ptr<void> sharedInstance(SharedSlot& slot, std::shared_ptr<void> (*create)());
// Outside a test world: releases the application's shared instances, most recent first (World::endApplication).
void releaseApplicationSharedInstances();
}  // namespace detail

template <class T>
class Shared {
public:
    static std::shared_ptr<T> instance() {
        // Never destroyed: a world that outlives the statics (one kept until the process's exit) still releases
        // its instance from here at its end.
        static auto* slot = new detail::SharedSlot;
        return std::static_pointer_cast<T>(detail::sharedInstance(*slot, &create));
    }

private:
    static std::shared_ptr<void> create() {
        if constexpr (std::is_base_of_v<Object, T>) {
            return make<T>();
        } else {
            return std::make_shared<T>();
        }
    }
};

}  // namespace fnd
