/*
 * Decides whether a text fits a limit of length and character kind. accepts compares the UTF-16
 * length first, then scans the bytes with one of two file-local filters. acceptsChange builds the
 * text as it would read after the edit and passes it to accepts, so typing and sending obey the
 * same rule.
 */
#include "common/TextLimit.h"

#include <algorithm>
#include <cstdint>

namespace {

// Well-formed UTF-8 without C0 or C1 control characters and DEL.
bool printable(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t code = 0;
        size_t extra = 0;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F;
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F;
            extra = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07;
            extra = 3;
        } else {
            // Stray continuation bytes (80 to BF), the leads C0 and C1, which could only start
            // overlong forms, and the bytes from F5 up end here.
            return false;
        }
        // i + extra is the index of the sequence's last byte. A three-byte lead at index 4 of a
        // 6-byte text gives 6 >= 6 and is refused before the loop can read past the end.
        if (extra > 0 && i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return false;
        i += extra + 1;
    }
    return true;
}

bool digits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

bool TextLimit::accepts(std::string_view text) const {
    if (fnd::text::utf16Length(text) > maxLength_) return false;
    return chars_ == Chars::Digits ? digits(text) : printable(text);
}

bool TextLimit::acceptsChange(std::string_view text, fnd::text::Range range, std::string_view replacement) const {
    const size_t length = fnd::text::utf16Length(text);
    // A range that was not found means the end of the text, and both ends are clamped: in 5 units,
    // location 4 with length 3 replaces only the last unit.
    const size_t from = range.found() ? std::min(range.location, length) : length;
    const size_t to = std::min(from + range.length, length);
    const std::string changed =
        fnd::text::substringTo(text, from) + std::string(replacement) + fnd::text::substringFrom(text, to);
    return accepts(changed);
}
