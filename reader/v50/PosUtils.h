#pragma once
// Phone-side encryption of what the reader hands over in plain form: tracks, chip data, card number, PIN,
// and the MAC over a transaction record. Each protected item has its own 16-byte work key, derived from
// the terminal master key, an 8-character random text and the trace number; every cipher is two-key
// triple DES (ECB, zero padding). Work keys and plain PIN material are wiped before a function returns.
//
// A function that cannot do its work within the record formats' limits (a track over 159 characters,
// fewer than 13 card-number digits, a PIN that is not 4 to 12 digits, a MAC text over 1024 characters or
// an order identifier over 32, a chip text over 1024, a card-number text over 32) returns nothing.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace v50 {

inline constexpr size_t kMaxTrackText = 159;
inline constexpr size_t kMaxMacText = 1024;
inline constexpr size_t kMaxOrderId = 32;
inline constexpr size_t kMaxChipText = 1024;
inline constexpr size_t kMaxCardNoText = 32;
inline constexpr size_t kTerminalIdField = 20;
inline constexpr size_t kPsamIdField = 16;
inline constexpr size_t kRandomLength = 8;

struct CardInfo {
    std::string pan;
    std::string expiry;
};

struct Tracks {
    std::optional<std::string> track2;
    std::optional<std::string> track3;
};

// The encryption of a card's data with the card number and expiry date cut from it.
struct EncryptedCard {
    std::string pan;
    std::string expiry;
    std::string cipher;  // upper-case hexadecimal
};

// What a MAC covers besides its own random text.
struct MacInput {
    std::string_view cipher;  // track or chip ciphertext
    std::string_view random;  // its random text
    std::string_view pinCipher;
    std::string_view pinRandom;
    std::string_view terminalId;
    std::string_view psamId;
    std::string_view orderId;
};

// The text before the first "|".
std::optional<std::string> GetTrack(std::string_view text);
// Track 2: between the first ";" and the next "?" (or, without one, the next "|"); track 3 likewise after it.
Tracks GetTrack2AndTrack3(std::string_view text);
// The card number before the first "=" (or, without one, the first "D") and the four characters after it.
std::optional<CardInfo> GetCardInfo(std::string_view track2);
// `n` characters from "1234567890abcdef", each picked by four bits from the secure random source.
std::string GenUnpredictableNumber(size_t n);
// The 16-byte work key of `random` (8 characters) and `trace` (its first 6 characters) under `masterKey`.
fnd::Bytes CreateDiscreteFactor(std::string_view random, std::string_view trace, fnd::ByteView masterKey);
// The track over a field of "F": 48 characters when shorter than 39, else the next multiple of 16 above it.
std::optional<std::string> ProcessMagsData(std::string_view track);
// The chip track with every "=" written as "d".
std::string ProcessICMagsData(std::string_view track);

std::optional<EncryptedCard> GetEncryptMagsData(std::string_view track2, std::string_view track3,
                                                std::string_view random, std::string_view trace,
                                                fnd::ByteView masterKey);
// The ISO 9564 format-0 PIN block under the PIN work key, as 16 hexadecimal characters.
std::optional<std::string> GetEncryptPinData(std::string_view pin, std::string_view random, std::string_view trace,
                                             fnd::ByteView masterKey, std::string_view pan);
// The first 8 hexadecimal characters of the encrypted XOR of the record's blocks.
std::optional<std::string> GetEncryptMacData(const MacInput& input, std::string_view macRandom,
                                             std::string_view trace, fnd::ByteView masterKey);
inline std::optional<std::string> GetEncryptICCMacData(const MacInput& input, std::string_view macRandom,
                                                       std::string_view trace, fnd::ByteView masterKey) {
    return GetEncryptMacData(input, macRandom, trace, masterKey);
}
std::optional<EncryptedCard> GetEncryptICCData(std::string_view chipTrack, std::string_view de55Text,
                                               std::string_view random, std::string_view trace,
                                               fnd::ByteView masterKey);
std::optional<std::string> GetEncryptCardNo(std::string_view pan, std::string_view random, std::string_view trace,
                                            fnd::ByteView masterKey);

}  // namespace v50
