#pragma once
// The two transaction records handed to the host as card data: hexadecimal texts whose fields are the
// phone-side ciphertexts, their random texts, the terminal identity and the MAC.
#include <cstddef>
#include <string>

namespace v50 {

inline constexpr size_t kMaxRecord = 1024;
inline constexpr size_t kMaxChipCipher = 512;
inline constexpr size_t kMaxCardSequence = 5;

struct TrackRecordFields {
    std::string trackCipher;
    std::string trackRandom;
    size_t track3Length = 0;  // of the plain track 3; 0 without one
    std::string terminalId;
    std::string psamId;
    std::string pan;
    std::string pinCipher;
    std::string pinRandom;
    std::string expiry;
    std::string mac;
    std::string macRandom;
};

struct ChipRecordFields {
    std::string chipCipher;
    std::string chipRandom;
    std::string terminalId;
    std::string psamId;
    std::string cardNoCipher;
    std::string cardNoRandom;
    std::string cardSequence;  // the field-23 reply after its first byte
    std::string pinCipher;
    std::string pinRandom;
    std::string expiry;
    std::string mac;
    std::string macRandom;
};

// The swipe record. Its track-3 length field rounds the plain length up to the next multiple of 16
// (a whole 16 more when it already is one), which for a track 3 under 32 characters is less than the
// 48 characters the track encryption pads it to; the host reads the field this way.
std::string V50TrackRecord(const TrackRecordFields& fields);
std::string V50ChipRecord(const ChipRecordFields& fields);

}  // namespace v50
