/*
 * Checks RSA public-key encryption by undoing it with the private half of a test key. recordFor
 * turns that key into the public record under test and seeded gives a repeatable generator, so
 * that the block recovered by decryptRaw can be compared with the expected 00 02, padding, 00 and
 * data. The last test calls the raw function with plain numbers instead of padded data.
 */
#include "protocol/crypto/rsa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "protocol/crypto/tests/TestKeys.h"

using namespace rsaunit;
using testkeys::TestKeyPair;

namespace {

RSAPublicKeyRecord recordFor(const TestKeyPair& pair) {
    RSAPublicKeyRecord key{};
    key.bits = 1024;
    std::memcpy(key.modulus, pair.modulus().data(), MAX_RSA_MODULUS_LEN);
    const uint8_t e[4] = {0x00, 0x01, 0x00, 0x01};
    // The exponent is right-aligned in its field, so 65537 takes up the last four bytes and the
    // zeroed record supplies the rest.
    std::memcpy(key.exponent + MAX_RSA_MODULUS_LEN - 4, e, 4);
    return key;
}

RandomState seeded(uint8_t seedByte) {
    RandomState rs;
    R_RandomInit(&rs);
    unsigned needed = 0;
    // Feeds one byte at a time until the count reaches zero. The same seedByte leads to the same
    // state, which lets a second generator replay the stream of the first.
    do {
        R_RandomUpdate(&rs, &seedByte, 1);
        R_GetRandomBytesNeeded(&needed, &rs);
    } while (needed != 0);
    return rs;
}

TEST(Rsa, PaddingIsTheGeneratorsNonZeroBytesInOrder) {
    const auto& pair = testkeys::cardKey();
    const RSAPublicKeyRecord key = recordFor(pair);
    const fnd::Bytes input = fnd::bytesOf("FFFFFFFF0000622202123456123456202612121821");

    // Find a seed whose stream has zero bytes among the first padding draws, so that the redraw is
    // exercised; nearly every seed qualifies for a padding of more than 80 bytes.
    const size_t padding = 128 - 3 - input.size();
    for (int seed = 1; seed < 256; ++seed) {
        RandomState probe = seeded(uint8_t(seed));
        // Twice the padding length leaves spare bytes to take the place of the zeros that are
        // skipped.
        std::vector<uint8_t> stream(padding * 2);
        ASSERT_EQ(R_GenerateBytes(stream.data(), stream.size(), &probe), 0);
        if (std::count(stream.begin(), stream.begin() + long(padding), 0) == 0) continue;

        std::vector<uint8_t> expectedPadding;
        for (uint8_t b : stream) {
            if (b != 0 && expectedPadding.size() < padding) expectedPadding.push_back(b);
        }

        // The probe has already moved on, so encryption gets a new generator that starts at the
        // same point of the stream.
        RandomState rs = seeded(uint8_t(seed));
        uint8_t out[128];
        unsigned outLen = 0;
        ASSERT_EQ(RSAPublicEncrypt(out, &outLen, input.data(), unsigned(input.size()), &key, &rs), 0);
        ASSERT_EQ(outLen, 128u);

        auto block = pair.decryptRaw({out, outLen});
        ASSERT_TRUE(block);
        EXPECT_EQ((*block)[0], 0x00);
        EXPECT_EQ((*block)[1], 0x02);
        EXPECT_EQ(fnd::toHex(fnd::ByteView(*block).subspan(2, padding)), fnd::toHex(expectedPadding));
        EXPECT_EQ((*block)[2 + padding], 0x00);
        EXPECT_EQ(fnd::toHex(fnd::ByteView(*block).subspan(3 + padding)), fnd::toHex(input));
        // One seed with a zero byte is enough; the loop runs out only when none qualifies.
        return;
    }
    FAIL() << "no seed produced a zero byte";
}

TEST(Rsa, InputLengthLimitsAndUnseededGenerator) {
    const auto& pair = testkeys::cardKey();
    const RSAPublicKeyRecord key = recordFor(pair);
    struct Case {
        size_t length;
        int status;
        size_t padding;
    };
    // Padding is 128 - 3 - length: 117 bytes leave 8, the shortest padding PKCS #1 allows, and 118
    // would leave 7, so RE_LEN is expected.
    const Case kCases[] = {{0, 0, 125}, {1, 0, 124}, {117, 0, 8}, {118, RE_LEN, 0}, {128, RE_LEN, 0}};
    for (const auto& c : kCases) {
        const std::vector<uint8_t> input(c.length, 0x37);
        RandomState rs = seeded(0x01);
        uint8_t out[128];
        unsigned outLen = 0;
        ASSERT_EQ(RSAPublicEncrypt(out, &outLen, input.data(), unsigned(c.length), &key, &rs), c.status) << c.length;
        if (c.status != 0) continue;
        auto block = pair.decryptRaw({out, outLen});
        ASSERT_TRUE(block);
        auto parsed = testkeys::parseType2(*block);
        ASSERT_TRUE(parsed) << c.length;
        EXPECT_EQ(parsed->paddingLength, c.padding);
        EXPECT_EQ(parsed->data, fnd::Bytes(input.begin(), input.end()));
    }

    RandomState unseeded;
    R_RandomInit(&unseeded);
    uint8_t out[128];
    unsigned outLen = 0;
    const uint8_t one = '1';
    EXPECT_EQ(RSAPublicEncrypt(out, &outLen, &one, 1, &key, &unseeded), RE_NEED_RANDOM);
}

TEST(Rsa, RawFunctionKeepsLeadingZerosAndRejectsInputNotBelowModulus) {
    const auto& pair = testkeys::cardKey();
    const RSAPublicKeyRecord key = recordFor(pair);

    // m = 5^d mod n encrypts back to 5: the output is 127 zero bytes and 05.
    fnd::Bytes five(128, 0);
    five[127] = 5;
    auto m = pair.decryptRaw(five);
    ASSERT_TRUE(m);
    uint8_t out[128];
    unsigned outLen = 0;
    ASSERT_EQ(rsapublicfunc(out, &outLen, m->data(), unsigned(m->size()), &key), 0);
    EXPECT_EQ(fnd::toHex({out, outLen}), fnd::toHex(five));

    // The modulus itself is the smallest number that must be refused.
    EXPECT_EQ(rsapublicfunc(out, &outLen, key.modulus, 128, &key), RE_DATA);
    fnd::Bytes above(128, 0xFF);
    EXPECT_EQ(rsapublicfunc(out, &outLen, above.data(), 128, &key), RE_DATA);

    // No number is below a zero modulus, so even the input 1 must give RE_DATA.
    RSAPublicKeyRecord zero{};
    zero.bits = 1024;
    fnd::Bytes small(128, 0);
    small[127] = 1;
    EXPECT_EQ(rsapublicfunc(out, &outLen, small.data(), 128, &zero), RE_DATA);
}

}  // namespace
