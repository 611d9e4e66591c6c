#pragma once
// The three checksums of the reader link: the CRC-8 that closes every frame, the CRC-16 of nested replies
// and the seeded CRC-16 whose two runs give the one-byte special check value.
#include <cstdint>

#include "platform/foundation/Bytes.h"

namespace zenta {

// CRC-8, polynomial 0x07, initial value 0, no reflection, no final XOR. Empty input gives 0.
uint8_t GA_getCRC8_CCITT(fnd::ByteView data);
// Pointer-and-length form; a length below 1 (or a null pointer) gives 0.
uint8_t GA_getCRC8_CCITT(const uint8_t* data, int length);

// CRC-16/X-25: reflected polynomial 0x8408, initial value 0xFFFF, result inverted. Empty input gives 0.
uint16_t GA_getCRC16(fnd::ByteView data);
uint16_t GA_getCRC16(const uint8_t* data, int length);

// CRC-16, polynomial 0x1021 most significant bit first, initial value = seed, no final XOR. The result is
// returned in the low 16 bits; callers use only those. Empty input gives the seed's low 16 bits.
unsigned GA_getSpecialCrc(fnd::ByteView data, unsigned seed);
unsigned GA_getSpecialCrc(const uint8_t* data, unsigned seed, int length);

// The special check byte: the runs with seeds 0x1234 and 0x5678 are added (16 bits, carry dropped) and the
// two bytes of the sum are XORed together.
uint8_t GA_getSpecialCheckByte(fnd::ByteView data);

}  // namespace zenta
