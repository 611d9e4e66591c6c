#pragma once
// The engine's block ciphers: single DES, triple DES and AES over whole blocks (no padding), in ECB mode or
// CBC mode with a zero initialisation vector. Every routine gives empty data on failure: a key below the
// cipher's minimum length, data that is not a whole number of blocks, or an AES key of a wrong length.
#include <optional>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Crypto.h"

namespace zenta {

using CipherRoutine = std::optional<fnd::Bytes> (*)(fnd::ByteView key, fnd::ByteView data,
                                                     fnd::crypto::CipherMode mode, fnd::ByteView iv);

// The four routines of a cipher, over the key its class's CheckKey gives.
template <class Cipher, CipherRoutine Encrypt, CipherRoutine Decrypt>
class GA_BlockCipher {
public:
    static fnd::Bytes encrypt(fnd::ByteView data, fnd::ByteView key) { return run(Encrypt, data, key, Ecb); }
    static fnd::Bytes decrypt(fnd::ByteView data, fnd::ByteView key) { return run(Decrypt, data, key, Ecb); }
    static fnd::Bytes encrypt_CBC(fnd::ByteView data, fnd::ByteView key) { return run(Encrypt, data, key, Cbc); }
    static fnd::Bytes decrypt_CBC(fnd::ByteView data, fnd::ByteView key) { return run(Decrypt, data, key, Cbc); }

private:
    static constexpr auto Ecb = fnd::crypto::CipherMode::ECB;
    static constexpr auto Cbc = fnd::crypto::CipherMode::CBC;

    static fnd::Bytes run(CipherRoutine routine, fnd::ByteView data, fnd::ByteView key, fnd::crypto::CipherMode mode) {
        const fnd::Bytes checked = Cipher::CheckKey(key);
        if (checked.empty()) return {};
        return routine(checked, data, mode, {}).value_or(fnd::Bytes{});
    }
};

class GA_DES_SC : public GA_BlockCipher<GA_DES_SC, fnd::crypto::desEncrypt, fnd::crypto::desDecrypt> {
public:
    // The first 8 bytes of the key; empty when the key is shorter.
    static fnd::Bytes CheckKey(fnd::ByteView key);
};

class GA_TripleDES_SC : public GA_BlockCipher<GA_TripleDES_SC, fnd::crypto::tdesEncrypt, fnd::crypto::tdesDecrypt> {
public:
    // K1 K2 K3 (24 bytes): K3 = K1 for a 16-byte key, bytes 16..23 for a 24-byte key, 8 zero bytes for any
    // other length of at least 16; empty when the key is shorter than 16 bytes.
    static fnd::Bytes CheckKey(fnd::ByteView key);
};

class GA_AES : public GA_BlockCipher<GA_AES, fnd::crypto::aesEncrypt, fnd::crypto::aesDecrypt> {
public:
    // The key unchanged; a length other than 16, 24 or 32 is logged.
    static fnd::Bytes CheckKey(fnd::ByteView key);
};

}  // namespace zenta
