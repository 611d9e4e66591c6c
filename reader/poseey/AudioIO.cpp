/*
 * Plays command samples, once or repeatedly, and passes recorded buffers on to a delegate. The
 * player and the recorder are created on first use and then kept. Playing and stopping are handed
 * to a dedicated player thread, while a timer asks for each repeat. A generation counter ties
 * these together: each stop raises it, so plays still queued from before the stop do nothing.
 */
#include "reader/poseey/AudioIO.h"

#include "platform/foundation/Shared.h"

namespace poseey {

std::shared_ptr<AudioIO> AudioIO::getAudioIO() { return fnd::Shared<AudioIO>::instance(); }

AudioIO::AudioIO() : playerThread_(fnd::Thread::startWithRunLoop("poseey.player")) { initAudioIO(); }

AudioIO::~AudioIO() {
    playerThread_.cancel();
    if (resendTimer_) resendTimer_->invalidate();
    pcm_ = nullptr;
    pcmLen_ = 0;
    m_recorder.reset();
    m_palyer.reset();
}

void AudioIO::initAudioIO() {
    _samplePlayer = 16000;
    _sampleRecorder = 44100;
}

void AudioIO::createPlayer() {
    if (m_palyer) return;
    m_palyer = std::make_unique<AQPCMDataPlayer>(_samplePlayer, 1, nullptr, 0, fnd::Thread::current(),
                                                 std::weak_ptr<AQPlayerDelegate>(weakSelf<AudioIO>()));
    m_palyer->Initialise();
}

void AudioIO::playOnPlayerThread(const int16_t* pcm, uint16_t len) {
    playerActive_ = true;
    std::weak_ptr<AudioIO> weak = weakSelf<AudioIO>();
    // Taken when the play is requested: a block queued at generation 5 finds 6 after a stop and
    // returns without making a sound.
    const uint64_t generation = playGeneration_.load();
    fnd::performOnThread(playerThread_, [weak, pcm, len, generation] {
        auto self = weak.lock();
        // A play asked for before the last stop is dropped.
        if (!self || !self->m_palyer || self->playGeneration_.load() != generation) return;
        self->m_palyer->Stop(true);
        self->m_palyer->feedAudioData(pcm, len);
        self->m_palyer->Start();
    }, false);
}

void AudioIO::send(const int16_t* pcm, uint16_t len, bool repeat) {
    pcm_ = pcm;
    pcmLen_ = len;
    if (repeat) {
        playbackAudio(pcm_, pcmLen_);
        return;
    }
    createPlayer();
    playerActive_ = true;
    AQPCMDataPlayer* player = m_palyer.get();
    fnd::performOnThread(playerThread_, [player, pcm, len] {
        player->Stop(true);
        player->feedAudioData(pcm, len);
        player->Start();
    }, true);
}

// Keeps the pointer, not a copy, and each repeat reads it again, so the caller's samples must stay
// in place until the resending stops. The old timer is invalidated first so that two do not repeat
// side by side.
void AudioIO::playbackAudio(const int16_t* pcm, uint16_t pcmLen) {
    pcm_ = pcm;
    pcmLen_ = pcmLen;
    createPlayer();
    if (resendTimer_) resendTimer_->invalidate();
    playOnPlayerThread(pcm_, pcmLen_);
    std::weak_ptr<AudioIO> weak = weakSelf<AudioIO>();
    resendTimer_ = fnd::Timer::schedule(fnd::fromSeconds(kResendSeconds), true, [weak](fnd::Timer& t) {
        if (auto self = weak.lock()) self->TimerForPlayerPcm(t);
    });
}

void AudioIO::TimerForPlayerPcm(fnd::Timer&) { playOnPlayerThread(pcm_, pcmLen_); }

void AudioIO::stopResend() {
    stopPlayback();
    if (resendTimer_) {
        resendTimer_->invalidate();
        resendTimer_.reset();
    }
}

// Does nothing unless a play was requested since the last stop. The generation goes up before the
// player is stopped, so a play already queued cannot start the sound again afterwards. The resend
// timer is left running; stopResend ends that too.
void AudioIO::stopPlayback() {
    if (!m_palyer || !playerActive_) return;
    playerActive_ = false;
    ++playGeneration_;
    AQPCMDataPlayer* player = m_palyer.get();
    fnd::performOnThread(playerThread_, [player] { player->Stop(true); }, true);
}

void AudioIO::startListen() {
    if (!m_recorder)
        m_recorder = std::make_unique<AQPCMRecorder>(_sampleRecorder, fnd::Thread::current(),
                                                     std::weak_ptr<AudioDataReceiving>(weakSelf<AudioIO>()));
    m_recorder->StartRecord(nullptr);
}

void AudioIO::stopListen() {
    if (m_recorder && m_recorder->IsRunning()) m_recorder->StopRecord();
}

// Because only the playback is stopped, an active resend timer plays the samples again at its next
// tick.
void AudioIO::restart() {
    stopListen();
    stopPlayback();
    startListen();
}

void AudioIO::close() {
    stopListen();
    stopResend();
}

void AudioIO::receiveAudioData(const AudioBufferItem& item) {
    if (auto delegate = readCompleteDelegate.lock()) delegate->readComplete(item.getAudioData(), item.length());
}

}  // namespace poseey
