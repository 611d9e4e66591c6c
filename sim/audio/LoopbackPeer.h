#pragma once
// A peer that echoes the phone: what the phone plays at time t is what the peer says at time t (by the
// wire's clock, rounded to the nearest sample). Samples it has not heard, or no longer holds, are
// silence. For loopback tests of the phone's audio paths through the jack and the channel.
#include <atomic>
#include <cstdint>
#include <memory>

#include "sim/audio/JackPeer.h"

namespace sim {

class LoopbackPeer : public JackPeer {
public:
    // Holds the last `capacity` samples heard (rounded up to a power of two).
    explicit LoopbackPeer(size_t capacity = size_t(1) << 18);

    void hear(std::span<const int16_t> samples, const dev::AudioBlock& block) noexcept override;
    void speak(std::span<int16_t> out, const dev::AudioBlock& block) noexcept override;

    // The wire's sample index of time t at `rate`.
    static int64_t sampleIndex(fnd::TimePoint t, uint32_t rate) noexcept;

private:
    size_t mask_;
    std::unique_ptr<std::atomic<int64_t>[]> tags_;
    std::unique_ptr<std::atomic<int16_t>[]> values_;
    std::atomic<uint32_t> rate_{0};
};

}  // namespace sim
