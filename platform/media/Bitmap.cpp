/*
 * Converts pixels between straight and premultiplied colour and keeps them in one row-major byte
 * array. A refused size leaves both sides at 0, so the bounds checks in the pixel accessors turn
 * every access away.
 */
#include "platform/media/Bitmap.h"

namespace media {

namespace {
uint8_t mulDiv255(unsigned v, unsigned a) { return uint8_t((v * a + 127) / 255); }
}  // namespace

Rgba premultiplied(Rgba s) { return {mulDiv255(s.r, s.a), mulDiv255(s.g, s.a), mulDiv255(s.b, s.a), s.a}; }

// Rounding loses a little on the way: 200 at alpha 128 is stored as 100 and comes back as 199.
Rgba straightened(Rgba p) {
    if (p.a == 0) return {0, 0, 0, 0};
    auto un = [a = unsigned(p.a)](uint8_t v) {
        unsigned s = (unsigned(v) * 255 + a / 2) / a;
        // A component larger than its alpha would pass 255: 200 at alpha 100 gives 510.
        return uint8_t(s > 255 ? 255 : s);
    };
    return {un(p.r), un(p.g), un(p.b), p.a};
}

bool Bitmap::sizeAllowed(int64_t width, int64_t height) {
    // The sides are checked first, which keeps the product small.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

Bitmap::Bitmap(int width, int height, double scale) : scale_(scale > 0 ? scale : 1) {
    if (!sizeAllowed(width, height)) return;
    width_ = width;
    height_ = height;
    bytes_.assign(size_t(width) * size_t(height) * 4, 0);
}

Rgba Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const uint8_t* p = &bytes_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Bitmap::setPixel(int x, int y, Rgba v) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &bytes_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    p[0] = v.r;
    p[1] = v.g;
    p[2] = v.b;
    p[3] = v.a;
}

}  // namespace media
