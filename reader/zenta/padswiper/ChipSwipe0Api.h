#pragma once
// What the EMV device core and the legacy ChipSwipe core need of each other, so that neither module
// includes the other: the operations of ChipSwipe0Controller that the core forwards to for readers with
// old firmware, the callbacks it makes to its delegate (the core), and the calls it makes into the core.
// Every delegate call has an empty default; a delegate overrides what it handles.
#include <memory>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/LegacyCoreApi.h"

namespace zenta {

class ChipSwipe0Host;

class ChipSwipe0ControllerDelegate {
public:
    virtual ~ChipSwipe0ControllerDelegate() = default;
    virtual void onChipSwipe0BatteryLow(int /*batteryStatus*/) {}
    virtual void onChipSwipe0Error(int /*errorType*/, const std::string& /*errorMessage*/) {}
    virtual void onChipSwipe0ReturnDeviceInfo(const fnd::Dictionary& /*deviceInfo*/) {}
    virtual void onChipSwipe0DeviceHere(bool /*isHere*/) {}
    virtual void onChipSwipe0ReturnKsn(const fnd::Dictionary& /*ksnDict*/) {}
    virtual void onChipSwipe0WaitingForCard() {}
    virtual void onChipSwipe0ReturnCheckCardResult(int /*result*/, const fnd::Dictionary& /*cardDataDict*/) {}
    virtual void onChipSwipe0ReturnCancelCheckCardResult(bool /*isSuccess*/) {}
    virtual void onChipSwipe0RequestDisplayText(int /*displayText*/) {}
    virtual void onChipSwipe0RequestClearDisplay() {}
    virtual void onChipSwipe0RequestTerminalTime() {}
    virtual void onChipSwipe0RequestSetAmount() {}
    virtual void onChipSwipe0RequestSelectApplication(const fnd::Array& /*applications*/) {}
    virtual void onChipSwipe0RequestPinEntry() {}
    virtual void onChipSwipe0RequestFinalConfirm() {}
    virtual void onChipSwipe0RequestCheckServerConnectivity() {}
    virtual void onChipSwipe0RequestOnlineProcess(const std::string& /*tlv*/) {}
    virtual void onChipSwipe0ReturnReversalData(const std::string& /*tlv*/) {}
    virtual void onChipSwipe0ReturnBatchData(const std::string& /*tlv*/) {}
    virtual void onChipSwipe0RequestVerifyID(const std::string& /*data*/) {}
    virtual void onChipSwipe0ReturnTransactionResult(int /*result*/, const fnd::Dictionary& /*data*/) {}
    virtual void onChipSwipe0Interrupted() {}
    virtual void onChipSwipe0NoDeviceDetected() {}
    virtual void onChipSwipe0DevicePlugged() {}
    virtual void onChipSwipe0DeviceUnplugged() {}
    virtual void onChipSwipe0ReturnPowerOnIccResult(bool /*isSuccess*/, const std::string& /*ksn*/,
                                                    const std::string& /*atr*/, int /*atrLength*/) {}
    virtual void onChipSwipe0ReturnPowerOffIccResult(bool /*isSuccess*/) {}
    virtual void onChipSwipe0ReturnApduResult(bool /*isSuccess*/, const std::string& /*apdu*/, int /*apduLength*/) {}
    virtual void onChipSwipe0ReturnApduResultWithPkcs7Padding(bool /*isSuccess*/, const std::string& /*apdu*/) {}
    virtual void onChipSwipe0ReturnTarvoExchangeApduResult(const std::string& /*response*/) {}
    virtual void onChipSwipe0ReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& /*results*/) {}
    virtual void onChipSwipe0ReturnEncryptPinResult(const std::string& /*epb*/, const std::string& /*ksn*/) {}
    virtual void onChipSwipe0ReturnEncryptDataResult(const std::string& /*data*/, const std::string& /*ksn*/) {}
    virtual void onChipSwipe0ReturnPowerOnNfcResult(bool /*isSuccess*/, const std::string& /*response*/,
                                                    int /*responseLength*/) {}
    virtual void onChipSwipe0ReturnPowerOffNfcResult(bool /*isSuccess*/) {}
    virtual void onChipSwipe0ReturnNfcDataResult(int /*result*/, const std::string& /*data*/, int /*dataLength*/) {}
    virtual void onChipSwipe0ReturnFelicaCardDataResult(int /*result*/, const std::string& /*data*/) {}
    virtual void onChipSwipe0ReturnEmvCardDataResult(const std::string& /*tlv*/) {}
    virtual void onChipSwipe0ReturnEmvCardNumber(const std::string& /*cardNumber*/) {}
    virtual void onChipSwipe0ReturnReadTerminalSettingResult(int /*result*/, const std::string& /*tagValue*/) {}
    virtual void onChipSwipe0ReturnUpdateTerminalSettingResult(int /*result*/) {}
    virtual void onChipSwipe0ReturnCAPKList(const fnd::Array& /*capkList*/) {}
    virtual void onChipSwipe0ReturnCAPKDetail(const std::shared_ptr<fnd::Object>& /*capk*/) {}
    virtual void onChipSwipe0ReturnCAPKLocation(const std::string& /*location*/) {}
    virtual void onChipSwipe0ReturnUpdateCAPKResult(bool /*isSuccess*/) {}
    virtual void onChipSwipe0ReturnEmvReportList(const fnd::Dictionary& /*reports*/) {}
    virtual void onChipSwipe0ReturnEmvReport(const std::string& /*report*/) {}
    virtual void onChipSwipe0ReturnDebugMessage(const std::string& /*message*/) {}
    // Declared by the protocol; the core does not report them.
    virtual void onChipSwipe0PowerDown() {}
    virtual void onChipSwipe0ReturnTransactionLog(const std::string& /*log*/) {}
    virtual void onChipSwipe0RequestAdviceProcess(const std::string& /*tlv*/) {}
    virtual void onChipSwipe0RequestReferProcess(const std::string& /*pan*/) {}
};

// The operations of ChipSwipe0Controller that the EMV device core calls: those both legacy cores share
// (LegacyCoreApi) and these. Each starts the operation on a reader with old firmware and returns at once;
// results come back through ChipSwipe0ControllerDelegate.
class ChipSwipe0Api : public LegacyCoreApi {
public:
    virtual ~ChipSwipe0Api() = default;
    // The core whose state and reset the legacy core drives.
    virtual void setHost(std::weak_ptr<ChipSwipe0Host> /*host*/) {}
    virtual void setDelegate(std::weak_ptr<ChipSwipe0ControllerDelegate> delegate) = 0;
    virtual void updateControllerDelegateSetting() = 0;
    // Gives up the command on its way to the reader and the wait for its answer (the host stopped the link).
    virtual void ResetTimerAndResetTempData() {}

    virtual void startEmv(int emvOption) = 0;
    virtual void startEmvWithData(const fnd::Dictionary& input) = 0;
    // "transactionType" already mapped to 89 + t.
    virtual bool setAmount(const fnd::Dictionary& amount) = 0;
    virtual void sendTerminalTime(const std::string& terminalTime) = 0;
    virtual void sendPinEntryResult(const std::string& pin) = 0;

    virtual void isDeviceHere() = 0;
    virtual void getKsn() = 0;
    virtual void getEmvCardNumber() = 0;
    virtual void encryptPin(const std::string& pin, const std::string& pan) = 0;

    virtual void powerOnNfc(const std::string& pollingData) = 0;
    virtual void powerOffNfc() = 0;
    virtual void nfcDataExchange(const std::string& data, int dataLength) = 0;
    virtual void readFelicaCardData(const std::string& data) = 0;
    virtual void tarvoExchangeApdu(const std::string& apdu) = 0;
    virtual void tarvoBatchExchangeApdu(const fnd::Dictionary& batch) = 0;
};

// The calls ChipSwipe0Controller makes into the EMV device core, which implements them.
class ChipSwipe0Host {
public:
    virtual ~ChipSwipe0Host() = default;
    virtual void updateControllerState(int state) = 0;
    virtual void resetEmvDeviceController(bool isSwitchBack) = 0;
    virtual void stopAudioAfterPressedHome_WithoutBackgroundError() = 0;
    // Stops the audio link through the core.
    virtual void stopAudio() {}
};

}  // namespace zenta
