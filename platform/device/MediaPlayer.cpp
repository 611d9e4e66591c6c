#include "platform/device/MediaPlayer.h"

#include <fstream>

#include "platform/foundation/Shared.h"

namespace dev {

std::shared_ptr<MediaPlayer> MediaPlayer::shared() { return fnd::Shared<MediaPlayer>::instance(); }

void MediaPlayer::play(const std::string& path) {
    bool opened = std::ifstream(path, std::ios::binary).good();
    std::lock_guard lock(m_);
    plays_.push_back({path, opened});
}

std::vector<MediaPlayer::Play> MediaPlayer::plays() const {
    std::lock_guard lock(m_);
    return plays_;
}

}  // namespace dev
