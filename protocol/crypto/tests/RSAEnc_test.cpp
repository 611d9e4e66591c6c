/*
 * Exercises RSA encryption from a public key text to Base64 ciphertext, including the copy of the
 * key that each successful call leaves in the keychain. Ciphertexts are decrypted with the
 * generated pair's private half, and the stored key is compared with the one cut out of the DER
 * form. The remaining tests feed altered or truncated DER to the header parser and check the
 * Base64 helpers. The keychain outlives a single dev::Keychain object, so tests that depend on its
 * contents first set up the items they need.
 */
#include "protocol/crypto/RSAEnc.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device/Keychain.h"
#include "platform/foundation/Text.h"
#include "protocol/crypto/tests/TestKeys.h"

namespace {

using testkeys::TestKeyPair;

// The key RSAEnc keeps in the keychain, or nothing.
std::optional<fnd::Bytes> storedKey() {
    dev::KeyItem item;
    dev::KeyQuery query{fnd::bytesOf(RSAEnc::kPublicKeyTag), std::string("RSA"), std::string("public")};
    if (dev::Keychain().copyMatchingKey(query, item) != dev::KeychainStatus::Success) return std::nullopt;
    return item.value;
}

// Gives nothing if the Base64, the raw decryption or the padding structure fails, so a comparison
// with the expected bytes covers all three.
std::optional<fnd::Bytes> decrypt(const TestKeyPair& pair, const std::string& base64) {
    auto ciphertext = fnd::text::base64Decode(base64);
    if (!ciphertext) return std::nullopt;
    auto block = pair.decryptRaw(*ciphertext);
    if (!block) return std::nullopt;
    auto parsed = testkeys::parseType2(*block);
    if (!parsed) return std::nullopt;
    return parsed->data;
}

// The PEM body without its marker lines, as one line.
std::string bareBase64(const std::string& pem) {
    std::string out;
    for (const auto& line : fnd::text::split(pem, "\n")) {
        // Marker lines are recognised by their leading dash, a character that standard Base64 does
        // not use.
        if (!line.empty() && line[0] != '-') out += line;
    }
    return out;
}

TEST(RSAEnc, KeyTextFormsAllEncrypt) {
    const auto& pair = testkeys::cardKey();
    const std::string body = bareBase64(pair.spkiPem());
    std::string scattered;
    // Puts a space and a tab after the 5th, 14th, 23rd character and so on, and a line break after
    // every 31st. The gaps therefore also fall inside the four-character Base64 groups.
    for (size_t i = 0; i < body.size(); ++i) {
        scattered += body[i];
        if (i % 9 == 4) scattered += " \t";
        if (i % 31 == 30) scattered += "\r\n";
    }
    struct Case {
        const char* name;
        std::string key;
    };
    const Case kCases[] = {
        {"PEM with marker lines", pair.spkiPem()},
        {"without marker lines", body},
        {"stray white space", "  -----BEGIN PUBLIC KEY-----\r\n" + scattered + "\n\t-----END PUBLIC KEY-----  \n"},
        {"text around the markers", "key:\n" + pair.spkiPem() + "trailer"},
    };
    for (const auto& c : kCases) {
        auto result = RSAEnc::encryptString("FC6222021234567890D2612", c.key);
        ASSERT_TRUE(result) << c.name;
        // A 1024-bit key gives 128 bytes: 172 Base64 characters ending in one "=".
        EXPECT_EQ(result->size(), 172u) << c.name;
        EXPECT_EQ(result->back(), '=') << c.name;
        // 128 is 42 * 3 + 2, so the last group holds two bytes and needs a single "=". Index 170
        // is the last character but one and must still be data.
        EXPECT_NE((*result)[170], '=') << c.name;
        auto plain = decrypt(pair, *result);
        ASSERT_TRUE(plain) << c.name;
        EXPECT_EQ(fnd::textOf(*plain), "FC6222021234567890D2612") << c.name;
    }
}

TEST(RSAEnc, InputLengthLimitAndFreshPaddingPerCall) {
    const auto& pair = testkeys::cardKey();
    const std::string longest(117, 'x');
    auto first = RSAEnc::encryptString(longest, pair.spkiPem());
    auto second = RSAEnc::encryptString(longest, pair.spkiPem());
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(decrypt(pair, *first), fnd::bytesOf(longest));
    EXPECT_EQ(decrypt(pair, *second), fnd::bytesOf(longest));

    // With 11 bytes of padding overhead, 118 bytes would need a block of 129, one more than the
    // modulus has.
    EXPECT_FALSE(RSAEnc::encryptString(std::string(118, 'x'), pair.spkiPem()));
    EXPECT_FALSE(RSAEnc::encryptString("data", ""));
    EXPECT_FALSE(RSAEnc::encryptString("data", "not a key"));
}

TEST(RSAEnc, EachCallReplacesTheStoredKey) {
    const auto& card = testkeys::cardKey();
    const auto& password = testkeys::passwordKey();
    ASSERT_TRUE(RSAEnc::encryptString("one", card.spkiPem()));
    const auto first = storedKey();
    ASSERT_TRUE(first);
    // What is stored is the inner key without its X.509 header.
    EXPECT_EQ(*first, *RSAEnc::stripPublicKeyHeader(card.spkiDer()));

    ASSERT_TRUE(RSAEnc::encryptString("two", password.spkiPem()));
    EXPECT_EQ(storedKey(), RSAEnc::stripPublicKeyHeader(password.spkiDer()));
    // Only one item is kept under the tag: deleting it leaves none.
    dev::Keychain keychain;
    // Type and class are left open, so the delete is not limited to the public RSA item.
    dev::KeyQuery query{fnd::bytesOf(RSAEnc::kPublicKeyTag), std::nullopt, std::nullopt};
    EXPECT_EQ(keychain.deleteKeys(query), dev::KeychainStatus::Success);
    EXPECT_FALSE(storedKey());
}

TEST(RSAEnc, StoringTheKeyRemovesEveryRsaKeyItemUnderTheTag) {
    // The delete before the add matches on tag and key type only, so an item of another key class under
    // the tag goes too; a key of another type stays.
    dev::Keychain keychain;
    const fnd::Bytes tag = fnd::bytesOf(RSAEnc::kPublicKeyTag);
    // Two items that differ from the new key in class or in type show how far the delete reaches.
    ASSERT_EQ(keychain.addKey(dev::KeyItem{tag, "RSA", "private", fnd::bytesOf("old")}), dev::KeychainStatus::Success);
    ASSERT_EQ(keychain.addKey(dev::KeyItem{tag, "EC", "public", fnd::bytesOf("other")}), dev::KeychainStatus::Success);

    ASSERT_TRUE(RSAEnc::encryptString("one", testkeys::cardKey().spkiPem()));
    dev::KeyItem item;
    EXPECT_EQ(keychain.copyMatchingKey({tag, std::string("RSA"), std::string("private")}, item),
              dev::KeychainStatus::ItemNotFound);
    EXPECT_EQ(keychain.copyMatchingKey({tag, std::string("EC"), std::nullopt}, item), dev::KeychainStatus::Success);
    EXPECT_EQ(storedKey(), RSAEnc::stripPublicKeyHeader(testkeys::cardKey().spkiDer()));
}

TEST(RSAEnc, AlteredHeaderGivesNothingAndLeavesTheKeychainAlone) {
    const auto& pair = testkeys::cardKey();
    const auto& other = testkeys::passwordKey();
    // A known key is stored first; otherwise a failed call that had emptied the keychain would go
    // unnoticed.
    ASSERT_TRUE(RSAEnc::encryptString("one", pair.spkiPem()));
    const auto before = storedKey();
    ASSERT_TRUE(before);

    // The altered forms come from the other key, so storing one of them by mistake would change
    // the stored value.
    const fnd::Bytes good = other.spkiDer();
    // 30 81 9F, then the 15 bytes of the AlgorithmIdentifier.
    ASSERT_EQ(good[1], 0x81);
    std::vector<fnd::Bytes> bad;
    // Flips the lowest bit of one header byte at a time, at indexes 3 to 17, so that each byte of
    // the identifier is shown to be checked.
    for (size_t i = 3; i < 18; ++i) {
        fnd::Bytes changed = good;
        changed[i] ^= 0x01;
        bad.push_back(changed);
    }
    fnd::Bytes notSequence = good;
    // 0x30 is the DER tag of a SEQUENCE, 0x31 that of a SET.
    notSequence[0] = 0x31;
    bad.push_back(notSequence);
    for (const auto& der : bad) {
        const std::string pem = "-----BEGIN PUBLIC KEY-----\n" + fnd::text::base64Encode(der) + "\n-----END PUBLIC KEY-----\n";
        EXPECT_FALSE(RSAEnc::encryptString("two", pem));
        EXPECT_EQ(storedKey(), before);
    }
}

TEST(RSAEnc, StripPublicKeyHeaderWalksTheDerStructure) {
    const fnd::Bytes spki = testkeys::cardKey().spkiDer();
    const auto key = RSAEnc::stripPublicKeyHeader(spki);
    ASSERT_TRUE(key);
    // 30 81 9F | AlgorithmIdentifier (15) | 03 81 8D 00 | RSAPublicKey
    EXPECT_EQ(*key, fnd::Bytes(spki.begin() + 22, spki.end()));
    // The remaining bytes start with a SEQUENCE tag of their own, that of the RSAPublicKey.
    EXPECT_EQ((*key)[0], 0x30);

    // Every truncation before the key itself begins yields nothing.
    for (size_t length = 0; length < 22; ++length) {
        EXPECT_FALSE(RSAEnc::stripPublicKeyHeader(fnd::ByteView(spki).first(length))) << length;
    }
    // Short-form lengths are accepted too; a bit string with unused bits is not.
    const fnd::Bytes shortForm = {0x30, 0x14, 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D,
                                  0x01, 0x01, 0x01, 0x05, 0x00, 0x03, 0x03, 0x00, 0xAB, 0xCD};
    // The outer length 0x14 is 20: 15 bytes of AlgorithmIdentifier and 5 of bit string. The
    // content AB CD is returned although it is no RSA key, so only the wrapping is examined.
    EXPECT_EQ(RSAEnc::stripPublicKeyHeader(shortForm), (fnd::Bytes{0xAB, 0xCD}));
    fnd::Bytes unusedBits = shortForm;
    // Index 19 is the first content byte of the bit string, which counts its unused bits.
    unusedBits[19] = 0x01;
    EXPECT_FALSE(RSAEnc::stripPublicKeyHeader(unusedBits));
    // A long-form length that claims more bytes than there are.
    const fnd::Bytes overlong = {0x30, 0x84, 0x00, 0x00};
    // 0x84 announces four length bytes, but only two follow.
    EXPECT_FALSE(RSAEnc::stripPublicKeyHeader(overlong));
}

TEST(RSAEnc, Base64HelpersSkipForeignCharactersAndWriteOneLine) {
    // Without the line feed and the asterisk this is "aGVsbG8=". A failed decode becomes an empty
    // value and so fails the comparison.
    EXPECT_EQ(base64_decode("aGVs\nbG8*=").value_or(fnd::Bytes{}), fnd::bytesOf("hello"));
    // 100 bytes give 136 characters, more than the usual 64 or 76 per line, so an encoder that
    // wraps its output would show.
    EXPECT_EQ(base64_encode_data(fnd::Bytes(100, 0xFF)).find('\n'), std::string::npos);
    EXPECT_EQ(base64_encode_data(fnd::bytesOf("hello")), "aGVsbG8=");
}

}  // namespace
