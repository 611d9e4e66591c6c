#pragma once
// Byte helpers the reader payment tests share: the counting runs the simulated readers' scripts are filled
// with, text as upper-case hex, hex as bytes, and a search for bytes within bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Bytes.h"

namespace payment_test {

// `count` bytes counting up from `first`.
inline fnd::Bytes run(size_t count, uint8_t first) {
    fnd::Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(first + i);
    return out;
}

inline std::string hexOfText(const std::string& text) { return fnd::toHex(fnd::view(text), true); }

// The bytes that `hex` spells; the tests only pass well-formed hex.
inline fnd::Bytes hexBytes(const std::string& hex) { return fnd::fromHex(hex).value(); }

inline bool contains(fnd::ByteView haystack, fnd::ByteView needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace payment_test
