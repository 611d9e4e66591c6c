/*
 * Builds reader packets byte by byte, passes them to the track data decoder and compares the
 * returned dictionary as a whole with the expected one. Plain layouts come from one shared table,
 * which is decoded both complete and cut short. The 0x60 and 0x65 formats wrap an encrypted block
 * with its own CRC, so helpers encrypt that block under a test key, and the fixture puts the same
 * key into the shared settings before each test. Failures are checked by their error dictionary
 * and, where a message is expected, by the captured log.
 */
#include "reader/zenta/engine/GA_TrackDataPackets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "reader/zenta/engine/GA_Checksums.h"

namespace zenta {
namespace {

using fnd::Bytes;
using fnd::Dictionary;

// Thirty-two hex digits, so 16 key bytes. The same text goes into the transport key setting and,
// through fromHex, into the encryption here; both sides must use it or the decoder cannot open the
// blocks.
constexpr char kTestKey[] = "A1B2C3D4E5F60718293A4B5C6D7E8F90";

// Packet bytes written field by field.
struct Packet {
    Bytes b;
    // Returning the packet itself lets a whole layout be written as one chain. A chain started
    // from a temporary Packet must end by copying out b, because the temporary is gone after the
    // full expression.
    Packet& u8(int v) {
        // Keeps the low eight bits, so callers can pass plain ints, characters and split length
        // bytes without casting.
        b.push_back(uint8_t(v));
        return *this;
    }
    Packet& bytes(std::initializer_list<int> values) {
        for (int v : values) u8(v);
        return *this;
    }
    // n bytes counting up from `first`.
    Packet& seq(size_t n, int first) {
        for (size_t i = 0; i < n; ++i) u8(first + int(i));
        return *this;
    }
    // A text padded with spaces to `width` characters.
    Packet& text(std::string_view t, size_t width) {
        // Text longer than the width is cut, since exactly width characters are written either
        // way.
        for (size_t i = 0; i < width; ++i) u8(i < t.size() ? t[i] : ' ');
        return *this;
    }
    Packet& append(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // Covers the bytes written so far, so it has to be the last call in a chain; anything appended
    // later would be outside the checksum.
    Packet& crc() { return u8(GA_getCRC8_CCITT(b)); }
};

// Uses the same seq as the packets, so an expected hex value needs just the count and first byte
// given to the packet.
std::string seqHex(size_t n, int first) { return fnd::toHex(Packet().seq(n, first).b); }
// The text must not be longer than the width: the subtraction is unsigned and would wrap to a huge
// count.
std::string padded(std::string_view t, size_t width) { return std::string(t) + std::string(width - t.size(), ' '); }

// The inner block as a reader builds it: the fields, zero padding, and the CRC-8 of everything before it as
// the last byte, encrypted with 3DES-CBC under the test key and a zero IV.
Bytes encryptedBlock(Bytes fields) {
    while ((fields.size() + 1) % 8 != 0) fields.push_back(0);
    // The padding stops one byte short of a multiple of eight to leave room for this CRC. Three
    // field bytes get four zeros and the CRC as the eighth byte; eight field bytes grow to
    // sixteen.
    fields.push_back(GA_getCRC8_CCITT(fields));
    return fnd::crypto::tdesEncrypt(fnd::fromHex(kTestKey).value(), fields, fnd::crypto::CipherMode::CBC).value();
}

// A 0x60 packet: mode 0 closes it with the outer CRC, other modes with an unchecked byte.
Bytes packet60(int mode, int f1, int f2, const Bytes& fields) {
    const Bytes block = encryptedBlock(fields);
    Packet p;
    // The block length is big-endian in bytes 3 and 4, the two flag bytes follow, and the block
    // starts at offset 7. Tests that damage the cipher text by index depend on that offset.
    p.bytes({0x60, mode, 0x00, int(block.size() >> 8), int(block.size() & 0xFF), f1, f2}).append(block);
    if (mode == 0) return p.crc().b;
    return p.u8(0x5A).b;
}

// A 0x65 packet: the kind is byte 1, the big-endian block length is in bytes 5 and 6, and the
// block starts at offset 7. The outer CRC closes it for any kind, unlike packet60, where it
// depends on the mode.
Bytes packet65(int kind, const Bytes& fields) {
    const Bytes block = encryptedBlock(fields);
    return Packet()
        .bytes({0x65, kind, 0x00, 0x00, 0x00, int(block.size() >> 8), int(block.size() & 0xFF)})
        .append(block)
        .crc()
        .b;
}

// A failed decode is expected to hold this single key, so comparing with it also proves that no
// partly decoded field was returned.
Dictionary error(const char* text) { return Dictionary{{"Error", text}}; }

// Equal dictionaries, shown as text when they differ.
::testing::AssertionResult same(const Dictionary& actual, const Dictionary& expected) {
    // Comparing complete dictionaries makes a missing or an extra key a failure, not just a wrong
    // value.
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got      " << fnd::Value(actual).description() << "\nexpected "
                                         << fnd::Value(expected).description();
}

// Fixture for the decoder tests: it installs the transport key, holds a log capture, and offers a
// decode call for packets that must give a dictionary, be it fields or an error.
class GA_TrackDataPacketsTest : public ::testing::Test {
protected:
    // The settings object is shared between tests and one of them replaces the key, so it is set
    // again before each test.
    void SetUp() override { fnd::Settings::current().set(kSetting_TransportKey, kTestKey); }
    // Lives as long as the test does. Tests that check for a message declare a LogCapture of their
    // own.
    fnd::LogCapture quiet_;

    // Goes through the dispatch on the first packet byte, with client code 0 unless a test names
    // another. A format that yields no value at all has to be tested without this helper.
    static Dictionary decode(const Bytes& packet, int clientCode = 0) {
        auto d = GA_TrackDataPackets::decodeTrackDataPacketFormat(packet, clientCode);
        EXPECT_TRUE(d.has_value());
        // The empty fallback lets the caller's comparison fail with a readable difference instead
        // of reading a value that is not there.
        return d.value_or(Dictionary{});
    }
};

// --- Fixed layouts -----------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    Bytes packet;
    // Lists the complete result, including keys that stay empty. Tables whose cases all end in the
    // same error leave it empty and compare with that error instead.
    Dictionary expected;
};

// Two tests share these cases: one decodes them whole, the other cuts them at each length. A
// packet added here must therefore end with the last byte its format needs, because a spare byte
// at the end would let a shortened packet still decode.
std::vector<LayoutCase> fixedLayouts() {
    std::vector<LayoutCase> cases;
    // Byte 2 is the bitmap, with all fields selected. The PAN count 0x10 means 16 digits; the five
    // bytes after it hold the first six and last four, so 16 - 10 = 6 X characters go between
    // them. The name keeps its padding and is reported under two spellings of the key.
    cases.push_back({"0x02 every field",
                     Packet()
                         .bytes({0x02, 0x77, 0xFF})
                         .bytes({0x10, 0x41, 0x23, 0x45, 0x67, 0x89})
                         .bytes({0x25, 0x12})
                         .text("SMITH/JOHN", 26)
                         .seq(10, 0x10)
                         .seq(8, 0x20)
                         .seq(64, 0x30)
                         .seq(24, 0x80)
                         .seq(56, 0xA0)
                         .b,
                     {{"formatID", "02"},
                      {"maskedPAN", "412345XXXXXX6789"},
                      {"expiryDate", "2512"},
                      {"cardholderName", padded("SMITH/JOHN", 26)},
                      {"cardHolderName", padded("SMITH/JOHN", 26)},
                      {"ksn", seqHex(10, 0x10)},
                      {"timeStamp", seqHex(8, 0x20)},
                      {"encTrack1", seqHex(64, 0x30)},
                      {"encTrack2", seqHex(24, 0x80)},
                      {"encTrack3", seqHex(56, 0xA0)}}});
    // Fields that are not selected still appear as empty strings, so the result has the same keys
    // as the full packet above.
    cases.push_back({"0x02 empty bitmap reads nothing after byte 2",
                     Packet().bytes({0x02, 0x00, 0x00}).b,
                     {{"formatID", "02"},
                      {"maskedPAN", ""},
                      {"expiryDate", ""},
                      {"cardholderName", ""},
                      {"cardHolderName", ""},
                      {"ksn", ""},
                      {"timeStamp", ""},
                      {"encTrack1", ""},
                      {"encTrack2", ""},
                      {"encTrack3", ""}}});
    // Bitmap 0x8A has bits 7, 3 and 1 set, which select the masked PAN, the service code and track
    // 2, in packet order. A PAN count of 10 equals the digits sent, so no X is added. Service code
    // bytes 02 01 give 201: the first of the four digits is dropped.
    cases.push_back({"0x54 service code in place of the time stamp",
                     Packet()
                         .bytes({0x54, 0x00, 0x8A})
                         .bytes({0x0A, 0x47, 0x61, 0x73, 0x00, 0x10})
                         .bytes({0x02, 0x01})
                         .seq(24, 0x01)
                         .b,
                     {{"formatID", "54"},
                      {"maskedPAN", "4761730010"},
                      {"expiryDate", ""},
                      {"cardholderName", ""},
                      {"cardHolderName", ""},
                      {"ksn", ""},
                      {"serviceCode", "201"},
                      {"encTrack1", ""},
                      {"encTrack2", seqHex(24, 0x01)},
                      {"encTrack3", ""}}});
    // Here the PAN has two bytes on each side of the gap, so a count of 16 leaves 16 - 8 = 8 X
    // characters. The partial track is reported whole as well as being the source of the name, and
    // the encrypted tracks come back as one undivided value.
    cases.push_back({"0x16 reports format 22, a 4+4 mask and the name before the caret",
                     Packet()
                         .bytes({0x16, 0x10, 0x41, 0x23, 0x67, 0x89})
                         .bytes({0x25, 0x12})
                         .text("DOE/JANE ^2512101000000000", 26)
                         .seq(10, 0x50)
                         .seq(64, 0x60)
                         .b,
                     {{"formatID", "22"},
                      {"maskedPAN", "4123XXXXXXXX6789"},
                      {"expiryDate", "2512"},
                      {"partialTrack", "DOE/JANE ^2512101000000000"},
                      {"cardholderName", "DOE/JANE"},
                      {"cardHolderName", "DOE/JANE"},
                      {"ksn", seqHex(10, 0x50)},
                      {"encTracks", seqHex(64, 0x60)}}});
    // The name ends one character before the caret, whatever that character is: "X^" gives an
    // empty name, just as "DOE/JANE ^" above loses its space. A PAN count of 8 equals the eight
    // digits sent, which leaves no gap to fill.
    cases.push_back({"0x16 with a count of 8 masks nothing",
                     Packet()
                         .bytes({0x16, 0x08, 0x41, 0x23, 0x67, 0x89})
                         .bytes({0x25, 0x12})
                         .text("X^", 26)
                         .seq(10, 0x50)
                         .seq(64, 0x60)
                         .b,
                     {{"formatID", "22"},
                      {"maskedPAN", "41236789"},
                      {"expiryDate", "2512"},
                      {"partialTrack", padded("X^", 26)},
                      {"cardholderName", ""},
                      {"cardHolderName", ""},
                      {"ksn", seqHex(10, 0x50)},
                      {"encTracks", seqHex(64, 0x60)}}});
    // With no caret to end the name, all 26 characters are used. The two length bytes are reported
    // as hex text, 4F and 28, while track 3 has no length byte in this packet and is reported as
    // 0.
    cases.push_back({"0x36 without a caret names the whole partial track",
                     Packet()
                         .bytes({0x36, 0x0A, 0x47, 0x61, 0x73, 0x00, 0x10})
                         .bytes({0x30, 0x01})
                         .text("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26)
                         .seq(10, 0x01)
                         .bytes({0x4F, 0x28})
                         .seq(120, 0x00)
                         .b,
                     {{"formatID", "36"},
                      {"maskedPAN", "4761730010"},
                      {"expiryDate", "3001"},
                      {"partialTrack", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                      {"cardholderName", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                      {"cardHolderName", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                      {"ksn", seqHex(10, 0x01)},
                      {"track1length", "4F"},
                      {"track1Length", "4F"},
                      {"track2length", "28"},
                      {"track2Length", "28"},
                      {"track3length", "0"},
                      {"track3Length", "0"},
                      {"encTracks", seqHex(120, 0x00)}}});
    // The count 0x13 is 19 digits, so 19 - 10 = 9 X characters. Unlike 0x16 and 0x36, the caret
    // does not end the name here. The 18 bytes at the end must be present for the length to be
    // right, yet encTracks stays empty.
    cases.push_back({"0x1C keeps the name whole and reports no tracks",
                     Packet()
                         .bytes({0x1C, 0x00, 0x00})
                         .bytes({0x13, 0x62, 0x12, 0x34, 0x56, 0x78})
                         .bytes({0x27, 0x06})
                         .text("MUELLER/HANS^", 26)
                         .seq(10, 0x11)
                         .bytes({0x00, 0x00, 0x4C, 0x25})
                         .seq(18, 0x70)
                         .b,
                     {{"formatID", "1C"},
                      {"maskedPAN", "621234XXXXXXXXX5678"},
                      {"expiryDate", "2706"},
                      {"cardholderName", padded("MUELLER/HANS^", 26)},
                      {"cardHolderName", padded("MUELLER/HANS^", 26)},
                      {"ksn", seqHex(10, 0x11)},
                      {"track1length", "4C"},
                      {"track1Length", "4C"},
                      {"track2length", "25"},
                      {"track2Length", "25"},
                      {"track3length", "0"},
                      {"track3Length", "0"},
                      {"encTracks", ""}}});
    // Both track fields have a fixed size, 40 and 108 bytes, whatever the two lengths say. The
    // random number and service code behind them therefore stay at the same offsets in both cases.
    auto packet46 = [](int l2, int l3) {
        return Packet()
            .bytes({0x46, 0x10})
            .bytes({0x62, 0x25, 0x88, 0x01, 0x23, 0x45, 0x67, 0x89, 0xFF, 0xFF})
            .bytes({0x28, 0x11})
            .seq(10, 0x21)
            .bytes({l2, l3})
            .seq(40, 'a')
            .seq(108, '!')
            .seq(8, 0x91)
            .bytes({0x01, 0x20})
            .b;
    };
    // What both 0x46 cases have in common. The ten PAN bytes hold 20 digits, of which the count
    // 0x10 keeps 16 and so drops the FF filler. Service code bytes 01 20 give 012, the first three
    // digits, where 0x54 takes the last three.
    Dictionary base46{{"formatID", "46"},
                      {"PANLength", 16},
                      {"maskedPAN", "6225880123456789"},
                      {"expiryDate", "2811"},
                      {"ksn", seqHex(10, 0x21)},
                      {"track1Length", "0"},
                      {"randomNumber", seqHex(8, 0x91)},
                      {"serviceCode", "012"},
                      {"cardholderName", ""},
                      {"cardHolderName", ""}};
    Dictionary odd46 = base46;
    // The reported length stays 5 although more text is taken: E rounds 5 up to 6, and two more
    // make the eight characters a to h. The result has no encTrack3 key at all when that length is
    // 0.
    odd46.set("track2Length", "5");
    odd46.set("track3Length", "0");
    odd46.set("encTrack2", "abcdefgh");  // E(5) + 2 characters
    cases.push_back({"0x46 track 2 only", packet46(5, 0), odd46});
    Dictionary even46 = base46;
    // An even length is not rounded, so 8 + 4 = 12 characters are taken from the start of the
    // 108-byte field. They are reported as text, not as hex.
    even46.set("track2Length", "0");
    even46.set("track3Length", "8");
    even46.set("encTrack3", fnd::textOf(Packet().seq(12, '!').b));  // E(8) + 4 characters
    cases.push_back({"0x46 track 3 only", packet46(0, 8), even46});
    // The count 0x13 keeps 19 of the 20 PAN digits, which drops the closing F. Track lengths are
    // reported in decimal, 37 and 104, where 0x36 and 0x1C report hex. The 37 of track 2 goes with
    // a 40-byte field, and all 40 bytes are returned.
    cases.push_back({"0x55",
                     Packet()
                         .bytes({0x55, 0x13})
                         .bytes({0x62, 0x25, 0x88, 0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x2F})
                         .bytes({0x26, 0x03})
                         .seq(16, 0x40)
                         .seq(16, 0x50)
                         .bytes({37, 104})
                         .seq(40, 0x60)
                         .seq(104, 0x10)
                         .bytes({0x20, 0x10})
                         .b,
                     {{"formatID", "55"},
                      {"PANLength", 19},
                      {"PAN", "6225880123456789012"},
                      {"expiryDate", "2603"},
                      {"encWorkingKey", seqHex(16, 0x40)},
                      {"ksn", seqHex(16, 0x50)},
                      {"track1length", "0"},
                      {"track1Length", "0"},
                      {"track2length", "37"},
                      {"track2Length", "37"},
                      {"track3length", "104"},
                      {"track3Length", "104"},
                      {"encTrack1", ""},
                      {"encTrack2", seqHex(40, 0x60)},
                      {"encTrack3", seqHex(104, 0x10)},
                      {"serviceCode", "201"}}});
    // The 24 bytes of track 2 are in the packet even though its length is 0; they have to be
    // skipped for track 3 to start in the right place. The PAN appears twice: masked from the five
    // bytes at the front, and in full from the ten bytes at the end, where the count 0x10 cuts off
    // the FF filler.
    cases.push_back({"0x64 with track-2 length 0 reports no track 2",
                     Packet()
                         .bytes({0x64, 0x10, 0x62, 0x28, 0x48, 0x12, 0x34})
                         .bytes({0x29, 0x12})
                         .seq(8, 0x01)
                         .seq(8, 0x11)
                         .seq(4, 0x21)
                         .seq(4, 0x31)
                         .bytes({0, 104})
                         .seq(24, 0x41)
                         .seq(56, 0x61)
                         .bytes({0x12, 0x00})
                         .bytes({0x62, 0x28, 0x48, 0x00, 0x00, 0x00, 0x12, 0x34, 0xFF, 0xFF})
                         .b,
                     {{"formatID", "64"},
                      {"maskedPAN", "622848XXXXXX1234"},
                      {"PANLength", 16},
                      {"expiryDate", "2912"},
                      {"randomNumber", seqHex(8, 0x01)},
                      {"psamNo", seqHex(8, 0x11)},
                      {"terminalNo", seqHex(4, 0x21)},
                      {"iccNo", seqHex(4, 0x31)},
                      {"track2length", "0"},
                      {"track2Length", "0"},
                      {"track3length", "104"},
                      {"track3Length", "104"},
                      {"encTrack1", ""},
                      {"encTrack2", ""},
                      {"encTrack3", seqHex(56, 0x61)},
                      {"serviceCode", "120"},
                      {"PAN", "6228480000001234"}}});
    return cases;
}

TEST_F(GA_TrackDataPacketsTest, FixedLayoutsGiveTheirWholeDictionary) {
    // The case name is added to the failure text, as the loop carries on after a mismatch and
    // several cases may fail in one run.
    for (const auto& c : fixedLayouts()) EXPECT_TRUE(same(decode(c.packet), c.expected)) << c.name;
}

TEST_F(GA_TrackDataPacketsTest, EveryShortenedPacketIsALengthError) {
    for (const auto& c : fixedLayouts()) {
        if (c.packet.size() == 3) continue;  // the empty bitmap needs no more than its three bytes
        // Starting at 1 keeps the format byte, so each cut packet still reaches its own layout and
        // fails on length rather than as an unknown format. The packet with no bytes is checked
        // after the loop. ASSERT ends the test at the first wrong cut.
        for (size_t n = 1; n < c.packet.size(); ++n)
            ASSERT_TRUE(same(decode(Bytes(c.packet.begin(), c.packet.begin() + std::ptrdiff_t(n))),
                      error("CardDataLengthNotMatch 2")))
                << c.name << " cut to " << n;
    }
    EXPECT_TRUE(same(decode({}), error("CardDataLengthNotMatch 2")));
}

TEST_F(GA_TrackDataPacketsTest, FieldsThatDoNotFitAreLengthErrors) {
    // These packets are long enough for their layouts; a value inside them is what does not fit.
    // In 0x46, track 2 length 39 needs 40 + 2 = 42 of 40 characters, and track 3 length 105 needs
    // 106 + 4 = 110 of 108. Ten PAN bytes hold at most 20 digits, so a count of 21 fails. A caret
    // in first place leaves no character before it to drop.
    const LayoutCase cases[] = {
        {"0x46 track 2 longer than its field",
         Packet().bytes({0x46, 0x10}).seq(22, 0).bytes({39, 0}).seq(158, 0).b, {}},
        {"0x46 track 3 longer than its field",
         Packet().bytes({0x46, 0x10}).seq(22, 0).bytes({0, 105}).seq(158, 0).b, {}},
        {"0x55 PAN count above 20", Packet().bytes({0x55, 21}).seq(192, 0).b, {}},
        {"0x64 PAN count above 20", Packet().bytes({0x64, 21}).seq(126, 0).b, {}},
        {"0x36 caret first", Packet().bytes({0x36, 0x10}).seq(7, 0).text("^SMITH", 26).seq(132, 0).b, {}},
    };
    for (const auto& c : cases) EXPECT_TRUE(same(decode(c.packet), error("CardDataLengthNotMatch 2"))) << c.name;
}

TEST_F(GA_TrackDataPacketsTest, UnknownFormatGivesNothingAndIsLogged) {
    fnd::LogCapture log;
    // Calls the decoder directly because an unknown first byte gives no value at all, which
    // decode() would count as a failure. This differs from a bad length, which does give a
    // dictionary with an error in it.
    EXPECT_FALSE(GA_TrackDataPackets::decodeTrackDataPacketFormat(Packet().bytes({0x03, 1, 2, 3}).b, 0).has_value());
    EXPECT_TRUE(log.contains("Card format is not support, please update API."));
}

// --- Format 0x60 ------------------------------------------------------------------------------------

Dictionary empty60(const char* productType) {
    // The 0x60 result when no flag selects a field. PANLength is -1 until a masked or full PAN
    // supplies a count. PAN, FSAN, SSAN and randomNumber are not listed because those keys exist
    // only when their field is read.
    Dictionary d{{"formatID", "60"},   {"productType", productType}, {"maskedPAN", ""},     {"expiryDate", ""},
                 {"cardholderName", ""}, {"cardHolderName", ""},      {"serviceCode", ""},   {"ksn", ""},
                 {"trackEncoding", ""}, {"PANLength", -1}};
    for (const char* k : {"track1length", "track1Length", "track2length", "track2Length", "track3length",
                          "track3Length"})
        d.set(k, "0");
    for (const char* k : {"encTrack1", "encTrack2", "encTrack3"}) d.set(k, "");
    return d;
}

TEST_F(GA_TrackDataPacketsTest, Format60DecodesTheFieldsItsFlagsSelect) {
    // The plain fields in the order the decoder reads them. They add up to 321 bytes, which
    // padding and CRC bring to 328, or 0x0148, so this case also needs the high byte of the block
    // length.
    const Bytes everything = Packet()
                                 .bytes({0xA0, 0x10})                    // 48-byte track 2, BCD
                                 .bytes({0x10, 0x62, 0x12, 0xFF, 0x34, 0x56})  // masked PAN, third byte FF
                                 .bytes({0x27, 0x09})
                                 .text("LEE/ANN", 26)
                                 .bytes({0x02, 0x01})
                                 .u8(19)
                                 .bytes({0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xE0, 0x00, 0x01})
                                 .u8(76).seq(80, 0x00)
                                 .u8(37).seq(48, 0x50)
                                 .u8(104).seq(112, 0x80)
                                 .u8(19).bytes({0x62, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x7F})
                                 .bytes({0x0C, 0x11, 0x22, 0x33, 0x44, 0x55})
                                 .bytes({0x08, 0x99, 0x88, 0x77, 0x66, 0x55})
                                 .bytes({4, 0xDE, 0xAD, 0xBE, 0xEF, 0x00})
                                 .b;
    Dictionary full = empty60("0");
    // A third byte of FF marks that position as hidden, so four digits are shown on each side and
    // 16 - 8 = 8 X characters fill the gap. Any other value there counts as two more digits, as
    // the masked-only case below shows with 0A.
    full.set("maskedPAN", "6212XXXXXXXX3456");
    full.set("expiryDate", "2709");
    full.set("cardholderName", padded("LEE/ANN", 26));
    full.set("cardHolderName", padded("LEE/ANN", 26));
    full.set("serviceCode", "0201");
    // The count of 19 cuts the ten KSN bytes, 20 digits, just before the final 1.
    full.set("ksn", "FFFF9876543210E0000");
    // The lengths are decimal text and smaller than the encrypted fields they belong to: 76, 37
    // and 104 go with 80, 48 and 112 bytes here.
    const std::pair<const char*, const char*> lengths[] = {{"track1", "76"}, {"track2", "37"}, {"track3", "104"}};
    for (auto [key, value] : lengths) {
        full.set(std::string(key) + "length", value);
        full.set(std::string(key) + "Length", value);
    }
    full.set("encTrack1", seqHex(80, 0x00));
    full.set("encTrack2", seqHex(48, 0x50));
    full.set("encTrack3", seqHex(112, 0x80));
    full.set("trackEncoding", "BCD");
    full.set("PAN", "6212345678901234567");
    // Both PANs carry a count, 16 for the masked one and 19 for the full one; the full PAN is read
    // later and its count is the one reported.
    full.set("PANLength", 19);
    // The count of 12 exceeds the ten digits sent, so two X characters go in after the first six.
    // The SSAN count of 8 is below ten, and its digits are returned unchanged.
    full.set("FSAN", "112233XX4455");
    full.set("SSAN", "9988776655");
    full.set("randomNumber", "DEADBEEF");

    // Leading field bytes of zero mean ASCII and a 40-byte track 2 field, against 48 bytes and BCD
    // in the case above. The byte before the length 20 is the KSN count, which keeps its place
    // even when it is zero.
    Dictionary shortTrack2 = empty60("2");
    shortTrack2.set("track2length", "20");
    shortTrack2.set("track2Length", "20");
    shortTrack2.set("encTrack2", seqHex(40, 0x10));
    shortTrack2.set("trackEncoding", "ASCII");

    // Without F1 bit 7 the KSN digit count is the byte two places before the count byte (here the first
    // expiry byte, 8), and the digits follow the count byte.
    Dictionary countBefore = empty60("1");
    countBefore.set("expiryDate", "0830");
    countBefore.set("ksn", "12345678");

    // The KSN count at the end is 0, so PANLength comes from the masked PAN count of 10. Mode 7
    // has no product type of its own and gives an empty one, but the fields are still decoded.
    Dictionary maskedOnly = empty60("");
    maskedOnly.set("maskedPAN", "62120A3456");
    maskedOnly.set("PANLength", 10);

    // F1 bits 6, 5, 2 and 0 select the masked PAN, expiry date, KSN digits and track 2. With both
    // flag bytes 0 the value 0x33 sits in the place of the KSN count and has no effect on the
    // result.
    const LayoutCase cases[] = {
        {"every field, mode 0", packet60(0, 0xFF, 0xF8, everything), full},
        {"both flag bytes 0", packet60(0, 0x00, 0x00, Packet().bytes({0, 0, 0x33}).b), empty60("0")},
        {"40-byte track 2, mode 2", packet60(2, 0x81, 0x00, Packet().bytes({0x00, 0x00, 0x00, 20}).seq(40, 0x10).b),
         shortTrack2},
        {"KSN count before its place, mode 1",
         packet60(1, 0x24, 0x00, Packet().bytes({0, 0, 0x08, 0x30, 0x55, 0x12, 0x34, 0x56, 0x78}).b), countBefore},
        {"masked PAN only, unknown mode",
         packet60(7, 0xC0, 0x00, Packet().bytes({0, 0, 0x0A, 0x62, 0x12, 0x0A, 0x34, 0x56, 0x00}).b), maskedOnly},
    };
    for (const auto& c : cases) EXPECT_TRUE(same(decode(c.packet), c.expected)) << c.name;
}

TEST_F(GA_TrackDataPacketsTest, Format60Failures) {
    const Bytes fields = Packet().bytes({0, 0, 0x00}).b;
    Bytes outerCrc = packet60(0, 0, 0, fields);
    // Damages the closing byte, which mode 0 compares with the CRC of the packet.
    outerCrc.back() ^= 0x01;
    // Mode 1 does not check the closing byte, so the damage below gets past the outer layer and is
    // found by the CRC inside the block.
    Bytes innerCrc = packet60(1, 0, 0, fields);
    innerCrc[9] ^= 0x40;  // garbles the decrypted block
    struct Case {
        const char* name;
        Bytes packet;
        Dictionary expected;
        // Null where the case expects no particular message.
        const char* log;
    } cases[] = {
        {"outer CRC", outerCrc, error("CRCError"), "DecodeCardFormatLog_60_Err2"},
        {"inner CRC", innerCrc, error("CRCError"), "DecodeCardFormatLog_60_CrcErr1"},
        {"block not whole 8-byte units", Packet().bytes({0x60, 1, 0, 0, 0, 0, 0}).seq(10, 1).b,
         error("CardDataLengthNotMatch 2"), nullptr},
        {"no block at all", Packet().bytes({0x60, 1, 0, 0, 0, 0, 0, 0}).b, error("CardDataLengthNotMatch 2"), nullptr},
        {"flags ask for a track past the block", packet60(1, 0x82, 0, Packet().bytes({0, 0, 0, 76}).seq(20, 0).b),
         error("CardDataLengthNotMatch 2"), nullptr},
        {"PAN count above 20", packet60(1, 0x80, 0x40, Packet().bytes({0, 0, 0, 21}).seq(10, 0).b),
         error("CardDataLengthNotMatch 2"), nullptr},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a message from an earlier case cannot satisfy this
        // check.
        fnd::LogCapture log;
        EXPECT_TRUE(same(decode(c.packet), c.expected)) << c.name;
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << c.name;
        }
    }
}

// --- Format 0x61 ------------------------------------------------------------------------------------

Dictionary base61() {
    // The keys of a 0x61 result for any client code tested here. Each case adds finalMessage, and
    // the decoding clients add serviceCode as well.
    Dictionary d{{"formatID", "61"}, {"expiryDate", ""}, {"maskedPAN", ""}, {"cardholderName", ""},
                 {"cardHolderName", ""}, {"ksn", ""}, {"encTracks", ""}};
    for (const char* k : {"track1length", "track1Length", "track2length", "track2Length", "track3length",
                          "track3Length"})
        d.set(k, "0");
    return d;
}

TEST_F(GA_TrackDataPacketsTest, Format61ReportsTheTlvMessageByClient) {
    // Tag C4 carries the masked PAN as text, CC the service code and CB the message. With their
    // tags and lengths they take 22 bytes.
    const Bytes tlv = Packet()
                          .bytes({0xC4, 12})
                          .text("6212XXXX5678", 12)
                          .bytes({0xCC, 0x02, 0x02, 0x01})
                          .bytes({0xCB, 0x02, 0xAA, 0xBB})
                          .b;
    const Bytes shortArea = Packet().u8(0x61).u8(int(tlv.size())).append(tlv).crc().b;
    // Client 0 expects the message area to fill 143 bytes, so zeros make up the rest while the
    // length byte still says 22.
    const Bytes fullArea = Packet().u8(0x61).u8(int(tlv.size())).append(tlv).append(Bytes(143 - tlv.size(), 0)).crc().b;
    const Bytes noPan =
        Packet().bytes({0x61, 8, 0xCC, 0x02, 0x02, 0x01, 0xCB, 0x02, 0xAA, 0xBB}).crc().b;

    Dictionary whole = base61();
    // Only the 22 bytes named by the length byte are reported, without the zeros that fill the
    // area, so the short and the full packet give the same result.
    whole.set("finalMessage", fnd::toHex(tlv));
    Dictionary decoded = base61();
    // When the text is decoded, finalMessage is the CB value alone rather than the hex of the
    // complete text. Service code bytes 02 01 give 020, the first three digits.
    decoded.set("finalMessage", "AABB");
    decoded.set("maskedPAN", "6212XXXX5678");
    decoded.set("serviceCode", "020");
    // This packet does contain a CC value, yet the service code stays empty because there is no C4
    // PAN.
    Dictionary withoutPan = base61();
    withoutPan.set("finalMessage", "AABB");
    withoutPan.set("serviceCode", "");

    struct Case {
        const char* name;
        Bytes packet;
        // Selects how the message is reported: 0 and 13 return it whole, 4 and 7 decode its tags.
        int client;
        Dictionary expected;
    } cases[] = {
        {"client 0 reads the full 143-byte area", fullArea, 0, whole},
        {"client 0 needs the full area", shortArea, 0, error("CardDataLengthNotMatch 2")},
        {"client 13 reports the text whole", shortArea, 13, whole},
        {"client 4 decodes the text", shortArea, 4, decoded},
        {"client 7 without a PAN has no service code", noPan, 7, withoutPan},
        {"client 0 with a length beyond the area", Packet().bytes({0x61, 144}).seq(144, 0).crc().b, 0,
         error("CardDataLengthNotMatch 2")},
    };
    for (const auto& c : cases) EXPECT_TRUE(same(decode(c.packet, c.client), c.expected)) << c.name;

    // Inverting the closing CRC byte is enough to fail the packet, whose content is otherwise the
    // one client 4 decodes above.
    Bytes broken = shortArea;
    broken.back() ^= 0xFF;
    fnd::LogCapture log;
    EXPECT_TRUE(same(decode(broken, 4), error("CRCError")));
    EXPECT_TRUE(log.contains("DecodeCardFormatLog_CrcErr"));
}

// --- Format 0x65 ------------------------------------------------------------------------------------

TEST_F(GA_TrackDataPacketsTest, Format65KindZeroEntersItsRecordsByTag) {
    // Each record is a tag, a length and a value. The PAN values in tags 01 and 02 start with a
    // digit count, so 0x10 with ten digits sent gives 16 - 10 = 6 X characters, and 0x13 keeps 19
    // of 20 digits.
    const Bytes records = Packet()
                              .bytes({0x01, 6, 0x10, 0x62, 0x12, 0x34, 0x56, 0x78})
                              .bytes({0x02, 11, 0x13, 0x62, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x7F})
                              .bytes({0x03, 2, 0x11, 0x22})
                              .bytes({0x04, 2, 0x33, 0x44})
                              .bytes({0x05, 2, 0x12, 0x27})
                              .bytes({0x06, 3, 'J', 'O', 'E'})
                              .bytes({0x07, 2, 0x01, 0x01})
                              .bytes({0x08, 3, 0xFF, 0xFF, 0x01})
                              .bytes({0x09, 1, 0xA1})
                              .bytes({0x0A, 1, 0xA2})
                              .bytes({0x0B, 0})
                              .bytes({0x20, 1, 0x55})
                              .bytes({0x07, 2, 0x02, 0x01})  // the later record of a tag wins
                              .b;
    // The expiry record holds 12 27 and is reported with its two bytes swapped, as 2712. The name
    // is given as hex, not text. A record of length 0 still produces its key, encTrack3, while the
    // unknown tag 0x20 leaves no trace.
    const Dictionary expected{{"formatID", "65"},
                              {"maskedPAN", "621234XXXXXX5678"},
                              {"PAN", "6212345678901234567"},
                              {"FSAN", "1122"},
                              {"SSAN", "3344"},
                              {"expiryDate", "2712"},
                              {"cardholderName", "4A4F45"},
                              {"cardHolderName", "4A4F45"},
                              {"serviceCode", "0201"},
                              {"ksn", "FFFF01"},
                              {"encTrack1", "A1"},
                              {"encTrack2", "A2"},
                              {"encTrack3", ""}};
    const Bytes packet = packet65(0, records);
    EXPECT_TRUE(same(GA_TrackDataPackets::decodeTrackDataPacketFormat_0x65(packet), expected));
    // The client code, which changes a 0x61 result, has no influence on this format.
    for (int client : {0, 4, 13}) EXPECT_TRUE(same(decode(packet, client), expected)) << "through the dispatch";

    // Unlike 0x60, a 0x65 result has no empty entries for records that are absent. A PAN value
    // shorter than its layout is returned without X characters: count 0x10 with just 62 12 gives
    // 6212. A one-byte expiry date fails the whole packet instead of being left out.
    struct Case {
        const char* name;
        Bytes records;
        Dictionary expected;
    } short_[] = {
        {"short PAN values are taken as they are", Packet().bytes({0x01, 3, 0x10, 0x62, 0x12, 0x02, 2, 0x13, 0x62}).b,
         {{"formatID", "65"}, {"maskedPAN", "6212"}, {"PAN", "62"}}},
        {"values too short to hold a count are ignored", Packet().bytes({0x01, 0, 0x02, 0}).b, {{"formatID", "65"}}},
        {"an expiry date shorter than four digits", Packet().bytes({0x05, 1, 0x12}).b,
         error("CardDataLengthNotMatch 1")},
    };
    for (const auto& c : short_)
        EXPECT_TRUE(same(GA_TrackDataPackets::decodeTrackDataPacketFormat_0x65(packet65(0, c.records)), c.expected)) << c.name;
}

TEST_F(GA_TrackDataPacketsTest, Format65OtherKindsDecodeTheBlockAsTlv) {
    // Nine bytes, which the builder fills up to 16 with six zeros and the CRC. The zeros must not
    // turn up as tags in the result.
    const Bytes tlv = Packet().bytes({0xC1, 3, 1, 2, 3}).bytes({0xCB, 2, 0xAA, 0xBB}).b;
    // Every tag is entered under its hex name, and C1 and CB also under a descriptive one with the
    // same value.
    const Dictionary expected{{"C1", "010203"},
                              {"onlinePinKsn", "010203"},
                              {"CB", "AABB"},
                              {"finalMessage", "AABB"},
                              {"formatID", "65"}};
    EXPECT_TRUE(same(decode(packet65(2, tlv)), expected));
}

TEST_F(GA_TrackDataPacketsTest, Format65Failures) {
    const Bytes good = packet65(0, Packet().bytes({0x03, 1, 0x11}).b);
    Bytes outerCrc = good;
    outerCrc.back() ^= 0x01;
    Bytes innerCrc = good;
    innerCrc[7] ^= 0x01;
    // The outer CRC is checked for 0x65 packets before the block is looked at, so it has to be
    // computed again over the damaged bytes; otherwise this case would stop at the outer check and
    // not reach the inner one.
    innerCrc.back() = GA_getCRC8_CCITT(fnd::ByteView(innerCrc).first(innerCrc.size() - 1));
    struct Case {
        const char* name;
        Bytes packet;
        Dictionary expected;
        const char* log;
    } cases[] = {
        {"outer CRC", outerCrc, error("CRCError"), "DecodeCardFormatLog_65_Err2"},
        {"inner CRC", innerCrc, error("CRCError"), "DecodeCardFormatLog_65_CrcErr1"},
        {"block not whole 8-byte units", Packet().bytes({0x65, 0, 0, 0, 0, 0, 3, 1, 2, 3}).crc().b,
         error("CardDataLengthNotMatch 1"), nullptr},
        {"empty block", Packet().bytes({0x65, 0, 0, 0, 0, 0, 0}).crc().b, error("CardDataLengthNotMatch 1"), nullptr},
    };
    for (const auto& c : cases) {
        fnd::LogCapture log;
        // Called without the dispatch, so these errors are the format's own, with number 1 for a
        // wrong length.
        EXPECT_TRUE(same(GA_TrackDataPackets::decodeTrackDataPacketFormat_0x65(c.packet), c.expected)) << c.name;
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << c.name;
        }
    }
    // With no bytes there is no format byte to select 0x65, and the error has number 2. From one
    // byte on, the 0x65 decoder reports its own number 1.
    for (size_t n = 0; n < good.size(); ++n)
        ASSERT_TRUE(same(decode(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n))),
                  n == 0 ? error("CardDataLengthNotMatch 2") : error("CardDataLengthNotMatch 1")))
            << "cut to " << n;
}

TEST_F(GA_TrackDataPacketsTest, OneByteTagRecords) {
    fnd::LogCapture log;
    // The first record takes four bytes and the second two, so the value of tag 03 would start at
    // offset 8. It claims five bytes but two are left, hence 8_5 in the log. The records before it
    // are kept, including the empty one.
    const Dictionary kept{{"01", "AABB"}, {"02", ""}};
    EXPECT_TRUE(same(GA_TrackDataPackets::decodeTlv_FID65_PadSwiper(Packet().bytes({0x01, 2, 0xAA, 0xBB, 0x02, 0, 0x03, 5, 1, 2}).b),
              kept));
    EXPECT_TRUE(log.contains("GALog_65_1: 8_5"));
    // A tag without a length byte gives an empty result.
    EXPECT_TRUE(GA_TrackDataPackets::decodeTlv_FID65_PadSwiper(Packet().u8(0x01).b).empty());
}

// --- Transport key helpers ---------------------------------------------------------------------------

TEST_F(GA_TrackDataPacketsTest, KeyHelpersUseTheTransportKeySetting) {
    // Sixteen bytes are two whole cipher blocks, so encryption needs no padding and the round trip
    // returns exactly these bytes.
    const Bytes plain = Packet().seq(16, 0x30).b;
    const Bytes cipher =
        fnd::crypto::tdesEncrypt(fnd::fromHex(kTestKey).value(), plain, fnd::crypto::CipherMode::CBC).value();
    // getTempData3 encrypts, getTempData2 decrypts, and getTempData1 decrypts from hex text. None
    // of them takes a key, so matching the cipher text made here shows that they read it from the
    // setting.
    EXPECT_EQ(GA_TrackDataPackets::getTempData3(plain), cipher);
    EXPECT_EQ(GA_TrackDataPackets::getTempData2(cipher), plain);
    EXPECT_EQ(GA_TrackDataPackets::getTempData1(fnd::toHex(cipher)), plain);
    EXPECT_TRUE(GA_TrackDataPackets::getTempData2(Bytes(12, 0)).empty()) << "no padding";

    // From here on the setting no longer matches the key behind the cipher text. SetUp restores it
    // for the next test.
    fnd::Settings::current().set(kSetting_TransportKey, "");
    EXPECT_TRUE(GA_TrackDataPackets::getTempData2(cipher).empty());
    // packet60 encrypts with the test key directly, so the packet itself is well formed and its
    // outer CRC is right. The changed setting is what makes it fail, and that is reported as a
    // length error, not as a CRC error.
    EXPECT_TRUE(same(decode(packet60(0, 0, 0, Packet().bytes({0, 0, 0}).b)), error("CardDataLengthNotMatch 2")));
}

TEST_F(GA_TrackDataPacketsTest, NoCardDataIsLogged) {
    fnd::LogCapture log;
    // Lowers the threshold before the decodes below, so that debug lines are captured and searched
    // too.
    fnd::Log::setMinimumLevel(fnd::LogLevel::Debug);
    Bytes innerCrc = packet60(1, 0xC0, 0, Packet().bytes({0, 0, 0x10, 0x62, 0x12, 0x34, 0x56, 0x78, 0}).b);
    innerCrc[9] ^= 0x01;
    // The result is dropped because only the log matters here. The damaged packet takes the
    // failing path and the next one the successful path, as either could write card data.
    decode(innerCrc);
    decode(packet60(1, 0xC0, 0, Packet().bytes({0, 0, 0x10, 0x62, 0x12, 0x34, 0x56, 0x78, 0}).b));
    for (const auto& line : log.messages()) {
        // 6212 and 5678 are the first and last four PAN digits in both packets. The masked PAN
        // shows them as well, so even a masked number in the log would fail the test.
        EXPECT_EQ(line.find("6212"), std::string::npos) << line;
        EXPECT_EQ(line.find("5678"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace zenta
