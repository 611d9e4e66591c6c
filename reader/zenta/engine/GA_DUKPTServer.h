#pragma once
// Host-side derivation of the derived-unique-key-per-transaction keys (ANSI X9.24-1, double-length keys)
// from a 10-byte key serial number (KSN) and a 16-byte base derivation key (BDK). Wrong lengths give
// empty data.
#include <cstdint>

#include "platform/foundation/Bytes.h"

namespace zenta {

class GA_DUKPTServer {
public:
    static fnd::Bytes GetIPEK(fnd::ByteView ksn, fnd::ByteView bdk);
    static fnd::Bytes GetDukptKey(fnd::ByteView ksn, fnd::ByteView bdk);
    static fnd::Bytes GetPinKeyVar(fnd::ByteView ksn, fnd::ByteView bdk);
    static fnd::Bytes GetDataKeyVar(fnd::ByteView ksn, fnd::ByteView bdk);
    static fnd::Bytes GetDataKey(fnd::ByteView ksn, fnd::ByteView bdk);

    static int CountOne(uint8_t byte);
    // Three bytes holding only the most significant set bit of the three input bytes.
    static fnd::Bytes SearchOne(fnd::ByteView threeBytes);
    static uint8_t SearchOneCore(uint8_t byte);
    // ORs the 3-byte bit into the last 3 bytes of the 8-byte register and XORs it out of the 3-byte counter.
    static void procCounter(fnd::Bytes& reg, fnd::Bytes& counter, fnd::ByteView bit);
    // The non-reversible key generation step over an 8-byte register and a 16-byte key.
    static fnd::Bytes NonRevKeyGen(fnd::ByteView reg, fnd::ByteView key);
};

}  // namespace zenta
