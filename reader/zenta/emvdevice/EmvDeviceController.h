#pragma once
// The one shared core behind the ChipSwipe and ZazuDad public wrappers. Per command it decides which
// protocol engine serves the connected reader: its own TLV command protocol over the link engine, or a
// legacy core (ChipSwipe0 or ZazuDad0) for readers with old firmware. It identifies the reader with the
// init command 0x50 (parking the caller's command meanwhile), gates, splits and sends commands with their
// retries and time-outs, receives, validates and decodes replies, and reports every result to its
// delegate as a callback record ("PS_" members) and a typed call, on the main thread.
//
//   auto core = zenta::EmvDeviceController::sharedController();
//   core->setDelegate(wrapper);
//   core->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 30}});   // later: PS_onReturnCheckCardResult:
//
// Threads: public commands on the main thread; sends on the engine's "sendAndDecodeThread"; the response
// timer on "timerThread"; replies on the thread where the engine validated them. The scratch record
// guards itself; the controller state is atomic.
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/media/Bitmap.h"
#include "reader/zenta/emvcommon/CAPK.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"
#include "reader/zenta/emvdevice/EmvDeviceControllerDelegate.h"
#include "reader/zenta/emvdevice/EmvDevice_BluetoothController.h"
#include "reader/zenta/emvdevice/EmvDevice_CmdTempData.h"
#include "reader/zenta/emvdevice/EmvDevice_CommModeController.h"
#include "reader/zenta/emvdevice/EmvDevice_EngineApi.h"
#include "reader/zenta/emvdevice/EmvDevice_FormatProtocol.h"
#include "reader/zenta/engine/GA_BTScanAndConnectionDelegate.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "reader/zenta/padswiper/ChipSwipe0Api.h"
#include "reader/zenta/zazudad/ZazuDad0Api.h"
#include "reader/zenta/zazudad/ZazuDadHost.h"

namespace zenta {

enum EmvDeviceControllerState : int {
    EmvDeviceControllerState_CommLinkUninitialized = 0,
    EmvDeviceControllerState_Idle = 1,
    EmvDeviceControllerState_WaitingForResponse = 2,
    EmvDeviceControllerState_Printing = 3,
};

// Which engine serves the connected reader.
enum ApiCoreFormat : int {
    ApiCoreFormat_ChipSwipe0 = 1,
    ApiCoreFormat_ZazuDad0 = 3,
    ApiCoreFormat_TlvCommandFormat = 10,
};

class EmvDeviceController : public fnd::Object,
                            public GA_GenericAudioControllerDelegate,
                            public GA_Delegate::OnEvent,
                            public GA_Delegate::OnAudioStateChange,
                            public GA_Delegate::OnDataReceivedDict,
                            public GA_Delegate::OnDevicePlugged,
                            public GA_Delegate::OnDeviceUnplugged,
                            public GA_Delegate::OnBTv2RawDataSent,
                            public GA_Delegate::OnBTv2RawDataReceived,
                            public GA_BTv4Delegate::OnDeviceConnected,
                            public GA_BTv4Delegate::OnScanTimeout,
                            public GA_BTv4Delegate::OnError,
                            public GA_BTv4Delegate::OnDeviceDisconnectedWithDict,
                            public GA_BTv4Delegate::OnPeripheralRetrievedByUUID,
                            public GA_BTv4Delegate::OnReceivedRSSI,
                            public GA_BTv4Delegate::OnDeviceListRefreshWithDict,
                            public GA_BTv4Delegate::OnDeviceListRefresh,
                            public GA_BTv2Delegate::OnDeviceConnected,
                            public GA_BTv2Delegate::OnError,
                            public ChipSwipe0ControllerDelegate,
                            public ChipSwipe0Host,
                            public ZazuDad0ControllerDelegate,
                            public ZazuDadHost,
                            public EmvDevice_BluetoothControllerDelegate,
                            public EmvDevice_CommModeControllerDelegate {
public:
    // The wait for the PIN typed on the reader's keypad, which ends with the reader's own PIN wait.
    static constexpr const char* kKeypadPinWait = "DeviceCmd_RequestPinEntry_0x0212";
    // The PIN entry's result "timed out" (the reader's status 2).
    static constexpr int kPinEntryTimedOut = 177;
    // The wait for a readable message after a damaged one, as long as a command's wait with its resends.
    static constexpr const char* kDamagedReplyWait = "DamagedReply";
    static constexpr double kDamagedReplyWaitSeconds = 8.0;

    static std::shared_ptr<EmvDeviceController> sharedController();
    // The selectors that may be replayed after the init command or queued on the engine's threads by
    // name, registered with fnd::Registry.
    static void registerClass();
    ~EmvDeviceController() override;

    // The legacy cores that serve readers with old firmware (installed by whoever builds them).
    void setChipSwipe0Controller(std::shared_ptr<ChipSwipe0Api> controller);
    void setZazuDad0Controller(std::shared_ptr<ZazuDad0Api> controller);
    // Installs the shared ChipSwipe0 and ZazuDad0 cores over the process-wide link engine where none is set
    // yet; the wrappers call it when they take the core.
    void installLegacyCores();
    std::shared_ptr<ChipSwipe0Api> chipSwipe0Controller() const;
    std::shared_ptr<ZazuDad0Api> zazuDad0Controller() const;

    // ===== Life cycle, state, versions (EmvDeviceController.cpp) =====
    void setDelegate(std::weak_ptr<EmvDeviceControllerDelegate> delegate);
    std::shared_ptr<EmvDeviceControllerDelegate> delegate() const;
    bool detectDeviceChange() const { return detectDeviceChange_.load(); }
    void setDetectDeviceChange(bool detect) { detectDeviceChange_.store(detect); }
    void initAllObject();
    void updateClientSetting();
    std::string getApiVersion() const { return "0.0.3"; }
    std::string getApiBuildNumber() const;
    fnd::Dictionary getIntegratedApiVersion() const;
    fnd::Dictionary getIntegratedApiBuildNumber() const;
    int getEmvDeviceState() const { return objEmvDeviceControllerState_.load(); }
    int getEmvDeviceControllerState() const { return objEmvDeviceControllerState_.load(); }
    void updateControllerState(int state) override;
    void resetEmvDeviceControllerState();
    static std::string getControllerStateString(int state);
    void setStateChangeDebugLogEnabled(bool enabled);
    void resetEmvDeviceController() { resetEmvDeviceController(true); }
    void resetEmvDeviceController(bool isSwitchBack) override;
    void ResetTimerAndResetTempData();
    void ResetTimerAndResetTempData_WithoutCancelPerformSelector();
    void resetSessionTokenData();
    void cancelAllCallbackSelector();
    void stopEmvDevice();
    void releaseEmvDeviceController();
    void releaseAudioResource();
    void resetAfterAudioPluggedAndUnplugged();
    void forceDisconnectBT();
    void forceDisconnectBT_Internal();
    void testStateWithTimer() {}
    fnd::Dictionary decodeTlv(const std::string& tlv) const;
    std::string encrypt_TDES(const std::string& dataHex, const std::string& keyHex, bool isCBC) const;
    std::string decrypt_TDES(const std::string& dataHex, const std::string& keyHex, bool isCBC) const;
    std::string encrypt_AES(const std::string& dataHex, const std::string& keyHex, bool isCBC) const;
    std::string decrypt_AES(const std::string& dataHex, const std::string& keyHex, bool isCBC) const;

    // Background stop of the audio link.
    void WillResignActiveNotification();
    void WillEnterForegroundNotification();
    void addObserver_WillEnterForegroundNotification();
    void removeObserver_WillEnterForegroundNotification();
    void performSelector_stopAudioAfterPressedHome();
    void stopAudioAfterPressedHome();
    void stopAudioAfterPressedHome_WithoutBackgroundError() override;
    void stopAudioAutomaticallyInBackground();

    // Command flow.
    void handleSendHugeData();
    void handleWaitingForResultCmd();
    // The wait that ran out: what it was armed for (startNewTimer's triggerFrom), empty when unknown.
    void handleTimeout(const std::string& expiredWait = {});
    void awaitReplyAfterDamagedFrame();
    // Sends the parked cancel, if any, on the main thread once the current reply has been handled.
    void sendParkedCancelLater();
    void sendParkedCommandLater();
    // A new read's amount for the older ZazuDad core, asked while the cancel of the last read's amount is parked or
    // still awaits the reader's answer, is parked behind that cancel (YES): sent now, it would reach the reader before
    // the cancel, which would then withdraw it, and the cardholder's answer to the old amount would be taken for it.
    // Let go while the cancel is still parked, it parks again, so it goes only once the reader has answered the cancel.
    bool parkAmountBehindLegacyCancel(const fnd::Dictionary& amount);
    bool isWaiting0x50Result() const;
    void addCommandHistory_Sent(const std::string& name);
    void addCommandHistory_Received(const std::string& name);

    // ===== Command gate and sender (EmvDeviceController_Gate.cpp, EmvDeviceController_Send.cpp) =====
    // NO after a report, or after parking the command while the reader is unknown (the init command goes
    // first); YES when the command may go now.
    bool isAllowToSendCommand(const std::string& cmdName, const std::string& functionName,
                              const fnd::Dictionary& functionInputDict);
    void genericSendBlockCommand(int blockIndex);
    void GenerateNewCommandAndStartNewTimer();
    void GenerateCommand(bool isResend, bool isDecreaseSendTryLeft, bool isStartNewTimer);
    void GenerateCommandInSubThread();
    void GenerateCommandInSubThreadWithDelay();

    // ===== Product rules, enum conversion, dictionary readers, firmware update (EmvDeviceController_Product.cpp) =====
    int getApiCoreFormat() const;
    bool isUnknownProduct() const;
    bool isZazuDad() const;
    int getDefaultValueByProductID_pinEntryKeySource() const;
    void setCallbackType(const fnd::Value& type);
    int getApiCallbackFormat() const { return 1; }
    int convertGlobalEmvEnumToEmvDeviceEnum(const fnd::Dictionary& record, std::string_view keyName) const;
    int getDictData_GlobalEmvEnum(const fnd::Dictionary& record, std::string_view keyName) const;
    std::string getDictData_StringData(const fnd::Dictionary& record, std::string_view keyName) const;
    fnd::Value getDictData_NSNumberBoolValue(const fnd::Dictionary& record) const;
    bool getDictData_BoolValue(const fnd::Dictionary& record) const;
    fnd::Value getDictData_NSNumberIntValue(const fnd::Dictionary& record, std::string_view keyName) const;
    int getDictData_IntValue(const fnd::Dictionary& record, std::string_view keyName) const;
    fnd::Dictionary getDictData_DictData(const fnd::Dictionary& record) const;
    fnd::Array getDictData_ArrayData(const fnd::Dictionary& record) const;
    std::shared_ptr<fnd::Object> getDictData_NSObject(const fnd::Dictionary& record) const;
    fnd::Value genericEmvDeviceFunction(const fnd::Dictionary& input);
    std::shared_ptr<fnd::Object> getOTAController() const;
    void setOTAController(std::shared_ptr<fnd::Object> controller);
    void sendOTACommand(const fnd::Dictionary& otaDict);
    void OTA_Generic_Internal(const fnd::Dictionary& otaDict);
    void onZazuDad0ReturnOtaResult(const fnd::Value& data) override;
    fnd::Value isConnectedBTv2Device() const;
    fnd::Value isConnectedBTv4Device() const;
    void BluetoothTesting_Internal(const fnd::Dictionary&) {}
    std::string getCommandNameByCommandID(std::string_view commandID) const;
    // The command record's defaults: the plain keys written, received and block data emptied; every
    // "kKey_" entry is kept.
    void resetAllCommandDataDict();

    // ===== Communication mode (EmvDeviceController_Mode.cpp) =====
    fnd::Value getCurrentCommMode() const;
    void onCommModeControllerReturnError(int errorType, const std::string& errorMessage) override;

    // ===== Receive path and start-up detection =====
    void onDataReceived(const fnd::Dictionary& result) override;
    fnd::Dictionary validateChannelData(const fnd::Bytes& channelData);
    void TriggerCallback_onDetectedLargeTlvData(const fnd::Bytes& wholeReceivedData, int currentBlockIndex);
    std::string getCommandIdBeforeReceivedAllBlocks(const fnd::Bytes& data) const;
    std::string getFirstTagIdBeforeReceivedAllBlocks(const fnd::Bytes& data) const;
    void init0x50();
    void init0x50(bool isCheck, const std::string& callFrom);
    void continuePreviousCommandAfterInit(const std::string& callFrom);
    void setLogChannelCommand(bool isLog);
    std::string getCurrentTimeString() const;

    // ===== Reply decoder =====
    void decodeTlvCommandFormat(const fnd::Dictionary& input);
    // Decodes one message (decodeTlvCommandFormat notes the wait it armed).
    void decodeMessage(const fnd::Dictionary& input);
    bool isLastTransactionCommand(const fnd::Dictionary& tlv) const;
    bool getBoolTagValue_DF35_DE(const std::string& value) const;
    int getPrinterStatus_DF52(const std::string& value) const;
    std::string getStringTagValue_DF822D_InvalidInputErrorStatus(const std::string& value) const;
    std::string getStringTagValue_DF822D_InvalidInputErrorStatus(const std::string& value,
                                                                 const std::optional<std::string>& additionalInfoTagValue) const;
    std::string batteryVoltageToPercentage(const std::string& voltage) const;
    // Reply handlers of decodeTlvCommandFormat, each named after the reply it decodes: tlv is the reply's
    // TLV dictionary (tag to hex value), data its TLV bytes.
    void DeviceCmd_RequestClearDisplay_0x0006(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_GenericCancel_0x0011(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceAck_EnableCheckCardModeAck_0x0101(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_DeviceRequestCard_0x023E(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_ReturnCheckCardResult_0x0102(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_RequestDisplayText_0x0008(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_RequestSetAmount_0x0240(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceAck_SetAmount_0x0207(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceAck_EnableAmountMode_0x0203(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_ReturnAmountResult_0x0204(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_ReturnAmountConfirmResult_0x0208(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_RequestTerminalTime_0x0110(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_RequestSelectApplication_0x020A(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_RequestPinEntry_0x0212(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceAck_StartPinEntry_0x0105(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_ReturnPinEntryResult_0x0106(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_ReturnPinEntryResult_0x0210(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_RequestVerifyID_0x0232(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_RequestFinalConfirm_0x0228(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_LargeEmvData_0x0248(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_ReturnTransactionResult_0x0226(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    // Device, data, key, printing and maintenance replies.
    void DeviceResult_GetDeviceInfo_0x0001(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_GetKsn_0x0239(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_GetEmvCardData_0x0230(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_GetEmvCardBalance_0x0276(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_GetEmvTransactionLog_0x027A(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_GetEmvLoadLog_0x027E(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_GetPhoneNumber_0x023C(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_APDU_PowerOnIcc_0x0251(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_APDU_PowerOffIcc_0x0253(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_APDU_ExchangeCommand_0x0255(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_NFC_PowerOnNfc_0x0261(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_NFC_PowerOffNfc_0x0263(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_NFC_ExchangeCommand_0x0265(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_tarvoExchangeApdu_0x0235(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_EncryptPin_0x0237(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_EncryptData_0x0112(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_InjectKey_0x0037(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_KeyExchange_0x0035(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_InjectSessionKey_0x0307(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_InjectMasterKey_SetTSK_0x0C33(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_InjectMasterKey_SetTKEK_0x0C37(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_InjectMasterKey_SetTCMACK_0x0C3B(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_ReadTerminalSetting_0x0271(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_UpdateTerminalSetting_0x0273(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceAck_HostRequestEnableBluetooth_0x0033(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceAck_StartPrintMode_0x0109(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_DeviceRequestPrintData_0x010A(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_PrintResult_0x010C(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceCmd_PrintDataEnd_0x0118(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_CAPK_getCAPKList_0x0281(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_CAPK_getCAPKDetail_0x0283(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_CAPK_findCAPKLocation_0x0285(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_CAPK_updateCAPK_0x0287(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_CAPK_getEmvReportList_0x0289(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_CAPK_getEmvReport_0x028B(const fnd::Dictionary& tlv, const fnd::Bytes& data);
    void DeviceResult_OTA_GenericCmd_0x0301(const fnd::Dictionary& tlv, const fnd::Bytes& data);

    // ===== Response timer, resends and acknowledgements =====
    void startNewTimer(double timeout, int resendCount, bool isSendNackAfterTimeout, const std::string& triggerFrom);
    // Arms again, from now, the wait for the reader's next message that the message last read armed, if any.
    void rearmWaitOfLastMessage();
    void Timer_StartTimerWithMaxResendCount();
    void Timer_CheckAndNotifyTimeout();
    bool Timer_isTimeout();
    void Timer_StopTimer();
    void stopTimerInAllThread();
    void restartAudioAfterTimeout();
    void startGA_GenericAudioController();
    void generateChannelAck(int channelStatus, int currentBlockIndex, int maxBlockIndex, const std::string& triggerFrom);
    void generateResponseAck(const std::string& hostAckName);

    // ===== Callback dispatch to the wrappers =====
    void TriggerCallback_onEmvDeviceGenericCallback(const fnd::Dictionary& record);
    void PS_onBatteryLow(fnd::Dictionary record);
    void PS_onError(fnd::Dictionary record);
    void PS_onReturnDeviceHere(fnd::Dictionary record);
    void PS_onReturnDeviceInfo(fnd::Dictionary record);
    void PS_onReturnKsn(fnd::Dictionary record);
    void PS_onWaitingForCard(fnd::Dictionary record);
    void PS_onReturnMagStripeCardNumber(fnd::Dictionary record);
    void PS_onReturnCheckCardResult(fnd::Dictionary record);
    void PS_onReturnCancelCheckCardResult(fnd::Dictionary record);
    void PS_onRequestDisplayText(fnd::Dictionary record);
    void PS_onRequestClearDisplay(fnd::Dictionary record);
    void PS_onRequestTerminalTime(fnd::Dictionary record);
    void PS_onRequestSetAmount(fnd::Dictionary record);
    void PS_onRequestConfirmAmount(fnd::Dictionary record);
    void PS_onReturnAmountConfirmResult(fnd::Dictionary record);
    void PS_onReturnAmount(fnd::Dictionary record);
    void PS_onReturnEnableInputAmountResult(fnd::Dictionary record);
    void PS_onReturnDisableInputAmountResult(fnd::Dictionary record);
    void PS_onRequestSelectApplication(fnd::Dictionary record);
    void PS_onRequestPinEntry(fnd::Dictionary record);
    void PS_onReturnPinEntryResult(fnd::Dictionary record);
    void PS_onRequestFinalConfirm(fnd::Dictionary record);
    void PS_onRequestVerifyID(fnd::Dictionary record);
    void PS_onRequestCheckServerConnectivity(fnd::Dictionary record);
    void PS_onRequestOnlineProcess(fnd::Dictionary record);
    void PS_onReturnReversalData(fnd::Dictionary record);
    void PS_onReturnBatchData(fnd::Dictionary record);
    void PS_onOnlineProcessDataDetected(fnd::Dictionary record);
    void PS_onBatchDataDetected(fnd::Dictionary record);
    void PS_onReversalDataDetected(fnd::Dictionary record);
    void PS_onReturnTransactionResult(fnd::Dictionary record);
    void PS_onAudioInterrupted(fnd::Dictionary record);
    void PS_onAudioNoDeviceDetected(fnd::Dictionary record);
    void PS_onAudioPlugged(fnd::Dictionary record);
    void PS_onAudioUnplugged(fnd::Dictionary record);
    void PS_onBTv2DeviceListRefresh(fnd::Dictionary record);
    void PS_onBTv2Connected(fnd::Dictionary record);
    void PS_onBTv2Disconnected(fnd::Dictionary record);
    void PS_onBTv2ScanTimeout(fnd::Dictionary record);
    void PS_onBTv4DeviceListRefresh(fnd::Dictionary record);
    void PS_onBTv4Connected(fnd::Dictionary record);
    void PS_onBTv4Disconnected(fnd::Dictionary record, bool isReset, const std::string& callFrom);
    void PS_onBTv4ScanTimeout(fnd::Dictionary record);
    void PS_onBTv4ConnectTimeout(fnd::Dictionary record);
    void PS_onRequestEnableBluetoothInSettings(fnd::Dictionary record);
    void PS_onReturnPowerOnIccResult(fnd::Dictionary record);
    void PS_onReturnPowerOffIccResult(fnd::Dictionary record);
    void PS_onReturnApduResult(fnd::Dictionary record);
    void PS_onReturnTarvoExchangeApduResult(fnd::Dictionary record);
    void PS_onReturnTarvoBatchExchangeApduResult(fnd::Dictionary record);
    void PS_onReturnEncryptPinResult(fnd::Dictionary record);
    void PS_onReturnEncryptDataResult(fnd::Dictionary record);
    void PS_onReturnPowerOnNfcResult(fnd::Dictionary record);
    void PS_onReturnPowerOffNfcResult(fnd::Dictionary record);
    void PS_onReturnNfcDataResult(fnd::Dictionary record);
    void PS_onReturnNfcFelicaDataResult(fnd::Dictionary record);
    void PS_onReturnEmvCardDataResult(fnd::Dictionary record);
    void PS_onReturnEmvCardNumber(fnd::Dictionary record);
    void PS_onReturnEmvCardBalance(fnd::Dictionary record);
    void PS_onReturnEmvTransactionLog(fnd::Dictionary record);
    void PS_onReturnEmvLoadLog(fnd::Dictionary record);
    void PS_onReturnReadTerminalSettingResult(fnd::Dictionary record);
    void PS_onReturnUpdateTerminalSettingResult(fnd::Dictionary record);
    void PS_onRequestPrintData(fnd::Dictionary record);
    void PS_onReturnPrintResult(fnd::Dictionary record);
    void PS_onWaitingReprintOrPrintNext(fnd::Dictionary record);
    void PS_onPrintDataEnd(fnd::Dictionary record);
    void PS_onPrintDataCancelled(fnd::Dictionary record);
    void PS_onReturnPhoneNumber(fnd::Dictionary record);
    void PS_onReturnInjectSessionKeyResult(fnd::Dictionary record);
    void PS_onReturnInjectMasterKeyResult(fnd::Dictionary record);
    void PS_onReturnKeyExchangeResult(fnd::Dictionary record);
    void PS_onReturnCAPKList(fnd::Dictionary record);
    void PS_onReturnCAPKDetail(fnd::Dictionary record);
    void PS_onReturnCAPKLocation(fnd::Dictionary record);
    void PS_onReturnUpdateCAPKResult(fnd::Dictionary record);
    void PS_onReturnEmvReportList(fnd::Dictionary record);
    void PS_onReturnEmvReport(fnd::Dictionary record);
    void PS_onReturnEnableBluetoothByAudioResult(fnd::Dictionary record);
    void PS_onReturnDisableBluetoothByAudioResult(fnd::Dictionary record);

    // ===== Public commands: amount =====
    bool isAmountValid(const fnd::Dictionary& amount);
    bool validateNumberForSetAmount(const std::string& number, int currencyCode);
    std::string appendLeadingZeroForSetAmount(double amount, int currencyCode);
    fnd::Bytes getAmountCommandData(const fnd::Dictionary& amount);
    fnd::Bytes getCommandPart_CurrencyCode(const std::string& currencyCode);
    fnd::Bytes getCommandPart_NumOfDecimalPlace(const std::string& currencyCode);
    std::optional<fnd::Bytes> getCommandPart_CurrencyCharacter(const fnd::Array& currencyCharacters);
    bool setAmount(const fnd::Dictionary& amount);
    void cancelSetAmount();
    void enableInputAmount(const fnd::Dictionary& input);
    void enableInputAmount(const std::string& currencyCode, const fnd::Array& currencyCharacters);
    void enableInputAmount_Internal(const fnd::Dictionary& input);
    void disableInputAmount();

    // ===== Public commands: EMV transaction =====
    void checkCard(const fnd::Dictionary& input);
    void checkCard_Internal(const fnd::Dictionary& input);
    void getMagStripeCardNumber();
    void cancelCheckCard();
    void startEmv(const fnd::Dictionary& input);
    void startEmvWithData(const fnd::Dictionary& input);
    void startEmv_Internal(const fnd::Dictionary& input);
    void sendTerminalTime(const std::string& terminalTime);
    void sendTerminalTime_Internal(const fnd::Dictionary& input);
    void selectApplication(int index);
    void selectApplication_Internal(const fnd::Dictionary& input);
    void cancelSelectApplication();
    void startPinEntry();
    void startPinEntry(const fnd::Dictionary& input);
    void startPinEntry_Internal(const fnd::Dictionary& input);
    void sendPinEntryResult(const std::string& pin);
    void sendPinEntryResult_Internal(const fnd::Dictionary& input);
    void cancelPinEntry();
    void bypassPinEntry();
    void sendFinalConfirmResult(bool isConfirmed);
    void sendFinalConfirmResult_Internal(const fnd::Dictionary& input);
    void sendServerConnectivity(bool isConnected);
    void sendServerConnectivity_Internal(const fnd::Dictionary& input);
    void sendOnlineProcessResult(const std::string& tlv);
    void sendOnlineProcessResult_Internal(const fnd::Dictionary& input);
    void sendVerifyIDResult(bool isVerified);
    void sendVerifyIDResult_Internal(const fnd::Dictionary& input);

    // ===== Public commands: device information, keys and settings =====
    void getDeviceInfo();
    void isDeviceHere();
    void getDeviceInfo_Internal();
    void isDeviceHere2();
    void getKsn();
    void getEmvCardData(const fnd::Dictionary& input);
    void getEmvCardNumber(const fnd::Dictionary& input);
    void getEmvCardData_Internal(const fnd::Dictionary& input);
    void getEmvCardBalance(const fnd::Dictionary& input);
    void getEmvCardBalance_Internal(const fnd::Dictionary& input);
    void getEmvTransactionLog(const fnd::Dictionary& input);
    void getEmvTransactionLog_Internal(const fnd::Dictionary& input);
    void getEmvLoadLog(const fnd::Dictionary& input);
    void getEmvLoadLog_Internal(const fnd::Dictionary& input);
    void encryptPin(const fnd::Dictionary& input);
    void encryptPin(const std::string& pin, const std::string& pan);
    void encryptPin_Internal(const fnd::Dictionary& input);
    void encryptDataWithSettings(const fnd::Dictionary& settings);
    void encryptDataWithSettings_Internal(const fnd::Dictionary& input);
    void injectSessionKey(const fnd::Dictionary& input);
    void injectSessionKey_Internal(const fnd::Dictionary& input);
    void injectMasterKey(const fnd::Dictionary& input);
    void injectMasterKey_Internal(const fnd::Dictionary& input);
    void injectMasterKey_SetTSK_Internal(const fnd::Dictionary& input);
    void injectMasterKey_SetTKEK_Internal(const fnd::Dictionary&) {}
    void injectMasterKey_SetTCMACK_Internal(const fnd::Dictionary&) {}
    void injectMasterKey_InjectKeybundle_Internal(const fnd::Dictionary&) {}
    void initSession(const fnd::Dictionary& input);
    void keyExchange(const fnd::Dictionary& input);
    void keyExchange_Internal(const fnd::Dictionary& input);
    void verifySessionToken();
    void readTerminalSetting(const std::string& tags);
    void readTerminalSetting_Internal(const fnd::Dictionary& input);
    void updateTerminalSetting(const std::string& tlv);
    void updateTerminalSetting_Internal(const fnd::Dictionary& input);

    // ===== Public commands: chip card, contactless, pass-through APDUs =====
    void powerOnIcc();
    void powerOffIcc();
    void sendApdu(const fnd::Dictionary& input);
    void powerOnNfc(const std::string& pollingData);
    void powerOnNfc_Internal(const fnd::Dictionary& input);
    void powerOffNfc();
    void nfcDataExchange(const std::string& data, int dataLength);
    void nfcDataExchange_Internal(const fnd::Dictionary& input);
    void readFelicaCardData(const std::string& data);
    void readFelicaCardData_Internal(const fnd::Dictionary& input);
    void tarvoExchangeApdu(const std::string& apdu);
    void tarvoExchangeApdu_Internal(const fnd::Dictionary& input);
    void tarvoBatchExchangeApdu(const fnd::Dictionary& batch);
    void sendOneTarvoBatchApduCommand(const std::string& cmdName);
    std::string tarvoGetIccData(const std::string& tlv);

    // ===== Public commands: phone number and printing =====
    void startGetPhoneNumber();
    void cancelGetPhoneNumber();
    void startPrinting(int numOfReceipts, int printNextDataTimeout);
    void startPrinting_Internal(const fnd::Dictionary& input);
    void sendPrintData(const fnd::Bytes& data);
    void sendPrintData_Internal(const fnd::Dictionary& input);
    void cancelPrint() {}
    std::string getBarcodeCommand(const fnd::Dictionary& barcode);
    std::string getImageCommand(const media::Bitmap& image);
    std::string getImageCommand(const media::Bitmap& image, int threshold);
    std::string getUnicodeCommand(const std::string& text);
    bool isPrintingMode() const;
    bool isValidPrintModeCommand(const std::string& cmdName) const;
    void clearPrintModeDict();
    void startPrintModeTimeoutTimer();

    // ===== Public commands: CAPK and EMV reports =====
    void getCAPKList();
    void getCAPKList_Internal(const fnd::Dictionary& input);
    void getCAPKDetail(const fnd::Dictionary& input);  // {"location"}
    void getCAPKDetail_Internal(const fnd::Dictionary& input);
    void findCAPKLocation(const fnd::Dictionary& input);  // {"rid", "index"}
    void findCAPKLocation_Internal(const fnd::Dictionary& input);
    void updateCAPK(const std::shared_ptr<CAPK>& capk);
    void updateCAPK_Internal(const fnd::Dictionary& input);  // {"objCAPK"}
    void getEmvReportList();
    void getEmvReportList_Internal(const fnd::Dictionary& input);
    void getEmvReport(const std::string& applicationIndex);
    void getEmvReport_Internal(const fnd::Dictionary& input);  // {"applicationIndex"}

    // ===== TLV, device-information, CAPK and glyph utilities =====
    std::string getTagIdByTagName(const std::string& tagName) const;
    std::string getTagNameByTagID(const std::string& tagID) const;
    fnd::Dictionary getTlvDictWithKeyName(const fnd::Dictionary& tlvByTagId) const;
    // TLV item bytes; nothing for a value that is neither text nor bytes.
    std::optional<fnd::Bytes> getTlvData(const std::string& tagID, const fnd::Value& value) const;
    fnd::Dictionary Utility_getDeviceInfoDict(const fnd::Dictionary& tlv) const;
    fnd::Dictionary getEncryptionMethodDict(const std::string& bits) const;
    std::string getEncryptionMethodTlv(const fnd::Dictionary& encryptionMethod) const;
    fnd::Array CAPKUtility_getCAPKListArray(const std::string& tlvHex) const;
    std::shared_ptr<CAPK> CAPKUtility_getCAPKListDetailObject(const std::string& tlvHex) const;
    std::string CAPKUtility_findCAPKLocationString(const std::string& tlvHex) const;
    fnd::Dictionary EmvReportUtility_getEmvReportDict(const std::string& tlvHex) const;
    std::string getCurrencyCharacterHexString(int index) const;
    void checkPaperSignatureRequired(const std::string&) const {}
    void printDebugMessage(const std::string&) const {}

    // ===== Link glue: audio, events, Bluetooth pass-throughs =====
    bool startAudio();
    void stopAudio() override;
    void enableRestoreVolumeInBackground(bool enable);
    bool isDevicePresent();
    bool isAllowMicrophoneUsage();
    bool isIosVersionLargerOrEqual(const std::string& version) const;
    std::string getPeripheralUUID(const std::shared_ptr<fnd::Object>& peripheral);
    void enableBluetoothByAudio();
    void disableBluetoothByAudio();
    void enableBluetoothByAudio_Internal(const fnd::Dictionary& input);
    void sendStartUpCommand();
    void scanBTv2(const std::vector<std::string>& deviceNames, const std::vector<std::string>& protocols, int scanTimeout);
    void stopScanBTv2();
    void stopScanBTv2(bool isCheckMode);
    void connectBTv2(const std::shared_ptr<fnd::Object>& accessory);
    void disconnectBTv2();
    void scanBTv4(const std::vector<std::string>& deviceNames);
    void scanBTv4(const std::vector<std::string>& deviceNames, int scanTimeout);
    void stopScanBTv4();
    void stopScanBTv4(bool isCheckMode);
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral);
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout);
    void connectBTv4withUUID(const fnd::Value& uuid, int connectTimeout);
    void disconnectBTv4();
    void disconnectBTv4AndResetState(const std::string& callFrom);
    void performSelector_disconnectBTv4AndResetState();
    // Engine events.
    void onEvent(int event) override;
    void onAudioStateChange(int state) override;
    void onDevicePlugged() override;
    void onDeviceUnplugged() override;
    void onBTv2RawDataSent(const fnd::Bytes& data) override;
    void onBTv2RawDataReceived(const fnd::Bytes& data) override;
    void onBTv2DeviceListRefresh(const fnd::Array& devices, const fnd::Array& foundDevices);
    void onBTv2DeviceConnected() override;
    void onBTv2DeviceDisconnected();
    void onBTv2ScanTimeout();
    void onBTv2Error(int error) override;
    void onBTv4DeviceListRefreshWithDict(const fnd::Dictionary& dict) override;
    void onBTv4DeviceListRefresh(const dev::BlePeripheralPtr& connected,
                                 const std::vector<dev::BlePeripheralPtr>& foundDevices,
                                 const std::vector<int>& rssi) override;
    void onBTv4PeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& peripherals) override;
    void onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& dict) override;
    void onBTv4Error(int error) override;
    void onBTv4ReceivedRSSI(int rssi) override;
    void onBTv4WillRestoreState(const fnd::Dictionary& dict);
    void onBTv4DeviceConnected() override;
    void onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& peripherals, const std::vector<int>& rssi) override;
    // Bluetooth controller events.
    void onBTControllerBTv2DeviceListRefresh(const fnd::Array& devices) override;
    void onBTControllerBTv2Connected() override;
    void onBTControllerBTv2Disconnected() override;
    void onBTControllerBTv2ScanTimeout() override;
    void onBTControllerBTv4DeviceListRefresh(const fnd::Array& peripherals) override;
    void onBTControllerBTv4Connected() override;
    void onBTControllerBTv4Disconnected() override;
    void onBTControllerBTv4ScanTimeout() override;
    void onBTControllerBTv4ConnectTimeout() override;
    void onBTControllerRequestEnableBluetoothInSettings() override;
    void onBTControllerReturnError(int errorType, const std::string& errorMessage) override;
    void onBTControllerRequestPrintDebugLog(const std::string& text) override;

    // ===== Legacy-core bridge =====
    void switchToChipSwipe0();
    void switchToEmvDevice();
    void switchToZazuDad0_BTv2();
    void switchToZazuDad0_BTv4();
    void forceStopOtaController();
    int convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(int value) const;
    void setCommMode(int mode) override;
    int commMode() const override { return commModeController()->objCommunicationMode(); }
    // ChipSwipe0 callbacks.
    void onChipSwipe0BatteryLow(int batteryStatus) override;
    void onChipSwipe0Error(int errorType, const std::string& errorMessage) override;
    void onChipSwipe0ReturnDeviceInfo(const fnd::Dictionary& deviceInfo) override;
    void onChipSwipe0DeviceHere(bool isHere) override;
    void onChipSwipe0ReturnKsn(const fnd::Dictionary& ksnDict) override;
    void onChipSwipe0WaitingForCard() override;
    void onChipSwipe0ReturnCheckCardResult(int result, const fnd::Dictionary& cardDataDict) override;
    void onChipSwipe0ReturnCancelCheckCardResult(bool isSuccess) override;
    void onChipSwipe0RequestDisplayText(int displayText) override;
    void onChipSwipe0RequestClearDisplay() override;
    void onChipSwipe0RequestTerminalTime() override;
    void onChipSwipe0RequestSetAmount() override;
    void onChipSwipe0RequestSelectApplication(const fnd::Array& applications) override;
    void onChipSwipe0RequestPinEntry() override;
    void onChipSwipe0RequestFinalConfirm() override;
    void onChipSwipe0RequestCheckServerConnectivity() override;
    void onChipSwipe0RequestOnlineProcess(const std::string& tlv) override;
    void onChipSwipe0ReturnReversalData(const std::string& tlv) override;
    void onChipSwipe0ReturnBatchData(const std::string& tlv) override;
    void onChipSwipe0RequestVerifyID(const std::string& data) override;
    void onChipSwipe0ReturnTransactionResult(int result, const fnd::Dictionary& data) override;
    void onChipSwipe0Interrupted() override;
    void onChipSwipe0NoDeviceDetected() override;
    void onChipSwipe0DevicePlugged() override;
    void onChipSwipe0DeviceUnplugged() override;
    void onChipSwipe0ReturnPowerOnIccResult(bool isSuccess, const std::string& ksn, const std::string& atr,
                                            int atrLength) override;
    void onChipSwipe0ReturnPowerOffIccResult(bool isSuccess) override;
    void onChipSwipe0ReturnApduResult(bool isSuccess, const std::string& apdu, int apduLength) override;
    void onChipSwipe0ReturnApduResultWithPkcs7Padding(bool isSuccess, const std::string& apdu) override;
    void onChipSwipe0ReturnTarvoExchangeApduResult(const std::string& response) override;
    void onChipSwipe0ReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& results) override;
    void onChipSwipe0ReturnEncryptPinResult(const std::string& epb, const std::string& ksn) override;
    void onChipSwipe0ReturnEncryptDataResult(const std::string& data, const std::string& ksn) override;
    void onChipSwipe0ReturnPowerOnNfcResult(bool isSuccess, const std::string& response, int responseLength) override;
    void onChipSwipe0ReturnPowerOffNfcResult(bool isSuccess) override;
    void onChipSwipe0ReturnNfcDataResult(int result, const std::string& data, int dataLength) override;
    void onChipSwipe0ReturnFelicaCardDataResult(int result, const std::string& data) override;
    void onChipSwipe0ReturnEmvCardDataResult(const std::string& tlv) override;
    void onChipSwipe0ReturnEmvCardNumber(const std::string& cardNumber) override;
    void onChipSwipe0ReturnReadTerminalSettingResult(int result, const std::string& tagValue) override;
    void onChipSwipe0ReturnUpdateTerminalSettingResult(int result) override;
    void onChipSwipe0ReturnCAPKList(const fnd::Array& capkList) override;
    void onChipSwipe0ReturnCAPKDetail(const std::shared_ptr<fnd::Object>& capk) override;
    void onChipSwipe0ReturnCAPKLocation(const std::string& location) override;
    void onChipSwipe0ReturnUpdateCAPKResult(bool isSuccess) override;
    void onChipSwipe0ReturnEmvReportList(const fnd::Dictionary& reports) override;
    void onChipSwipe0ReturnEmvReport(const std::string& report) override;
    void onChipSwipe0ReturnDebugMessage(const std::string& message) override;
    // ZazuDad0 callbacks.
    void onZazuDad0BatteryLow(int batteryStatus) override;
    void onZazuDad0Error(int errorType, const std::string& errorMessage) override;
    void onZazuDad0ReturnDeviceInfo(const fnd::Dictionary& deviceInfo) override;
    void onZazuDad0WaitingForCard(int checkCardMode) override;
    void onZazuDad0ReturnCheckCardResult(int result, const fnd::Dictionary& cardDataDict) override;
    void onZazuDad0ReturnCancelCheckCardResult(bool isSuccess) override;
    void onZazuDad0RequestDisplayText(int displayText) override;
    void onZazuDad0RequestClearDisplay() override;
    void onZazuDad0RequestSetAmount() override;
    void onZazuDad0RequestConfirmAmount() override;
    void onZazuDad0ReturnAmountConfirmResult(bool isConfirmed) override;
    void onZazuDad0ReturnAmount(const fnd::Dictionary& amount) override;
    void onZazuDad0RequestSelectApplication(const fnd::Array& applications) override;
    void onZazuDad0RequestPinEntry() override;
    void onZazuDad0ReturnPinEntryResult(int result, const std::string* epb, const std::string* ksn) override;
    void onZazuDad0RequestFinalConfirm() override;
    void onZazuDad0RequestCheckServerConnectivity() override;
    void onZazuDad0RequestOnlineProcess(const std::string& tlv) override;
    void onZazuDad0ReturnReversalData(const std::string& tlv) override;
    void onZazuDad0ReturnBatchData(const std::string& tlv) override;
    void onZazuDad0RequestVerifyID(const std::string& data) override;
    void onZazuDad0ReturnTransactionResult(int result, const fnd::Dictionary& data) override;
    void onZazuDad0Interrupted() override;
    void onZazuDad0NoDeviceDetected() override;
    void onZazuDad0DevicePlugged() override;
    void onZazuDad0DeviceUnplugged() override;
    void onZazuDad0ReturnPowerOnIccResult(bool isSuccess, const std::string& ksn, const std::string& atr,
                                          int atrLength) override;
    void onZazuDad0ReturnPowerOffIccResult(bool isSuccess) override;
    void onZazuDad0ReturnApduResult(bool isSuccess, const std::string& apdu, int apduLength) override;
    void onZazuDad0ReturnApduResultWithPkcs7Padding(bool isSuccess, const std::string& apdu) override;
    void onZazuDad0ReturnTarvoExchangeApduResult(const std::string& response) override;
    void onZazuDad0ReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& results) override;
    void onZazuDad0ReturnEncryptDataResult(const std::string& data, const std::string& ksn) override;
    void onZazuDad0ReturnEmvCardDataResult(const std::string& tlv) override;
    void onZazuDad0ReturnReadTerminalSettingResult(int result, const std::string& tagValue) override;
    void onZazuDad0ReturnUpdateTerminalSettingResult(int result) override;
    void onZazuDad0ReturnCAPKList(const fnd::Array& capkList) override;
    void onZazuDad0ReturnCAPKDetail(const std::shared_ptr<fnd::Object>& capk) override;
    void onZazuDad0ReturnCAPKLocation(const std::string& location) override;
    void onZazuDad0ReturnUpdateCAPKResult(bool isSuccess) override;
    void onZazuDad0ReturnEmvReportList(const fnd::Dictionary& reports) override;
    void onZazuDad0ReturnEmvReport(const std::string& report) override;
    void onZazuDad0ReturnEnableInputAmountResult(bool isSuccess) override;
    void onZazuDad0ReturnDisableInputAmountResult(bool isSuccess) override;
    void onZazuDad0ReturnPhoneNumber(int result, const std::string& phoneNumber) override;
    void onZazuDad0ReturnInjectSessionKeyResult(const fnd::Dictionary& record) override;
    void onZazuDad0ReturnKeyExchangeResult(const fnd::Dictionary& record) override;
    void onZazuDad0RequestPrintData(int printDataNo, bool isReprint) override;
    void onZazuDad0ReturnPrintResult(int result) override;
    void onZazuDad0PrintDataEnd() override;
    void onZazuDad0BTv2Connected() override;
    void onZazuDad0BTv4DeviceListRefresh(const fnd::Array& devices) override;
    void onZazuDad0BTv4Connected(const std::shared_ptr<fnd::Object>& peripheral) override;
    void onZazuDad0BTv4Connected() override;
    void onZazuDad0BTv4Disconnected() override;
    void onZazuDad0BTv4ScanTimeout() override;
    void onZazuDad0BTv4ConnectTimeout() override;
    void onZazuDad0RequestEnableBluetoothInSettings() override;
    void onZazuDad0ReturnDebugMessage(const std::string& message) override;

    // --- Inspection (tests, diagnostics) ---
    static std::shared_ptr<EmvDevice_CmdTempData> cmdTempData() { return EmvDevice_CmdTempData::sharedInstance(); }
    static std::shared_ptr<EmvDevice_EngineApi> engine() { return EmvDevice_EngineApi::shared(); }
    static std::shared_ptr<EmvDevice_CommModeController> commModeController() {
        return EmvDevice_CommModeController::sharedController();
    }

protected:
    void init() override;

private:
    // Reports an error record through PS_onError.
    void reportError(int enumValue, std::string_view message);
    // Fills the command record with the table's id, the name and the payload, and hands it to the block
    // sender.
    void sendTlvCommand(const std::string& cmdName, fnd::Bytes payload);
    // Balance or log query: error 56 on the legacy cores; the log list emptied first for a log.
    void sendCardRecordQuery(const std::string& cmdName, const std::string& functionName, const fnd::Dictionary& input,
                             bool isLog);
    // A CAPK or report command: the TLV bytes to the legacy core's operation, or sent on the own protocol.
    void routeCapkCommand(const std::string& cmdName, fnd::Bytes tlv,
                          const std::function<void(ChipSwipe0Api&, const fnd::Bytes&)>& chipSwipe0,
                          const std::function<void(ZazuDad0Api&, const fnd::Bytes&)>& zazuDad0);
    // The generic cancel 0x8010 naming the command being cancelled (DF59 = its id).
    void sendGenericCancel(const std::string& cancelledCmdName);
    // A transaction or load log record collected; the whole log reported at the empty record.
    void collectEmvLogRecord(const std::string& replyName, const fnd::Dictionary& tlv, bool isLoadLog);
    // One master-key step answered: the next step when done, else the failure reported.
    void masterKeyStepDone(const fnd::Bytes& data, void (EmvDeviceController::*next)(const fnd::Dictionary&),
                           const char* failure);
    // The audio output frequency for the command in the record.
    int outputFrequencyForCommand(const std::string& cmdName) const;
    // Sends left and seconds per send for the command in the record (the send table).
    void applySendTable(const std::string& cmdName, const fnd::Dictionary& record, int& sendTryLeft,
                        double& timeout) const;
    void sendOnTransport(const std::string& cmdName, fnd::Dictionary record);
    bool isDelegateSet() const;

    std::atomic<bool> detectDeviceChange_{false};
    std::atomic<int> objEmvDeviceControllerState_{EmvDeviceControllerState_CommLinkUninitialized};
    // A frame is queued for the link and not yet out: the core is as busy as when it waits for the reply,
    // though the state says so only once the frame has gone.
    std::atomic<bool> isWritingCommand_{false};
    // A response timer is armed and has neither run out nor been stopped (its record stays after either).
    std::atomic<bool> timerRunning_{false};
    mutable fnd::Mutex lock_;
    std::weak_ptr<EmvDeviceControllerDelegate> delegate_;  // under lock_
    std::shared_ptr<ChipSwipe0Api> chipSwipe0_;            // under lock_
    std::shared_ptr<ZazuDad0Api> zazuDad0_;                // under lock_
    bool observersAdded_ = false;                          // main thread only
    // A cancel asked while the command it ends still awaited the reader's acknowledgement (its public name);
    // it goes once the reader has answered. Under lock_.
    std::string parkedCancel_;
    // A wait for the reader's next message, without resends, as startNewTimer armed it.
    struct ReplyWait {
        double timeout = 0;
        std::string triggerFrom;
    };
    // The waits armed so far, counted, and the last of them (none when it had resends); the one the message last
    // read armed (none when it armed none), which a resent copy of that message, stopping it on arrival, arms again.
    // Under lock_.
    uint64_t armedCount_ = 0;
    std::optional<ReplyWait> lastReplyWait_;
    std::optional<ReplyWait> waitOfLastMessage_;
    // A command asked while the reader's answer to a cancel was still awaited (its selector and input); it goes
    // once the reader has answered. Under lock_.
    std::string parkedCommand_;
    fnd::Dictionary parkedCommandInput_;
    // A cancel went to an older reader through its legacy core, whose answer the core still awaits: the core is
    // idle again once it has come.
    std::atomic<bool> legacyCancelOut_{false};
    // That cancel is the older ZazuDad core's cancel of the amount shown.
    std::atomic<bool> legacyAmountCancelOut_{false};
};

}  // namespace zenta
