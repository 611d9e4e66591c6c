#pragma once
// The protocol engine for audio-jack ChipSwipe readers with older firmware. The EMV device core switches
// to it (setHost, setDelegate, updateControllerDelegateSetting) and forwards its calls here; each call
// becomes a one-byte command sent through the link engine under client code 4 on its "sendAndDecodeThread",
// timed with resends on its "timerThread", and every reader message is acknowledged with F1 [id, 00],
// screened, joined from pieces and dispatched there. Reports reach the delegate on the main queue.
//
//   auto engine = zenta::ChipSwipe0Controller::sharedController();
//   engine->setHost(core);  engine->setDelegate(core);  engine->updateControllerDelegateSetting();
//   engine->getDeviceInfo();   // later: onChipSwipe0ReturnDeviceInfo({"firmwareVersion": "8.4.A.02", ...})
//
// The scratch record is shared by the caller's thread, the two worker threads and the main queue under one
// lock; every report carries the values it had when it was queued. Delayed calls are cancelled on the loop
// that owns them, and every timer callback carries the generation it was armed in.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "reader/zenta/padswiper/ChipSwipe0Api.h"
#include "reader/zenta/padswiper/ChipSwipe0_CmdTempData.h"
#include "reader/zenta/padswiper/ChipSwipe0_FormatProtocol.h"
#include "reader/zenta/padswiper/ChipSwipe0_LinkEngine.h"

namespace zenta {

class ChipSwipe0Controller : public fnd::Object,
                             public ChipSwipe0Api,
                             public GA_GenericAudioControllerDelegate,
                             public GA_Delegate::OnEvent,
                             public GA_Delegate::OnAudioStateChange,
                             public GA_Delegate::OnDataReceivedResendByte,
                             public GA_Delegate::OnDevicePlugged,
                             public GA_Delegate::OnDeviceUnplugged {
public:
    static constexpr int kClientCode = 4;
    // Over the shared GA_GenericAudioController.
    static std::shared_ptr<ChipSwipe0Controller> sharedController();
    // Over any link (tests).
    static std::shared_ptr<ChipSwipe0Controller> create(std::shared_ptr<ChipSwipe0_LinkEngine> link);
    explicit ChipSwipe0Controller(std::shared_ptr<ChipSwipe0_LinkEngine> link);
    ~ChipSwipe0Controller() override;

    // ===== Life cycle, delegate, background =====
    void setHost(std::weak_ptr<ChipSwipe0Host> host) override;
    void setDelegate(std::weak_ptr<ChipSwipe0ControllerDelegate> delegate) override;
    std::shared_ptr<ChipSwipe0ControllerDelegate> delegate() const;
    bool detectDeviceChange() const { return detectDeviceChange_.load(); }
    void setDetectDeviceChange(bool detect) { detectDeviceChange_.store(detect); }
    bool isReleasedAudioResource() const { return isReleasedAudioResource_.load(); }
    bool isUsingGetEmvCardNumber() const { return isUsingGetEmvCardNumber_.load(); }
    void initAllObject();
    void releaseAudioResource();
    void releaseChipSwipe0Controller();
    void startGA_GenericAudioController();
    void stopGA_GenericAudioController();
    void WillResignActiveNotification();
    void WillEnterForegroundNotification();
    void performSelector_stopAudioAfterPressedHome(double seconds);
    void stopAudioAfterPressedHome();
    void stopAudioAfterPressedHome_WithoutBackgroundError();
    static bool isTriggerBackgroundTimeoutError(uint8_t cmdID);
    void ResetTimerAndResetTempData();
    void ResetTimerAndResetTempData_WithoutCancelPerformSelector();
    void resetChipSwipe0Controller();
    static std::string getControllerStateString(int state);
    bool isDevicePresent();
    bool isAllowMicrophoneUsage();
    void handleResetUnifiedDeviceInfoDict_Audio();
    static double getDelayByReceivedFrequency(double frequency, int delayCode);
    void testStateWithTimer() {}

    // ===== Link engine callbacks =====
    void onEvent(int event) override;
    void onAudioStateChange(int state) override;
    void onDataReceived(uint8_t cmdID, const fnd::Bytes& data, uint8_t cResendByte) override;
    void onDevicePlugged() override;
    void onDeviceUnplugged() override;

    // ===== Command table and scratch record =====
    static std::optional<uint8_t> getCmdIdByCmdName(std::string_view name) {
        return ChipSwipe0_FormatProtocol::getCmdIdByCmdName(name);
    }
    static std::string getCmdNameByCmdID(uint8_t id) { return ChipSwipe0_FormatProtocol::getCmdNameByCmdID(id); }
    // A copy of the scratch record, and a change made under its lock (the change must not call out).
    ChipSwipe0_CmdTempData cmdTempData() const;
    void updateCmdTempData(const std::function<void(ChipSwipe0_CmdTempData&)>& change);

    // ===== Sending, waiting and resending =====
    bool isPassedCheckingBeforeSendCommand(const std::string& cmdName);
    void updateAudioSetting();
    void updateControllerDelegateSetting() override;
    // The builder's writing and sending steps: name, id and payload into the record, then the first send.
    void sendCommandUsingTempData(const std::string& cmdName, uint8_t cmdID, fnd::Bytes payload);
    void GenerateCommandUsingTempDataWithIsResendStatus(bool isResend);
    void GenerateCommandUsingTempDataWithDelay_NewThread();
    void GenerateCommandUsingTempDataWithDelay_isResend_NewThread();
    void GenerateCommandUsingTempDataWithDelay();
    void GenerateCommandUsingTempDataWithDelay_isResend();
    void handleWaitingForResultCmd();
    void Timer_StartTimerWithMaxResendCount();
    void Timer_CheckAndNotifyTimeout(uint64_t generation);
    bool Timer_isTimeout();
    void Timer_StopTimer();
    void stopTimerInAllThread();
    void cancelAllCallbackSelector();
    void restartAudioAfterTimeout();
    void handleTimeout();
    void GenerateAckWithDelay_NewThread();
    void GenerateAckWithDelay();
    void completeGeneratingAck();
    bool isWaitingResultCmdAndReceivedAck() const;
    bool isReceivedDuplicatedCmd(const std::string& cmdName) const;
    bool isAlreadyStartEMV() const;
    static bool isCmdSeparatedIntoPieces(std::string_view cmdName);
    void performSelector_onWaitingForCard();
    static size_t countOccurencesOfString(std::string_view text, std::string_view search);

    // ===== Delayed reports, conversions, command format =====
    void performSelector_onDeviceHere();
    void performSelector_onReturnKsn();
    void performSelector_onReturnDeviceInfo();
    void performSelector_onRequestSetAmount();
    void performSelector_onRequestTerminalTime();
    void performSelector_onRequestPinEntry();
    void performSelector_onRequestCheckServerConnectivity();
    void performSelector_onRequestFinalConfirm();
    static std::string batteryVoltageToPercentage(const std::string& voltage);
    static std::string appendLeadingZeroForSetAmount(double amount, int currencyCode);
    bool isCheckedDeviceCommandFormat(const std::string& cmdName);
    void getNewDeviceInfo();
    void sendCommandAfterCheckedDeviceCommandFormat();
    bool isSupportNewCommandFormat() const;
    bool isReceivedNewCommandFormat() const;
    void setCommandFormat(int format);
    void appendAdditionalDataByte(fnd::Bytes& data, uint8_t mappingByte, const std::string& cmdName) const;
    bool isCurrCmdSendByNewCommandFormat() const;
    void printDebugMessage(const std::string&) const {}

    // ===== Replies =====
    // Decodes one validated frame; runs on "sendAndDecodeThread".
    void ChipSwipe0DecodeCommandData(uint8_t cmdID, const fnd::Bytes& data, uint8_t cResendByte);

    // ===== Commands =====
    void getDeviceInfo() override;
    void isDeviceHere() override;
    void getKsn() override;
    // Commands of the card, EMV, key, NFC, APDU and CAPK families: this core does not send them; a call is
    // dropped without a report.
    void checkCard(const fnd::Dictionary&) override {}
    void cancelCheckCard() override {}
    void startEmv(int) override {}
    void startEmvWithData(const fnd::Dictionary&) override {}
    bool setAmount(const fnd::Dictionary&) override { return false; }
    void cancelSetAmount() override {}
    void sendTerminalTime(const std::string&) override {}
    void selectApplication(int) override {}
    void cancelSelectApplication() override {}
    void sendPinEntryResult(const std::string&) override {}
    void cancelPinEntry() override {}
    void bypassPinEntry() override {}
    void sendFinalConfirmResult(bool) override {}
    void sendServerConnectivity(bool) override {}
    void sendOnlineProcessResult(const std::string&) override {}
    void sendVerifyIDResult(bool) override {}
    void getEmvCardData() override {}
    void getEmvCardNumber() override {}
    void encryptPin(const std::string&, const std::string&) override {}
    void encryptData(const std::string&) override {}
    void readTerminalSetting(const std::string&) override {}
    void updateTerminalSetting(const std::string&) override {}
    void powerOnIcc() override {}
    void powerOffIcc() override {}
    void sendApdu(const std::string&, int) override {}
    void sendApduWithPkcs7Padding(const std::string&) override {}
    void powerOnNfc(const std::string&) override {}
    void powerOffNfc() override {}
    void nfcDataExchange(const std::string&, int) override {}
    void readFelicaCardData(const std::string&) override {}
    void tarvoExchangeApdu(const std::string&) override {}
    void tarvoBatchExchangeApdu(const fnd::Dictionary&) override {}
    void getCAPKList() override {}
    void getCAPKDetail(const fnd::Bytes&) override {}
    void findCAPKLocation(const fnd::Bytes&) override {}
    void updateCAPK(const fnd::Bytes&) override {}
    void getEmvReportList() override {}
    void getEmvReport(const fnd::Bytes&) override {}

    // ===== Transaction, chip, contactless, settings and CAPK replies: delayed reports =====
    void performSelector_onReturnCheckCardResult();
    void performSelector_onRequestSelectApplication();
    void performSelector_onRequestOnlineProcess();
    void performSelector_onRequestVerifyID();
    void performSelector_onReturnTransactionResult();
    void performSelector_onReturnEncryptDataResult();

    ChipSwipe0_LinkEngine& link() const { return *link_; }
    // The generation of the current command: moves on every timer stop and reset.
    uint64_t generation() const { return generation_.load(); }

protected:
    void init() override;

private:
    // One received frame as every handler sees it.
    struct Reply {
        std::string name;
        uint8_t id = 0;
        fnd::Bytes data;
        std::string hex;   // the data as upper-case hex
        std::string sent;  // the command in flight when the frame arrived
    };

    std::shared_ptr<ChipSwipe0Host> host() const;
    void updateControllerState(int state);
    void stopCoreAudio();
    // Queues a delegate call on the main queue; the delegate is read when it runs.
    void report(std::function<void(ChipSwipe0ControllerDelegate&)> call);
    void triggerCallback_onError(int errorType, const std::string& message);
    void postToMain(std::function<void(ChipSwipe0Controller&)> block);
    void onThread(const fnd::Thread& thread, std::function<void(ChipSwipe0Controller&)> work);
    const void* target() const { return static_cast<const fnd::Object*>(this); }
    static bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    void armTimer(int maxResendCount, float seconds);
    // Cancels a pending run of the report and schedules it on the current loop after the delay of `code`.
    void scheduleDelayedReport(std::string_view wrapper, int delayCode);
    // Schedules a member call on the current thread's loop, dropped when the generation has moved.
    void performLater(std::string_view name, double seconds, void (ChipSwipe0Controller::*call)(),
                      bool keepAcrossStops = true);
    void scheduleSilentStop();
    // Cancels the named delayed calls on the loops of the main thread and of both worker threads.
    void cancelOnAllLoops(std::initializer_list<std::string_view> names);

    // Decoding.
    void handleAckReply(const Reply& reply);
    void handlePiecesReply(const Reply& reply);
    void dispatchReply(const Reply& reply, const std::string& record);
    void handleDeviceInfoReply(const Reply& reply);
    void handleKsnReply(const Reply& reply);

    // Transaction, chip, contactless, settings and CAPK replies; `record` is the text joined from pieces.
    void handleCheckCardReply(const Reply& reply);
    void handleEmvRequestReply(const Reply& reply, const std::string& record);
    void handleApplicationListReply(const Reply& reply);
    void handleTransactionReply(const Reply& reply, const std::string& record);
    void handleChipReply(const Reply& reply, const std::string& record);
    void handleEncryptDataReply(const Reply& reply);
    void handleContactlessReply(const Reply& reply);
    void handleSettingsReply(const Reply& reply);
    void handleCapkPiecesReply(const Reply& reply);
    // Ends the reply with a reset and error 55 "… DataLengthNotMatch <what>".
    void reportLengthMismatch(std::string_view what);

    std::shared_ptr<ChipSwipe0_LinkEngine> link_;
    mutable fnd::Mutex lock_;
    ChipSwipe0_CmdTempData temp_;                          // under lock_
    std::weak_ptr<ChipSwipe0ControllerDelegate> delegate_;  // under lock_
    std::weak_ptr<ChipSwipe0Host> host_;                    // under lock_
    std::atomic<bool> detectDeviceChange_{true};
    std::atomic<bool> isReleasedAudioResource_{false};
    std::atomic<bool> isUsingGetEmvCardNumber_{false};
    std::atomic<bool> observing_{false};
    // Moves on every stop of the response timer and every reset: a check, send or report queued before
    // finds it moved and does nothing.
    std::atomic<uint64_t> generation_{0};
};

}  // namespace zenta
