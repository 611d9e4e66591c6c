#include "common/SvGifView.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "platform/foundation/Sandbox.h"
#include "platform/media/ImageCodec.h"

namespace {
// A decoded frame, its pixels shared by every image made of it.
struct SharedFrame {
    std::shared_ptr<const media::Bitmap> image;
    std::optional<int> delayCentiseconds;
};
using Frames = std::shared_ptr<const std::vector<SharedFrame>>;

// The frames of the GIF files read so far, by their bytes: the same animation (the card reader's prompts) is
// shown at every read, and its frames are decoded once in the process. A handful of files, each kept whole.
Frames decodedFrames(const fnd::Bytes& bytes) {
    static std::mutex m;
    static std::vector<std::pair<fnd::Bytes, Frames>> decoded;
    constexpr size_t kKept = 8;
    {
        std::lock_guard lock(m);
        for (const auto& [kept, frames] : decoded)
            if (kept == bytes) return frames;
    }
    auto frames = media::decodeGif(bytes);
    if (!frames) return nullptr;
    std::vector<SharedFrame> shared;
    shared.reserve(frames->size());
    for (auto& frame : *frames)
        shared.push_back({std::make_shared<const media::Bitmap>(std::move(frame.image)), frame.delayCentiseconds});
    auto kept = std::make_shared<const std::vector<SharedFrame>>(std::move(shared));
    std::lock_guard lock(m);
    if (decoded.size() == kKept) decoded.erase(decoded.begin());
    decoded.emplace_back(bytes, kept);
    return kept;
}
}  // namespace

void getFrameInfo(const std::string& path, std::vector<ui::ImagePtr>& frames, std::vector<double>& delayTimes,
                  double* totalTime, double* width, double* height) {
    auto bytes = fnd::Sandbox::readFile(path);
    if (!bytes) return;
    const Frames decoded = decodedFrames(*bytes);
    if (!decoded) return;
    for (const SharedFrame& frame : *decoded) {
        const double delay =
            frame.delayCentiseconds ? *frame.delayCentiseconds / 100.0 : SvGifView::kDelayWithoutDelay;
        if (width) *width = frame.image->width();
        if (height) *height = frame.image->height();
        frames.push_back(ui::Image::withBitmap(frame.image));
        delayTimes.push_back(delay);
        if (totalTime) *totalTime += delay;
    }
}

SvGifView::SvGifView(ui::Point center, const std::optional<std::string>& filePath) {
    if (filePath) getFrameInfo(*filePath, frames_, frameDelayTimes_, &totalTime_, &width_, &height_);
    setFrame(ui::Rect(0, 0, 0.6 * width_, 0.6 * height_));
    setCenter(center);
}

std::vector<ui::ImagePtr> SvGifView::framesInGif(const std::string& path) {
    std::vector<ui::ImagePtr> frames;
    std::vector<double> delays;
    getFrameInfo(path, frames, delays, nullptr, nullptr, nullptr);
    return frames;
}

void SvGifView::startGif() {
    auto animation = fnd::make<ui::KeyframeAnimation>();
    animation->keyPath = "contents";
    double before = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
        // Frames are named by their index in frames().
        animation->keyTimes.push_back(totalTime_ > 0 ? before / totalTime_ : 0);
        animation->values.emplace_back(int(i));
        before += frameDelayTimes_[i];
    }
    animation->duration = totalTime_;
    animation->repeatCount = HUGE_VAL;
    animation->delegate = std::dynamic_pointer_cast<ui::AnimationDelegate>(sharedSelf<ui::View>());
    if (!frames_.empty()) contents_ = frames_.front();
    layer().addAnimation(animation, kAnimationKey);
}

void SvGifView::stopGif() { layer().removeAllAnimations(); }

void SvGifView::animationDidStop(ui::LayerAnimation&, bool) { contents_.reset(); }
