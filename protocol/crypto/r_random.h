#pragma once
// The padding generator of the RSA unit: an MD5-based pseudo-random byte generator that must be fed
// 256 seed bytes before it gives output.
#include <cstddef>
#include <cstdint>

namespace rsaunit {

struct RandomState {
    uint32_t bytesNeeded;      // seed bytes still required before output may be drawn
    uint8_t state[16];         // 128-bit big-endian internal state
    uint32_t outputAvailable;  // bytes at the tail of `output` not yet handed out
    uint8_t output[16];        // the current output block
};

inline constexpr int RE_NEED_RANDOM = 0x0408;

// Bytes needed = 256, state and bytes available = 0.
void R_RandomInit(RandomState* randomState);
// Adds MD5(block) to the state modulo 2^128 and lowers the bytes needed by blockLen (not below 0).
void R_RandomUpdate(RandomState* randomState, const uint8_t* block, size_t blockLen);
void R_GetRandomBytesNeeded(unsigned* count, const RandomState* randomState);
// Writes blockLen pseudo-random bytes; RE_NEED_RANDOM while the generator is not fully seeded.
int R_GenerateBytes(uint8_t* block, size_t blockLen, RandomState* randomState);

}  // namespace rsaunit
