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
    // A command of the older core still on its way is over too (the reader it was for may be gone already): sent
    // after the stop, it would start the audio again and hold the jack that the next reader's library has taken.
    if (auto core = chipSwipe0Controller()) core->ResetTimerAndResetTempData();
    engine()->stopGA_GenericAudioController();
    updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    mode->setCommMode(CommunicationMode_Unknown);
}

}  // namespace zenta
