// Placeholder bodies of the core's members whose behaviour lives in files of their own; each group below
// is replaced whole when its file arrives. The callback family already hands its record to the delegate's
// generic callback on the main queue, and arming the response timer already records its settings.
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

namespace {
void dispatch(EmvDeviceController& core, fnd::Dictionary record, const char* callbackName) {
    record.set(kKey_Wrapper_CallbackName, callbackName);
    core.TriggerCallback_onEmvDeviceGenericCallback(record);
}
}  // namespace

// ===== Receive path and start-up detection =====
void EmvDeviceController::onDataReceived(const fnd::Dictionary& /*result*/) {}
fnd::Dictionary EmvDeviceController::validateChannelData(const fnd::Bytes& /*channelData*/) { return {}; }
void EmvDeviceController::TriggerCallback_onDetectedLargeTlvData(const fnd::Bytes& /*wholeReceivedData*/, int /*currentBlockIndex*/) {}
std::string EmvDeviceController::getCommandIdBeforeReceivedAllBlocks(const fnd::Bytes& /*data*/) const { return {}; }
std::string EmvDeviceController::getFirstTagIdBeforeReceivedAllBlocks(const fnd::Bytes& /*data*/) const { return {}; }
void EmvDeviceController::setLogChannelCommand(bool /*isLog*/) {}
std::string EmvDeviceController::getCurrentTimeString() const { return {}; }

// ===== Reply decoder =====
void EmvDeviceController::decodeTlvCommandFormat(const fnd::Dictionary& /*input*/) {}
bool EmvDeviceController::isLastTransactionCommand(const fnd::Dictionary& /*tlv*/) const { return false; }
bool EmvDeviceController::getBoolTagValue_DF35_DE(const std::string& /*value*/) const { return false; }
int EmvDeviceController::getPrinterStatus_DF52(const std::string& /*value*/) const { return 0; }
std::string EmvDeviceController::getStringTagValue_DF822D_InvalidInputErrorStatus(const std::string& /*value*/) const { return {}; }
std::string EmvDeviceController::getStringTagValue_DF822D_InvalidInputErrorStatus(const std::string& /*value*/, const std::optional<std::string>& /*additionalInfoTagValue*/) const { return {}; }
std::string EmvDeviceController::batteryVoltageToPercentage(const std::string& /*voltage*/) const { return {}; }

// ===== Response timer, resends and acknowledgements =====
void EmvDeviceController::startNewTimer(double timeout, int resendCount, bool isSendNackAfterTimeout,
                                        const std::string& /*triggerFrom*/) {
    auto data = cmdTempData();
    data->setSendTryLeft(resendCount);
    fnd::Dictionary timer;
    timer.set("TimerDict_TimerStartTime", fnd::Clock::date());
    timer.set("TimerDict_maxResendCount", resendCount);
    timer.set("TimerDict_maxSecondToWait", double(float(timeout + engine()->getSignalPlayingTime())));
    timer.set("isSendNackAfterTimeout", isSendNackAfterTimeout);
    data->setTimerInfoDict(std::move(timer));
}
void EmvDeviceController::Timer_StartTimerWithMaxResendCount() {}
void EmvDeviceController::Timer_CheckAndNotifyTimeout() {}
bool EmvDeviceController::Timer_isTimeout() { return false; }
void EmvDeviceController::Timer_StopTimer() {}
void EmvDeviceController::stopTimerInAllThread() {}
void EmvDeviceController::restartAudioAfterTimeout() {}
void EmvDeviceController::startGA_GenericAudioController() {}
void EmvDeviceController::generateChannelAck(int /*channelStatus*/, int /*currentBlockIndex*/, int /*maxBlockIndex*/, const std::string& /*triggerFrom*/) {}
void EmvDeviceController::generateResponseAck(const std::string& /*hostAckName*/) {}

// ===== Callback dispatch to the wrappers =====
void EmvDeviceController::TriggerCallback_onEmvDeviceGenericCallback(const fnd::Dictionary& record) {
    cmdTempData()->setAllCommandData(kKey_AllCommandData_LastCallbackName, record[kKey_Wrapper_CallbackName]);
    std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
    fnd::DispatchQueue::main().async([w, record] {
        auto self = w.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->onEmvDeviceGenericCallback(record);
    });
}
void EmvDeviceController::PS_onBatteryLow(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onBatteryLow:");
}
void EmvDeviceController::PS_onError(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onError:");
}
void EmvDeviceController::PS_onReturnDeviceHere(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnDeviceHere:");
}
void EmvDeviceController::PS_onReturnDeviceInfo(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnDeviceInfo:");
}
void EmvDeviceController::PS_onReturnKsn(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnKsn:");
}
void EmvDeviceController::PS_onWaitingForCard(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onWaitingForCard:");
}
void EmvDeviceController::PS_onReturnMagStripeCardNumber(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnMagStripeCardNumber:");
}
void EmvDeviceController::PS_onReturnCheckCardResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnCheckCardResult:");
}
void EmvDeviceController::PS_onReturnCancelCheckCardResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnCancelCheckCardResult:");
}
void EmvDeviceController::PS_onRequestDisplayText(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestDisplayText:");
}
void EmvDeviceController::PS_onRequestClearDisplay(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestClearDisplay:");
}
void EmvDeviceController::PS_onRequestTerminalTime(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestTerminalTime:");
}
void EmvDeviceController::PS_onRequestSetAmount(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestSetAmount:");
}
void EmvDeviceController::PS_onRequestConfirmAmount(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestConfirmAmount:");
}
void EmvDeviceController::PS_onReturnAmountConfirmResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnAmountConfirmResult:");
}
void EmvDeviceController::PS_onReturnAmount(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnAmount:");
}
void EmvDeviceController::PS_onReturnEnableInputAmountResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEnableInputAmountResult:");
}
void EmvDeviceController::PS_onReturnDisableInputAmountResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnDisableInputAmountResult:");
}
void EmvDeviceController::PS_onRequestSelectApplication(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestSelectApplication:");
}
void EmvDeviceController::PS_onRequestPinEntry(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestPinEntry:");
}
void EmvDeviceController::PS_onReturnPinEntryResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnPinEntryResult:");
}
void EmvDeviceController::PS_onRequestFinalConfirm(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestFinalConfirm:");
}
void EmvDeviceController::PS_onRequestVerifyID(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestVerifyID:");
}
void EmvDeviceController::PS_onRequestCheckServerConnectivity(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestCheckServerConnectivity:");
}
void EmvDeviceController::PS_onRequestOnlineProcess(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestOnlineProcess:");
}
void EmvDeviceController::PS_onReturnReversalData(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnReversalData:");
}
void EmvDeviceController::PS_onReturnBatchData(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnBatchData:");
}
void EmvDeviceController::PS_onOnlineProcessDataDetected(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onOnlineProcessDataDetected:");
}
void EmvDeviceController::PS_onBatchDataDetected(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onBatchDataDetected:");
}
void EmvDeviceController::PS_onReversalDataDetected(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReversalDataDetected:");
}
void EmvDeviceController::PS_onReturnTransactionResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnTransactionResult:");
}
void EmvDeviceController::PS_onAudioInterrupted(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onAudioInterrupted:");
}
void EmvDeviceController::PS_onAudioNoDeviceDetected(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onAudioNoDeviceDetected:");
}
void EmvDeviceController::PS_onAudioPlugged(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onAudioPlugged:");
}
void EmvDeviceController::PS_onAudioUnplugged(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onAudioUnplugged:");
}
void EmvDeviceController::PS_onBTv2DeviceListRefresh(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onBTv2DeviceListRefresh:");
}
void EmvDeviceController::PS_onBTv2Connected(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onBTv2Connected:");
}
void EmvDeviceController::PS_onBTv2Disconnected(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onBTv2Disconnected:");
}
void EmvDeviceController::PS_onBTv2ScanTimeout(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onBTv2ScanTimeout:");
}
void EmvDeviceController::PS_onBTv4DeviceListRefresh(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onBTv4DeviceListRefresh:");
}
void EmvDeviceController::PS_onBTv4Connected(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onBTv4Connected:");
}
void EmvDeviceController::PS_onBTv4Disconnected(fnd::Dictionary record, bool /*isReset*/, const std::string& /*callFrom*/) {
    dispatch(*this, std::move(record), "PS_onBTv4Disconnected:isReset:callFrom:");
}
void EmvDeviceController::PS_onBTv4ScanTimeout(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onBTv4ScanTimeout:");
}
void EmvDeviceController::PS_onBTv4ConnectTimeout(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onBTv4ConnectTimeout:");
}
void EmvDeviceController::PS_onRequestEnableBluetoothInSettings(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestEnableBluetoothInSettings:");
}
void EmvDeviceController::PS_onReturnPowerOnIccResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnPowerOnIccResult:");
}
void EmvDeviceController::PS_onReturnPowerOffIccResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnPowerOffIccResult:");
}
void EmvDeviceController::PS_onReturnApduResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnApduResult:");
}
void EmvDeviceController::PS_onReturnTarvoExchangeApduResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnTarvoExchangeApduResult:");
}
void EmvDeviceController::PS_onReturnTarvoBatchExchangeApduResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnTarvoBatchExchangeApduResult:");
}
void EmvDeviceController::PS_onReturnEncryptPinResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEncryptPinResult:");
}
void EmvDeviceController::PS_onReturnEncryptDataResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEncryptDataResult:");
}
void EmvDeviceController::PS_onReturnPowerOnNfcResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnPowerOnNfcResult:");
}
void EmvDeviceController::PS_onReturnPowerOffNfcResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnPowerOffNfcResult:");
}
void EmvDeviceController::PS_onReturnNfcDataResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnNfcDataResult:");
}
void EmvDeviceController::PS_onReturnNfcFelicaDataResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnNfcFelicaDataResult:");
}
void EmvDeviceController::PS_onReturnEmvCardDataResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEmvCardDataResult:");
}
void EmvDeviceController::PS_onReturnEmvCardNumber(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEmvCardNumber:");
}
void EmvDeviceController::PS_onReturnEmvCardBalance(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEmvCardBalance:");
}
void EmvDeviceController::PS_onReturnEmvTransactionLog(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEmvTransactionLog:");
}
void EmvDeviceController::PS_onReturnEmvLoadLog(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEmvLoadLog:");
}
void EmvDeviceController::PS_onReturnReadTerminalSettingResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnReadTerminalSettingResult:");
}
void EmvDeviceController::PS_onReturnUpdateTerminalSettingResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnUpdateTerminalSettingResult:");
}
void EmvDeviceController::PS_onRequestPrintData(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onRequestPrintData:");
}
void EmvDeviceController::PS_onReturnPrintResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnPrintResult:");
}
void EmvDeviceController::PS_onWaitingReprintOrPrintNext(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onWaitingReprintOrPrintNext:");
}
void EmvDeviceController::PS_onPrintDataEnd(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onPrintDataEnd:");
}
void EmvDeviceController::PS_onPrintDataCancelled(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onPrintDataCancelled:");
}
void EmvDeviceController::PS_onReturnPhoneNumber(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnPhoneNumber:");
}
void EmvDeviceController::PS_onReturnInjectSessionKeyResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnInjectSessionKeyResult:");
}
void EmvDeviceController::PS_onReturnInjectMasterKeyResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnInjectMasterKeyResult:");
}
void EmvDeviceController::PS_onReturnKeyExchangeResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnKeyExchangeResult:");
}
void EmvDeviceController::PS_onReturnCAPKList(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnCAPKList:");
}
void EmvDeviceController::PS_onReturnCAPKDetail(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnCAPKDetail:");
}
void EmvDeviceController::PS_onReturnCAPKLocation(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnCAPKLocation:");
}
void EmvDeviceController::PS_onReturnUpdateCAPKResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnUpdateCAPKResult:");
}
void EmvDeviceController::PS_onReturnEmvReportList(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEmvReportList:");
}
void EmvDeviceController::PS_onReturnEmvReport(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEmvReport:");
}
void EmvDeviceController::PS_onReturnEnableBluetoothByAudioResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnEnableBluetoothByAudioResult:");
}
void EmvDeviceController::PS_onReturnDisableBluetoothByAudioResult(fnd::Dictionary record) {
    dispatch(*this, std::move(record), "PS_onReturnDisableBluetoothByAudioResult:");
}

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

// ===== TLV, device-information, CAPK and glyph utilities =====
std::string EmvDeviceController::getTagIdByTagName(const std::string& /*tagName*/) const { return {}; }
std::string EmvDeviceController::getTagNameByTagID(const std::string& /*tagID*/) const { return {}; }
fnd::Dictionary EmvDeviceController::getTlvDictWithKeyName(const fnd::Dictionary& /*tlvByTagId*/) const { return {}; }
std::optional<fnd::Bytes> EmvDeviceController::getTlvData(const std::string& /*tagID*/, const fnd::Value& /*value*/) const { return std::nullopt; }
fnd::Dictionary EmvDeviceController::Utility_getDeviceInfoDict(const fnd::Dictionary& /*tlv*/) const { return {}; }
fnd::Dictionary EmvDeviceController::getEncryptionMethodDict(const std::string& /*bits*/) const { return {}; }
std::string EmvDeviceController::getEncryptionMethodTlv(const fnd::Dictionary& /*encryptionMethod*/) const { return {}; }
fnd::Array EmvDeviceController::CAPKUtility_getCAPKListArray(const std::string& /*tlvHex*/) const { return {}; }
std::shared_ptr<CAPK> EmvDeviceController::CAPKUtility_getCAPKListDetailObject(const std::string& /*tlvHex*/) const { return nullptr; }
std::string EmvDeviceController::CAPKUtility_findCAPKLocationString(const std::string& /*tlvHex*/) const { return {}; }
fnd::Dictionary EmvDeviceController::EmvReportUtility_getEmvReportDict(const std::string& /*tlvHex*/) const { return {}; }
std::string EmvDeviceController::getCurrencyCharacterHexString(int /*index*/) const { return {}; }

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

// ===== Library versions =====
fnd::Dictionary EmvDeviceController::getIntegratedApiVersion() const { return {}; }
fnd::Dictionary EmvDeviceController::getIntegratedApiBuildNumber() const { return {}; }

}  // namespace zenta
