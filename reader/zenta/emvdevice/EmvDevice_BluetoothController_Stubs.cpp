// Placeholder bodies of the Bluetooth requests and link events; replaced whole by their own file.
#include "reader/zenta/emvdevice/EmvDevice_BluetoothController.h"

namespace zenta {

// The bodies here return at once and touch no member, so a call changes neither the controller nor
// the link. Each definition must agree with the class declaration in its parameter types, or the
// compiler rejects it. The file that replaces this one defines the same members, so linking both
// into one program fails with duplicate symbols.
void EmvDevice_BluetoothController::scanBTv2(const std::vector<std::string>& /*deviceNames*/,
                                             const std::vector<std::string>& /*protocols*/, int /*scanTimeout*/) {}
void EmvDevice_BluetoothController::stopScanBTv2(bool /*isCheckMode*/) {}
// Takes the shared pointer by reference and keeps no copy, so the accessory's lifetime stays with
// the caller.
void EmvDevice_BluetoothController::connectBTv2(const std::shared_ptr<fnd::Object>& /*accessory*/) {}
void EmvDevice_BluetoothController::disconnectBTv2() {}
void EmvDevice_BluetoothController::scanBTv4(const std::vector<std::string>& /*deviceNames*/, int /*scanTimeout*/) {}
// Does not forward to the overload with a timeout, so a change to one body leaves the other as it
// is. The same holds for the two connectBTv4 overloads below.
void EmvDevice_BluetoothController::scanBTv4(const std::vector<std::string>& /*deviceNames*/) {}
void EmvDevice_BluetoothController::connectBTv4(const std::shared_ptr<fnd::Object>& /*peripheral*/) {}
void EmvDevice_BluetoothController::connectBTv4(const std::shared_ptr<fnd::Object>& /*peripheral*/, int /*connectTimeout*/) {}
void EmvDevice_BluetoothController::connectBTv4withUUID(const fnd::Value& /*uuid*/, int /*connectTimeout*/) {}
// The empty braces build a std::string of length 0, whatever peripheral is passed, null included.
std::string EmvDevice_BluetoothController::getPeripheralUUID(const std::shared_ptr<fnd::Object>& /*peripheral*/) { return {}; }
void EmvDevice_BluetoothController::stopScanBTv4(bool /*isCheckMode*/) {}
// The answer is false in every link state, so it cannot be read as "there was no link".
bool EmvDevice_BluetoothController::disconnectBTv4() { return false; }

void EmvDevice_BluetoothController::handleGACallback_onBTv2DeviceListRefresh(const fnd::Array& /*devices*/,
                                                                            const fnd::Array& /*foundDevices*/) {}
void EmvDevice_BluetoothController::handleGACallback_onBTv2DeviceConnected() {}
void EmvDevice_BluetoothController::handleGACallback_onBTv2DeviceDisconnected() {}
void EmvDevice_BluetoothController::handleGACallback_onBTv2ScanTimeout() {}
void EmvDevice_BluetoothController::handleGACallback_onBTv2Error(int /*error*/) {}
void EmvDevice_BluetoothController::handleGACallback_onBTv4DeviceListRefreshWithDict(const fnd::Dictionary& /*dict*/) {}
void EmvDevice_BluetoothController::handleGACallback_onBTv4DeviceListRefresh(
    const dev::BlePeripheralPtr& /*connected*/, const std::vector<dev::BlePeripheralPtr>& /*foundDevices*/,
    const std::vector<int>& /*rssi*/) {}
void EmvDevice_BluetoothController::handleGACallback_onBTv4PeripheralRetrievedByUUID(
    const std::vector<dev::BlePeripheralPtr>& /*peripherals*/) {}
void EmvDevice_BluetoothController::handleGACallback_onBTv4WillRestoreState(const fnd::Dictionary& /*dict*/) {}
void EmvDevice_BluetoothController::handleGACallback_onBTv4DeviceConnected() {}
// The optional lets a caller tell "no dictionary" (std::nullopt) from an empty one; this body
// reads neither.
void EmvDevice_BluetoothController::handleGACallback_onBTv4DeviceDisconnectedWithDict(
    const std::optional<fnd::Dictionary>& /*dict*/) {}
void EmvDevice_BluetoothController::handleGACallback_onBTv4ScanTimeout(
    const std::vector<dev::BlePeripheralPtr>& /*peripherals*/, const std::vector<int>& /*rssi*/) {}
void EmvDevice_BluetoothController::handleGACallback_onBTv4Error(int /*error*/) {}
void EmvDevice_BluetoothController::handleGACallback_onBTv4ReceivedRSSI(int /*rssi*/) {}
void EmvDevice_BluetoothController::handleGACallback_onBTv4DidUpdateState(int /*state*/) {}

// This check and the next answer false without reading any state or reporting an error, so code
// that goes on only after true stops there.
bool EmvDevice_BluetoothController::isPassChecking_ScanOrConnect_BTv2() { return false; }
bool EmvDevice_BluetoothController::isPassCommonScanAndConnectChecking_BTv4() { return false; }
void EmvDevice_BluetoothController::stopScanAndClearFoundPeripheralsBTv4() {}
void EmvDevice_BluetoothController::resetConnectingFlagAndSelectorBTv4() {}
void EmvDevice_BluetoothController::reconnectBTv4() {}
bool EmvDevice_BluetoothController::Reconnect_isBTv4ConnectTimeout() { return false; }
// The error code and text end here: no delegate is called, and the caller gets no sign of it.
void EmvDevice_BluetoothController::triggerOnError(int /*errorType*/, const std::string& /*errorMessage*/) {}
void EmvDevice_BluetoothController::triggerOnRequestPrintDebugLog(const std::string& /*text*/) {}
void EmvDevice_BluetoothController::triggerConnectTimeout(const std::string& /*reason*/) {}
void EmvDevice_BluetoothController::triggerOnError_CommModeError_BTv4(const std::string& /*callFrom*/) {}

}  // namespace zenta
