// The glue between the core, the link engine and the Bluetooth and mode controllers: the public audio and
// Bluetooth operations, the engine's events turned into states and reports, the Bluetooth start-up
// command and the request that switches an audio reader's Bluetooth on.
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"

namespace zenta {

namespace {

using C = EmvDeviceController;

// The shared controller is fetched anew on each call and not kept, so the scans, connects and
// event hand-offs in this file all reach the same object.
std::shared_ptr<EmvDevice_BluetoothController> bluetooth() { return EmvDevice_BluetoothController::sharedController(); }

}  // namespace

// The mode in force picks which engine check is asked. In the unknown mode the answer is false
// even while the engine still holds a link, so the mode must be set before this can report a
// reader.
bool C::isDevicePresent() {
    auto mode = commModeController();
    if (mode->isAudioMode()) return engine()->isDevicePresent();
    if (mode->isBTv2Mode()) return engine()->isConnectedBTv2Device();
    if (mode->isBTv4Mode()) return engine()->isConnectedBTv4Device();
    return false;
}

bool C::isAllowMicrophoneUsage() { return engine()->isAllowMicrophoneUsage(); }

void C::enableRestoreVolumeInBackground(bool enable) { engine()->enableRestoreVolumeInBackground(enable); }

bool C::isIosVersionLargerOrEqual(const std::string& version) const {
    return GA_BTv4Discovery::isIosVersionLargerOrEqual(version);
}

std::string C::getPeripheralUUID(const std::shared_ptr<fnd::Object>& peripheral) {
    return engine()->convertPeripheralUUIDToNSString(peripheral);
}

// --- Bluetooth by audio and the Bluetooth start-up ---

void C::enableBluetoothByAudio() { enableBluetoothByAudio_Internal({{"isEnable", true}}); }
// Enabling and disabling are one command that differs only in the isEnable entry.
void C::disableBluetoothByAudio() { enableBluetoothByAudio_Internal({{"isEnable", false}}); }

// Nothing goes out unless the permission check passes and the core speaks the TLV command format;
// a core of another format returns without a report from here.
void C::enableBluetoothByAudio_Internal(const fnd::Dictionary& input) {
    static constexpr char kName[] = "HostCmd_HostRequestEnableBluetooth_0x8032";
    if (!isAllowToSendCommand(kName, "enableBluetoothByAudio_Internal:", input)) return;
    if (getApiCoreFormat() != ApiCoreFormat_TlvCommandFormat) return;
    const bool isEnable = input["isEnable"].boolValue();
    auto data = cmdTempData();
    // The direction is kept because the handler of the reply,
    // DeviceAck_HostRequestEnableBluetooth_0x0033, takes only a status from it. That handler reads
    // this flag to choose between the enable and the disable callback, so the flag must be set
    // before the command is sent.
    data->setIsEnableBluetoothByAudio(isEnable);
    data->setAllCommandData("apiCommandID", "8032");
    data->setAllCommandData("apiCommandName", kName);
    data->setAllCommandData("apiCommandData", EmvDevice_TlvPayload().addHex("DF8218", isEnable ? "01" : "00").take());
    // The call takes no arguments: the id, name and data of the command reach it through the
    // shared command data, so the three entries above have to be in place first.
    handleSendHugeData();
}

// Both connected handlers of the Bluetooth controller call this as their last step, after the
// timers are stopped and the state is set.
void C::sendStartUpCommand() {
    static constexpr char kName[] = "kCmdSet_BluetoothStartUp_0x55";
    if (!isAllowToSendCommand(kName, "sendStartUpCommand", {})) return;
    sendTlvCommand(kName, fnd::Bytes{0x55, 0x07, 0x00, 0x3F, 0x00, 0x00, 0x03, 0xE8, 0x01, 0xCE});
}

// --- Bluetooth pass-throughs ---

void C::scanBTv2(const std::vector<std::string>& deviceNames, const std::vector<std::string>& protocols, int scanTimeout) {
    updateClientSetting();
    bluetooth()->scanBTv2(deviceNames, protocols, scanTimeout);
}
void C::stopScanBTv2() { stopScanBTv2(false); }
void C::stopScanBTv2(bool isCheckMode) { bluetooth()->stopScanBTv2(isCheckMode); }
void C::connectBTv2(const std::shared_ptr<fnd::Object>& accessory) { bluetooth()->connectBTv2(accessory); }
// Outside the BTv2 mode this does nothing. Otherwise the firmware update, the timers and the
// command data are wound down and the state is changed before the link goes, so no work is left
// that still counts on the link.
void C::disconnectBTv2() {
    if (!commModeController()->isValidMode_BTv2()) return;
    forceStopOtaController();
    ResetTimerAndResetTempData();
    updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    bluetooth()->disconnectBTv2();
}
// A caller that gives no timeout gets 120.
void C::scanBTv4(const std::vector<std::string>& deviceNames) { scanBTv4(deviceNames, 120); }
void C::scanBTv4(const std::vector<std::string>& deviceNames, int scanTimeout) {
    updateClientSetting();
    bluetooth()->scanBTv4(deviceNames, scanTimeout);
}
void C::stopScanBTv4() { stopScanBTv4(false); }
void C::stopScanBTv4(bool isCheckMode) { bluetooth()->stopScanBTv4(isCheckMode); }
void C::connectBTv4(const std::shared_ptr<fnd::Object>& peripheral) { bluetooth()->connectBTv4(peripheral); }
void C::connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout) {
    bluetooth()->connectBTv4(peripheral, connectTimeout);
}
void C::connectBTv4withUUID(const fnd::Value& uuid, int connectTimeout) {
    bluetooth()->connectBTv4withUUID(uuid, connectTimeout);
}

// The reader is asked to drop the link (0x802A) and the link is dropped 0.6 s later, so that the request
// can still go out; without a connected reader the link is dropped at once.
void C::disconnectBTv4() {
    auto mode = commModeController();
    // With no mode set there is no link to drop, but the disconnect is still reported, so a caller
    // waiting for the callback gets one. The false marks this case; a disconnect coming from the
    // Bluetooth controller passes true.
    if (mode->isUnknownMode()) {
        PS_onBTv4Disconnected({}, false, "disconnectBTv4 by user, unknown mode");
        return;
    }
    if (!mode->isValidMode_BTv4("disconnectBTv4")) return;
    // This runs before either way of dropping the link, so that the timeout of an earlier command
    // cannot fire during the 0.6 s wait.
    stopTimerInAllThread();
    if (!engine()->isConnectedBTv4Device()) {
        disconnectBTv4AndResetState("disconnectBTv4");
        return;
    }
    bluetooth()->updateConnectRetryCountBTv4(0, "EmvDevice disconnectBTv4");
    forceDisconnectBT_Internal();
    // The delayed block holds a weak pointer and so does not itself keep the controller alive. If
    // the controller is gone when the delay ends, the lock fails and nothing is done.
    std::weak_ptr<C> w = sharedSelf<C>();
    fnd::performAfterDelay(std::static_pointer_cast<const void>(sharedSelf<C>()),
                           "performSelector_disconnectBTv4AndResetState", {}, fnd::fromSeconds(0.6), [w] {
                               if (auto self = w.lock()) self->performSelector_disconnectBTv4AndResetState();
                           });
}

// The reset and the state change depend on the result of the Bluetooth controller's disconnect:
// when it returns false, the command data and the state stay as they were.
void C::disconnectBTv4AndResetState(const std::string& /*callFrom*/) {
    if (!bluetooth()->disconnectBTv4()) return;
    resetEmvDeviceController(true);
    updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
}

void C::performSelector_disconnectBTv4AndResetState() {
    disconnectBTv4AndResetState("performSelector_disconnectBTv4AndResetState");
}

// --- Engine events ---

void C::onEvent(int event) {
    auto mode = commModeController();
    switch (event) {
        case 0:
            ResetTimerAndResetTempData();
            // The command is cleared in any mode, but a missing audio device matters to the
            // application only while audio is the link in use.
            if (mode->isAudioMode()) PS_onAudioNoDeviceDetected({});
            return;
        case 1:
        case 2:
            ResetTimerAndResetTempData();
            // The mode is released before the error goes out, so a listener that reacts to it
            // already finds the unknown mode.
            mode->setCommMode(CommunicationMode_Unknown);
            reportError(GlobalEmvEnum::ErrorType_AudioFailToStart,
                        event == 1 ? "EmvDeviceErrorType_AudioFailToStart: Initialization fail"
                                   : "EmvDeviceErrorType_AudioFailToStart: Err_FTS_1");
            return;
        case 3:
        case 8:
            ResetTimerAndResetTempData();
            return;
        case 5:
            PS_onAudioInterrupted({});
            return;
        case 6:
        case 7:
            ResetTimerAndResetTempData();
            reportError(GlobalEmvEnum::ErrorType_CommLinkUninitialized,
                        event == 6 ? "EmvDeviceErrorType_AudioNotYetStarted: Err_FTS_2"
                                   : "EmvDeviceErrorType_AudioNotYetStarted: Err_FTS_3");
            return;
        case 10:
            ResetTimerAndResetTempData();
            reportError(GlobalEmvEnum::ErrorType_Unknown, "EmvDeviceErrorType_Unknown: Err_UKN_4");
            return;
        case 11:
            ResetTimerAndResetTempData();
            // stopAudio returns early when the mode is not audio, which is why the reset is also
            // made above and not left to it. In the audio mode it stops the engine and releases
            // the mode before the error is reported.
            stopAudio();
            reportError(GlobalEmvEnum::ErrorType_AudioFailToStart_OtherAudioIsPlaying,
                        "ErrorType_AudioFailToStart_OtherAudioIsPlaying");
            return;
        case 12:
            ResetTimerAndResetTempData();
            reportError(GlobalEmvEnum::ErrorType_CommError, "EmvDeviceErrorType_CommError: CRC");
            return;
        case 13:
            reportError(GlobalEmvEnum::ErrorType_CommError, "EmvDeviceErrorType_CommError: Command format error 1.");
            return;
        case 14:
            reportError(GlobalEmvEnum::ErrorType_CommError, "EmvDeviceErrorType_CommError: Command format error 2.");
            return;
        default:
            return;
    }
}

void C::onDevicePlugged() { PS_onAudioPlugged({}); }
void C::onDeviceUnplugged() { PS_onAudioUnplugged({}); }
void C::onBTv2RawDataSent(const fnd::Bytes& /*data*/) {}
void C::onBTv2RawDataReceived(const fnd::Bytes& /*data*/) {}
// Bluetooth events take two steps: the engine's event is handed to the Bluetooth controller here,
// and the application is told in the onBTController methods further down. State changes that
// depend on the link are made before the hand-off.
void C::onBTv2DeviceListRefresh(const fnd::Array& devices, const fnd::Array& foundDevices) {
    bluetooth()->handleGACallback_onBTv2DeviceListRefresh(devices, foundDevices);
}
void C::onBTv2DeviceConnected() { bluetooth()->handleGACallback_onBTv2DeviceConnected(); }
void C::onBTv2DeviceDisconnected() { bluetooth()->handleGACallback_onBTv2DeviceDisconnected(); }
void C::onBTv2ScanTimeout() { bluetooth()->handleGACallback_onBTv2ScanTimeout(); }
void C::onBTv2Error(int error) { bluetooth()->handleGACallback_onBTv2Error(error); }
void C::onBTv4DeviceListRefreshWithDict(const fnd::Dictionary& dict) {
    bluetooth()->handleGACallback_onBTv4DeviceListRefreshWithDict(dict);
}
void C::onBTv4DeviceListRefresh(const dev::BlePeripheralPtr& connected, const std::vector<dev::BlePeripheralPtr>& foundDevices,
                                const std::vector<int>& rssi) {
    bluetooth()->handleGACallback_onBTv4DeviceListRefresh(connected, foundDevices, rssi);
}
void C::onBTv4PeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& peripherals) {
    bluetooth()->handleGACallback_onBTv4PeripheralRetrievedByUUID(peripherals);
}
void C::onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& dict) {
    bluetooth()->handleGACallback_onBTv4DeviceDisconnectedWithDict(dict);
}
void C::onBTv4Error(int error) { bluetooth()->handleGACallback_onBTv4Error(error); }
void C::onBTv4ReceivedRSSI(int rssi) { bluetooth()->handleGACallback_onBTv4ReceivedRSSI(rssi); }
void C::onBTv4WillRestoreState(const fnd::Dictionary& dict) {
    // A restored session may come back with its link already up; the state is then set to idle
    // before the Bluetooth controller handles the event. Without a link the state is left alone.
    if (engine()->isConnectedBTv4Device()) updateControllerState(EmvDeviceControllerState_Idle);
    bluetooth()->handleGACallback_onBTv4WillRestoreState(dict);
}
void C::onBTv4DeviceConnected() {
    stopTimerInAllThread();
    // The state is waiting and not idle, because the start-up command has still to be sent once
    // the Bluetooth controller confirms the connection.
    updateControllerState(EmvDeviceControllerState_WaitingForResponse);
    bluetooth()->handleGACallback_onBTv4DeviceConnected();
}
void C::onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& peripherals, const std::vector<int>& rssi) {
    // A scan can time out while a reader is connected, and the state of that live link must not be
    // overwritten.
    if (!engine()->isConnectedBTv4Device()) updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    bluetooth()->handleGACallback_onBTv4ScanTimeout(peripherals, rssi);
}

// --- Bluetooth controller events ---

void C::onBTControllerBTv2DeviceListRefresh(const fnd::Array& devices) {
    PS_onBTv2DeviceListRefresh({{kKey_Wrapper_ArrayData1, devices}});
}
void C::onBTControllerBTv4DeviceListRefresh(const fnd::Array& peripherals) {
    PS_onBTv4DeviceListRefresh({{kKey_Wrapper_ArrayData1, peripherals}});
}
// A BTv2 link counts as idle at once, before the start-up command is sent, whereas a BTv4 link is
// held in the waiting state at the same point.
void C::onBTControllerBTv2Connected() {
    stopTimerInAllThread();
    updateControllerState(EmvDeviceControllerState_Idle);
    sendStartUpCommand();
}
void C::onBTControllerBTv4Connected() {
    stopTimerInAllThread();
    updateControllerState(EmvDeviceControllerState_WaitingForResponse);
    sendStartUpCommand();
}
void C::onBTControllerBTv2Disconnected() { PS_onBTv2Disconnected({}); }
void C::onBTControllerBTv4Disconnected() { PS_onBTv4Disconnected({}, true, "onBTControllerBTv4Disconnected"); }
void C::onBTControllerBTv2ScanTimeout() { PS_onBTv2ScanTimeout({}); }
void C::onBTControllerBTv4ScanTimeout() { PS_onBTv4ScanTimeout({}); }
void C::onBTControllerBTv4ConnectTimeout() {
    // If the link came up after all, its state is kept; the timeout is reported in both cases.
    if (!engine()->isConnectedBTv4Device()) updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    PS_onBTv4ConnectTimeout({});
}
void C::onBTControllerRequestEnableBluetoothInSettings() { PS_onRequestEnableBluetoothInSettings({}); }
void C::onBTControllerReturnError(int errorType, const std::string& errorMessage) {
    // This is the one error type that changes the state here. Other Bluetooth errors are only
    // passed on, since they do not show that the link is gone.
    if (errorType == GlobalEmvEnum::ErrorType_BTv4FailToStart)
        updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    reportError(errorType, errorMessage);
}
void C::onBTControllerRequestPrintDebugLog(const std::string& /*text*/) {}

}  // namespace zenta
