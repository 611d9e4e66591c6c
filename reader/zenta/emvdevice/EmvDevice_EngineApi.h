/*
 * Puts an abstract interface between the card reader core and its audio and Bluetooth links,
 * together with the implementation the application uses. A caller takes the engine from shared(),
 * hands it weak delegates and settings, then starts audio or connects over BTv2 or BTv4 and sends
 * commands. The sending calls return nothing, so a reader's answer cannot be read from them. The
 * application's class has no data members: each call looks up the shared controller again, so all
 * link state lives there.
 */
#pragma once
// The link engine as the EMV device core and its companions use it. In the application it is the shared
// GA_GenericAudioController (EmvDevice_GAEngine); a test installs a scriptable stand-in with
// EmvDevice_EngineApi::install before it first uses the core.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/BlePeripheral.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"

namespace zenta {

// Every method except the destructor and the two static functions is pure virtual, so a
// replacement engine must implement them all before it can be created. A new method therefore
// needs three edits: the declaration here, an override in EmvDevice_GAEngine and the definition
// that forwards it.
class EmvDevice_EngineApi {
public:
    // Virtual so that deleting an engine through a pointer to this interface runs the destructor
    // of the concrete class.
    virtual ~EmvDevice_EngineApi() = default;

    // The engine of this world: the one installed, else the shared GA_GenericAudioController.
    static std::shared_ptr<EmvDevice_EngineApi> shared();
    // Replaces the engine that later shared() calls return. Code that already holds the previous
    // pointer goes on using that one, which is why the swap belongs before first use. Installing
    // an empty pointer makes the next shared() create the application's engine again.
    static void install(std::shared_ptr<EmvDevice_EngineApi> engine);

    // --- Delegates and client settings ---
    virtual void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate) = 0;
    // The receiver is passed weakly, so registering it does not keep it alive; the caller must own
    // it for as long as it wants callbacks. It is typed only as fnd::Object, so the compiler
    // cannot check that it has the handlers the engine will look for.
    virtual void setBTv2ScanAndConnectionDelegate(std::weak_ptr<fnd::Object> receiver) = 0;
    virtual void setBTv4ScanAndConnectionDelegate(std::weak_ptr<fnd::Object> receiver) = 0;
    // Two separate virtual overloads: a subclass that overrides just one hides the other from
    // calls made through the subclass type.
    virtual void setClientCode(int code) = 0;
    virtual void setClientCode(int code, const fnd::Dictionary& optionDict) = 0;
    // Expects message names mapped to hex ids, the form EmvDevice_FormatProtocol::GetCmdSetDict
    // produces, for example HostCmd_StartEmv_0x8200 mapped to 8200.
    virtual void setCmdSetDictForValidation(const fnd::Dictionary& cmdSetDict) = 0;
    virtual void updateClientSetting() = 0;
    virtual void setDetectDeviceChange(bool detect) = 0;
    virtual void setOutputFrequency(int hz) = 0;
    virtual bool isDevicePresent() = 0;
    virtual bool isAllowMicrophoneUsage() = 0;
    virtual void enableRestoreVolumeInBackground(bool enable) = 0;

    // --- Audio life cycle ---
    virtual bool startGA_GenericAudioController() = 0;
    virtual void stopGA_GenericAudioController() = 0;
    virtual void forceResetIsStartedAudioPlayerAndRecorder() = 0;
    // The application's engine applies this to the one shared controller, so it affects every user
    // of the engine and not just the caller.
    virtual void releaseSharedController() = 0;
    virtual bool isReleasedAudioResource() = 0;
    virtual double getSignalPlayingTime() = 0;
    virtual double receivedFrequency() = 0;

    // --- Sending ---
    virtual void GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                        double playTimeInSecond2) = 0;
    // The id is a single byte here, so it can carry a two-digit id such as 50 or 66 but not a
    // four-digit one such as 8200. The data is passed as a view, so the bytes behind it must stay
    // valid during the call.
    virtual void GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data) = 0;
    virtual void GenerateAudioCommand(const fnd::Dictionary& apiCommand) = 0;
    // Unlike the calls around it, this one hands the bytes back to the caller.
    virtual fnd::Bytes getChannelData_C11(const fnd::Dictionary& apiCommand) = 0;
    virtual void sendBTv2Data(const fnd::Dictionary& apiCommand) = 0;
    // Takes the same dictionary type as sendBTv2Data, so the compiler cannot notice a command
    // built for the other format; the caller has to pick the matching method.
    virtual void sendBTv2Data_OldCmdFormat(const fnd::Dictionary& command) = 0;
    virtual void sendBTv4Data(const fnd::Dictionary& apiCommand) = 0;
    // Takes the parts of a command one by one instead of a dictionary. Bluetooth LE knows writes
    // that the peripheral confirms and writes that it does not, and isWithResponse chooses between
    // them.
    virtual void sendBTv4Data(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat,
                              bool isWithResponse) = 0;

    // --- Worker threads and history ---
    // Performs the named handler of target on "sendAndDecodeThread", "timerThread" or "cmdValidateThread",
    // without waiting; only names registered for the target's class run.
    virtual void addToThread(const std::shared_ptr<fnd::Object>& target, std::string_view threadName,
                             std::string_view selectorString, const fnd::Value& data) = 0;
    virtual fnd::Array commandHistory() = 0;
    virtual void clearCommandHistory() = 0;

    // --- Versions ---
    virtual std::string getAudioEngineVersion() = 0;
    virtual std::string getAudioDecoderVersion() = 0;
    virtual std::string getGA_GenericAudioControllerVersion() = 0;

    // --- Bluetooth ---
    virtual bool isConnectedBTv2Device() = 0;
    virtual bool isConnectedBTv2DeviceWithProtocolOfZENTA() = 0;
    virtual bool isConnectedBTv4Device() = 0;
    // Returned as the common base type, as is the peripheral below, so a caller that needs the
    // concrete class must cast it and handle a cast that fails.
    virtual std::shared_ptr<fnd::Object> getConnectedEAAccessory() = 0;
    virtual std::shared_ptr<fnd::Object> getConnectedPeripheral() = 0;
    virtual void scanBTv2Device(const std::vector<std::string>& deviceNames, const std::vector<std::string>& protocols,
                                int pollingTimeout) = 0;
    virtual void connectBTv2(const std::shared_ptr<fnd::Object>& accessory) = 0;
    virtual void stopScanBTv2() = 0;
    virtual void closeBTv2SessionAndReset() = 0;
    // RSSI values are negative dBm, so a minimum of -60 is stricter than one of -90.
    virtual void scanBTv4Devices(const std::vector<std::string>& deviceNames, int scanTimeout, int minRSSI,
                                 float refreshInterval) = 0;
    virtual void stopScanBTv4() = 0;
    virtual void clearFoundPeripherals() = 0;
    // An absent result and an empty list are different answers, so test the optional before
    // reading the vector.
    virtual std::optional<std::vector<dev::BlePeripheralPtr>> retrievePeripheralsWithUUID(const std::string& uuid) = 0;
    virtual std::string convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& peripheral) = 0;
    // Both timeouts are plain ints next to each other, so swapped arguments would still compile.
    virtual void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout,
                             int characteristicNotFoundTimeout) = 0;
    virtual void disconnectBTv4() = 0;
    virtual bool isConnectingPeripheral() = 0;
    // Kept apart from the powered-off state below because the user can switch Bluetooth on, but
    // cannot add it to a device that lacks it.
    virtual bool isBluetoothUnsupported() = 0;
    virtual bool isCBCentralManagerStatePoweredOff() = 0;
};

// The application's engine: every call goes to GA_GenericAudioController::sharedController().
class EmvDevice_GAEngine : public EmvDevice_EngineApi {
public:
    // The override keyword on this and the following methods turns a signature that no longer
    // matches the interface into a compile error instead of a second, unrelated method.
    void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate) override;
    void setBTv2ScanAndConnectionDelegate(std::weak_ptr<fnd::Object> receiver) override;
    void setBTv4ScanAndConnectionDelegate(std::weak_ptr<fnd::Object> receiver) override;
    void setClientCode(int code) override;
    void setClientCode(int code, const fnd::Dictionary& optionDict) override;
    void setCmdSetDictForValidation(const fnd::Dictionary& cmdSetDict) override;
    void updateClientSetting() override;
    void setDetectDeviceChange(bool detect) override;
    void setOutputFrequency(int hz) override;
    bool isDevicePresent() override;
    bool isAllowMicrophoneUsage() override;
    // The one method that does not end at the controller itself: it goes on to the controller's
    // audio object and does nothing when there is none.
    void enableRestoreVolumeInBackground(bool enable) override;
    bool startGA_GenericAudioController() override;
    void stopGA_GenericAudioController() override;
    void forceResetIsStartedAudioPlayerAndRecorder() override;
    void releaseSharedController() override;
    bool isReleasedAudioResource() override;
    double getSignalPlayingTime() override;
    double receivedFrequency() override;
    void GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                double playTimeInSecond2) override;
    void GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data) override;
    void GenerateAudioCommand(const fnd::Dictionary& apiCommand) override;
    fnd::Bytes getChannelData_C11(const fnd::Dictionary& apiCommand) override;
    void sendBTv2Data(const fnd::Dictionary& apiCommand) override;
    void sendBTv2Data_OldCmdFormat(const fnd::Dictionary& command) override;
    void sendBTv4Data(const fnd::Dictionary& apiCommand) override;
    void sendBTv4Data(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat,
                      bool isWithResponse) override;
    void addToThread(const std::shared_ptr<fnd::Object>& target, std::string_view threadName,
                     std::string_view selectorString, const fnd::Value& data) override;
    fnd::Array commandHistory() override;
    void clearCommandHistory() override;
    std::string getAudioEngineVersion() override;
    std::string getAudioDecoderVersion() override;
    std::string getGA_GenericAudioControllerVersion() override;
    bool isConnectedBTv2Device() override;
    bool isConnectedBTv2DeviceWithProtocolOfZENTA() override;
    bool isConnectedBTv4Device() override;
    std::shared_ptr<fnd::Object> getConnectedEAAccessory() override;
    std::shared_ptr<fnd::Object> getConnectedPeripheral() override;
    void scanBTv2Device(const std::vector<std::string>& deviceNames, const std::vector<std::string>& protocols,
                        int pollingTimeout) override;
    void connectBTv2(const std::shared_ptr<fnd::Object>& accessory) override;
    void stopScanBTv2() override;
    void closeBTv2SessionAndReset() override;
    void scanBTv4Devices(const std::vector<std::string>& deviceNames, int scanTimeout, int minRSSI,
                         float refreshInterval) override;
    void stopScanBTv4() override;
    void clearFoundPeripherals() override;
    std::optional<std::vector<dev::BlePeripheralPtr>> retrievePeripheralsWithUUID(const std::string& uuid) override;
    std::string convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& peripheral) override;
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout,
                     int characteristicNotFoundTimeout) override;
    void disconnectBTv4() override;
    bool isConnectingPeripheral() override;
    bool isBluetoothUnsupported() override;
    bool isCBCentralManagerStatePoweredOff() override;

private:
    // Asked anew for each call and never stored, so no stale controller is kept across
    // releaseSharedController().
    static std::shared_ptr<GA_GenericAudioController> engine() { return GA_GenericAudioController::sharedController(); }
};

}  // namespace zenta
