/*
 * Checks the DES ciphers, the link framing built on them and the digit-packing helpers against
 * fixed answers, boundary sizes and damaged input. Frames are nested: a payload gets a length and
 * an XOR check, is encrypted under the link key, and the ciphertext gets a length and check of its
 * own. The link key is shared state: one test replaces it, while the frame answers hold only under
 * "58203746", so that change must not outlast its test.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Settings.h"
#include "reader/v50/Crypto.h"

namespace v50 {
namespace {

using fnd::Bytes;

Bytes hex(std::string_view text) { return fnd::fromHex(text).value(); }

// An outer frame around any inner plaintext, so that damaged inner frames can be made.
Bytes outerFrame(const Bytes& inner, const Bytes& key = Crypto::CommunicateKey()) {
    Bytes cipher = Des(key, inner, 0);
    Bytes out(2 + cipher.size());
    // The big-endian length counts the ciphertext and the check byte but not itself: 8 cipher
    // bytes give 0009 and a frame of 11. The check is computed last because it covers the length
    // bytes too.
    out[0] = uint8_t((cipher.size() + 1) >> 8);
    out[1] = uint8_t(cipher.size() + 1);
    std::copy(cipher.begin(), cipher.end(), out.begin() + 2);
    out.push_back(CommCalcXOR(out));
    return out;
}

TEST(V50CryptoTest, DesKnownAnswer) {
    // Computed independently (the classic single-DES worked example).
    EXPECT_EQ(fnd::toHex(Des(hex("133457799BBCDFF1"), hex("0123456789ABCDEF"), 0)), "85E813540F0AB405");
    // The last argument picks the direction: 0 encrypts, 1 decrypts.
    EXPECT_EQ(fnd::toHex(Des(hex("133457799BBCDFF1"), hex("85E813540F0AB405"), 1)), "0123456789ABCDEF");
    // Computed independently: a work-key derivation block under a double-length key.
    const Bytes tmk = hex("0123456789ABCDEFFEDCBA9876543210");
    // The second half of the plain block is the bitwise complement of the first: 12345678FF000001
    // against EDCBA98700FFFFFE.
    EXPECT_EQ(fnd::toHex(Des3_2(tmk, hex("12345678FF000001EDCBA98700FFFFFE"), 0)), "BDA1C1D6CE3D01EE53C62135CFDCA193");
    EXPECT_EQ(fnd::toHex(Des3_2(tmk, hex("BDA1C1D6CE3D01EE53C62135CFDCA193"), 1)), "12345678FF000001EDCBA98700FFFFFE");
}

TEST(V50CryptoTest, CiphersPadWithZerosToWholeBlocks) {
    const Bytes key = hex("133457799BBCDFF1");
    // A text that already fills its blocks gets no extra one: 16 bytes stay 16, 17 become 24.
    EXPECT_EQ(Des(key, Bytes(16, 0x11), 0).size(), 16u);
    EXPECT_EQ(Des(key, Bytes(17, 0x11), 0).size(), 24u);
    Bytes padded(17, 0x11);
    padded.resize(24, 0);
    EXPECT_EQ(Des(key, Bytes(17, 0x11), 0), Des(key, padded, 0));
    // A key of the wrong length gives an empty result, which callers have to check for.
    EXPECT_TRUE(Des(Bytes(7, 1), Bytes(8), 0).empty());
    EXPECT_TRUE(Des3_2(Bytes(8, 1), Bytes(8), 0).empty());
}

TEST(V50CryptoTest, LinkKeyComesFromTheSettings) {
    EXPECT_EQ(fnd::textOf(Crypto::CommunicateKey()), "58203746");
    Crypto::SetWorkKey(fnd::bytesOf("1234567"));  // too short: ignored
    EXPECT_EQ(fnd::textOf(Crypto::CommunicateKey()), "58203746");
    Crypto::SetWorkKey(fnd::bytesOf("ABCDEFGHIJ"));
    EXPECT_EQ(fnd::textOf(Crypto::CommunicateKey()), "ABCDEFGH");
}

TEST(V50CryptoTest, SendFramesKnownAnswers) {
    // Computed independently under the link key "58203746".
    EXPECT_EQ(fnd::toHex(Crypto::GetSendBytes(hex("A1")).value()), "00096BA452CC569AA8D3EF");
    EXPECT_EQ(fnd::toHex(Crypto::GetSendBytes(hex("A4")).value()), "0009A72AD806F199278E9B");
    // This is the inner frame of payload A1: length 0002 for payload and check, the check A3 = 00
    // ^ 02 ^ A1, then four zeros to fill the block. Its ciphertext is the middle eight bytes of
    // the first frame above.
    EXPECT_EQ(fnd::toHex(Des(Crypto::CommunicateKey(), hex("0002A1A300000000"), 0)), "6BA452CC569AA8D3");

    struct Case {
        size_t payload;
        size_t frame;
    };
    // A payload of n bytes makes n + 3 inner bytes, rounded up to whole blocks, plus 3 outer
    // bytes. So 5 gives 8 + 3 = 11, while 6 gives 9, rounded to 16, + 3 = 19.
    for (auto c : {Case{1, 11}, Case{5, 11}, Case{6, 19}, Case{13, 19}, Case{14, 27}, Case{501, 507}}) {
        auto frame = Crypto::GetSendBytes(Bytes(c.payload, 0x5A));
        ASSERT_TRUE(frame) << c.payload;
        EXPECT_EQ(frame->size(), c.frame) << c.payload;
        EXPECT_EQ((size_t((*frame)[0]) << 8 | (*frame)[1]) + 2, c.frame) << c.payload;
        EXPECT_EQ(Crypto::GetRecvBytes(*frame), Bytes(c.payload, 0x5A)) << c.payload;
    }
    // Sending takes 1 to 501 bytes; 501 fills 504 cipher bytes exactly.
    EXPECT_FALSE(Crypto::GetSendBytes(Bytes{}));
    EXPECT_FALSE(Crypto::GetSendBytes(Bytes(502, 0x5A)));
}

TEST(V50CryptoTest, ReceiveRefusesDamagedAndOutOfBoundsFrames) {
    const Bytes good = Crypto::GetSendBytes(hex("00001122")).value();
    Bytes lastByte = good;
    lastByte.back() ^= 0x01;
    Bytes cipherByte = good;
    // Flipping the same bit here and in the check byte leaves the outer XOR unchanged, so only the
    // inner frame can reveal the damage.
    cipherByte[4] ^= 0x40;
    cipherByte.back() ^= 0x40;  // the outer check still holds

    auto inner = [](std::initializer_list<uint8_t> bytes) { return outerFrame(Bytes(bytes)); };
    // A sound inner frame of any payload length.
    auto innerOf = [](size_t length) {
        Bytes frame{uint8_t((length + 1) >> 8), uint8_t(length + 1)};
        frame.resize(2 + length, 0x33);
        frame.push_back(CommCalcXOR(frame));
        return frame;
    };

    struct Case {
        const char* what;
        Bytes frame;
        std::optional<Bytes> payload;
    };
    // Receiving is wider than sending: it takes an empty payload and up to 512 bytes. The frame
    // cut inside a block has a matching length and check (0A, 0B), so what refuses it is its nine
    // cipher bytes, not a multiple of eight. The inner length 9 reaches past the eight bytes
    // decrypted.
    const Case cases[] = {
        {"sound", good, hex("00001122")},
        {"outer check", lastByte, std::nullopt},
        {"inner check", cipherByte, std::nullopt},
        {"other key", outerFrame({0x00, 0x02, 0xA1, 0xA3}, fnd::bytesOf("12345678")), std::nullopt},
        {"empty payload", inner({0x00, 0x01, 0x01}), Bytes{}},
        {"inner length 0", inner({0x00, 0x00, 0x00}), std::nullopt},
        {"inner length past the data", inner({0x00, 0x09, 0xA1, 0xA8}), std::nullopt},
        {"largest payload", outerFrame(innerOf(512)), Bytes(512, 0x33)},
        {"payload over 512 bytes", outerFrame(innerOf(513)), std::nullopt},
        {"ciphertext over 1024 bytes", outerFrame(Bytes(1032, 0)), std::nullopt},
        {"shorter than a block", Bytes(good.begin(), good.begin() + 10), std::nullopt},
        {"cut inside a block", Bytes{0x00, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x0B}, std::nullopt},
        {"nothing", Bytes{}, std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(Crypto::GetRecvBytes(c.frame), c.payload) << c.what;
}

TEST(V50CryptoTest, BcdAndXorUtilities) {
    struct Case {
        std::string text;
        size_t digits;
        bool right;
        std::string packed;
    };
    // With an odd count the spare zero nibble goes in front when right is true and behind when it
    // is false. Characters other than hexadecimal digits still pack: "=" as D, a space and a NUL
    // as 0. The NUL case gives its length explicitly, since a plain literal would end there.
    const Case cases[] = {
        {"123", 3, true, "0123"},
        {"123", 3, false, "1230"},
        {"a1B2", 4, false, "A1B2"},
        {"=F", 2, false, "DF"},
        {std::string("1\0", 2), 2, false, "10"},
        {" 9", 2, false, "09"},
    };
    for (auto& c : cases) EXPECT_EQ(fnd::toHex(asc2bcd(c.text, c.digits, c.right)), c.packed) << c.text;
    // The flag must match the one used for packing, as it tells which end holds the filler nibble
    // to drop.
    EXPECT_EQ(bcd2asc(hex("0123"), 3, true), "123");
    EXPECT_EQ(bcd2asc(hex("1230"), 3, false), "123");
    EXPECT_EQ(bcd2asc(hex("A1B2"), 4, false), "A1B2");
    EXPECT_EQ(fnd::toHex(fnd::fromHex("a1B2").value()), "A1B2");
    EXPECT_EQ(CommCalcXOR(Bytes{}), 0);
    EXPECT_EQ(CommCalcXOR(hex("0002A1")), 0xA3);
    // These are a card-number field and a PIN field, and the result is the clear PIN block.
    EXPECT_EQ(fnd::toHex(CalcXor(hex("0000123456789012"), hex("06123456FFFFFFFF"))), "06122662A9876FED");
    EXPECT_EQ(lowerHex(200, 4), "00c8");
}

}  // namespace
}  // namespace v50
