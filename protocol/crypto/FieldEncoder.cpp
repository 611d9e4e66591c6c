/*
 * Turns a short ASCII block into hexadecimal RSA ciphertext: it checks the text, places the
 * modulus in a fixed-size key record, seeds the padding generator, encrypts and wipes the
 * generator. A failed check or encryption gives the empty text.
 */
#include "protocol/crypto/FieldEncoder.h"

#include <algorithm>

#include "platform/foundation/Crypto.h"
#include "protocol/crypto/r_stdlib.h"
#include "protocol/crypto/rsa.h"

using namespace rsaunit;

std::string FieldEncoder::encrypt(fnd::ByteView modulus, std::string_view block) {
    // The back end reads the block as ASCII; other text has no agreed encoding.
    if (std::any_of(block.begin(), block.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
        return {};
    }
    // Leading zero bytes do not count towards the length, so a 129-byte modulus that starts with
    // 0x00 still fits.
    const auto significant = std::find_if(modulus.begin(), modulus.end(), [](uint8_t b) { return b != 0; });
    const size_t modulusLength = size_t(modulus.end() - significant);
    if (modulusLength == 0 || modulusLength > MAX_RSA_MODULUS_LEN) return {};

    RSAPublicKeyRecord key{};
    key.bits = MAX_RSA_MODULUS_BITS;
    // Right-aligned, big-endian: a 127-byte modulus starts at index 1 and the zeroed record
    // supplies the 0x00 before it.
    std::copy(significant, modulus.end(), key.modulus + (MAX_RSA_MODULUS_LEN - modulusLength));
    const uint8_t exponent[4] = {0x00, 0x01, 0x00, 0x01};
    std::copy(exponent, exponent + 4, key.exponent + (MAX_RSA_MODULUS_LEN - 4));

    RandomState randomState;
    R_RandomInit(&randomState);
    unsigned needed = 0;
    R_GetRandomBytesNeeded(&needed, &randomState);
    fnd::Bytes seed = fnd::crypto::secureRandom(needed);
    R_RandomUpdate(&randomState, seed.data(), seed.size());
    R_memset(seed.data(), 0, seed.size());

    uint8_t output[MAX_RSA_MODULUS_LEN];
    unsigned outputLength = 0;
    // Capping the length one above the modulus size keeps the cast from wrapping, while an
    // oversized block stays too long to encrypt.
    const int status = RSAPublicEncrypt(output, &outputLength, reinterpret_cast<const uint8_t*>(block.data()),
                                        unsigned(std::min<size_t>(block.size(), MAX_RSA_MODULUS_LEN + 1)), &key,
                                        &randomState);
    // Comes before the status check so that the generator is wiped on failure too.
    R_memset(&randomState, 0, sizeof randomState);
    if (status != 0) return {};
    return fnd::toHex({output, outputLength}, false);
}
