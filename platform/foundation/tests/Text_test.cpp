/*
 * Pins down the string helpers with tables of inputs and expected results, from lengths and
 * searches to number reading, encodings and hex. Text is held as UTF-8 while positions and lengths
 * count UTF-16 units, so byte offsets cannot be used in their place. Bad input is met in two ways:
 * number reads and substrings fall back to zero, a limit or a replacement character, while the
 * decoders return an empty result that tests as false. Where an encoding has both directions, the
 * rows are run through each.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/Text.h"

namespace {

namespace text = fnd::text;

TEST(Text, LengthsAndSubstringsCountUtf16Units) {
    struct Case { const char* text; size_t length; };
    // A character above U+FFFF takes two units, so "a😀b" is 1 + 2 + 1 = 4. Malformed bytes still
    // count: the three-byte sequence cut after two bytes gives 2, not 1.
    const Case lengths[] = {
        {"", 0}, {"abc", 3}, {"中文", 2}, {"é", 1}, {"😀", 2}, {"a😀b", 4}, {"\xff", 1}, {"\xe4\xb8", 2},
    };
    for (const auto& c : lengths) EXPECT_EQ(text::utf16Length(c.text), c.length) << c.text;

    struct Sub { const char* text; size_t location, length; const char* expected; };
    // Ranges are clamped at both ends: 100 units from position 12 of 16 digits gives the last
    // four, and a start past the end gives empty text. Half a surrogate pair has no UTF-8 form, so
    // it comes out as U+FFFD, the bytes EF BF BD.
    const Sub subs[] = {
        {"6222021234567890", 0, 6, "622202"},
        {"6222021234567890", 12, 4, "7890"},
        {"6222021234567890", 12, 100, "7890"},  // clamped, never throws
        {"abc", 5, 2, ""},
        {"中国银行", 2, 2, "银行"},
        {"a😀b", 1, 2, "😀"},
        {"a😀b", 2, 2, "\xEF\xBF\xBD" "b"},  // the second half of the pair
        {"a😀b", 0, 2, "a\xEF\xBF\xBD"},      // the first half
        {"abc", 0, 0, ""},
    };
    for (const auto& c : subs)
        EXPECT_EQ(text::substring(c.text, c.location, c.length), c.expected) << c.text << " " << c.location;
    EXPECT_EQ(text::substringFrom("2023年12月", 5), "12月");
    EXPECT_EQ(text::substringTo("2023年12月", 4), "2023");
    // The largest possible start must not wrap round to a small number when something is added to
    // it.
    EXPECT_EQ(text::substringFrom("abc", SIZE_MAX), "");
}

TEST(Text, FindGivesUtf16Ranges) {
    struct Case { const char* text; const char* what; bool ignoreCase; text::Range expected; };
    // An empty range stands for no match, and an empty search text matches nowhere. In "中文😀Abc"
    // the letters start at 1 + 1 + 2 = 4. "École" is five units long although its first letter
    // takes two bytes.
    const Case cases[] = {
        {"hello world", "world", false, {6, 5}},
        {"hello world", "World", false, {}},
        {"hello world", "WORLD", true, {6, 5}},
        {"中文😀Abc", "abc", true, {4, 3}},
        {"中文😀Abc", "😀", false, {2, 2}},
        {"abc", "", false, {}},
        {"", "a", false, {}},
        {"ÉCOLE", "école", true, {0, 5}},
    };
    for (const auto& c : cases) EXPECT_EQ(text::find(c.text, c.what, c.ignoreCase), c.expected) << c.text;
    EXPECT_EQ(text::findLast("a.b.c", "."), (text::Range{3, 1}));
    EXPECT_EQ(text::findLast("A.b.C", "c", true), (text::Range{4, 1}));
    EXPECT_FALSE(text::find("abc", "x").found());
}

TEST(Text, NumericReadsTakeTheLeadingNumber) {
    // The columns are what the 32-bit, 64-bit, double and boolean reads give for the same text.
    // Integers stop at the first non-digit and clamp to their own range: 2147483648 becomes
    // INT32_MAX in 32 bits but fits in 64. Only the double reads a fraction or exponent, so "1e3"
    // is 1 as an integer and 1000 as a double, while "1e" has no exponent digits and stays 1.
    struct Case { const char* text; int32_t i; int64_t l; double d; bool b; };
    // The boolean skips whitespace, a sign and zeros, then wants a digit from 1 to 9 or a letter
    // such as Y or t. So "000y" is true, while "0.5" stops at the point and is false.
    const Case cases[] = {
        {"", 0, 0, 0, false},
        {"abc", 0, 0, 0, false},
        {"123", 123, 123, 123, true},
        {"  \t\n42xyz", 42, 42, 42, true},
        {"+17", 17, 17, 17, true},
        {"-0012.50", -12, -12, -12.5, true},
        {"- 5", 0, 0, 0, false},
        {"1e3", 1, 1, 1000, true},
        {"1e", 1, 1, 1, true},
        {".5", 0, 0, 0.5, false},
        {"5.", 5, 5, 5, true},
        {"0x1A", 0, 0, 0, false},
        {"2147483648", INT32_MAX, 2147483648LL, 2147483648.0, true},
        {"-2147483649", INT32_MIN, -2147483649LL, -2147483649.0, true},
        {"-2147483648", INT32_MIN, -2147483648LL, -2147483648.0, true},
        {"99999999999999999999", INT32_MAX, INT64_MAX, 1e20, true},
        {"-9223372036854775808", INT32_MIN, INT64_MIN, -9223372036854775808.0, true},
        {"-99999999999999999999", INT32_MIN, INT64_MIN, -1e20, true},
        {"1e999", 1, 1, HUGE_VAL, true},
        {"inf", 0, 0, 0, false},
        {"\xe3\x80\x80" "7", 7, 7, 7, true},  // ideographic space is whitespace
        {"YES", 0, 0, 0, true},
        {"true", 0, 0, 0, true},
        {"no", 0, 0, 0, false},
        {"  -0", 0, 0, 0, false},
        {"000y", 0, 0, 0, true},
        {"0.5", 0, 0, 0.5, false},  // boolValue looks only at the leading digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text::intValue(c.text), c.i);
        EXPECT_EQ(text::integerValue(c.text), c.l);
        EXPECT_EQ(text::doubleValue(c.text), c.d);
        EXPECT_EQ(text::boolValue(c.text), c.b);
    }
    EXPECT_EQ(text::floatValue("0.1"), 0.1f);
    // 2^24 + 1 lies between two floats and rounds to the even one, 2^24.
    EXPECT_EQ(text::floatValue("16777217"), 16777216.0f);  // single precision
    EXPECT_EQ(text::floatValue("x"), 0.0f);
}

TEST(Text, CaseInsensitiveComparison) {
    struct Case { const char* a; const char* b; int order; };
    // The order is exactly -1, 0 or 1, not just a sign. Folding ß gives ss, so texts of different
    // length can be equal.
    const Case cases[] = {
        {"abc", "ABC", 0}, {"abc", "abd", -1}, {"b", "A", 1}, {"ab", "abc", -1}, {"", "", 0},
        {"Straße", "STRASSE", 0}, {"ÀB", "àb", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(text::compareIgnoringCase(c.a, c.b), c.order) << c.a << " " << c.b;
    EXPECT_TRUE(text::containsIgnoringCase("Content-Type", "content-type"));
    EXPECT_FALSE(text::containsIgnoringCase("abc", ""));
    EXPECT_TRUE(text::contains("银联卡", "联"));
    EXPECT_FALSE(text::contains("abc", ""));
    EXPECT_EQ(text::lowercase("ABC中"), "abc中");
    EXPECT_EQ(text::uppercase("abcé"), "ABCÉ");
}

TEST(Text, SplitReplaceTrim) {
    struct Split { const char* text; const char* sep; std::vector<std::string> parts; };
    // n separators give n + 1 parts, empty ones included, so empty text gives one empty part. An
    // empty separator leaves the text whole.
    const Split splits[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a,", ",", {"", "a", ""}},
        {"", ",", {""}},
        {"abc", "", {"abc"}},
        {"k1=v1&&k2=v2", "&&", {"k1=v1", "k2=v2"}},
    };
    for (const auto& c : splits) EXPECT_EQ(text::split(c.text, c.sep), c.parts) << c.text;
    EXPECT_EQ(text::join({"a", "", "b"}, "|"), "a||b");

    struct Replace { const char* text; const char* what; const char* with; const char* expected; };
    // Matches are taken from the left without overlap: in "aaa" the first two letters become b and
    // the last stays. Inserted text is not searched again, or replacing "x" with "xx" would never
    // end.
    const Replace replaces[] = {
        {"a-b-c", "-", "", "abc"},
        {"aaa", "aa", "b", "ba"},
        {"abc", "", "x", "abc"},
        {"1,234,567.00", ",", "", "1234567.00"},
        {"x", "x", "xx", "xx"},
    };
    for (const auto& c : replaces) EXPECT_EQ(text::replaceAll(c.text, c.what, c.with), c.expected) << c.text;

    EXPECT_EQ(text::trimWhitespace("  \t a b \t "), "a b");
    // A newline is not whitespace for this function, so it shields the spaces behind it and
    // nothing is removed.
    EXPECT_EQ(text::trimWhitespace("\n a \n"), "\n a \n");
    EXPECT_EQ(text::trimWhitespaceAndNewlines("\r\n a b\n\xe3\x80\x80"), "a b");
    EXPECT_EQ(text::trimWhitespaceAndNewlines(" \n "), "");
}

TEST(Text, PercentEncoding) {
    struct Case { const char* text; std::string_view allowed; const char* encoded; };
    // Each UTF-8 byte not in the allowed set becomes a percent sign and two upper-case hex digits,
    // so 中 turns into three groups. With nothing allowed even letters are encoded.
    const Case cases[] = {
        {"a b&c=d", text::kUnreservedCharacters, "a%20b%26c%3Dd"},
        {"a b&c=d/?", text::kUrlQueryAllowed, "a%20b&c=d/?"},
        {"中", text::kUnreservedCharacters, "%E4%B8%AD"},
        {"~-._", text::kUnreservedCharacters, "~-._"},
        {"+", text::kUnreservedCharacters, "%2B"},
        {"abc", "", "%61%62%63"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::percentEncode(c.text, c.allowed), c.encoded) << c.text;
        EXPECT_EQ(text::percentDecode(c.encoded), std::string(c.text)) << c.encoded;
    }
    // Lower-case hex is accepted, and a plus sign stays a plus instead of becoming a space.
    EXPECT_EQ(text::percentDecode("%e4%b8%ad+x"), std::string("中+x"));
    EXPECT_FALSE(text::percentDecode("%"));
    EXPECT_FALSE(text::percentDecode("%4"));
    EXPECT_FALSE(text::percentDecode("%zz"));
    EXPECT_FALSE(text::percentDecode("%FF"));  // not UTF-8
}

TEST(Text, Base64) {
    // RFC 4648 section 10 test vectors.
    struct Case { const char* plain; const char* encoded; };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::base64Encode(fnd::view(c.plain)), c.encoded);
        EXPECT_EQ(text::base64Decode(c.encoded), fnd::bytesOf(c.plain)) << c.encoded;
    }
    // 100 bytes make 34 groups of four, 136 characters, which is beyond the 76 at which MIME
    // encoders break lines.
    EXPECT_EQ(text::base64Encode(fnd::Bytes(100, 0xFF)).find('\n'), std::string::npos);  // single line
    // These bytes give the values 62 and 63, which tell the standard alphabet from the URL one
    // with - and _.
    EXPECT_EQ(text::base64Encode(fnd::Bytes{0xFB, 0xFF}), "+/8=");
    // Strict decoding refuses missing or misplaced padding, data after the padding, foreign
    // characters and line breaks. The call below passes true to have line breaks skipped.
    const char* malformed[] = {"Zg", "Zg=", "Zm9v\n", "Zg==Zg==", "Z===", "Zm9v!", "Zm9vY", "=Zg="};
    for (const char* m : malformed) EXPECT_FALSE(text::base64Decode(m)) << m;
    EXPECT_EQ(text::base64Decode("Zm9v\r\nYmFy", true), fnd::bytesOf("foobar"));
}

TEST(Text, GB18030RoundTrip) {
    // Code points and their GB 18030 bytes, computed independently from the GB 18030-2005 mapping.
    struct Case { const char* utf8; const char* gbHex; };
    const Case cases[] = {
        {"abc", "616263"},
        {"中文", "D6D0CEC4"},
        {"银行卡", "D2F8D0D0BFA8"},
        {"€", "A2E3"},
        {"😀", "9439FC36"},  // four-byte sequence
        {"", ""},
    };
    for (const auto& c : cases) {
        auto gb = text::toGB18030(c.utf8);
        ASSERT_TRUE(gb) << c.utf8;
        EXPECT_EQ(fnd::toHex(*gb), c.gbHex) << c.utf8;
        EXPECT_EQ(text::fromGB18030(*gb), std::string(c.utf8));
    }
    // Invalid UTF-8 gives no result here, rather than a replacement character in the output.
    EXPECT_FALSE(text::toGB18030("\xff"));
    EXPECT_FALSE(text::fromGB18030(fnd::Bytes{0xD6}));  // truncated two-byte character
    // A correctly encoded U+FFFD is an ordinary character and does not make the text invalid.
    EXPECT_TRUE(text::isValidUtf8("中\xEF\xBF\xBD"));
    EXPECT_FALSE(text::isValidUtf8("\xC0\x80"));  // overlong
    EXPECT_FALSE(text::isValidUtf8("\xED\xA0\x80"));  // surrogate
}

TEST(Text, HexHelpers) {
    EXPECT_EQ(text::hexOf(fnd::Bytes{0x0a, 0xbc}), "0ABC");
    EXPECT_EQ(text::bytesOfHex("0aBC"), (fnd::Bytes{0x0a, 0xbc}));
    // Three digits leave half a byte over, so the whole text is refused.
    EXPECT_FALSE(text::bytesOfHex("0aB"));
}

}  // namespace
