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
#include <array>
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
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/LegacyCore.h"
#include "reader/zenta/padswiper/ChipSwipe0Api.h"
#include "reader/zenta/padswiper/ChipSwipe0_CmdTempData.h"
#include "reader/zenta/padswiper/ChipSwipe0_FormatProtocol.h"
#include "reader/zenta/padswiper/ChipSwipe0_LinkEngine.h"

namespace zenta {

// The types of the ChipSwipe family the shared legacy transport works with (see LegacyCore.h).
struct ChipSwipe0Family {
    using Api = ChipSwipe0Api;
    using Delegate = ChipSwipe0ControllerDelegate;
    using Host = ChipSwipe0Host;
    using Link = ChipSwipe0_LinkEngine;
    using GALink = ChipSwipe0_GALinkEngine;
    using TempData = ChipSwipe0_CmdTempData;
    using TimerInfo = ChipSwipe0_TimerInfo;
    using Format = ChipSwipe0_FormatProtocol;
};

class ChipSwipe0Controller : public LegacyCore<ChipSwipe0Controller, ChipSwipe0Family> {
public:
    static constexpr int kClientCode = 4;
    explicit ChipSwipe0Controller(std::shared_ptr<ChipSwipe0_LinkEngine> link) : LegacyCore(std::move(link)) {}
    ~ChipSwipe0Controller() override;

    // ===== Life cycle, delegate, background =====
    void setHost(std::weak_ptr<ChipSwipe0Host> host) override { storeHost(std::move(host)); }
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
    void ResetTimerAndResetTempData() override;
    void ResetTimerAndResetTempData_WithoutCancelPerformSelector();
    void resetChipSwipe0Controller();
    static std::string getControllerStateString(int state);
    bool isDevicePresent();
    void handleResetUnifiedDeviceInfoDict_Audio();
    static double getDelayByReceivedFrequency(double frequency, int delayCode);
    void testStateWithTimer() {}

    // ===== Link engine callbacks =====
    void onEvent(int event) override;
    void onDevicePlugged() override;
    void onDeviceUnplugged() override;

    // ===== Sending, waiting and resending =====
    bool isPassedCheckingBeforeSendCommand(const std::string& cmdName);
    void updateAudioSetting() { applyLinkSettings(true); }
    void updateControllerDelegateSetting() override { applyLinkSettings(false); }
    // The builder's writing and sending steps: name, id and payload into the record, then the first send.
    void sendCommandUsingTempData(const std::string& cmdName, uint8_t cmdID, fnd::Bytes payload);
    void GenerateCommandUsingTempDataWithIsResendStatus(bool isResend);
    void GenerateCommandUsingTempDataWithDelay_NewThread();
    void GenerateCommandUsingTempDataWithDelay_isResend_NewThread();
    void GenerateCommandUsingTempDataWithDelay();
    void GenerateCommandUsingTempDataWithDelay_isResend();
    void cancelAllCallbackSelector();
    void restartAudioAfterTimeout();
    void handleTimeout();
    void GenerateAckWithDelay_NewThread();
    void GenerateAckWithDelay();
    void completeGeneratingAck();
    bool isReceivedDuplicatedCmd(const std::string& cmdName) const;
    bool isAlreadyStartEMV() const;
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

protected:
    void init() override;

private:
    friend class LegacyCore<ChipSwipe0Controller, ChipSwipe0Family>;

    // What the shared transport asks of this family (see LegacyCore.h).
    static constexpr auto kOnError = &ChipSwipe0ControllerDelegate::onChipSwipe0Error;
    static constexpr auto kDecode = &ChipSwipe0Controller::ChipSwipe0DecodeCommandData;
    static constexpr auto kReceivedResendByte = &ChipSwipe0_CmdTempData::currReceivedResendByte;
    static constexpr bool kTimerNeedsWait = false;
    static constexpr std::array<std::string_view, 0> kUnwaitedCommands{};
    static constexpr std::string_view kCancelledWithTimer[]{
        "Timer_CheckAndNotifyTimeout", "GenerateCommandUsingTempDataWithDelay_isResend",
        "GenerateCommandUsingTempDataWithDelay", "sendOnlineProcessResultAgain"};
    // The commands whose result follows the reader's acknowledgement.
    static constexpr std::string_view kAwaitingResultAfterAck[]{
        "kCmdSet_CheckCardStatus_0x7A", "kCmdSet_GetDeviceInfo_0x08",        "kCmdSet_PowerOnNfc_0x36",
        "kCmdSet_NfcDataExchange_0x3A", "kCmdSet_PowerOffNfc_0x38",          "kCmdSet_ReadFelicaCardData_0x3C",
        "kCmdSet_UpdateTerminalSetting_0x46", "kCmdSet_ReadTerminalSetting_0x48", "kCmdSet_ExchangeApdu_0x76"};
    static constexpr std::string_view kSeparatedIntoPieces[]{
        "kCmdSet_RequestAdvice_0x1B", "kCmdSet_ReversalData_0x19", "kCmdSet_BatchDataCapture_0x15",
        "kCmdSet_TransactionLog_0x17", "kCmdSet_onRequestOnlineProcess_0x0F", "kCmdSet_onRequestAuthorisation_0x95",
        "kCmdSet_onRequestFinancialTransaction_0x97", "kCmdSet_onReturnFinancialConfirmationMessage_0x93",
        "kCmdSet_onReturnFailureMessage_0x4D", "kCmdSet_SelectApplicationList_0x07", "kCmdSet_getEmvCardData_0x2D",
        "kCmdSet_APDU_Receive_0x79"};
    // The wait table: resends and wait of the command in flight.
    static WaitRule waitRule(const ChipSwipe0_CmdTempData& t);
    static int waitingState(const std::string&) { return 2; }
    // The audio restarts when the core gives up and on the resend two before the last.
    void onWaitExpired(bool givingUp, int resendCount, int maxResendCount);

    void stopCoreAudio();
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

    std::atomic<bool> detectDeviceChange_{true};
    std::atomic<bool> isReleasedAudioResource_{false};
    std::atomic<bool> isUsingGetEmvCardNumber_{false};
    std::atomic<bool> observing_{false};
};

}  // namespace zenta
