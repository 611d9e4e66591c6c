/*
 * Builds rotation matrices and writes colours and rectangles as short text, without any shared
 * state.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Format.h"

namespace ui {

Transform Transform::rotation(double radians) {
    double c = std::cos(radians), s = std::sin(radians);
    // In apply, a quarter turn takes (1, 0) to (0, 1).
    return {c, s, -s, c, 0, 0};
}

std::string Color::description() const {
    if (!patternImage.empty()) return "pattern(" + patternImage + ")";
    // Clamping first keeps each component to two hex digits: 1.7 gives ff, 0.5 rounds 127.5 up to
    // 80.
    auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    if (alpha >= 1.0) return fnd::format("#%02x%02x%02x", byte(red), byte(green), byte(blue));
    return fnd::format("#%02x%02x%02x%02x", byte(red), byte(green), byte(blue), byte(alpha));
}

static std::string num(double v) {
    // The bound keeps the cast within long.
    if (v == std::floor(v) && std::fabs(v) < 1e9) return fnd::format("%d", long(v));
    return fnd::format("%.1f", v);
}

std::string describe(const Rect& r) {
    return fnd::format("(%s,%s,%s,%s)", {num(r.origin.x), num(r.origin.y), num(r.size.width), num(r.size.height)});
}

}  // namespace ui
