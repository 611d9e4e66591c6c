#pragma once
// An image: a name, a size in points and a scale, the stretch caps and the rendering mode, and its pixels.
// A bundle image knows its size from the PNG header of the variant for the screen scale and decodes its
// pixels on first use; an image made from bytes or a bitmap has them at once; an image made from a name
// and a size only (for code that needs no pixels) has none.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/media/Bitmap.h"
#include "platform/ui/Geometry.h"

namespace ui {

enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

class Image {
public:
    // The bundle image of that name (".png" optional), or nullptr when the bundle has none.
    static std::shared_ptr<Image> named(const std::string& name);
    // An image that is only a name and a size (for images made in code).
    static std::shared_ptr<Image> make(std::string name, Size size);
    // The picture in a file, its scale from an "@2x" or "@3x" in the name; nullptr when the file is missing
    // or holds no picture.
    static std::shared_ptr<Image> withContentsOfFile(const std::string& path);
    // The picture in the bytes (PNG, JPEG or the first frame of a GIF); nullptr when they hold none.
    static std::shared_ptr<Image> withData(std::span<const uint8_t> data, double scale = 1);
    // An image of the pixels; its size in points is the bitmap's.
    static std::shared_ptr<Image> withBitmap(media::Bitmap bitmap, std::string name = {});
    // The same, the pixels shared with whoever else holds them; nullptr for none.
    static std::shared_ptr<Image> withBitmap(std::shared_ptr<const media::Bitmap> bitmap, std::string name = {});

    const std::string& name() const { return name_; }
    Size size() const { return size_; }
    double scale() const { return scale_; }
    double leftCapWidth() const { return leftCap_; }
    double topCapHeight() const { return topCap_; }
    // A copy that stretches its middle, keeping the caps.
    std::shared_ptr<Image> stretchable(double leftCapWidth, double topCapHeight) const;
    ImageRenderingMode renderingMode() const { return renderingMode_; }
    std::shared_ptr<Image> withRenderingMode(ImageRenderingMode mode) const;

    // The pixels (decoded now for a bundle image not yet decoded); nullptr when the image has none.
    std::shared_ptr<const media::Bitmap> bitmap() const;

private:
    struct Pixels;
    std::string name_;
    Size size_;
    double scale_ = 1;
    double leftCap_ = 0, topCap_ = 0;
    ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
    std::shared_ptr<Pixels> pixels_;  // shared by the copies
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace ui
