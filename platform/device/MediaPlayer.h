#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dev {

// Plays a short sound file (the media-server recovery sound). Plays are recorded with whether the file
// could be opened when playing began.
class MediaPlayer {
public:
    struct Play {
        std::string path;
        bool opened = false;
    };
    static std::shared_ptr<MediaPlayer> shared();

    void play(const std::string& path);
    std::vector<Play> plays() const;

    MediaPlayer() = default;

private:
    mutable std::mutex m_;
    std::vector<Play> plays_;
};

}  // namespace dev
