/*
 * Computes MD5 digests piece by piece over a context the caller owns. MD5Init sets the start
 * state, MD5Update buffers input and passes full 64-byte blocks to MD5Transform, and MD5Final
 * pads, writes the digest and wipes the context, which then needs MD5Init before reuse. The bit
 * count serves twice: it gives the fill level of the buffer and the length that closes the
 * message.
 */
#include "protocol/crypto/md5c.h"

#include "protocol/crypto/r_stdlib.h"

namespace rsaunit {

namespace {

// Sine-derived additive constants: floor(|sin(i + 1)| * 2^32) for i = 0..63.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Per-round rotation amounts.
constexpr unsigned kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// One set bit, then zeros. 64 bytes cover the longest padding, needed when the buffer already
// holds 56.
constexpr uint8_t kPadding[64] = {0x80};

// n must lie between 1 and 31, since a shift by 32 is undefined; the amounts in kS run from 4 to
// 23.
inline uint32_t rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// Packs 32-bit words into bytes, little-endian; len is a multiple of 4.
void Encode(uint8_t* output, const uint32_t* input, size_t len) {
    for (size_t i = 0, j = 0; j < len; ++i, j += 4) {
        output[j] = uint8_t(input[i]);
        output[j + 1] = uint8_t(input[i] >> 8);
        output[j + 2] = uint8_t(input[i] >> 16);
        output[j + 3] = uint8_t(input[i] >> 24);
    }
}

// Unpacks little-endian bytes into 32-bit words; len is a multiple of 4.
void Decode(uint32_t* output, const uint8_t* input, size_t len) {
    for (size_t i = 0, j = 0; j < len; ++i, j += 4) {
        // The casts come before the shifts because a byte promotes to int, where a shift by 24
        // could reach the sign bit.
        output[i] = uint32_t(input[j]) | uint32_t(input[j + 1]) << 8 | uint32_t(input[j + 2]) << 16 |
                    uint32_t(input[j + 3]) << 24;
    }
}

// The four rounds of sixteen steps over one 64-byte block.
void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    Decode(x, block, 64);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (unsigned i = 0; i < 64; ++i) {
        const unsigned round = i / 16;
        uint32_t f;
        unsigned k;
        switch (round) {
            case 0: f = (b & c) | (~b & d); k = i; break;
            // k picks the message word, in a different order for each round: step 17 reads word (1
            // + 85) % 16 = 6.
            case 1: f = (b & d) | (c & ~d); k = (1 + 5 * i) % 16; break;
            case 2: f = b ^ c ^ d; k = (5 + 3 * i) % 16; break;
            default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        // Uses the old a, so it has to come before the four words change places.
        const uint32_t rotated = rotl(a + f + x[k] + kT[i], kS[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // x is a copy of the message block, so it is wiped.
    R_memset(x, 0, sizeof x);
}

}  // namespace

void MD5Init(MD5_CTX* context) {
    // The buffer needs no clearing: a zero count means it is empty, and it is filled before it is
    // transformed.
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void MD5Update(MD5_CTX* context, const uint8_t* input, size_t inputLen) {
    size_t index = (context->count[0] >> 3) & 0x3F;
    // The bit count is kept modulo 2^64.
    const uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(inputLen) * 8;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);

    const size_t partLen = 64 - index;
    size_t i = 0;
    // With 60 bytes buffered and 10 arriving, partLen is 4: four bytes complete the block, it is
    // transformed, and the last six go to the start of the buffer.
    if (inputLen >= partLen) {
        R_memcpy(&context->buffer[index], input, partLen);
        MD5Transform(context->state, context->buffer);
        for (i = partLen; i + 63 < inputLen; i += 64) MD5Transform(context->state, &input[i]);
        index = 0;
    }
    R_memcpy(&context->buffer[index], &input[i], inputLen - i);
}

void MD5Final(uint8_t digest[16], MD5_CTX* context) {
    uint8_t bits[8];
    // The length is saved first because the padding calls to MD5Update raise the count.
    Encode(bits, context->count, 8);
    const size_t index = (context->count[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving room for the 8-byte length. A fill of 3 takes 53 bytes;
    // a fill of 56 takes 64 and spills into another block.
    const size_t padLen = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padLen);
    // These 8 bytes complete the last block, so the state is final when it is encoded below.
    MD5Update(context, bits, 8);
    Encode(digest, context->state, 16);
    R_memset(context, 0, sizeof *context);
}

}  // namespace rsaunit
