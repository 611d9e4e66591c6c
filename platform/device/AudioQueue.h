#pragma once
// Audio queues: output queues that play buffers the application fills, input queues that deliver
// captured buffers, each with its callbacks on a platform thread of its own ("audio.queue.out.<n>",
// "audio.queue.in.<n>"). Linear PCM, 16-bit, 1 or 2 channels, at 8 000, 16 000, 32 000 or 44 100 Hz.
//
// Timing, in (virtual) time: an output queue plays its buffers back to back from start(); a buffer's
// samples reach the jack when it begins to play and the buffer comes back through the callback when it
// has played (frames / rate later). If the queue runs dry it plays silence until the next enqueue; the jack
// hears of it (AudioHardware::endOutput), as it does when the queue stops, pauses, resets or goes. A queue
// whose thread is late (a busy machine) plays its buffers late, back to back on their own timeline, as the
// hardware would have played them; so does an input queue, which hands over every buffer late, in a burst,
// each with its own time stamp. An
// input queue fills each enqueued buffer over the next capacity / (rate · bytes per frame) seconds and
// hands it over at the end; while no buffer is enqueued the captured signal is lost.
//
// stop(true) ends at once and drops what is queued (an input queue hands back the buffer it was filling
// with no packets); stop(false) lets the queued buffers play out (or fill) first. The is-running property
// changes when the queue really starts and stops; its listeners are called on the queue's thread.
//
// Calls made from the queue's own thread (inside a callback) act at once and allocate nothing; calls
// from other threads act at once until the queue first starts (its start included: the stream begins when
// start() is called), and wait for the queue's thread from then on. Every call is recorded and scriptable through
// AudioHardware::script() ("queue.new", "queue.allocateBuffer", "queue.enqueue", "queue.start",
// "queue.stop", "queue.pause", "queue.reset", "queue.flush", "queue.dispose", "queue.setVolume",
// "queue.addListener", "queue.enableMetering") except from inside a callback, where only the outcome
// rules apply.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/device/AudioTypes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"

namespace dev {

class AudioHardware;
class AudioQueue;

struct AudioQueueBuffer {
    uint32_t audioDataBytesCapacity = 0;
    void* audioData = nullptr;
    uint32_t audioDataByteSize = 0;
    void* userData = nullptr;
};

enum class QueueProperty { IsRunning };

using QueueOutputCallback = void (*)(void* userData, AudioQueue* queue, AudioQueueBuffer* buffer);
using QueueInputCallback = void (*)(void* userData, AudioQueue* queue, AudioQueueBuffer* buffer,
                                    const AudioTimeStamp* startTime, uint32_t packets, const void* packetDescriptions);
using QueuePropertyListener = void (*)(void* userData, AudioQueue* queue, QueueProperty property);

struct LevelMeter {
    float averagePower = -120.0f;  // dB relative to full scale
    float peakPower = -120.0f;
};

class AudioQueue : public std::enable_shared_from_this<AudioQueue> {
public:
    static OSStatus newOutput(const StreamFormat& format, QueueOutputCallback callback, void* userData,
                              std::shared_ptr<AudioQueue>& out);
    static OSStatus newInput(const StreamFormat& format, QueueInputCallback callback, void* userData,
                             std::shared_ptr<AudioQueue>& out);

    OSStatus allocateBuffer(uint32_t bytes, AudioQueueBuffer** out);
    OSStatus enqueueBuffer(AudioQueueBuffer* buffer);
    OSStatus start();
    OSStatus stop(bool immediate);
    OSStatus pause();
    // Drops what is queued without callbacks.
    OSStatus reset();
    OSStatus flush();
    OSStatus dispose(bool immediate);

    OSStatus setVolume(float volume);  // output gain 0…1
    float volume() const { return volume_.load(); }
    OSStatus addPropertyListener(QueueProperty property, QueuePropertyListener listener, void* userData);
    OSStatus removePropertyListener(QueueProperty property, QueuePropertyListener listener, void* userData);
    bool isRunning() const { return running_.load(); }
    OSStatus enableLevelMetering(bool enabled);
    // The level of the last buffer captured (input queues with metering on).
    OSStatus currentLevelMeterDB(LevelMeter& out);
    const StreamFormat& streamDescription() const { return format_; }
    const fnd::Thread& thread() const { return thread_; }

    AudioQueue(bool output, const StreamFormat& format);
    ~AudioQueue();
    AudioQueue(const AudioQueue&) = delete;
    AudioQueue& operator=(const AudioQueue&) = delete;

private:
    struct Slot {
        AudioQueueBuffer buffer;
        std::unique_ptr<uint8_t[]> storage;
        bool queued = false;
    };
    template <class F>
    OSStatus onQueue(F&& work);
    bool onQueueThread() const;
    Slot* slotOf(AudioQueueBuffer* buffer);
    void kick();
    void beginNext();
    void bufferDone(uint64_t epoch);
    void finishStop();
    void setRunning(bool running);
    void pushFront(Slot* slot);
    Slot* popFront();
    void pushBack(Slot* slot);
    void deliverInput(Slot* slot, uint32_t frames);
    // Output: the samples sent to the jack end here; the jack hears silence after them.
    void endOutputSegment();
    void dropQueued();
    uint32_t framesOf(const Slot& slot) const;

    const bool output_;
    const StreamFormat format_;
    const uint32_t rate_;
    fnd::Thread thread_;
    std::shared_ptr<AudioHardware> hardware_;
    QueueOutputCallback outputCallback_ = nullptr;
    QueueInputCallback inputCallback_ = nullptr;
    void* userData_ = nullptr;
    struct Listener {
        QueuePropertyListener proc;
        void* userData;
    };
    std::vector<Listener> listeners_;
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> running_{false};
    std::atomic<bool> disposed_{false};
    // Calls before the first start act on the caller's thread, one at a time; from the first start on, on
    // the queue's thread.
    std::mutex beforeStart_;
    std::atomic<bool> startedOnce_{false};

    // Owned by the queue's thread.
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<Slot*> ring_;  // queued buffers, FIFO, capacity = allocated buffers + 1
    size_t head_ = 0, count_ = 0;
    Slot* current_ = nullptr;
    bool started_ = false;   // start() until the queue stops
    bool draining_ = false;  // stop(false) under way
    bool inCallback_ = false;
    uint64_t epoch_ = 0;     // cancels the pending buffer end of a stopped stream
    fnd::TimePoint segmentStart_;
    uint64_t segmentFrames_ = 0;
    bool newSegment_ = true;
    bool currentNew_ = false;
    bool outputOpen_ = false;  // samples went to the jack since the last end of the output
    bool notifyPending_ = false;
    fnd::TimePoint currentStart_;
    std::vector<int16_t> mono_;
    bool metering_ = false;
    LevelMeter meter_;
    uint64_t capturedFrames_ = 0;
};

}  // namespace dev
