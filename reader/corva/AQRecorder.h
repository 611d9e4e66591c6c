#pragma once
// Captures the headset microphone through an input audio queue in buffers of 0.2 s (1600 samples at
// 8000 Hz, 6400 at 32000 Hz). The input callback only copies each buffer into a preallocated ring and
// hands its slot to the capture thread, where the receiver demodulates, parses and calls the listener;
// so the callback allocates, locks and waits for nothing, and a receiver that blocks delays only itself.
//
// The audio keeps its pace whatever the capture thread does: the ring holds kMaxLagSeconds of buffers, so a
// capture thread held up that long (a busy phone) takes every buffer late, in order, and misses nothing.
// Buffers that come while the ring is full are lost; the receiver hears of the gap before the next buffer,
// so that it never reads the audio on both sides of a gap as one signal.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/device/AudioQueue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RtHandoff.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"

namespace corva {

class AQRecorder {
public:
    // The demodulation path of a captured buffer, chosen when it was captured.
    enum class Path { F2F4k, Fsk, F2F };

    class Receiver {
    public:
        virtual ~Receiver() = default;
        // On the capture thread, for every captured buffer of the current capture.
        virtual void captured(std::span<const int16_t> samples, Path path) = 0;
        // On the capture thread, before the first buffer of each capture: nothing of an earlier one follows.
        virtual void captureStarted() {}
        // On the capture thread, before a buffer that follows lost ones: what comes next does not follow on
        // from what came before.
        virtual void captureLost(uint32_t buffers) { (void)buffers; }
        // On the capture thread, after each buffer: the audio up to `through` (the platform clock) has been
        // captured and handed over.
        virtual void heardThrough(fnd::TimePoint through) { (void)through; }
    };

    static constexpr int kBuffers = 3;
    static constexpr double kBufferSeconds = 0.2;
    // How far the capture thread may fall behind the audio before buffers are lost.
    static constexpr int kMaxLagSeconds = 10;

    // fourK: the controller's 4k flag, which sets the capture rate and path.
    explicit AQRecorder(const std::atomic<bool>& fourK);
    ~AQRecorder();
    AQRecorder(const AQRecorder&) = delete;
    AQRecorder& operator=(const AQRecorder&) = delete;

    // 1 = FSK, anything else F2F.
    void setRecvMode(int mode) { recvMode_.store(mode); }
    int recvMode() const { return recvMode_.load(); }

    dev::OSStatus StartRecord(Receiver& receiver);
    // Stops the queue at once; buffers already handed over but not yet processed are dropped.
    dev::OSStatus StopRecord();
    bool isRunning() const;
    // A capture is started and not stopped (its buffers may still be on their way to the receiver).
    bool capturing() const { return capturing_.load(); }
    // The end of the audio of the current capture that the receiver has been handed: the capture's start
    // until its first buffer has been handed over.
    fnd::TimePoint heardThrough() const { return fnd::TimePoint(fnd::Duration(heardThrough_.load())); }
    // Buffers lost because the capture thread fell behind by more than kMaxLagSeconds.
    size_t lostBuffers() const { return handoff_ ? handoff_->dropped() : 0; }
    // The rate of the last capture's queue; 0 before the first.
    double sampleRate() const;
    const fnd::Thread& captureThread() const { return captureThread_; }
    // The input queue of the current (or last) capture; none before the first.
    std::shared_ptr<dev::AudioQueue> queue() const {
        std::lock_guard lock(m_);
        return queue_;
    }

    // Bytes for `seconds` of the format: bytes per frame times frames for a fixed frame size, else the
    // largest packet size times the packets.
    static uint32_t ComputeRecordBufferSize(const dev::StreamFormat& format, double seconds,
                                            uint32_t maxPacketSize = 0);

    static void MyInputBufferHandler(void* recorder, dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer,
                                     const dev::AudioTimeStamp* startTime, uint32_t packets,
                                     const void* packetDescriptions);

private:
    static constexpr size_t kHandoffCapacity = size_t(kMaxLagSeconds / kBufferSeconds);
    static constexpr size_t kRingSlots = kHandoffCapacity + 2;  // one being processed, one being written
    static constexpr size_t kSlotSamples = 6400;

    struct Handed {
        uint32_t slot = 0;
        uint32_t count = 0;
        Path path = Path::F2F;
        uint64_t generation = 0;
        int64_t endNanos = 0;  // the platform clock at the end of the buffer
        uint32_t lostBefore = 0;  // buffers lost just before this one
    };

    void input(dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer, const dev::AudioTimeStamp* startTime,
               uint32_t packets) noexcept;
    void drain();

    const std::atomic<bool>& fourK_;
    std::atomic<int> recvMode_{0};
    std::atomic<Receiver*> receiver_{nullptr};
    std::atomic<uint64_t> generation_{0};
    uint64_t deliveredGeneration_ = 0;  // the capture thread's: the capture whose buffers it last delivered
    std::atomic<bool> fourKCapture_{false};  // the rate of the running capture
    std::atomic<bool> capturing_{false};
    std::atomic<int64_t> heardThrough_{0};

    mutable fnd::Mutex m_;  // StartRecord and StopRecord, from the main and capture threads
    std::shared_ptr<dev::AudioQueue> queue_;

    std::vector<int16_t> ring_;
    size_t writeSlot_ = 0;    // the input callback's
    uint32_t lostSince_ = 0;  // the input callback's: buffers lost since the last one handed over
    fnd::Thread captureThread_;
    std::unique_ptr<fnd::RtHandoff<Handed>> handoff_;
};

}  // namespace corva
