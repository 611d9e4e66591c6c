#pragma once
// CRC-16/ARC (polynomial 0x8005 reflected, initial value 0, no final inversion), table-driven.
#include <cstdint>

namespace zf200 {

class CRC16 {
public:
    // The register after count bytes from bytes[offset]; a null pointer or count 0 gives init.
    static uint16_t crc16(uint16_t init, const uint8_t* bytes, int offset, int count);
};

}  // namespace zf200
