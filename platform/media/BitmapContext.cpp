/*
 * Paints into one premultiplied bitmap, taking rectangles in points and turning them into pixel
 * edges with the bitmap's scale. Both fill and draw work out a source pixel and hand it to blend,
 * which combines it with the stored one. DestinationIn also changes pixels the rectangle doesn't
 * cover, so both methods clear those themselves.
 */
#include "platform/media/BitmapContext.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {
uint8_t unit(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }
uint8_t mul255(unsigned a, unsigned b) { return uint8_t((a * b + 127) / 255); }
}  // namespace

BitmapContext::BitmapContext(double pointWidth, double pointHeight, double scale) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(scale > 0) || !(pointWidth > 0) || !(pointHeight > 0)) return;
    const double w = std::ceil(pointWidth * scale), h = std::ceil(pointHeight * scale);
    // Compared as doubles, before the conversion to int, so a huge or infinite size never reaches
    // it.
    if (w > Bitmap::kMaxSide || h > Bitmap::kMaxSide) return;
    bitmap_ = Bitmap(int(w), int(h), scale);
}

BitmapContext::PixelRect BitmapContext::toPixels(const Rect& r) const {
    const double s = bitmap_.scale();
    auto px = [&](double v, int limit) {
        // Edges are rounded, not widths, so touching rectangles share an edge. At scale 1.5, the
        // span from 1 to 2 points covers pixels 2 to 3, and the next one starts at 3.
        return int(std::clamp(std::lround(v * s), long(0), long(limit)));
    };
    return {px(r.x, bitmap_.width()), px(r.y, bitmap_.height()), px(r.x + r.width, bitmap_.width()),
            px(r.y + r.height, bitmap_.height())};
}

void BitmapContext::blend(int x, int y, Rgba s, BlendMode mode) {
    const Rgba d = bitmap_.pixel(x, y);
    if (mode == BlendMode::DestinationIn) {
        bitmap_.setPixel(x, y, {mul255(d.r, s.a), mul255(d.g, s.a), mul255(d.b, s.a), mul255(d.a, s.a)});
        return;
    }
    const unsigned keep = 255u - s.a;
    // Half-opaque red {128, 0, 0, 128} over white keeps 127 of the white and gives {255, 127, 127,
    // 255}. The cap matters when a stored component exceeds its alpha.
    auto over = [&](uint8_t sv, uint8_t dv) { return uint8_t(std::min(255u, unsigned(sv) + mul255(dv, keep))); };
    bitmap_.setPixel(x, y, {over(s.r, d.r), over(s.g, d.g), over(s.b, d.b), over(s.a, d.a)});
}

void BitmapContext::fill(const Color& color, const Rect& rect, BlendMode mode) {
    if (!valid()) return;
    const Rgba source = premultiplied({unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha)});
    const PixelRect p = toPixels(rect);
    for (int y = p.y0; y < p.y1; ++y)
        for (int x = p.x0; x < p.x1; ++x) blend(x, y, source, mode);
    if (mode == BlendMode::DestinationIn) {
        // Outside the source the destination is cleared.
        for (int y = 0; y < bitmap_.height(); ++y)
            for (int x = 0; x < bitmap_.width(); ++x)
                if (x < p.x0 || x >= p.x1 || y < p.y0 || y >= p.y1) bitmap_.setPixel(x, y, {});
    }
}

void BitmapContext::draw(const Bitmap& source, const Rect& rect, BlendMode mode, double alpha) {
    if (!valid()) return;
    // The whole rectangle, even where it lies outside the bitmap: a picture drawn partly outside is
    // clipped, not squeezed into the part inside.
    auto px = [s = bitmap_.scale()](double v) { return int64_t(std::llround(std::clamp(v * s, -1e9, 1e9))); };
    const int64_t x0 = px(rect.x), y0 = px(rect.y), x1 = px(rect.x + rect.width), y1 = px(rect.y + rect.height);
    const int64_t w = x1 - x0, h = y1 - y0;
    const unsigned a = unit(alpha);
    for (int y = 0; y < bitmap_.height(); ++y)
        for (int x = 0; x < bitmap_.width(); ++x) {
            // An empty source covers nothing, so with DestinationIn it clears the whole bitmap.
            // Being inside also means w and h are above 0, as the divisions below need.
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1 && !source.empty();
            if (!inside) {
                if (mode == BlendMode::DestinationIn) bitmap_.setPixel(x, y, {});
                continue;
            }
            // The source pixel under this pixel's centre.
            const int sx = int(((x - x0) * 2 + 1) * source.width() / (w * 2));
            // Two source rows over four pixels give 2/8, 6/8, 10/8 and 14/8, so rows 0, 0, 1 and
            // 1.
            const int sy = int(((y - y0) * 2 + 1) * source.height() / (h * 2));
            Rgba s = source.pixel(sx, sy);
            // All four components are scaled, which keeps the pixel premultiplied.
            if (a != 255) s = {mul255(s.r, a), mul255(s.g, a), mul255(s.b, a), mul255(s.a, a)};
            blend(x, y, s, mode);
        }
}

}  // namespace media
