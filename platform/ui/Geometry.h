#pragma once
// Plain geometry and style values of the UI kit: points, sizes, rectangles, insets, affine transforms,
// colours and fonts. Everything visual is kept as data; nothing is drawn.
#include <optional>
#include <string>

namespace ui {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Shrunk by the insets (top, left, bottom, right).
    Rect inset(double top, double left, double bottom, double right) const {
        return Rect(origin.x + left, origin.y + top, size.width - left - right, size.height - top - bottom);
    }
    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// An affine transform [a b; c d] plus translation, as the platform keeps it.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Transform rotation(double radians);
    bool isIdentity() const { return *this == Transform{}; }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool operator==(const Transform&) const = default;
};

// An RGBA colour (components 0...1) or a pattern of a named image.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    std::string patternImage;  // non-empty: a colour that tiles this image

    static Color rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a, {}}; }
    static Color white() { return {1, 1, 1, 1, {}}; }
    static Color black() { return {0, 0, 0, 1, {}}; }
    static Color clear() { return {0, 0, 0, 0, {}}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1, {}}; }
    static Color darkGray() { return {1 / 3.0, 1 / 3.0, 1 / 3.0, 1, {}}; }
    static Color lightGray() { return {2 / 3.0, 2 / 3.0, 2 / 3.0, 1, {}}; }
    static Color redColor() { return {1, 0, 0, 1, {}}; }
    static Color blueColor() { return {0, 0, 1, 1, {}}; }
    static Color pattern(std::string imageName) { return {0, 0, 0, 1, std::move(imageName)}; }
    // "#rrggbb" / "#rrggbbaa" style text for the renderer.
    std::string description() const;
    bool operator==(const Color&) const = default;
};

struct Font {
    double size = 17;
    bool bold = false;
    std::string name;  // empty: the system font

    static Font system(double size) { return {size, false, {}}; }
    static Font boldSystem(double size) { return {size, true, {}}; }
    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

std::string describe(const Rect& r);

}  // namespace ui
