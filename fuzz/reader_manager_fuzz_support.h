#pragma once
// What the reader adapters' fuzz targets share: a silent log, the abort-on-failure check, the hex and count
// readers of a card data string ("marker, count, hex of the counted length") and the split of input bytes
// into texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Log.h"

namespace reader_manager_fuzz {

// Silences the log once: malformed input is expected here.
inline void quietLog() {
    static const bool quiet = [] {
        fnd::Log::setSink([](const fnd::LogLine&) {});
        return true;
    }();
    (void)quiet;
}

inline void check(bool condition) {
    if (!condition) std::abort();
}

// Hex digits only; with `upper`, no lower-case letters either.
inline bool isHex(std::string_view text, bool upper = false) {
    for (char c : text)
        if (fnd::hexDigitValue(c) < 0 || (upper && c >= 'a' && c <= 'f')) return false;
    return true;
}

inline size_t hexValue(std::string_view text) {
    size_t v = 0;
    for (char c : text) v = v * 16 + size_t(fnd::hexDigitValue(c));
    return v;
}

// A card data string: at least marker and count, hex throughout, and exactly as long as its count says.
inline void checkCountedHex(const std::string& data, bool upper) {
    check(data.size() >= 8 && isHex(data, upper));
    check(data.size() == 8 + 2 * hexValue(data.substr(4, 4)));
}

// `count` texts separated by zero bytes (the last takes the rest, zero bytes included).
inline std::vector<std::string> texts(fnd::ByteView bytes, size_t count) {
    std::vector<std::string> out(count);
    size_t at = 0;
    for (uint8_t b : bytes) {
        if (b == 0 && at + 1 < count) {
            ++at;
        } else {
            out[at].push_back(char(b));
        }
    }
    return out;
}

}  // namespace reader_manager_fuzz
