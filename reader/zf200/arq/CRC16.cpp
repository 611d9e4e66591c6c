/*
 * Runs the checksum a byte at a time through a 256-entry table built at compile time. No state is
 * kept, so a long message can be taken in pieces by passing each result as the next init.
 */
#include "reader/zf200/arq/CRC16.h"

#include <array>

namespace zf200 {

namespace {

constexpr std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();

}  // namespace

uint16_t CRC16::crc16(uint16_t init, const uint8_t* bytes, int offset, int count) {
    if (bytes == nullptr || count <= 0) return init;
    uint16_t crc = init;
    const uint8_t* p = bytes + offset;
    // The register's low byte picks the entry: from 0, byte 0x01 gives kTable[1], 0xC0C1.
    for (int i = 0; i < count; ++i) crc = uint16_t(kTable[(crc ^ p[i]) & 0xFF] ^ ((crc >> 8) & 0xFF));
    return crc;
}

}  // namespace zf200
