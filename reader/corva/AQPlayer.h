#pragma once
// Plays one modulated Corva command through an output audio queue: three buffers of 735 samples refilled
// from the modulator's own buffer, which is read in place (the caller stops the queue before it
// modulates the next command). When the samples run out the queue drains and stops by itself.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/device/AudioQueue.h"

namespace corva {

class AQPlayer {
public:
    static constexpr uint32_t kPerBuffer = 735;
    static constexpr int kBuffers = 3;

    AQPlayer() = default;
    ~AQPlayer();
    AQPlayer(const AQPlayer&) = delete;
    AQPlayer& operator=(const AQPlayer&) = delete;

    // 0 = F2F, 1 = FSK.
    void setSendMode(int mode) { sendMode_.store(mode); }
    int sendMode() const { return sendMode_.load(); }

    // Disposes of the previous queue and plays the samples at the rate; 0 or the platform status.
    dev::OSStatus StartQueue(std::span<const int16_t> samples, uint32_t sampleRate);
    // Stops at once; 0 without a queue.
    dev::OSStatus StopQueue();
    dev::OSStatus PauseQueue();
    void DisposeQueue();
    bool isRunning() const;
    // The rate of the last queue; 0 before the first.
    double sampleRate() const;
    // The queue playing (or last played); none before the first.
    std::shared_ptr<dev::AudioQueue> queue() const { return queue_; }

    static void AQBufferCallback(void* player, dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer);

private:
    void fill(dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer, bool started);

    std::atomic<int> sendMode_{0};
    std::shared_ptr<dev::AudioQueue> queue_;
    const int16_t* samples_ = nullptr;
    uint32_t total_ = 0;
    uint32_t position_ = 0;
    bool ranOut_ = false;  // the samples ended while the queue was being primed
};

}  // namespace corva
