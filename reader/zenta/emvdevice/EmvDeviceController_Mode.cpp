// The communication mode as the core reports it, and the mode controller's refusals turned into error
// reports.
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

fnd::Value EmvDeviceController::getCurrentCommMode() const { return commModeController()->getCurrentCommMode(); }

void EmvDeviceController::setCommMode(int mode) { commModeController()->setCommMode(mode); }

void EmvDeviceController::onCommModeControllerReturnError(int errorType, const std::string& errorMessage) {
    if (errorType == GlobalEmvEnum::ErrorType_CommLinkUninitialized) forceStopOtaController();
    reportError(errorType, errorMessage);
}

}  // namespace zenta
