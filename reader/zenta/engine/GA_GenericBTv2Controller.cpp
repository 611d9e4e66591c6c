/*
 * Gives out the shared classic-link controller through a releasable holder and keeps its delegate
 * as a weak pointer under lock_, so delegate() returns a strong pointer, or null when the receiver
 * is gone.
 */
#include "reader/zenta/engine/GA_GenericBTv2Controller.h"

#include <mutex>

#include "reader/zenta/engine/GA_ReleasableShared.h"

namespace zenta {

std::shared_ptr<GA_GenericBTv2Controller> GA_GenericBTv2Controller::sharedInstance() {
    return GA_ReleasableShared<GA_GenericBTv2Controller>::instance();
}

void GA_GenericBTv2Controller::releaseSharedController() { GA_ReleasableShared<GA_GenericBTv2Controller>::release(); }

void GA_GenericBTv2Controller::setDelegate(std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<GA_GenericBTv2ControllerDelegate> GA_GenericBTv2Controller::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

}  // namespace zenta
