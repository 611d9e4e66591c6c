// Placeholder bodies of the core's members whose behaviour lives in files of their own; each group below
// is replaced whole when its file arrives.
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

// ===== Link glue: audio, events, Bluetooth pass-throughs =====
void EmvDeviceController::enableRestoreVolumeInBackground(bool /*enable*/) {}
bool EmvDeviceController::isIosVersionLargerOrEqual(const std::string& /*version*/) const { return false; }

// ===== Legacy-core bridge =====
void EmvDeviceController::switchToChipSwipe0() {}
void EmvDeviceController::switchToEmvDevice() {
    cmdTempData()->setCurrApiCore("EmvDevice");
    updateClientSetting();
}
void EmvDeviceController::switchToZazuDad0_BTv2() {}
void EmvDeviceController::switchToZazuDad0_BTv4() {}
int EmvDeviceController::convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(int /*value*/) const { return 0; }
void EmvDeviceController::onChipSwipe0BatteryLow(int /*batteryStatus*/) {}
void EmvDeviceController::onChipSwipe0Error(int /*errorType*/, const std::string& /*errorMessage*/) {}
void EmvDeviceController::onChipSwipe0ReturnDeviceInfo(const fnd::Dictionary& /*deviceInfo*/) {}
void EmvDeviceController::onChipSwipe0DeviceHere(bool /*isHere*/) {}
void EmvDeviceController::onChipSwipe0ReturnKsn(const fnd::Dictionary& /*ksnDict*/) {}
void EmvDeviceController::onChipSwipe0WaitingForCard() {}
void EmvDeviceController::onChipSwipe0ReturnCheckCardResult(int /*result*/, const fnd::Dictionary& /*cardDataDict*/) {}
void EmvDeviceController::onChipSwipe0ReturnCancelCheckCardResult(bool /*isSuccess*/) {}
void EmvDeviceController::onChipSwipe0RequestDisplayText(int /*displayText*/) {}
void EmvDeviceController::onChipSwipe0RequestClearDisplay() {}
void EmvDeviceController::onChipSwipe0RequestTerminalTime() {}
void EmvDeviceController::onChipSwipe0RequestSetAmount() {}
void EmvDeviceController::onChipSwipe0RequestSelectApplication(const fnd::Array& /*applications*/) {}
void EmvDeviceController::onChipSwipe0RequestPinEntry() {}
void EmvDeviceController::onChipSwipe0RequestFinalConfirm() {}
void EmvDeviceController::onChipSwipe0RequestCheckServerConnectivity() {}
void EmvDeviceController::onChipSwipe0RequestOnlineProcess(const std::string& /*tlv*/) {}
void EmvDeviceController::onChipSwipe0ReturnReversalData(const std::string& /*tlv*/) {}
void EmvDeviceController::onChipSwipe0ReturnBatchData(const std::string& /*tlv*/) {}
void EmvDeviceController::onChipSwipe0RequestVerifyID(const std::string& /*data*/) {}
void EmvDeviceController::onChipSwipe0ReturnTransactionResult(int /*result*/, const fnd::Dictionary& /*data*/) {}
void EmvDeviceController::onChipSwipe0Interrupted() {}
void EmvDeviceController::onChipSwipe0NoDeviceDetected() {}
void EmvDeviceController::onChipSwipe0DevicePlugged() {}
void EmvDeviceController::onChipSwipe0DeviceUnplugged() {}
void EmvDeviceController::onChipSwipe0ReturnPowerOnIccResult(bool /*isSuccess*/, const std::string& /*ksn*/, const std::string& /*atr*/, int /*atrLength*/) {}
void EmvDeviceController::onChipSwipe0ReturnPowerOffIccResult(bool /*isSuccess*/) {}
void EmvDeviceController::onChipSwipe0ReturnApduResult(bool /*isSuccess*/, const std::string& /*apdu*/, int /*apduLength*/) {}
void EmvDeviceController::onChipSwipe0ReturnApduResultWithPkcs7Padding(bool /*isSuccess*/, const std::string& /*apdu*/) {}
void EmvDeviceController::onChipSwipe0ReturnTarvoExchangeApduResult(const std::string& /*response*/) {}
void EmvDeviceController::onChipSwipe0ReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& /*results*/) {}
void EmvDeviceController::onChipSwipe0ReturnEncryptPinResult(const std::string& /*epb*/, const std::string& /*ksn*/) {}
void EmvDeviceController::onChipSwipe0ReturnEncryptDataResult(const std::string& /*data*/, const std::string& /*ksn*/) {}
void EmvDeviceController::onChipSwipe0ReturnPowerOnNfcResult(bool /*isSuccess*/, const std::string& /*response*/, int /*responseLength*/) {}
void EmvDeviceController::onChipSwipe0ReturnPowerOffNfcResult(bool /*isSuccess*/) {}
void EmvDeviceController::onChipSwipe0ReturnNfcDataResult(int /*result*/, const std::string& /*data*/, int /*dataLength*/) {}
void EmvDeviceController::onChipSwipe0ReturnFelicaCardDataResult(int /*result*/, const std::string& /*data*/) {}
void EmvDeviceController::onChipSwipe0ReturnEmvCardDataResult(const std::string& /*tlv*/) {}
void EmvDeviceController::onChipSwipe0ReturnEmvCardNumber(const std::string& /*cardNumber*/) {}
void EmvDeviceController::onChipSwipe0ReturnReadTerminalSettingResult(int /*result*/, const std::string& /*tagValue*/) {}
void EmvDeviceController::onChipSwipe0ReturnUpdateTerminalSettingResult(int /*result*/) {}
void EmvDeviceController::onChipSwipe0ReturnCAPKList(const fnd::Array& /*capkList*/) {}
void EmvDeviceController::onChipSwipe0ReturnCAPKDetail(const std::shared_ptr<fnd::Object>& /*capk*/) {}
void EmvDeviceController::onChipSwipe0ReturnCAPKLocation(const std::string& /*location*/) {}
void EmvDeviceController::onChipSwipe0ReturnUpdateCAPKResult(bool /*isSuccess*/) {}
void EmvDeviceController::onChipSwipe0ReturnEmvReportList(const fnd::Dictionary& /*reports*/) {}
void EmvDeviceController::onChipSwipe0ReturnEmvReport(const std::string& /*report*/) {}
void EmvDeviceController::onChipSwipe0ReturnDebugMessage(const std::string& /*message*/) {}
void EmvDeviceController::onZazuDad0BatteryLow(int /*batteryStatus*/) {}
void EmvDeviceController::onZazuDad0Error(int /*errorType*/, const std::string& /*errorMessage*/) {}
void EmvDeviceController::onZazuDad0ReturnDeviceInfo(const fnd::Dictionary& /*deviceInfo*/) {}
void EmvDeviceController::onZazuDad0WaitingForCard(int /*checkCardMode*/) {}
void EmvDeviceController::onZazuDad0ReturnCheckCardResult(int /*result*/, const fnd::Dictionary& /*cardDataDict*/) {}
void EmvDeviceController::onZazuDad0ReturnCancelCheckCardResult(bool /*isSuccess*/) {}
void EmvDeviceController::onZazuDad0RequestDisplayText(int /*displayText*/) {}
void EmvDeviceController::onZazuDad0RequestClearDisplay() {}
void EmvDeviceController::onZazuDad0RequestSetAmount() {}
void EmvDeviceController::onZazuDad0RequestConfirmAmount() {}
void EmvDeviceController::onZazuDad0ReturnAmountConfirmResult(bool /*isConfirmed*/) {}
void EmvDeviceController::onZazuDad0ReturnAmount(const fnd::Dictionary& /*amount*/) {}
void EmvDeviceController::onZazuDad0RequestSelectApplication(const fnd::Array& /*applications*/) {}
void EmvDeviceController::onZazuDad0RequestPinEntry() {}
void EmvDeviceController::onZazuDad0ReturnPinEntryResult(int /*result*/, const std::string* /*epb*/, const std::string* /*ksn*/) {}
void EmvDeviceController::onZazuDad0RequestFinalConfirm() {}
void EmvDeviceController::onZazuDad0RequestCheckServerConnectivity() {}
void EmvDeviceController::onZazuDad0RequestOnlineProcess(const std::string& /*tlv*/) {}
void EmvDeviceController::onZazuDad0ReturnReversalData(const std::string& /*tlv*/) {}
void EmvDeviceController::onZazuDad0ReturnBatchData(const std::string& /*tlv*/) {}
void EmvDeviceController::onZazuDad0RequestVerifyID(const std::string& /*data*/) {}
void EmvDeviceController::onZazuDad0ReturnTransactionResult(int /*result*/, const fnd::Dictionary& /*data*/) {}
void EmvDeviceController::onZazuDad0Interrupted() {}
void EmvDeviceController::onZazuDad0NoDeviceDetected() {}
void EmvDeviceController::onZazuDad0DevicePlugged() {}
void EmvDeviceController::onZazuDad0DeviceUnplugged() {}
void EmvDeviceController::onZazuDad0ReturnPowerOnIccResult(bool /*isSuccess*/, const std::string& /*ksn*/, const std::string& /*atr*/, int /*atrLength*/) {}
void EmvDeviceController::onZazuDad0ReturnPowerOffIccResult(bool /*isSuccess*/) {}
void EmvDeviceController::onZazuDad0ReturnApduResult(bool /*isSuccess*/, const std::string& /*apdu*/, int /*apduLength*/) {}
void EmvDeviceController::onZazuDad0ReturnApduResultWithPkcs7Padding(bool /*isSuccess*/, const std::string& /*apdu*/) {}
void EmvDeviceController::onZazuDad0ReturnTarvoExchangeApduResult(const std::string& /*response*/) {}
void EmvDeviceController::onZazuDad0ReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& /*results*/) {}
void EmvDeviceController::onZazuDad0ReturnEncryptDataResult(const std::string& /*data*/, const std::string& /*ksn*/) {}
void EmvDeviceController::onZazuDad0ReturnEmvCardDataResult(const std::string& /*tlv*/) {}
void EmvDeviceController::onZazuDad0ReturnReadTerminalSettingResult(int /*result*/, const std::string& /*tagValue*/) {}
void EmvDeviceController::onZazuDad0ReturnUpdateTerminalSettingResult(int /*result*/) {}
void EmvDeviceController::onZazuDad0ReturnCAPKList(const fnd::Array& /*capkList*/) {}
void EmvDeviceController::onZazuDad0ReturnCAPKDetail(const std::shared_ptr<fnd::Object>& /*capk*/) {}
void EmvDeviceController::onZazuDad0ReturnCAPKLocation(const std::string& /*location*/) {}
void EmvDeviceController::onZazuDad0ReturnUpdateCAPKResult(bool /*isSuccess*/) {}
void EmvDeviceController::onZazuDad0ReturnEmvReportList(const fnd::Dictionary& /*reports*/) {}
void EmvDeviceController::onZazuDad0ReturnEmvReport(const std::string& /*report*/) {}
void EmvDeviceController::onZazuDad0ReturnEnableInputAmountResult(bool /*isSuccess*/) {}
void EmvDeviceController::onZazuDad0ReturnDisableInputAmountResult(bool /*isSuccess*/) {}
void EmvDeviceController::onZazuDad0ReturnPhoneNumber(int /*result*/, const std::string& /*phoneNumber*/) {}
void EmvDeviceController::onZazuDad0ReturnInjectSessionKeyResult(const fnd::Dictionary& /*record*/) {}
void EmvDeviceController::onZazuDad0ReturnKeyExchangeResult(const fnd::Dictionary& /*record*/) {}
void EmvDeviceController::onZazuDad0BTv2Connected() {}
void EmvDeviceController::onZazuDad0BTv4DeviceListRefresh(const fnd::Array& /*devices*/) {}
void EmvDeviceController::onZazuDad0BTv4Connected(const std::shared_ptr<fnd::Object>& /*peripheral*/) {}
void EmvDeviceController::onZazuDad0BTv4Connected() {}
void EmvDeviceController::onZazuDad0BTv4Disconnected() {}
void EmvDeviceController::onZazuDad0BTv4ScanTimeout() {}
void EmvDeviceController::onZazuDad0BTv4ConnectTimeout() {}
void EmvDeviceController::onZazuDad0RequestEnableBluetoothInSettings() {}
void EmvDeviceController::onZazuDad0ReturnDebugMessage(const std::string& /*message*/) {}

}  // namespace zenta
