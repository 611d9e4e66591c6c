// Placeholder bodies of the core's members whose behaviour lives in files of their own; each group below
// is replaced whole when its file arrives.
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

// ===== Link glue: audio, events, Bluetooth pass-throughs =====
void EmvDeviceController::enableRestoreVolumeInBackground(bool /*enable*/) {}
bool EmvDeviceController::isDevicePresent() { return false; }
bool EmvDeviceController::isAllowMicrophoneUsage() { return false; }
bool EmvDeviceController::isIosVersionLargerOrEqual(const std::string& /*version*/) const { return false; }
std::string EmvDeviceController::getPeripheralUUID(const std::shared_ptr<fnd::Object>& /*peripheral*/) { return {}; }
void EmvDeviceController::enableBluetoothByAudio() {}
void EmvDeviceController::disableBluetoothByAudio() {}
void EmvDeviceController::enableBluetoothByAudio_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::sendStartUpCommand() {}
void EmvDeviceController::scanBTv2(const std::vector<std::string>& /*deviceNames*/, const std::vector<std::string>& /*protocols*/, int /*scanTimeout*/) {}
void EmvDeviceController::stopScanBTv2() {}
void EmvDeviceController::stopScanBTv2(bool /*isCheckMode*/) {}
void EmvDeviceController::connectBTv2(const std::shared_ptr<fnd::Object>& /*accessory*/) {}
void EmvDeviceController::disconnectBTv2() {}
void EmvDeviceController::scanBTv4(const std::vector<std::string>& /*deviceNames*/) {}
void EmvDeviceController::scanBTv4(const std::vector<std::string>& /*deviceNames*/, int /*scanTimeout*/) {}
void EmvDeviceController::stopScanBTv4() {}
void EmvDeviceController::stopScanBTv4(bool /*isCheckMode*/) {}
void EmvDeviceController::connectBTv4(const std::shared_ptr<fnd::Object>& /*peripheral*/) {}
void EmvDeviceController::connectBTv4(const std::shared_ptr<fnd::Object>& /*peripheral*/, int /*connectTimeout*/) {}
void EmvDeviceController::connectBTv4withUUID(const fnd::Value& /*uuid*/, int /*connectTimeout*/) {}
void EmvDeviceController::disconnectBTv4() {}
void EmvDeviceController::disconnectBTv4AndResetState(const std::string& /*callFrom*/) {}
void EmvDeviceController::performSelector_disconnectBTv4AndResetState() {}
void EmvDeviceController::onEvent(int /*event*/) {}
void EmvDeviceController::onDevicePlugged() {}
void EmvDeviceController::onDeviceUnplugged() {}
void EmvDeviceController::onBTv2RawDataSent(const fnd::Bytes& /*data*/) {}
void EmvDeviceController::onBTv2RawDataReceived(const fnd::Bytes& /*data*/) {}
void EmvDeviceController::onBTv2DeviceListRefresh(const fnd::Array& /*devices*/, const fnd::Array& /*foundDevices*/) {}
void EmvDeviceController::onBTv2DeviceConnected() {}
void EmvDeviceController::onBTv2DeviceDisconnected() {}
void EmvDeviceController::onBTv2ScanTimeout() {}
void EmvDeviceController::onBTv2Error(int /*error*/) {}
void EmvDeviceController::onBTv4DeviceListRefreshWithDict(const fnd::Dictionary& /*dict*/) {}
void EmvDeviceController::onBTv4DeviceListRefresh(const dev::BlePeripheralPtr& /*connected*/, const std::vector<dev::BlePeripheralPtr>& /*foundDevices*/, const std::vector<int>& /*rssi*/) {}
void EmvDeviceController::onBTv4PeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& /*peripherals*/) {}
void EmvDeviceController::onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& /*dict*/) {}
void EmvDeviceController::onBTv4Error(int /*error*/) {}
void EmvDeviceController::onBTv4ReceivedRSSI(int /*rssi*/) {}
void EmvDeviceController::onBTv4WillRestoreState(const fnd::Dictionary& /*dict*/) {}
void EmvDeviceController::onBTv4DeviceConnected() {}
void EmvDeviceController::onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& /*peripherals*/, const std::vector<int>& /*rssi*/) {}
void EmvDeviceController::onBTControllerBTv2DeviceListRefresh(const fnd::Array& /*devices*/) {}
void EmvDeviceController::onBTControllerBTv2Connected() {}
void EmvDeviceController::onBTControllerBTv2Disconnected() {}
void EmvDeviceController::onBTControllerBTv2ScanTimeout() {}
void EmvDeviceController::onBTControllerBTv4DeviceListRefresh(const fnd::Array& /*peripherals*/) {}
void EmvDeviceController::onBTControllerBTv4Connected() {}
void EmvDeviceController::onBTControllerBTv4Disconnected() {}
void EmvDeviceController::onBTControllerBTv4ScanTimeout() {}
void EmvDeviceController::onBTControllerBTv4ConnectTimeout() {}
void EmvDeviceController::onBTControllerRequestEnableBluetoothInSettings() {}
void EmvDeviceController::onBTControllerReturnError(int /*errorType*/, const std::string& /*errorMessage*/) {}
void EmvDeviceController::onBTControllerRequestPrintDebugLog(const std::string& /*text*/) {}

// ===== Library versions =====
fnd::Dictionary EmvDeviceController::getIntegratedApiVersion() const { return {}; }
fnd::Dictionary EmvDeviceController::getIntegratedApiBuildNumber() const { return {}; }

}  // namespace zenta
