/*
 * Decides whether a send or a new link may go ahead, and tells the delegate the reason when it may
 * not. The send check looks at the stored mode and, for audio, at the microphone permission. The
 * start checks ask the Bluetooth controller and the engine what is active, and the two Bluetooth
 * ones look at the mode first. setDelegate has to come before them, or a refusal is returned but
 * not reported.
 */
#include "reader/zenta/emvdevice/EmvDevice_CommModeController.h"

#include <mutex>

#include "platform/foundation/Shared.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/emvdevice/EmvDevice_BluetoothController.h"
#include "reader/zenta/emvdevice/EmvDevice_EngineApi.h"

namespace zenta {

std::shared_ptr<EmvDevice_CommModeController> EmvDevice_CommModeController::sharedController() {
    return fnd::Shared<EmvDevice_CommModeController>::instance();
}

void EmvDevice_CommModeController::setDelegate(std::weak_ptr<EmvDevice_CommModeControllerDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

std::string EmvDevice_CommModeController::getCommModeString(int mode) {
    switch (mode) {
        case CommunicationMode_Unknown: return "CommunicationMode_Unknown";
        case CommunicationMode_Audio: return "CommunicationMode_Audio";
        case CommunicationMode_BTv2: return "CommunicationMode_BTv2";
        case CommunicationMode_BTv4: return "CommunicationMode_BTv4";
        default: return "";
    }
}

bool EmvDevice_CommModeController::isBTv2Active() {
    return EmvDevice_BluetoothController::sharedController()->isMonitoringBTv2() ||
           EmvDevice_EngineApi::shared()->isConnectedBTv2Device();
}

// A connection attempt counts as active too, so the time between scan and link also blocks the
// other modes. The engine is asked only when the controller reports nothing.
bool EmvDevice_CommModeController::isBTv4Active() {
    auto bt = EmvDevice_BluetoothController::sharedController();
    return bt->isMonitoringBTv4() || bt->isConnectingBTv4Device() ||
           EmvDevice_EngineApi::shared()->isConnectedBTv4Device();
}

bool EmvDevice_CommModeController::isPassCommModeChecking_isAllowToSendCommand() {
    switch (objCommunicationMode()) {
        case CommunicationMode_Audio:
            if (!EmvDevice_EngineApi::shared()->isAllowMicrophoneUsage()) {
                triggerOnError(GlobalEmvEnum::ErrorType_AudioRecordingPermissionDenied,
                               "ErrorType_AudioRecordingPermissionDenied");
                return false;
            }
            return true;
        case CommunicationMode_Unknown:
            triggerInvalidModeError_Unknown();
            return false;
        // True here says that the mode allows a send, not that a reader is connected.
        default:
            return true;
    }
}

// Goes by activity alone and ignores the mode: with mode BTv4 but no scan, attempt or link, audio
// may start. BTv2 is tested first and returns, so if both are active only the BTv2 error is
// reported.
bool EmvDevice_CommModeController::isValidMode_Audio() {
    if (isBTv2Active()) {
        triggerInvalidModeError_BTv2();
        return false;
    }
    if (isBTv4Active()) {
        triggerInvalidModeError_BTv4("isValidMode_Audio");
        return false;
    }
    return true;
}

bool EmvDevice_CommModeController::isValidMode_BTv2() {
    switch (objCommunicationMode()) {
        case CommunicationMode_Audio:
            triggerInvalidModeError_Audio("isValidMode_BTv2");
            return false;
        case CommunicationMode_BTv4:
            triggerInvalidModeError_BTv4("isValidMode_BTv2");
            return false;
        default:
            // Reached in mode Unknown or BTv2, or with a value outside the enum. With mode 0 while
            // an LE scan runs, isBTv4Active is true, so InvalidFunctionInBTv4Mode is reported and
            // the result is false.
            if (isBTv4Active()) {
                triggerInvalidModeError_BTv4("isValidMode_BTv2");
                return false;
            }
            return true;
    }
}

bool EmvDevice_CommModeController::isValidMode_BTv4(const std::string& /*callFrom*/) {
    switch (objCommunicationMode()) {
        case CommunicationMode_Audio:
            triggerInvalidModeError_Audio("isValidMode_BTv4");
            return false;
        case CommunicationMode_BTv2:
            triggerInvalidModeError_BTv2();
            return false;
        default:
            // Mode BTv4 lands here as well, so BTv2 activity refuses the operation even when the
            // mode already says BTv4.
            if (isBTv2Active()) {
                triggerInvalidModeError_BTv2();
                return false;
            }
            return true;
    }
}

void EmvDevice_CommModeController::triggerInvalidModeError_Unknown() {
    triggerOnError(GlobalEmvEnum::ErrorType_CommLinkUninitialized, "EmvDeviceErrorType_CommLinkUninitialized");
}
void EmvDevice_CommModeController::triggerInvalidModeError_Audio(const std::string& /*callFrom*/) {
    triggerOnError(GlobalEmvEnum::ErrorType_InvalidFunctionInAudioMode, "EmvDeviceErrorType_InvalidFunctionInAudioMode");
}
void EmvDevice_CommModeController::triggerInvalidModeError_BTv2() {
    triggerOnError(GlobalEmvEnum::ErrorType_InvalidFunctionInBTv2Mode, "EmvDeviceErrorType_InvalidFunctionInBTv2Mode");
}
void EmvDevice_CommModeController::triggerInvalidModeError_BTv4(const std::string& /*callFrom*/) {
    triggerOnError(GlobalEmvEnum::ErrorType_InvalidFunctionInBTv4Mode, "EmvDeviceErrorType_InvalidFunctionInBTv4Mode");
}

void EmvDevice_CommModeController::triggerOnError(int errorType, const std::string& errorMessage) {
    std::shared_ptr<EmvDevice_CommModeControllerDelegate> d;
    {
        // The weak pointer becomes a shared one under the lock, but the call is made after the
        // release. The delegate thus stays alive through the call and can call setDelegate from it
        // without waiting for a lock its own thread holds.
        std::lock_guard guard(lock_);
        d = delegate_.lock();
    }
    if (d) d->onCommModeControllerReturnError(errorType, errorMessage);
}
void EmvDevice_CommModeController::triggerOnError(int errorType, const std::string& errorMessage,
                                                  const std::string& /*callFrom*/) {
    triggerOnError(errorType, errorMessage);
}

}  // namespace zenta
