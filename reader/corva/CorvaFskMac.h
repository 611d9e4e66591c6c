#pragma once
// The 4-byte MAC that authenticates FSK command frames for the reader.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/foundation/Bytes.h"

namespace corva {

// The 8-byte blocks of data (the last zero-padded) XORed together without chaining, encrypted once with
// single DES under the 8-byte key; the MAC is the first 4 bytes. Nothing when the key is not 8 bytes or
// the data is longer than the 2000-byte work area.
std::optional<std::array<uint8_t, 4>> js_calmac(fnd::ByteView data, fnd::ByteView key);

}  // namespace corva
