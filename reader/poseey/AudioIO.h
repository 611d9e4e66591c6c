#pragma once
// The Poseey reader's audio glue: plays the command layer's samples on the headset output once, or again
// every second until told to stop, and keeps a recording running on the headset input whose blocks go to
// the read-complete delegate on the thread that started it. Every player operation runs in order on one
// player thread, so a replay being prepared and a stop from the main thread never overlap; stopPlayback
// returns only once the player has stopped, after which the played samples may be rewritten.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/foundation/Thread.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "reader/poseey/AQPCMDataPlayer.h"
#include "reader/poseey/AQPCMRecorder.h"

namespace poseey {

class AudioReadDelegate {
public:
    virtual ~AudioReadDelegate() = default;
    virtual void readComplete(const int16_t* samples, unsigned long count) = 0;
};

class AudioIO : public fnd::Object, public AudioDataReceiving, public AQPlayerDelegate {
public:
    static constexpr double kResendSeconds = 1.0;

    static std::shared_ptr<AudioIO> getAudioIO();
    AudioIO();
    ~AudioIO() override;

    void initAudioIO();
    void send(const int16_t* pcm, uint16_t len, bool repeat);
    void playbackAudio(const int16_t* pcm, uint16_t pcmLen);
    void TimerForPlayerPcm(fnd::Timer& timer);
    void stopResend();
    void stopPlayback();
    void startListen();
    void stopListen();
    void restart();
    void close();

    void receiveAudioData(const AudioBufferItem& item) override;
    void playbackWillStart() override {}
    void playbackDidStop() override {}

    std::weak_ptr<AudioReadDelegate> readCompleteDelegate;

    // Observers for tests and diagnostics.
    bool resending() const { return resendTimer_ != nullptr; }
    AQPCMDataPlayer* player() const { return m_palyer.get(); }
    AQPCMRecorder* recorder() const { return m_recorder.get(); }

private:
    void createPlayer();
    void playOnPlayerThread(const int16_t* pcm, uint16_t len);

    const int16_t* pcm_ = nullptr;
    uint16_t pcmLen_ = 0;
    std::unique_ptr<AQPCMDataPlayer> m_palyer;
    std::unique_ptr<AQPCMRecorder> m_recorder;
    int32_t _samplePlayer = 0;
    int32_t _sampleRecorder = 0;
    std::shared_ptr<fnd::Timer> resendTimer_;
    fnd::Thread playerThread_;
    bool playerActive_ = false;  // a play was asked for since the last stop
    std::atomic<uint64_t> playGeneration_{0};
};

}  // namespace poseey
