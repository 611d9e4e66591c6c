#pragma once
// What the EMV device core reports to its client. The public wrappers implement only
// onEmvDeviceGenericCallback, which receives every result as a callback record; the typed calls serve any
// other client. Every call has an empty default and is made on the main thread.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace zenta {

class EmvDeviceControllerDelegate {
public:
    virtual ~EmvDeviceControllerDelegate() = default;

    virtual void onEmvDeviceGenericCallback(const fnd::Dictionary& /*record*/) {}

    virtual void onEmvDeviceBatteryLow(int /*batteryStatus*/) {}
    virtual void onEmvDeviceError(int /*errorType*/, const std::string& /*errorMessage*/) {}
    virtual void onEmvDeviceDeviceHere(bool /*isHere*/) {}
    virtual void onEmvDeviceReturnDeviceInfo(const fnd::Dictionary& /*deviceInfo*/) {}
    virtual void onEmvDeviceReturnKsn(const fnd::Dictionary& /*ksn*/) {}
    virtual void onEmvDeviceWaitingForCard() {}
    virtual void onEmvDeviceWaitingForCard(int /*checkCardMode*/) {}
    virtual void onEmvDeviceReturnMagStripeCardNumber(int /*result*/, const std::string& /*cardNumber*/) {}
    virtual void onEmvDeviceReturnCheckCardResult(int /*result*/, const fnd::Dictionary& /*cardDataDict*/) {}
    virtual void onEmvDeviceReturnCancelCheckCardResult(bool /*isSuccess*/) {}
    virtual void onEmvDeviceRequestDisplayText(int /*displayText*/) {}
    virtual void onEmvDeviceRequestClearDisplay() {}
    virtual void onEmvDeviceRequestTerminalTime() {}
    virtual void onEmvDeviceRequestSetAmount() {}
    virtual void onEmvDeviceRequestConfirmAmount() {}
    virtual void onEmvDeviceReturnAmountConfirmResult(bool /*isConfirmed*/) {}
    virtual void onEmvDeviceReturnAmount(const std::string& /*amount*/, const std::string& /*currencyCode*/) {}
    virtual void onEmvDeviceReturnAmount(const fnd::Dictionary& /*amount*/) {}
    virtual void onEmvDeviceReturnEnableInputAmountResult(bool /*isSuccess*/) {}
    virtual void onEmvDeviceReturnDisableInputAmountResult(bool /*isSuccess*/) {}
    virtual void onEmvDeviceRequestSelectApplication(const fnd::Array& /*applications*/) {}
    virtual void onEmvDeviceRequestPinEntry(int /*pinEntrySource*/) {}
    virtual void onEmvDeviceReturnPinEntryResult(int /*result*/, const fnd::Dictionary& /*data*/) {}
    virtual void onEmvDeviceReturnPinEntryResult(int /*result*/, const std::string& /*epb*/, const std::string& /*ksn*/) {}
    virtual void onEmvDeviceReturnStartPinEntryResult(const fnd::Dictionary& /*data*/) {}
    virtual void onEmvDeviceRequestFinalConfirm() {}
    virtual void onEmvDeviceRequestVerifyID(const std::string& /*data*/) {}
    virtual void onEmvDeviceRequestCheckServerConnectivity() {}
    virtual void onEmvDeviceRequestOnlineProcess(const std::string& /*tlv*/) {}
    virtual void onEmvDeviceReturnReversalData(const std::string& /*tlv*/) {}
    virtual void onEmvDeviceReturnBatchData(const std::string& /*tlv*/) {}
    virtual void onEmvDeviceOnlineProcessDataDetected() {}
    virtual void onEmvDeviceBatchDataDetected() {}
    virtual void onEmvDeviceReversalDataDetected() {}
    virtual void onEmvDeviceReturnTransactionResult(int /*result*/, const fnd::Dictionary& /*data*/) {}
    virtual void onEmvDeviceAudioInterrupted() {}
    virtual void onEmvDeviceNoDeviceDetected() {}
    virtual void onEmvDeviceDevicePlugged() {}
    virtual void onEmvDeviceDeviceUnplugged() {}
    virtual void onEmvDeviceSessionInitialized() {}
    virtual void onEmvDeviceSessionFailedToStart() {}
    virtual void onEmvDeviceBTv2DeviceListRefresh(const fnd::Array& /*devices*/) {}
    virtual void onEmvDeviceBTv2Connected() {}
    virtual void onEmvDeviceBTv2Connected(const std::shared_ptr<fnd::Object>& /*accessory*/) {}
    virtual void onEmvDeviceBTv2Disconnected() {}
    virtual void onEmvDeviceBTv2ScanTimeout() {}
    virtual void onEmvDeviceBTv4DeviceListRefresh(const fnd::Array& /*peripherals*/) {}
    virtual void onEmvDeviceBTv4Connected() {}
    virtual void onEmvDeviceBTv4Connected(const std::shared_ptr<fnd::Object>& /*peripheral*/) {}
    virtual void onEmvDeviceBTv4Disconnected() {}
    virtual void onEmvDeviceBTv4ScanTimeout() {}
    virtual void onEmvDeviceBTv4ConnectTimeout() {}
    virtual void onEmvDeviceRequestEnableBluetoothInSettings() {}
    virtual void onEmvDeviceReturnPowerOnIccResult(bool /*isSuccess*/) {}
    virtual void onEmvDeviceReturnPowerOffIccResult(bool /*isSuccess*/) {}
    virtual void onEmvDeviceReturnApduResult(bool /*isSuccess*/) {}
    virtual void onEmvDeviceReturnTarvoExchangeApduResult(const std::string& /*response*/) {}
    virtual void onEmvDeviceReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& /*results*/) {}
    virtual void onEmvDeviceReturnEncryptPinResult(const fnd::Dictionary& /*data*/) {}
    virtual void onEmvDeviceReturnEncryptPinResult(const std::string& /*epb*/, const std::string& /*ksn*/) {}
    virtual void onEmvDeviceReturnEncryptDataResult(const fnd::Dictionary& /*data*/) {}
    virtual void onEmvDeviceReturnPowerOnNfcResult(bool /*isSuccess*/, const std::string& /*response*/,
                                                   int /*responseLength*/) {}
    virtual void onEmvDeviceReturnPowerOffNfcResult(bool /*isSuccess*/) {}
    virtual void onEmvDeviceReturnNfcDataResult(int /*result*/, const std::string& /*data*/, int /*dataLength*/) {}
    virtual void onEmvDeviceReturnFelicaCardDataResult(int /*result*/, const std::string& /*data*/) {}
    virtual void onEmvDeviceReturnEmvCardDataResult(const std::string& /*tlv*/) {}
    virtual void onEmvDeviceReturnEmvCardNumber(const std::string& /*cardNumber*/) {}
    virtual void onEmvDeviceReturnEmvCardBalance(const std::string& /*balance*/) {}
    virtual void onEmvDeviceReturnEmvTransactionLog(const fnd::Array& /*log*/) {}
    virtual void onEmvDeviceReturnEmvLoadLog(const fnd::Array& /*log*/) {}
    virtual void onEmvDeviceReturnReadTerminalSettingResult(int /*result*/, const std::string& /*tagValue*/) {}
    virtual void onEmvDeviceReturnUpdateTerminalSettingResult(int /*result*/) {}
    virtual void onEmvDeviceRequestPrintData(int /*printDataNo*/, bool /*isReprint*/) {}
    virtual void onEmvDeviceReturnPrintResult(int /*result*/) {}
    virtual void onEmvDeviceWaitingReprintOrPrintNext() {}
    virtual void onEmvDevicePrintDataEnd() {}
    virtual void onEmvDevicePrintDataCancelled() {}
    virtual void onEmvDeviceReturnPhoneNumber(int /*result*/, const std::string& /*phoneNumber*/) {}
    virtual void onEmvDeviceReturnInjectSessionKeyResult(bool /*isSuccess*/, const fnd::Dictionary& /*data*/) {}
    virtual void onEmvDeviceReturnKeyExchangeResult(const fnd::Dictionary& /*data*/) {}
    virtual void onEmvDeviceReturnCAPKList(const fnd::Array& /*capkList*/) {}
    virtual void onEmvDeviceReturnCAPKDetail(const std::shared_ptr<fnd::Object>& /*capk*/) {}
    virtual void onEmvDeviceReturnCAPKLocation(const std::string& /*location*/) {}
    virtual void onEmvDeviceReturnUpdateCAPKResult(bool /*isSuccess*/) {}
    virtual void onEmvDeviceReturnEmvReportList(const fnd::Dictionary& /*reports*/) {}
    virtual void onEmvDeviceReturnEmvReport(const std::string& /*report*/) {}
    virtual void onEmvDeviceReturnEnableBluetoothByAudioResult(bool /*isSuccess*/) {}
    virtual void onEmvDeviceReturnDisableBluetoothByAudioResult(bool /*isSuccess*/) {}
    virtual void onEmvDeviceReturnOtaResult(const fnd::Dictionary& /*data*/) {}
    virtual void onEmvDeviceReturnDebugMessage(const std::string& /*message*/) {}
};

// The firmware-update controller that the application may hand in (setOTAController); the core calls it
// only through this capability, found by dynamic_cast, so an object without it receives nothing.
class EmvDevice_OTAControllerCapability {
public:
    virtual ~EmvDevice_OTAControllerCapability() = default;
    virtual void receiveOTAResponse(const fnd::Dictionary& response) = 0;
    virtual void forceStop() = 0;
};

}  // namespace zenta
