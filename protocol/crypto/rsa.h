#pragma once
// RSA public-key encryption with PKCS #1 v1.5 block type 2 padding, for moduli of up to 1024 bits.
// Self-contained: no allocation, no platform services; every secret intermediate is cleared on return.
#include <cstddef>
#include <cstdint>

#include "protocol/crypto/nn.h"
#include "protocol/crypto/r_random.h"

namespace rsaunit {

inline constexpr int RE_DATA = 0x0401;  // the number is not smaller than the modulus
inline constexpr int RE_LEN = 0x0406;   // the input is too long for the modulus

struct RSAPublicKeyRecord {
    uint16_t bits;                          // length of the modulus in bits
    uint8_t modulus[MAX_RSA_MODULUS_LEN];   // big-endian, right-aligned
    uint8_t exponent[MAX_RSA_MODULUS_LEN];  // big-endian, right-aligned
};

// PKCS #1 v1.5 block type 2 encryption of inputLen bytes: writes (bits + 7) / 8 bytes to output and that
// count to outputLen. Returns 0, RE_LEN, RE_NEED_RANDOM or the code of rsapublicfunc.
int RSAPublicEncrypt(uint8_t* output, unsigned* outputLen, const uint8_t* input, unsigned inputLen,
                     const RSAPublicKeyRecord* publicKey, RandomState* randomState);

// Raw RSA: output = input^exponent mod modulus, as (bits + 7) / 8 big-endian bytes. RE_DATA when the input,
// read as a big-endian number, is not smaller than the modulus; RE_LEN for a key or input beyond 1024 bits.
int rsapublicfunc(uint8_t* output, unsigned* outputLen, const uint8_t* input, unsigned inputLen,
                  const RSAPublicKeyRecord* publicKey);

}  // namespace rsaunit
