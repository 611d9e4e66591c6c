#include "common/PhotoEncoding.h"

#include <algorithm>

#include "common/ImageCategories.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"

namespace {
constexpr double kLongestSide = 1000;
constexpr double kCardWidth = 1000;
}  // namespace

ui::Size identityPhotoSize(ui::Size size) {
    auto factor = [](double side) { return side > kLongestSide ? kLongestSide / side : 1.0; };
    const double scale = std::max(factor(size.width), factor(size.height));
    return {size.width * scale, size.height * scale};
}

ui::Size cardPhotoSize(ui::Size size) {
    if (size.width <= 0) return {0, 0};
    return {kCardWidth, size.height * kCardWidth / size.width};
}

std::optional<fnd::Bytes> encodePhoto(const ui::ImagePtr& image, const PhotoSizeRule& rule, double quality) {
    if (!image) return std::nullopt;
    const ui::Size size = rule(image->size());
    if (!(size.width >= 1 && size.height >= 1)) return std::nullopt;
    const ui::ImagePtr drawn = thumbImage(image, size);
    const auto bitmap = drawn ? drawn->bitmap() : nullptr;
    if (!bitmap) return std::nullopt;
    fnd::Bytes jpeg = media::encodeJpeg(*bitmap, quality);
    if (jpeg.empty()) return std::nullopt;
    return jpeg;
}

std::string photoBase64(const fnd::Bytes& jpeg) { return fnd::text::base64Encode(jpeg); }

std::string photoSign(const fnd::Bytes& jpeg) { return fnd::crypto::md5Hex(jpeg, true); }
