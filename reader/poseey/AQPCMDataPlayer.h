#pragma once
// Plays a buffer of 16-bit mono samples through an output audio queue in 512-frame buffers, reading the
// samples in place (they must stay valid until playback stops), and tells a delegate on its host thread
// when the queue starts and stops running.
#include <cstdint>
#include <memory>

#include "platform/device/AudioQueue.h"
#include "platform/foundation/Thread.h"

namespace poseey {

class AQPlayerDelegate {
public:
    virtual ~AQPlayerDelegate() = default;
    virtual void playbackWillStart() {}
    virtual void playbackDidStop() {}
};

class AQPCMDataPlayer {
public:
    static constexpr uint32_t kBufferFrames = 512;
    static constexpr int kBuffers = 3;
    static constexpr float kPlayerVolume = 0.8f;

    AQPCMDataPlayer(int32_t sampleRate, int32_t channels, const int16_t* samples, uint32_t size, fnd::Thread hostThread,
                    std::weak_ptr<AQPlayerDelegate> delegate);
    ~AQPCMDataPlayer();
    AQPCMDataPlayer(const AQPCMDataPlayer&) = delete;
    AQPCMDataPlayer& operator=(const AQPCMDataPlayer&) = delete;

    // 1 on success, 0 on failure.
    int Initialise();
    // New data (`count` samples), played from its start.
    void feedAudioData(const int16_t* samples, uint32_t count);
    int Start();
    int Stop(bool immediate);
    int Shutdown();

    bool initialised() const { return initialised_; }
    dev::AudioQueue* queue() const { return queue_.get(); }

private:
    static void queueCallback(void* self, dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer);
    static void isRunningProc(void* self, dev::AudioQueue* queue, dev::QueueProperty property);
    void refill(dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer);

    dev::StreamFormat format_;
    std::shared_ptr<dev::AudioQueue> queue_;
    int32_t sampleRate_;
    int32_t channels_;
    const int16_t* samples_;
    uint32_t size_;
    uint32_t position_ = 0;
    dev::AudioQueueBuffer* buffers_[kBuffers] = {};
    bool initialised_ = false;
    std::weak_ptr<AQPlayerDelegate> delegate_;
    fnd::Thread hostThread_;
};

}  // namespace poseey
