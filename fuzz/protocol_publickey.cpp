// Fuzz target: the public-key header walk on arbitrary DER bytes, and the PEM-text decoding in front of
// it. Whatever key is found must lie inside the input and start right after the header it checked.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/crypto/RSAEnc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fnd::ByteView der(data, size);
    if (auto key = RSAEnc::stripPublicKeyHeader(der)) {
        // The header is at least 30 xx, 15 bytes of algorithm, 03 xx and 00.
        if (key->size() + 20 > size) std::abort();
        if (!std::equal(key->begin(), key->end(), der.end() - long(key->size()))) std::abort();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto decoded = base64_decode(text)) RSAEnc::stripPublicKeyHeader(*decoded);
    return 0;
}
