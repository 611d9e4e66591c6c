/*
 * Computes table-driven checksums over byte ranges. The three 256-entry tables are built at
 * compile time, one entry per possible byte, so each loop folds in a whole byte with one lookup.
 * The pointer forms go through viewOf into the view forms, and the special check byte is built
 * from two seeded runs. No state is kept between calls.
 */
#include "reader/zenta/engine/GA_Checksums.h"

#include <array>

namespace zenta {
namespace {

constexpr std::array<uint8_t, 256> makeCrc8Table() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = uint8_t(i);
        // The cast drops the bit shifted out at the top; entry 1 shifts up to 0x80 and ends as
        // 0x07.
        for (int bit = 0; bit < 8; ++bit) crc = uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        table[size_t(i)] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> makeCrc16ReflectedTable() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i);
        for (int bit = 0; bit < 8; ++bit) crc = uint16_t((crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1);
        table[size_t(i)] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> makeCrc16MsbTable() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[size_t(i)] = crc;
    }
    return table;
}

constexpr auto kCrc8Table = makeCrc8Table();
constexpr auto kCrc16ReflectedTable = makeCrc16ReflectedTable();
constexpr auto kCrc16MsbTable = makeCrc16MsbTable();

fnd::ByteView viewOf(const uint8_t* data, int length) {
    // A negative length must stop here, because size_t would turn it into a huge one.
    if (data == nullptr || length < 1) return {};
    return {data, size_t(length)};
}

}  // namespace

uint8_t GA_getCRC8_CCITT(fnd::ByteView data) {
    uint8_t crc = 0;
    for (uint8_t b : data) crc = kCrc8Table[crc ^ b];
    return crc;
}

uint8_t GA_getCRC8_CCITT(const uint8_t* data, int length) { return GA_getCRC8_CCITT(viewOf(data, length)); }

uint16_t GA_getCRC16(fnd::ByteView data) {
    if (data.empty()) return 0;
    uint16_t crc = 0xFFFF;
    // The reflected form consumes the low byte and shifts right; GA_getSpecialCrc does the mirror
    // image with the high byte.
    for (uint8_t b : data) crc = uint16_t((crc >> 8) ^ kCrc16ReflectedTable[(crc ^ b) & 0xFF]);
    return uint16_t(~crc);
}

uint16_t GA_getCRC16(const uint8_t* data, int length) { return GA_getCRC16(viewOf(data, length)); }

unsigned GA_getSpecialCrc(fnd::ByteView data, unsigned seed) {
    uint16_t crc = uint16_t(seed);
    for (uint8_t b : data) crc = uint16_t((crc << 8) ^ kCrc16MsbTable[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}

unsigned GA_getSpecialCrc(const uint8_t* data, unsigned seed, int length) {
    return GA_getSpecialCrc(viewOf(data, length), seed);
}

uint8_t GA_getSpecialCheckByte(fnd::ByteView data) {
    // For empty data the runs return their seeds: 0x1234 + 0x5678 = 0x68AC, and 0xAC ^ 0x68 gives
    // 0xC4.
    uint16_t sum = uint16_t(GA_getSpecialCrc(data, 0x1234) + GA_getSpecialCrc(data, 0x5678));
    return uint8_t((sum & 0xFF) ^ (sum >> 8));
}

}  // namespace zenta
