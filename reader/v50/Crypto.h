#pragma once
// The reader's link framing and the block ciphers and byte utilities the library shares.
//
// A command or reply payload travels as an inner frame (big-endian length n + 1, the payload, an XOR
// check byte, zero padding to whole 8-byte blocks), encrypted with single DES (ECB) under the 8-byte link
// key, inside an outer frame (big-endian length c + 1, the ciphertext, an XOR check byte).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace v50 {

// Largest payload one send can carry, ciphertext one receive accepts, payload one receive delivers.
inline constexpr size_t kMaxSendPayload = 501;
inline constexpr size_t kMaxRecvCipher = 1024;
inline constexpr size_t kMaxRecvPayload = 512;
// A received outer frame holds at least one cipher block.
inline constexpr size_t kMinRecvFrame = 11;

class Crypto {
public:
    // The outer frame of a payload; nothing for an empty payload or one over kMaxSendPayload bytes.
    static std::optional<fnd::Bytes> GetSendBytes(fnd::ByteView payload);
    // The payload of an outer frame (empty when the inner length is 1); nothing when a check fails or a
    // length is out of bounds.
    static std::optional<fnd::Bytes> GetRecvBytes(fnd::ByteView frame);
    // Replaces the link key with the first 8 bytes of `key` (ignored when shorter).
    static void SetWorkKey(fnd::ByteView key);
    // The current link key: the setting "v50.CommunicateKey" unless replaced.
    static fnd::Bytes CommunicateKey();
};

// DES (8-byte key) and two-key triple DES (16-byte key, E K1 D K2 E K1), ECB, the input padded with zero
// bytes to whole blocks. Mode 0 encrypts, any other value decrypts. Empty on a wrong key length.
fnd::Bytes Des(fnd::ByteView key, fnd::ByteView input, int mode);
fnd::Bytes Des3_2(fnd::ByteView key, fnd::ByteView input, int mode);

// XOR of all bytes (0 for none), and the bytewise XOR of two buffers over the shorter one's length.
uint8_t CommCalcXOR(fnd::ByteView bytes);
fnd::Bytes CalcXor(fnd::ByteView a, fnd::ByteView b);

// Packs `digits` characters two to a byte, first in the high nibble. "0"-"9" count 0-9, letters of either
// case count from 10 ("a"/"A"), anything below "0" counts 0. An odd count gets a leading zero nibble with
// `alignRight`, else a trailing one. Characters past the text's end count 0.
fnd::Bytes asc2bcd(std::string_view text, size_t digits, bool alignRight);
// The mirror: `digits` upper-case hexadecimal characters, skipping the first nibble of an odd count with
// `alignRight`.
std::string bcd2asc(fnd::ByteView bcd, size_t digits, bool alignRight);

// `value` as lower-case hexadecimal of at least `width` digits ("%0*x").
std::string lowerHex(size_t value, int width);

// Overwrites secrets before their memory is released.
void wipe(fnd::Bytes& bytes);
void wipe(std::string& text);

}  // namespace v50
