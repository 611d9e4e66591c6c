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
#include <algorithm>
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
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "reader/zenta/zazudad/ZazuDad0Api.h"
#include "reader/zenta/zazudad/ZazuDad0_CmdTempData.h"
#include "reader/zenta/zazudad/ZazuDad0_FormatProtocol.h"
#include "reader/zenta/zazudad/ZazuDad0_LinkEngine.h"
#include "reader/zenta/zazudad/ZazuDadHost.h"

namespace zenta {

class ZazuDad0Controller : public fnd::Object,
                           public ZazuDad0Api,
                           public GA_GenericAudioControllerDelegate,
                           public GA_Delegate::OnEvent,
                           public GA_Delegate::OnAudioStateChange,
                           public GA_Delegate::OnDataReceivedResendByte,
                           public GA_Delegate::OnDevicePlugged,
                           public GA_Delegate::OnDeviceUnplugged,
                           public GA_Delegate::OnBTv2RawDataSent,
                           public GA_Delegate::OnBTv2RawDataReceived {
public:
    static constexpr int kClientCode = 7;
    // Over the shared GA_GenericAudioController.
    static std::shared_ptr<ZazuDad0Controller> sharedController();
    // Over any link (tests).
    static std::shared_ptr<ZazuDad0Controller> create(std::shared_ptr<ZazuDad0_LinkEngine> link);
    explicit ZazuDad0Controller(std::shared_ptr<ZazuDad0_LinkEngine> link);
    ~ZazuDad0Controller() override;

    // ===== Set-up, configuration, reset and release =====
    // The owner of the controller state and the communication mode (the EMV device core).
    void setHost(std::weak_ptr<ZazuDadHost> host);
    void setDelegate(std::weak_ptr<ZazuDad0ControllerDelegate> delegate) override;
    std::shared_ptr<ZazuDad0ControllerDelegate> delegate() const;
    int setAmountErrorType() const { return setAmountErrorType_.load(); }
    void setSetAmountErrorType(int type) { setAmountErrorType_.store(type); }
    void initAllObject();
    void updateClientSetting();
    void updateControllerDelegateSetting(int btGeneration) override;
    void clearDeviceProductDict() override;
    void setDetectDeviceChange(bool) {}
    bool isDevicePresent();
    bool isAllowMicrophoneUsage();
    void ResetTimerAndResetTempData();
    void resetZazuDad0Controller();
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
    void onAudioStateChange(int state) override;
    void onDataReceived(uint8_t cmdID, const fnd::Bytes& data, uint8_t cResendByte) override;
    void onDevicePlugged() override;
    void onDeviceUnplugged() override;
    void onBTv2RawDataSent(const fnd::Bytes&) override {}
    void onBTv2RawDataReceived(const fnd::Bytes&) override {}

    // ===== Command table and scratch record =====
    static std::optional<uint8_t> getCmdIdByCmdName(std::string_view name) {
        return ZazuDad0_FormatProtocol::getCmdIdByCmdName(name);
    }
    static std::string getCmdNameByCmdID(uint8_t id) { return ZazuDad0_FormatProtocol::getCmdNameByCmdID(id); }
    // A copy of the scratch record, and a change made under its lock (the change must not call out).
    ZazuDad0_CmdTempData cmdTempData() const;
    void updateCmdTempData(const std::function<void(ZazuDad0_CmdTempData&)>& change);

    // ===== Sending, waiting and resending =====
    bool isPassedCheckingBeforeSendCommand(const std::string& cmdName);
    // The builder's writing and sending steps: name, id and payload into the record, then the first send.
    void sendCommandUsingTempData(const std::string& cmdName, fnd::Bytes payload);
    void GenerateCommandUsingTempDataWithIsResendStatus(bool isResend);
    void GenerateCommand_WP0(bool isResend);
    void handleWaitingForResultCmd();
    void Timer_StartTimerWithMaxResendCount();
    void Timer_CheckAndNotifyTimeout(uint64_t generation);
    bool Timer_isTimeout();
    void Timer_StopTimer();
    void stopTimerInAllThread();
    void handleTimeout();
    void performSelector_onWaitingForCard();
    void GenerateAckWithDelay_NewThread();
    void GenerateAckWithDelay();
    bool isWaitingResultCmdAndReceivedAck() const;
    bool isReceivedDuplicatedCmd(const std::string& cmdName, uint8_t cResendByte) const;
    static bool isCmdSeparatedIntoPieces(std::string_view cmdName);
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
    void triggerCallback_onError(int errorType, const std::string& message);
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

    ZazuDad0_LinkEngine& link() const { return *link_; }

protected:
    void init() override;

private:
    // One received frame as every handler sees it.
    struct Reply {
        std::string name;  // the reply's name
        uint8_t id = 0;
        fnd::Bytes data;
        std::string hex;   // the data as upper-case hex
        std::string sent;  // the command in flight when the frame arrived
    };
    using Handler = void (ZazuDad0Controller::*)(const Reply&);

    int commMode() const;
    void setCommMode(int mode);
    void updateControllerState(int state);
    // Queues a delegate call on the main queue; the delegate is read when it runs.
    void report(std::function<void(ZazuDad0ControllerDelegate&)> call);
    void postToMain(std::function<void(ZazuDad0Controller&)> block);
    void onThread(const fnd::Thread& thread, std::function<void(ZazuDad0Controller&)> work);
    const void* target() const { return static_cast<const fnd::Object*>(this); }
    static bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    void armTimer(int maxResendCount, float seconds);
    void refuseInput(int errorType, const std::string& message) { triggerCallback_onError(errorType, message); }

    // Intake and dispatch.
    Handler handlerFor(const Reply& reply) const;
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

    std::shared_ptr<ZazuDad0_LinkEngine> link_;
    mutable fnd::Mutex lock_;
    ZazuDad0_CmdTempData temp_;                        // under lock_
    std::weak_ptr<ZazuDad0ControllerDelegate> delegate_;  // under lock_
    std::weak_ptr<ZazuDadHost> host_;                   // under lock_
    std::atomic<int> setAmountErrorType_{46};
    // Moves on every stop of the reply timer: a check or resend queued before a stop finds it moved and
    // does nothing.
    std::atomic<uint64_t> timerGeneration_{0};
    // Moves each time a new command goes to be sent: the scratch record holds one command, so a first send
    // still queued for the command it replaced finds it moved and does nothing.
    std::atomic<uint64_t> commandGeneration_{0};
};

}  // namespace zenta
