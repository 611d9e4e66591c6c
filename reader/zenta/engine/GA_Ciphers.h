#pragma once
// The engine's block ciphers: single DES, triple DES and AES over whole blocks (no padding), in ECB mode or
// CBC mode with a zero initialisation vector. Every routine gives empty data on failure: a key below the
// cipher's minimum length, data that is not a whole number of blocks, or an AES key of a wrong length.
#include "platform/foundation/Bytes.h"

namespace zenta {

class GA_DES_SC {
public:
    static fnd::Bytes encrypt(fnd::ByteView data, fnd::ByteView key);
    static fnd::Bytes decrypt(fnd::ByteView data, fnd::ByteView key);
    static fnd::Bytes encrypt_CBC(fnd::ByteView data, fnd::ByteView key);
    static fnd::Bytes decrypt_CBC(fnd::ByteView data, fnd::ByteView key);
    // The first 8 bytes of the key; empty when the key is shorter.
    static fnd::Bytes CheckKey(fnd::ByteView key);
};

class GA_TripleDES_SC {
public:
    static fnd::Bytes encrypt(fnd::ByteView data, fnd::ByteView key);
    static fnd::Bytes decrypt(fnd::ByteView data, fnd::ByteView key);
    static fnd::Bytes encrypt_CBC(fnd::ByteView data, fnd::ByteView key);
    static fnd::Bytes decrypt_CBC(fnd::ByteView data, fnd::ByteView key);
    // K1 K2 K3 (24 bytes): K3 = K1 for a 16-byte key, bytes 16..23 for a 24-byte key, 8 zero bytes for any
    // other length of at least 16; empty when the key is shorter than 16 bytes.
    static fnd::Bytes CheckKey(fnd::ByteView key);
};

class GA_AES {
public:
    static fnd::Bytes encrypt(fnd::ByteView data, fnd::ByteView key);
    static fnd::Bytes decrypt(fnd::ByteView data, fnd::ByteView key);
    static fnd::Bytes encrypt_CBC(fnd::ByteView data, fnd::ByteView key);
    static fnd::Bytes decrypt_CBC(fnd::ByteView data, fnd::ByteView key);
    // The key unchanged; a length other than 16, 24 or 32 is logged.
    static fnd::Bytes CheckKey(fnd::ByteView key);
};

}  // namespace zenta
