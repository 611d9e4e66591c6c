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
    // APDU pass-through of the client's key-index commands: not sent by this core; a call is dropped.
    void tarvoExchangeApdu(const std::string&) override {}
    void tarvoBatchExchangeApdu(const fnd::Dictionary&) override {}

    // ===== EMV transaction commands =====
    // Each checks the link, validates its input (refusals reach onChipSwipe0Error with the core set Idle),
    // writes the command into the scratch record and sends it; the outcome arrives as a reply.
    void checkCard();
    void checkCard(const fnd::Dictionary& input) override;
    void cancelCheckCard() override;
    void startEmv(int emvOption) override;
    void startEmv(int emvOption, const std::string& terminalTime);
    void startEmvWithData(const fnd::Dictionary& input) override;
    void selectApplication(int index) override;
    void cancelSelectApplication() override;
    // The PIN travels only in the payload, which is wiped once its command is over; it is never logged.
    void sendPinEntryResult(const std::string& pin) override;
    void bypassPinEntry() override;
    void cancelPinEntry() override;
    void sendServerConnectivity(bool isConnected) override;
    void sendOnlineProcessResult(const std::string& tlv) override;
    // Sends the stored online answer again (the reader repeated its online request); nothing before the
    // first sendOnlineProcessResult of the transaction.
    void sendOnlineProcessResultAgain();
    // Schedules sendOnlineProcessResultAgain on the current thread's loop after `seconds`.
    void performSelector_sendOnlineProcessResultAgain(double seconds = 0.3);
    void sendReferProcessResult(int referralResult);
    void cancelReferProcess();
    void sendFinalConfirmResult(bool isConfirmed) override;
    void sendVerifyIDResult(bool isVerified) override;
    // Takes exactly 12 decimal digits (yyMMddHHmmss); the caller checks them.
    void sendTerminalTime(const std::string& terminalTime) override;
    void getEmvCardData() override;
    void getEmvCardData(const fnd::Dictionary& input);
    void getEmvCardNumber() override;
    void readTerminalSetting(const std::string& tags) override;
    void updateTerminalSetting(const std::string& tlv) override;
    // yyMMddHHmmss as six bytes, each pair of digits one byte holding its value.
    static fnd::Bytes terminalTimeBytes(std::string_view terminalTime);

    // ===== Amount =====
    // Sends the amount when the reader has asked for it, else keeps it for the next start with a terminal
    // time. Refusals are reported 0.03 s later, the last of a burst only.
    bool setAmount(const fnd::Dictionary& amount) override;
    bool isAmountValid(const fnd::Dictionary& amount);
    // The 15-byte amount block: amount and cashback as 12 BCD digits of minor units, currency as 4 BCD
    // digits, the transaction-type byte; nothing (and a refusal) when a rule fails.
    std::optional<fnd::Bytes> getAmountCommandData(const fnd::Dictionary& amount);
    bool validateNumberForSetAmount(const std::string& number, int currencyCode);
    void cancelSetAmount() override;
    void performSelector_onErrorForSetAmount();
    void triggerCallback_onErrorForSetAmount();
    // The amount text in minor units as 12 digits, read digit by digit (no floating point).
    static std::string appendLeadingZeroForSetAmount(const std::string& amount, int currencyCode);

    // ===== Card, key and data commands =====
    static constexpr size_t kPieceHexLength = 480;  // 240 bytes a piece
    static constexpr size_t kMaxPieces = 255;
    void powerOnIcc() override;
    void powerOffIcc() override;
    void sendApdu(const std::string& apdu, int apduLength) override;
    void sendApduWithPkcs7Padding(const std::string& apdu) override;
    // PIN and PAN travel only in the payload, which is wiped once its command is over.
    void encryptPin(const std::string& pin, const std::string& pan) override;
    // Cuts the data into pieces of 240 bytes (at most 255) and sends piece 1; the replies pace the rest
    // through sendCommand_encryptData with currSendEncryptDataIndex.
    void encryptData(const std::string& dataHex) override;
    void sendCommand_encryptData(int pieceNumber);
    void getCAPKList() override;
    void getCAPKDetail(const fnd::Bytes& tlv) override;
    void findCAPKLocation(const fnd::Bytes& tlv) override;
    void updateCAPK(const fnd::Bytes& tlv) override;
    void sendCommand_updateCAPK(int pieceNumber);
    void getEmvReportList() override;
    void getEmvReport(const fnd::Bytes& tlv) override;
    void powerOnNfc(const std::string& pollingData) override;
    void powerOffNfc() override;
    void nfcDataExchange(const std::string& data, int dataLength) override;
    void readFelicaCardData(const std::string& data) override;

    // ===== Format-61 card data (see ChipSwipe0_Format61) =====
    static std::string validateFormat61(std::string_view hex);
    static std::optional<fnd::Dictionary> decodeFID61_EMV(std::string_view hex);
    static std::optional<fnd::Dictionary> decodeFID61_Track(std::string_view hex);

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

    // Commands.
    // An input refusal: the core Idle, then the error on the main queue.
    void refuseCommand(int errorType, const std::string& message);
    // The step every transaction start shares: a pending repeat of the online answer cancelled, the stored
    // answer, the ignore list and (for the starts) the sent flag and the auto-answer flag reset.
    void resetTransactionState(bool isStart, bool autoAnswer);
    // Splits hex text into transfer pieces and sends piece 1 under `cmdName`; refuses more than 255.
    void startPieceTransfer(const std::string& cmdName, const std::string& hex);
    void sendPiece(const std::string& cmdName, int pieceNumber);
    // Sends the 0x10 lead, then the data, under `cmdName`.
    void sendLeadAnd(const std::string& cmdName, fnd::ByteView data);
    // Amount refusal, reported after the short delay.
    void refuseSetAmount(int errorType, const std::string& message, bool setIdle);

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
