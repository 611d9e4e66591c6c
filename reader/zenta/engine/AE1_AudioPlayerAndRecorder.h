#pragma once
// The input/output audio unit of the audio-jack readers: at 44,100 frames per second the render callback
// captures the microphone line, feeds it to one or two Manchester decoders and lets the waveform generator
// fill the headphone output (stereo, 16-bit big-endian).
//
// Start, stop and the settings run on the engine's threads. The render callback allocates nothing and
// takes no lock: the capture scratch is sized at start for the hardware's cycle, and the unit handle it
// checks is atomic. Stopping returns only after a running callback has ended.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/device/AudioTypes.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Sync.h"

namespace dev {
class IoAudioUnit;
}

namespace zenta {

class AE1_CommandGenerator;
class AE1_DecoderController;
class AE1_DecoderControllerListener;

class AE1_AudioPlayerAndRecorder {
public:
    static constexpr double kSampleRate = 44100.0;

    AE1_AudioPlayerAndRecorder();
    ~AE1_AudioPlayerAndRecorder();
    AE1_AudioPlayerAndRecorder(const AE1_AudioPlayerAndRecorder&) = delete;
    AE1_AudioPlayerAndRecorder& operator=(const AE1_AudioPlayerAndRecorder&) = delete;

    // Not owned; must outlive the running unit. Set it while no unit runs.
    void SetCommandGenerator(AE1_CommandGenerator* generator) { commander_.store(generator); }
    // One listener for the notices of both decoders; ignored (and logged) while a unit runs.
    void setDecoderListener(AE1_DecoderControllerListener* listener);

    // Sets the unit up and starts it, replacing a running one. A failed step is logged, the media server is
    // revived, and the object is left without a unit.
    void startPlayerAndRecorder();
    // Harmless when no unit runs. A reply the decoders were still receiving is dropped; the frames they
    // finished stay to be read.
    void stopPlayerAndRecorderAndReset();
    bool isRunning() const { return audioUnit_.load() != nullptr; }

    // The first decoder at `rate`; the second off (rate −1, not fed).
    void SetDataRate(double rate);
    // Both decoders; the second is fed only while its rate is above 0.
    void SetDataRate(double rate1, double rate2);
    void setBatchMode(int n);
    void setDecodeMethod_EndDetectBySlience();
    void setDecodeMethod_EndDetectByLength();

    // The next frame of the first decoder, else of the second (empty when neither has one); the data rate
    // of the decoder asked last becomes the signal frequency.
    fnd::Bytes getSignalResult();
    double getSignalFrequency() const { return receivedFrequency_.load(); }
    const char* getAudioDecoderVersion() const;

    AE1_DecoderController& decoderController1() { return *decoderController1_; }
    AE1_DecoderController& decoderController2() { return *decoderController2_; }

    // The callback's work once the input is captured: both decoders, then the generator into ioData.
    // Real-time: allocates, locks and blocks nothing.
    void decodeAndPlay(std::span<const int16_t> captured, dev::AudioBufferList* ioData) noexcept;

    // The render callback, registered with the object as its context.
    static dev::OSStatus playAndRecordCallback(void* context, uint32_t* actionFlags, const dev::AudioTimeStamp* timeStamp,
                                               uint32_t busNumber, uint32_t numberFrames, dev::AudioBufferList* ioData);

private:
    bool setupAudioUnit();
    void audioUnitSetupAndStart();
    // Under lock_.
    void stopAndDispose(const char* stopFailureText);
    // The callback cannot log: its failures are counted and logged here (once, with the last status) when
    // frames are read or the unit stops.
    void reportRenderFailures();
    dev::OSStatus render(uint32_t* actionFlags, const dev::AudioTimeStamp* timeStamp, uint32_t numberFrames,
                         dev::AudioBufferList* ioData) noexcept;

    std::unique_ptr<AE1_DecoderController> decoderController1_;
    std::unique_ptr<AE1_DecoderController> decoderController2_;
    std::atomic<AE1_CommandGenerator*> commander_{nullptr};
    std::atomic<double> receivedFrequency_{0};

    fnd::Mutex lock_;
    std::shared_ptr<dev::IoAudioUnit> unit_;  // under lock_
    // What the callback sees: the unit while it may render, else nullptr.
    std::atomic<dev::IoAudioUnit*> audioUnit_{nullptr};
    // The capture scratch, sized before the unit starts; the callback only writes into it.
    std::vector<int16_t> scratch_;
    std::atomic<uint32_t> scratchFrames_{0};
    std::atomic<uint32_t> renderFailures_{0};
    std::atomic<dev::OSStatus> lastRenderStatus_{0};
};

}  // namespace zenta
