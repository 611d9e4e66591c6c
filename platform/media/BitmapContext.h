#pragma once
// Drawing into a bitmap as an image context does: a size in points and a scale, the origin at the top
// left, rectangles filled with a colour, bitmaps drawn stretched into a rectangle with a blend mode and an
// alpha, and the picture taken out at the end.
#include "platform/media/Bitmap.h"

namespace media {

// A straight (not premultiplied) colour, components 0...1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
};

enum class BlendMode {
    Normal,         // source over destination
    DestinationIn,  // the destination kept where the source covers it: result = destination × source alpha
};

// A rectangle in points.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

class BitmapContext {
public:
    // Pixel size = point size × scale, rounded up; empty when that is beyond the bitmap limits.
    BitmapContext(double pointWidth, double pointHeight, double scale = 1);

    bool valid() const { return !bitmap_.empty(); }
    double scale() const { return bitmap_.scale(); }

    void fill(const Color& color, const Rect& rect, BlendMode mode = BlendMode::Normal);
    // The whole source stretched over the rectangle (nearest pixel), at the alpha.
    void draw(const Bitmap& source, const Rect& rect, BlendMode mode = BlendMode::Normal, double alpha = 1);

    Rgba pixel(int x, int y) const { return bitmap_.pixel(x, y); }
    void setPixel(int x, int y, Rgba premultipliedValue) { bitmap_.setPixel(x, y, premultipliedValue); }
    const Bitmap& bitmap() const { return bitmap_; }
    // The picture (with the context's scale).
    Bitmap image() const { return bitmap_; }

private:
    struct PixelRect {
        int x0, y0, x1, y1;
    };
    PixelRect toPixels(const Rect& rect) const;
    void blend(int x, int y, Rgba source, BlendMode mode);

    Bitmap bitmap_;
};

}  // namespace media
