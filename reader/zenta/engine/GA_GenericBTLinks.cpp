/*
 * Hands out one shared instance of each Bluetooth link controller and keeps the delegates. Each
 * controller type has its own slot, filled on first use; after a release the next request builds a
 * new controller, while holders of the old one keep it alive. Delegates are held weakly under the
 * controller's lock_, so delegate() gives a strong pointer, or null once the receiver is gone.
 */
#include "reader/zenta/engine/GA_GenericBTLinks.h"

#include <mutex>

#include "platform/foundation/Shared.h"

namespace zenta {
namespace {

// The world's slot of a link controller that can be released and created again on next use.
template <class T>
struct Slot {
    fnd::Mutex lock;
    std::shared_ptr<T> instance;

    static std::shared_ptr<T> get() {
        auto slot = fnd::Shared<Slot>::instance();
        std::lock_guard guard(slot->lock);
        // Created under the lock, so two threads asking first at the same time get the same
        // object.
        if (!slot->instance) slot->instance = fnd::make<T>();
        return slot->instance;
    }
    static void release() {
        auto slot = fnd::Shared<Slot>::instance();
        // Takes the reference out under the lock and drops it afterwards, so a destructor started
        // here runs with the slot unlocked.
        std::shared_ptr<T> old;
        {
            std::lock_guard guard(slot->lock);
            old = std::move(slot->instance);
        }
    }
};

}  // namespace

std::shared_ptr<GA_GenericBTv2Controller> GA_GenericBTv2Controller::sharedInstance() {
    return Slot<GA_GenericBTv2Controller>::get();
}

void GA_GenericBTv2Controller::releaseSharedController() { Slot<GA_GenericBTv2Controller>::release(); }

void GA_GenericBTv2Controller::setDelegate(std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<GA_GenericBTv2ControllerDelegate> GA_GenericBTv2Controller::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

std::shared_ptr<GA_GenericBTv4Controller> GA_GenericBTv4Controller::sharedInstance() {
    return Slot<GA_GenericBTv4Controller>::get();
}

void GA_GenericBTv4Controller::releaseSharedController() { Slot<GA_GenericBTv4Controller>::release(); }

void GA_GenericBTv4Controller::setDelegate(std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<GA_GenericBTv4ControllerDelegate> GA_GenericBTv4Controller::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

std::string GA_GenericBTv4Controller::convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>&) const {
    return {};
}

}  // namespace zenta
