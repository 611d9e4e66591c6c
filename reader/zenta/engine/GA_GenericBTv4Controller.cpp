#include "reader/zenta/engine/GA_GenericBTv4Controller.h"

#include <mutex>

#include "reader/zenta/engine/GA_ReleasableShared.h"

namespace zenta {

std::shared_ptr<GA_GenericBTv4Controller> GA_GenericBTv4Controller::sharedInstance() {
    return GA_ReleasableShared<GA_GenericBTv4Controller>::instance();
}

void GA_GenericBTv4Controller::releaseSharedController() { GA_ReleasableShared<GA_GenericBTv4Controller>::release(); }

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
