/*
 * Echoes samples through a ring addressed by wire time. hear() files each sample under its index
 * at the heard rate, and speak() turns the time of each wanted sample into such an index and looks
 * it up. The tag beside each value tells a match from a slot that is empty or holds another index.
 */
#include "sim/audio/LoopbackPeer.h"

namespace sim {

LoopbackPeer::LoopbackPeer(size_t capacity) {
    size_t size = 1;
    while (size < capacity) size <<= 1;
    mask_ = size - 1;
    tags_.reset(new std::atomic<int64_t>[size]);
    values_.reset(new std::atomic<int16_t>[size]);
    for (size_t i = 0; i < size; ++i) {
        tags_[i].store(INT64_MIN, std::memory_order_relaxed);
        values_[i].store(0, std::memory_order_relaxed);
    }
}

// The product needs 128 bits: at 44100 Hz, 64 would overflow after about 58 hours of nanoseconds.
int64_t LoopbackPeer::sampleIndex(fnd::TimePoint t, uint32_t rate) noexcept {
    __int128 ns = t.time_since_epoch().count();
    __int128 scaled = ns * rate;
    // Nearest sample: floor((ns · rate + 5e8) / 1e9).
    __int128 q = (scaled + 500'000'000) / 1'000'000'000;
    // Division truncates towards zero, so negative times need a step down: -0.6 samples becomes
    // -0.1 after rounding is added, truncates to 0 and must end at -1.
    if ((scaled + 500'000'000) % 1'000'000'000 < 0) --q;
    return int64_t(q);
}

void LoopbackPeer::hear(std::span<const int16_t> samples, const dev::AudioBlock& block) noexcept {
    rate_.store(block.sampleRate, std::memory_order_relaxed);
    int64_t first = sampleIndex(block.time, block.sampleRate);
    for (size_t i = 0; i < samples.size(); ++i) {
        int64_t index = first + int64_t(i);
        size_t slot = size_t(index) & mask_;
        values_[slot].store(samples[i], std::memory_order_relaxed);
        // Stored after the value; paired with the acquire load in speak(), a matching tag means
        // the value was written.
        tags_[slot].store(index, std::memory_order_release);
    }
}

void LoopbackPeer::speak(std::span<int16_t> out, const dev::AudioBlock& block) noexcept {
    uint32_t heardRate = rate_.load(std::memory_order_relaxed);
    if (heardRate == 0) {
        for (auto& s : out) s = 0;
        return;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        // The wire time of out[i], then the heard sample nearest to it.
        unsigned __int128 ns = ((unsigned __int128)i * 1'000'000'000u + block.sampleRate - 1) / block.sampleRate;
        int64_t index = sampleIndex(block.time + fnd::Duration(int64_t(ns)), heardRate);
        size_t slot = size_t(index) & mask_;
        out[i] = tags_[slot].load(std::memory_order_acquire) == index ? values_[slot].load(std::memory_order_relaxed)
                                                                      : int16_t(0);
    }
}

}  // namespace sim
