#include "platform/device/MediaPlayer.h"

#include "platform/foundation/PlainFile.h"
#include "platform/foundation/Shared.h"

namespace dev {

std::shared_ptr<MediaPlayer> MediaPlayer::shared() { return fnd::Shared<MediaPlayer>::instance(); }

void MediaPlayer::play(const std::string& path) {
    // Played only from a plain file: a pipe standing there is not waited on.
    const bool opened = fnd::PlainFile::read(path).content.has_value();
    std::lock_guard lock(m_);
    plays_.push_back({path, opened});
}

std::vector<MediaPlayer::Play> MediaPlayer::plays() const {
    std::lock_guard lock(m_);
    return plays_;
}

}  // namespace dev
