/*
 * Runs one remote I/O unit that plays and records at once and feeds the captured microphone
 * samples to two decoders. Starting builds and starts a new unit under lock_; from then on the
 * unit's callback pulls each cycle's input into a scratch buffer, hands it to the decoders and
 * lets the command generator fill the output. Control calls and the callback share no lock: they
 * meet through atomics, and the scratch buffer is sized only before the unit starts. Finished
 * frames are fetched by polling getSignalResult.
 */
#include "reader/zenta/engine/AE1_AudioPlayerAndRecorder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/device/AudioHardware.h"
#include "platform/device/AudioSession.h"
#include "platform/device/IoAudioUnit.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "reader/zenta/engine/AE1_AudioController.h"
#include "reader/zenta/engine/AE1_CommandGenerator.h"
#include "reader/zenta/engine/AE1_DecoderController.h"

namespace zenta {

namespace {

constexpr char kLogTag[] = "AE";
constexpr uint32_t kManufacturerApple = uint32_t(dev::fourCC("appl"));

}  // namespace

AE1_AudioPlayerAndRecorder::AE1_AudioPlayerAndRecorder()
    : decoderController1_(std::make_unique<AE1_DecoderController>()),
      decoderController2_(std::make_unique<AE1_DecoderController>()) {
    decoderController1_->setDecodeMethod_EndDetectByLength();
    decoderController2_->setDecodeMethod_EndDetectByLength();
}

// The unit's callback carries a raw pointer to this object, so the unit has to be stopped before
// the members are destroyed.
AE1_AudioPlayerAndRecorder::~AE1_AudioPlayerAndRecorder() {
    std::lock_guard lock(lock_);
    stopAndDispose("AudioLog - Error 30");
}

// Accepted only while no unit exists, because the callback uses the decoders without taking lock_.
// Holding lock_ here keeps a unit from being created between the check and the two calls.
void AE1_AudioPlayerAndRecorder::setDecoderListener(AE1_DecoderControllerListener* listener) {
    std::lock_guard lock(lock_);
    if (unit_) {
        fnd::Log::error(kLogTag, "AELog - decoder listener not set while the unit runs");
        return;
    }
    decoderController1_->setListener(listener);
    decoderController2_->setListener(listener);
}

// --- Start and stop ------------------------------------------------------------------------------------

void AE1_AudioPlayerAndRecorder::startPlayerAndRecorder() { audioUnitSetupAndStart(); }

void AE1_AudioPlayerAndRecorder::stopPlayerAndRecorderAndReset() {
    std::lock_guard lock(lock_);
    stopAndDispose("AudioLog - Error 10");
}

// Any running unit is torn down first, so calling this again restarts the audio. When set-up
// fails, the half-built unit is disposed and the audio session is switched off and on; no second
// attempt follows, and the caller gets no result.
void AE1_AudioPlayerAndRecorder::audioUnitSetupAndStart() {
    std::lock_guard lock(lock_);
    stopAndDispose("AudioLog - Error 10");
    if (setupAudioUnit()) return;
    stopAndDispose("AudioLog - Error 10");
    auto session = dev::AudioSession::shared();
    session->setActive(false);
    session->setActive(true);
}

// The caller must hold lock_. Without a unit it only reports pending render failures, so repeated
// calls do no harm. A failed stop is logged and the teardown goes on.
void AE1_AudioPlayerAndRecorder::stopAndDispose(const char* stopFailureText) {
    reportRenderFailures();
    if (!unit_) return;
    // The callback sees no unit from here on; stop() returns after a cycle in progress has ended.
    audioUnit_.store(nullptr);
    if (unit_->stop() != dev::kNoErr) fnd::Log::error(kLogTag, stopFailureText);
    unit_->uninitialize();
    unit_->dispose();
    unit_.reset();  // a unit that refused to stop stops when it goes
    // The next unit's samples do not follow these: a reply cut off here (the reader pulled out while it spoke)
    // must not be finished by them.
    decoderController1_->resetReception();
    decoderController2_->resetReception();
}

// Each call returns a status in which nonzero means failure. On false the unit may be left partly
// configured in unit_ and audioUnit_, and the caller has to run stopAndDispose.
bool AE1_AudioPlayerAndRecorder::setupAudioUnit() {
    auto fail = [](std::string_view message) {
        fnd::Log::error(kLogTag, message);
        AE1_Recoverwav::TryRecover();
        return false;
    };
    const dev::AudioComponent* component =
        dev::findAudioComponent({dev::kUnitTypeOutput, dev::kUnitSubTypeRemoteIO, kManufacturerApple, 0, 0});
    if (dev::IoAudioUnit::newInstance(component, unit_) != dev::kNoErr || !unit_) return fail("AudioLog - Error 8");
    // Published before start(), since a callback that finds no unit returns without recording or
    // playing.
    audioUnit_.store(unit_.get());
    // Element 1 is the microphone side of a remote I/O unit, whose input is off by default;
    // element 0 is the playback side.
    if (const dev::OSStatus status = unit_->enableIO(dev::UnitScope::Input, 1, true))
        return fail(fnd::format("couldn't enable input on the remote I/O unit %d", {int(status)}));
    // The input scope of element 0 is what the callback supplies for playback, here two channels.
    // The output scope of element 1, set next, is what it receives from the microphone, one
    // channel.
    if (unit_->setStreamFormat(dev::UnitScope::Input, 0, dev::StreamFormat::pcm16(kSampleRate, 2, true)))
        return fail("AudioLog - Error 3");
    if (unit_->setStreamFormat(dev::UnitScope::Output, 1, dev::StreamFormat::pcm16(kSampleRate, 1)))
        return fail("AudioLog - Error 4");
    if (unit_->setRenderCallback(dev::UnitScope::Input, 0, &AE1_AudioPlayerAndRecorder::playAndRecordCallback, this))
        return fail("AudioLog - Error 6");
    if (unit_->initialize()) return fail("AudioLog - Error 9");
    // The unit renders the hardware's cycle; the scratch covers it before the first callback.
    const uint32_t frames = std::max<uint32_t>(1, dev::AudioHardware::shared()->framesPerCycle());
    scratch_.assign(frames, 0);
    scratchFrames_.store(frames);
    if (unit_->start()) return fail("AudioLog - Error 7");
    return true;
}

// Failures are only counted on the audio thread and logged here. The exchange clears the count, so
// five failures since the last report give one line, with the latest status.
void AE1_AudioPlayerAndRecorder::reportRenderFailures() {
    if (renderFailures_.exchange(0) != 0)
        fnd::Log::error(kLogTag, fnd::format("AELog_Audio_AUR: %d", {int(lastRenderStatus_.load())}));
}

// --- Settings and read-out -----------------------------------------------------------------------------

void AE1_AudioPlayerAndRecorder::SetDataRate(double rate) { SetDataRate(rate, -1.0); }

// A second rate of zero or below keeps the second decoder idle, as decodeAndPlay checks for a
// positive one; the single-rate overload passes -1 for this.
void AE1_AudioPlayerAndRecorder::SetDataRate(double rate1, double rate2) {
    decoderController1_->SetDataRate(rate1);
    decoderController2_->SetDataRate(rate2);
}

void AE1_AudioPlayerAndRecorder::setBatchMode(int n) {
    decoderController1_->setBatchMode(n);
    decoderController2_->setBatchMode(n);
}

void AE1_AudioPlayerAndRecorder::setDecodeMethod_EndDetectBySlience() {
    decoderController1_->setDecodeMethod_EndDetectBySlience();
    decoderController2_->setDecodeMethod_EndDetectBySlience();
}

void AE1_AudioPlayerAndRecorder::setDecodeMethod_EndDetectByLength() {
    decoderController1_->setDecodeMethod_EndDetectByLength();
    decoderController2_->setDecodeMethod_EndDetectByLength();
}

// The second decoder is asked only when the first has no frame, so a frame waiting there stays for
// a later call. The stored rate belongs to the decoder asked last and says something about a
// reception only when the returned frame is not empty.
fnd::Bytes AE1_AudioPlayerAndRecorder::getSignalResult() {
    reportRenderFailures();
    fnd::Bytes frame = decoderController1_->getSignalResult();
    double rate = decoderController1_->inputDataRate();
    if (frame.empty()) {
        frame = decoderController2_->getSignalResult();
        rate = decoderController2_->inputDataRate();
    }
    receivedFrequency_.store(rate);
    return frame;
}

const char* AE1_AudioPlayerAndRecorder::getAudioDecoderVersion() const {
    return decoderController1_->getAudioDecoderVersion();
}

// --- Render callback -----------------------------------------------------------------------------------

dev::OSStatus AE1_AudioPlayerAndRecorder::playAndRecordCallback(void* context, uint32_t* actionFlags,
                                                                const dev::AudioTimeStamp* timeStamp, uint32_t,
                                                                uint32_t numberFrames, dev::AudioBufferList* ioData) {
    return static_cast<AE1_AudioPlayerAndRecorder*>(context)->render(actionFlags, timeStamp, numberFrames, ioData);
}

// Runs on the unit's audio thread, so it takes no lock and writes no log. On a failed cycle it
// returns the status before anything is decoded or played.
dev::OSStatus AE1_AudioPlayerAndRecorder::render(uint32_t* actionFlags, const dev::AudioTimeStamp* timeStamp,
                                                 uint32_t numberFrames, dev::AudioBufferList* ioData) noexcept {
    dev::IoAudioUnit* unit = audioUnit_.load(std::memory_order_acquire);
    if (!unit) return dev::kNoErr;
    dev::OSStatus status = dev::kUnitErrTooManyFramesToProcess;
    // Keeps the write inside the scratch buffer: with 512 frames allocated, a cycle of 512 is
    // rendered as 1024 bytes, while one of 513 is refused with the too-many-frames status.
    if (numberFrames <= scratchFrames_.load(std::memory_order_relaxed)) {
        std::memset(scratch_.data(), 0, size_t(numberFrames) * sizeof(int16_t));
        dev::AudioBufferList input;
        input.buffers[0] = {1, uint32_t(numberFrames * sizeof(int16_t)), scratch_.data()};
        // Pulls from element 1, so the microphone samples land in scratch_, not in ioData, which
        // is the playback buffer.
        status = unit->render(actionFlags, timeStamp, 1, numberFrames, &input);
    }
    if (status != dev::kNoErr) {
        lastRenderStatus_.store(status, std::memory_order_relaxed);
        renderFailures_.fetch_add(1, std::memory_order_relaxed);
        return status;
    }
    decodeAndPlay(std::span<const int16_t>(scratch_.data(), numberFrames), ioData);
    return dev::kNoErr;
}

// Both decoders get the same samples, so a reply can be received at either of two rates. Without a
// generator or an output buffer, decoding still happens and nothing is written for playback.
void AE1_AudioPlayerAndRecorder::decodeAndPlay(std::span<const int16_t> captured, dev::AudioBufferList* ioData) noexcept {
    decoderController1_->decodeSignal(captured);
    if (decoderController2_->inputDataRate() > 0) decoderController2_->decodeSignal(captured);
    if (AE1_CommandGenerator* generator = commander_.load(std::memory_order_acquire); generator && ioData) {
        auto& out = ioData->buffers[0];
        generator->playerCallbackHandler(uint32_t(captured.size()),
                                         std::span<uint8_t>(static_cast<uint8_t*>(out.data), out.dataByteSize));
    }
}

}  // namespace zenta
