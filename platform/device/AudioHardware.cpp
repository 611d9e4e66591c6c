/*
 * Connects the real-time audio calls to the endpoint plugged into the headset socket. The control
 * side swaps the endpoint under a mutex, then tells AudioSession of the new route; the real-time
 * side reads an atomic pointer and counts itself in inFlight_ while it uses it. The pointer stays
 * valid because held_ owns the current endpoint and retired_ keeps the earlier ones.
 */
#include "platform/device/AudioHardware.h"

#include <algorithm>
#include <chrono>

#include "platform/device/AudioSession.h"
#include "platform/device/SystemVolume.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"

namespace dev {

std::shared_ptr<AudioHardware> AudioHardware::shared() { return fnd::Shared<AudioHardware>::instance(); }

AudioHardware::AudioHardware() : volume_(SystemVolume::shared()) {}

void AudioHardware::plugHeadset(std::shared_ptr<AudioEndpoint> endpoint, bool hasMicrophone, std::string routeName) {
    {
        std::lock_guard lock(plugMutex_);
        // A real-time call may still be using the replaced endpoint, so it is kept alive rather
        // than released.
        if (held_) retired_.push_back(held_);
        microphone_ = hasMicrophone;
        held_ = std::move(endpoint);
        endpoint_ = held_.get();
    }
    AudioSession::shared()->setHeadset(hasMicrophone ? HeadsetKind::HeadsetWithMicrophone : HeadsetKind::Headphones,
                                       std::move(routeName));
}

void AudioHardware::unplugHeadset() {
    {
        std::lock_guard lock(plugMutex_);
        if (!held_) return;
        // Cleared before the wait, so a call that starts after this finds no endpoint to enter.
        endpoint_ = nullptr;
        microphone_ = false;
        // A real-time call that already read the endpoint finishes before the endpoint is let go; in a
        // deterministic world none can be in flight here.
        while (inFlight_.load() != 0) fnd::sleepFor(std::chrono::microseconds(100));
        retired_.push_back(std::move(held_));
        held_.reset();
    }
    AudioSession::shared()->setHeadset(HeadsetKind::None);
}

void AudioHardware::captureInput(const AudioBlock& block, std::span<int16_t> out) noexcept {
    // Counted before the pointer is read; in the other order unplugHeadset() could see zero while
    // this call already holds the endpoint.
    inFlight_.fetch_add(1);
    AudioEndpoint* endpoint = microphone_.load() ? endpoint_.load() : nullptr;
    if (endpoint)
        endpoint->phoneInput(block, out);
    else
        std::fill(out.begin(), out.end(), int16_t(0));
    inFlight_.fetch_sub(1);
}

void AudioHardware::playOutput(const AudioBlock& block, std::span<const int16_t> samples) noexcept {
    inFlight_.fetch_add(1);
    if (AudioEndpoint* endpoint = endpoint_.load()) {
        AudioBlock withVolume = block;
        withVolume.systemVolume = volume_->volume();
        endpoint->phoneOutput(withVolume, samples);
    }
    inFlight_.fetch_sub(1);
}

void AudioHardware::endOutput(const AudioBlock& block) noexcept {
    inFlight_.fetch_add(1);
    if (AudioEndpoint* endpoint = endpoint_.load()) endpoint->phoneOutputEnded(block);
    inFlight_.fetch_sub(1);
}

OSStatus AudioHardware::nextInputRenderStatus() noexcept {
    int left = renderFailures_.load();
    while (left > 0) {
        // A failed exchange reloads left, so two callers can't use up the same failure. With 2
        // failures set, two calls return the scripted status and the third kNoErr.
        if (renderFailures_.compare_exchange_weak(left, left - 1)) return renderFailureStatus_.load();
    }
    return kNoErr;
}

}  // namespace dev
