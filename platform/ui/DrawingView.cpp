/*
 * Records finger strokes and paints them into a bitmap pixel by pixel. Touches add points to the
 * last stroke while drawing_ is set. image() then marks the pixels near each stroke's segments in
 * a mask and fills the marked ones in the stroke's colour, later strokes over earlier ones.
 */
#include "platform/ui/DrawingView.h"

#include <algorithm>
#include <cmath>

#include "platform/media/BitmapContext.h"
#include "platform/ui/MainThread.h"

namespace ui {

namespace {

// Squared distance from p to the segment a-b.
double distanceSquared(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    // t is where p falls along the line, 0 at a and 1 at b. A segment of no length uses a, which
    // avoids a division by zero.
    double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
    // Clamping to the ends is what makes them round. From (0,0) to (10,0) with p at (13,4), t is
    // 1.3 and becomes 1, so the result is 9 + 16 = 25.
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// Marks the pixels whose centre lies within half the width of the segment.
void markSegment(std::vector<bool>& mask, int width, int height, Point a, Point b, double radius) {
    // The box around the segment, widened by the radius and cut to the bitmap. A segment wholly
    // outside gives an empty range, so the mask is not indexed out of bounds.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - radius)));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + radius)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - radius)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + radius)));
    const double r2 = radius * radius;
    // Pixel centres lie at half points: with radius 0.5, a horizontal line at y = 5.5 marks row 5
    // alone, while one at y = 5 marks rows 4 and 5.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (distanceSquared({x + 0.5, y + 0.5}, a, b) <= r2) mask[static_cast<size_t>(y) * width + x] = true;
}

}  // namespace

void DrawingView::clear() {
    requireMainThread("DrawingView::clear");
    strokes_.clear();
    drawing_ = false;
    setNeedsDisplay();
}

void DrawingView::touchesBeganAt(Point p) {
    // A stroke starts with one point, so its points are never empty; touchesEndedAt relies on that
    // when it reads the last one.
    strokes_.push_back({{p}, lineWidth_, lineColor_});
    drawing_ = true;
    setNeedsDisplay();
}

void DrawingView::touchesMovedTo(Point p) {
    // After clear or a cancelled touch the finger may still be moving; those moves are ignored
    // until a new touch begins.
    if (!drawing_ || strokes_.empty()) return;
    strokes_.back().points.push_back(p);
    setNeedsDisplay();
}

void DrawingView::touchesEndedAt(Point p) {
    // The finger often lifts where it last moved, and the comparison avoids storing that point
    // twice.
    if (drawing_ && !strokes_.empty() && !(strokes_.back().points.back() == p)) strokes_.back().points.push_back(p);
    drawing_ = false;
    setNeedsDisplay();
}

ImagePtr DrawingView::image() const {
    const Size size = bounds().size;
    media::BitmapContext context(size.width, size.height, 1);
    if (!context.valid()) return nullptr;
    const int width = context.bitmap().width(), height = context.bitmap().height();
    for (const Stroke& stroke : strokes_) {
        // Each stroke is blended once per pixel, so its own overlaps do not darken a translucent colour.
        std::vector<bool> mask(static_cast<size_t>(width) * height, false);
        // Lines are at least one point wide: a width of 0 gives a radius of 0.5.
        const double radius = std::max(stroke.width, 1.0) / 2;
        for (size_t i = 0; i < stroke.points.size(); ++i) {
            const Point a = stroke.points[i];
            // The last point is paired with itself, so a stroke of a single point still paints a
            // dot.
            const Point b = i + 1 < stroke.points.size() ? stroke.points[i + 1] : a;
            markSegment(mask, width, height, a, b, radius);
        }
        const media::Color color{stroke.color.red, stroke.color.green, stroke.color.blue, stroke.color.alpha};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (mask[static_cast<size_t>(y) * width + x]) context.fill(color, {double(x), double(y), 1, 1});
    }
    return Image::withBitmap(context.image());
}

void DrawingView::describe(std::vector<std::string>& parts) const {
    View::describe(parts);
    parts.push_back("strokes=" + std::to_string(strokes_.size()));
}

}  // namespace ui
