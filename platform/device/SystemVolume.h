#pragma once
// The system output volume (0…1), which the audio-jack readers raise to power themselves from the jack.
// Every set is recorded; peers on the jack read the level with volume() (real-time safe).
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace dev {

class SystemVolume {
public:
    static std::shared_ptr<SystemVolume> shared();

    float volume() const noexcept { return volume_.load(std::memory_order_relaxed); }
    // Clamped to 0…1.
    void setVolume(float volume);
    std::vector<float> sets() const;

    // Each set with whether the system volume indicator showed for it: it does not while an off-screen
    // volume view is in a window (VolumeView).
    struct Change {
        float volume = 0;
        bool indicatorShown = true;
    };
    std::vector<Change> changes() const;
    void volumeViewInstalled(bool installed);

    SystemVolume() = default;

private:
    std::atomic<float> volume_{0.5f};
    mutable std::mutex m_;
    std::vector<float> sets_;
    std::vector<Change> changes_;
    int installedViews_ = 0;
};

}  // namespace dev
