#include "reader/zenta/engine/GA_Ciphers.h"

#include "platform/foundation/Log.h"

namespace zenta {

// Single-DES CBC decryption has no caller that depends on an empty answer, so it decrypts like the others:
// the utility controller's DES CBC decryption then inverts its encryption.

fnd::Bytes GA_DES_SC::CheckKey(fnd::ByteView key) {
    if (key.size() < 8) return {};
    return fnd::Bytes(key.begin(), key.begin() + 8);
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

fnd::Bytes GA_AES::CheckKey(fnd::ByteView key) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) fnd::Log::error("GA_AES", "AES key length error");
    return fnd::Bytes(key.begin(), key.end());
}

}  // namespace zenta
