#include "reader/zenta/engine/GA_Ciphers.h"

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"

namespace zenta {

namespace {

using fnd::crypto::CipherMode;
using CipherFn = std::optional<fnd::Bytes> (*)(fnd::ByteView, fnd::ByteView, CipherMode, fnd::ByteView);

fnd::Bytes run(CipherFn fn, const fnd::Bytes& key, fnd::ByteView data, CipherMode mode) {
    if (key.empty()) return {};
    return fn(key, data, mode, {}).value_or(fnd::Bytes{});
}

}  // namespace

fnd::Bytes GA_DES_SC::CheckKey(fnd::ByteView key) {
    if (key.size() < 8) return {};
    return fnd::Bytes(key.begin(), key.begin() + 8);
}

fnd::Bytes GA_DES_SC::encrypt(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::desEncrypt, CheckKey(key), data, CipherMode::ECB);
}
fnd::Bytes GA_DES_SC::decrypt(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::desDecrypt, CheckKey(key), data, CipherMode::ECB);
}
fnd::Bytes GA_DES_SC::encrypt_CBC(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::desEncrypt, CheckKey(key), data, CipherMode::CBC);
}
// Unlike the other single-DES routines this one has no caller that depends on an empty answer, so it
// decrypts: the utility controller's DES CBC decryption then inverts its encryption.
fnd::Bytes GA_DES_SC::decrypt_CBC(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::desDecrypt, CheckKey(key), data, CipherMode::CBC);
}

fnd::Bytes GA_TripleDES_SC::CheckKey(fnd::ByteView key) {
    if (key.size() < 16) return {};
    fnd::Bytes k(key.begin(), key.begin() + 16);
    if (key.size() == 16) {
        k.insert(k.end(), key.begin(), key.begin() + 8);
    } else if (key.size() == 24) {
        k.insert(k.end(), key.begin() + 16, key.begin() + 24);
    } else {
        k.insert(k.end(), 8, 0);
    }
    return k;
}

fnd::Bytes GA_TripleDES_SC::encrypt(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::tdesEncrypt, CheckKey(key), data, CipherMode::ECB);
}
fnd::Bytes GA_TripleDES_SC::decrypt(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::tdesDecrypt, CheckKey(key), data, CipherMode::ECB);
}
fnd::Bytes GA_TripleDES_SC::encrypt_CBC(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::tdesEncrypt, CheckKey(key), data, CipherMode::CBC);
}
fnd::Bytes GA_TripleDES_SC::decrypt_CBC(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::tdesDecrypt, CheckKey(key), data, CipherMode::CBC);
}

fnd::Bytes GA_AES::CheckKey(fnd::ByteView key) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) fnd::Log::error("GA_AES", "AES key length error");
    return fnd::Bytes(key.begin(), key.end());
}

fnd::Bytes GA_AES::encrypt(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::aesEncrypt, CheckKey(key), data, CipherMode::ECB);
}
fnd::Bytes GA_AES::decrypt(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::aesDecrypt, CheckKey(key), data, CipherMode::ECB);
}
fnd::Bytes GA_AES::encrypt_CBC(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::aesEncrypt, CheckKey(key), data, CipherMode::CBC);
}
fnd::Bytes GA_AES::decrypt_CBC(fnd::ByteView data, fnd::ByteView key) {
    return run(fnd::crypto::aesDecrypt, CheckKey(key), data, CipherMode::CBC);
}

}  // namespace zenta
