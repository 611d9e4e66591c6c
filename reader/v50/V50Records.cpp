/*
 * Builds both card-data records as one hexadecimal text, appending fields in a fixed order and
 * putting the total length in front last. A length field counts bytes while most inputs are
 * already hexadecimal, so sizes are halved; the card number is counted in characters, because
 * hexOfText makes one byte of each.
 */
#include "reader/v50/V50Records.h"

#include "platform/foundation/Bytes.h"
#include "reader/v50/Crypto.h"

namespace v50 {

namespace {

std::string hexOfText(const std::string& text) { return fnd::toHex(fnd::view(text)); }

// The identity length field: each length halved, the remainder dropped.
std::string identityLength(const std::string& terminalId, const std::string& psamId) {
    // Lengths of 8 and 16 characters give 4 + 8 = 12, written "0c".
    return lowerHex(terminalId.size() / 2 + psamId.size() / 2, 2);
}

// Puts the leading length field, in bytes of what follows, in front of the body.
std::string withLength(const std::string& body) { return lowerHex(body.size() / 2, 4) + body; }

}  // namespace

std::string V50TrackRecord(const TrackRecordFields& f) {
    // In bytes: 20 characters round up to 32 and give 16, and 107 round up to 112 and give 56.
    const size_t track3Bytes = f.track3Length == 0 ? 0 : (f.track3Length / 16 + 1) * 16 / 2;
    std::string body = "0018";
    body += lowerHex(track3Bytes, 2);
    body += lowerHex(f.trackRandom.size() / 2, 2);
    body += identityLength(f.terminalId, f.psamId);
    body += lowerHex(f.pan.size(), 2);
    body += f.trackCipher + f.trackRandom + f.terminalId + f.psamId + hexOfText(f.pan);
    body += lowerHex((f.pinRandom.size() + f.pinCipher.size()) / 2, 2);
    body += f.pinCipher + f.pinRandom + hexOfText(f.expiry) + f.mac + f.macRandom;
    return withLength(body);
}

std::string V50ChipRecord(const ChipRecordFields& f) {
    std::string body = lowerHex(f.chipCipher.size() / 2, 4);
    body += lowerHex(f.chipRandom.size() / 2, 2);
    body += lowerHex(f.cardNoRandom.size() / 2, 2);
    body += identityLength(f.terminalId, f.psamId);
    body += lowerHex(f.cardNoCipher.size() / 2, 2);
    body += f.chipCipher + f.chipRandom + f.terminalId + f.psamId + f.cardNoCipher + f.cardNoRandom;
    // No length field precedes this one. "0011223" is cut to "00112", while a shorter text goes in
    // whole.
    body += hexOfText(f.cardSequence.substr(0, kMaxCardSequence));
    body += lowerHex((f.pinRandom.size() + f.pinCipher.size()) / 2, 2);
    body += f.pinCipher + f.pinRandom + hexOfText(f.expiry) + f.mac + f.macRandom;
    return withLength(body);
}

}  // namespace v50
