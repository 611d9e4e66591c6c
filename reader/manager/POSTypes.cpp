/*
 * Gives reader type codes their names and rewrites order ids as decimal text. An order id is
 * decoded from UTF-8 one code point at a time, then written out as UTF-16 units.
 */
#include "reader/manager/POSTypes.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<POSType, const char*>, 12> kPOSTypeNames{{
    {1, "CORVA_DEZERO"},
    {2, "CORVA_DFB"},
    {3, "CORVA_PRINT"},
    {4, "ZENTA_SWIPE"},
    {5, "RINYO_SWIPE"},
    {6, "ZENTA_EMV"},
    {21, "ZENTA_M360"},
    {22, "ZENTA_M188"},
    {23, "ZF_ZF200"},
    {24, "CORVA_BTDFB"},
    {25, "V50"},
    {26, "ZENTA_M361"},
}};

// The next code point of UTF-8 text; a malformed byte stands for U+FFFD, as the platform's strings read it.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const size_t extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
    // A sequence running past the end fails here, which keeps the reads of s[i + k] below in
    // range. Just the lead byte is consumed, so the bytes after it are decoded afresh.
    if (extra == 0 || i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    i += extra + 1;
    return cp;
}

}  // namespace

std::string posTypeString(POSType type) {
    for (const auto& [code, name] : kPOSTypeNames)
        if (code == type) return name;
    return "UNKNOWN";
}

std::string ReaderOrderID(std::string_view orderId) {
    std::string out;
    out.reserve(orderId.size() * 2);
    for (size_t i = 0; i < orderId.size();) {
        const char32_t cp = nextCodePoint(orderId, i);
        if (cp >= 0x10000) {
            // Beyond U+FFFF a code point takes two surrogates: U+1F600 gives v = 0xF600, units
            // 0xD83D and 0xDE00, and the text "5533956814".
            const char32_t v = cp - 0x10000;
            out += std::to_string(int(0xD800 + (v >> 10)) - 18);
            out += std::to_string(int(0xDC00 + (v & 0x3FF)) - 18);
        } else {
            // Codes below 18 come out with a minus sign.
            out += std::to_string(int(cp) - 18);
        }
    }
    return out;
}
