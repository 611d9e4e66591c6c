/*
 * Holds an image, a highlighted image and a list of animation frames as stored state on top of
 * View. The setters only store what they are given, and each constructor turns user interaction
 * off, so a view that should take input must have it enabled afterwards.
 */
#pragma once
// Shows a bundle image by name (kept as a property), with a highlighted image and frame animation.
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

class ImageView : public View {
public:
    ImageView() { setUserInteractionEnabled(false); }
    explicit ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }
    // Framed at (0, 0) with the image's size.
    explicit ImageView(ImagePtr image);
    const char* className() const override { return "ImageView"; }

    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image) { image_ = std::move(image); }
    const ImagePtr& highlightedImage() const { return highlighted_; }
    void setHighlightedImage(ImagePtr image) { highlighted_ = std::move(image); }
    bool isHighlighted() const { return isHighlighted_; }
    void setHighlighted(bool h) { isHighlighted_ = h; }

    const std::vector<ImagePtr>& animationImages() const { return frames_; }
    void setAnimationImages(std::vector<ImagePtr> frames) { frames_ = std::move(frames); }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double d) { animationDuration_ = d; }
    // Stays stopped when there are no frames, so set them first: adding frames later does not
    // start the animation, and replacing them with an empty list does not stop it.
    void startAnimating() { animating_ = !frames_.empty(); }
    void stopAnimating() { animating_ = false; }
    bool isAnimating() const { return animating_; }

    // An image gives its own size whatever is offered; without one the offered size comes back
    // unchanged.
    Size sizeThatFits(Size size) const override { return image_ ? image_->size() : size; }
    void describe(std::vector<std::string>& parts) const override;

private:
    ImagePtr image_, highlighted_;
    bool isHighlighted_ = false;
    std::vector<ImagePtr> frames_;
    double animationDuration_ = 0;
    bool animating_ = false;
};

}  // namespace ui
