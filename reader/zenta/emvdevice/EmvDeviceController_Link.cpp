// Starting and stopping the audio link.
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

bool EmvDeviceController::startAudio() {
    auto mode = commModeController();
    if (!mode->isValidMode_Audio()) return false;
    stopScanBTv2(false);
    stopScanBTv4(false);
    enableRestoreVolumeInBackground(true);
    mode->setCommMode(CommunicationMode_Audio);
    if (engine()->startGA_GenericAudioController()) {
        const int state = getEmvDeviceControllerState();
        if (state != EmvDeviceControllerState_WaitingForResponse && state != EmvDeviceControllerState_Printing)
            updateControllerState(EmvDeviceControllerState_Idle);
        mode->setCommMode(CommunicationMode_Audio);
        return true;
    }
    updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    mode->setCommMode(CommunicationMode_Unknown);
    return false;
}

void EmvDeviceController::stopAudio() {
    auto mode = commModeController();
    if (!mode->isValidMode_Audio()) return;
    ResetTimerAndResetTempData();
    engine()->stopGA_GenericAudioController();
    updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    mode->setCommMode(CommunicationMode_Unknown);
}

}  // namespace zenta
