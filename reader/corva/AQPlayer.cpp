/*
 * Feeds samples to an output queue in two phases that share fill and the read position. StartQueue
 * first fills the buffers itself and then starts the queue; from then on the queue calls back for
 * each buffer it has finished, and fill loads the next samples into it. The samples are not copied
 * beforehand, so the caller's memory must stay valid and unchanged while the queue plays.
 */
#include "reader/corva/AQPlayer.h"

#include <algorithm>

#include "platform/foundation/Log.h"

namespace corva {

AQPlayer::~AQPlayer() { DisposeQueue(); }

dev::OSStatus AQPlayer::StartQueue(std::span<const int16_t> samples, uint32_t sampleRate) {
    // Comes before the fields below change, because the old queue's callback reads them through
    // fill.
    DisposeQueue();
    samples_ = samples.data();
    total_ = uint32_t(samples.size());
    position_ = 0;
    ranOut_ = false;
    if (auto status = dev::AudioQueue::newOutput(dev::StreamFormat::pcm16(sampleRate, 1), &AQBufferCallback, this, queue_))
        return status;
    for (int i = 0; i < kBuffers; ++i) {
        dev::AudioQueueBuffer* buffer = nullptr;
        // Two bytes per sample: 735 samples make 1470 bytes.
        if (auto status = queue_->allocateBuffer(kPerBuffer * 2, &buffer)) {
            fnd::Log::error("corva", "AudioQueueAllocateBuffer error");
            return status;
        }
        fill(queue_.get(), buffer, false);
    }
    queue_->setVolume(1.0f);
    const dev::OSStatus status = queue_->start();
    // A short command ends while the buffers are being primed, when the queue cannot be stopped
    // yet, so the stop is made up for here. With 1000 samples the first buffer takes 735, the
    // second 265 plus 470 of silence, and the third is not queued.
    if (status == dev::kNoErr && ranOut_) queue_->stop(false);
    return status;
}

dev::OSStatus AQPlayer::StopQueue() { return queue_ ? queue_->stop(true) : dev::kNoErr; }

dev::OSStatus AQPlayer::PauseQueue() { return queue_ ? queue_->pause() : dev::kNoErr; }

void AQPlayer::DisposeQueue() {
    if (!queue_) return;
    queue_->dispose(true);
    queue_.reset();
}

double AQPlayer::sampleRate() const { return queue_ ? queue_->streamDescription().sampleRate : 0; }

bool AQPlayer::isRunning() const { return queue_ && queue_->isRunning(); }

void AQPlayer::AQBufferCallback(void* player, dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer) {
    static_cast<AQPlayer*>(player)->fill(queue, buffer, true);
}

// Copies the next samples into the buffer (silence after the last one) and queues it; once the samples
// run out the queue is stopped asynchronously, so what is queued still plays.
void AQPlayer::fill(dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer, bool started) {
    // Reached when the length is a multiple of 735: after 1470 samples the second buffer was
    // exactly full and did not end playback, so the next call does.
    if (position_ >= total_) {
        if (started) queue->stop(false);
        else ranOut_ = true;
        return;
    }
    auto* out = static_cast<int16_t*>(buffer->audioData);
    const uint32_t n = std::min(kPerBuffer, total_ - position_);
    std::copy_n(samples_ + position_, n, out);
    std::fill(out + n, out + kPerBuffer, int16_t(0));
    buffer->audioDataByteSize = kPerBuffer * 2;
    position_ += n;
    queue->enqueueBuffer(buffer);
    if (n < kPerBuffer) {
        if (started) queue->stop(false);
        else ranOut_ = true;
    }
}

}  // namespace corva
