// Placeholder bodies of the core's members whose behaviour lives in files of their own; each group below
// is replaced whole when its file arrives.
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

// ===== Public commands: amount =====
bool EmvDeviceController::isAmountValid(const fnd::Dictionary& /*amount*/) { return false; }
bool EmvDeviceController::validateNumberForSetAmount(const std::string& /*number*/, int /*currencyCode*/) { return false; }
std::string EmvDeviceController::appendLeadingZeroForSetAmount(double /*amount*/, int /*currencyCode*/) { return {}; }
fnd::Bytes EmvDeviceController::getAmountCommandData(const fnd::Dictionary& /*amount*/) { return {}; }
fnd::Bytes EmvDeviceController::getCommandPart_CurrencyCode(const std::string& /*currencyCode*/) { return {}; }
fnd::Bytes EmvDeviceController::getCommandPart_NumOfDecimalPlace(const std::string& /*currencyCode*/) { return {}; }
std::optional<fnd::Bytes> EmvDeviceController::getCommandPart_CurrencyCharacter(const fnd::Array& /*currencyCharacters*/) { return std::nullopt; }
bool EmvDeviceController::setAmount(const fnd::Dictionary& /*amount*/) { return false; }
void EmvDeviceController::cancelSetAmount() {}
void EmvDeviceController::enableInputAmount(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::enableInputAmount(const std::string& /*currencyCode*/, const fnd::Array& /*currencyCharacters*/) {}
void EmvDeviceController::enableInputAmount_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::disableInputAmount() {}

// ===== Public commands: EMV transaction =====
void EmvDeviceController::checkCard(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::checkCard_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::getMagStripeCardNumber() {}
void EmvDeviceController::cancelCheckCard() {}
void EmvDeviceController::startEmv(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::startEmvWithData(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::startEmv_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::sendTerminalTime(const std::string& /*terminalTime*/) {}
void EmvDeviceController::sendTerminalTime_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::selectApplication(int /*index*/) {}
void EmvDeviceController::selectApplication_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::cancelSelectApplication() {}
void EmvDeviceController::startPinEntry() {}
void EmvDeviceController::startPinEntry(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::startPinEntry_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::sendPinEntryResult(const std::string& /*pin*/) {}
void EmvDeviceController::sendPinEntryResult_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::cancelPinEntry() {}
void EmvDeviceController::bypassPinEntry() {}
void EmvDeviceController::sendFinalConfirmResult(bool /*isConfirmed*/) {}
void EmvDeviceController::sendFinalConfirmResult_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::sendServerConnectivity(bool /*isConnected*/) {}
void EmvDeviceController::sendServerConnectivity_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::sendOnlineProcessResult(const std::string& /*tlv*/) {}
void EmvDeviceController::sendOnlineProcessResult_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::sendVerifyIDResult(bool /*isVerified*/) {}
void EmvDeviceController::sendVerifyIDResult_Internal(const fnd::Dictionary& /*input*/) {}

// ===== Public commands: device information, keys and settings =====
void EmvDeviceController::getDeviceInfo() {}
void EmvDeviceController::isDeviceHere() {}
void EmvDeviceController::getDeviceInfo_Internal() {}
void EmvDeviceController::isDeviceHere2() {}
void EmvDeviceController::getKsn() {}
void EmvDeviceController::getEmvCardData(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::getEmvCardNumber(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::getEmvCardData_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::getEmvCardBalance(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::getEmvCardBalance_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::getEmvTransactionLog(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::getEmvTransactionLog_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::getEmvLoadLog(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::getEmvLoadLog_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::encryptPin(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::encryptPin(const std::string& /*pin*/, const std::string& /*pan*/) {}
void EmvDeviceController::encryptPin_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::encryptDataWithSettings(const fnd::Dictionary& /*settings*/) {}
void EmvDeviceController::encryptDataWithSettings_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::injectSessionKey(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::injectSessionKey_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::injectMasterKey(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::injectMasterKey_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::injectMasterKey_SetTSK_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::initSession(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::keyExchange(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::keyExchange_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::verifySessionToken() {}
void EmvDeviceController::readTerminalSetting(const std::string& /*tags*/) {}
void EmvDeviceController::readTerminalSetting_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::updateTerminalSetting(const std::string& /*tlv*/) {}
void EmvDeviceController::updateTerminalSetting_Internal(const fnd::Dictionary& /*input*/) {}

// ===== Public commands: chip card, contactless, pass-through APDUs =====
void EmvDeviceController::powerOnIcc() {}
void EmvDeviceController::powerOffIcc() {}
void EmvDeviceController::sendApdu(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::powerOnNfc(const std::string& /*pollingData*/) {}
void EmvDeviceController::powerOnNfc_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::powerOffNfc() {}
void EmvDeviceController::nfcDataExchange(const std::string& /*data*/, int /*dataLength*/) {}
void EmvDeviceController::nfcDataExchange_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::readFelicaCardData(const std::string& /*data*/) {}
void EmvDeviceController::readFelicaCardData_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::tarvoExchangeApdu(const std::string& /*apdu*/) {}
void EmvDeviceController::tarvoExchangeApdu_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::tarvoBatchExchangeApdu(const fnd::Dictionary& /*batch*/) {}
void EmvDeviceController::sendOneTarvoBatchApduCommand(const std::string& /*cmdName*/) {}
std::string EmvDeviceController::tarvoGetIccData(const std::string& /*tlv*/) { return {}; }

// ===== Public commands: phone number and printing =====
void EmvDeviceController::startGetPhoneNumber() {}
void EmvDeviceController::cancelGetPhoneNumber() {}
void EmvDeviceController::startPrinting(int /*numOfReceipts*/, int /*printNextDataTimeout*/) {}
void EmvDeviceController::startPrinting_Internal(const fnd::Dictionary& /*input*/) {}
void EmvDeviceController::sendPrintData(const fnd::Bytes& /*data*/) {}
void EmvDeviceController::sendPrintData_Internal(const fnd::Dictionary& /*input*/) {}
std::string EmvDeviceController::getBarcodeCommand(const fnd::Dictionary& /*barcode*/) { return {}; }
std::string EmvDeviceController::getImageCommand(const media::Bitmap& /*image*/) { return {}; }
std::string EmvDeviceController::getImageCommand(const media::Bitmap& /*image*/, int /*threshold*/) { return {}; }
std::string EmvDeviceController::getUnicodeCommand(const std::string& /*text*/) { return {}; }
void EmvDeviceController::startPrintModeTimeoutTimer() {}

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

// ===== Reply decoder: device, data, key, printing and maintenance replies =====
void EmvDeviceController::DeviceResult_GetDeviceInfo_0x0001(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_GetKsn_0x0239(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_GetEmvCardData_0x0230(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_GetEmvCardBalance_0x0276(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_GetEmvTransactionLog_0x027A(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_GetEmvLoadLog_0x027E(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_GetPhoneNumber_0x023C(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_APDU_PowerOnIcc_0x0251(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_APDU_PowerOffIcc_0x0253(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_APDU_ExchangeCommand_0x0255(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_NFC_PowerOnNfc_0x0261(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_NFC_PowerOffNfc_0x0263(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_NFC_ExchangeCommand_0x0265(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_tarvoExchangeApdu_0x0235(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_EncryptPin_0x0237(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_EncryptData_0x0112(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_InjectKey_0x0037(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_KeyExchange_0x0035(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_InjectSessionKey_0x0307(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_InjectMasterKey_SetTSK_0x0C33(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_InjectMasterKey_SetTKEK_0x0C37(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_InjectMasterKey_SetTCMACK_0x0C3B(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_ReadTerminalSetting_0x0271(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_UpdateTerminalSetting_0x0273(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceAck_HostRequestEnableBluetooth_0x0033(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceAck_StartPrintMode_0x0109(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceCmd_DeviceRequestPrintData_0x010A(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceCmd_PrintResult_0x010C(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceCmd_PrintDataEnd_0x0118(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_CAPK_getCAPKList_0x0281(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_CAPK_getCAPKDetail_0x0283(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_CAPK_findCAPKLocation_0x0285(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_CAPK_updateCAPK_0x0287(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_CAPK_getEmvReportList_0x0289(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_CAPK_getEmvReport_0x028B(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}
void EmvDeviceController::DeviceResult_OTA_GenericCmd_0x0301(const fnd::Dictionary& /*tlv*/, const fnd::Bytes& /*data*/) {}

// ===== Library versions =====
fnd::Dictionary EmvDeviceController::getIntegratedApiVersion() const { return {}; }
fnd::Dictionary EmvDeviceController::getIntegratedApiBuildNumber() const { return {}; }

}  // namespace zenta
