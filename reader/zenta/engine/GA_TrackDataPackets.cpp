/*
 * Turns a card packet from the reader into a dictionary of named values. The first byte selects a
 * layout routine, which reads through a cursor that remembers any read that did not fit; the entry
 * point checks it once and swaps a partial result for an error dictionary. Formats 0x60 and 0x65
 * hold an encrypted block, which is decrypted with the transport key from the settings and must
 * pass its own trailing CRC-8 before its fields are read. Format 0x61 has a CRC but its data is
 * not decrypted here. An unknown format gives no result at all.
 */
#include "reader/zenta/engine/GA_TrackDataPackets.h"

#include <string>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_Ciphers.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

namespace {

constexpr char kLogTag[] = "GA_GenericAudioController";
// These texts reach callers as the value of "Error". Format 0x65 reports a length problem with the
// "1" text, the other formats with the "2" text.
constexpr char kCrcError[] = "CRCError";
constexpr char kLengthError2[] = "CardDataLengthNotMatch 2";
constexpr char kLengthError1[] = "CardDataLengthNotMatch 1";

fnd::Dictionary errorResult(const char* error) { return fnd::Dictionary{{"Error", error}}; }

// Card data must not linger in freed memory.
void wipe(void* data, size_t size) {
    // Writes through a volatile pointer must be carried out; plain ones just before the memory is
    // freed could be dropped as having no effect.
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// Clears its buffer on every way out of a scope, early returns included. A copy taken from it
// needs a holder of its own.
struct WipedBytes {
    fnd::Bytes bytes;
    ~WipedBytes() { wipe(bytes.data(), bytes.size()); }
};

struct WipedText {
    std::string text;
    ~WipedText() { wipe(text.data(), text.size()); }
};

// One character per byte (Latin-1), as the reader's name and track fields are read.
std::string characters(fnd::ByteView bytes) {
    // The reserved size is only a lower bound: a byte of 0x80 or above takes two bytes in UTF-8,
    // as 0xE9 becomes C3 A9.
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) fnd::text::appendUtf8(out, b);
    return out;
}

// Reads fields front to back. A read that does not fit marks the cursor failed and gives an empty value;
// every later read then fails too, so a layout is decoded straight through and checked once at its end.
class Cursor {
public:
    // A start beyond the end fails at once. As long as the cursor has not failed, the position is
    // therefore within the data, and the subtraction in take() relies on that.
    explicit Cursor(fnd::ByteView data, size_t at = 0) : data_(data), at_(at), failed_(at > data.size()) {}

    bool ok() const { return !failed_; }
    void fail() { failed_ = true; }
    size_t position() const { return at_; }

    fnd::ByteView take(size_t n) {
        // Comparing with the bytes left, not with position plus n, avoids overflow for a large n.
        // The failed test must come first, because a start beyond the end would make the
        // subtraction wrap.
        if (failed_ || data_.size() - at_ < n) {
            failed_ = true;
            return {};
        }
        const fnd::ByteView out = data_.subspan(at_, n);
        at_ += n;
        return out;
    }
    void skip(size_t n) { take(n); }
    uint8_t byte() {
        const fnd::ByteView b = take(1);
        // A failed read looks like a real zero here; only ok() tells them apart.
        return b.empty() ? 0 : b[0];
    }
    // The byte at an absolute position, without moving.
    uint8_t byteAt(size_t position) {
        // Although it does not move, a position outside the data fails the whole cursor, just as a
        // sequential read does.
        if (failed_ || position >= data_.size()) {
            failed_ = true;
            return 0;
        }
        return data_[position];
    }

    std::string hex(size_t n) { return fnd::toHex(take(n)); }
    std::string chars(size_t n) { return characters(take(n)); }
    std::string dec() { return std::to_string(byte()); }

    // Count n, `head` bytes, `tail` bytes: the head and tail digits with n − limit letters "X" between.
    std::string masked(size_t head, int limit) {
        // With head 3 and limit 10, a count of 16 gives six digits, 6 letters "X" and four digits,
        // 16 characters in all. The count changes only the filler: at or below the limit there is
        // none, and the head and tail bytes are still read.
        const int n = byte();
        std::string out = hex(head);
        if (n > limit) out.append(size_t(n - limit), 'X');
        out += hex(2);
        return out;
    }
    std::string masked64() { return masked(3, 10); }
    std::string masked44() { return masked(2, 8); }
    // Count n, 2 bytes, 1 byte shown as "XX" when 0xFF, 2 bytes.
    std::string masked60(int& count) {
        // The count is also handed back for "PANLength". With a count of 16 and a middle byte of
        // 0xFF the text is four digits, "XX", six more "X" and four digits.
        count = byte();
        std::string out = hex(2);
        const uint8_t middle = byte();
        out += middle == 0xFF ? std::string("XX") : fnd::toHex(fnd::ByteView(&middle, 1));
        if (count > 10) out.append(size_t(count - 10), 'X');
        out += hex(2);
        return out;
    }
    // The first n digits of a ten-byte digit field.
    std::string digits(int n) {
        // All ten bytes are consumed whatever n is, so the next field stays aligned; n = 16 keeps
        // 16 of the 20 digits. A larger n than 20 fails the cursor, since resize() would otherwise
        // pad the text with null characters.
        std::string all = hex(10);
        if (n > 20) fail();
        if (!ok()) return {};
        all.resize(size_t(n));
        return all;
    }
    // The three-digit code is packed in two bytes, with the spare digit last here and first in
    // serviceLast3(): 20 1F and 02 01 both give "201".
    std::string serviceFirst3() { return hex(2).substr(0, 3); }
    std::string serviceLast3() {
        const std::string code = hex(2);
        // After a failed read the text is empty, and substr(1) on it would throw.
        return code.size() == 4 ? code.substr(1) : code;
    }

private:
    fnd::ByteView data_;
    size_t at_;
    bool failed_;
};

using Layout = std::optional<fnd::Dictionary>;

// Both spellings are written together, so a lookup by either key finds the same name.
void setNames(fnd::Dictionary& d, const std::string& name) {
    d.set("cardholderName", name);
    d.set("cardHolderName", name);
}

void setTrackLength(fnd::Dictionary& d, int track, const std::string& length, bool lowerSpelling = true) {
    const std::string n = std::to_string(track);
    if (lowerSpelling) d.set("track" + n + "length", length);
    d.set("track" + n + "Length", length);
}

// The partial track of formats 0x16 and 0x36, and the name it gives: the characters before the first
// caret less the last one, or the whole field without a caret. False for a caret in the first place.
bool partialTrack(Cursor& c, fnd::Dictionary& d) {
    const fnd::ByteView field = c.take(26);
    d.set("partialTrack", characters(field));
    // A caret at index 8 gives the first 7 characters as the name; a caret at index 1 gives an
    // empty name.
    size_t caret = 0;
    while (caret < field.size() && field[caret] != '^') ++caret;
    // A failed read also lands here, with an empty field and name; the entry point then rejects
    // the packet because the cursor has failed.
    if (caret == field.size()) {
        setNames(d, characters(field));
        return true;
    }
    // Must precede the next line, where caret - 1 would wrap round to a huge length.
    if (caret == 0) return false;
    setNames(d, characters(field.first(caret - 1)));
    return true;
}

Layout decodeBitmap(Cursor& c, fnd::Dictionary d, bool serviceCodeLayout) {
    c.skip(1);
    const uint8_t bitmap = c.byte();
    // A clear bit consumes no bytes and yields empty text, so each key is present in the result
    // and later fields close up. Bitmap 0x90 has the masked PAN followed directly by the KSN. The
    // calls below must stay in wire order.
    auto field = [&](int bit, auto read) { return bitmap & (1u << bit) ? read() : std::string(); };
    d.set("maskedPAN", field(7, [&] { return c.masked64(); }));
    d.set("expiryDate", field(6, [&] { return c.hex(2); }));
    setNames(d, field(5, [&] { return c.chars(26); }));
    d.set("ksn", field(4, [&] { return c.hex(10); }));
    // Bit 3 has two meanings: a two-byte service code for format 0x54, an eight-byte time stamp
    // for 0x02.
    if (serviceCodeLayout)
        d.set("serviceCode", field(3, [&] { return c.serviceLast3(); }));
    else
        d.set("timeStamp", field(3, [&] { return c.hex(8); }));
    d.set("encTrack1", field(2, [&] { return c.hex(64); }));
    d.set("encTrack2", field(1, [&] { return c.hex(24); }));
    d.set("encTrack3", field(0, [&] { return c.hex(56); }));
    return d;
}

// Formats 0x16 and 0x36 open alike: the masked PAN (read by the caller), the expiry date, the partial
// track with the name it gives, and the KSN. False for a caret in the first place.
bool partialTrackHead(Cursor& c, fnd::Dictionary& d, const std::string& maskedPan) {
    d.set("maskedPAN", maskedPan);
    d.set("expiryDate", c.hex(2));
    if (!partialTrack(c, d)) return false;
    d.set("ksn", c.hex(10));
    return true;
}

Layout decode16(Cursor& c, fnd::Dictionary d) {
    // The masked PAN is read as an argument, so its bytes are consumed before the helper reads the
    // expiry date. This format shows four leading digits, 0x36 shows six.
    if (!partialTrackHead(c, d, c.masked44())) return std::nullopt;
    d.set("encTracks", c.hex(40 + 24));
    return d;
}

Layout decode36(Cursor& c, fnd::Dictionary d) {
    if (!partialTrackHead(c, d, c.masked64())) return std::nullopt;
    // These lengths are hexadecimal text, so a byte of 0x4F gives "4F"; formats 0x46, 0x55, 0x60
    // and 0x64 report decimal text, which would be "79".
    setTrackLength(d, 1, c.hex(1));
    setTrackLength(d, 2, c.hex(1));
    setTrackLength(d, 3, "0");
    d.set("encTracks", c.hex(120));
    return d;
}

Layout decode1C(Cursor& c, fnd::Dictionary d) {
    c.skip(2);
    d.set("maskedPAN", c.masked64());
    d.set("expiryDate", c.hex(2));
    setNames(d, c.chars(26));
    d.set("ksn", c.hex(10));
    c.skip(2);
    setTrackLength(d, 1, c.hex(1));
    setTrackLength(d, 2, c.hex(1));
    // Skipped bytes must still be present: a packet that ends inside them fails the cursor and is
    // reported as a length error.
    c.skip(8 + 10);
    setTrackLength(d, 3, "0");
    // No track data is taken from this layout; the key is set so that lookups find empty text.
    d.set("encTracks", "");
    return d;
}

// The leading E(L) + extra characters of a track field, E(L) being L rounded up to even; nothing for L 0.
std::optional<std::string> trackCharacters(fnd::ByteView field, int length, size_t extra, bool& fits) {
    if (length < 1) return std::nullopt;
    // Length 37 with 2 extra wants 38 + 2 = 40 characters, exactly the track 2 field of format
    // 0x46; length 39 wants 42 and does not fit.
    const size_t wanted = size_t(length + (length & 1)) + extra;
    if (wanted > field.size()) {
        fits = false;
        return std::nullopt;
    }
    return characters(field.first(wanted));
}

Layout decode46(Cursor& c, fnd::Dictionary d) {
    const int n = c.byte();
    d.set("PANLength", n);
    // The digits are shown as they arrive, without "X" being inserted, unlike the masked() family.
    d.set("maskedPAN", c.digits(n));
    d.set("expiryDate", c.hex(2));
    d.set("ksn", c.hex(10));
    const int l2 = c.byte(), l3 = c.byte();
    d.set("track1Length", "0");
    d.set("track2Length", std::to_string(l2));
    d.set("track3Length", std::to_string(l3));
    // Both fields have a fixed size and are taken whole; the lengths read above only decide how
    // much of each is reported.
    const fnd::ByteView track2 = c.take(40), track3 = c.take(108);
    d.set("randomNumber", c.hex(8));
    d.set("serviceCode", c.serviceFirst3());
    setNames(d, "");
    if (!c.ok()) return std::nullopt;
    bool fits = true;
    // A track of length zero leaves its key out altogether, and that is not an error. A length too
    // large for its field rejects the whole packet.
    if (auto t = trackCharacters(track2, l2, 2, fits)) d.set("encTrack2", *t);
    if (auto t = trackCharacters(track3, l3, 4, fits)) d.set("encTrack3", *t);
    if (!fits) return std::nullopt;
    return d;
}

Layout decode55(Cursor& c, fnd::Dictionary d) {
    const int n = c.byte();
    d.set("PANLength", n);
    d.set("PAN", c.digits(n));
    d.set("expiryDate", c.hex(2));
    d.set("encWorkingKey", c.hex(16));
    d.set("ksn", c.hex(16));
    setTrackLength(d, 1, "0");
    // The lengths are only reported: the track reads below take 40 and 104 bytes whatever they
    // say.
    setTrackLength(d, 2, c.dec());
    setTrackLength(d, 3, c.dec());
    d.set("encTrack1", "");
    d.set("encTrack2", c.hex(40));
    d.set("encTrack3", c.hex(104));
    d.set("serviceCode", c.serviceFirst3());
    return d;
}

Layout decode64(Cursor& c, fnd::Dictionary d) {
    // Peeks at the count that masked64() is about to consume, because it is needed again for
    // "PANLength" and for the PAN at the very end.
    const int n = c.byteAt(1);
    d.set("maskedPAN", c.masked64());
    d.set("PANLength", n);
    d.set("expiryDate", c.hex(2));
    d.set("randomNumber", c.hex(8));
    d.set("psamNo", c.hex(8));
    d.set("terminalNo", c.hex(4));
    d.set("iccNo", c.hex(4));
    const int l2 = c.byte(), l3 = c.byte();
    setTrackLength(d, 2, std::to_string(l2));
    setTrackLength(d, 3, std::to_string(l3));
    d.set("encTrack1", "");
    // Both fields are read even when a length is zero, since the service code and PAN behind them
    // sit at fixed distances. An unused track is blanked only afterwards.
    const std::string track2 = c.hex(24), track3 = c.hex(56);
    d.set("encTrack2", l2 == 0 ? std::string() : track2);
    d.set("encTrack3", l3 == 0 ? std::string() : track3);
    d.set("serviceCode", c.serviceFirst3());
    d.set("PAN", c.digits(n));
    return d;
}

// The fields of the decrypted 0x60 block after its two header bytes, chosen by the flag bytes.
Layout decode60Fields(fnd::ByteView block, uint8_t f1, uint8_t f2, fnd::Dictionary d) {
    Cursor c(block);
    const uint8_t h0 = c.byte(), h1 = c.byte();
    auto flag = [](uint8_t byte, int bit) { return (byte & (1u << bit)) != 0; };
    // Stays -1, and is reported so, when the block has neither a masked PAN nor a PAN; the count
    // of a PAN replaces that of a masked PAN.
    int panLength = -1;

    std::string maskedPan, expiry, name, serviceCode, ksn;
    if (flag(f1, 6)) maskedPan = c.masked60(panLength);
    if (flag(f1, 5)) expiry = c.hex(2);
    if (flag(f1, 4)) name = c.chars(26);
    if (flag(f1, 3)) serviceCode = c.hex(2);
    // Without bit 7 the KSN digit count sits two places before its own byte; the digits follow that byte.
    const size_t countAt = c.position();
    // This byte is read even when the KSN flag is clear, so it takes its place in the block either
    // way.
    const uint8_t ownCount = c.byte();
    if (flag(f1, 2)) {
        const int k = flag(f1, 7) ? ownCount : (countAt >= 2 ? c.byteAt(countAt - 2) : 0);
        // An odd count rounds up to whole bytes and is then cut: 15 digits take 8 bytes, and the
        // sixteenth digit is dropped. The min() keeps a failed, empty read from being padded.
        ksn = c.hex(size_t(k + 1) / 2);
        ksn.resize(std::min(ksn.size(), size_t(k)));
    }
    d.set("maskedPAN", maskedPan);
    d.set("expiryDate", expiry);
    setNames(d, name);
    d.set("serviceCode", serviceCode);
    d.set("ksn", ksn);

    // An absent track consumes nothing and reports length "0" with empty data. For a present one,
    // the flags and header fix the number of bytes read, not the length byte in front of it.
    auto track = [&](int number, bool present, size_t bytes) {
        std::string length = "0", data;
        if (present) {
            length = c.dec();
            data = c.hex(bytes);
        }
        setTrackLength(d, number, length);
        d.set("encTrack" + std::to_string(number), data);
    };
    const bool track2Present = flag(f1, 0);
    // True when the header bits themselves read 1, 0, 1: 0xA5 selects 48 bytes, 0x85 selects 40.
    const bool longTrack2 = (~h0 & 0xE0) == 0x40;  // bits 7, 6, 5 inverted read "010"
    track(1, flag(f1, 1), 80);
    track(2, track2Present, longTrack2 ? 48 : 40);
    track(3, flag(f2, 7), 112);
    d.set("trackEncoding", track2Present ? (h1 & 0x10 ? "BCD" : "ASCII") : "");

    if (flag(f2, 6)) {
        panLength = c.byte();
        d.set("PAN", c.digits(panLength));
    }
    if (flag(f2, 5)) d.set("FSAN", c.masked64());
    if (flag(f2, 4)) d.set("SSAN", c.masked64());
    if (flag(f2, 3)) {
        const uint8_t m = c.byte();
        d.set("randomNumber", c.hex(m));
        c.skip(1);
    }
    d.set("PANLength", panLength);
    if (!c.ok()) return std::nullopt;
    return d;
}

// A decrypted block whose last byte is the CRC-8 of the bytes before it.
bool innerCrcValid(fnd::ByteView block) {
    // The block must not be empty, or size() - 1 wraps and back() has nothing to return; both
    // callers test for that first.
    return GA_DataConversions::isChecksumValid_Crc8(block.first(block.size() - 1), block.back());
}

Layout decode60(Cursor& c, fnd::ByteView packet, fnd::Dictionary d) {
    // This routine only peeks at absolute positions, counted from the format byte, and the cursor
    // does not move. The encrypted fields get a cursor of their own.
    const uint8_t mode = c.byteAt(1);
    d.set("productType", mode <= 2 ? std::to_string(mode) : std::string());
    // Only mode 0 has its outer length and CRC checked here; the other modes go straight to
    // decryption and the inner CRC.
    if (mode == 0) {
        // The length is big-endian: 01 20 is 288, which puts the CRC at offset 295.
        const size_t length = size_t(c.byteAt(3)) << 8 | c.byteAt(4);
        const uint8_t crc = c.byteAt(7 + length);
        if (!c.ok()) return std::nullopt;
        if (!GA_DataConversions::isChecksumValid_Crc8(packet.first(7 + length), crc)) {
            fnd::Log::error(kLogTag, "DecodeCardFormatLog_60_Err2");
            return errorResult(kCrcError);
        }
    }
    const uint8_t f1 = c.byteAt(5), f2 = c.byteAt(6);
    // Seven header bytes and one closing byte are the minimum; a shorter packet would make size()
    // - 8 wrap.
    if (!c.ok() || packet.size() < 8) return std::nullopt;
    WipedBytes block{GA_TrackDataPackets::getTempData2(packet.subspan(7, packet.size() - 8))};
    if (block.bytes.empty()) return std::nullopt;
    if (!innerCrcValid(block.bytes)) {
        fnd::Log::error(kLogTag, "DecodeCardFormatLog_60_CrcErr1");
        return errorResult(kCrcError);
    }
    return decode60Fields(block.bytes, f1, f2, std::move(d));
}

Layout decode61(Cursor& c, fnd::ByteView packet, fnd::Dictionary d, int clientCode) {
    const size_t length = c.byteAt(1);
    // Client 0 uses a fixed area of 143 bytes, so its CRC is at offset 145 however short the data
    // is. For other clients the CRC directly follows the data.
    const size_t area = clientCode == 0 ? 143 : length;
    // Can only happen for client 0, for instance with a length of 150.
    if (length > area) return std::nullopt;
    const uint8_t crc = c.byteAt(2 + area);
    if (!c.ok()) return std::nullopt;
    if (!GA_DataConversions::isChecksumValid_Crc8(packet.first(2 + area), crc)) {
        fnd::Log::error(kLogTag, "DecodeCardFormatLog_CrcErr");
        return errorResult(kCrcError);
    }
    // Empty defaults come first, so these keys exist even when the message has no matching
    // element.
    d.set("expiryDate", "");
    d.set("maskedPAN", "");
    setNames(d, "");
    d.set("ksn", "");
    for (int track = 1; track <= 3; ++track) setTrackLength(d, track, "0");
    d.set("encTracks", "");
    // Takes only the stated length, which leaves out the padding of a fixed area although the CRC
    // covers it.
    WipedText tlv{fnd::toHex(packet.subspan(2, length))};
    // These two clients receive the undecoded data as hexadecimal text; for the others the
    // elements are looked up below.
    if (clientCode == 0 || clientCode == 13) {
        d.set("finalMessage", tlv.text);
        return d;
    }
    const fnd::Dictionary decoded = GA_DataConversions::decodeTlv(tlv.text);
    if (const fnd::Value* message = decoded.find("finalMessage")) d.set("finalMessage", *message);
    const fnd::Value* maskedPan = decoded.find("maskedPAN");
    if (maskedPan && !maskedPan->stringValue().empty())
        d.set("maskedPAN", GA_DataConversions::hexStringToAscii(maskedPan->stringValue()));
    d.set("serviceCode", "");
    // The service code is passed on only if the message also has a masked PAN element, even an
    // empty one.
    if (const fnd::Value* code = decoded.find("serviceCode"); code && maskedPan) d.set("serviceCode", *code);
    return d;
}

// The value of a kind-0 record of a 0x65 block under its key; false when the value does not fit its rule.
bool enterRecord(fnd::Dictionary& d, uint8_t tag, const std::string& value) {
    switch (tag) {
        case 0x01: {
            // A value too short to hold its count is ignored and its key stays unset; the packet
            // is still accepted.
            if (value.size() < 2) return true;
            const int n = int(GA_DataConversions::hexStringToInt(value.substr(0, 2)));
            const std::string rest = value.substr(2);
            if (rest.size() < 10) {
                d.set("maskedPAN", rest);
            } else {
                // The count is hexadecimal, so "10" means 16: "104111111234" becomes "411111", six
                // "X" and "1234". A count below 10 would be negative and turn into a huge size,
                // hence the max().
                d.set("maskedPAN", rest.substr(0, 6) + std::string(size_t(std::max(0, n - 10)), 'X') + rest.substr(6, 4));
            }
            return true;
        }
        case 0x02: {
            if (value.size() < 2) return true;
            const size_t n = GA_DataConversions::hexStringToInt(value.substr(0, 2));
            const std::string rest = value.substr(2);
            // Cuts off padding digits: count "0F" keeps 15 of 16 digits. A value shorter than its
            // count is kept whole.
            d.set("PAN", rest.size() >= n ? rest.substr(0, n) : rest);
            return true;
        }
        case 0x03: d.set("FSAN", value); return true;
        case 0x04: d.set("SSAN", value); return true;
        case 0x05:
            if (value.size() < 4) return false;
            // Swaps the first two bytes, so "2712" becomes "1227"; further digits are ignored.
            d.set("expiryDate", value.substr(2, 2) + value.substr(0, 2));
            return true;
        case 0x06: setNames(d, value); return true;
        case 0x07: d.set("serviceCode", value); return true;
        case 0x08: d.set("ksn", value); return true;
        case 0x09: d.set("encTrack1", value); return true;
        case 0x0A: d.set("encTrack2", value); return true;
        case 0x0B: d.set("encTrack3", value); return true;
        // An unknown tag is passed over, so an additional record does not reject the card.
        default: return true;
    }
}

// Read from the settings for each operation and not cached here; callers keep the result in a
// WipedBytes.
fnd::Bytes transportKey() {
    return fnd::Settings::current().hexBytes(kSetting_TransportKey).value_or(fnd::Bytes{});
}

}  // namespace

std::optional<fnd::Dictionary> GA_TrackDataPackets::decodeTrackDataPacketFormat(fnd::ByteView packet, int clientCode) {
    if (packet.empty()) return errorResult(kLengthError2);
    const uint8_t format = packet[0];
    // Handled apart, since this format does its own checks and reports its own errors.
    if (format == 0x65) return decodeTrackDataPacketFormat_0x65(packet);
    fnd::Dictionary d;
    // Format 0x16 is reported by its decimal value, the others by their hexadecimal digits, such
    // as "36" for 0x36.
    d.set("formatID", format == 0x16 ? std::string("22") : fnd::toHex(packet.first(1)));
    Cursor c(packet, 1);
    Layout result;
    switch (format) {
        case 0x02: result = decodeBitmap(c, std::move(d), false); break;
        case 0x54: result = decodeBitmap(c, std::move(d), true); break;
        case 0x16: result = decode16(c, std::move(d)); break;
        case 0x36: result = decode36(c, std::move(d)); break;
        case 0x1C: result = decode1C(c, std::move(d)); break;
        case 0x46: result = decode46(c, std::move(d)); break;
        case 0x55: result = decode55(c, std::move(d)); break;
        case 0x64: result = decode64(c, std::move(d)); break;
        case 0x60: result = decode60(c, packet, std::move(d)); break;
        case 0x61: result = decode61(c, packet, std::move(d), clientCode); break;
        default:
            fnd::Log::error(kLogTag, "Card format is not support, please update API.");
            return std::nullopt;
    }
    // Drops every field of a layout that ran past the end. A CRC error passes through unchanged,
    // because the routines that return one have already confirmed that the cursor is still good.
    if (!result || !c.ok()) return errorResult(kLengthError2);
    return result;
}

fnd::Dictionary GA_TrackDataPackets::decodeTrackDataPacketFormat_0x65(fnd::ByteView packet) {
    Cursor c(packet);
    const uint8_t kind = c.byteAt(1);
    const size_t length = size_t(c.byteAt(5)) << 8 | c.byteAt(6);
    // The CRC follows the stated length, so bytes after it are not looked at.
    const uint8_t crc = c.byteAt(7 + length);
    if (!c.ok()) return errorResult(kLengthError1);
    if (!GA_DataConversions::isChecksumValid_Crc8(packet.first(7 + length), crc)) {
        fnd::Log::error(kLogTag, "DecodeCardFormatLog_65_Err2");
        return errorResult(kCrcError);
    }
    // Only the stated length is decrypted. An empty result counts as a length error and must be
    // caught before the inner CRC is tested.
    WipedBytes block{getTempData2(packet.subspan(7, length))};
    if (block.bytes.empty()) return errorResult(kLengthError1);
    if (!innerCrcValid(block.bytes)) {
        fnd::Log::error(kLogTag, "DecodeCardFormatLog_65_CrcErr1");
        return errorResult(kCrcError);
    }
    // Any kind but 0 goes to the general TLV decoder; kind 0 uses the one-byte tag and length
    // records below.
    if (kind != 0) {
        WipedText tlv{fnd::toHex(block.bytes)};
        fnd::Dictionary d = GA_DataConversions::decodeTlv(tlv.text);
        d.set("formatID", "65");
        return d;
    }
    fnd::Dictionary d;
    d.set("formatID", "65");
    for (const auto& [tag, value] : decodeTlv_FID65_PadSwiper(block.bytes)) {
        // Records are keyed by the tag's hexadecimal text, so it is turned back into a byte for
        // the switch.
        const auto tagByte = fnd::fromHex(tag);
        if (!tagByte || tagByte->size() != 1) continue;
        // One record that breaks its rule discards the fields already entered.
        if (!enterRecord(d, (*tagByte)[0], value.stringValue())) return errorResult(kLengthError1);
    }
    return d;
}

fnd::Dictionary GA_TrackDataPackets::decodeTlv_FID65_PadSwiper(fnd::ByteView block) {
    fnd::Dictionary records;
    size_t at = 0;
    // A record needs two header bytes, so the single CRC byte closing a block is left over: 07 02
    // 02 01 C5 gives "07" with "0201" and stops at C5.
    while (block.size() - at >= 2) {
        const uint8_t tag = block[at], length = block[at + 1];
        at += 2;
        // An overlong length ends the walk, but the records found before it are returned.
        if (block.size() - at < length) {
            fnd::Log::error(kLogTag, fnd::format("GALog_65_1: %d_%d", {int(at), int(length)}));
            break;
        }
        records.set(fnd::toHex(fnd::ByteView(&tag, 1)), fnd::toHex(block.subspan(at, length)));
        at += length;
    }
    return records;
}

fnd::Bytes GA_TrackDataPackets::getTempData1(std::string_view hexText) {
    WipedBytes data{GA_DataConversions::hexStringToBytes(hexText)};
    return getTempData2(data.bytes);
}

fnd::Bytes GA_TrackDataPackets::getTempData2(fnd::ByteView data) {
    // The key copy is wiped on return. The decrypted result belongs to the caller, who has to wipe
    // it.
    WipedBytes key{transportKey()};
    return GA_TripleDES_SC::decrypt_CBC(data, key.bytes);
}

fnd::Bytes GA_TrackDataPackets::getTempData3(fnd::ByteView data) {
    // The encrypting counterpart of getTempData2(), using the same key setting.
    WipedBytes key{transportKey()};
    return GA_TripleDES_SC::encrypt_CBC(data, key.bytes);
}

void GA_TrackDataPackets::removeNameAndTrackLengths(fnd::Dictionary& card) {
    static constexpr std::string_view kDropped[] = {"cardholdername", "track1length", "track2length", "track3length"};
    // Walks the key list instead of the dictionary, because entries are removed on the way.
    // Ignoring case lets four names cover both spellings that the decoders write.
    for (const std::string& key : card.keys()) {
        for (std::string_view dropped : kDropped)
            if (fnd::text::equalsIgnoringCase(key, dropped)) card.remove(key);
    }
}

}  // namespace zenta
