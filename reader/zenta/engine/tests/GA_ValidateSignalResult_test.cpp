/*
 * Feeds hand-built reply frames to the validators of GA_ValidateSignalResult and compares the
 * verdict each one publishes, and the data it leaves behind, with the expected ones. The verdicts
 * are 1 for valid, 2 for a failed check value, 3 for a length error, 4 for a format error and 5
 * for a C11 frame whose outcome is in the result dictionary; some frames get none. The fixture's
 * run() sends a frame to one validator and returns what the observer received, and runCases()
 * walks a table through it. Later tests cover collection of C06 pieces over time and frames made
 * by GA_CommandFormatBuilder.
 */
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/World.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"

namespace zenta {
namespace {

// Spaces are dropped so frames can be written in readable groups. Malformed hex records a failure
// and yields an empty frame, since a function that returns a value cannot use ASSERT.
fnd::Bytes hexBytes(std::string hex) {
    std::erase(hex, ' ');
    auto bytes = fnd::fromHex(hex);
    EXPECT_TRUE(bytes.has_value()) << hex;
    return bytes.value_or(fnd::Bytes{});
}

// The bytes followed by their CRC-8.
fnd::Bytes withCrc(fnd::Bytes bytes) {
    // The argument is evaluated before the vector grows, so the CRC covers just the bytes passed
    // in.
    bytes.push_back(GA_getCRC8_CCITT(bytes));
    return bytes;
}

fnd::Bytes concat(std::initializer_list<fnd::Bytes> parts) {
    fnd::Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Selects the validator that run() calls. C08 and C08Sub1 share one method and differ in its
// second argument.
enum Format { C01, C03, C04, C05, C06, C07, C08, C08Sub1, C09, C10, C11, Generic };

struct SignalCase {
    const char* name;
    Format format;
    fnd::Bytes frame;
    // No verdict and a failing verdict are different outcomes: the first means the frame was
    // ignored or more bytes are awaited.
    std::optional<int> state;      // nothing: no verdict
    // An engaged but empty value demands an empty result, whereas nullopt skips the comparison.
    std::optional<fnd::Bytes> data = std::nullopt;  // commandDataResult when given
};


class GA_ValidateSignalResultTest : public ::testing::Test {
protected:
    std::shared_ptr<GA_ValidateSignalResult> v = fnd::make<GA_ValidateSignalResult>();
    std::vector<int> states;  // every published verdict, in order

    void SetUp() override {
        // The observer captures the fixture, so a test must not leave a delayed validation that
        // could fire after it ends.
        v->setValidateFinishedObserver([this](int state) { states.push_back(state); });
    }

    // Validates one frame and returns its verdict, or nothing when none was published.
    std::optional<int> run(Format format, const fnd::Bytes& frame) {
        // Without this, a frame that publishes nothing would seem to repeat the previous verdict.
        states.clear();
        switch (format) {
            case C01: v->validateSignalResult_C01(frame); break;
            case C03: v->validateSignalResult_C03(frame); break;
            case C04: v->validateSignalResult_C04(frame); break;
            case C05: v->validateSignalResult_C05(frame); break;
            // The first false makes C06 validate at once instead of collecting pieces, so a
            // verdict is ready when the call returns.
            case C06: v->validateSignalResult_C06(frame, false, false); break;
            case C07: v->validateSignalResult_C07(frame); break;
            case C08: v->validateSignalResult_C08(frame, 0); break;
            case C08Sub1: v->validateSignalResult_C08(frame, 1); break;
            case C09: v->validateSignalResult_C09(frame); break;
            case C10: v->validateSignalResult_C10(frame); break;
            case C11: v->validateSignalResult_C11(frame, false); break;
            case Generic: v->validateSignalResult_PadSwiperGenericCommand(frame); break;
        }
        EXPECT_LE(states.size(), 1u) << "one verdict per frame";
        if (states.empty()) return std::nullopt;
        // The published value and the stored state must agree, as a caller may read either.
        EXPECT_EQ(states.back(), v->getCmdOrAckValidationState());
        return states.back();
    }

    void runCases(const std::vector<SignalCase>& cases) {
        // The cases share one validator, so data left over from one frame can show up as a failure
        // in the next.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(run(c.format, c.frame), c.state);
            if (c.data) {
                EXPECT_EQ(fnd::toHex(v->commandDataResult), fnd::toHex(*c.data));
            }
        }
    }
};

// A reply of the generic command: 22, status, length, set id, payload, special check byte, CRC-8 (taken
// with FF in place of the status).
fnd::Bytes genericReply(uint8_t status, fnd::Bytes setID, fnd::Bytes payload) {
    // The length counts two set id bytes, the payload and the special check byte: payload AB CD
    // gives 5. Its high byte is fixed at 00, so this helper suits payloads up to 252 bytes.
    fnd::Bytes frame = {0x22, 0xFF, 0x00, uint8_t(payload.size() + 3)};
    frame.insert(frame.end(), setID.begin(), setID.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    // Covers the payload alone, not the header or the set id.
    frame.push_back(GA_getSpecialCheckByte(payload));
    frame.push_back(GA_getCRC8_CCITT(frame));
    // The real status goes in after the CRC is taken; writing it earlier would make the CRC cover
    // it and break each reply whose status is not FF.
    frame[1] = status;
    return frame;
}


TEST_F(GA_ValidateSignalResultTest, KnownAnswers) {
    // Computed independently.
    EXPECT_EQ(GA_ValidateSignalResult::removeByteStuffing(hexBytes("AA 12 CC AA CC CC BB")), hexBytes("12 AA CC"));

    // All bytes of the wrapped frame add up to zero modulo 256: F0+04+12+01+55+CD is 229 hex, and
    // adding D7 gives 300. The four inner bytes form a plain reply with id 12, length 1, data 55
    // and its own CRC.
    EXPECT_EQ(run(C08, hexBytes("F0 04 12 01 55 CD D7")), 1);
    EXPECT_EQ(v->cCmdID, 0x12);
    EXPECT_EQ(v->commandDataResult, hexBytes("55"));
    // The F1 wrapper hands over its content directly, with no inner id, length or CRC. The sum
    // rule is the same: F1+02+AA+BB+A8 is 300 hex.
    EXPECT_EQ(run(C08, hexBytes("F1 02 AA BB A8")), 1);
    EXPECT_EQ(v->commandDataResult, hexBytes("AA BB"));

    // Reads as id 02, resend byte 80, length 00 02 with the high byte first, data 01 02 and CRC
    // 08.
    EXPECT_EQ(run(C05, hexBytes("02 80 00 02 01 02 08")), 1);
    EXPECT_EQ(v->cCmdID, 0x02);
    EXPECT_EQ(v->cResendByte, 0x80);
    EXPECT_EQ(v->commandDataResult, hexBytes("01 02"));
}

TEST_F(GA_ValidateSignalResultTest, C05Replies) {
    const fnd::Bytes d = hexBytes("D1 D2");
    // Taken once so that the correct reply and the one with a flipped bit differ in nothing else.
    const uint8_t s = GA_getSpecialCheckByte(d);
    // For 0x27 and 0x43 the length includes the special check byte, so 3 means two data bytes plus
    // that byte, which is left out of the result. The wrong special check byte is wrapped in a
    // correct CRC so that the frame gets past the CRC test; it then counts as a length error, not
    // a checksum error.
    const std::vector<SignalCase> cases = {
        {"valid", C05, hexBytes("02 80 00 02 01 02 08"), 1, hexBytes("01 02")},
        {"trailing dummy byte", C05, hexBytes("02 80 00 02 01 02 08 00"), 1, hexBytes("01 02")},
        {"wrong CRC", C05, hexBytes("02 80 00 02 01 02 09"), 2},
        {"wrong CRC after AA: ignored", C05, hexBytes("AA 80 00 02 01 02 09"), std::nullopt},
        {"length beyond the frame", C05, hexBytes("02 80 00 03 01 02 08"), 3},
        {"acknowledgement", C05, withCrc(hexBytes("F1 02 80")), 1, hexBytes("02 80")},
        {"acknowledgement with bad CRC", C05, hexBytes("F1 02 80 00"), 2},
        {"acknowledgement too short", C05, hexBytes("F1 02 80"), 3},
        {"start-up reply passes whole", C05, hexBytes("66 07 00"), 1, hexBytes("66 07 00")},
        {"0x27 with its special check byte", C05, withCrc(concat({hexBytes("27 00 00 03"), d, {s}})), 1, d},
        {"0x43 with a wrong special check byte: length error", C05,
         withCrc(concat({hexBytes("43 00 00 03"), d, {uint8_t(s ^ 1)}})), 3},
        {"0x27 without data", C05, withCrc(hexBytes("27 00 00 00")), 1, fnd::Bytes{}},
        {"short frame", C05, hexBytes("02 80 00"), 3},
    };
    runCases(cases);
}

TEST_F(GA_ValidateSignalResultTest, C04RepliesAndTheClientsCommandTable) {
    // The ids that bypass checking come from this table. 0x30 is listed too yet is still checked,
    // so being in the table is not enough to be passed whole.
    v->cmdSetDict = fnd::Dictionary{{"kFormatID_TrackData", 0x60}, {"kSwipeError_Timeout", 0x61}, {"kCmd_Beep", 0x30}};
    // For 0x99 an FF ahead of the length is skipped: 99 FF 01 0A has length 1. For 0x30 the same
    // FF is taken as a length of 255, which runs past the frame.
    const std::vector<SignalCase> cases = {
        {"card data passes whole and unchecked", C04, hexBytes("60 FF 01 02"), 1, hexBytes("60 FF 01 02")},
        {"swipe error passes whole", C04, hexBytes("61"), 1, hexBytes("61")},
        {"ordinary reply", C04, withCrc(hexBytes("30 02 0A 0B")), 1, hexBytes("0A 0B")},
        {"ordinary reply, bad CRC", C04, hexBytes("30 02 0A 0B 00"), 2},
        {"length beyond the frame", C04, withCrc(hexBytes("30 03 0A 0B")), 3},
        {"0x99 with FF before the length", C04, withCrc(hexBytes("99 FF 01 0A")), 1, hexBytes("0A")},
        {"0x99 without FF", C04, withCrc(hexBytes("99 01 0A")), 1, hexBytes("0A")},
        {"FF is a length for other ids", C04, withCrc(hexBytes("30 FF 0A")), 3},
        {"one byte", C04, hexBytes("30"), 3},
        {"0x1A with FF and nothing after", C04, hexBytes("1A FF"), 3},
        {"0x22 goes to the generic command", C04, genericReply(0x00, hexBytes("00 03"), hexBytes("AB CD")), 1,
         hexBytes("AB CD")},
    };
    runCases(cases);
}

TEST_F(GA_ValidateSignalResultTest, C03RepliesIncludingTheNestedForm) {
    // Inner frame: id, x, data length low/high, data, CRC-16 low/high, special check byte.
    const fnd::Bytes data = hexBytes("01 02 03");
    // The CRC-16 covers the data alone, while the special check byte added below covers the whole
    // inner frame before it, CRC-16 included.
    const uint16_t crc16 = GA_getCRC16(data);
    fnd::Bytes inner = concat({hexBytes("45 00 03 00"), data, {uint8_t(crc16), uint8_t(crc16 >> 8)}});
    inner.push_back(GA_getSpecialCheckByte(inner));
    // Wraps an inner frame as 20, its length low byte first, the frame and a CRC-8. The ten-byte
    // inner frame above gives 20 0A 00. The CRC is computed on whatever is passed in, so a damaged
    // inner frame still has a correct outer check.
    auto nested = [](fnd::Bytes in) {
        return withCrc(concat({{0x20, uint8_t(in.size()), uint8_t(in.size() >> 8)}, in}));
    };
    fnd::Bytes badCrc16 = inner;
    // Index 7 is the low byte of the CRC-16, after four header bytes and three data bytes.
    badCrc16[7] ^= 0x01;
    // Sealed again so that the CRC-16 is the one check left to fail.
    badCrc16.back() = GA_getSpecialCheckByte(fnd::ByteView(badCrc16).first(badCrc16.size() - 1));
    fnd::Bytes badSpecial = inner;
    badSpecial.back() ^= 0x01;
    auto sealed = [](fnd::Bytes in) {  // appends the special check byte
        in.push_back(GA_getSpecialCheckByte(in));
        return in;
    };
    fnd::Bytes badOuter = nested(inner);
    badOuter.back() ^= 0x01;

    // Each damaged frame breaks a single check and keeps the others correct, so a verdict of 2
    // shows that this very check is made. The short inner frames are sealed as well, so their
    // verdict of 3 comes from the length.
    const std::vector<SignalCase> cases = {
        {"nested reply passes all three checks", C03, nested(inner), 1},
        {"bad outer CRC-8", C03, badOuter, 2},
        {"bad special check byte", C03, nested(badSpecial), 2},
        {"bad inner CRC-16", C03, nested(badCrc16), 2},
        {"inner length beyond the inner frame", C03, nested(sealed(hexBytes("45 00 09 00 01 02"))), 3},
        {"inner frame too short for its length field", C03, nested(sealed(hexBytes("45 00"))), 3},
        {"empty inner frame", C03, nested({}), 3},
        {"ordinary reply", C03, withCrc(hexBytes("21 02 00 0A 0B")), 1},
        {"ordinary reply, bad CRC", C03, hexBytes("21 02 00 0A 0B 00"), 2},
        {"length beyond the frame", C03, withCrc(hexBytes("21 03 00 0A 0B")), 3},
        {"acknowledgement", C03, withCrc(hexBytes("F1 01 0A")), 1},
        {"acknowledgement too short", C03, hexBytes("F1"), 3},
        {"fixed F2 00 3E", C03, hexBytes("F2 00 3E"), 1, fnd::Bytes{}},
    };
    runCases(cases);

    // Run again because the table ended on another frame.
    run(C03, nested(inner));
    // For a nested reply the member holds the inner id 45, while the dictionary keeps the outer id
    // 20.
    EXPECT_EQ(v->cCmdID, 0x45);
    EXPECT_EQ(*v->commandDataResultDict["data"].bytes(), data);
    EXPECT_EQ(v->commandDataResultDict["cCmdID"].intValue(), 0x20);
    EXPECT_EQ(*v->commandDataResultDict["wholeCommandResult"].bytes(), nested(inner));
    // C03 delivers its data through the dictionary, so callers must not look for it here.
    EXPECT_TRUE(v->commandDataResult.empty());

    run(C03, hexBytes("F2 00 3E"));
    // The fixed reply is reported whole, with its first byte as the id.
    EXPECT_EQ(*v->commandDataResultDict["data"].bytes(), hexBytes("F2 00 3E"));
    EXPECT_EQ(v->commandDataResultDict["cCmdID"].intValue(), 0xF2);
}

TEST_F(GA_ValidateSignalResultTest, C01RepliesWithEscapes) {
    // Reply 9B, id, length, data, CRC-8, B9; data 9B and a CRC of D6 need escapes on the wire.
    auto reply = [](fnd::Bytes body) {  // body: id, length, data
        // The CRC is taken before escaping and then goes through the same loop, so it covers the
        // plain bytes and is itself escaped when needed.
        body.push_back(GA_getCRC8_CCITT(body));
        fnd::Bytes wire = {0x9B};
        for (uint8_t b : body) {
            if (b == 0x9B || b == 0xB9 || b == 0xD6) wire.push_back(0xD6);
            wire.push_back(b);
        }
        wire.push_back(0xB9);
        return wire;
    };
    const fnd::Bytes escaped = reply(hexBytes("31 00 03 9B D6 B9"));
    // One start byte, seven body bytes with the CRC, three escapes and one end byte make 12, or 13
    // if the CRC is 9B. This confirms that the frame really contains the escapes under test.
    ASSERT_EQ(escaped.size(), 1u + 7 + 3 + 1 + (GA_getCRC8_CCITT(hexBytes("31 00 03 9B D6 B9")) == 0x9B ? 1 : 0));
    fnd::Bytes badEnd = reply(hexBytes("31 00 01 05"));
    badEnd.back() = 0xBA;
    fnd::Bytes badCrc = reply(hexBytes("31 00 01 05"));
    // The CRC is the last byte before the end marker.
    badCrc[badCrc.size() - 2] ^= 0x01;
    // The result keeps id and length as well as the data, unlike the other formats. In the last
    // case five wire bytes shrink to three once the escapes are removed; it ends in 9B, not B9,
    // yet gives 3, so the length is judged ahead of the end marker.
    const std::vector<SignalCase> cases = {
        {"escaped data", C01, escaped, 1, hexBytes("31 00 03 9B D6 B9")},
        {"1D 6D 6F is not an escape", C01, reply(hexBytes("31 00 03 1D 6D 6F")), 1, hexBytes("31 00 03 1D 6D 6F")},
        {"wrong start", C01, hexBytes("9C 31 00 00 00 B9"), 4},
        {"three bytes", C01, hexBytes("9B 31 00"), 4},
        {"wrong end marker", C01, badEnd, 4},
        {"bad CRC", C01, badCrc, 2},
        {"length beyond the frame", C01, hexBytes("9B 31 00 05 01 02 B9"), 3},
        {"escapes leave too little", C01, hexBytes("9B D6 9B D6 9B"), 3},
    };
    runCases(cases);
}

TEST_F(GA_ValidateSignalResultTest, GenericCommandReplies) {
    const fnd::Bytes good = genericReply(0x05, hexBytes("00 03"), hexBytes("AB CD EF"));
    fnd::Bytes badSpecial = good;
    // The special check byte is second from the end, just before the CRC-8.
    badSpecial[good.size() - 2] ^= 0x01;
    badSpecial.back() = 0;
    {
        fnd::Bytes covered(badSpecial.begin(), badSpecial.end() - 1);
        // The CRC is recomputed with FF in the status position, as the validator does it, so the
        // frame fails on the special check byte and not on a stale CRC.
        covered[1] = 0xFF;
        badSpecial.back() = GA_getCRC8_CCITT(covered);
    }
    fnd::Bytes badCrc = good;
    badCrc.back() ^= 0x01;
    // A length of 2 cannot hold the two set id bytes and the check byte, so it is refused even
    // though the frame is long enough.
    const std::vector<SignalCase> cases = {
        {"valid, CRC taken with FF for the status", Generic, good, 1, hexBytes("AB CD EF")},
        {"empty payload", Generic, genericReply(0x00, hexBytes("12 34"), {}), 1, fnd::Bytes{}},
        {"bad special check byte", Generic, badSpecial, 2},
        {"bad CRC-8", Generic, badCrc, 2},
        {"length beyond the frame", Generic, hexBytes("22 00 00 09 00 03 AB CD"), 3},
        {"length shorter than the set id and check byte", Generic, hexBytes("22 00 00 02 00 03 AB CD"), 3},
        {"five bytes", Generic, hexBytes("22 00 00 00 00"), 3},
    };
    runCases(cases);
    run(Generic, good);
    // The set id is stored as hex text, not as a number or raw bytes.
    EXPECT_EQ(*v->commandDataResultDict["cmdSetID"].text(), "0003");
}

TEST_F(GA_ValidateSignalResultTest, C06C07C08C09C10Replies) {
    // In C06 an even id is followed directly by data, whereas an odd id carries a two-byte length
    // after one more byte, as in 31 00 00 02 0A 0B. In C08 the second argument changes how D1 is
    // read: with 1 it has the long header 00 00 02, with 0 a single length byte 02.
    const std::vector<SignalCase> cases = {
        {"C06 even id", C06, concat({hexBytes("02"), withCrc(hexBytes("30 07")), hexBytes("03")}), 1, hexBytes("07")},
        {"C06 odd id", C06, concat({hexBytes("02"), withCrc(hexBytes("31 00 00 02 0A 0B")), hexBytes("03")}), 1,
         hexBytes("0A 0B")},
        {"C06 bad CRC", C06, hexBytes("02 31 00 00 02 0A 0B 00 03"), 2},
        {"C06 odd id without the end byte", C06, concat({hexBytes("02"), withCrc(hexBytes("31 00 00 02 0A 0B"))}), 4},
        {"C06 zeros ignored", C06, hexBytes("00 00 12"), std::nullopt},
        {"C06 four bytes", C06, hexBytes("02 30 07 00"), 4},
        {"C06 other start", C06, hexBytes("05 30 07 00 00"), 4},
        {"C07 acknowledgement", C07, withCrc(hexBytes("F1 00 12 34")), 1, hexBytes("12 34")},
        {"C07 acknowledgement too short", C07, hexBytes("F1 00 12 34"), 3},
        {"C07 0x23 as C04", C07, withCrc(hexBytes("23 01 0A")), 1, hexBytes("0A")},
        {"C07 others as C05 without the AA exception", C07, hexBytes("AA 00 00 01 0A 00"), 2},
        {"C07 others as C05 without the special check", C07, withCrc(hexBytes("27 00 00 02 0A 0B")), 1,
         hexBytes("0A 0B")},
        {"C08 plain", C08, withCrc(hexBytes("12 01 55")), 1, hexBytes("55")},
        {"C08 wrapper with a bad sum", C08, hexBytes("F0 04 12 01 55 CD D6"), 2},
        {"C08 wrapper too short", C08, hexBytes("F1 0F"), 3},
        {"C08 wrapper with an empty inner frame", C08, hexBytes("F0 00 10"), 3},
        {"C08 sub-protocol 1, long length", C08Sub1, withCrc(hexBytes("D1 00 00 02 0A 0B")), 1, hexBytes("0A 0B")},
        {"C08 sub-protocol 0 reads one length byte", C08, withCrc(hexBytes("D1 02 0A 0B")), 1, hexBytes("0A 0B")},
        {"C08 length beyond the frame", C08, hexBytes("12 05 55 CD"), 3},
        {"C09 whole frame", C09, hexBytes("33 44"), 1, hexBytes("33 44")},
        {"C10 whole frame", C10, hexBytes("00 33 44"), 1, hexBytes("00 33 44")},
        {"C10 one byte", C10, hexBytes("00"), 3},
    };
    runCases(cases);
    run(C10, hexBytes("00 33 44"));
    // In C10 the id is the second byte of the frame.
    EXPECT_EQ(v->cCmdID, 0x33);
}

TEST_F(GA_ValidateSignalResultTest, C11Classification) {
    // The second byte 21 splits into maximum block index 2 and current block index 1, and 00 03 is
    // the data length, high byte first.
    const fnd::Bytes channel = withCrc(hexBytes("C1 21 00 03 0A 0B 0C"));
    EXPECT_EQ(run(C11, channel), 5);
    const auto& d = v->commandDataResultDict;
    EXPECT_EQ(d["firstByte"].intValue(), 0xC1);
    EXPECT_EQ(d["isResend"], fnd::Value(true));
    EXPECT_EQ(d["isEncrypted"], fnd::Value(true));
    EXPECT_EQ(d["channelStatus"].intValue(), 1);
    EXPECT_EQ(d["maxBlockIndex"].intValue(), 2);
    EXPECT_EQ(d["currentBlockIndex"].intValue(), 1);
    EXPECT_EQ(d["channelDataLength"].intValue(), 3);
    EXPECT_EQ(*d["channelData"].bytes(), hexBytes("0A 0B 0C"));
    EXPECT_EQ(*d["wholeReceivedData"].bytes(), channel);

    struct C11Case {
        const char* name;
        fnd::Bytes frame;
        // C11 reports its findings by which key is present in the dictionary, so one verdict of 5
        // covers success and error alike.
        std::optional<std::string> key;  // the key that classifies it; nothing: no verdict
        std::string value = {};          // for "ChannelValidationError"
    };
    fnd::Bytes badCrc = channel;
    badCrc.back() ^= 0x01;
    // A start-up reply wins even when the frame would also be a channel frame.
    const fnd::Bytes startUp = withCrc(hexBytes("00 00 00 0A 66 07 00 3F 00 00 03 E8 01 BD"));
    // The cases fix the order of the tests: swiper acknowledgement, start-up reply, old firmware,
    // then channel frame. F1 50 is an old-firmware start, yet at 12 bytes it counts as a swiper
    // acknowledgement. The frame cut short announces 5 data bytes, so 10 bytes in total, and has
    // 7.
    const C11Case kCases[] = {
        {"swiper acknowledgement, 12 bytes", withCrc(hexBytes("F1 01 02 03 04 05 06 07 08 09 0A")),
         "SwitchAPI_isSwiperCommand"},
        {"swiper acknowledgement, 15 bytes", withCrc(hexBytes("F2 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D")),
         "SwitchAPI_isSwiperCommand"},
        {"swiper acknowledgement before the old-firmware test", withCrc(hexBytes("F1 50 02 03 04 05 06 07 08 09 0A")),
         "SwitchAPI_isSwiperCommand"},
        {"start-up reply before channel parsing", startUp, "SwitchAPI_isBT0x66StartUpResponse"},
        {"valid old-firmware acknowledgement", withCrc(hexBytes("F1 50 00")), "SwitchAPI_isReceivedOldFirmwareCommand"},
        {"invalid old-firmware frame: ignored", hexBytes("51 00 00 01 0A 00"), std::nullopt},
        {"four bytes", hexBytes("00 00 00 00"), "ChannelValidationError", "ChannelValidationError_Format"},
        {"cut short: waits", hexBytes("00 00 00 05 0A 0B 0C"), std::nullopt},
        {"bad CRC", badCrc, "ChannelValidationError", "ChannelValidationError_Crc"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto state = run(C11, c.frame);
        if (!c.key) {
            EXPECT_EQ(state, std::nullopt);
            continue;
        }
        ASSERT_EQ(state, 5);
        // Asserted first because the value is dereferenced below.
        ASSERT_TRUE(v->commandDataResultDict.contains(*c.key));
        if (!c.value.empty()) {
            EXPECT_EQ(*v->commandDataResultDict[*c.key].text(), c.value);
        }
    }
    // The stuffed old-firmware reply: CC CC stands for CC, so the CRC checks out after unstuffing.
    fnd::Bytes inner = withCrc(hexBytes("51 00 00 01 CC"));
    fnd::Bytes stuffed = hexBytes("AA 51 00 00 01 CC CC");
    stuffed.push_back(inner.back());
    stuffed.push_back(0xBB);
    EXPECT_EQ(run(C11, stuffed), 5);
    // The dictionary keeps the bytes as received, still stuffed; unstuffing serves the check
    // alone.
    EXPECT_EQ(*v->commandDataResultDict["SwitchAPI_OldCommandData"].bytes(), stuffed);
}

TEST_F(GA_ValidateSignalResultTest, OldProtocolTests) {
    struct Prefix {
        fnd::Bytes frame;
        bool old;
    };
    // One or two bytes decide, after an optional leading AA. 51 and 4E suffice alone, but F1
    // counts only when 50 follows.
    const Prefix kPrefixes[] = {{hexBytes("51"), true}, {hexBytes("4E 00"), true}, {hexBytes("F1 50"), true},
                                {hexBytes("AA 51"), true}, {hexBytes("AA F1 00"), true}, {hexBytes("F1 51"), false},
                                {hexBytes("AA"), false}, {{}, false}};
    for (const auto& p : kPrefixes)
        EXPECT_EQ(GA_ValidateSignalResult::isOldCommandProtocolPrefix(p.frame), p.old) << fnd::toHex(p.frame);

    struct Valid {
        const char* name;
        fnd::Bytes frame;
        bool valid;
    };
    // The length 00 01 asks for one data byte, but 51 00 00 01 and its CRC leave none. That is
    // accepted for 51 because the last byte is the CRC of the rest, and refused for 4E. A byte
    // after a complete reply is tolerated.
    const Valid kValid[] = {
        {"empty", {}, true},
        {"acknowledgement", withCrc(hexBytes("F1 50 00")), true},
        {"acknowledgement, bad CRC", hexBytes("F1 50 00 00"), false},
        {"reply with a trailing byte", concat({withCrc(hexBytes("4E 00 00 01 0A")), hexBytes("00")}), true},
        {"0x51 ending in its CRC", withCrc(hexBytes("51 00 00 01")), true},
        {"other id ending in its CRC", withCrc(hexBytes("4E 00 00 01")), false},
        {"too short", hexBytes("51 00 00"), false},
        {"length beyond the frame", withCrc(hexBytes("51 00 00 09 0A")), false},
    };
    for (const auto& c : kValid)
        EXPECT_EQ(GA_ValidateSignalResult::isValidOldCommandProtocol(c.frame), c.valid) << c.name;

    EXPECT_EQ(GA_ValidateSignalResult::removeByteStuffing(hexBytes("12 CC CC")), hexBytes("12 CC CC"));  // not stuffed
    EXPECT_EQ(GA_ValidateSignalResult::removeByteStuffing(hexBytes("AA CC BB")), hexBytes("AA BB"));     // short: whole
    // A CC before an ordinary byte is data and stays, while the one just before the end marker is
    // dropped.
    EXPECT_EQ(GA_ValidateSignalResult::removeByteStuffing(hexBytes("AA 01 CC 02 CC BB")), hexBytes("01 CC 02"));
}

TEST_F(GA_ValidateSignalResultTest, SmallConversions) {
    // The length is the third and fourth byte, high byte first, here 258. Four header bytes and
    // one CRC byte make 263. With fewer than four bytes the length is not known yet, which gives
    // 0.
    EXPECT_EQ(GA_ValidateSignalResult::getExpectedCommandLength_C11(hexBytes("00 00 01 02")), 0x102 + 5);
    EXPECT_EQ(GA_ValidateSignalResult::getExpectedCommandLength_C11(hexBytes("00 00 01")), 0);

    struct Hex {
        const char* text;
        fnd::Bytes bytes;
    };
    // Digits are read in pairs and a lone last digit is dropped. A pair counts up to its first
    // invalid digit, so 1Z becomes 01 and ZZ becomes 00.
    const Hex kHex[] = {{"", {}}, {"A", {}}, {"0aFf", hexBytes("0A FF")},
                        {"123", hexBytes("12")}, {"1Z", hexBytes("01")}, {"ZZ", hexBytes("00")}};
    for (const auto& h : kHex) EXPECT_EQ(GA_ValidateSignalResult::hexStringToBytes(h.text), h.bytes) << h.text;
}

// Every proper prefix of a valid reply is rejected without a valid verdict and without reading past it.
TEST_F(GA_ValidateSignalResultTest, TruncatedRepliesAreLengthErrors) {
    struct Truncated {
        Format format;
        fnd::Bytes reply;
        // The expected verdict is a length error, not a checksum error, so the length must be
        // tested before the CRC is looked at.
        int shortState;
    };
    const Truncated kCases[] = {
        {C03, withCrc(hexBytes("21 02 00 0A 0B")), 3},
        {C04, withCrc(hexBytes("30 02 0A 0B")), 3},
        {C05, withCrc(hexBytes("02 80 00 02 01 02")), 3},
        {C07, withCrc(hexBytes("30 00 00 02 0A 0B")), 3},
        {C08, withCrc(hexBytes("12 02 0A 0B")), 3},
        {C08Sub1, withCrc(hexBytes("D0 00 00 02 0A 0B")), 3},
        {Generic, genericReply(0x00, hexBytes("00 03"), hexBytes("AB CD")), 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::toHex(c.reply));
        // The full reply must pass first, or the rejected prefixes would prove nothing. In most
        // formats it also leaves data behind that the first prefix has to clear.
        EXPECT_EQ(run(c.format, c.reply), 1);
        // Starts at one because an empty frame publishes no verdict at all.
        for (size_t n = 1; n < c.reply.size(); ++n) {
            fnd::Bytes prefix(c.reply.begin(), c.reply.begin() + long(n));
            EXPECT_EQ(run(c.format, prefix), c.shortState) << n;
            EXPECT_TRUE(v->commandDataResult.empty());
        }
    }
}

TEST_F(GA_ValidateSignalResultTest, EmptyFramesGiveNoVerdictAndEachValidationClearsTheLastResult) {
    for (Format f : {C01, C03, C04, C05, C06, C07, C08, C09, C10, C11, Generic}) EXPECT_EQ(run(f, {}), std::nullopt);

    run(C05, hexBytes("02 80 00 02 01 02 08"));
    ASSERT_FALSE(v->commandDataResult.empty());
    EXPECT_EQ(v->Debug_ReceivedHexString, "[Length: 7]:02800002010208");
    // The failed validation empties the result but still records the bytes it received.
    run(C05, hexBytes("02 80 00 02 01 02 09"));
    EXPECT_TRUE(v->commandDataResult.empty());
    EXPECT_EQ(v->currReceivedByteStr, "02800002010209");
}

// Classic-Bluetooth pieces of a C06 reply are collected until a quiet 0.25 s, then validated together.
class C06AccumulationTest : public GA_ValidateSignalResultTest {
protected:
    // Stands in for a timer: the test decides when the call runs and can see whether it was
    // cancelled.
    struct Pending {
        double seconds;
        std::function<void()> call;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Pending>> scheduled;

    void SetUp() override {
        // The base class installs the observer, without which no verdict would reach the list.
        GA_ValidateSignalResultTest::SetUp();
        v->setDelayedCallScheduler([this](double seconds, std::function<void()> call) {
            // The list and the returned canceller share the entry, so a cancellation is visible to
            // the test.
            auto p = std::make_shared<Pending>(Pending{seconds, std::move(call)});
            scheduled.push_back(p);
            return std::function<void()>([p] { p->cancelled = true; });
        });
    }
    void fireLast() {
        ASSERT_FALSE(scheduled.empty());
        auto p = scheduled.back();
        // Cancelling just sets a flag here and the call remains stored, so this stops a test from
        // firing one that a real timer would have dropped.
        ASSERT_FALSE(p->cancelled);
        p->call();
    }
};

TEST_F(C06AccumulationTest, PiecesJoinIntoOneReply) {
    const fnd::Bytes reply = concat({hexBytes("02"), withCrc(hexBytes("31 00 00 02 0A 0B")), hexBytes("03")});
    // These tests call the validator directly, not through run(), so they must clear the list
    // themselves.
    states.clear();
    // The nine-byte reply arrives as 4, 3 and 2 bytes. Each piece cancels the wait started by the
    // one before and starts a new one, so three waits are scheduled and just the last is live.
    v->validateSignalResult_C06(fnd::ByteView(reply).first(4), true, false);
    v->validateSignalResult_C06(fnd::ByteView(reply).subspan(4, 3), true, false);
    v->validateSignalResult_C06(fnd::ByteView(reply).subspan(7), true, false);
    EXPECT_TRUE(states.empty());
    ASSERT_EQ(scheduled.size(), 3u);
    EXPECT_TRUE(scheduled[0]->cancelled);
    EXPECT_TRUE(scheduled[1]->cancelled);
    EXPECT_EQ(scheduled[2]->seconds, 0.25);
    EXPECT_EQ(v->tempBTv2Data, reply);

    fireLast();
    EXPECT_EQ(states, std::vector<int>{1});
    EXPECT_EQ(v->commandDataResult, hexBytes("0A 0B"));
    // The buffer must be empty after the verdict, or the next reply would be appended to this one.
    EXPECT_TRUE(v->tempBTv2Data.empty());
}

TEST_F(C06AccumulationTest, AnIncompleteCollectionIsAFormatError) {
    states.clear();
    v->validateSignalResult_C06(hexBytes("02 31 00"), true, false);
    fireLast();
    EXPECT_EQ(states, std::vector<int>{4});
    // A failed collection is dropped as well, so its bytes cannot spoil the next reply.
    EXPECT_TRUE(v->tempBTv2Data.empty());

    // Audio bytes are never collected.
    states.clear();
    v->validateSignalResult_C06(hexBytes("02 31 00"), false, false);
    EXPECT_EQ(states, std::vector<int>{4});
    // The count is still the one from the Bluetooth piece above, so this call validated at once.
    EXPECT_EQ(scheduled.size(), 1u);
}

TEST_F(C06AccumulationTest, DestroyingTheValidatorCancelsThePendingValidation) {
    v->validateSignalResult_C06(hexBytes("02 31"), true, false);
    ASSERT_EQ(scheduled.size(), 1u);
    v.reset();
    // The fixture still holds the scheduled call, so cancellation at this point also shows that
    // the call does not keep the validator alive.
    EXPECT_TRUE(scheduled[0]->cancelled);
}

// Without an injected scheduler the final validation is a delayed call on the calling thread's run loop,
// restarted by every piece.
TEST_F(GA_ValidateSignalResultTest, C06FinalValidationRunsOnTheRunLoop) {
    auto& world = *fnd::World::current();
    const fnd::Bytes reply = concat({hexBytes("02"), withCrc(hexBytes("31 00 00 02 0A 0B")), hexBytes("03")});
    states.clear();
    v->validateSignalResult_C06(fnd::ByteView(reply).first(5), true, false);
    // The pieces are 0.2 s apart. After another 0.2 s the first wait would be long over, but the
    // second still has 0.05 s to run, so there is no verdict until the third advance.
    world.advance(fnd::fromSeconds(0.2));
    v->validateSignalResult_C06(fnd::ByteView(reply).subspan(5), true, false);
    world.advance(fnd::fromSeconds(0.2));
    EXPECT_TRUE(states.empty());
    world.advance(fnd::fromSeconds(0.05) + fnd::kDeadlineLatency);
    EXPECT_EQ(states, std::vector<int>{1});
    EXPECT_EQ(v->commandDataResult, hexBytes("0A 0B"));
    EXPECT_TRUE(v->tempBTv2Data.empty());

    // A pending call keeps the validator alive after its owner lets go.
    std::weak_ptr<GA_ValidateSignalResult> weak = v;
    v->validateSignalResult_C06(hexBytes("02 31"), true, false);
    v.reset();
    // Unlike the injected scheduler, the run loop call owns the validator until it has fired.
    EXPECT_FALSE(weak.expired());
    world.advance(fnd::fromSeconds(0.25) + fnd::kDeadlineLatency);
    // The list still starts with the verdict of the first reply, so the newest entry is the one to
    // look at.
    EXPECT_EQ(states.back(), 4);
    EXPECT_TRUE(weak.expired());
}

// A reply laid out like the request body (preamble, 01 marker and dummy bytes stripped) validates back to
// the request's data.
TEST_F(GA_ValidateSignalResultTest, BuilderToValidatorRoundTrips) {
    auto builder = fnd::make<GA_CommandFormatBuilder>();
    // 9B and CC are marker or escape bytes in other formats, so they must come through these
    // formats untouched.
    const fnd::Bytes data = hexBytes("10 20 30 9B CC");
    struct RoundTrip {
        int client;
        Format format;
        uint8_t cmd;
        // What surrounds the body depends on the client, so each case gives its own counts to cut
        // from both ends.
        size_t strip;  // bytes before the body
        size_t dummy;  // bytes after it
        int subProtocol = 0;
    };
    const RoundTrip kCases[] = {
        {1, C03, 0x21, 4, 2},   {0, C04, 0x30, 81, 1},       {4, C05, 0x02, 17, 1},
        {7, C05, 0x43, 17, 1},  {8, C08, 0x12, 17, 1},       {11, C08Sub1, 0xD0, 1, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.client);
        builder->clientCode = c.client;
        builder->setDefaultSettingByClientCode();
        // Set after the client defaults so that the value of this case is the one in effect.
        builder->subProtocolVersion = c.subProtocol;
        fnd::Bytes payload = data;
        // For 0x43 the validator expects a special check byte at the end of the data and removes
        // it, so the request has to carry one for the result to equal the original data.
        if (c.cmd == 0x43) payload.push_back(GA_getSpecialCheckByte(data));
        auto frame = builder->getWholeCommandData(c.cmd, false, payload, true, true, 0);
        // The frame is dereferenced below, so a failed build has to end the test here.
        ASSERT_TRUE(frame);
        fnd::Bytes body(frame->begin() + long(c.strip), frame->end() - long(c.dummy));
        ASSERT_EQ(run(c.format, body), 1);
        EXPECT_EQ(v->cCmdID, c.cmd);
        if (c.format == C03)
            EXPECT_EQ(*v->commandDataResultDict["data"].bytes(), data);
        else
            EXPECT_EQ(v->commandDataResult, data);
    }

    builder->clientCode = 13;
    builder->setDefaultSettingByClientCode();
    GA_ApiCommand command;
    command.apiCommandID = "8032";
    command.apiCommandData = data;
    command.isResend = true;
    auto channel = builder->getWholeCommandData_C11(command);
    ASSERT_EQ(run(C11, channel), 5);
    // The channel frame carries the command wrapped as channel data, so it is compared with the
    // builder's own channel data and not with the raw bytes.
    EXPECT_EQ(*v->commandDataResultDict["channelData"].bytes(), builder->getChannelData_C11(command));
    EXPECT_EQ(v->commandDataResultDict["isResend"], fnd::Value(true));
}

}  // namespace
}  // namespace zenta
