/*
 * Pads the input into a block as long as the modulus, then raises that block, read as a number, to
 * the public exponent modulo the modulus. RSAPublicEncrypt does the padding and passes the block
 * to rsapublicfunc for the arithmetic. The caller's generator must be fully seeded first. The
 * output and its length are written only when the status is 0.
 */
#include "protocol/crypto/rsa.h"

#include "protocol/crypto/r_stdlib.h"

namespace rsaunit {

int RSAPublicEncrypt(uint8_t* output, unsigned* outputLen, const uint8_t* input, unsigned inputLen,
                     const RSAPublicKeyRecord* publicKey, RandomState* randomState) {
    const unsigned modulusLen = (unsigned(publicKey->bits) + 7) / 8;
    // The 11 bytes are 00, 02, the zero separator and at least 8 padding bytes, so a 128-byte
    // modulus takes at most 117 input bytes.
    if (modulusLen > MAX_RSA_MODULUS_LEN || inputLen + 11 > modulusLen) return RE_LEN;

    unsigned needed = 0;
    R_GetRandomBytesNeeded(&needed, randomState);
    // Needed before the padding loop: an unseeded generator would leave the drawn byte at zero and
    // the loop would never end.
    if (needed != 0) return RE_NEED_RANDOM;

    uint8_t block[MAX_RSA_MODULUS_LEN];
    block[0] = 0x00;
    block[1] = 0x02;
    const unsigned paddingEnd = modulusLen - inputLen - 1;
    uint8_t drawn = 0;
    for (unsigned i = 2; i < paddingEnd; ++i) {
        // A zero padding byte would end the padding early: draw again until it is not zero.
        do {
            R_GenerateBytes(&drawn, 1, randomState);
        } while (drawn == 0);
        block[i] = drawn;
    }
    block[paddingEnd] = 0x00;
    R_memcpy(&block[paddingEnd + 1], input, inputLen);

    const int status = rsapublicfunc(output, outputLen, block, modulusLen, publicKey);
    R_memset(block, 0, sizeof block);
    R_memset(&drawn, 0, sizeof drawn);
    return status;
}

int rsapublicfunc(uint8_t* output, unsigned* outputLen, const uint8_t* input, unsigned inputLen,
                  const RSAPublicKeyRecord* publicKey) {
    // The number buffers hold moduli and inputs of at most MAX_RSA_MODULUS_LEN bytes.
    if (publicKey->bits > MAX_RSA_MODULUS_BITS || inputLen > MAX_RSA_MODULUS_LEN) return RE_LEN;

    NN_DIGIT c[MAX_NN_DIGITS], e[MAX_NN_DIGITS], m[MAX_NN_DIGITS], n[MAX_NN_DIGITS];
    NN_Decode(m, MAX_NN_DIGITS, input, inputLen);
    NN_Decode(n, MAX_NN_DIGITS, publicKey->modulus, MAX_RSA_MODULUS_LEN);
    NN_Decode(e, MAX_NN_DIGITS, publicKey->exponent, MAX_RSA_MODULUS_LEN);
    const unsigned nDigits = NN_Digits(n, MAX_NN_DIGITS);
    const unsigned eDigits = NN_Digits(e, MAX_NN_DIGITS);

    int status = 0;
    // A zero modulus ends here too, as no number is below it.
    if (NN_Cmp(m, n, MAX_NN_DIGITS) >= 0) {
        status = RE_DATA;
    } else {
        *outputLen = (unsigned(publicKey->bits) + 7) / 8;
        NN_ModExp(c, m, e, eDigits, n, nDigits);
        NN_Encode(output, *outputLen, c, nDigits);
    }

    R_memset(c, 0, sizeof c);
    R_memset(m, 0, sizeof m);
    return status;
}

}  // namespace rsaunit
