/*
 * Checks the MD5 routines for correct digests and for a wiped context. digestHex runs one MD5Init,
 * a series of MD5Update calls and one MD5Final, so the same text can be hashed in pieces of
 * different sizes and must give the same hex text.
 */
#include "protocol/crypto/md5c.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Bytes.h"
#include "protocol/crypto/tests/Rfc1321Vectors.h"

using namespace rsaunit;

namespace {

std::string digestHex(const std::string& text, size_t pieceLength) {
    MD5_CTX context;
    MD5Init(&context);
    // Fed in pieces so that the buffering across block boundaries is exercised as well.
    for (size_t at = 0; at < text.size(); at += pieceLength) {
        // The last piece may be shorter: 55 bytes in pieces of 13 end with 3 bytes at offset 52.
        // An empty text skips the loop, so MD5Final directly follows MD5Init.
        const size_t n = std::min(pieceLength, text.size() - at);
        MD5Update(&context, reinterpret_cast<const uint8_t*>(text.data()) + at, n);
    }
    uint8_t digest[16];
    MD5Final(digest, &context);
    return fnd::toHex(digest, false);
}

TEST(Md5c, Rfc1321TestSuite) {
    for (const auto& c : rfc1321::kSuite) {
        for (size_t piece : {size_t(1), size_t(7), size_t(64), size_t(1000)}) {
            EXPECT_EQ(digestHex(c.text, piece), c.hex) << '"' << c.text << "\" in pieces of " << piece;
        }
    }
}

TEST(Md5c, LengthsAroundThePaddingBoundary) {
    // 55, 56 and 64 bytes need one or two final blocks (values computed independently).
    EXPECT_EQ(digestHex(std::string(55, 'a'), 13), "ef1772b6dff9a122358552954ad0df65");
    // Padding adds at least one byte and an 8-byte length: 55 + 9 fills one 64-byte block, 56 + 9
    // spills into a second.
    EXPECT_EQ(digestHex(std::string(56, 'a'), 13), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(digestHex(std::string(64, 'a'), 13), "014842d480b571495a4a0363793f7367");
}

TEST(Md5c, FinalClearsTheContext) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8_t*>("secret"), 6);
    uint8_t digest[16];
    MD5Final(digest, &context);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&context);
    for (size_t i = 0; i < sizeof context; ++i) ASSERT_EQ(raw[i], 0) << i;
}

}  // namespace
