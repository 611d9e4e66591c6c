#include "sim/audio/Jack.h"

#include <algorithm>
#include <cmath>

#include "platform/device/AudioHardware.h"

namespace sim {

std::shared_ptr<Jack> Jack::create() { return std::make_shared<Jack>(); }

void Jack::plug(std::shared_ptr<JackPeer> peer, const ChannelConfig& channel, bool microphone, std::string routeName) {
    unplug();
    peer_ = std::move(peer);
    channel_ = std::make_unique<AudioChannel>(channel);
    channel_->reserve(kPeerChunk);
    drift_ = channel.drift;
    peerScratch_.assign(kPeerChunk, 0);
    // Room for the delay plus one chunk through the resampler, with margin for its leftover history.
    fifo_.assign(channel_->maxOutput(kPeerChunk + 8) + channel.delaySamples + 8, 0);
    fifoRead_ = fifoCount_ = 0;
    rate_ = 0;
    dev::AudioHardware::shared()->plugHeadset(shared_from_this(), microphone, std::move(routeName));
}

void Jack::unplug() {
    if (!peer_) return;
    // Returns once no real-time call is inside this jack.
    dev::AudioHardware::shared()->unplugHeadset();
    peer_.reset();
}

void Jack::captureFor(size_t maxSamples) {
    outCapture_.assign(maxSamples, 0);
    inCapture_.assign(maxSamples, 0);
    outCaptured_ = inCaptured_ = 0;
}

bool Jack::writeCaptureWav(const std::string& outputPath, const std::string& inputPath) const {
    return writeWav(outputPath, capturedOutput(), int(outRate_)) && writeWav(inputPath, capturedInput(), int(inRate_));
}

void Jack::phoneOutput(const dev::AudioBlock& block, std::span<const int16_t> samples) noexcept {
    if (outCaptured_ < outCapture_.size()) {
        size_t n = std::min(samples.size(), outCapture_.size() - outCaptured_);
        std::copy_n(samples.begin(), n, outCapture_.begin() + std::ptrdiff_t(outCaptured_));
        outCaptured_ += n;
        outRate_ = block.sampleRate;
    }
    if (peer_) peer_->hear(samples, block);
}

void Jack::phoneOutputEnded(const dev::AudioBlock& block) noexcept {
    if (peer_) peer_->hearEnded(block);
}

void Jack::phoneInput(const dev::AudioBlock& block, std::span<int16_t> out) noexcept {
    if (!peer_) {
        std::fill(out.begin(), out.end(), int16_t(0));
        return;
    }
    if (block.discontinuity || block.sampleRate != rate_) {
        rate_ = block.sampleRate;
        channel_->restart(double(rate_));
        peerStart_ = block.time;
        peerSamples_ = 0;
        fifoRead_ = fifoCount_ = 0;
    }
    size_t done = 0;
    while (done < out.size()) {
        if (fifoCount_ == 0) refill(out.size() - done);
        size_t n = std::min(fifoCount_, out.size() - done);
        std::copy_n(fifo_.begin() + std::ptrdiff_t(fifoRead_), n, out.begin() + std::ptrdiff_t(done));
        fifoRead_ += n;
        fifoCount_ -= n;
        done += n;
    }
    if (inCaptured_ < inCapture_.size()) {
        size_t n = std::min(out.size(), inCapture_.size() - inCaptured_);
        std::copy_n(out.begin(), n, inCapture_.begin() + std::ptrdiff_t(inCaptured_));
        inCaptured_ += n;
        inRate_ = block.sampleRate;
    }
}

// Asks the peer for about as many samples as the phone still wants (never more than it needs, so a peer
// that echoes the phone is never asked for what the phone has not played yet) and passes them through
// the channel into the FIFO.
void Jack::refill(size_t wanted) noexcept {
    size_t ask = std::clamp<size_t>(size_t(std::ceil(double(wanted) * (1.0 + drift_))), 1, kPeerChunk);
    std::span<int16_t> chunk(peerScratch_.data(), ask);
    unsigned __int128 ns = ((unsigned __int128)peerSamples_ * 1'000'000'000u + rate_ - 1) / rate_;
    peer_->speak(chunk, {peerStart_ + fnd::Duration(int64_t(ns)), rate_, peerSamples_ == 0});
    peerSamples_ += ask;
    fifoRead_ = 0;
    fifoCount_ = channel_->passInto(chunk, fifo_);
}

}  // namespace sim
