#pragma once
// A view that plays an animated GIF file without end: the frames at 60 % of their pixel size in points,
// each shown for its own delay. A frame without a delay shows for 0.1 s.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

// The frames and delays (seconds) of a GIF file, added to the lists; the total of the delays and the pixel
// size of the frames when asked. Nothing is added for a file that cannot be read.
void getFrameInfo(const std::string& path, std::vector<ui::ImagePtr>& frames, std::vector<double>& delayTimes,
                  double* totalTime, double* width, double* height);

class SvGifView : public ui::View, public ui::AnimationDelegate {
public:
    static constexpr double kDelayWithoutDelay = 0.1;
    static constexpr const char* kAnimationKey = "gifAnimation";

    // Reads the file (none: no frames), sizes the view and centres it on the point.
    SvGifView(ui::Point center, const std::optional<std::string>& filePath);
    const char* className() const override { return "SvGifView"; }

    static std::vector<ui::ImagePtr> framesInGif(const std::string& path);

    // A key-frame animation of the contents, frame i at the sum of the delays before it over the total.
    void startGif();
    void stopGif();
    void animationDidStop(ui::LayerAnimation& animation, bool finished) override;
    void drawRect(ui::Rect) override {}

    // What the layer shows while no animation runs: nothing once an animation has stopped.
    const ui::ImagePtr& contents() const { return contents_; }
    const std::vector<ui::ImagePtr>& frames() const { return frames_; }
    const std::vector<double>& frameDelayTimes() const { return frameDelayTimes_; }
    double totalTime() const { return totalTime_; }
    double pixelWidth() const { return width_; }
    double pixelHeight() const { return height_; }

private:
    std::vector<ui::ImagePtr> frames_;
    std::vector<double> frameDelayTimes_;
    double totalTime_ = 0;
    double width_ = 0, height_ = 0;
    ui::ImagePtr contents_;
};
