#pragma once
// Sample reply payloads of the Corva reader, one per layout, shared by the parser and transport tests.
#include "reader/corva/tests/CorvaReplyBuilder.h"

namespace corva::testing {

// 02/00: an 8-byte KSN and the 7-character version, or the KSN and a 10-byte hardware serial number.
inline fnd::Bytes ksnAndVersion() { return Payload().raw(counting(8)).text("V1.2.3a").bytes(); }
inline fnd::Bytes ksnAndSerial() { return Payload().raw(counting(8)).raw(counting(10, 0x21)).bytes(); }

// 02/03 with control mode 11: track lengths 5, 6, 7 after the header, a MAC after the expiry.
inline fnd::Bytes swipeWithMac() {
    return Payload()
        .u8({2, 1, 0, 1, 1, 2})
        .u8({5, 6, 7})
        .u8({0xE1, 0xE2, 0xE3, 0xA1, 0x11})
        .text("62")
        .text("2512")
        .raw(counting(8, 0xF1))
        .bytes();
}

// 02/93 in mode 1 or 2: encrypted card number, encrypted tracks, PIN block, PSAM number, serial, MAC.
inline fnd::Bytes cardRead() {
    return Payload()
        .u8({0x08})
        .lv(fnd::Bytes{0xC1, 0xC2})
        .lv(fnd::Bytes{0xD1, 0xD2, 0xD3})
        .lv(counting(8, 0x31))
        .lv(counting(8))
        .lv(counting(10, 0x21))
        .lv(counting(8, 0xF1))
        .bytes();
}

// 02/A0 layout A in mode 1: plain card number, track block with PAN and expiry, PIN block, chip data, PSAM
// number, serial and MAC.
inline fnd::Bytes layoutA() {
    return Payload()
        .u8({0x02, 0x38, 0x04, 0x00, 0x01})
        .lv("6212")
        .u8({16})
        .u8({0xD1, 0xD2, 0xD3, 0xD4})
        .raw(counting(8, 0x41))
        .text("2512")
        .lv(counting(8, 0x31))
        .u8({0x00, 0x00})
        .lv(fnd::Bytes{0x01})
        .u8({0xC1, 0xC2, 0xC3})
        .be16(3)
        .u8({0x9F, 0x26, 0x01})
        .lv(counting(8))
        .lv(counting(10, 0x21))
        .u8({0x00})
        .raw(counting(8, 0xF1))
        .bytes();
}

// 02/A0 layout A on Bluetooth in mode 2: card number, a skipped byte and the encrypted card number (flag A
// 0x40), plain card number, and a track block taken whole (flag A 0x10) without PAN or expiry.
inline fnd::Bytes layoutABluetooth() {
    return Payload()
        .u8({0x20, 0x08, 0x50, 0x00, 0x00})
        .lv("6212")
        .u8({0xFF})
        .lv(fnd::Bytes{0xE1, 0xE2})
        .lv("6212")
        .u8({3, 0xD1, 0xD2, 0xD3})
        .bytes();
}

// 02/A0 layout B: flags 0x0B (random of 7 - randLen bytes at the end of the block, track lengths, MAC), a chip card.
inline fnd::Bytes layoutB() {
    return Payload()
        .u8({0x0B, 0x00, 0x00, 0x00, 0x01})
        .u8({10})
        .u8({0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xA1, 0xA2, 0xA3, 0xA4})
        .u8({0x10, 0x20, 0x00})
        .text("2512")
        .lv("6212")
        .raw(counting(8, 0x41))
        .lv(fnd::Bytes{0x01})
        .u8({0xC1, 0xC2, 0xC3})
        .be16(2)
        .u8({0xAA, 0xBB})
        .lv(counting(10))
        .raw(counting(8, 0xF1))
        .bytes();
}

}  // namespace corva::testing
