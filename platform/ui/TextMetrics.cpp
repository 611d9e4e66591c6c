/*
 * Measures and wraps text by fixed proportions of the font size, with no real glyph data. Widths
 * are summed character by character from UTF-8; wrap() splits the text into lines with them, and
 * the constrained sizeOf() measures those lines again. Sums stay fractional until the end, where
 * up() rounds the result to whole points. The comparisons allow a slack of 1e-9, so that
 * floating-point noise neither adds a point nor breaks a line that just fits.
 */
#include "platform/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Decodes one UTF-8 character at `i`; returns its byte length (1 for a malformed byte).
size_t charLength(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A character cut off at the end of the text is shortened to the bytes left, so callers never
    // step past the end.
    return std::min(n, s.size() - i);
}

double charWidth(std::string_view ch, const Font& font) {
    if (ch.size() == 1) {
        if (ch[0] == ' ') return 0.25 * font.size;
        if (ch[0] == '\t') return 1.0 * font.size;
        return (font.bold ? 0.55 : 0.5) * font.size;
    }
    return font.size;
}

double widthOf(std::string_view text, const Font& font) {
    double w = 0;
    for (size_t i = 0; i < text.size();) {
        size_t n = charLength(text, i);
        if (text[i] != '\n' && text[i] != '\r') w += charWidth(text.substr(i, n), font);
        i += n;
    }
    return w;
}

// At size 17 a line is 20.4 high and becomes 21; a sum that is a hair over 12 stays 12 instead of
// becoming 13.
double up(double v) { return std::ceil(v - 1e-9); }
}  // namespace

double TextMetrics::lineHeight(const Font& font) { return up(font.size * 1.2); }

Size TextMetrics::sizeOf(std::string_view text, const Font& font) {
    if (text.empty()) return {0, 0};
    return {up(widthOf(text, font)), lineHeight(font)};
}

std::vector<std::string> TextMetrics::wrap(std::string_view text, const Font& font, double width) {
    std::vector<std::string> lines;
    std::string line;
    double lineW = 0;
    auto flush = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        line.clear();
        lineW = 0;
    };
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            flush();
            ++i;
            continue;
        }
        if (text[i] == '\r') {
            ++i;
            continue;
        }
        // The next unit: an ASCII word with its trailing spaces, or one non-ASCII character.
        size_t j = i;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80 && text[j] != ' ' && text[j] != '\n')
                ++j;
            while (j < text.size() && text[j] == ' ') ++j;
        } else {
            j = i + charLength(text, i);
        }
        std::string_view unit = text.substr(i, j - i);
        // A word fits if its letters do, since flush() drops spaces at a line's end. The full
        // width is still added to lineW, because a following word stands after those spaces. For a
        // unit of spaces alone, find_last_not_of gives npos, and adding 1 wraps to 0: an empty
        // view.
        std::string_view trimmed = unit.substr(0, unit.find_last_not_of(' ') + 1);
        double w = widthOf(unit, font);
        double wTrim = widthOf(trimmed, font);
        if (lineW + wTrim <= width + 1e-9 || (line.empty() && wTrim <= width + 1e-9)) {
            line += unit;
            lineW += w;
        } else if (!line.empty()) {
            flush();
            // i is left where it was. The line is now empty, so the second try either fits or goes
            // to the character break and cannot loop again.
            continue;  // retry the unit on a fresh line
        } else {
            // A unit wider than a whole line: break it between characters.
            for (size_t k = 0; k < unit.size();) {
                size_t n = charLength(unit, k);
                double cw = charWidth(unit.substr(k, n), font);
                // The check for an empty line puts at least one character on each line, however
                // narrow the width. The last piece stays open, so the next unit may follow it.
                if (lineW + cw > width + 1e-9 && !line.empty()) flush();
                line += unit.substr(k, n);
                lineW += cw;
                k += n;
            }
        }
        i = j;
    }
    // Empty text yields one empty line, while a final "\n" adds none: "a\n" gives just "a".
    if (!line.empty() || lines.empty()) flush();
    return lines;
}

Size TextMetrics::sizeOf(std::string_view text, const Font& font, Size constraint, LineBreakMode mode) {
    if (text.empty()) return {0, 0};
    double lh = lineHeight(font);
    if (mode != LineBreakMode::WordWrap && mode != LineBreakMode::CharWrap) {
        // Single-line modes still honour explicit line breaks, each line clipped to the width.
        auto lines = wrap(text, font, 1e12);
        double w = 0;
        for (auto& l : lines) w = std::max(w, widthOf(l, font));
        double h = lh * double(lines.size());
        if (constraint.height > 0) h = std::min(h, std::floor(constraint.height / lh) * lh);
        return {up(std::min(w, constraint.width)), up(h)};
    }
    auto lines = wrap(text, font, constraint.width);
    double w = 0;
    for (auto& l : lines) w = std::max(w, widthOf(l, font));
    double h = lh * double(lines.size());
    // At least one line is kept here: five lines of 12 under a limit of 40 give 36, and under a
    // limit of 5 give 12.
    if (constraint.height > 0 && h > constraint.height) h = std::max(lh, std::floor(constraint.height / lh) * lh);
    return {up(std::min(w, constraint.width)), up(h)};
}

}  // namespace ui
