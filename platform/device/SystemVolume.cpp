/*
 * Holds the level in an atomic for lock-free readers and the history of sets under a mutex. A set
 * of 1.4 is stored and logged as 1.0, and its indicator counts as shown only while no volume view
 * is installed.
 */
#include "platform/device/SystemVolume.h"

#include <algorithm>

#include "platform/foundation/Shared.h"

namespace dev {

std::shared_ptr<SystemVolume> SystemVolume::shared() { return fnd::Shared<SystemVolume>::instance(); }

void SystemVolume::setVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    volume_.store(volume);
    std::lock_guard lock(m_);
    sets_.push_back(volume);
    changes_.push_back({volume, installedViews_ == 0});
}

std::vector<SystemVolume::Change> SystemVolume::changes() const {
    std::lock_guard lock(m_);
    return changes_;
}

void SystemVolume::volumeViewInstalled(bool installed) {
    std::lock_guard lock(m_);
    installedViews_ += installed ? 1 : -1;
}

std::vector<float> SystemVolume::sets() const {
    std::lock_guard lock(m_);
    return sets_;
}

}  // namespace dev
