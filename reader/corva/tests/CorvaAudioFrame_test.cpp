/*
 * Checks the building of 'M' command frames, the hex helpers, the FSK MAC, the validation of 'm'
 * replies and the decoding of line bits into bytes, mostly against fixed expected values. Command
 * frames are built through frameOf, which turns a refusal into empty bytes so that whole frames
 * can be compared. The FSK tests take their key from the settings and depend on it being the
 * 8-byte key behind the expected MACs.
 */
#include "reader/corva/CorvaAudioFrame.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Settings.h"
#include "reader/corva/CorvaFskMac.h"

namespace corva {
namespace {

fnd::Bytes fskKey() { return fnd::Settings::current().hexBytes("corva.fskMacKey").value_or(fnd::Bytes{}); }

// The buffer starts at the largest frame size and is cut to the length MakeCmd reports. Empty can
// only mean a refusal, because even an empty command gives four bytes.
fnd::Bytes frameOf(FrameVariant variant, const std::string& hex, fnd::ByteView key = {}) {
    fnd::Bytes out(CorvaAudioFrame::kMaxFrame);
    auto length = CorvaAudioFrame::MakeCmd(variant, hex, out, key);
    if (!length) return {};
    out.resize(*length);
    return out;
}

TEST(CorvaAudioFrame, CommandFrameLayoutAndCheckByte) {
    // 'M' ^ 00 ^ 01 ^ 02 = 0x4E (computed independently).
    EXPECT_EQ(frameOf(FrameVariant::F2F, "02"), (fnd::Bytes{0x4D, 0x00, 0x01, 0x02, 0x4E}));
    EXPECT_EQ(frameOf(FrameVariant::F2F4k, "02"), (fnd::Bytes{0x4D, 0x00, 0x01, 0x02, 0x4E}));
    // With no command bytes and a zero length, the check byte is the 'M' itself.
    EXPECT_EQ(frameOf(FrameVariant::F2F, ""), (fnd::Bytes{0x4D, 0x00, 0x00, 0x4D}));
    // Upper-case digits are accepted and an odd last digit is ignored.
    EXPECT_EQ(frameOf(FrameVariant::F2F, "aB0"), (fnd::Bytes{0x4D, 0x00, 0x01, 0xAB, 0x4D ^ 0x01 ^ 0xAB}));
    // One non-hex digit refuses the whole command.
    EXPECT_TRUE(frameOf(FrameVariant::F2F, "0g").empty());
}

TEST(CorvaAudioFrame, HexHelpers) {
    EXPECT_EQ(HexToBin("00aBFf7"), (fnd::Bytes{0x00, 0xAB, 0xFF}));
    EXPECT_FALSE(HexToBin("0x"));
    EXPECT_EQ(BinToHex(fnd::Bytes{0x4D, 0x00, 0xAB}), "4d00ab");
    uint8_t small[1];
    // Two bytes do not fit the one-byte output, so the call fails.
    EXPECT_FALSE(HexToBinInto("0001", small));
}

TEST(CorvaAudioFrame, ZeroPaddingOfLongCommands) {
    struct Case {
        FrameVariant variant;
        size_t hexChars;
        size_t lengthField;
        size_t frameLength;
    };
    // The length field counts command, padding and MAC; the frame adds 4 bytes for 'M', the two
    // length bytes and the check byte. F2F with 496 digits: 248 bytes + 4 zeros = 252, frame 256.
    // With 504 digits the 252 bytes go unpadded and give the same sizes. Fsk adds a 4-byte MAC:
    // 248 + 4 + 4 = 256, frame 260.
    const Case kCases[] = {
        {FrameVariant::F2F, 494, 247, 251},  {FrameVariant::F2F, 496, 252, 256},
        {FrameVariant::F2F, 503, 255, 259},  {FrameVariant::F2F, 504, 252, 256},
        {FrameVariant::F2F4k, 496, 248, 252}, {FrameVariant::Fsk, 496, 256, 260},
        {FrameVariant::Fsk, 504, 256, 260},
    };
    const auto key = fskKey();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.hexChars);
        const auto frame = frameOf(c.variant, std::string(c.hexChars, '1'), key);
        ASSERT_EQ(frame.size(), c.frameLength);
        EXPECT_EQ(size_t(frame[1]) << 8 | frame[2], c.lengthField);
        // Padding applies from 496 to 503 digits, which is 248 to 251 command bytes, and not to
        // F2F4k.
        const bool padded = c.variant != FrameVariant::F2F4k && c.hexChars >= 496 && c.hexChars <= 503;
        const size_t command = c.hexChars / 2;
        if (padded) {
            // The command bytes are 0x11, so zeros straight after them must be padding; in an Fsk
            // frame they come before the MAC.
            for (size_t i = 0; i < 4; ++i) EXPECT_EQ(frame[3 + command + i], 0x00);
        } else {
            EXPECT_EQ(frame[3 + command - 1], 0x11);
        }
    }
}

TEST(CorvaAudioFrame, RefusesFramesOverTheBuffer) {
    // 996 bytes of command fill the 1000-byte frame buffer exactly; one more does not fit.
    EXPECT_EQ(frameOf(FrameVariant::F2F, std::string(2 * 996, '0')).size(), 1000u);
    EXPECT_TRUE(frameOf(FrameVariant::F2F, std::string(2 * 997, '0')).empty());
    // The MAC takes four bytes of the room: 993 + 4 + 4 = 1001, one too many.
    EXPECT_TRUE(frameOf(FrameVariant::Fsk, std::string(2 * 993, '0'), fskKey()).empty());
}

TEST(CorvaFskMac, KnownAnswers) {
    const auto key = fskKey();
    // Stops here on a missing or wrong-sized key, before the MACs are compared.
    ASSERT_EQ(key.size(), 8u);
    // First 4 bytes of DES over eight zero bytes (computed independently with a stock DES).
    EXPECT_EQ(js_calmac({}, key), (std::array<uint8_t, 4>{0x1f, 0xb9, 0x38, 0x43}));
    // Blocks are XORed without chaining: nine bytes equal the first eight XOR the ninth zero-padded.
    const fnd::Bytes nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The ninth byte forms a second block 9, 0, 0, ... that changes only the first byte.
    const fnd::Bytes folded{1 ^ 9, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(js_calmac(nine, key), js_calmac(folded, key));
    // A 7-byte key and an input of 2001 bytes are both refused.
    EXPECT_FALSE(js_calmac({}, fnd::Bytes(7)));
    EXPECT_FALSE(js_calmac(fnd::Bytes(2001), key));
}

TEST(CorvaFskMac, ExtKsnCommandFrame) {
    // The FSK frame of the extended KSN request (MAC computed independently with a stock DES).
    EXPECT_EQ(fnd::toHex(frameOf(FrameVariant::Fsk, "000280040000", fskKey()), false),
              "4d000a000280040000" "5d4e1608" "cc");
    // A 3-byte command gives an 11-byte frame.
    const auto frame = frameOf(FrameVariant::Fsk, "010203", fskKey());
    // 3 command bytes + 4 MAC bytes give the length 7, and the four framing bytes make 11.
    ASSERT_EQ(frame.size(), 11u);
    EXPECT_EQ(frame[2], 0x07);
    EXPECT_TRUE(frameOf(FrameVariant::Fsk, "010203", fnd::Bytes(5)).empty());
}

TEST(CorvaAudioFrame, ReplyCheck) {
    const fnd::Bytes good{0x6D, 0x00, 0x02, 0x02, 0x93, 0x6D ^ 0x02 ^ 0x02 ^ 0x93};
    struct Case {
        const char* name;
        fnd::Bytes bytes;
        std::optional<size_t> offset;
    };
    auto with = [&](fnd::Bytes prefix, fnd::Bytes suffix) {
        prefix.insert(prefix.end(), good.begin(), good.end());
        prefix.insert(prefix.end(), suffix.begin(), suffix.end());
        return prefix;
    };
    fnd::Bytes badCheck = good;
    // One flipped bit is enough to spoil the check byte.
    badCheck.back() ^= 1;
    fnd::Bytes badThenGood = badCheck;
    badThenGood.insert(badThenGood.end(), good.begin(), good.end());
    // Each offset is where the frame starts in the input, or none when the reply must be refused.
    // A length of 9 would need 13 bytes from the 'm', but that case has only 5.
    const Case kCases[] = {
        {"exact", good, 0},
        {"leading and trailing bytes", with({0x11, 0x22}, {0x33}), 2},
        {"wrong check byte", badCheck, std::nullopt},
        {"only the first 'm' is tried", badThenGood, std::nullopt},
        {"length beyond the bytes", {0x6D, 0x00, 0x09, 0x00, 0x00}, std::nullopt},
        {"fewer than 4 bytes from the 'm'", {0x00, 0x6D, 0x00, 0x00}, std::nullopt},
        {"no 'm'", {0x01, 0x02, 0x03, 0x04}, std::nullopt},
        {"empty data", {0x6D, 0x00, 0x00, 0x6D}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto frame = CorvaAudioFrame::CheckReply(c.bytes);
        ASSERT_EQ(frame.has_value(), c.offset.has_value());
        if (frame) {
            // Subtracting the pointers works because the returned frame is a view into the input,
            // not a copy.
            EXPECT_EQ(frame->data() - c.bytes.data(), long(*c.offset));
            // Reading the low length byte alone is enough, as the accepted cases have a zero high
            // byte.
            EXPECT_EQ(frame->size(), size_t(frame->data()[2]) + 4);
        }
    }
}

TEST(CorvaAudioFrame, BitsToBytes) {
    // The first number is a count of idle 1 bits; each later one is a byte sent as a 0 start bit,
    // eight data bits with the lowest first, and a 1 stop bit. 0x6D becomes 0, 1 0 1 1 0 1 1 0, 1.
    auto bitsOf = [](std::initializer_list<int> idleThenBytes) {
        std::vector<uint8_t> bits;
        bool first = true;
        for (int v : idleThenBytes) {
            if (first) {
                bits.insert(bits.end(), size_t(v), 1);
                first = false;
                continue;
            }
            bits.push_back(0);
            for (int k = 0; k < 8; ++k) bits.push_back((v >> k) & 1);
            bits.push_back(1);
        }
        return bits;
    };
    uint8_t out[8];
    auto bits = bitsOf({5, 0x6D, 0xA5});
    EXPECT_EQ(CorvaAudioFrame::getrecdata(bits, out), 2u);
    EXPECT_EQ(out[0], 0x6D);
    EXPECT_EQ(out[1], 0xA5);
    // A byte cut off by the end is dropped.
    const std::vector<uint8_t> cut(bits.begin(), bits.end() - 2);
    // The cut removes the stop bit and the top data bit of 0xA5, leaving only 0x6D whole.
    EXPECT_EQ(CorvaAudioFrame::getrecdata(cut, out), 1u);
    // After 20 idle bits the bytes before them are dropped when asked to.
    auto stray = bitsOf({3, 0x42});
    auto reply = bitsOf({20, 0x6D});
    stray.insert(stray.end(), reply.begin(), reply.end());
    // Without the flag the stray 0x42 is kept, so two bytes come out.
    EXPECT_EQ(CorvaAudioFrame::getrecdata(stray, out), 2u);
    ASSERT_EQ(CorvaAudioFrame::getrecdata(stray, out, true), 1u);
    EXPECT_EQ(out[0], 0x6D);
    // A full output ends with nothing.
    EXPECT_FALSE(CorvaAudioFrame::getrecdata(bitsOf({1, 1, 2, 3}), std::span<uint8_t>(out, 2)));
}

}  // namespace
}  // namespace corva
