#pragma once
// Encryption of a password or PIN block for the back end: RSA under a 1024-bit public key with exponent
// 65537 and PKCS #1 v1.5 block type 2 padding, written as 256 lower-case hexadecimal digits. The padding
// generator is seeded from the CSPRNG on every call, so equal blocks never give equal texts.
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

class FieldEncoder {
public:
    // The ciphertext of the block's bytes under the modulus (big-endian, at most 128 significant bytes),
    // or the empty text when the block is not ASCII, is longer than 117 bytes or the key is unusable.
    static std::string encrypt(fnd::ByteView modulus, std::string_view block);
};
