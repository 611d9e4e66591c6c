#pragma once
// Small readers of a command's input dictionary and text, shared by the core's public commands.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace zenta::EmvDevice_CommandInput {

// DF39: the largest block the reader may send back, 1000 bytes.
inline constexpr char kMaxDeviceTransmitBlockSize[] = "03E8";

// The key is present with a value (a null entry counts as none).
inline bool has(const fnd::Dictionary& input, std::string_view key) {
    const fnd::Value* v = input.find(key);
    return v && !v->isNilOrNull();
}

// Only decimal digits (the empty text too).
inline bool isDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// One byte per decimal digit, each the digit's value ("1234" → 01 02 03 04).
inline fnd::Bytes digitBytes(std::string_view digits) {
    fnd::Bytes out;
    for (char c : digits) out.push_back(uint8_t(c - '0'));
    return out;
}

// Overwrites a text that held a secret before it is released.
inline void wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}
inline void wipe(fnd::Bytes& secret) {
    volatile uint8_t* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

}  // namespace zenta::EmvDevice_CommandInput
