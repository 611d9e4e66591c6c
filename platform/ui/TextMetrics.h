#pragma once
// Deterministic text measurement, so that layout which depends on text size is the same on every machine:
// an ASCII character is 0.5 em wide (0.55 em in bold), a space 0.25 em, any other character (CJK, full-width
// signs) 1 em; a line is 1.2 em high. Sizes are rounded up to whole points.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class TextMetrics {
public:
    static double lineHeight(const Font& font);
    // The text on one line (line breaks are not honoured).
    static Size sizeOf(std::string_view text, const Font& font);
    // The text wrapped to the width (words break at spaces; a word or CJK run that does not fit breaks
    // between characters); the height is limited to the constraint's height, in whole lines.
    static Size sizeOf(std::string_view text, const Font& font, Size constraint,
                       LineBreakMode mode = LineBreakMode::WordWrap);
    // The wrapped lines themselves.
    static std::vector<std::string> wrap(std::string_view text, const Font& font, double width);
};

}  // namespace ui
