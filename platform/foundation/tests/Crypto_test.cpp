/*
 * Checks digests, HMAC, block ciphers, RSA encryption and random output, and that unusable keys,
 * data or IVs yield an empty optional. The digest and cipher tests are tables: a row is run
 * through the function and compared as hex, and a cipher row is also decrypted back to its plain
 * text. RSA padding is random, so its output has no fixed answer; there OpenSSL makes the key
 * pair, the code under test encrypts with the public half, and a local helper decrypts with the
 * private half.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <set>
#include <string>

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "platform/foundation/Crypto.h"

namespace {

using fnd::Bytes;
using fnd::crypto::CipherMode;

// Turns a table's hex literal into bytes. A malformed literal makes value() throw, so a typing
// error in a table fails the test instead of passing as empty data.
Bytes hex(const char* text) { return fnd::fromHex(text).value(); }

TEST(Crypto, DigestsMatchPublishedVectors) {
    // RFC 1321 appendix A.5 and FIPS 180-2 appendices A and B (the MD5 of the two-block text computed
    // independently).
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    struct Case { std::string input; const char* md5; const char* sha1; const char* sha256; };
    // The third text is 56 bytes long. Padding adds at least one byte and an 8-byte length, 65 in
    // all, which no longer fits one 64-byte block, so this row exercises a second round of
    // compression.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {twoBlocks, "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        auto data = fnd::view(c.input);
        EXPECT_EQ(fnd::crypto::md5Hex(data), c.md5) << c.input;
        EXPECT_EQ(fnd::crypto::sha1Hex(data), c.sha1) << c.input;
        EXPECT_EQ(fnd::crypto::sha256Hex(data), c.sha256) << c.input;
        // The raw digest and the hex helper are separate entry points, so both are held to the
        // same answer; false asks toHex for lower case.
        EXPECT_EQ(fnd::toHex(fnd::crypto::sha256(data), false), c.sha256);
    }
    EXPECT_EQ(fnd::crypto::md5Hex(fnd::view("message digest"), true), "F96B697D7CB7938D525A2F31AAF161D0");
}

TEST(Crypto, HmacMatchesPublishedVectors) {
    // RFC 4231 test cases 1, 2 and 6 (a key longer than a block); the empty key and text computed independently.
    struct Case {
        Bytes key;
        std::string data;
        const char* mac;
    };
    const Case cases[] = {
        {Bytes(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Bytes{'J', 'e', 'f', 'e'}, "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Bytes{}, "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnd::crypto::hmacSha256Hex(c.key, fnd::view(c.data)), c.mac) << c.data;
        EXPECT_EQ(fnd::toHex(fnd::crypto::hmacSha256(c.key, fnd::view(c.data)), false), c.mac);
    }
}

// One row of the cipher table. Key, IV, plain and cipher text are hex strings, and the two
// function pointers let a single loop drive DES, triple DES and AES.
struct CipherCase {
    const char* name;
    // A function pointer carries no default arguments, so the loop must pass the mode and the IV
    // even for ECB rows, where the IV is empty.
    std::optional<Bytes> (*encrypt)(fnd::ByteView, fnd::ByteView, CipherMode, fnd::ByteView);
    std::optional<Bytes> (*decrypt)(fnd::ByteView, fnd::ByteView, CipherMode, fnd::ByteView);
    const char* key;
    CipherMode mode;
    const char* iv;
    const char* plain;
    const char* cipher;
};

TEST(Crypto, BlockCiphersMatchKnownAnswersBothWays) {
    using namespace fnd::crypto;
    const CipherCase cases[] = {
        // Widely published single-DES worked example.
        {"des", desEncrypt, desDecrypt, "133457799BBCDFF1", CipherMode::ECB, "", "0123456789ABCDEF",
         "85E813540F0AB405"},
        // FIPS 81 appendix B (ECB and CBC, "Now is the time for all ").
        {"des-fips81-ecb", desEncrypt, desDecrypt, "0123456789ABCDEF", CipherMode::ECB, "", "4E6F772069732074",
         "3FA40E8A984D4815"},
        {"des-fips81-cbc", desEncrypt, desDecrypt, "0123456789ABCDEF", CipherMode::CBC, "1234567890ABCDEF",
         "4E6F77206973207468652074696D6520666F7220616C6C20",
         "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6"},
        // Two-key and three-key triple DES on a zero block (computed independently).
        {"tdes-16", tdesEncrypt, tdesDecrypt, "0123456789ABCDEFFEDCBA9876543210", CipherMode::ECB, "",
         "0000000000000000", "08D7B4FB629D0885"},
        {"tdes-24", tdesEncrypt, tdesDecrypt, "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567", CipherMode::ECB,
         "", "0000000000000000", "3FD539E3ABEB8B5B"},
        // FIPS-197 appendix C.1 to C.3.
        {"aes-128", aesEncrypt, aesDecrypt, "000102030405060708090A0B0C0D0E0F", CipherMode::ECB, "",
         "00112233445566778899AABBCCDDEEFF", "69C4E0D86A7B0430D8CDB78070B4C55A"},
        {"aes-192", aesEncrypt, aesDecrypt, "000102030405060708090A0B0C0D0E0F1011121314151617", CipherMode::ECB,
         "", "00112233445566778899AABBCCDDEEFF", "DDA97CA4864CDFE06EAF70A0EC0D7191"},
        {"aes-256", aesEncrypt, aesDecrypt,
         "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", CipherMode::ECB, "",
         "00112233445566778899AABBCCDDEEFF", "8EA2B7CA516745BFEAFC49904B496089"},
        // NIST SP 800-38A F.2.1 (CBC-AES128, first two blocks).
        {"aes-128-cbc", aesEncrypt, aesDecrypt, "2B7E151628AED2A6ABF7158809CF4F3C", CipherMode::CBC,
         "000102030405060708090A0B0C0D0E0F", "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51",
         "7649ABAC8119B246CEE98E9B12E9197D5086CB9B507219EE95DB113A917678B2"},
    };
    for (const auto& c : cases) {
        Bytes key = hex(c.key), iv = hex(c.iv), plain = hex(c.plain);
        auto out = c.encrypt(key, plain, c.mode, iv);
        // Stops the test on failure, because the next lines dereference the optional.
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(fnd::toHex(*out), c.cipher) << c.name;
        // Decrypts what was just produced rather than the table's cipher text, so a row tests the
        // pair of functions as inverses as well as against the known answer.
        auto back = c.decrypt(key, *out, c.mode, iv);
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(*back, plain) << c.name;
    }
}

TEST(Crypto, CbcWithoutIvUsesZeros) {
    using namespace fnd::crypto;
    Bytes key = hex("0123456789ABCDEFFEDCBA9876543210");
    Bytes data = hex("00112233445566778899AABBCCDDEEFF");
    // Triple DES works on 8-byte blocks, so the explicit IV that must match the omitted one is
    // eight zero bytes.
    EXPECT_EQ(tdesEncrypt(key, data, CipherMode::CBC), tdesEncrypt(key, data, CipherMode::CBC, Bytes(8, 0)));
    // With a zero IV the first block of CBC equals ECB.
    auto cbc = aesEncrypt(key, data, CipherMode::CBC);
    auto ecb = aesEncrypt(key, data, CipherMode::ECB);
    ASSERT_TRUE(cbc && ecb);
    // The data is 16 bytes, exactly one AES block, so the whole outputs can be compared. A second
    // block would differ, since CBC mixes the first cipher block into it.
    EXPECT_EQ(*cbc, *ecb);
}

TEST(Crypto, RejectsWrongKeyDataAndIvLengths) {
    using namespace fnd::crypto;
    const Bytes block8(8, 0), block16(16, 0), odd(7, 0), fifteen(15, 0);
    // A DES key has exactly 8 bytes: 7 is too short, and 16 is refused rather than cut down or
    // treated as a triple DES key.
    EXPECT_FALSE(desEncrypt(Bytes(7, 1), block8));
    EXPECT_FALSE(desEncrypt(Bytes(16, 1), block8));
    EXPECT_FALSE(desDecrypt(Bytes(8, 1), odd));
    // Triple DES takes 16 or 24 key bytes, so the lengths on either side, 8 and 32, are refused.
    EXPECT_FALSE(tdesEncrypt(Bytes(8, 1), block8));
    EXPECT_FALSE(tdesEncrypt(Bytes(32, 1), block8));
    EXPECT_FALSE(tdesEncrypt(Bytes(16, 1), odd));
    // The IV must be one block long. Four bytes are neither padded nor ignored here, and below an
    // 8-byte IV, right for DES, is refused for AES.
    EXPECT_FALSE(tdesEncrypt(Bytes(16, 1), block8, CipherMode::CBC, Bytes(4, 0)));
    EXPECT_FALSE(aesEncrypt(Bytes(20, 1), block16));
    EXPECT_FALSE(aesEncrypt(Bytes(16, 1), fifteen));
    // Eight bytes would be a whole DES block but are only half an AES block, so the length check
    // has to depend on the cipher.
    EXPECT_FALSE(aesDecrypt(Bytes(32, 1), block8));
    EXPECT_FALSE(aesEncrypt(Bytes(16, 1), block16, CipherMode::CBC, Bytes(8, 0)));
    // Empty data is a whole number of blocks.
    auto empty = aesEncrypt(Bytes(16, 1), Bytes{});
    // Success with no output differs from refusal: the optional holds a value, and that value is
    // an empty buffer.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// Lets unique_ptr own an OpenSSL key, which must be released with EVP_PKEY_free and not with
// delete.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Serializes only the public half of the key in the requested format and structure. Returns an
// empty buffer on failure, which callers must check before using it as a key.
Bytes encodePublic(EVP_PKEY* key, const char* format, const char* structure) {
    OSSL_ENCODER_CTX* ctx =
        OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, format, structure, nullptr);
    unsigned char* data = nullptr;
    size_t length = 0;
    Bytes out;
    if (ctx && OSSL_ENCODER_to_data(ctx, &data, &length) == 1) out.assign(data, data + length);
    // The encoder allocates this buffer and leaves it to the caller. Both release calls accept
    // null, so the same cleanup serves the failed path; the bytes were copied into the result
    // above.
    OPENSSL_free(data);
    OSSL_ENCODER_CTX_free(ctx);
    return out;
}

// Undoes PKCS #1 v1.5 encryption with the private key, giving the tests an independent check of
// the code under test. Returns an empty buffer if a step fails.
Bytes privateDecrypt(EVP_PKEY* key, const Bytes& cipher) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    Bytes out(512);
    // Goes in as the buffer's capacity and comes back as the number of message bytes. OpenSSL
    // wants room for a full modulus even when the message is short; 512 bytes covers keys up to
    // 4096 bits.
    size_t length = out.size();
    // The order matters: the padding can be set only after the context has been initialized for
    // decryption. The && chain stops at the first step that fails.
    bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_decrypt(ctx, out.data(), &length, cipher.data(), cipher.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) return {};
    out.resize(length);
    return out;
}

TEST(Crypto, RsaEncryptsUnderEveryKeyEncoding) {
    // The function is variadic and reads the bit count as size_t, so the cast is required; a plain
    // int would be the wrong type. 1024 bits make a 128-byte modulus, which fixes the sizes
    // expected below.
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(1024)));
    ASSERT_TRUE(key);
    struct Case { const char* format; const char* structure; };
    // DER is binary and PEM is text. SubjectPublicKeyInfo wraps the key with an algorithm
    // identifier, while type-specific is the bare PKCS #1 RSA key, so the code under test must
    // tell four forms apart.
    const Case cases[] = {
        {"DER", "SubjectPublicKeyInfo"},
        {"DER", "type-specific"},
        {"PEM", "SubjectPublicKeyInfo"},
        {"PEM", "type-specific"},
    };
    const Bytes message = fnd::bytesOf("PIN block 1234");
    for (const auto& c : cases) {
        Bytes encoded = encodePublic(key.get(), c.format, c.structure);
        ASSERT_FALSE(encoded.empty()) << c.format << " " << c.structure;
        auto first = fnd::crypto::rsaPublicEncrypt(encoded, message);
        auto second = fnd::crypto::rsaPublicEncrypt(encoded, message);
        ASSERT_TRUE(first && second) << c.format << " " << c.structure;
        EXPECT_EQ(first->size(), 128u);
        EXPECT_NE(*first, *second) << "padding must be random";
        EXPECT_EQ(privateDecrypt(key.get(), *first), message) << c.format << " " << c.structure;
    }
    // The largest message PKCS #1 v1.5 allows is the modulus size less 11 bytes.
    Bytes spki = encodePublic(key.get(), "DER", "SubjectPublicKeyInfo");
    // 128 - 11 = 117, so 118 bytes is the first length to be refused.
    EXPECT_TRUE(fnd::crypto::rsaPublicEncrypt(spki, Bytes(117, 0x5A)));
    EXPECT_FALSE(fnd::crypto::rsaPublicEncrypt(spki, Bytes(118, 0x5A)));
}

TEST(Crypto, RsaRejectsMalformedKeys) {
    // A valid key of another algorithm: its encoding parses, so it must be refused for not being
    // RSA.
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    ASSERT_TRUE(key);
    Bytes ecKey = encodePublic(key.get(), "DER", "SubjectPublicKeyInfo");
    // The run of 0x30 bytes starts like an ASN.1 sequence, since 0x30 is the DER sequence tag, but
    // holds no key.
    const Bytes cases[] = {{}, fnd::bytesOf("not a key"), Bytes(300, 0x30), ecKey};
    for (const auto& bad : cases) {
        EXPECT_FALSE(fnd::crypto::rsaPublicEncrypt(bad, fnd::bytesOf("x"))) << fnd::toHex(bad);
    }
}

TEST(Crypto, RandomBytesAndUuids) {
    EXPECT_EQ(fnd::crypto::secureRandom(0).size(), 0u);
    EXPECT_EQ(fnd::crypto::secureRandom(33).size(), 33u);
    // Two equal draws of 16 bytes have a chance of 1 in 2^128, so equality here means the output
    // is not random.
    EXPECT_NE(fnd::crypto::secureRandom(16), fnd::crypto::secureRandom(16));
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string id = fnd::crypto::uuidV4();
        ASSERT_EQ(id.size(), 36u);
        // The groups have 8, 4, 4, 4 and 12 digits, which puts the dashes at 8, 13, 18 and 23.
        for (size_t p : {8, 13, 18, 23}) EXPECT_EQ(id[p], '-') << id;
        EXPECT_EQ(id[14], '4') << id;
        // The top two bits of this digit are fixed to 10 by the UUID variant, leaving 8, 9, A or
        // B.
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        // Only upper-case digits pass. The cast is needed because isdigit is undefined for
        // negative char values.
        for (char ch : id) EXPECT_TRUE(ch == '-' || std::isdigit(uint8_t(ch)) || (ch >= 'A' && ch <= 'F')) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
