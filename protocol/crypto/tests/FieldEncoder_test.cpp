/*
 * Encrypts field blocks with the public modulus of a generated key pair and undoes the result with
 * the private half, so that the padding can be checked as well as the data. The helper recover
 * goes from hex text to raw block to parsed block and gives nothing if a step fails. Blocks or
 * moduli that cannot be used must give the empty text.
 */
#include "protocol/crypto/FieldEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "protocol/crypto/tests/TestKeys.h"

namespace {

// True for the empty string as well, so the length has to be checked separately.
bool isLowerHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The block the back end recovers from a field text, or nothing when the PKCS #1 structure is wrong.
std::optional<testkeys::Pkcs1Block> recover(const testkeys::TestKeyPair& pair, const std::string& hex) {
    auto ciphertext = fnd::fromHex(hex);
    if (!ciphertext) return std::nullopt;
    auto block = pair.decryptRaw(*ciphertext);
    if (!block) return std::nullopt;
    return testkeys::parseType2(*block);
}

TEST(FieldEncoder, EncryptsBlocksThatTheKeyHolderRecovers) {
    const auto& pair = testkeys::cardKey();
    struct Case {
        const char* name;
        std::string block;
    };
    // The lengths reach both ends of the range: 117 bytes leave the minimum of 8 padding bytes,
    // and the empty block leaves 125.
    const Case kCases[] = {
        {"card PIN block", "FFFFFFFF" "6222021234567890" "123456" "20261212" "182100"},
        {"password block", "00000000" "08" "pass1234" "20261212" "182100" "13800138000"},
        {"117 bytes, the longest", std::string(117, '7')},
        {"empty block", ""},
    };
    for (const auto& c : kCases) {
        const std::string text = FieldEncoder::encrypt(pair.modulus(), c.block);
        // The 128-byte ciphertext is written as two hex digits per byte.
        ASSERT_EQ(text.size(), 256u) << c.name;
        EXPECT_TRUE(isLowerHex(text)) << c.name;
        auto recovered = recover(pair, text);
        ASSERT_TRUE(recovered) << c.name;
        // The padding fills the block: no zero byte among it, a zero separator, then the block.
        EXPECT_EQ(recovered->paddingLength, 125 - c.block.size()) << c.name;
        EXPECT_EQ(fnd::textOf(recovered->data), c.block) << c.name;
    }
}

TEST(FieldEncoder, EqualBlocksGiveDifferentTexts) {
    const auto& pair = testkeys::cardKey();
    const std::string block = "FFFFFFFF0000622202123456123456202612121821";
    const std::string first = FieldEncoder::encrypt(pair.modulus(), block);
    const std::string second = FieldEncoder::encrypt(pair.modulus(), block);
    // The random padding differs from call to call, so equal texts would mean that it was
    // repeated.
    EXPECT_NE(first, second);
    ASSERT_TRUE(recover(pair, first));
    ASSERT_TRUE(recover(pair, second));
    EXPECT_EQ(fnd::textOf(recover(pair, second)->data), block);
}

TEST(FieldEncoder, UnencryptableBlocksAndKeysGiveTheEmptyText) {
    const auto& pair = testkeys::cardKey();
    // The extra leading byte must not be zero, since leading zeros are ignored and the modulus
    // would count as 128 bytes again.
    fnd::Bytes tooLong = pair.modulus();
    tooLong.insert(tooLong.begin(), 0x01);
    struct Case {
        const char* name;
        fnd::Bytes modulus;
        std::string block;
    };
    // 118 bytes is one more than the longest block. An empty result cannot be mistaken for an
    // encrypted empty block, which has 256 characters.
    const Case kCases[] = {
        {"118 bytes", pair.modulus(), std::string(118, '7')},
        {"non-ASCII text", pair.modulus(), "00000000" "06" "密码12" "20261212"},
        {"a byte above 0x7F", pair.modulus(), std::string("abc\x80", 4)},
        {"no modulus", {}, "1234"},
        {"zero modulus", fnd::Bytes(128, 0), "1234"},
        {"modulus of more than 128 bytes", tooLong, "1234"},
    };
    for (const auto& c : kCases) EXPECT_EQ(FieldEncoder::encrypt(c.modulus, c.block), "") << c.name;
}

TEST(FieldEncoder, LeadingZeroBytesOfTheModulusAreIgnored) {
    const auto& pair = testkeys::cardKey();
    fnd::Bytes padded = pair.modulus();
    // Makes 131 bytes, of which 128 are significant.
    padded.insert(padded.begin(), 3, 0x00);
    const std::string text = FieldEncoder::encrypt(padded, "FFFFFFFF1234");
    auto recovered = recover(pair, text);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(fnd::textOf(recovered->data), "FFFFFFFF1234");
}

}  // namespace
