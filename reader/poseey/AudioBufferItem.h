#pragma once
// One captured buffer with its level: a copy of up to 10240 samples, inline, so that the queue buffer can
// be reused at once and an item moves between threads without allocating.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace poseey {

class AudioBufferItem {
public:
    static constexpr size_t kCapacity = 10240;

    // Copies `count` samples (at most kCapacity) and sets the levels.
    void initWithAudioData(const int16_t* samples, unsigned long count, float averagePower, float peakPower) noexcept {
        length_ = std::min<unsigned long>(count, kCapacity);
        if (samples) std::copy_n(samples, length_, audioData_);
        averagePower_ = averagePower;
        peakPower_ = peakPower;
    }
    const int16_t* getAudioData() const noexcept { return audioData_; }
    unsigned long length() const noexcept { return length_; }
    void setLength(unsigned long length) noexcept { length_ = std::min<unsigned long>(length, kCapacity); }
    float peakPower() const noexcept { return peakPower_; }
    void setPeakPower(float power) noexcept { peakPower_ = power; }
    float averagePower() const noexcept { return averagePower_; }
    void setAveragePower(float power) noexcept { averagePower_ = power; }

private:
    int16_t audioData_[kCapacity] = {};
    unsigned long length_ = 0;
    float peakPower_ = 0;
    float averagePower_ = 0;
};

}  // namespace poseey
