/*
 * Creates images from bundle names, files, bytes or bitmaps, and hands out their pixels. A named
 * image reads only its size at first and leaves decoding to bitmap(); the routes through
 * withBitmap store finished pixels. Copies point to the same Pixels record, so one decode serves
 * them all.
 */
#include "platform/ui/Image.h"

#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/PlainFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/ImageCodec.h"

namespace ui {

// Decoded once, by whichever thread asks first; copies of the image share it.
struct Image::Pixels {
    // Set only for named images; stays empty when the bitmap was supplied directly.
    std::string path;
    std::once_flag once;
    std::shared_ptr<const media::Bitmap> bitmap;
};

namespace {
// Width and height from a PNG's IHDR chunk; nothing for a file that is not a PNG.
bool pngSize(const std::string& path, uint32_t& w, uint32_t& h) {
    const auto file = fnd::PlainFile::read(path);
    // 24 bytes cover the signature (8), the chunk length and type (4 + 4), and the width and
    // height (4 + 4).
    if (!file.content || file.content->size() < 24) return false;
    const uint8_t* head = file.content->data();
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (int i = 0; i < 8; ++i)
        if (head[i] != sig[i]) return false;
    // PNG integers are big-endian: bytes 00 00 02 80 give 640.
    auto be = [&](int at) { return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3]; };
    w = be(16);
    h = be(20);
    return true;
}

double scaleOfPath(const std::string& path) {
    if (path.find("@3x.") != std::string::npos) return 3;
    if (path.find("@2x.") != std::string::npos) return 2;
    return 1;
}

std::shared_ptr<const media::Bitmap> decodeFile(const std::string& path, double scale) {
    auto bytes = fnd::Sandbox::readFile(path);
    if (!bytes) return nullptr;
    auto bitmap = media::decodeImage(*bytes);
    if (!bitmap) return nullptr;
    // The scale has to be set here, since the bitmap is const once shared.
    bitmap->setScale(scale);
    return std::make_shared<const media::Bitmap>(std::move(*bitmap));
}
}  // namespace

std::shared_ptr<Image> Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    auto path = fnd::Bundle::imagePath(name);
    if (!path) return nullptr;
    auto image = std::make_shared<Image>();
    image->name_ = name;
    image->scale_ = scaleOfPath(*path);
    uint32_t w = 0, h = 0;
    // Pixels become points: 640 pixels at scale 2 are 320 points. When the header can't be read,
    // the size stays 0 by 0 but the image is still returned.
    if (pngSize(*path, w, h)) image->size_ = {w / image->scale_, h / image->scale_};
    image->pixels_ = std::make_shared<Pixels>();
    image->pixels_->path = *path;
    return image;
}

std::shared_ptr<Image> Image::make(std::string name, Size size) {
    auto image = std::make_shared<Image>();
    image->name_ = std::move(name);
    image->size_ = size;
    return image;
}

std::shared_ptr<Image> Image::withContentsOfFile(const std::string& path) {
    auto bitmap = decodeFile(path, scaleOfPath(path));
    if (!bitmap) return nullptr;
    return withBitmap(std::move(bitmap));
}

std::shared_ptr<Image> Image::withData(std::span<const uint8_t> data, double scale) {
    auto bitmap = media::decodeImage(data);
    if (!bitmap) return nullptr;
    // Must precede withBitmap, which takes the image's scale and point size from the bitmap.
    bitmap->setScale(scale);
    return withBitmap(std::move(*bitmap));
}

std::shared_ptr<Image> Image::withBitmap(media::Bitmap bitmap, std::string name) {
    return withBitmap(std::make_shared<const media::Bitmap>(std::move(bitmap)), std::move(name));
}

std::shared_ptr<Image> Image::withBitmap(std::shared_ptr<const media::Bitmap> bitmap, std::string name) {
    if (!bitmap) return nullptr;
    auto image = std::make_shared<Image>();
    image->name_ = std::move(name);
    image->scale_ = bitmap->scale();
    image->size_ = {bitmap->pointWidth(), bitmap->pointHeight()};
    image->pixels_ = std::make_shared<Pixels>();
    // Using up the flag here stops bitmap() from later decoding the empty path over these pixels.
    // The move comes last because the scale and size above are still read from the bitmap.
    std::call_once(image->pixels_->once, [&] { image->pixels_->bitmap = std::move(bitmap); });
    return image;
}

std::shared_ptr<Image> Image::stretchable(double leftCapWidth, double topCapHeight) const {
    // Copies the pixels_ pointer, not the pixels, so the original stays unchanged and a decode
    // through either one serves both.
    auto copy = std::make_shared<Image>(*this);
    copy->leftCap_ = leftCapWidth;
    copy->topCap_ = topCapHeight;
    return copy;
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
    auto copy = std::make_shared<Image>(*this);
    copy->renderingMode_ = mode;
    return copy;
}

std::shared_ptr<const media::Bitmap> Image::bitmap() const {
    if (!pixels_) return nullptr;
    Pixels& p = *pixels_;
    // Concurrent callers wait here until the first has finished. A decode that returns null also
    // uses up the flag, so a failed file is not tried again and later calls return null.
    std::call_once(p.once, [&] { p.bitmap = decodeFile(p.path, scale_); });
    return p.bitmap;
}

}  // namespace ui
