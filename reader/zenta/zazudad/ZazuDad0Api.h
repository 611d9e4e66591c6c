#pragma once
// What the EMV device core needs of the legacy ZazuDad core: the operations it forwards to for ZazuDad
// readers with old firmware and the callbacks that core makes to its delegate (the EMV device core). Every
// delegate call has an empty default; a delegate overrides what it handles.
#include <memory>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/LegacyCoreApi.h"

namespace zenta {

class ZazuDad0ControllerDelegate {
public:
    virtual ~ZazuDad0ControllerDelegate() = default;
    virtual void onZazuDad0BatteryLow(int /*batteryStatus*/) {}
    virtual void onZazuDad0Error(int /*errorType*/, const std::string& /*errorMessage*/) {}
    virtual void onZazuDad0ReturnDeviceInfo(const fnd::Dictionary& /*deviceInfo*/) {}
    virtual void onZazuDad0WaitingForCard(int /*checkCardMode*/) {}
    virtual void onZazuDad0ReturnCheckCardResult(int /*result*/, const fnd::Dictionary& /*cardDataDict*/) {}
    virtual void onZazuDad0ReturnCancelCheckCardResult(bool /*isSuccess*/) {}
    virtual void onZazuDad0RequestDisplayText(int /*displayText*/) {}
    virtual void onZazuDad0RequestClearDisplay() {}
    virtual void onZazuDad0RequestSetAmount() {}
    virtual void onZazuDad0RequestConfirmAmount() {}
    virtual void onZazuDad0ReturnAmountConfirmResult(bool /*isConfirmed*/) {}
    virtual void onZazuDad0ReturnAmount(const fnd::Dictionary& /*amount*/) {}
    virtual void onZazuDad0RequestSelectApplication(const fnd::Array& /*applications*/) {}
    virtual void onZazuDad0RequestPinEntry() {}
    virtual void onZazuDad0ReturnPinEntryResult(int /*result*/, const std::string* /*epb*/, const std::string* /*ksn*/) {}
    virtual void onZazuDad0RequestFinalConfirm() {}
    virtual void onZazuDad0RequestCheckServerConnectivity() {}
    virtual void onZazuDad0RequestOnlineProcess(const std::string& /*tlv*/) {}
    virtual void onZazuDad0ReturnReversalData(const std::string& /*tlv*/) {}
    virtual void onZazuDad0ReturnBatchData(const std::string& /*tlv*/) {}
    virtual void onZazuDad0RequestVerifyID(const std::string& /*data*/) {}
    virtual void onZazuDad0ReturnTransactionResult(int /*result*/, const fnd::Dictionary& /*data*/) {}
    virtual void onZazuDad0Interrupted() {}
    virtual void onZazuDad0NoDeviceDetected() {}
    virtual void onZazuDad0DevicePlugged() {}
    virtual void onZazuDad0DeviceUnplugged() {}
    virtual void onZazuDad0ReturnPowerOnIccResult(bool /*isSuccess*/, const std::string& /*ksn*/,
                                                  const std::string& /*atr*/, int /*atrLength*/) {}
    virtual void onZazuDad0ReturnPowerOffIccResult(bool /*isSuccess*/) {}
    virtual void onZazuDad0ReturnApduResult(bool /*isSuccess*/, const std::string& /*apdu*/, int /*apduLength*/) {}
    virtual void onZazuDad0ReturnApduResultWithPkcs7Padding(bool /*isSuccess*/, const std::string& /*apdu*/) {}
    virtual void onZazuDad0ReturnTarvoExchangeApduResult(const std::string& /*response*/) {}
    virtual void onZazuDad0ReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& /*results*/) {}
    virtual void onZazuDad0ReturnEncryptDataResult(const std::string& /*data*/, const std::string& /*ksn*/) {}
    virtual void onZazuDad0ReturnEmvCardDataResult(const std::string& /*tlv*/) {}
    virtual void onZazuDad0ReturnReadTerminalSettingResult(int /*result*/, const std::string& /*tagValue*/) {}
    virtual void onZazuDad0ReturnUpdateTerminalSettingResult(int /*result*/) {}
    virtual void onZazuDad0ReturnCAPKList(const fnd::Array& /*capkList*/) {}
    virtual void onZazuDad0ReturnCAPKDetail(const std::shared_ptr<fnd::Object>& /*capk*/) {}
    virtual void onZazuDad0ReturnCAPKLocation(const std::string& /*location*/) {}
    virtual void onZazuDad0ReturnUpdateCAPKResult(bool /*isSuccess*/) {}
    virtual void onZazuDad0ReturnEmvReportList(const fnd::Dictionary& /*reports*/) {}
    virtual void onZazuDad0ReturnEmvReport(const std::string& /*report*/) {}
    virtual void onZazuDad0ReturnEnableInputAmountResult(bool /*isSuccess*/) {}
    virtual void onZazuDad0ReturnDisableInputAmountResult(bool /*isSuccess*/) {}
    virtual void onZazuDad0ReturnPhoneNumber(int /*result*/, const std::string& /*phoneNumber*/) {}
    // Already in callback-record form (kKey_Wrapper_BoolStatus1, kKey_Wrapper_DictData).
    virtual void onZazuDad0ReturnInjectSessionKeyResult(const fnd::Dictionary& /*record*/) {}
    virtual void onZazuDad0ReturnKeyExchangeResult(const fnd::Dictionary& /*record*/) {}
    virtual void onZazuDad0BTv2Connected() {}
    virtual void onZazuDad0BTv4DeviceListRefresh(const fnd::Array& /*devices*/) {}
    virtual void onZazuDad0BTv4Connected(const std::shared_ptr<fnd::Object>& /*peripheral*/) {}
    virtual void onZazuDad0BTv4Connected() {}
    virtual void onZazuDad0BTv4Disconnected() {}
    virtual void onZazuDad0BTv4ScanTimeout() {}
    virtual void onZazuDad0BTv4ConnectTimeout() {}
    virtual void onZazuDad0RequestEnableBluetoothInSettings() {}
    virtual void onZazuDad0ReturnOtaResult(const fnd::Value& /*data*/) {}
    virtual void onZazuDad0ReturnDebugMessage(const std::string& /*message*/) {}
    // The engine never sends the first.
    virtual void onZazuDad0ReturnAmount(const std::string& /*amount*/, const std::string& /*currencyCode*/) {}
    virtual void onZazuDad0RequestPrintData(int /*printDataNo*/, bool /*isReprint*/) {}
    virtual void onZazuDad0ReturnPrintResult(int /*result*/) {}
    virtual void onZazuDad0PrintDataEnd() {}
};

// The operations of ZazuDad0Controller that the EMV device core calls: those both legacy cores share
// (LegacyCoreApi) and these. Each starts the operation and returns at once; results come back through
// ZazuDad0ControllerDelegate.
class ZazuDad0Api : public LegacyCoreApi {
public:
    virtual ~ZazuDad0Api() = default;
    virtual void setDelegate(std::weak_ptr<ZazuDad0ControllerDelegate> delegate) = 0;
    // The Bluetooth generation (2 or 3) is not acted on.
    virtual void updateControllerDelegateSetting(int btGeneration) = 0;
    virtual void clearDeviceProductDict() = 0;
    // Forgets the command in flight, its resends and waits, and the amount kept for the reader.
    virtual void resetZazuDad0Controller() = 0;

    virtual void startEmvWithData(const fnd::Dictionary& input, const fnd::Dictionary& tlvDataDict) = 0;
    virtual bool setAmount(const std::string& amount, const std::string& cashbackAmount,
                           const std::string& currencyCode, int transactionType,
                           const fnd::Array& currencyCharacters) = 0;
    virtual void enableInputAmount(const fnd::Dictionary& input) = 0;
    virtual void enableInputAmount(const std::string& currencyCode, const fnd::Array& currencyCharacters) = 0;
    virtual void disableInputAmount() = 0;
    virtual void startPinEntry() = 0;
    virtual void injectSessionKey(const fnd::Dictionary& keyDict) = 0;

    virtual void startGetPhoneNumber() = 0;
    virtual void cancelGetPhoneNumber() = 0;
    virtual void sendPrintData(const fnd::Bytes& data) = 0;
    virtual void forceDisconnectBTv2_OldCmdFormat() = 0;
    virtual void zazuDad0Ota(const fnd::Value& otaData) = 0;
};

}  // namespace zenta
