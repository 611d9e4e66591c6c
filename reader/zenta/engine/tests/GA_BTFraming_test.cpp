/*
 * Checks how Bluetooth messages are wrapped for sending and how replies arriving in arbitrary
 * pieces are put together again. Most tests walk a table of hex strings. An assembler keeps
 * unfinished bytes between feeds and appends finished replies to an Output, so pieces must be fed
 * in order, and the table cases each start with a fresh assembler. The AABB format needs a feed
 * followed by a separate check, while the C08, C10 and C11 feeds deliver replies themselves. The
 * last tests join both directions by building random streams with the sending helpers and reading
 * them back, then test the buffer limit.
 */
#include "reader/zenta/engine/GA_BTFraming.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

namespace zenta {
namespace {

// Spaces are removed first, so the literals in the tables can be grouped for reading without
// changing the bytes.
fnd::Bytes hex(std::string_view text) {
    std::string digits(text);
    std::erase(digits, ' ');
    return GA_ValidateSignalResult::hexStringToBytes(digits);
}

// Adds modulo 256. A C08 packet ends in a byte chosen so that the whole packet adds up to 0, which
// the tests below check with this.
uint8_t sum(fnd::ByteView bytes) {
    uint8_t s = 0;
    for (uint8_t b : bytes) s = uint8_t(s + b);
    return s;
}

TEST(GA_BTFraming, ByteStuffing) {
    struct Case {
        const char* frame;
        const char* stuffed;
    };
    // Each AA, BB or CC inside the frame gets a CC in front, and the unescaped AA and BB go around
    // the whole. So 12 AA CC becomes AA, 12, CC AA, CC CC, BB. In the last case no byte equals a
    // marker, so nothing is escaped.
    const Case kCases[] = {
        {"", "AABB"},
        {"12AACC", "AA12CCAACCCCBB"},
        {"BB", "AACCBBBB"},
        {"0155A9BC", "AA0155A9BCBB"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.frame);
        const fnd::Bytes stuffed = GA_ValidateSignalResult::addByteStuffing(hex(c.frame));
        EXPECT_EQ(stuffed, hex(c.stuffed));
        EXPECT_TRUE(isCompleteStuffedFrame(stuffed));
    }
}

TEST(GA_BTFraming, CompleteStuffedFrame) {
    struct Case {
        const char* bytes;
        bool complete;
    };
    // What decides is how many CC bytes stand directly before the final BB. An odd number means
    // the last CC escapes the BB and the frame is still open; an even number, zero included, means
    // the CCs pair up and the BB closes it. Hence one or three CCs give false and two give true.
    const Case kCases[] = {
        {"AA01CCBB", false}, {"AA01CCCCBB", true}, {"AA01BB", true}, {"AACCBB", false},
        {"AA01CCCCCCBB", false}, {"AA01", false}, {"AABB", true},
    };
    for (const auto& c : kCases) EXPECT_EQ(isCompleteStuffedFrame(hex(c.bytes)), c.complete) << c.bytes;
}

TEST(GA_BTFraming, C08Checksum) {
    // F0 + 03 + 11 + 22 + 33 is 0x159, which is 0x59 in one byte; the checksum 0xA7 brings it to
    // 0x100, so the total wraps to 0.
    const fnd::Bytes packet = hex("F0031122 33");
    EXPECT_EQ(calculateC08_BleChecksum(packet.data(), int(packet.size())), 0xA7);
    EXPECT_EQ(calculateC08_BleChecksum(nullptr, 0), 0x00);
}

// A C08 frame as the builder makes it without preamble: 01, command, length, data, CRC-8.
fnd::Bytes c08Frame(uint8_t cmd, size_t dataLength) {
    fnd::Bytes frame{0x01, cmd, uint8_t(dataLength)};
    for (size_t i = 0; i < dataLength; ++i) frame.push_back(uint8_t(i * 7));
    // The CRC covers command, length and data but not the leading 01, which repackaging drops. The
    // length is a single byte, so dataLength must stay at 255 or below.
    frame.push_back(GA_getCRC8_CCITT(fnd::ByteView(frame).subspan(1)));
    return frame;
}

TEST(GA_BTFraming, C08Repackaging) {
    struct Case {
        size_t remainder;  // bytes after the leading 01
        std::vector<size_t> payloads;
    };
    // The remainder counts command, length and CRC as well as data, so 163 means 160 data bytes
    // and splits into 80 + 80 + 3. The 3 is a frame without data.
    const Case kCases[] = {
        {80, {80}}, {81, {80, 1}}, {163, {80, 80, 3}}, {3, {3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.remainder);
        const fnd::Bytes frame = c08Frame(0x30, c.remainder - 3);
        const auto packets = repackageForC08_BLE_Array(frame, 80);
        ASSERT_EQ(packets.size(), c.payloads.size());
        fnd::Bytes joined;
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i][0], 0xF0);
            EXPECT_EQ(packets[i][1], c.payloads[i]);
            // Three bytes come on top of the payload: the F0 marker, the payload length and the
            // checksum.
            EXPECT_EQ(packets[i].size(), c.payloads[i] + 3);
            EXPECT_EQ(sum(packets[i]), 0);
            // Cuts off the two header bytes and the checksum, leaving only the payload, so the
            // pieces can be compared with the original frame.
            joined.insert(joined.end(), packets[i].begin() + 2, packets[i].end() - 1);
        }
        EXPECT_EQ(joined, fnd::Bytes(frame.begin() + 1, frame.end()));  // the CRC-8 travels last
    }
    // With nothing after the 01 there is no payload, and the result is no packet at all rather
    // than one empty packet.
    EXPECT_TRUE(repackageForC08_BLE_Array(hex("01"), 80).empty());
    EXPECT_TRUE(repackageForC08_BLE_Array({}, 80).empty());
}

TEST(GA_BTFraming, C08AcknowledgementIsOnePacket) {
    // The frame is 01, F1, 120, 120 data bytes and the CRC, 124 bytes in all. Although this is
    // over the limit of 80, it is not split: the packet has 123 bytes, without the 01 and with the
    // sum checksum in place of the CRC-8.
    const fnd::Bytes frame = c08Frame(0xF1, 120);
    const auto packets = repackageForC08_BLE_Array(frame, 80);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].size(), frame.size() - 1);
    EXPECT_EQ(fnd::Bytes(packets[0].begin(), packets[0].end() - 1), fnd::Bytes(frame.begin() + 1, frame.end() - 1));
    EXPECT_EQ(packets[0][1], 120);  // the acknowledgement's own length byte
    EXPECT_EQ(sum(packets[0]), 0);
}

TEST(GA_BTFraming, ClassicBlocks) {
    const auto blocks = cutIntoBlocks(fnd::Bytes(250, 0x42), 100);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].size(), 100u);
    EXPECT_EQ(blocks[1].size(), 100u);
    EXPECT_EQ(blocks[2].size(), 50u);
}

using Output = GA_BTReplyAssembler::Output;

TEST(GA_BTReplyAssembler, AABB) {
    struct Case {
        std::vector<const char*> pieces;
        std::vector<const char*> replies;
        const char* left;
    };
    const Case kCases[] = {
        {{"AA01CCBB"}, {}, "AA01CCBB"},                 // the BB is escaped: waits
        {{"AA01CCCCBB"}, {"01CC"}, ""},
        {{"AA01BBAA02BB"}, {"01", "02"}, ""},
        {{"AA015BBAA7BB"}, {"015BBAA7"}, ""},           // BB AA across nibbles is data
        {{"0102", "AA03BB"}, {"03"}, ""},               // a first piece without AA is dropped
        {{"AA01BBAA02"}, {"01"}, "AA02"},               // the unfinished tail waits
        {{"AA01CC", "BB02BB"}, {"01BB02"}, ""},
        {{"AABB"}, {}, "AABB"},                         // too short: logged, kept
        // A frame cut short, then the next whole: the cut one is dropped, the next one read.
        {{"AA0102", "AAF17C0033BB"}, {"F17C0033"}, ""},
        {{"AA01", "AA02", "AA03BB"}, {"03"}, ""},
        {{"AA01", "AA02"}, {}, "AA02"},                 // and a next one unfinished waits
        {{"AA01CCAA02BB"}, {"01AA02"}, ""},             // an escaped AA starts nothing
        {{"AA01CCCCAA02BB"}, {"02"}, ""},               // but one after an escaped CC does
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pieces[0]);
        GA_BTReplyAssembler a;
        Output out;
        for (const char* p : c.pieces) {
            // The return value of feedAABB tells whether a check is worthwhile now. Replies are
            // taken out only by checkAABB, which appends to the same Output, so replies add up
            // over the pieces.
            if (a.feedAABB(hex(p))) a.checkAABB(out);
        }
        a.checkAABB(out);  // the delayed re-check
        ASSERT_EQ(out.replies.size(), c.replies.size());
        for (size_t i = 0; i < c.replies.size(); ++i) EXPECT_EQ(out.replies[i], hex(c.replies[i]));
        EXPECT_EQ(a.buffer(), hex(c.left));
    }
}

TEST(GA_BTReplyAssembler, C11) {
    struct Case {
        std::vector<const char*> pieces;
        std::vector<const char*> replies;
        const char* left;
    };
    // A plain frame has a two-byte length, high byte first, at bytes 2 and 3, and one CRC byte
    // after the data, so its size is length + 5: C1 01 00 02 AB CD E5 is 7 bytes. In the cut-short
    // case those 7 bytes are filled up with C1 01 from the next reply, and the 6 bytes left over
    // are not kept.
    const Case kCases[] = {
        {{"C1010002ABCDE5"}, {"C1010002ABCDE5"}, ""},
        {{"C1010002AB", "CDE5C2"}, {"C1010002ABCDE5"}, "C2"},
        {{"C1010000D7C2010000ED"}, {"C1010000D7", "C2010000ED"}, ""},  // every complete frame is cut
        // A reply cut short, the next one appended to it: the damaged frame goes to validation (which NACKs
        // it) and the buffer starts over, so the reply sent again is whole.
        {{"C1010002AB", "C1010003ABCDEF20", "C1010003ABCDEF20"}, {"C1010002ABC101", "C1010003ABCDEF20"}, ""},
        {{"AA5100", "02CCBB", "CCAA11BB"}, {"AA510002CCBBCCAA11BB"}, ""},  // stuffed 0x51 waits for its BB
        {{"AAF15000", "0144BBC1010000EE"}, {"AAF150000144BB", "C1010000EE"}, ""},
        {{"C101"}, {}, "C101"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pieces[0]);
        GA_BTReplyAssembler a;
        Output out;
        for (const char* p : c.pieces) a.feedC11(hex(p), out);
        ASSERT_EQ(out.replies.size(), c.replies.size());
        for (size_t i = 0; i < c.replies.size(); ++i) EXPECT_EQ(out.replies[i], hex(c.replies[i]));
        EXPECT_EQ(a.buffer(), hex(c.left));
    }
}

TEST(GA_BTReplyAssembler, C10) {
    struct Case {
        const char* bytes;
        std::vector<const char*> replies;
        const char* left;
    };
    // In a 00 15 reply with bytes 2 and 3 zero, bytes 4 and 5 give the data length: 00 02 means 6
    // + 2 bytes, while 00 05 with a single data byte waits. Otherwise the reply is 4 bytes long,
    // as for 00 15 01 02. Bytes before a recognised start are dropped, such as the 77, and a tail
    // shorter than 4 bytes stays in the buffer.
    const Case kCases[] = {
        {"00F11234", {"00F11234"}, ""},
        {"0015000000 02ABCD", {"00150000 0002ABCD"}, ""},
        {"00150000 0005AB", {}, "001500000005AB"},
        {"00150102", {"00150102"}, ""},
        {"7700D1 0001 00D5", {"00D10001"}, "00D5"},
        {"0099", {}, "0099"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes);
        GA_BTReplyAssembler a;
        Output out;
        a.feedC10(hex(c.bytes), out);
        ASSERT_EQ(out.replies.size(), c.replies.size());
        for (size_t i = 0; i < c.replies.size(); ++i) EXPECT_EQ(out.replies[i], hex(c.replies[i]));
        EXPECT_EQ(a.buffer(), hex(c.left));
    }
}

TEST(GA_BTReplyAssembler, C08TwoLevels) {
    GA_BTReplyAssembler a;
    Output out;
    // A packet in two pieces forms when the second arrives; its payload opens a longer reply (L = 0x22).
    a.feedC08(hex("F00311"), 0, out);
    EXPECT_EQ(a.buffer(), hex("F00311"));
    a.feedC08(hex("2233A7"), 0, out);
    EXPECT_TRUE(out.replies.empty());
    EXPECT_TRUE(a.buffer().empty());
    // skip
    EXPECT_EQ(a.level2(), hex("112233"));
    // The second level still waits for the rest of the 0x22 data bytes. Left in place, 11 22 33
    // would be taken as the start of whatever the next packet brings.
    a.clearLevel2();

    // A packet that holds a whole short reply is validated as it is.
    a.feedC08(hex("F00311 0033C9"), 0, out);
    ASSERT_EQ(out.replies.size(), 1u);
    // The payload 11 00 33 has length 0 and is therefore complete in itself. The reply is then the
    // whole packet, with its F0 header and checksum, and not just the payload.
    EXPECT_EQ(out.replies[0], hex("F0031100 33C9"));

    // A short-form reply of 160 data bytes in sub-packets of 80, 80 and 3 payload bytes is validated once.
    out = {};
    fnd::Bytes reply{0x30, 160};
    for (int i = 0; i < 160; ++i) reply.push_back(uint8_t(i));
    reply.push_back(GA_getCRC8_CCITT(reply));
    fnd::Bytes frame{0x01};
    frame.insert(frame.end(), reply.begin(), reply.end());
    const auto packets = repackageForC08_BLE_Array(frame, 80);
    ASSERT_EQ(packets.size(), 3u);
    for (const auto& p : packets) a.feedC08(p, 0, out);
    ASSERT_EQ(out.replies.size(), 1u);
    // A reply spread over several packets comes out as the joined payloads, without the sub-packet
    // headers and checksums, unlike the single-packet reply above.
    EXPECT_EQ(out.replies[0], reply);
    EXPECT_TRUE(a.level2().empty());

    // Bytes before a complete packet go with it; a packet cut only at a marker.
    out = {};
    a.feedC08(hex("1234F1020102 0A"), 0, out);
    ASSERT_EQ(out.replies.size(), 1u);
    // The leading 12 34 is gone. F1 + 02 + 01 + 02 + 0A adds up to 0x100, so the packet is
    // complete and valid, and an F1 packet is passed on directly without going through the second
    // level.
    EXPECT_EQ(out.replies[0], hex("F10201020A"));
    EXPECT_TRUE(a.buffer().empty());
}

// Streams of several valid replies, cut at random points, give the same replies in order for every format.
TEST(GA_BTReplyAssembler, RandomCutsKeepRepliesInOrder) {
    // The fixed seed gives the same streams and cuts on every run, so a failing round can be
    // repeated.
    std::mt19937 rng(33);
    auto randomBytes = [&](size_t n) {
        fnd::Bytes b(n);
        // About a quarter of the bytes are forced to AA, BB or CC (0xAA plus 0, 1 or 2 times
        // 0x11), so that markers and escapes turn up often inside the data.
        for (auto& x : b) x = uint8_t(rng() % 4 == 0 ? 0xAA + 0x11 * (rng() % 3) : rng());
        return b;
    };
    enum Format { AABB, C11, C10, C08 };
    for (int round = 0; round < 200; ++round) {
        const Format format = Format(round % 4);
        std::vector<fnd::Bytes> expected;
        fnd::Bytes stream;
        // The limit is drawn again at each pass. The first pass always runs, and r = 4 can never
        // be below it, so a stream holds one to four replies.
        for (int r = 0; r < 1 + int(rng() % 4); ++r) {
            fnd::Bytes reply, wire;
            switch (format) {
                case AABB:
                    // At least one byte, because an empty reply would be sent as AABB, which the
                    // assembler keeps as too short.
                    reply = randomBytes(1 + rng() % 40);
                    wire = GA_ValidateSignalResult::addByteStuffing(reply);
                    break;
                case C11: {
                    // Lengths up to 299 make both length bytes matter: 299 is sent as 01 2B.
                    const size_t n = rng() % 300;
                    reply = {0xC1, 0x01, uint8_t(n >> 8), uint8_t(n)};
                    const fnd::Bytes data = randomBytes(n);
                    reply.insert(reply.end(), data.begin(), data.end());
                    reply.push_back(GA_getCRC8_CCITT(reply));
                    wire = reply;
                    break;
                }
                case C10: {
                    const size_t n = rng() % 300;
                    reply = {0x00, 0x15, 0x00, 0x00, uint8_t(n >> 8), uint8_t(n)};
                    const fnd::Bytes data = randomBytes(n);
                    reply.insert(reply.end(), data.begin(), data.end());
                    wire = reply;
                    break;
                }
                case C08: {
                    const size_t n = 1 + rng() % 200;
                    fnd::Bytes frame{0x01, 0x30, uint8_t(n)};
                    const fnd::Bytes data = randomBytes(n);
                    frame.insert(frame.end(), data.begin(), data.end());
                    frame.push_back(GA_getCRC8_CCITT(fnd::ByteView(frame).subspan(1)));
                    const auto packets = repackageForC08_BLE_Array(frame, 80);
                    // Up to 77 data bytes fit one packet of 80 with command, length and CRC, and
                    // then the packet itself is expected back. Above that the joined frame without
                    // its 01 is expected.
                    reply = packets.size() == 1 ? packets[0] : fnd::Bytes(frame.begin() + 1, frame.end());
                    for (const auto& p : packets) wire.insert(wire.end(), p.begin(), p.end());
                    break;
                }
            }
            expected.push_back(reply);
            stream.insert(stream.end(), wire.begin(), wire.end());
        }
        GA_BTReplyAssembler a;
        Output out;
        for (size_t at = 0; at < stream.size();) {
            // Pieces of 1 to 30 bytes let a cut fall anywhere, even inside a header or between a
            // CC and the byte it escapes.
            const size_t n = std::min(stream.size() - at, size_t(1 + rng() % 30));
            const fnd::ByteView piece = fnd::ByteView(stream).subspan(at, n);
            at += n;
            switch (format) {
                case AABB:
                    if (a.feedAABB(piece)) a.checkAABB(out);
                    break;
                case C11: a.feedC11(piece, out); break;
                case C10: a.feedC10(piece, out); break;
                case C08: a.feedC08(piece, 0, out); break;
            }
        }
        if (format == AABB) a.checkAABB(out);
        SCOPED_TRACE(round);
        EXPECT_EQ(out.replies, expected);
        EXPECT_TRUE(a.buffer().empty());
    }
}

TEST(GA_BTReplyAssembler, BufferIsCapped) {
    GA_BTReplyAssembler a;
    const fnd::Bytes junk(GA_BTReplyAssembler::kMaxBuffer / 2 + 1, 0xAA);
    // Two feeds already exceed the limit by two bytes, and the third arrives at a full buffer. No
    // check runs in between, so it is feedAABB itself that holds the size down.
    for (int i = 0; i < 3; ++i) a.feedAABB(junk);
    EXPECT_EQ(a.buffer().size(), GA_BTReplyAssembler::kMaxBuffer);
}

}  // namespace
}  // namespace zenta
