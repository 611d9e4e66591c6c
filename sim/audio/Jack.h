#pragma once
// The simulated headset jack: the phone's output goes to the plugged peer as it is; the peer's signal
// reaches the phone's input through a channel model (gain, noise, DC, polarity, low-pass, drift, delay,
// dropouts, clipping). Plugging and unplugging change the phone's audio route and raise its route-change
// events. Each new input stream of the phone (a started queue or unit) restarts the channel, so its delay
// and filter state apply from the stream's first sample.
//
//   auto jack = sim::Jack::create();
//   jack->plug(reader, {.gain = 0.8, .noiseSigma = 30, .seed = 7});
//   ...
//   jack->unplug();
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/device/AudioTypes.h"
#include "sim/audio/JackPeer.h"
#include "sim/channel/AudioChannel.h"

namespace sim {

class Jack : public dev::AudioEndpoint, public std::enable_shared_from_this<Jack> {
public:
    static std::shared_ptr<Jack> create();

    // Plugs `peer` in (unplugging what was there). Without a microphone the phone hears only its
    // built-in microphone (silence) and the route becomes "Headphone". `routeName`, when given, is the
    // route's name instead (a plug the phone names otherwise, whatever its microphone line).
    void plug(std::shared_ptr<JackPeer> peer, const ChannelConfig& channel = {}, bool microphone = true,
              std::string routeName = {});
    void unplug();
    bool plugged() const { return peer_ != nullptr; }

    // Keeps the first `maxSamples` of what the phone played and heard, for a WAV dump of a failing case.
    void captureFor(size_t maxSamples);
    std::span<const int16_t> capturedOutput() const { return {outCapture_.data(), outCaptured_}; }
    std::span<const int16_t> capturedInput() const { return {inCapture_.data(), inCaptured_}; }
    bool writeCaptureWav(const std::string& outputPath, const std::string& inputPath) const;

    void phoneOutput(const dev::AudioBlock& block, std::span<const int16_t> samples) noexcept override;
    void phoneInput(const dev::AudioBlock& block, std::span<int16_t> out) noexcept override;
    void phoneOutputEnded(const dev::AudioBlock& block) noexcept override;

    Jack() = default;

private:
    static constexpr size_t kPeerChunk = 512;

    void refill(size_t wanted) noexcept;

    std::shared_ptr<JackPeer> peer_;
    std::unique_ptr<AudioChannel> channel_;
    double drift_ = 0.0;
    // Input stream state (the phone's input thread only).
    uint32_t rate_ = 0;
    fnd::TimePoint peerStart_;
    uint64_t peerSamples_ = 0;
    std::vector<int16_t> peerScratch_;
    std::vector<int16_t> fifo_;  // channel output not yet handed to the phone
    size_t fifoRead_ = 0;
    size_t fifoCount_ = 0;
    // Debug capture.
    std::vector<int16_t> outCapture_, inCapture_;
    size_t outCaptured_ = 0, inCaptured_ = 0;
    uint32_t outRate_ = 44100, inRate_ = 44100;
};

}  // namespace sim
