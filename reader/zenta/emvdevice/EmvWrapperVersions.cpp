// The library-wide version answers, as the core and both EMV wrappers give them.
#include "reader/zenta/emvcommon/IntegratedAPI_Configuration.h"
#include "reader/zenta/emvdevice/ChipSwipeController.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvWrapperDispatch.h"
#include "reader/zenta/emvdevice/ZazuDadController.h"

namespace zenta {

void registerEmvWrapperVersions() {
    IntegratedAPI_Configuration::registerController(
        "ChipSwipe", [] { return ChipSwipeController::sharedController()->getApiVersion(); },
        [] { return ChipSwipeController::sharedController()->getApiBuildNumber(); });
    IntegratedAPI_Configuration::registerController(
        "ZazuDad", [] { return ZazuDadController::sharedController()->getApiVersion(); },
        [] { return ZazuDadController::sharedController()->getApiBuildNumber(); });
}

fnd::Dictionary EmvDeviceController::getIntegratedApiVersion() const {
    registerEmvWrapperVersions();
    return IntegratedAPI_Configuration::getIntegratedApiVersion();
}

fnd::Dictionary EmvDeviceController::getIntegratedApiBuildNumber() const {
    registerEmvWrapperVersions();
    return IntegratedAPI_Configuration::getIntegratedApiBuildNumber();
}

}  // namespace zenta
