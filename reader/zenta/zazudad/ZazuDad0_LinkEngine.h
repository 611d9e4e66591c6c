#pragma once
// What the ZazuDad engine uses of the reader link engine: configuration, transports, queries, the command
// history and the two worker threads. ZazuDad0_GALinkEngine forwards to the shared GA_GenericAudioController;
// tests put a recording substitute in its place. Hex, TLV and check-byte helpers come from
// GA_DataConversions directly.
#include <cstdint>
#include <memory>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"

namespace zenta {

class ZazuDad0_LinkEngine {
public:
    virtual ~ZazuDad0_LinkEngine() = default;

    virtual void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate) = 0;
    virtual void setClientCode(int code) = 0;
    virtual void setCmdSetDictForValidation(const fnd::Dictionary& cmdSetDict) = 0;
    virtual void setDetectDeviceChange(bool detect) = 0;
    virtual bool isReleasedAudioResource() const = 0;
    virtual void stopGA_GenericAudioController() = 0;
    virtual void releaseSharedController() = 0;
    virtual void clearCommandHistory() = 0;
    // Oldest first; each entry holds "cCmdID" and "isReceived" (and for sent frames "isResend", "isSentAck").
    virtual fnd::Array commandHistory() const = 0;

    virtual bool isDevicePresent() = 0;
    virtual bool isConnectedBTv2Device() const = 0;
    virtual bool isConnectedBTv4Device() const = 0;
    bool isBTv4DeviceConnected() const { return isConnectedBTv4Device(); }
    virtual bool isAllowMicrophoneUsage() = 0;
    virtual bool isCBCentralManagerStatePoweredOff() const = 0;
    virtual bool isFoundCharacteristic_SendDataWithoutResponse() const = 0;
    virtual std::shared_ptr<fnd::Object> getConnectedPeripheral() const = 0;
    virtual void clearFoundPeripherals() = 0;
    virtual void disconnectBTv4() = 0;

    virtual fnd::Thread sendAndDecodeThread() const = 0;
    virtual fnd::Thread timerThread() const = 0;

    // Each transport reports audio state 2 to the delegate once the frame is out.
    virtual void GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data) = 0;
    virtual void sendBTv2Data_OldCmdFormat(const fnd::Dictionary& command) = 0;
    virtual void sendBTv4Data(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat,
                              bool isWithResponse) = 0;
    // Seconds the last audio frame took to play.
    virtual double getSignalPlayingTime() const = 0;
};

// The production link: the process-wide GA_GenericAudioController.
class ZazuDad0_GALinkEngine : public ZazuDad0_LinkEngine {
public:
    explicit ZazuDad0_GALinkEngine(std::shared_ptr<GA_GenericAudioController> engine = nullptr);

    void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate) override;
    void setClientCode(int code) override;
    void setCmdSetDictForValidation(const fnd::Dictionary& cmdSetDict) override;
    void setDetectDeviceChange(bool detect) override;
    bool isReleasedAudioResource() const override;
    void stopGA_GenericAudioController() override;
    void releaseSharedController() override;
    void clearCommandHistory() override;
    fnd::Array commandHistory() const override;
    bool isDevicePresent() override;
    bool isConnectedBTv2Device() const override;
    bool isConnectedBTv4Device() const override;
    bool isAllowMicrophoneUsage() override;
    bool isCBCentralManagerStatePoweredOff() const override;
    bool isFoundCharacteristic_SendDataWithoutResponse() const override;
    std::shared_ptr<fnd::Object> getConnectedPeripheral() const override;
    void clearFoundPeripherals() override;
    void disconnectBTv4() override;
    fnd::Thread sendAndDecodeThread() const override;
    fnd::Thread timerThread() const override;
    void GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data) override;
    void sendBTv2Data_OldCmdFormat(const fnd::Dictionary& command) override;
    void sendBTv4Data(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat,
                      bool isWithResponse) override;
    double getSignalPlayingTime() const override;

private:
    std::shared_ptr<GA_GenericAudioController> engine_;
};

}  // namespace zenta
