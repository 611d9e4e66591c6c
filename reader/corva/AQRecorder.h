#pragma once
// Captures the headset microphone through an input audio queue in buffers of 0.2 s (1600 samples at
// 8000 Hz, 6400 at 32000 Hz). The input callback only copies each buffer into a preallocated ring and
// hands its slot to the capture thread, where the receiver demodulates, parses and calls the listener;
// so the callback allocates, locks and waits for nothing, and a receiver that blocks delays only itself.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/device/AudioQueue.h"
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
    };

    static constexpr int kBuffers = 3;
    static constexpr double kBufferSeconds = 0.2;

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
    // The rate of the last capture's queue; 0 before the first.
    double sampleRate() const;
    const fnd::Thread& captureThread() const { return captureThread_; }

    // Bytes for `seconds` of the format: bytes per frame times frames for a fixed frame size, else the
    // largest packet size times the packets.
    static uint32_t ComputeRecordBufferSize(const dev::StreamFormat& format, double seconds,
                                            uint32_t maxPacketSize = 0);

    static void MyInputBufferHandler(void* recorder, dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer,
                                     const dev::AudioTimeStamp* startTime, uint32_t packets,
                                     const void* packetDescriptions);

private:
    static constexpr size_t kHandoffCapacity = 8;
    static constexpr size_t kRingSlots = kHandoffCapacity + 2;  // one being processed, one being written
    static constexpr size_t kSlotSamples = 6400;

    struct Handed {
        uint32_t slot = 0;
        uint32_t count = 0;
        Path path = Path::F2F;
        uint64_t generation = 0;
    };

    void input(dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer, uint32_t packets) noexcept;
    void drain();

    const std::atomic<bool>& fourK_;
    std::atomic<int> recvMode_{0};
    std::atomic<Receiver*> receiver_{nullptr};
    std::atomic<uint64_t> generation_{0};
    uint64_t deliveredGeneration_ = 0;  // the capture thread's: the capture whose buffers it last delivered
    std::atomic<bool> fourKCapture_{false};  // the rate of the running capture

    fnd::Mutex m_;  // StartRecord and StopRecord, from the main and capture threads
    std::shared_ptr<dev::AudioQueue> queue_;

    std::vector<int16_t> ring_;
    size_t writeSlot_ = 0;  // the input callback's
    fnd::Thread captureThread_;
    std::unique_ptr<fnd::RtHandoff<Handed>> handoff_;
};

}  // namespace corva
