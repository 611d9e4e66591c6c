#pragma once
// The swipe reader's track data packets: the format id in byte 0 selects one of eleven layouts, and the
// decoder turns the packet into the swipe card-data dictionary (`SwipeCardDataDict`). Two layouts (0x60 and
// 0x65) carry an inner block encrypted under the transport key, with a CRC-8 as its last byte.
//
// Stateless: every call decodes one packet from scratch; the only engine setting read is the client code,
// which the caller passes. Every read is checked against the end of the packet or the decrypted block; a
// layout that does not fit gives the dictionary {"Error": "CardDataLengthNotMatch 2"} ("… 1" inside the
// 0x65 decoder), a failed CRC gives {"Error": "CRCError"}. Decrypted bytes are wiped after use and no
// card data is ever logged.
//
// The transport key is the setting "zenta.transportKey" (32 hexadecimal digits); it must equal the key the
// readers encrypt with.
#include <optional>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace zenta {

inline constexpr char kSetting_TransportKey[] = "zenta.transportKey";

class GA_TrackDataPackets {
public:
    // The card-data dictionary or an error dictionary; nothing for an unknown format id.
    static std::optional<fnd::Dictionary> decodeTrackDataPacketFormat(fnd::ByteView packet, int clientCode);
    // A packet of format 0x65 (also reached through the dispatch above).
    static fnd::Dictionary decodeTrackDataPacketFormat_0x65(fnd::ByteView packet);
    // The decrypted 0x65 block as one-byte-tag records: "%02X" tag → value as hexadecimal text. A record that
    // runs past the block ends the split; the records before it are kept, and a later tag replaces an
    // earlier one.
    static fnd::Dictionary decodeTlv_FID65_PadSwiper(fnd::ByteView block);
    // Drops the cardholder's name and the three track lengths from a decoded dictionary under every spelling
    // the decoder gives them ("cardholderName" and "cardHolderName", "track1length" and "track1Length"...),
    // before the card data goes on to the application.
    static void removeNameAndTrackLengths(fnd::Dictionary& card);

    // Triple-DES CBC with the transport key, zero IV, no padding: the result is as long as the input, or
    // empty when the input is not a whole number of 8-byte blocks or the key setting is missing.
    static fnd::Bytes getTempData1(std::string_view hexText);  // decrypts the bytes the text denotes
    static fnd::Bytes getTempData2(fnd::ByteView data);        // decrypts
    static fnd::Bytes getTempData3(fnd::ByteView data);        // encrypts
};

}  // namespace zenta
