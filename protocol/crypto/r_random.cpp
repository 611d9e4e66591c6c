#include "protocol/crypto/r_random.h"

#include "protocol/crypto/md5c.h"
#include "protocol/crypto/r_stdlib.h"

namespace rsaunit {

namespace {

constexpr uint32_t kSeedBytesRequired = 256;

void md5Of(uint8_t digest[16], const uint8_t* data, size_t length) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, data, length);
    MD5Final(digest, &context);
}

// Moves the state on after each output block: from the last byte towards the first, each byte is
// increased by one until one whose value before the increase was not zero has been increased. This is
// the generator's defined step, not an addition with carry.
void stepState(uint8_t state[16]) {
    for (int i = 15; i >= 0; --i) {
        if (state[i]++ != 0) break;
    }
}

}  // namespace

void R_RandomInit(RandomState* randomState) {
    randomState->bytesNeeded = kSeedBytesRequired;
    R_memset(randomState->state, 0, sizeof randomState->state);
    randomState->outputAvailable = 0;
    R_memset(randomState->output, 0, sizeof randomState->output);
}

void R_RandomUpdate(RandomState* randomState, const uint8_t* block, size_t blockLen) {
    uint8_t digest[16];
    md5Of(digest, block, blockLen);

    unsigned carry = 0;
    for (int i = 15; i >= 0; --i) {
        carry += unsigned(randomState->state[i]) + digest[i];
        randomState->state[i] = uint8_t(carry);
        carry >>= 8;
    }

    randomState->bytesNeeded = blockLen < randomState->bytesNeeded ? randomState->bytesNeeded - uint32_t(blockLen) : 0;
    R_memset(digest, 0, sizeof digest);
}

void R_GetRandomBytesNeeded(unsigned* count, const RandomState* randomState) {
    *count = randomState->bytesNeeded;
}

int R_GenerateBytes(uint8_t* block, size_t blockLen, RandomState* randomState) {
    if (randomState->bytesNeeded != 0) return RE_NEED_RANDOM;

    size_t available = randomState->outputAvailable;
    while (blockLen > available) {
        R_memcpy(block, &randomState->output[16 - available], available);
        block += available;
        blockLen -= available;
        md5Of(randomState->output, randomState->state, 16);
        available = 16;
        stepState(randomState->state);
    }
    R_memcpy(block, &randomState->output[16 - available], blockLen);
    randomState->outputAvailable = uint32_t(available - blockLen);
    return 0;
}

}  // namespace rsaunit
