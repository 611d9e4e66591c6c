#pragma once
// What the older ChipSwipe core uses of the reader link engine over the audio jack: configuration, the
// transport, frequencies, the command history and the two worker threads. ChipSwipe0_GALinkEngine forwards
// to the shared GA_GenericAudioController; tests put a recording substitute in its place.
#include <cstdint>
#include <memory>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"

namespace zenta {

class ChipSwipe0_LinkEngine {
public:
    virtual ~ChipSwipe0_LinkEngine() = default;

    virtual void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate) = 0;
    virtual void setClientCode(int code) = 0;
    virtual void setCmdSetDictForValidation(const fnd::Dictionary& cmdSetDict) = 0;
    virtual void setDetectDeviceChange(bool detect) = 0;
    virtual bool isReleasedAudioResource() const = 0;
    virtual bool startGA_GenericAudioController() = 0;
    virtual void stopGA_GenericAudioController() = 0;
    virtual void forceResetIsStartedAudioPlayerAndRecorder() = 0;
    virtual void clearCommandHistory() = 0;
    // Oldest first; each entry holds "cCmdID".
    virtual fnd::Array commandHistory() const = 0;
    virtual bool isDevicePresent() = 0;
    virtual bool isAllowMicrophoneUsage() = 0;
    virtual double receivedFrequency() const = 0;
    virtual void setOutputFrequency(int hz) = 0;
    virtual fnd::Thread sendAndDecodeThread() const = 0;
    virtual fnd::Thread timerThread() const = 0;
    // Reports audio state 2 to the delegate once the frame has been played.
    virtual void GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat) = 0;
    // Seconds the last frame took to play.
    virtual double getSignalPlayingTime() const = 0;
};

// The production link: the process-wide GA_GenericAudioController.
class ChipSwipe0_GALinkEngine : public ChipSwipe0_LinkEngine {
public:
    explicit ChipSwipe0_GALinkEngine(std::shared_ptr<GA_GenericAudioController> engine = nullptr);

    void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate) override;
    void setClientCode(int code) override;
    void setCmdSetDictForValidation(const fnd::Dictionary& cmdSetDict) override;
    void setDetectDeviceChange(bool detect) override;
    bool isReleasedAudioResource() const override;
    bool startGA_GenericAudioController() override;
    void stopGA_GenericAudioController() override;
    void forceResetIsStartedAudioPlayerAndRecorder() override;
    void clearCommandHistory() override;
    fnd::Array commandHistory() const override;
    bool isDevicePresent() override;
    bool isAllowMicrophoneUsage() override;
    double receivedFrequency() const override;
    void setOutputFrequency(int hz) override;
    fnd::Thread sendAndDecodeThread() const override;
    fnd::Thread timerThread() const override;
    void GenerateCommand(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat) override;
    double getSignalPlayingTime() const override;

private:
    std::shared_ptr<GA_GenericAudioController> engine_;
};

}  // namespace zenta
