#pragma once
// A picture in memory: its size in pixels, the scale (pixels per point) and premultiplied RGBA bytes, four
// per pixel, rows top to bottom.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

// One pixel's four components (0...255).
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

// Premultiplied from straight components, and back.
Rgba premultiplied(Rgba straight);
Rgba straightened(Rgba premultiplied);

class Bitmap {
public:
    // The largest picture made or decoded (either side, and in pixels altogether).
    static constexpr int kMaxSide = 8192;
    static constexpr int64_t kMaxPixels = int64_t(4096) * 4096;

    Bitmap() = default;
    // Fully transparent. Sizes outside the limits give an empty bitmap.
    Bitmap(int width, int height, double scale = 1);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale > 0 ? scale : 1; }
    // Size in points.
    double pointWidth() const { return width_ / scale_; }
    double pointHeight() const { return height_ / scale_; }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

    // Premultiplied pixel; transparent outside the bitmap.
    Rgba pixel(int x, int y) const;
    void setPixel(int x, int y, Rgba premultipliedValue);
    // The pixel's colour without the premultiplication.
    Rgba straightPixel(int x, int y) const { return straightened(pixel(x, y)); }

    static bool sizeAllowed(int64_t width, int64_t height);

    bool operator==(const Bitmap&) const = default;

private:
    int width_ = 0, height_ = 0;
    double scale_ = 1;
    std::vector<uint8_t> bytes_;
};

}  // namespace media
