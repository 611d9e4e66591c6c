/*
 * Turns up to 2000 bytes into a 4-byte MAC with one folding pass and one cipher call.
 */
#include "reader/corva/CorvaFskMac.h"

#include "platform/foundation/Crypto.h"

namespace corva {

namespace {
constexpr size_t kWorkArea = 2000;
}

std::optional<std::array<uint8_t, 4>> js_calmac(fnd::ByteView data, fnd::ByteView key) {
    if (key.size() != 8 || data.size() > kWorkArea) return std::nullopt;
    std::array<uint8_t, 8> block{};
    // Byte 9 is XORed onto byte 1; positions without data stay zero, which is the padding.
    for (size_t i = 0; i < data.size(); ++i) block[i % 8] ^= data[i];
    auto cipher = fnd::crypto::desEncrypt(key, block);
    if (!cipher || cipher->size() < 4) return std::nullopt;
    return std::array<uint8_t, 4>{(*cipher)[0], (*cipher)[1], (*cipher)[2], (*cipher)[3]};
}

}  // namespace corva
