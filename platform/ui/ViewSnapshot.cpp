/*
 * Paints a view tree into a new bitmap from back to front: the given view's background first, then
 * its subviews depth first, so a child covers its parent and a later sibling covers an earlier
 * one. snapshotImage makes the bitmap, draw carries each view's position down in bitmap
 * coordinates, and fill and place put down colours and pictures. Painting is clipped to the
 * bitmap's edges, not to a parent's frame.
 */
#include "platform/ui/ViewSnapshot.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ImageView.h"

namespace ui {

namespace {

media::Rgba rgbaOf(const Color& c) {
    auto byte = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return media::premultiplied(media::Rgba{byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)});
}

void fill(media::Bitmap& out, const Rect& r, media::Rgba colour) {
    // Rounding outwards takes in partly covered pixels: x 0.5 with width 1 fills columns 0 and 1.
    const int x0 = std::max(0, int(std::floor(r.origin.x))), y0 = std::max(0, int(std::floor(r.origin.y)));
    const int x1 = std::min(out.width(), int(std::ceil(r.origin.x + r.size.width)));
    const int y1 = std::min(out.height(), int(std::ceil(r.origin.y + r.size.height)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out.setPixel(x, y, colour);
}

// The picture scaled to the rectangle, nearest pixel; transparent pixels leave what is below.
void place(media::Bitmap& out, const Rect& r, const media::Bitmap& picture) {
    if (picture.empty() || r.size.width <= 0 || r.size.height <= 0) return;
    const int x0 = std::max(0, int(std::floor(r.origin.x))), y0 = std::max(0, int(std::floor(r.origin.y)));
    const int x1 = std::min(out.width(), int(std::ceil(r.origin.x + r.size.width)));
    const int y1 = std::min(out.height(), int(std::ceil(r.origin.y + r.size.height)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // A picture 2 wide in a rectangle 4 wide shows each column twice. The clamp matters at
            // fractional origins, where the first x can lie left of the rectangle and give a
            // negative index.
            const int px = std::clamp(int((x - r.origin.x) / r.size.width * picture.width()), 0, picture.width() - 1);
            const int py = std::clamp(int((y - r.origin.y) / r.size.height * picture.height()), 0, picture.height() - 1);
            const media::Rgba p = picture.pixel(px, py);
            if (p.a != 0) out.setPixel(x, y, p);
        }
    }
}

void draw(media::Bitmap& out, const View& view, Point origin) {
    for (const auto& sub : view.subviews()) {
        // A hidden view takes its whole subtree with it.
        if (!sub || sub->isHidden()) continue;
        const Rect f = sub->frame();
        const Point offset = view.contentOffsetForChildren();
        // A child at y 100 in a parent scrolled by 80 lands 20 below the parent's top.
        const Rect at{{origin.x + f.origin.x - offset.x, origin.y + f.origin.y - offset.y}, f.size};
        if (const auto& bg = sub->backgroundColor(); bg && bg->alpha > 0) fill(out, at, rgbaOf(*bg));
        if (const auto* image = dynamic_cast<const ImageView*>(sub.get()); image && image->image()) {
            if (auto bitmap = image->image()->bitmap()) place(out, at, *bitmap);
        }
        draw(out, *sub, at.origin);
    }
}

}  // namespace

ImagePtr snapshotImage(const View& view) {
    const Size size = view.bounds().size;
    const int width = int(std::ceil(size.width)), height = int(std::ceil(size.height));
    if (width <= 0 || height <= 0 || !media::Bitmap::sizeAllowed(width, height)) return nullptr;
    media::Bitmap bitmap(width, height);
    const auto& bg = view.backgroundColor();
    fill(bitmap, view.bounds(), rgbaOf(bg && bg->alpha > 0 ? *bg : Color::white()));
    draw(bitmap, view, {0, 0});
    return Image::withBitmap(std::move(bitmap), "snapshot");
}

}  // namespace ui
