#pragma once
// MD5 message digest (RFC 1321) for the RSA unit's padding generator; kept inside the unit so that it
// needs nothing but memory.
#include <cstddef>
#include <cstdint>

namespace rsaunit {

struct MD5_CTX {
    uint32_t state[4];   // chaining words A, B, C, D
    uint32_t count[2];   // number of bits, modulo 2^64, low word first
    uint8_t buffer[64];  // input not yet transformed
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const uint8_t* input, size_t inputLen);
// Writes the 16-byte digest and clears the context.
void MD5Final(uint8_t digest[16], MD5_CTX* context);

}  // namespace rsaunit
