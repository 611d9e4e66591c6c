/*
 * Moves microphone audio from the queue's callback to the capture thread. The callback, input,
 * copies a buffer into the next ring slot and pushes a small record of it; drain pops the records
 * on the capture thread and calls the receiver. Each start and stop raises a generation number
 * that travels with every record, so drain can skip what belongs to a capture that is over. The
 * mutex guards the queue pointer on start and stop, while the fields the callback and drain share
 * with them are atomic.
 */
#include "reader/corva/AQRecorder.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

namespace corva {

// The ring has 10 / 0.2 + 2 = 52 slots of 6400 samples, allocated once here so that the callback
// never has to. The handoff is created on the capture thread, the one it later runs drain on.
AQRecorder::AQRecorder(const std::atomic<bool>& fourK)
    : fourK_(fourK), ring_(kRingSlots * kSlotSamples, 0), captureThread_(fnd::Thread::startWithRunLoop("corva.capture")) {
    fnd::performOnThread(captureThread_, [this] {
        handoff_ = std::make_unique<fnd::RtHandoff<Handed>>(kHandoffCapacity, captureThread_, [this] { drain(); });
    }, true);
}

AQRecorder::~AQRecorder() {
    {
        // The queue goes first, so that no callback writes to the ring any more; then the thread
        // is ended and joined, so that drain is not running when the members are destroyed.
        std::lock_guard lock(m_);
        if (queue_) queue_->dispose(true);
        queue_.reset();
    }
    captureThread_.cancel();
    captureThread_.join();
}

uint32_t AQRecorder::ComputeRecordBufferSize(const dev::StreamFormat& format, double seconds, uint32_t maxPacketSize) {
    // For 16-bit mono at 8000 Hz, 0.2 s is 1600 frames of 2 bytes, 3200 bytes; at 32000 Hz it is
    // 12800 bytes, exactly one ring slot.
    const auto frames = uint32_t(std::ceil(seconds * format.sampleRate));
    if (format.bytesPerFrame > 0) return frames * format.bytesPerFrame;
    const uint32_t packetSize = format.bytesPerPacket > 0 ? format.bytesPerPacket : maxPacketSize;
    // At least one packet, even when the duration is shorter than a packet. Without a fixed packet
    // length each frame is counted as a packet of its own.
    const uint32_t packets = format.framesPerPacket > 0 ? std::max(1u, frames / format.framesPerPacket) : frames;
    return packetSize * packets;
}

dev::OSStatus AQRecorder::StartRecord(Receiver& receiver) {
    std::lock_guard lock(m_);
    if (queue_) queue_->dispose(true);
    queue_.reset();
    // Read once, so that the rate and the demodulation path of a capture agree even if the
    // controller's flag changes while it runs.
    const bool fourK = fourK_.load();
    fourKCapture_.store(fourK);
    receiver_.store(&receiver);
    // Has to precede the start of the queue: the new buffers must carry the new number, and
    // records left from an earlier capture are then skipped by drain.
    generation_.fetch_add(1);
    heardThrough_.store(fnd::Clock::now().time_since_epoch().count());
    const auto format = dev::StreamFormat::pcm16(fourK ? 32000 : 8000, 1);
    if (auto status = dev::AudioQueue::newInput(format, &MyInputBufferHandler, this, queue_)) {
        fnd::Log::error("corva", fnd::format("Error: AudioQueueNewInput (%d)", status));
        return status;
    }
    // The queue's actual format decides the size; a buffer never outgrows a ring slot.
    const uint32_t bytes = std::min<uint32_t>(ComputeRecordBufferSize(queue_->streamDescription(), kBufferSeconds),
                                              uint32_t(kSlotSamples * 2));
    for (int i = 0; i < kBuffers; ++i) {
        dev::AudioQueueBuffer* buffer = nullptr;
        if (queue_->allocateBuffer(bytes, &buffer) == dev::kNoErr) queue_->enqueueBuffer(buffer);
    }
    const dev::OSStatus status = queue_->start();
    capturing_.store(status == dev::kNoErr);
    return status;
}

dev::OSStatus AQRecorder::StopRecord() {
    std::lock_guard lock(m_);
    // Raised before the queue is stopped, so records still waiting no longer match and are
    // dropped.
    generation_.fetch_add(1);
    capturing_.store(false);
    return queue_ ? queue_->stop(true) : dev::kNoErr;
}

bool AQRecorder::isRunning() const { return queue_ && queue_->isRunning(); }

double AQRecorder::sampleRate() const { return queue_ ? queue_->streamDescription().sampleRate : 0; }

void AQRecorder::MyInputBufferHandler(void* recorder, dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer,
                                      const dev::AudioTimeStamp* startTime, uint32_t packets, const void*) {
    static_cast<AQRecorder*>(recorder)->input(queue, buffer, startTime, packets);
}

void AQRecorder::input(dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer, const dev::AudioTimeStamp* startTime,
                       uint32_t packets) noexcept {
    if (packets > 0) {
        // The 4k capture takes precedence over the receive mode, which only chooses between the
        // other two paths.
        const Path path = fourKCapture_.load(std::memory_order_relaxed) ? Path::F2F4k
                          : recvMode_.load(std::memory_order_relaxed) == 1 ? Path::Fsk
                                                                          : Path::F2F;
        // Bytes to samples, limited to a slot so that the copy cannot run into the next one.
        const auto count = uint32_t(std::min<size_t>(buffer->audioDataByteSize / 2, kSlotSamples));
        std::copy_n(static_cast<const int16_t*>(buffer->audioData), count, ring_.begin() + std::ptrdiff_t(writeSlot_ * kSlotSamples));
        const double rate = queue->streamDescription().sampleRate;
        const int64_t start = startTime ? int64_t(startTime->hostTime) : fnd::Clock::now().time_since_epoch().count();
        // Duration in nanoseconds: 1600 packets at 8000 Hz give 200,000,000. Added to the start
        // time, it marks the end of the buffer.
        const auto length = int64_t(std::ceil(double(packets) * 1e9 / rate));
        const Handed handed{uint32_t(writeSlot_), count, path, generation_.load(std::memory_order_acquire),
                            start + length, lostSince_};
        // Only a successful push moves on to the next slot. When the handoff is full, the slot is
        // reused for the next buffer and the loss is counted; after two losses the next record
        // that gets through carries 2, and the count returns to 0.
        if (handoff_->push(handed)) {
            writeSlot_ = (writeSlot_ + 1) % kRingSlots;
            lostSince_ = 0;
        } else {
            ++lostSince_;
        }
    }
    // Runs for an empty buffer too, as the queue would otherwise run short of buffers. A stopped
    // queue gets nothing back.
    if (queue->isRunning()) queue->enqueueBuffer(buffer);
}

void AQRecorder::drain() {
    Handed handed;
    while (handoff_->pop(handed)) {
        Receiver* receiver = receiver_.load();
        if (!receiver || handed.generation != generation_.load()) continue;
        // The exchange stores the new number and returns the old one, so the two differ only at
        // the first delivered buffer of a capture. Numbers start at 1 for the first capture and
        // the field at 0, so that one is announced too. Losses before the first buffer are not
        // reported, as there is no earlier audio to separate it from.
        if (std::exchange(deliveredGeneration_, handed.generation) != handed.generation) {
            receiver->captureStarted();
        } else if (handed.lostBefore > 0) {
            fnd::Log::warning("corva", fnd::format("capture fell behind: %u buffers lost", handed.lostBefore));
            receiver->captureLost(handed.lostBefore);
        }
        // The span points into the ring, whose slots are reused, so a receiver that needs the
        // samples later has to copy them.
        receiver->captured(std::span<const int16_t>(ring_.data() + size_t(handed.slot) * kSlotSamples, handed.count),
                           handed.path);
        // Set after captured has returned, so that the time covers audio the receiver has already
        // dealt with.
        heardThrough_.store(handed.endNanos);
        receiver->heardThrough(fnd::TimePoint(fnd::Duration(handed.endNanos)));
    }
}

}  // namespace corva
