#include "protocol/crypto/StringEncryption.h"

#include <gtest/gtest.h>

#include "platform/foundation/Text.h"

namespace {

TEST(StringEncryption, Md5OfTheRfc1321SuiteInBothCases) {
    // RFC 1321, appendix A.5.
    struct Case {
        std::string text, hex;
    };
    const Case kCases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(StringEncryption::md5(c.text), c.hex) << c.text;
        EXPECT_EQ(StringEncryption::md5Upper(c.text), fnd::text::uppercase(c.hex)) << c.text;
    }
}

TEST(StringEncryption, DigestsUtf8BytesUpToTheFirstZero) {
    // Values computed independently.
    EXPECT_EQ(StringEncryption::md5("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
    EXPECT_EQ(StringEncryption::md5("签名 abc"), "6a6e799ee195735e55120d9483ecdf8e");
    EXPECT_EQ(StringEncryption::md5(std::string("abc\0def", 7)), StringEncryption::md5("abc"));
    EXPECT_EQ(StringEncryption::md5(std::string("\0abc", 4)), StringEncryption::md5(""));
}

}  // namespace
