#pragma once
// Records 16-bit mono samples from the headset input through an input audio queue (three 0.2 s buffers),
// measures each buffer's level and hands it, as an AudioBufferItem, to a receiver on the receiver's host
// thread. The queue callback copies into a preallocated hand-off and never allocates, locks or waits;
// items reach the receiver in order. It also keeps the audio session in the play-and-record category
// while an input is available.
#include <cstdint>
#include <memory>

#include "platform/device/AudioQueue.h"
#include "platform/device/AudioSession.h"
#include "platform/foundation/RtHandoff.h"
#include "platform/foundation/Thread.h"
#include "reader/poseey/AudioBufferItem.h"

namespace poseey {

class AudioDataReceiving {
public:
    virtual ~AudioDataReceiving() = default;
    virtual void receiveAudioData(const AudioBufferItem& item) = 0;
};

class AQPCMRecorder {
public:
    static constexpr int kBuffers = 3;
    static constexpr double kBufferSeconds = 0.2;
    // Items the hand-off holds before the host thread takes them.
    static constexpr size_t kHandoffItems = 8;

    AQPCMRecorder(int32_t sampleRate, fnd::Thread hostThread, std::weak_ptr<AudioDataReceiving> receiver);
    ~AQPCMRecorder();
    AQPCMRecorder(const AQPCMRecorder&) = delete;
    AQPCMRecorder& operator=(const AQPCMRecorder&) = delete;

    // The file name is not used.
    void StartRecord(const char* fileName = nullptr);
    void StopRecord();
    bool IsRunning() const { return running_.load(); }
    dev::AudioQueue* Queue() const { return queue_.get(); }
    std::weak_ptr<AudioDataReceiving> GetAudioDataReceiver() const { return receiver_; }
    const fnd::Thread& GetHostThread() const { return hostThread_; }

    // Fills the record format for linear PCM; any other format id sets only the rate and the id.
    void SetupAudioFormat(uint32_t formatId);
    const dev::StreamFormat& recordFormat() const { return format_; }
    // Bytes for `seconds` of `format` (for formats without a fixed frame size: the largest packet times the
    // packet count, at least 1).
    static int ComputeRecordBufferSize(const dev::StreamFormat& format, double seconds);

    static void MyInputBufferHandler(void* self, dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer,
                                     const dev::AudioTimeStamp* startTime, uint32_t packets, const void* descriptions);
    // The audio-session listener: route changes and input availability.
    static void propListener(AQPCMRecorder* recorder, const dev::SessionEvent& event);

    // Items dropped because the host thread fell behind.
    size_t droppedItems() const { return handoff_ ? handoff_->dropped() : 0; }

private:
    void deliver();

    std::weak_ptr<AudioDataReceiving> receiver_;
    fnd::Thread hostThread_;
    std::shared_ptr<dev::AudioQueue> queue_;
    dev::AudioQueueBuffer* buffers_[kBuffers] = {};
    dev::StreamFormat format_;
    std::atomic<bool> running_{false};
    int32_t sampleRate_;
    std::unique_ptr<fnd::RtHandoff<AudioBufferItem>> handoff_;
    AudioBufferItem filling_;    // the queue thread's
    AudioBufferItem delivered_;  // the host thread's
};

}  // namespace poseey
