#pragma once
// Small picture services the screens share: JPEG data under a byte limit, redrawing at a size, one-colour
// and tinted images, scale-aware bundle pictures, a grey-scale copy, a picture loaded from a URL in the
// background, and a view's corner radius.
#include <memory>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/media/BitmapContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

// JPEG data of the image at full quality; while it is over the limit, the picture redrawn at 320 × 240
// (when larger) at quality 0.1, until a pass no longer shrinks the data, whose last form is returned.
fnd::Bytes fitImageMaxData(const ui::Image& image, double maxBytes);
// The same fitting of encoded picture data: unchanged within the limit, no data when over it and no picture.
fnd::Bytes fitDataMaxData(fnd::Bytes data, double maxBytes);
// The image redrawn to exactly that size (stretched) at scale 1; nullptr for no image.
ui::ImagePtr thumbImage(const ui::ImagePtr& image, ui::Size size);
// A 1 × 1 point image of the colour.
ui::ImagePtr imageWithColor(const ui::Color& color);
// The image's shape filled with the colour (destination-in), or the colour and the image blended as asked,
// at the screen's scale.
ui::ImagePtr imageWithTintColor(const ui::Image& image, const ui::Color& color,
                                media::BlendMode blendMode = media::BlendMode::DestinationIn);
// The bundle picture (no scale suffix, no extension) of the screen's scale, else of the other scales
// (2×: 2, 3, 1; 1×: 1, 2, 3; otherwise 3, 2, 1); nullptr when none exists.
ui::ImagePtr imageName(const std::string& name);
// The bundle picture of exactly that scale ("name", "name@2x", "name@3x" for 1, 2, anything else).
ui::ImagePtr imageNamed(const std::string& name, int scale);
ui::ImagePtr imageWithPath(const std::string& path);

// Grey = 0.3 red + 0.59 green + 0.11 blue of each pixel, alpha kept, at the image's whole-point size.
ui::ImagePtr convertToGrayscale(const ui::Image& image);

// Fetches the URL on a worker thread and sets the picture on the main thread. The placeholder shows at once
// and stays when the URL cannot be read or holds no picture.
void setImageWithURLString(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                           const ui::ImagePtr& placeholder = nullptr);
// The pictures setImageWithURLString is still fetching: one leaves the count on the main thread, when it (or
// its placeholder) is set.
int picturesLoading();

// The view's layer gets the corner radius and clips to it.
void setCornerRadius(ui::View& view, double radius);

// The kit's colour as the drawing context takes it.
media::Color mediaColor(const ui::Color& color);
