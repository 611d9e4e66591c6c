/*
 * Plays and records audio through a ring of client buffers, on one run-loop thread per queue.
 * kick() takes the next buffer, beginNext() places it in time and sets a timer for its end, and
 * bufferDone() gives it back through the client's callback and kicks again. Output samples go to
 * the hardware when a buffer begins; input samples are fetched when it ends. Public calls that
 * touch the ring pass through onQueue(), which runs them on the queue's thread once the queue has
 * been started. An immediate stop, pause, reset and dispose raise epoch_, so timers set earlier do
 * nothing.
 */
#include "platform/device/AudioQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/device/AudioHardware.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/RunLoop.h"

namespace dev {
namespace {

std::atomic<int> gQueues{0};

bool supportedRate(double rate) { return rate == 8000 || rate == 16000 || rate == 32000 || rate == 44100; }

// Rounds up to whole nanoseconds: one frame at 44100 Hz is 22675.7 ns and gives 22676. The product
// needs 128 bits, since frames times a billion passes 64 bits after about 18 billion frames.
fnd::Duration framesToTime(uint64_t frames, uint32_t rate) {
    unsigned __int128 ns = ((unsigned __int128)frames * 1'000'000'000u + rate - 1) / rate;
    return fnd::Duration(int64_t(ns));
}

float decibels(double level) { return level <= 0 ? -120.0f : std::max(-120.0f, float(20.0 * std::log10(level))); }

}  // namespace

OSStatus AudioQueue::newOutput(const StreamFormat& format, QueueOutputCallback callback, void* userData,
                               std::shared_ptr<AudioQueue>& out) {
    out.reset();
    if (OSStatus s = AudioHardware::shared()->script().enter("queue.new", "output")) return s;
    if (!format.supported() || !supportedRate(format.sampleRate)) return kFormatUnsupportedDataFormat;
    if (!callback) return kParamErr;
    out = std::make_shared<AudioQueue>(true, format);
    out->outputCallback_ = callback;
    out->userData_ = userData;
    return kNoErr;
}

OSStatus AudioQueue::newInput(const StreamFormat& format, QueueInputCallback callback, void* userData,
                              std::shared_ptr<AudioQueue>& out) {
    out.reset();
    if (OSStatus s = AudioHardware::shared()->script().enter("queue.new", "input")) return s;
    if (!format.supported() || !supportedRate(format.sampleRate)) return kFormatUnsupportedDataFormat;
    if (!callback) return kParamErr;
    out = std::make_shared<AudioQueue>(false, format);
    out->inputCallback_ = callback;
    out->userData_ = userData;
    return kNoErr;
}

AudioQueue::AudioQueue(bool output, const StreamFormat& format)
    : output_(output), format_(format), rate_(uint32_t(format.sampleRate)), hardware_(AudioHardware::shared()) {
    thread_ = fnd::Thread::startWithRunLoop(std::string(output ? "audio.queue.out." : "audio.queue.in.") +
                                            std::to_string(++gQueues));
    // One entry before any buffer exists, because ring positions are taken modulo its size.
    ring_.assign(1, nullptr);
}

AudioQueue::~AudioQueue() { thread_.cancel(); }

bool AudioQueue::onQueueThread() const { return fnd::Thread::current() == thread_; }

template <class F>
OSStatus AudioQueue::onQueue(F&& work) {
    // A call from the client's callback is already on this thread and would wait for itself if it
    // were posted.
    if (onQueueThread()) return work();
    {
        // Until its first start the queue's thread has nothing of it to run: the call acts at once, as the
        // platform's own does, rather than wait for a thread that a busy machine may be slow to run (a
        // capture started just after a command is played would then miss the start of the reply).
        std::unique_lock lock(beforeStart_);
        if (!startedOnce_.load(std::memory_order_acquire)) return work();
    }
    if (disposed_.load()) return kQueueErrDisposalPending;  // its thread is gone
    OSStatus result = kNoErr;
    bool ran = false;
    fnd::performOnThread(thread_, [&] { result = work(), ran = true; }, true);
    return ran ? result : kParamErr;  // the queue's thread is gone
}

// Returns a scripted failure from the enclosing method. Calls made inside a client callback skip
// the script; inCallback_ is read only on the queue's thread, thanks to the order of the test.
#define QUEUE_CALL(name, detail)                                                        \
    if (!(onQueueThread() && inCallback_))                                              \
        if (OSStatus s = hardware_->script().enter(name, detail)) return s;

AudioQueue::Slot* AudioQueue::slotOf(AudioQueueBuffer* buffer) {
    for (auto& s : slots_)
        if (&s->buffer == buffer) return s.get();
    return nullptr;
}

// Output counts the bytes the client filled, cut to the capacity; input takes the whole buffer. A
// trailing part of a frame is dropped: 5 bytes at 2 bytes a frame are 2 frames.
uint32_t AudioQueue::framesOf(const Slot& slot) const {
    uint32_t bytes = output_ ? slot.buffer.audioDataByteSize : slot.buffer.audioDataBytesCapacity;
    return std::min(bytes, slot.buffer.audioDataBytesCapacity) / format_.bytesPerFrame;
}

// Needs no check for room: after an allocation the ring has one entry more than there are buffers,
// and the queued flag keeps a buffer from entering twice.
void AudioQueue::pushBack(Slot* slot) {
    ring_[(head_ + count_) % ring_.size()] = slot;
    ++count_;
}

void AudioQueue::pushFront(Slot* slot) {
    // Adding the size first keeps the index from going below zero: head 0 in a ring of 4 becomes
    // 3.
    head_ = (head_ + ring_.size() - 1) % ring_.size();
    ring_[head_] = slot;
    ++count_;
}

AudioQueue::Slot* AudioQueue::popFront() {
    Slot* slot = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return slot;
}

// The buffers go back to the client without a callback; clearing the flag lets them be enqueued
// again.
void AudioQueue::dropQueued() {
    while (count_ > 0) popFront()->queued = false;
}

OSStatus AudioQueue::allocateBuffer(uint32_t bytes, AudioQueueBuffer** out) {
    QUEUE_CALL("queue.allocateBuffer", std::to_string(bytes));
    if (!out || bytes == 0) return kParamErr;
    return onQueue([&]() -> OSStatus {
        if (disposed_) return kParamErr;
        auto slot = std::make_unique<Slot>();
        slot->storage.reset(new uint8_t[bytes]());
        slot->buffer.audioDataBytesCapacity = bytes;
        slot->buffer.audioData = slot->storage.get();
        *out = &slot->buffer;
        // The slots are held by pointer, so the buffer address given to the client stays valid as
        // slots_ grows.
        slots_.push_back(std::move(slot));
        // Room for every buffer in the ring, keeping the queued order.
        std::vector<Slot*> ring(slots_.size() + 1, nullptr);
        for (size_t i = 0; i < count_; ++i) ring[i] = ring_[(head_ + i) % ring_.size()];
        ring_ = std::move(ring);
        head_ = 0;
        // Scratch space for the largest buffer is set aside here, so that beginNext() and
        // bufferDone() need not allocate it.
        mono_.resize(std::max<size_t>(mono_.size(), bytes / format_.bytesPerFrame + 1));
        return kNoErr;
    });
}

OSStatus AudioQueue::enqueueBuffer(AudioQueueBuffer* buffer) {
    QUEUE_CALL("queue.enqueue", "");
    return onQueue([&]() -> OSStatus {
        if (disposed_) return kQueueErrDisposalPending;
        Slot* slot = slotOf(buffer);
        if (!slot || slot->queued || slot == current_) return kQueueErrInvalidBuffer;
        if (output_ && buffer->audioDataByteSize == 0) return kQueueErrBufferEmpty;
        slot->queued = true;
        pushBack(slot);
        // bufferDone() kicks after the callback; doing it here would begin the next buffer while
        // the client's callback still runs.
        if (!inCallback_) kick();
        return kNoErr;
    });
}

// Does nothing while a buffer is in progress. With the ring empty it completes a draining stop, or
// else leaves the queue waiting for the next enqueue.
void AudioQueue::kick() {
    if (!started_ || current_) return;
    if (count_ > 0) {
        beginNext();
    } else if (draining_) {
        finishStop();
    }
}

// Buffers that follow without a gap form a segment, and times are counted from its start, so late
// timers and rounding don't add up. At 8000 Hz with 160 frames each, the buffers begin at 0, 20
// and 40 ms.
void AudioQueue::beginNext() {
    current_ = popFront();
    const uint32_t frames = framesOf(*current_);
    const fnd::TimePoint now = fnd::Clock::now();
    if (newSegment_) {
        segmentStart_ = now;
        segmentFrames_ = 0;
    }
    currentNew_ = newSegment_;
    newSegment_ = false;
    currentStart_ = segmentStart_ + framesToTime(segmentFrames_, rate_);
    segmentFrames_ += frames;
    if (output_) {
        std::span<int16_t> mono(mono_.data(), frames);
        readLeftChannel(format_, current_->buffer.audioData, mono);
        const float volume = volume_.load();
        if (volume != 1.0f)
            for (auto& s : mono) s = int16_t(std::lround(std::clamp(double(s) * volume, -32768.0, 32767.0)));
        hardware_->playOutput({currentStart_, rate_, currentNew_}, mono);
        outputOpen_ = true;
    }
    const fnd::TimePoint due = segmentStart_ + framesToTime(segmentFrames_, rate_);
    std::weak_ptr<AudioQueue> weak = weak_from_this();
    const uint64_t epoch = epoch_;
    thread_.runLoop().performAfterDelay(due - now, [weak, epoch] {
        if (auto self = weak.lock()) self->bufferDone(epoch);
    });
}

// stop() calls this with 0 frames, which leaves the running sample position where it was.
void AudioQueue::deliverInput(Slot* slot, uint32_t frames) {
    AudioQueueBuffer* buffer = &slot->buffer;
    AudioTimeStamp stamp{double(capturedFrames_), uint64_t(currentStart_.time_since_epoch().count())};
    capturedFrames_ += frames;
    fnd::RealtimeScope realtime;
    inCallback_ = true;
    inputCallback_(userData_, this, buffer, &stamp, frames, nullptr);
    inCallback_ = false;
}

void AudioQueue::bufferDone(uint64_t epoch) {
    if (epoch != epoch_ || !current_) return;
    Slot* slot = current_;
    // Released before the callback, so the client can enqueue this same buffer from inside it.
    current_ = nullptr;
    slot->queued = false;
    if (output_) {
        fnd::RealtimeScope realtime;
        inCallback_ = true;
        outputCallback_(userData_, this, &slot->buffer);
        inCallback_ = false;
    } else {
        const uint32_t frames = framesOf(*slot);
        std::span<int16_t> mono(mono_.data(), frames);
        {
            fnd::RealtimeScope realtime;
            hardware_->captureInput({currentStart_, rate_, currentNew_}, mono);
            writeSamples(format_, mono, slot->buffer.audioData);
            slot->buffer.audioDataByteSize = frames * format_.bytesPerFrame;
            double sum = 0;
            int peak = 0;
            for (int16_t s : mono) {
                sum += double(s) * s;
                peak = std::max(peak, std::abs(int(s)));
            }
            if (frames > 0) {
                meter_.averagePower = decibels(std::sqrt(sum / frames) / 32768.0);
                meter_.peakPower = decibels(peak / 32768.0);
            }
        }
        deliverInput(slot, frames);
    }
    // Ran dry: the signal of the gap is silence (output) or lost (input); the next buffer starts anew.
    if (count_ == 0 && !current_) {
        newSegment_ = true;
        endOutputSegment();
    }
    kick();
    // Reports a change of state that the callback caused and setRunning() held back.
    if (notifyPending_) setRunning(running_.load());
}

// outputOpen_ keeps the end of a segment from being reported twice. The time given is the planned
// end of the last buffer begun.
void AudioQueue::endOutputSegment() {
    if (!output_ || !outputOpen_) return;
    outputOpen_ = false;
    hardware_->endOutput({segmentStart_ + framesToTime(segmentFrames_, rate_), rate_, false});
}

void AudioQueue::finishStop() {
    endOutputSegment();
    started_ = false;
    draining_ = false;
    newSegment_ = true;
    setRunning(false);
}

void AudioQueue::setRunning(bool running) {
    if (inCallback_) {
        // Listeners run after the callback, never inside it.
        running_ = running;
        notifyPending_ = true;
        return;
    }
    if (running_.exchange(running) == running && !notifyPending_) return;
    notifyPending_ = false;
    std::weak_ptr<AudioQueue> weak = weak_from_this();
    fnd::performOnThread(thread_, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // A copy, so that a listener can add or remove listeners while the loop runs.
        auto listeners = self->listeners_;
        for (auto& l : listeners) l.proc(l.userData, self.get(), QueueProperty::IsRunning);
    }, false);
}

OSStatus AudioQueue::start() {
    QUEUE_CALL("queue.start", "");
    return onQueue([&]() -> OSStatus {
        if (disposed_) return kQueueErrDisposalPending;
        // Starting again during a draining stop goes on below and cancels the stop.
        if (started_ && !draining_) return kNoErr;
        started_ = true;
        startedOnce_.store(true, std::memory_order_release);
        draining_ = false;
        // The time before this start must not count as played, so the next buffer opens a new
        // segment.
        if (!current_) newSegment_ = true;
        setRunning(true);
        kick();
        return kNoErr;
    });
}

OSStatus AudioQueue::stop(bool immediate) {
    QUEUE_CALL("queue.stop", immediate ? "immediate" : "draining");
    return onQueue([&]() -> OSStatus {
        if (disposed_) return kQueueErrDisposalPending;
        if (!started_) return kNoErr;
        if (!immediate) {
            // The call returns at once; the queued buffers run on and kick() finishes the stop
            // after the last.
            draining_ = true;
            if (!current_ && count_ == 0) finishStop();
            return kNoErr;
        }
        ++epoch_;
        Slot* filling = current_;
        current_ = nullptr;
        // Dropped before the callback below, so a buffer that the client enqueues there stays for
        // the next start.
        dropQueued();
        if (filling) {
            filling->queued = false;
            if (!output_) {
                // The buffer being filled comes back empty.
                filling->buffer.audioDataByteSize = 0;
                deliverInput(filling, 0);
            }
        }
        finishStop();
        return kNoErr;
    });
}

OSStatus AudioQueue::pause() {
    QUEUE_CALL("queue.pause", "");
    return onQueue([&]() -> OSStatus {
        if (disposed_) return kQueueErrDisposalPending;
        if (!started_) return kNoErr;
        ++epoch_;
        if (current_) {
            pushFront(current_);  // plays (or fills) again from its beginning on the next start
            current_ = nullptr;
        }
        finishStop();
        return kNoErr;
    });
}

// The started state is kept: on a running queue the next enqueued buffer begins at once, in a new
// segment.
OSStatus AudioQueue::reset() {
    QUEUE_CALL("queue.reset", "");
    return onQueue([&]() -> OSStatus {
        if (disposed_) return kQueueErrDisposalPending;
        ++epoch_;
        if (current_) current_->queued = false;
        current_ = nullptr;
        dropQueued();
        newSegment_ = true;
        endOutputSegment();
        return kNoErr;
    });
}

OSStatus AudioQueue::flush() {
    QUEUE_CALL("queue.flush", "");
    return disposed_ ? kQueueErrDisposalPending : kNoErr;
}

OSStatus AudioQueue::dispose(bool immediate) {
    QUEUE_CALL("queue.dispose", immediate ? "immediate" : "later");
    OSStatus status = onQueue([&]() -> OSStatus {
        if (disposed_) return kQueueErrDisposalPending;
        ++epoch_;
        current_ = nullptr;
        dropQueued();
        endOutputSegment();
        started_ = draining_ = false;
        running_ = false;
        disposed_ = true;
        return kNoErr;
    });
    // When called on the queue's own thread, that thread is left to finish the current callback,
    // and the destructor cancels it.
    if (status == kNoErr && !onQueueThread()) thread_.cancel();
    return status;
}

// Needs no trip to the queue's thread: beginNext() loads the value once for each output buffer, so
// a change is heard from the next one.
OSStatus AudioQueue::setVolume(float volume) {
    QUEUE_CALL("queue.setVolume", std::to_string(volume));
    if (disposed_) return kQueueErrDisposalPending;
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    return kNoErr;
}

OSStatus AudioQueue::addPropertyListener(QueueProperty, QueuePropertyListener listener, void* userData) {
    QUEUE_CALL("queue.addListener", "");
    if (!listener) return kParamErr;
    return onQueue([&]() -> OSStatus {
        listeners_.push_back({listener, userData});
        return kNoErr;
    });
}

OSStatus AudioQueue::removePropertyListener(QueueProperty, QueuePropertyListener listener, void* userData) {
    return onQueue([&]() -> OSStatus {
        // Removes every entry with this pair, so a listener added twice goes with one call.
        std::erase_if(listeners_, [&](const Listener& l) { return l.proc == listener && l.userData == userData; });
        return kNoErr;
    });
}

OSStatus AudioQueue::enableLevelMetering(bool enabled) {
    QUEUE_CALL("queue.enableMetering", enabled ? "on" : "off");
    return onQueue([&]() -> OSStatus {
        metering_ = enabled;
        return kNoErr;
    });
}

OSStatus AudioQueue::currentLevelMeterDB(LevelMeter& out) {
    return onQueue([&]() -> OSStatus {
        // Input levels are measured whether or not metering is on; the flag only decides whether
        // they can be read.
        if (!metering_) return kQueueErrInvalidParameter;
        out = meter_;
        return kNoErr;
    });
}

}  // namespace dev
