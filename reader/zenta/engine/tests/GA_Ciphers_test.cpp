/*
 * Checks the block ciphers and the DUKPT key derivation against fixed answers, then checks the
 * rules around them: round trips, key lengths, partial blocks and the counter bit helpers. Inputs
 * and answers are written as hex text and converted by two small helpers. Inputs that cannot be
 * processed are expected to give an empty result, so the tests look for emptiness and not for an
 * exception.
 */
#include <gtest/gtest.h>

#include "reader/zenta/engine/GA_Ciphers.h"
#include "reader/zenta/engine/GA_DUKPTServer.h"

namespace {

using fnd::Bytes;

// value() throws on malformed hex, so a mistyped literal fails the test at once.
Bytes hex(const char* text) { return fnd::fromHex(text).value(); }
std::string hexOf(const Bytes& b) { return fnd::toHex(b); }

TEST(GA_Ciphers, KnownAnswersAndRoundTrips) {
    // DES: the classic worked example; AES-128: FIPS-197 appendix C.1; 3DES: computed independently.
    EXPECT_EQ(hexOf(zenta::GA_DES_SC::encrypt(hex("0123456789ABCDEF"), hex("133457799BBCDFF1"))),
              "85E813540F0AB405");
    EXPECT_EQ(hexOf(zenta::GA_AES::encrypt(hex("00112233445566778899AABBCCDDEEFF"),
                                            hex("000102030405060708090A0B0C0D0E0F"))),
              "69C4E0D86A7B0430D8CDB78070B4C55A");
    const Bytes k16 = hex("0123456789ABCDEFFEDCBA9876543210");
    EXPECT_EQ(hexOf(zenta::GA_TripleDES_SC::encrypt(Bytes(8, 0), k16)), "08D7B4FB629D0885");

    const Bytes data = hex("00112233445566778899AABBCCDDEEFF0011223344556677");
    // The cipher functions share one signature, so plain function pointers let a single loop cover
    // each algorithm and mode.
    struct Case {
        const char* name;
        Bytes (*enc)(fnd::ByteView, fnd::ByteView);
        Bytes (*dec)(fnd::ByteView, fnd::ByteView);
        Bytes key;
        size_t block;
    };
    const Case cases[] = {
        {"des ecb", zenta::GA_DES_SC::encrypt, zenta::GA_DES_SC::decrypt, hex("133457799BBCDFF1"), 8},
        {"des cbc", zenta::GA_DES_SC::encrypt_CBC, zenta::GA_DES_SC::decrypt_CBC, hex("133457799BBCDFF1"), 8},
        {"3des ecb", zenta::GA_TripleDES_SC::encrypt, zenta::GA_TripleDES_SC::decrypt, k16, 8},
        {"3des cbc", zenta::GA_TripleDES_SC::encrypt_CBC, zenta::GA_TripleDES_SC::decrypt_CBC, k16, 8},
        {"aes ecb", zenta::GA_AES::encrypt, zenta::GA_AES::decrypt, k16, 16},
        {"aes cbc", zenta::GA_AES::encrypt_CBC, zenta::GA_AES::decrypt_CBC, k16, 16},
    };
    for (const auto& c : cases) {
        // Cuts the 24 bytes down to whole blocks: 8 * (24 / 8) = 24 for DES and 3DES, 16 * (24 /
        // 16) = 16 for AES.
        Bytes plain(data.begin(), data.begin() + std::ptrdiff_t(c.block * (24 / c.block)));
        Bytes cipher = c.enc(plain, c.key);
        ASSERT_EQ(cipher.size(), plain.size()) << c.name;
        EXPECT_NE(cipher, plain) << c.name;
        EXPECT_EQ(c.dec(cipher, c.key), plain) << c.name;
        // No padding: a partial block gives nothing.
        EXPECT_TRUE(c.enc(Bytes(c.block + 4, 1), c.key).empty()) << c.name;
    }
}

TEST(GA_Ciphers, KeyRules) {
    const Bytes k16 = hex("0123456789ABCDEFFEDCBA9876543210");
    Bytes k24 = k16;
    // Repeats the first 8 bytes as the third key part; the equality below shows that a 16-byte key
    // is used as K1, K2, K1.
    k24.insert(k24.end(), k16.begin(), k16.begin() + 8);
    const Bytes block = hex("4E6F772069732074");
    EXPECT_EQ(zenta::GA_TripleDES_SC::encrypt(block, k16), zenta::GA_TripleDES_SC::encrypt(block, k24));

    // A length between 16 and 24 is a case of its own: the four extra bytes have no effect and the
    // third part is eight zero bytes, not K1.
    Bytes k20 = k16;
    k20.insert(k20.end(), {1, 2, 3, 4});
    Bytes kZeroK3 = k16;
    kZeroK3.insert(kZeroK3.end(), 8, 0);
    EXPECT_EQ(zenta::GA_TripleDES_SC::encrypt(block, k20), zenta::GA_TripleDES_SC::encrypt(block, kZeroK3));

    // DES uses the first 8 bytes of a longer key.
    EXPECT_EQ(zenta::GA_DES_SC::encrypt(block, k16), zenta::GA_DES_SC::encrypt(block, Bytes(k16.begin(), k16.begin() + 8)));
    // Keys below the minimum, and AES keys of other lengths, give nothing.
    EXPECT_TRUE(zenta::GA_DES_SC::encrypt(block, Bytes(7, 1)).empty());
    EXPECT_TRUE(zenta::GA_TripleDES_SC::encrypt(block, Bytes(15, 1)).empty());
    EXPECT_TRUE(zenta::GA_AES::encrypt(Bytes(16, 0), Bytes(20, 1)).empty());
    // CheckKey hands the 20-byte key back unchanged; the refusal shows up in encrypt, as the line
    // above expects.
    EXPECT_EQ(zenta::GA_AES::CheckKey(Bytes(20, 1)), Bytes(20, 1));
}

TEST(GA_DUKPTServer, PublishedDerivations) {
    // ANSI X9.24-1 published test values (BDK 0123456789ABCDEFFEDCBA9876543210); the data variant of
    // counter 1 and the data key were computed independently.
    const Bytes bdk = hex("0123456789ABCDEFFEDCBA9876543210");
    // A null pin means that the row has no PIN variant to compare.
    struct Case { const char* ksn; const char* key; const char* pin; };
    // The rows differ in how many counter bits are set, which decides the number of derivation
    // steps: none for E00000, one each for E00001 and E00002, nine for EFF800.
    const Case cases[] = {
        {"FFFF9876543210E00000", "6AC292FAA1315B4D858AB3A3D7D5933A", nullptr},
        {"FFFF9876543210E00001", "042666B49184CFA368DE9628D0397BC9", "042666B49184CF5C68DE9628D0397B36"},
        {"FFFF9876543210E00002", "C46551CEF9FD24B0AA9AD834130D3BC7", "C46551CEF9FD244FAA9AD834130D3B38"},
        {"FFFF9876543210EFF800", "F9CDFEBF4F5B1D9EB3EC12454527E176", nullptr},
    };
    // The serial number has counter 1, yet the result equals the counter 0 row: the initial key
    // does not depend on the counter bits.
    EXPECT_EQ(hexOf(zenta::GA_DUKPTServer::GetIPEK(hex("FFFF9876543210E00001"), bdk)),
              "6AC292FAA1315B4D858AB3A3D7D5933A");
    for (const auto& c : cases) {
        EXPECT_EQ(hexOf(zenta::GA_DUKPTServer::GetDukptKey(hex(c.ksn), bdk)), c.key) << c.ksn;
        if (c.pin) {
            EXPECT_EQ(hexOf(zenta::GA_DUKPTServer::GetPinKeyVar(hex(c.ksn), bdk)), c.pin) << c.ksn;
        }
    }
    // Compared with the counter 1 key, bytes 5 and 13 (from 0) are inverted, 84 to 7B and 39 to
    // C6. The PIN variant inverts bytes 7 and 15 instead.
    EXPECT_EQ(hexOf(zenta::GA_DUKPTServer::GetDataKeyVar(hex("FFFF9876543210E00001"), bdk)),
              "042666B4917BCFA368DE9628D0C67BC9");
    EXPECT_EQ(hexOf(zenta::GA_DUKPTServer::GetDataKey(hex("FFFF9876543210E00001"), bdk)),
              "448D3F076D8304036A55A3D7E0055A78");
    // A serial number of 7 bytes is too short and gives an empty key.
    EXPECT_TRUE(zenta::GA_DUKPTServer::GetDukptKey(hex("FFFF9876543210E0"), bdk).empty());
}

TEST(GA_DUKPTServer, BitHelpers) {
    EXPECT_EQ(zenta::GA_DUKPTServer::CountOne(0xB5), 5);
    // 0x13 is 00010011, so the highest set bit is 0x10.
    EXPECT_EQ(zenta::GA_DUKPTServer::SearchOneCore(0x13), 0x10);
    EXPECT_EQ(zenta::GA_DUKPTServer::SearchOneCore(0), 0);
    // One bit survives across the whole array: 0x30 keeps its top bit 0x20, and the FF after it is
    // cleared.
    EXPECT_EQ(zenta::GA_DUKPTServer::SearchOne(Bytes{0x00, 0x30, 0xFF}), (Bytes{0x00, 0x20, 0x00}));
    EXPECT_EQ(zenta::GA_DUKPTServer::SearchOne(Bytes{0, 0, 0}), (Bytes{0, 0, 0}));
    // The selected bit 0x20 is set in the last three bytes of the 8-byte register and removed from
    // the counter, 0x30 to 0x10. Both arguments are changed in place.
    Bytes reg(8, 0), counter{0x00, 0x30, 0x01};
    zenta::GA_DUKPTServer::procCounter(reg, counter, Bytes{0x00, 0x20, 0x00});
    EXPECT_EQ(reg, (Bytes{0, 0, 0, 0, 0, 0x00, 0x20, 0x00}));
    EXPECT_EQ(counter, (Bytes{0x00, 0x10, 0x01}));
}

}  // namespace
