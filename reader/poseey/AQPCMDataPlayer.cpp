/*
 * Plays 16-bit PCM by letting an audio queue pull it block by block. Initialise creates the queue,
 * its listener and its buffers and must run before Start, which rewinds, fills the buffers by hand
 * and starts the queue. After that the queue returns each finished buffer through queueCallback to
 * refill, which copies the next block from samples_ at position_. Changes of the running state
 * take a separate path, from isRunningProc to the delegate.
 */
#include "reader/poseey/AQPCMDataPlayer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/device/SystemVolume.h"
#include "platform/foundation/Log.h"

namespace poseey {

namespace {
constexpr const char* kTag = "AQPCMDataPlayer";

void printError(const char* what, dev::OSStatus status) {
    fnd::Log::error(kTag, std::string(what) + " " + std::to_string(status));
}
}  // namespace

AQPCMDataPlayer::AQPCMDataPlayer(int32_t sampleRate, int32_t channels, const int16_t* samples, uint32_t size,
                                 fnd::Thread hostThread, std::weak_ptr<AQPlayerDelegate> delegate)
    : sampleRate_(sampleRate), channels_(channels), samples_(samples), size_(size), delegate_(std::move(delegate)),
      hostThread_(std::move(hostThread)) {}

AQPCMDataPlayer::~AQPCMDataPlayer() { Shutdown(); }

// Volume and listener failures are only logged, but without a queue or a buffer the method gives
// up. After a failed allocation queue_ stays set, with initialised_ false, until Shutdown disposes
// of it.
int AQPCMDataPlayer::Initialise() {
    format_ = dev::StreamFormat::pcm16(sampleRate_, uint32_t(channels_));
    dev::OSStatus status = dev::AudioQueue::newOutput(format_, &queueCallback, this, queue_);
    if (status < 0 || !queue_) {
        printError("ERROR:AQPCMDataPlayer::Initialise", status);
        return 0;
    }
    if (dev::OSStatus s = queue_->setVolume(1.0f)) printError("ERROR:AudioQueueSetParameter", s);
    dev::SystemVolume::shared()->setVolume(kPlayerVolume);
    if (dev::OSStatus s = queue_->addPropertyListener(dev::QueueProperty::IsRunning, &isRunningProc, this))
        printError("ERROR:AudioQueueAddPropertyListener", s);
    for (auto& buffer : buffers_) {
        if (dev::OSStatus s = queue_->allocateBuffer(kBufferFrames * format_.bytesPerFrame, &buffer)) {
            printError("ERROR:AQPCMDataPlayer::Initialise", s);
            return 0;
        }
    }
    initialised_ = true;
    return 1;
}

void AQPCMDataPlayer::feedAudioData(const int16_t* samples, uint32_t count) {
    samples_ = samples;
    size_ = count;
    position_ = 0;
}

int AQPCMDataPlayer::Start() {
    if (!queue_) return 1;
    // Rewinding and resetting come before the refill, which primes the queue with the first
    // blocks. With 1200 mono frames the three buffers take 512, 512 and 176 frames, the last one
    // padded with 336 frames of silence.
    position_ = 0;
    if (dev::OSStatus s = queue_->reset()) printError("ERROR:AudioQueueReset", s);
    for (auto* buffer : buffers_)
        if (buffer) refill(queue_.get(), buffer);
    if (dev::OSStatus s = queue_->start()) printError("ERROR:AudioQueueStart", s);
    return 1;
}

int AQPCMDataPlayer::Stop(bool immediate) {
    if (!queue_) return 1;
    for (auto* buffer : buffers_)
        if (buffer) std::memset(buffer->audioData, 0, 2 * sizeof(int16_t));
    if (dev::OSStatus s = queue_->flush()) printError("ERROR:AudioQueueFlush", s);
    if (dev::OSStatus s = queue_->stop(immediate)) printError("ERROR:AQPCMDataPlayer::Stop", s);
    return 1;
}

// The destructor runs this too; a second call finds queue_ empty and skips the disposal. The queue
// holds a raw pointer to this object for both callbacks, so it must be disposed of first.
int AQPCMDataPlayer::Shutdown() {
    if (queue_) {
        queue_->stop(true);
        queue_->dispose(true);
        queue_.reset();
    }
    initialised_ = false;
    return 0;
}

void AQPCMDataPlayer::queueCallback(void* self, dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer) {
    static_cast<AQPCMDataPlayer*>(self)->refill(queue, buffer);
}

// Copies the next up-to-512 frames into the buffer (a short last buffer ends in silence) and queues it; with
// nothing left the queue stops once what is queued has played.
void AQPCMDataPlayer::refill(dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer) {
    const uint32_t frameBytes = format_.bytesPerFrame;
    buffer->audioDataByteSize = kBufferFrames * frameBytes;
    if (position_ >= size_ || !samples_) {
        queue->stop(false);
        return;
    }
    const uint32_t frames = std::min(kBufferFrames, size_ - position_);
    auto* out = static_cast<int16_t*>(buffer->audioData);
    const uint32_t channels = uint32_t(std::max(channels_, 1));
    // Offsets into the int16_t pointers are in samples, so frames are multiplied by channels; the
    // copy lengths are in bytes.
    std::memcpy(out, samples_ + size_t(position_) * channels, size_t(frames) * frameBytes);
    std::memset(out + size_t(frames) * channels, 0, size_t(kBufferFrames - frames) * frameBytes);
    position_ += frames;
    queue->enqueueBuffer(buffer);
}

void AQPCMDataPlayer::isRunningProc(void* self, dev::AudioQueue* queue, dev::QueueProperty) {
    auto* player = static_cast<AQPCMDataPlayer*>(self);
    const bool running = queue->isRunning();
    // The block carries a weak copy of the delegate and the state read above, not the player, so
    // it can still run after the player is gone.
    fnd::performOnThread(player->hostThread_, [delegate = player->delegate_, running] {
        if (auto d = delegate.lock()) running ? d->playbackWillStart() : d->playbackDidStop();
    }, false);
}

}  // namespace poseey
