// The library-wide version answers, as the core gives them.
#include "reader/zenta/emvcommon/IntegratedAPI_Configuration.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

fnd::Dictionary EmvDeviceController::getIntegratedApiVersion() const {
    return IntegratedAPI_Configuration::getIntegratedApiVersion();
}

fnd::Dictionary EmvDeviceController::getIntegratedApiBuildNumber() const {
    return IntegratedAPI_Configuration::getIntegratedApiBuildNumber();
}

}  // namespace zenta
