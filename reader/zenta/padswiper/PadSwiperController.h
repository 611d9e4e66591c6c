#pragma once
// The driver of the audio-jack swipe reader with PIN pad. It sends the reader's commands and tones through
// the link engine under client code 0, waits for each reply with a one-shot timer on the main run loop,
// decodes the replies (card data by format id, PIN key events and PIN blocks, information, encryption and
// APDU replies) and reports every outcome to its delegate, always posted to the main queue.
//
//   auto swiper = zenta::PadSwiperController::sharedController();
//   swiper->setDelegate(adapter);
//   swiper->startPadSwiperWithPinEntry();   // later: onDecodeCompleted({... "epb", "ksnForEPB" ...})
//
// Everything runs on the main thread: commands, replies, timers and the blocking calls, which spin the main
// run loop until their reply has come.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "reader/zenta/padswiper/PadSwiper_CmdTempData.h"
#include "reader/zenta/padswiper/PadSwiper_FormatProtocol.h"

namespace zenta {

// What the controller reports. Every call has an empty default, so a delegate implements what it needs.
class PadSwiperControllerDelegate {
public:
    virtual ~PadSwiperControllerDelegate() = default;
    virtual void onGetFirmwareVersionCompleted(const std::string& /*firmwareVersion*/) {}
    virtual void onGetKsnCompleted(const std::string& /*ksn*/) {}
    virtual void onGetBatteryVoltageCompleted(const std::string& /*batteryVoltage*/) {}
    virtual void onWaitingForDevice() {}
    virtual void onWaitingForCardSwipe() {}
    virtual void onCardSwipeDetected() {}
    virtual void onDecodingStart() {}
    virtual void onInterrupted() {}
    virtual void onIllegalStateError() {}
    virtual void onTimeout() {}
    virtual void onDecodeError(int /*decodeError*/) {}
    virtual void onDecodeCompleted(const fnd::Dictionary& /*decodeData*/) {}
    virtual void onError(int /*errorCode*/, const std::string& /*message*/) {}
    virtual void onNoDeviceDetected() {}
    virtual void onWaitingForPinEntry() {}
    virtual void onPinEntryDetected(int /*pinEntryEvent*/) {}
    virtual void onEPBDetected() {}
    virtual void onSetMasterKeyCompleted(bool /*isSuccess*/) {}
    virtual void onEncryptDataCompleted(const fnd::Dictionary& /*data*/) {}
    virtual void onApduResponseReceived(const std::string& /*apdu*/) {}
    virtual void onBatchApduResponseReceived(const fnd::Dictionary& /*apdus*/) {}
    virtual void onDevicePlugged() {}
    virtual void onDeviceUnplugged() {}
};

enum PadSwiperControllerState : int {
    PadSwiperControllerState_Idle = 0,
    PadSwiperControllerState_WaitingForDevice = 1,
    PadSwiperControllerState_Recording = 2,
    PadSwiperControllerState_Decoding = 3,
};

class PadSwiperController : public fnd::Object,
                            public GA_GenericAudioControllerDelegate,
                            public GA_Delegate::OnEvent,
                            public GA_Delegate::OnAudioStateChange,
                            public GA_Delegate::OnDataReceivedCmdDataDict,
                            public GA_Delegate::OnDevicePlugged,
                            public GA_Delegate::OnDeviceUnplugged {
public:
    static std::shared_ptr<PadSwiperController> sharedController();
    ~PadSwiperController() override;

    // --- Life cycle, delegate, versions ---
    void setDelegate(std::weak_ptr<PadSwiperControllerDelegate> delegate);
    std::shared_ptr<PadSwiperControllerDelegate> delegate() const { return delegate_.lock(); }
    void startAudio();
    void stopAudio();
    int getPadSwiperControllerState() const { return objPadSwiperControllerState_; }
    int getPadSwiperState() const { return objPadSwiperControllerState_; }
    static std::string getControllerStateString(int state);
    void setDetectDeviceChange(bool detect);
    bool detectDeviceChange() const { return detectDeviceChange_; }
    bool isDevicePresent();
    void releaseAudioResource();
    bool isReleasedAudioResource() const { return isReleasedAudioResource_; }
    std::string getApiVersion() const { return "2.21.0"; }
    std::string getApiBuildNumber() const;
    // The library's combined answers, the three controllers' at once (IntegratedAPI_Configuration).
    fnd::Dictionary getIntegratedApiVersion() const;
    fnd::Dictionary getIntegratedApiBuildNumber() const;
    fnd::Array getUnimplementedCallbackName() const;
    void printDebugMessage(const std::string& /*message*/) const {}
    void updateControllerState(int state) { objPadSwiperControllerState_ = state; }
    void ResetTimerAndResetTempData();
    void initAllObject();

    // --- Commands ---
    void startPadSwiper();
    void startPadSwiper(int numOfKeys, const std::vector<std::string>* encWorkingKeys,
                        const std::vector<std::string>* kcvOfWorkingKeys);
    void startPadSwiperWithPinEntry();
    void startPadSwiperWithPinEntry(int numOfKeys, int keyLength, const std::vector<std::string>* encWorkingKeys,
                                    const std::vector<std::string>* kcvOfWorkingKeys);
    void startPadSwiper(const std::string& amount, int numOfKeys, int keyLength,
                        const std::vector<std::string>* encWorkingKeys, const std::vector<std::string>* kcvOfWorkingKeys);
    void startPadSwiperWithRandomNumber(const std::optional<std::string>& randomNumber);
    void startPadSwiper(const std::optional<std::string>& randomNumber, const std::string& dataInHex);
    void startPINEntry();
    void startPINEntry(int mode);
    void sendPINKeyLocation(int location);
    void setKey(int key);
    void setMasterKey(const std::string& masterKey, int masterKeyLength);
    void setMasterKey(int numOfKeys, int keyLength, const std::vector<std::string>* encWorkingKeys,
                      const std::vector<std::string>* kcvOfWorkingKeys);
    void getPadSwiperKsn();
    void getFirmwareVersion();
    void isDeviceHere();
    void getBatteryVoltage();
    void stopPadSwiper();

    bool isPassedCheckingBeforeSendCommand(const std::string& cmdName);
    void updateAudioSetting();
    void getPadSwiperKsn_FreqOrCmd();

    // --- Encryption, APDUs, blocking calls ---
    void encryptDataWithSettings(const fnd::Dictionary& settings);
    static fnd::Bytes getGenericCommandTlv(const std::string& tagHex, const std::string& dataHex);
    void encryptData(const std::optional<std::string>& data);
    void encryptData(const std::string& data, const std::string& randomNumber);
    void exchangeAPDU(const std::optional<std::string>& apdu);
    void batchExchangeAPDU(const fnd::Dictionary& batch);
    void sendOneCommandFromBatch(const std::string& cmdName);
    bool isBlockModeInProgress();
    std::string getPadSwiperKsn_BlockMode() { return getBlockModeResultString(0); }
    std::string getFirmwareVersion_BlockMode() { return getBlockModeResultString(1); }
    std::string getBatteryVoltage_BlockMode() { return getBlockModeResultString(2); }
    std::string getBlockModeResultString(int kind);
    void getPinPadMappingFromTarVO() {}
    void getEPBFromTarVO(const std::string& /*pinPadMapping*/, const std::string& /*randInHex*/) {}

    // --- Waits, time-outs, stopping ---
    void handleWaitingForResultCmd();
    void Timer_StartTimerWithMaxResendCount(int maxResendCount, float maxSecondToWait);
    void Timer_StopTimer();
    void resendCmdByCmdName() { handleTimeout(); }
    void handleTimeout();
    void restartAudioAfterTimeout();
    void cancelAllCallbackSelector();
    void triggerCallback_onError(int code, const std::string& message);
    void stopPadSwiperBySystem();
    void performSelector_stopPadSwiper();
    void selector_stopPadSwiper();

    // --- Replies ---
    // Decodes one validated reply; the raw frame is the engine's copy of the whole received frame.
    void DecodeCommandData(uint8_t cmdID, const fnd::Bytes& data, const fnd::Dictionary& cmdDataDict);
    void DecodeCommandData(uint8_t cmdID, const fnd::Bytes& data, const fnd::Dictionary& cmdDataDict,
                           const fnd::Bytes& rawFrame);
    void decodeCardDataForDifferentFormatID(uint8_t formatID, const fnd::Bytes& signalResult);
    std::string getCmdNameByCmdID(uint8_t cmdID) const { return PadSwiper_FormatProtocol::getCmdNameByCmdID(cmdID); }

    // --- Engine delegate ---
    void onDataReceived(uint8_t cmdID, const fnd::Bytes& data, const fnd::Dictionary& cmdDataDict) override;
    void onEvent(int event) override;
    void onAudioStateChange(int state) override;
    void onDevicePlugged() override;
    void onDeviceUnplugged() override;

    // --- Inspection (tests, diagnostics) ---
    const PadSwiper_CmdTempData& objCmdTempData() const { return objCmdTempData_; }
    PadSwiper_CmdTempData& mutableCmdTempData() { return objCmdTempData_; }
    const fnd::Dictionary& cardDataDictForPinEntry() const { return cardDataDictForPinEntry_; }
    bool isWaitingKeyPinAck() const { return isWaitingKeyPinAck_; }

protected:
    void init() override;

private:
    struct TimerDict {
        fnd::TimePoint startTime;
        float maxSecondToWait;
        int maxResendCount;
    };

    static std::shared_ptr<GA_GenericAudioController> engine() { return GA_GenericAudioController::sharedController(); }
    // Posts a delegate call to the main queue; the delegate is read when the call runs.
    void post(std::function<void(PadSwiperControllerDelegate&)> call);
    void WillResignActiveNotification() {}
    void WillEnterForegroundNotification();
    void Timer_CheckAndNotifyTimeout(const TimerDict& timer);
    bool Timer_isTimeout(const TimerDict& timer);
    void scheduleTimerCheck(const TimerDict& timer);
    // Sending: 1000 Hz for 0.2 s, then the command (optionally in a generic-command variant).
    void sendWithLeadIn(const std::string& cmdName, const fnd::Bytes& payload);
    void sendWithLeadIn(uint8_t cmdID, const fnd::Bytes& payload, int commandFormat);
    // Appends numOfKeys working-key blocks (usage byte, key, check value); false, after the report, when the
    // key or check-value arrays are too short or differ in count.
    bool appendKeyBlocks(fnd::Bytes& payload, int numOfKeys, const std::vector<std::string>* encWorkingKeys,
                         const std::vector<std::string>* kcvOfWorkingKeys);
    void decodeAcknowledgement(const fnd::Bytes& data, const std::string& pendingCmd);
    void decodeInformation(const std::string& replyName, const fnd::Bytes& data);
    void decodeEncryptionResult(const fnd::Bytes& data, const fnd::Bytes& rawFrame);
    void decodeGenericReply(const fnd::Bytes& data, const fnd::Dictionary& cmdDataDict);
    void decodePacketFormat(uint8_t formatID, const fnd::Bytes& packet);
    void decodeLayoutFormat(const fnd::Bytes& payload);
    void deliverCardData(fnd::Dictionary card, bool hasPinEntryFlag, bool pinEntryFlagIs01);
    void decodePinKeyResponse(const fnd::Bytes& data);
    void decodeEpbResult(const fnd::Bytes& data, const fnd::Bytes& rawFrame);

    std::weak_ptr<PadSwiperControllerDelegate> delegate_;
    bool detectDeviceChange_ = false;
    bool isReleasedAudioResource_ = false;
    int objPadSwiperControllerState_ = 0;
    int alreadyResentCmdCount_ = 0;
    PadSwiper_CmdTempData objCmdTempData_;
    fnd::Dictionary cardDataDictForPinEntry_;
    bool isWaitingKeyPinAck_ = false;
    bool isJustStoppedAudioBeforeEnterForeground_ = false;
    bool isEnabledApduCmd_ = true;
    bool isConvertTrack3_255To0_ = true;
    bool isUseCmd0x1DForBasicStartPadSwiper_ = false;
    bool lastCheckPassed_ = false;  // the last pre-send check let its command go
};

}  // namespace zenta
