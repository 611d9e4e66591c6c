/*
 * Captures microphone blocks on an audio queue's thread and passes them to a receiver on the host
 * thread. The constructor sets up the shared audio session and its listeners; StartRecord then
 * creates the queue and gives it its buffers. Each filled buffer reaches MyInputBufferHandler,
 * which copies it through filling_ into the hand-off, and deliver takes it out through delivered_.
 * Each of these two items belongs to one thread, and running_ tells the callback whether to give
 * its buffer back.
 */
#include "reader/poseey/AQPCMRecorder.h"

#include <cmath>
#include <string>

#include "platform/foundation/Log.h"

namespace poseey {

namespace {
constexpr const char* kTag = "AQPCMRecorder";

void printStatus(const char* what, dev::OSStatus status) {
    fnd::Log::error(kTag, std::string(what) + " " + std::to_string(status));
}

// A status as four quoted characters when they are printable, else as a number.
std::string statusText(dev::OSStatus status) {
    const auto u = uint32_t(status);
    std::string chars;
    // Takes the bytes from the highest down: 0x666D743F gives 'fmt?', while -50 starts with the
    // byte 0xFF, which is not printable, and gives "-50".
    for (int shift = 24; shift >= 0; shift -= 8) chars += char((u >> shift) & 0xFF);
    for (unsigned char c : chars)
        if (c < 0x20 || c > 0x7E) return std::to_string(status);
    return "'" + chars + "'";
}

// A failed start step: the start ends here.
bool failed(dev::OSStatus status, const char* operation) {
    if (status == dev::kNoErr) return false;
    fnd::Log::error(kTag, "Error: " + std::string(operation) + " (" + statusText(status) + ")");
    return true;
}

void setPlayAndRecord(dev::AudioSession& session) {
    if (session.setCategory(dev::AudioCategory::PlayAndRecord)) fnd::Log::error(kTag, "couldn't set audio category!");
    if (dev::OSStatus s = session.overrideRoute(dev::RouteOverride::None))
        printStatus("ERROR:AudioSessionSetProperty kAudioSessionProperty_OverrideCategoryDefaultToSpeaker!", s);
}
}  // namespace

AQPCMRecorder::AQPCMRecorder(int32_t sampleRate, fnd::Thread hostThread, std::weak_ptr<AudioDataReceiving> receiver)
    : receiver_(std::move(receiver)), hostThread_(std::move(hostThread)), sampleRate_(sampleRate) {
    handoff_ = std::make_unique<fnd::RtHandoff<AudioBufferItem>>(kHandoffItems, hostThread_, [this] { deliver(); });
    auto session = dev::AudioSession::shared();
    dev::OSStatus s = session->initialize(nullptr);
    // The session is shared by the whole process, so finding it already initialised is no error.
    if (s && s != dev::kSessionAlreadyInitialized) printStatus("ERROR INITIALIZING AUDIO SESSION!", s);
    if (session->setActive(true)) fnd::Log::error(kTag, "AudioSessionSetActive (true) failed");
    // The listener captures a raw this, which is why the destructor must remove both
    // registrations, using the same pointer as their key.
    auto listener = [this](const dev::SessionEvent& e) { propListener(this, e); };
    if ((s = session->addPropertyListener(dev::SessionProperty::AudioRouteChange, this, listener, hostThread_)) ||
        (s = session->addPropertyListener(dev::SessionProperty::AudioInputAvailable, this, listener, hostThread_)))
        printStatus("ERROR ADDING AUDIO SESSION PROP LISTENER!", s);
    bool inputAvailable = false;
    if ((s = session->getInputAvailable(inputAvailable)))
        printStatus("ERROR GETTING INPUT AVAILABILITY!", s);
    else if (inputAvailable)
        setPlayAndRecord(*session);
    if (session->setActive(false)) fnd::Log::error(kTag, "AudioSessionSetActive (false) failed");
}

AQPCMRecorder::~AQPCMRecorder() {
    if (queue_) {
        // Cleared before the stop, so that a callback still arriving does not queue its buffer
        // again.
        running_ = false;
        queue_->stop(true);
        queue_->dispose(true);
    }
    auto session = dev::AudioSession::shared();
    session->removePropertyListener(dev::SessionProperty::AudioRouteChange, this);
    session->removePropertyListener(dev::SessionProperty::AudioInputAvailable, this);
}

// Changes only the shared session and never uses the recorder argument. The session is activated
// around the change, as in the constructor. Losing the input falls back to the playback category;
// a route change matters only when the old device has gone, and then the route override is
// cleared.
void AQPCMRecorder::propListener(AQPCMRecorder*, const dev::SessionEvent& event) {
    auto session = dev::AudioSession::shared();
    session->setActive(true);
    if (event.property == dev::SessionProperty::AudioInputAvailable) {
        if (event.inputAvailable)
            setPlayAndRecord(*session);
        else if (session->setCategory(dev::AudioCategory::MediaPlayback))
            fnd::Log::error(kTag, "couldn't set audio category!");
    } else if (event.property == dev::SessionProperty::AudioRouteChange &&
               event.reason == dev::RouteChangeReason::OldDeviceUnavailable) {
        if (dev::OSStatus s = session->overrideRoute(dev::RouteOverride::None))
            printStatus("ERROR:AudioSessionSetProperty kAudioSessionProperty_OverrideCategoryDefaultToSpeaker!", s);
    }
    session->setActive(false);
}

void AQPCMRecorder::SetupAudioFormat(uint32_t formatId) {
    format_ = {};
    format_.sampleRate = sampleRate_;
    format_.formatID = formatId;
    if (formatId == dev::kFormatLinearPCM) format_ = dev::StreamFormat::pcm16(sampleRate_, 1);
}

// Rounds a part frame up, then uses the fixed frame size if there is one: 0.2 s of 16-bit mono at
// 8000 Hz is 1600 frames, or 3200 bytes. Otherwise a packet size of 0 counts as 1 byte, so the
// result stays positive.
int AQPCMRecorder::ComputeRecordBufferSize(const dev::StreamFormat& format, double seconds) {
    const int frames = int(std::ceil(seconds * format.sampleRate));
    if (format.bytesPerFrame > 0) return frames * int(format.bytesPerFrame);
    const int maxPacketSize = std::max<int>(int(format.bytesPerPacket), 1);
    const int packets = format.framesPerPacket > 0 ? frames / int(format.framesPerPacket) : frames;
    return std::max(packets, 1) * maxPacketSize;
}

void AQPCMRecorder::StartRecord(const char*) {
    SetupAudioFormat(dev::kFormatLinearPCM);
    if (failed(dev::AudioQueue::newInput(format_, &MyInputBufferHandler, this, queue_), "AudioQueueNewInput failed"))
        return;
    if (failed(queue_->enableLevelMetering(true), "EnableLevelMeter error")) return;
    // The buffers are sized from the format the queue reports, not from the one requested.
    format_ = queue_->streamDescription();
    const int bytes = ComputeRecordBufferSize(format_, kBufferSeconds);
    for (auto& buffer : buffers_) {
        if (failed(queue_->allocateBuffer(uint32_t(bytes), &buffer), "AudioQueueAllocateBuffer failed")) return;
        if (failed(queue_->enqueueBuffer(buffer), "AudioQueueEnqueueBuffer failed")) return;
    }
    // Set before the start, because a callback that saw false would keep its buffer out of the
    // queue and recording would run dry.
    running_ = true;
    failed(queue_->start(), "AudioQueueStart failed");
}

void AQPCMRecorder::StopRecord() {
    running_ = false;
    if (!queue_) return;
    if (dev::OSStatus s = queue_->stop(true)) printStatus("AudioQueueStop failed", s);
    queue_->dispose(true);
    // Dropping the queue makes Queue() return null and keeps the destructor from disposing of it
    // twice.
    queue_.reset();
    dev::AudioSession::shared()->removePropertyListener(dev::SessionProperty::AudioRouteChange, this);
}

// On the queue's thread: copy the buffer and its level into the hand-off, then reuse the buffer.
void AQPCMRecorder::MyInputBufferHandler(void* self, dev::AudioQueue* queue, dev::AudioQueueBuffer* buffer,
                                         const dev::AudioTimeStamp*, uint32_t packets, const void*) {
    auto* recorder = static_cast<AQPCMRecorder*>(self);
    // An empty buffer is not handed on but still goes back to the queue. The sample count is the
    // byte size halved, as each sample has two bytes.
    if (packets > 0) {
        dev::LevelMeter level;
        queue->currentLevelMeterDB(level);
        recorder->filling_.initWithAudioData(static_cast<const int16_t*>(buffer->audioData),
                                             buffer->audioDataByteSize / 2, level.averagePower, level.peakPower);
        recorder->handoff_->push(recorder->filling_);
    }
    if (recorder->running_.load() && queue->enqueueBuffer(buffer))
        fnd::Log::error(kTag, "AudioQueueEnqueueBuffer failed");
}

void AQPCMRecorder::deliver() {
    // Items are taken out even when the receiver is gone, so the hand-off still empties. The next
    // pop overwrites delivered_, so a receiver must copy what it wants to keep.
    while (handoff_->pop(delivered_))
        if (auto receiver = receiver_.lock()) receiver->receiveAudioData(delivered_);
}

}  // namespace poseey
