/*
 * Cuts card data out of the reader's text and encrypts tracks, chip data, card numbers and PINs,
 * and computes the MAC over a record. Each encrypting function checks its input, lays it out as a
 * string of hexadecimal digits, packs two digits to a byte and encrypts the result under a key
 * that CreateDiscreteFactor derives from the master key, a random text and the trace number. The
 * functions share no state, so the caller has to keep the random text and trace number that belong
 * to each result.
 */
#include "reader/v50/PosUtils.h"

#include "platform/foundation/Crypto.h"
#include "reader/v50/Crypto.h"

namespace v50 {

namespace {

// A fixed-width text: cut or padded on the right with `fill`.
std::string fixedWidth(std::string_view text, size_t width, char fill) {
    // The view's substr stops at the end of a short text, so resize only ever adds characters
    // here.
    std::string out(text.substr(0, width));
    out.resize(width, fill);
    return out;
}

// An odd number of characters leaves a zero low nibble in the last byte; callers that want "F"
// there add it first.
fnd::Bytes pack(std::string_view text) { return asc2bcd(text, text.size(), false); }

// Checked before any encryption, because Des3_2 answers a key of another length with an empty
// result rather than an error.
bool validKey(fnd::ByteView masterKey) { return masterKey.size() == 16; }

// Packs `text`, pads it with zero bytes to whole blocks, encrypts it under the work key of `random` and
// returns the ciphertext as upper-case hexadecimal.
std::string encryptText(std::string_view text, std::string_view random, std::string_view trace,
                        fnd::ByteView masterKey) {
    fnd::Bytes key = CreateDiscreteFactor(random, trace, masterKey);
    fnd::Bytes plain = pack(text);
    const fnd::Bytes cipher = Des3_2(key, plain, 0);
    wipe(key);
    wipe(plain);
    return fnd::toHex(cipher);
}

}  // namespace

std::optional<std::string> GetTrack(std::string_view text) {
    const size_t bar = text.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    // A text that starts with the bar gives an empty string, which differs from the missing result
    // for a text without one.
    return std::string(text.substr(0, bar));
}

Tracks GetTrack2AndTrack3(std::string_view text) {
    // Returns the text between the marks and moves `next` past the end mark; on failure `next` is
    // left alone. ";12=34?;56?" gives "12=34", then "56".
    auto cut = [&](size_t from, size_t& next) -> std::optional<std::string> {
        const size_t start = text.find(';', from);
        if (start == std::string_view::npos) return std::nullopt;
        size_t end = text.find('?', start + 1);
        if (end == std::string_view::npos) end = text.find('|', start + 1);
        if (end == std::string_view::npos) return std::nullopt;
        next = end + 1;
        return std::string(text.substr(start + 1, end - start - 1));
    };
    Tracks tracks;
    size_t next = 0;
    tracks.track2 = cut(0, next);
    // Track 3 is looked for only behind a complete track 2. Passing `next` twice is sound, as the
    // start position is taken by value.
    if (tracks.track2) tracks.track3 = cut(next, next);
    return tracks;
}

std::optional<CardInfo> GetCardInfo(std::string_view track2) {
    // "=" is preferred wherever it stands, and a lower-case "d" is not recognised as a separator.
    size_t separator = track2.find('=');
    if (separator == std::string_view::npos) separator = track2.find('D');
    if (separator == std::string_view::npos) return std::nullopt;
    // "1234=2512101" gives "1234" and "2512"; the date comes out shorter when fewer than four
    // characters follow the separator.
    return CardInfo{std::string(track2.substr(0, separator)), std::string(track2.substr(separator + 1, 4))};
}

std::string GenUnpredictableNumber(size_t n) {
    static constexpr char kAlphabet[] = "1234567890abcdef";
    const fnd::Bytes random = fnd::crypto::secureRandom(n);
    std::string out;
    out.reserve(n);
    // Sixteen characters divide the 256 byte values evenly, so each is equally likely: 0x09 gives
    // "0", 0x0A gives "a".
    for (uint8_t b : random) out.push_back(kAlphabet[b & 0x0F]);
    return out;
}

fnd::Bytes CreateDiscreteFactor(std::string_view random, std::string_view trace, fnd::ByteView masterKey) {
    // The widths 8 + 2 + 6 make 16 digits, hence exactly 8 packed bytes for the loop below. Random
    // "12345678" and trace "000123" give 12 34 56 78 FF 00 01 23.
    std::string text = fixedWidth(random, kRandomLength, '0') + "FF" + fixedWidth(trace, 6, '0');
    fnd::Bytes block = pack(text);
    // The complement fills the second half, ED CB A9 87 00 FF FE DC in that example, so the
    // encryption yields the 16 bytes a two-key cipher needs.
    for (size_t i = 0; i < 8; ++i) block.push_back(uint8_t(~block[i]));
    fnd::Bytes key = Des3_2(masterKey, block, 0);
    wipe(block);
    wipe(text);
    return key;
}

std::optional<std::string> ProcessMagsData(std::string_view track) {
    if (track.size() > kMaxTrackText) return std::nullopt;
    // Lengths 38 and 39 both give 48, while 48 gives 64: a full multiple gains another 16, so at
    // least one "F" always follows the track. Sixteen characters pack to one cipher block, which
    // leaves no zero padding to add.
    const size_t width = track.size() < 39 ? 48 : (track.size() / 16 + 1) * 16;
    return fixedWidth(track, width, 'F');
}

std::string ProcessICMagsData(std::string_view track) {
    std::string out(track);
    for (char& c : out)
        if (c == '=') c = 'd';
    return out;
}

std::optional<EncryptedCard> GetEncryptMagsData(std::string_view track2, std::string_view track3,
                                                std::string_view random, std::string_view trace,
                                                fnd::ByteView masterKey) {
    if (!validKey(masterKey)) return std::nullopt;
    EncryptedCard card;
    std::string joined;
    for (std::string_view track : {track2, track3}) {
        if (track.empty()) continue;
        // Each track is padded on its own, so the second one starts on a block boundary.
        auto padded = ProcessMagsData(track);
        if (!padded) return std::nullopt;
        joined += *padded;
    }
    if (joined.empty()) return std::nullopt;
    if (!track2.empty()) {
        // A track 2 without a separator is still encrypted; the card number and date then stay
        // empty.
        if (auto info = GetCardInfo(track2)) {
            card.pan = std::move(info->pan);
            card.expiry = std::move(info->expiry);
        }
    }
    card.cipher = encryptText(joined, random, trace, masterKey);
    wipe(joined);
    return card;
}

std::optional<std::string> GetEncryptPinData(std::string_view pin, std::string_view random, std::string_view trace,
                                             fnd::ByteView masterKey, std::string_view pan) {
    if (!validKey(masterKey) || pan.size() < 13 || pin.size() < 4 || pin.size() > 12) return std::nullopt;
    // Packing would turn other characters into some nibble instead of refusing them.
    for (char c : pin)
        if (c < '0' || c > '9') return std::nullopt;
    // Takes the 12 digits before the last one. Card number "1234567890123" and PIN "1234" give the
    // fields 0000123456789012 and 041234FFFFFFFFFF, whose XOR is 04 12 26 CB A9 87 6F ED.
    std::string panField = "0000" + std::string(pan.substr(pan.size() - 13, 12));
    std::string pinField = fixedWidth(lowerHex(pin.size(), 2) + std::string(pin), 16, 'F');
    fnd::Bytes a = pack(panField), b = pack(pinField);
    fnd::Bytes block = CalcXor(a, b);
    fnd::Bytes key = CreateDiscreteFactor(random, trace, masterKey);
    const fnd::Bytes cipher = Des3_2(key, block, 0);
    for (auto* bytes : {&a, &b, &block, &key}) wipe(*bytes);
    wipe(pinField);
    return fnd::toHex(cipher);
}

std::optional<std::string> GetEncryptMacData(const MacInput& input, std::string_view macRandom,
                                             std::string_view trace, fnd::ByteView masterKey) {
    // Longer identifiers have to be refused here, since fixedWidth would cut them silently.
    if (!validKey(masterKey) || input.terminalId.size() > kTerminalIdField || input.psamId.size() > kPsamIdField ||
        input.orderId.size() > kMaxOrderId)
        return std::nullopt;
    std::string text;
    text.append(input.cipher).append(input.random).append(input.pinCipher).append(input.pinRandom);
    // The zero characters pack to zero nibbles, so a short identifier still fills its whole field.
    text += fixedWidth(input.terminalId, kTerminalIdField, '\0');
    text += fixedWidth(input.psamId, kPsamIdField, '\0');
    text += fnd::toHex(fnd::view(input.orderId));
    if (text.size() > kMaxMacText) return std::nullopt;
    fnd::Bytes bytes = pack(text);
    // Rounds up to whole blocks: 13 bytes become 16, and 16 stay 16.
    bytes.resize((bytes.size() + 7) / 8 * 8, 0);
    fnd::Bytes block(8, 0);
    // Folds all blocks into one: byte 9, for example, lands on block[1].
    for (size_t i = 0; i < bytes.size(); ++i) block[i % 8] ^= bytes[i];
    fnd::Bytes key = CreateDiscreteFactor(macRandom, trace, masterKey);
    const fnd::Bytes mac = Des3_2(key, block, 0);
    wipe(key);
    return fnd::toHex(mac).substr(0, 8);
}

std::optional<EncryptedCard> GetEncryptICCData(std::string_view chipTrack, std::string_view de55Text,
                                               std::string_view random, std::string_view trace,
                                               fnd::ByteView masterKey) {
    if (!validKey(masterKey) || chipTrack.size() > kMaxTrackText) return std::nullopt;
    EncryptedCard card;
    // Reads the track as received, because ProcessICMagsData turns "=" into a "d" that GetCardInfo
    // does not look for.
    if (auto info = GetCardInfo(chipTrack)) {
        card.pan = std::move(info->pan);
        card.expiry = std::move(info->expiry);
    }
    // Both lengths count characters in hexadecimal and leave out the padding. A 37-character track
    // and 200 characters of chip text give "25", the track, "00c8" and the text: 243 characters,
    // so one "F" is added. The track limit of 159 is 9f, which fits the two digits.
    std::string text = lowerHex(chipTrack.size(), 2) + ProcessICMagsData(chipTrack) + lowerHex(de55Text.size(), 4);
    text.append(de55Text);
    if (text.size() % 2 == 1) text += 'F';
    if (text.size() > kMaxChipText) return std::nullopt;
    card.cipher = encryptText(text, random, trace, masterKey);
    wipe(text);
    return card;
}

std::optional<std::string> GetEncryptCardNo(std::string_view pan, std::string_view random, std::string_view trace,
                                            fnd::ByteView masterKey) {
    if (!validKey(masterKey)) return std::nullopt;
    // A 19-digit number gives "13" and the digits, 21 characters, then one "F": 11 bytes, which
    // the cipher pads to 16.
    std::string text = lowerHex(pan.size(), 2) + std::string(pan);
    if (text.size() % 2 == 1) text += 'F';
    if (text.size() > kMaxCardNoText) return std::nullopt;
    return encryptText(text, random, trace, masterKey);
}

}  // namespace v50
