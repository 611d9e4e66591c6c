/*
 * Checks the MD5 text digests in lower and upper case against published and fixed values, and how
 * text with zero bytes is treated.
 */
#include "protocol/crypto/StringEncryption.h"

#include <gtest/gtest.h>

#include "platform/foundation/Text.h"
#include "protocol/crypto/tests/Rfc1321Vectors.h"

namespace {

TEST(StringEncryption, Md5OfTheRfc1321SuiteInBothCases) {
    for (const auto& c : rfc1321::kSuite) {
        EXPECT_EQ(StringEncryption::md5(c.text), c.hex) << c.text;
        EXPECT_EQ(StringEncryption::md5Upper(c.text), fnd::text::uppercase(c.hex)) << c.text;
    }
}

TEST(StringEncryption, DigestsUtf8BytesUpToTheFirstZero) {
    // Values computed independently.
    EXPECT_EQ(StringEncryption::md5("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
    EXPECT_EQ(StringEncryption::md5("签名 abc"), "6a6e799ee195735e55120d9483ecdf8e");
    // The explicit lengths keep the embedded zero in the string; without them the constructor
    // itself would stop there.
    EXPECT_EQ(StringEncryption::md5(std::string("abc\0def", 7)), StringEncryption::md5("abc"));
    EXPECT_EQ(StringEncryption::md5(std::string("\0abc", 4)), StringEncryption::md5(""));
}

}  // namespace
