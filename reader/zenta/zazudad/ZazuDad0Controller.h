#pragma once
// The protocol engine for ZazuDad readers with older firmware. The EMV device core switches to it
// (setDelegate, clearDeviceProductDict, updateControllerDelegateSetting) and forwards its calls here; each
// call becomes a one-byte command sent through the link engine under client code 7 on its
// "sendAndDecodeThread", timed with resends on its "timerThread", and every reply frame is acknowledged,
// de-duplicated, joined and dispatched there. Reports reach the delegate on the main queue.
//
//   auto engine = zenta::ZazuDad0Controller::sharedController();
//   engine->setHost(core);  engine->setDelegate(core);  engine->clearDeviceProductDict();
//   engine->updateControllerDelegateSetting(3);
//   engine->sendApdu("00A4040000", 5);   // later: onZazuDad0ReturnApduResult(true, "…9000", n)
//
// The scratch record is shared by the caller's thread, the two worker threads and the main queue under
// one lock; every report carries the values it had when it was queued.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/LegacyCore.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "reader/zenta/zazudad/ZazuDad0Api.h"
#include "reader/zenta/zazudad/ZazuDad0_CmdTempData.h"
#include "reader/zenta/zazudad/ZazuDad0_FormatProtocol.h"
#include "reader/zenta/zazudad/ZazuDad0_LinkEngine.h"
#include "reader/zenta/zazudad/ZazuDadHost.h"

namespace zenta {

// The types of the ZazuDad family the shared legacy transport works with (see LegacyCore.h).
struct ZazuDad0Family {
    using Api = ZazuDad0Api;
    using Delegate = ZazuDad0ControllerDelegate;
    using Host = ZazuDadHost;
    using Link = ZazuDad0_LinkEngine;
    using GALink = ZazuDad0_GALinkEngine;
    using TempData = ZazuDad0_CmdTempData;
    using TimerInfo = ZazuDad0_TimerInfo;
    using Format = ZazuDad0_FormatProtocol;
};

class ZazuDad0Controller : public LegacyCore<ZazuDad0Controller, ZazuDad0Family>,
                           public GA_Delegate::OnBTv2RawDataSent,
                           public GA_Delegate::OnBTv2RawDataReceived {
public:
    static constexpr int kClientCode = 7;
    explicit ZazuDad0Controller(std::shared_ptr<ZazuDad0_LinkEngine> link) : LegacyCore(std::move(link)) {}
    ~ZazuDad0Controller() override;

    // ===== Set-up, configuration, reset and release =====
    // The owner of the controller state and the communication mode (the EMV device core).
    void setHost(std::weak_ptr<ZazuDadHost> host) { storeHost(std::move(host)); }
    int setAmountErrorType() const { return setAmountErrorType_.load(); }
    void setSetAmountErrorType(int type) { setAmountErrorType_.store(type); }
    void initAllObject();
    void updateClientSetting() { applyLinkSettings(true); }
    // The Bluetooth generation is not acted on.
    void updateControllerDelegateSetting(int /*btGeneration*/) override {
        applyLinkSettings(false);
        updateControllerState(1);
    }
    void clearDeviceProductDict() override;
    void setDetectDeviceChange(bool) {}
    bool isDevicePresent();
    void ResetTimerAndResetTempData();
    void resetZazuDad0Controller() override;
    void stopZazuDad0();
    void releaseZazuDad0Controller() { stopZazuDad0(); }
    void releaseAudioResource();
    void cancelAllCallbackSelector();
    void triggerInvalidModeError_Unknown();
    void triggerInvalidModeError_Audio();
    void triggerInvalidModeError_BTv2();
    void triggerInvalidModeError_BTv4();

    // ===== Link engine callbacks =====
    void onEvent(int event) override;
    void onDevicePlugged() override;
    void onDeviceUnplugged() override;
    void onBTv2RawDataSent(const fnd::Bytes&) override {}
    void onBTv2RawDataReceived(const fnd::Bytes&) override {}

    // ===== Sending, waiting and resending =====
    bool isPassedCheckingBeforeSendCommand(const std::string& cmdName);
    // The builder's writing and sending steps: name, id and payload into the record, then the first send.
    void sendCommandUsingTempData(const std::string& cmdName, fnd::Bytes payload);
    void GenerateCommandUsingTempDataWithIsResendStatus(bool isResend);
    void GenerateCommand_WP0(bool isResend);
    void handleTimeout();
    void performSelector_onWaitingForCard();
    void GenerateAckWithDelay_NewThread();
    void GenerateAckWithDelay();
    bool isReceivedDuplicatedCmd(const std::string& cmdName, uint8_t cResendByte) const;
    static fnd::Dictionary decodeTlv(std::string_view tlv);
    static fnd::Dictionary convertTlvHexStringToDict(std::string_view tlv);
    // A wait of `seconds` with no resends for the command in flight ("timer of w seconds").
    void startReplyTimer(float seconds);

    // ===== Device and card services =====
    void getDeviceInfo() override;
    void readTerminalSetting(const std::string& tlv) override;
    void updateTerminalSetting(const std::string& tlv) override;
    void startGetPhoneNumber() override;
    void cancelGetPhoneNumber() override;
    void encryptData(const std::string& dataHex) override;
    void sendCommand_encryptData(int blockNumber);
    // Hex text cut into blocks of at most 480 digits (one empty block for empty text); nothing past 255.
    static std::optional<std::vector<std::string>> splitIntoBlocks(const std::string& hex);
    void powerOnIcc() override;
    void powerOffIcc() override;
    void sendApdu(const std::string& apdu, int apduLength) override;
    void sendApduWithPkcs7Padding(const std::string& apdu) override;
    void BTv4PowerOff();
    void forceDisconnectBTv2_OldCmdFormat() override;

    // ===== Reports =====
    using LegacyCore::triggerCallback_onError;
    void performSelector_onReturnDeviceInfo();
    void performSelector_onReturnTransactionResult();
    void performSelector_onReturnEncryptDataResult();
    void performSelector_onRequestVerifyID();
    // Cancels a pending call of the wrapper and schedules it after `seconds` on the current thread's loop.
    void scheduleDelayedReport(std::string_view wrapper, double seconds);
    void triggerCallback_onZazuDad0BTv2Connected();
    void triggerCallback_onZazuDad0BTv4Connected();
    static std::string batteryVoltageToPercentage(const std::string& voltage);
    void printDebugMessage(const std::string&) const {}

    // ===== Firmware version and gates =====
    void decodeMappingByteCommandFormatData(const std::string& cmdName, const fnd::Bytes& data);
    bool isZazuDad0FirmwareSupportMoreParameter(std::string_view requiredVersion, const std::string& desc) const;
    static bool isSupportBitMapCommandFormat() { return false; }

    // ===== Replies =====
    // Decodes one validated frame; runs on "sendAndDecodeThread".
    void ZazuDad0DecodeCommandData(uint8_t cmdID, const fnd::Bytes& data, uint8_t cResendByte);

    // ===== Operations of the EMV, amount, key, CAPK and printing commands =====
    void checkCard(const fnd::Dictionary& input) override;
    // A card check in either mode: clears the swipe-only flag first.
    void checkCard();
    void cancelCheckCard() override;
    void startEmvWithData(const fnd::Dictionary& input, const fnd::Dictionary& tlvDataDict) override;
    bool setAmount(const std::string& amount, const std::string& cashbackAmount, const std::string& currencyCode,
                   int transactionType, const fnd::Array& currencyCharacters) override;
    void cancelSetAmount() override;
    void enableInputAmount(const fnd::Dictionary& input) override;
    void enableInputAmount(const std::string& currencyCode, const fnd::Array& currencyCharacters) override;
    void disableInputAmount() override;
    void selectApplication(int index) override;
    void cancelSelectApplication() override;
    void startPinEntry() override;
    void cancelPinEntry() override;
    void bypassPinEntry() override;
    void sendFinalConfirmResult(bool isConfirmed) override;
    void sendServerConnectivity(bool isConnected) override;
    void sendOnlineProcessResult(const std::string& tlv) override;
    void sendVerifyIDResult(bool isVerified) override;
    void getEmvCardData() override;
    void injectSessionKey(const fnd::Dictionary& keyDict) override;
    void sendPrintData(const fnd::Bytes& data) override;
    // Bytes; any other value is refused.
    void sendPrintData(const fnd::Value& data);
    void getCAPKList() override;
    void getCAPKDetail(const fnd::Bytes& tlv) override;
    void findCAPKLocation(const fnd::Bytes& tlv) override;
    void updateCAPK(const fnd::Bytes& tlv) override;
    void getEmvReportList() override;
    void getEmvReport(const fnd::Bytes& tlv) override;
    void zazuDad0Ota(const fnd::Value& otaData) override;
    void startSwipe();
    void keyInjection(const std::string& hex);
    void keyExchange(const fnd::Bytes& data);
    void sendCommand_updateCAPK(int blockNumber);
    void sendReferProcessResult(int referralResult);
    void cancelReferProcess();
    void sendTerminalTime(const std::string& time);
    // Sends the receipt chunk `currSendPrinterSplittedDataIndex` designates, numbered `chunkNumber`.
    void sendCommand_sendPrintData(int chunkNumber);
    void performSelector_onZazuDad0RequestConfirmAmount();
    // Amount helpers; the EMV device core also calls the first two. Refusals go through the set-amount error.
    bool validateNumberForSetAmount(const std::string& amount, int currencyCode);
    // The amount (validated text) as twelve digits of minor units; longer when it does not fit.
    static std::string appendLeadingZeroForSetAmount(const std::string& amount, int currencyCode);
    std::optional<fnd::Bytes> getCommandPart_CurrencyCharacter(const fnd::Array& characters);
    // Idle, keep the error, and deliver it 0.03 s later on the main loop (one delivery for a burst).
    void refuseSetAmount(int errorType, const std::string& message);
    void performSelector_onErrorForSetAmount();

protected:
    void init() override;

private:
    friend class LegacyCore<ZazuDad0Controller, ZazuDad0Family>;
    using Handler = void (ZazuDad0Controller::*)(const Reply&);

    // What the shared transport asks of this family (see LegacyCore.h).
    static constexpr auto kOnError = &ZazuDad0ControllerDelegate::onZazuDad0Error;
    static constexpr auto kDecode = &ZazuDad0Controller::ZazuDad0DecodeCommandData;
    static constexpr auto kReceivedResendByte = &ZazuDad0_CmdTempData::currCmdResendByte;
    // A timer record without a wait never times out.
    static constexpr bool kTimerNeedsWait = true;
    // The disconnect takes no reply.
    static constexpr std::string_view kUnwaitedCommands[]{"kCmdSet_ForceDisconnectBT_0x60"};
    static constexpr std::string_view kCancelledWithTimer[]{
        "Timer_CheckAndNotifyTimeout", "performSelector_GenerateCommand_WP0_isResend",
        "performSelector_GenerateCommand_WP0"};
    // The commands whose result follows the reader's acknowledgement.
    static constexpr std::string_view kAwaitingResultAfterAck[]{
        "kCmdSet_CheckCardStatus_0x7A", "kCmdSet_StartSwipe_0xFA", "kCmdSet_GetDeviceInfo_0x08",
        "kCmdSet_KeyInjection_0x90", "kCmdSet_PrintCommand_0x5E", "kCmdSet_UpdateTerminalSetting_0x46",
        "kCmdSet_ReadTerminalSetting_0x48", "kCmdSet_EnteringPin_0x0A", "kCmdSet_GetPhoneNumber_0x72",
        "kCmdSet_getEmvCardData_0x2C", "kCmdSet_keyExchange_0xA0"};
    static constexpr std::string_view kSeparatedIntoPieces[]{
        "kCmdSet_RequestAdvice_0x1B", "kCmdSet_ReversalData_0x19", "kCmdSet_BatchDataCapture_0x15",
        "kCmdSet_TransactionLog_0x17", "kCmdSet_onRequestOnlineProcess_0x0F", "kCmdSet_onRequestAuthorisation_0x95",
        "kCmdSet_onRequestFinancialTransaction_0x97", "kCmdSet_onReturnFinancialConfirmationMessage_0x93",
        "kCmdSet_onReturnFailureMessage_0x4D", "kCmdSet_SelectApplicationList_0x07", "kCmdSet_CheckCardStatus_0x7B",
        "kCmdSet_PrintCommand_0x5F", "kCmdSet_getEmvCardData_0x2D", "kCmdSet_encryptData_0x43"};
    // The wait table: resends and wait of the command in flight.
    static WaitRule waitRule(const ZazuDad0_CmdTempData& t);
    // The controller state while the command waits: Idle for the power-off, Printing for printing.
    static int waitingState(const std::string& cmdName);
    void onWaitExpired(bool, int, int) {}

    int commMode() const;
    void setCommMode(int mode);
    void refuseInput(int errorType, const std::string& message) { triggerCallback_onError(errorType, message); }

    // Intake and dispatch.
    Handler handlerFor(const Reply& reply) const;
    // The command in flight is the cancel of the amount shown (cancelSetAmount).
    bool isAmountCancelOut() const;
    void handleAckReply(const Reply& reply);
    void handleAcceptedCommand(const Reply& reply);
    void handleRefusedCommand(const Reply& reply);
    void handlePiecesReply(const Reply& reply);
    void handleJoinedReply(const Reply& reply, const std::string& joined);
    void handleApduResponse(const std::string& joined);
    void reportApduFailure();
    void handleApplicationListRecord(const std::string& joined);
    // Sends 10, block count, `blockNumber` and the block at `currSendEncryptDataIndex` under `cmdName`.
    void sendSplitBlock(const std::string& cmdName, int blockNumber);
    // A CAPK or EMV-report read, whose blocks start a fresh collection.
    void sendCapkRead(const std::string& cmdName, fnd::Bytes payload);
    // Each accepted CAPK update block brings the next; the last waits for the result.
    void handleCapkUpdateAck();
    // 10 00, currency code, decimal places and currency characters; nothing after a refusal.
    std::optional<fnd::Bytes> amountEntryPayload(const std::string& currencyCode, const fnd::Array& currencyCharacters);
    // Reset, then error 55 naming the reply's id: the reply lacks the bytes it must carry.
    void reportShortReply(const Reply& reply);
    // Replies of the EMV, card, amount, printing, device-information, key, terminal-setting and CAPK
    // features.
    void handleCheckCardResult(const std::string& joined);
    void handleEncryptDataReply(const Reply& reply);
    void handleIccReply(const Reply& reply);
    void handleKeyExchangeReply(const Reply& reply);
    void handlePhoneNumberReply(const Reply& reply);
    void handleReferralReply(const Reply& reply);
    void handleKeyInjectionReply(const Reply& reply);
    void handleVerifyIDReply(const Reply& reply);
    void handlePinRequestReply(const Reply& reply);
    void handleEmvNoticeReply(const Reply& reply);
    void handleTransactionResultReply(const Reply& reply);
    void handleDeviceInfoReply(const Reply& reply);
    void handleSetAmountRequestReply(const Reply& reply);
    void handlePowerDownReply(const Reply& reply);
    void handleAmountConfirmReply(const Reply& reply);
    void handleCardWaitReply(const Reply& reply);
    void handleFinalConfirmReply(const Reply& reply);
    void handleDeviceReturnAmountReply(const Reply& reply);
    void handlePrinterReply(const Reply& reply);
    void handleTerminalSettingReply(const Reply& reply);
    void handleCAPKReply(const Reply& reply);

    std::atomic<int> setAmountErrorType_{46};
    // Moves each time a new command goes to be sent: the scratch record holds one command, so a first send
    // still queued for the command it replaced finds it moved and does nothing.
    std::atomic<uint64_t> commandGeneration_{0};
};

}  // namespace zenta
