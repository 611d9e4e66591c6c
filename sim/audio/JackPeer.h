#pragma once
// What plugs into the simulated jack: a simulated reader, or a test peer. Both calls come on real-time
// audio threads: they must allocate nothing, lock nothing and never block.
#include <cstdint>
#include <span>

#include "platform/device/AudioTypes.h"

namespace sim {

class JackPeer {
public:
    virtual ~JackPeer() = default;
    // The phone's output as it reaches the plug; block.time is when samples[0] is on the wire.
    virtual void hear(std::span<const int16_t> samples, const dev::AudioBlock& block) noexcept = 0;
    // The peer's signal towards the phone, before the channel. block.time is the peer's own time of
    // out[0]; consecutive calls of one stream ask for consecutive samples.
    virtual void speak(std::span<int16_t> out, const dev::AudioBlock& block) noexcept = 0;
    // The phone's output stopped or ran dry: from block.time the plug hears silence until the next output.
    // Output that only comes late (the phone's audio thread held up) is not silence and sends no notice.
    virtual void hearEnded(const dev::AudioBlock& block) noexcept { (void)block; }
};

}  // namespace sim
