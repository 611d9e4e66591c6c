/*
 * Sizes a view to the image it is given, and puts the image name and animating state ahead of the
 * base description.
 */
#include "platform/ui/ImageView.h"

namespace ui {

// The View base is initialised before image_, so the size is read before the move empties the
// parameter.
ImageView::ImageView(ImagePtr image) : View(Rect({0, 0}, image ? image->size() : Size{})), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

void ImageView::describe(std::vector<std::string>& parts) const {
    if (image_) parts.push_back("image=" + image_->name());
    if (animating_) parts.push_back("animating");
    View::describe(parts);
}

}  // namespace ui
