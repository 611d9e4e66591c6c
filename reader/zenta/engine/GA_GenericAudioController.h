#pragma once
// The one object through which every ZENTA reader controller reaches its reader. It owns the audio objects
// (session and route, the I/O unit with its decoders, the waveform generator), the frame builder, the
// reply validator, the command history and three worker threads. A reader controller sets itself as the
// single delegate, chooses a client code, sends commands (the audio road: GA_GenericAudioController_Link.cpp) and
// receives validated replies, audio states, plug and error events through the capability interfaces below,
// synchronously on the thread where each arises.
//
// The decoders' notices arrive on the audio thread: each is one push into a preallocated hand-off whose
// consumer is the main thread or, for client code 4, "cmdValidateThread"; the frame is read, validated and
// delivered there. Nothing on the audio thread allocates or locks.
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
#include "platform/foundation/RtHandoff.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/engine/AE1_DecoderController.h"
#include "reader/zenta/engine/GA_BTFraming.h"
#include "reader/zenta/engine/GA_BTScanAndConnectionDelegate.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/engine/GA_GenericBTv2Controller.h"
#include "reader/zenta/engine/GA_GenericBTv4Controller.h"
#include "reader/zenta/engine/GA_TrackDataPackets.h"

namespace zenta {

class AE1_AudioController;
class AE1_AudioPlayerAndRecorder;
class AE1_CommandGenerator;
class GA_CommandFormatBuilder;
class GA_ValidateSignalResult;

// Client codes of the reader families of this system (GA_ClientCode).
enum GA_ClientCode : int {
    GA_ClientCode_PadSwiper = 0,
    GA_ClientCode_Initial = 2,
    GA_ClientCode_ChipSwipe = 4,
    GA_ClientCode_ZazuDad = 7,
    GA_ClientCode_EmvDevice = 13,
};

// Audio states given to onAudioStateChange.
enum GA_AudioState : int {
    GA_AudioState_Stopped = 0,
    GA_AudioState_Idle = 1,  // recorded only
    GA_AudioState_Sent = 2,
    GA_AudioState_SignalStart = 3,
    GA_AudioState_SignalEnd = 4,
};

// Event codes given to onEvent.
enum GA_EngineEvent : int {
    GA_Event_NoDevicePlugged = 0,
    GA_Event_SessionSetupFailed = 1,
    GA_Event_ActivationFailed = 2,
    GA_Event_DeactivationFailed = 3,
    GA_Event_Interrupted = 5,
    GA_Event_ResourcesReleased = 7,
    GA_Event_Stopped = 8,
    GA_Event_RouteFailed = 9,
    GA_Event_OtherAudioPlaying = 11,
    GA_Event_ChecksumError = 12,
    GA_Event_LengthError = 13,
    GA_Event_FormatError = 14,
};

// The delegate protocol: a delegate derives from GA_GenericAudioControllerDelegate and from the interfaces
// of the calls it implements; the engine calls only what the delegate implements.
class GA_GenericAudioControllerDelegate {
public:
    virtual ~GA_GenericAudioControllerDelegate() = default;
};
namespace GA_Delegate {
struct OnEvent {
    virtual ~OnEvent() = default;
    virtual void onEvent(int event) = 0;
};
struct OnAudioStateChange {
    virtual ~OnAudioStateChange() = default;
    virtual void onAudioStateChange(int state) = 0;
};
struct OnDataReceived {
    virtual ~OnDataReceived() = default;
    virtual void onDataReceived(uint8_t cmdID, const fnd::Bytes& data) = 0;
};
struct OnDataReceivedResendByte {
    virtual ~OnDataReceivedResendByte() = default;
    virtual void onDataReceived(uint8_t cmdID, const fnd::Bytes& data, uint8_t cResendByte) = 0;
};
struct OnDataReceivedCmdDataDict {
    virtual ~OnDataReceivedCmdDataDict() = default;
    virtual void onDataReceived(uint8_t cmdID, const fnd::Bytes& data, const fnd::Dictionary& cmdDataDict) = 0;
};
struct OnDataReceivedDict {
    virtual ~OnDataReceivedDict() = default;
    virtual void onDataReceived(const fnd::Dictionary& result) = 0;
};
struct OnDevicePlugged {
    virtual ~OnDevicePlugged() = default;
    virtual void onDevicePlugged() = 0;
};
struct OnDeviceUnplugged {
    virtual ~OnDeviceUnplugged() = default;
    virtual void onDeviceUnplugged() = 0;
};
struct OnBTv2RawDataSent {
    virtual ~OnBTv2RawDataSent() = default;
    virtual void onBTv2RawDataSent(const fnd::Bytes& data) = 0;
};
struct OnBTv2RawDataReceived {
    virtual ~OnBTv2RawDataReceived() = default;
    virtual void onBTv2RawDataReceived(const fnd::Bytes& data) = 0;
};
}  // namespace GA_Delegate

class GA_GenericAudioController : public fnd::Object,
                                  public GA_DataConversions,
                                  public GA_TrackDataPackets,
                                  public GA_GenericBTv2ControllerDelegate,
                                  public GA_GenericBTv4ControllerDelegate,
                                  private AE1_DecoderControllerListener {
public:
    static std::shared_ptr<GA_GenericAudioController> sharedController();
    // The handler names that may be queued by name (addToThread), registered with fnd::Registry.
    static void registerClass();

    GA_GenericAudioController();
    ~GA_GenericAudioController() override;
    GA_GenericAudioController(const GA_GenericAudioController&) = delete;
    GA_GenericAudioController& operator=(const GA_GenericAudioController&) = delete;

    // --- Configuration ---
    void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate);
    std::shared_ptr<GA_GenericAudioControllerDelegate> delegate() const;
    void setBTv2ScanAndConnectionDelegate(std::weak_ptr<fnd::Object> receiver);
    void setBTv4ScanAndConnectionDelegate(std::weak_ptr<fnd::Object> receiver);
    std::shared_ptr<fnd::Object> BTv2ScanAndConnectionDelegate() const;
    std::shared_ptr<fnd::Object> BTv4ScanAndConnectionDelegate() const;
    void setClientCode(int code);
    void setClientCode(int code, const fnd::Dictionary* optionDict);
    void updateClientSetting();
    void updateClientSetting(const fnd::Dictionary* optionDict);
    void setInputFrequency(int hz);
    void setOutputFrequency(int hz);
    void setOutputVolume(double volume);
    void setCmdSetDictForValidation(const fnd::Dictionary& cmdSetDict);
    void setSubProtocol(int subProtocol);
    void setDetectDeviceChange(bool detect);
    bool detectDeviceChange() const { return detectDeviceChange_.load(); }

    // --- Life cycle ---
    bool startGA_GenericAudioController();
    void stopGA_GenericAudioController();
    void releaseSharedController();
    void forceResetIsStartedAudioPlayerAndRecorder() { isStartedAudioPlayerAndRecorder_.store(false); }
    virtual void stopPlayerAndRecorderAndReset();

    // --- Queries ---
    bool isDevicePresent();
    bool isAllowMicrophoneUsage();
    bool IsOtherAudioIsPlaying();
    bool isPassedSignalGenerateChecking();
    int audioState() const { return audioState_.load(); }
    int objClientCode() const { return objClientCode_.load(); }
    void setObjClientCode(int code) { objClientCode_.store(code); }
    bool isReleasedAudioResource() const { return isReleasedAudioResource_.load(); }
    bool isStartedAudioPlayerAndRecorder() const { return isStartedAudioPlayerAndRecorder_.load(); }
    bool isEnableCommandHistory() const { return isEnableCommandHistory_.load(); }
    void setIsEnableCommandHistory(bool enable) { isEnableCommandHistory_.store(enable); }
    bool isKeepThreadAlive() const { return isKeepThreadAlive_; }
    double receivedFrequency() const { return receivedFrequency_.load(); }
    fnd::Bytes receivedAudioData() const;
    fnd::Bytes tempReceivedBTData() const;
    fnd::Bytes tempReceivedLevel2_BTData() const;

    // --- Command history ---
    void clearCommandHistory();
    fnd::Array commandHistory() const;
    void setCommandHistory(fnd::Array history);

    // --- Threads ---
    // Performs the named handler of target with data on one of the three worker threads, without waiting.
    // Only names registered for the target's class can run; another thread name logs "GALog_Err_Th".
    void addToThread(const std::shared_ptr<fnd::Object>& target, std::string_view threadName,
                     std::string_view selectorString, const fnd::Value& data);
    // Cancels the delayed calls aimed at the engine on the calling thread's run loop only: calls pending on
    // another thread's loop (such as the Bluetooth reassembly timers on "cmdValidateThread") stay.
    void cancelAllCallbackSelector();
    fnd::Thread cmdValidateThread() const { return cmdValidateThread_; }
    fnd::Thread timerThread() const { return timerThread_; }
    fnd::Thread sendAndDecodeThread() const { return sendAndDecodeThread_; }

    // --- Versions, debug texts, helpers ---
    std::string getGA_GenericAudioControllerVersion() const;
    std::string getAudioEngineVersion() const;
    std::string getAudioDecoderVersion() const;
    // The last frames sent and received in hexadecimal: they may hold card data and are never logged.
    std::string getDebugHexString_SendByte() const;
    std::string getDebugHexString_ReceivedByte() const;
    double getSignalPlayingTime() const;
    fnd::Bytes getChannelData_C11(const fnd::Dictionary& apiCommand) const;
    bool isOldCommandProtocolPrefix(fnd::ByteView frame) const;
    std::shared_ptr<fnd::Object> getConnectedEAAccessory() const;
    std::shared_ptr<fnd::Object> getConnectedPeripheral() const;
    std::string convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& peripheral) const;
    static fnd::Array getNoDuplicatedValueArray(const fnd::Array& values);
    static std::string appendZeroPadding(std::string_view hex);
    static std::string appendPKCS7Padding(std::string_view hex);
    void startPowerSignal();
    void stopPowerSignal();

    // --- Audio send path ---
    void GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data);
    void GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat);
    void GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond, uint8_t cCmdId, bool isResend,
                                     fnd::ByteView data);
    void GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond, uint8_t cCmdId, bool isResend,
                                     fnd::ByteView data, int commandFormat);
    void GenerateTone_Frequency(double frequency, double playTimeInSecond);
    void GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                double playTimeInSecond2);
    void GenerateAudioCommand(const fnd::Dictionary& apiCommand);
    // 2 × trunc(sampleRate ÷ outputFrequency × bytes × 8): the waveform length in 16-bit values.
    static int waveLength(double sampleRate, double outputFrequency, size_t frameBytes);
    // The PadSwiper format-2 data before encipherment: data, FF, 9 − r, (8 − r) × 00, CRC-8, r = (L + 3) mod 8.
    static fnd::Bytes padSwiperFormat2Block(fnd::ByteView data);

    // --- Receive path ---
    void performInMainThread_SignalStart();
    void performInMainThread_SignalEnd();
    void validateSignalResult(int length, fnd::ByteView bytes, bool isBTv2Data);
    // The validator of a client code, called on the frame (nothing for codes without a format).
    static void dispatchValidation(GA_ValidateSignalResult& validator, int clientCode, int subProtocol,
                                   fnd::ByteView bytes, bool isBTv2Data);

    // --- Internal reports, used by every part of the engine ---
    void TriggerCallback_AudioStateChange(int state);
    void TriggerCallback_AudioError(int code);
    void TriggerCallback_DeviceDetection(int kind);
    void clearChildControllerTempData();

    // Child objects (null after a release).
    std::shared_ptr<GA_CommandFormatBuilder> objCommandFormatBuilder() const;
    std::shared_ptr<GA_ValidateSignalResult> objValidateSignalResult() const;
    std::shared_ptr<AE1_AudioController> objAudioController() const;
    std::shared_ptr<AE1_AudioPlayerAndRecorder> objAudioPlayerAndRecorder() const;
    std::shared_ptr<AE1_CommandGenerator> objAudioCommandGenerator() const;

    // Notices the hand-offs dropped because they were full (diagnostics).
    size_t droppedNotices() const;

    // --- Bluetooth road (GA_GenericAudioController_Bluetooth.cpp) ---
    // Process-wide: payload bytes per C08 sub-packet (80), writes with (0) or without (1) response, and the
    // pause between writes without response in 1.25 ms units (kept by the peripheral service).
    static void setBleSubDataSize(int size);
    static int bleSubDataSize();
    static void selectWriteWithOrWithoutResponse(bool withoutResponse);
    static void setDelayForWriteWithoutResponse(double units);
    static fnd::Bytes addByteStuffing(fnd::ByteView frame);
    static std::vector<fnd::Bytes> repackageForC08_BLE_Array(fnd::ByteView frame);
    static uint8_t calculateC08_BleChecksum(const uint8_t* bytes, int length);

    void sendBTv4Data(const fnd::Dictionary& apiCommand);
    void sendBTv4Data(uint8_t cmdID, bool isResend, fnd::ByteView data);
    void sendBTv4Data(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat, bool isWithResponse);
    void sendBTv2Data(const fnd::Dictionary& apiCommand);
    void sendBTv2Data_OldCmdFormat(const fnd::Dictionary& command);
    void sendBTv2DataByBlock(fnd::ByteView frame, int blockSize, float sendNextBlockDelay);
    void performSelector_sendBTv2Data(const fnd::Bytes& block);
    bool isWritingValueBlock() const { return isWritingValueBlock_.load(); }

    // Reply pieces from the link controllers, cut into frames on "cmdValidateThread".
    void onBTv4DataReceived(const fnd::Bytes& data) override;
    void onBTv2DataReceived(const fnd::Bytes& data) override;
    void handleAnalyseByteStuffingData_C11(const fnd::Bytes& piece);
    void handleAnalyseByteStuffingData_AABB(const fnd::Bytes& piece);
    void handleAnalyseByteStuffingData_C08(const fnd::Bytes& piece);
    void handleAnalyseByteStuffingData_C10(const fnd::Bytes& piece);
    void validateByteStuffingForBT_AABB();
    void clearTempReceivedBTData();
    void cleartempReceivedLevel2_BTData();
    void clearTempReceivedBTDataAfterDelay();

    // Link events, passed on to the scan-and-connection delegates.
    void onBTv4DeviceConnected() override;
    void onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& peripherals,
                           const std::vector<int>& rssi) override;
    void onBTv4Error(int error) override;
    void onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& dict) override;
    void onBTv4DeviceDisconnected(const std::string& identifier) override;
    void onBTv4DidWriteValue() override;
    void onBTv4PeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& peripherals) override;
    void onBTv4ReceivedRSSI(int rssi) override;
    void onBTv4DeviceListRefreshWithDict(const fnd::Dictionary& dict) override;
    void onBTv4DeviceListRefresh(const dev::BlePeripheralPtr& connected,
                                 const std::vector<dev::BlePeripheralPtr>& foundDevices,
                                 const std::vector<int>& rssi) override;
    void onBTv4DidUpdateState(int state) override;
    void onBTv2DeviceConnectedAndOpenedSession() override;
    void onBTv2Error(int error) override;

    // Link operations and queries, forwarded to the shared link controllers.
    bool isConnectedBTv4Device() const;
    bool isBTv4DeviceConnected() const { return isConnectedBTv4Device(); }
    bool isFoundCharacteristic_SendDataWithoutResponse() const;
    void stopScanBTv4();
    void disconnectBTv4();
    void clearFoundPeripherals();
    bool isConnectingPeripheral() const;
    void readRssiOfConnectedDevice();
    bool isBluetoothEnabled() const;
    bool isBluetoothUnsupported() const;
    bool isCBCentralManagerStatePoweredOff() const;
    std::optional<std::vector<dev::BlePeripheralPtr>> retrievePeripheralsWithUUID(const std::string& identifier);
    std::optional<std::vector<dev::BlePeripheralPtr>> retrieveConnectedPeripheralsWithServices(
        const dev::BleUuid& service);
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral);
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout,
                     int characteristicNotFoundTimeout);
    void scanBTv4Devices(const std::vector<std::string>& deviceNames, int scanTimeout, int minRSSI,
                         float refreshInterval = 1.0f);
    bool isConnectedBTv2Device() const;
    bool isConnectedBTv2DeviceWithProtocolOfZENTA() const;
    void closeBTv2SessionAndReset();
    void stopScanBTv2();
    void connectBTv2(const std::shared_ptr<fnd::Object>& accessory);
    void scanBTv2Device(const std::vector<std::string>& deviceNames, const std::vector<std::string>& protocols,
                        int pollingTimeout);

protected:
    void init() override;
    // False for the Bluetooth-only variant: no audio objects are created.
    virtual bool usesAudio() const { return true; }
    void initAllObject();
    void initAndSetupChildController();

private:
    struct Children {
        std::shared_ptr<GA_CommandFormatBuilder> builder;
        std::shared_ptr<GA_ValidateSignalResult> validator;
        std::shared_ptr<AE1_AudioController> audioController;
        std::shared_ptr<AE1_AudioPlayerAndRecorder> unit;
        std::shared_ptr<AE1_CommandGenerator> generator;
    };
    enum class Notice : uint8_t { SignalStart, SignalEnd };

    Children children() const;
    void signalStart(AE1_DecoderController&) noexcept override;
    void signalEnd(AE1_DecoderController&) noexcept override;
    void pushNotice(Notice notice) noexcept;
    void drain(fnd::RtHandoff<Notice>& handoff);
    void ensureHandoffs();
    void KvoResultHandler_AudioController(int audioEvent);
    void KvoResultHandler_ValidateSignalResult();
    void addObserverForKvoAndNotifCenter(const Children& c);
    void removeObserverForKvoAndNotifCenter(const Children& c);
    void releaseAudioResource();
    void addHistory(fnd::Dictionary record);
    // The reply bytes of every format, kept by "cmdValidateThread" only.
    void runOnValidateThread(std::string_view selector, const fnd::Bytes& piece);
    void deliverReplies(const GA_BTReplyAssembler::Output& out, bool isBTv2Data);
    void clearBuffersOnValidateThread();
    // Runs the current loop until the write confirmation lowers isWritingValueBlock, the link drops or the
    // confirmation time-out passes.
    void waitForWriteConfirmation(double step);
    fnd::Bytes frameForDictionary(const Children& c, const fnd::Dictionary& apiCommand);
    // The children, with both debug hex texts cleared as every send begins.
    Children beginBluetoothSend();
    template <class Interface, class Call>
    void callBTv4Delegate(Call&& call) {
        auto d = BTv4ScanAndConnectionDelegate();
        if (auto* capable = dynamic_cast<Interface*>(d.get())) call(*capable);
    }
    template <class Interface, class Call>
    void callBTv2Delegate(Call&& call) {
        auto d = BTv2ScanAndConnectionDelegate();
        if (auto* capable = dynamic_cast<Interface*>(d.get())) call(*capable);
    }
    // At once for client codes 11 and 12, through the main queue for the others.
    void deliverBTv4(std::function<void()> event);
    // Steps 1 to 3 of every send: debug texts cleared, the gate, the volume kept; false when refused.
    bool beginSend(const Children& c);
    void playCommand(const Children& c, const std::optional<fnd::Bytes>& frame, int mode);
    // Calls the delegate through Interface when it implements it.
    template <class Interface, class Call>
    void callDelegate(Call&& call) {
        auto d = delegate();
        if (auto* capable = dynamic_cast<Interface*>(d.get())) call(*capable);
    }

    std::atomic<int> audioState_{0};
    std::atomic<int> objClientCode_{GA_ClientCode_Initial};
    std::atomic<bool> detectDeviceChange_{false};
    std::atomic<bool> isReleasedAudioResource_{false};
    std::atomic<bool> isStartedAudioPlayerAndRecorder_{false};
    std::atomic<bool> isEnableCommandHistory_{false};
    std::atomic<double> receivedFrequency_{0};
    bool isKeepThreadAlive_ = false;  // written once, before the threads start

    mutable fnd::Mutex lock_;
    std::weak_ptr<GA_GenericAudioControllerDelegate> delegate_;  // under lock_
    std::weak_ptr<fnd::Object> btv2ScanDelegate_, btv4ScanDelegate_;  // under lock_
    Children children_;                                               // under lock_
    fnd::Bytes receivedAudioData_;                                    // under lock_
    GA_BTReplyAssembler btAssembler_;                                 // under lock_
    std::atomic<bool> isWritingValueBlock_{false};
    fnd::Array commandHistory_;                                       // under lock_

    fnd::Thread cmdValidateThread_, timerThread_, sendAndDecodeThread_;

    // The decoders' notices: one hand-off per consumer, created before the unit first starts and kept
    // until the engine goes; the audio thread reads the pointers atomically.
    std::unique_ptr<fnd::RtHandoff<Notice>> mainHandoff_, validateThreadHandoff_;
    std::atomic<fnd::RtHandoff<Notice>*> mainNotices_{nullptr}, validateThreadNotices_{nullptr};
};

// The Bluetooth-only variant: no audio objects; stopping only clears and reports state 0. Nothing in this
// system creates it.
class GA_GenericBleController : public GA_GenericAudioController {
public:
    static std::shared_ptr<GA_GenericBleController> sharedController();
    void stopPlayerAndRecorderAndReset() override;

protected:
    bool usesAudio() const override { return false; }
};

// Empty classes of the engine's public interface.
class GA_Configuration {};
class GA_PublicEnum {};

}  // namespace zenta
