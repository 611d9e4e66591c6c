/*
 * Checks reading JSON text into Value trees, writing them back, and the agreement between the two.
 * Reading is strict and yields no value for malformed text, while writing always produces text in
 * these cases, substituting null or a replacement character for what JSON cannot hold. Keys keep
 * their order in both directions, which lets the round-trip test compare text with text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/foundation/Json.h"

namespace {

using fnd::Array;
using fnd::Value;
using json = fnd::Json;

TEST(Json, ReadsTypesAndKeepsKeyOrder) {
    // The text value mixes a raw UTF-8 character with an escaped one; both must end up as the same
    // kind of text.
    auto v = json::read(R"({"z":1,"a":-2,"m":1.5,"t":true,"f":false,"n":null,"s":"中\u6587\n","l":[1,"x",{}],)"
                        R"("big":9223372036854775807,"bigger":9223372036854775808,"e":1e2,"neg0":-0})");
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->isDictionary());
    EXPECT_EQ(v->dictionary()->keys(),
              (std::vector<std::string>{"z", "a", "m", "t", "f", "n", "s", "l", "big", "bigger", "e", "neg0"}));
    struct Case { const char* key; Value::Type type; Value value; };
    // A number without fraction or exponent stays an integer while it fits 64 signed bits.
    // 9223372036854775808 is one past that limit and becomes a double, as does 1e2 because of its
    // exponent, though its value is whole.
    const Case cases[] = {
        {"z", Value::Type::Integer, Value(1)},
        {"a", Value::Type::Integer, Value(-2)},
        {"m", Value::Type::Double, Value(1.5)},
        {"t", Value::Type::Bool, Value(true)},
        {"f", Value::Type::Bool, Value(false)},
        {"n", Value::Type::Null, Value::null()},
        {"s", Value::Type::Text, Value("中文\n")},
        {"l", Value::Type::Array, Value(Array{1, "x", Value(fnd::Dictionary())})},
        {"big", Value::Type::Integer, Value(std::numeric_limits<int64_t>::max())},
        {"bigger", Value::Type::Double, Value(9223372036854775808.0)},
        {"e", Value::Type::Double, Value(100)},
        {"neg0", Value::Type::Integer, Value(0)},
    };
    for (const auto& c : cases) {
        // Checked apart from the value because numbers compare equal across types: the row for e
        // expects a double yet compares it with the integer 100.
        EXPECT_EQ((*v)[c.key].type(), c.type) << c.key;
        EXPECT_EQ((*v)[c.key], c.value) << c.key;
    }
}

TEST(Json, MalformedTextGivesNothing) {
    const char* bad[] = {
        "",
        "{",
        "{\"a\":}",
        "{\"a\":1,}",
        "[1,]",
        "{'a':1}",
        "[01]",
        "[1] x",
        "[\"\xff\"]",           // invalid UTF-8
        "[\"\\ud800\"]",        // lone surrogate escape
        "[NaN]",
        "{\"a\":1 // comment\n}",
        "\"text\"",             // a fragment without allowFragments
        "123",
        "[1e400]",              // out of the double range
    };
    for (const char* text : bad) EXPECT_FALSE(json::read(text)) << text;
    // The flag admits a bare value at the top level, which the same text in the table above is
    // refused for lacking.
    EXPECT_EQ(json::read("\"text\"", true), Value("text"));
    EXPECT_EQ(json::read(" 12 ", true), Value(12));
    EXPECT_EQ(json::read("null", true), Value::null());

    // The limit is inclusive: kMaxDepth nested arrays are read, and one level more is refused.
    std::string deep(json::kMaxDepth, '[');
    deep += std::string(json::kMaxDepth, ']');
    EXPECT_TRUE(json::read(deep));
    std::string tooDeep(json::kMaxDepth + 1, '[');
    tooDeep += std::string(json::kMaxDepth + 1, ']');
    EXPECT_FALSE(json::read(tooDeep));
}

TEST(Json, WritesCompactTextInOrder) {
    struct Case { Value v; const char* text; };
    // NaN and infinity have no JSON spelling and become null. Bytes are written as Base64, so foo
    // gives Zm9v, and a date as its seconds. A slash stays unescaped. An invalid UTF-8 byte turns
    // into U+FFFD here, whereas the reader refuses it.
    const Case cases[] = {
        {Value{{"b", 1}, {"a", Value::null()}, {"c", Array{true, false, 2.5}}}, R"({"b":1,"a":null,"c":[true,false,2.5]})"},
        {Value(fnd::Dictionary()), "{}"},
        {Value(Array{}), "[]"},
        {Value("a\"b\\c/d\n\t\x01中"), R"("a\"b\\c/d\n\t\u0001中")"},
        {Value(100.0), "100"},
        {Value(0.1), "0.1"},
        {Value(1e-05), "1e-05"},
        {Value(1e20), "1e+20"},
        {Value(-3), "-3"},
        {Value(std::nan("")), "null"},
        {Value(std::numeric_limits<double>::infinity()), "null"},
        {Value(), "null"},
        {Value(fnd::Bytes{'f', 'o', 'o'}), "\"Zm9v\""},
        {Value(fnd::Date{1.5}), "1.5"},
        {Value("bad\xff"), "\"bad\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json::write(c.v), c.text);
}

TEST(Json, RoundTrips) {
    // These are already in the writer's own form, compact and with the shortest number spelling,
    // so the output must equal the input exactly. The second one includes both ends of the signed
    // 64-bit range.
    const char* texts[] = {
        R"({"respCode":"0000","list":[{"id":1,"amt":12.34},{"id":2,"amt":null}],"ok":true})",
        R"([1,-1,0.5,"x",[],{},[[[]]],9223372036854775807,-9223372036854775808])",
        R"({"z":{"y":{"x":"深"}},"a":""})",
    };
    for (const char* text : texts) {
        auto v = json::read(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(json::write(*v), text);
        EXPECT_EQ(json::read(json::write(*v)), v);
    }
    EXPECT_EQ(json::read(fnd::view("[1]")), Value(Array{1}));
}

// Whole doubles past 2^53 whose shortest digits end before the units place: written plainly they would read
// back as a different integer.
TEST(Json, WholeDoublesPastTwoToThe53ReadBackAsTheSameNumber) {
    struct Case { double d; const char* text; };
    // The shortest digits for 2^56 are 7205759403792794, one short of the units place. Padded with
    // a zero they read as the integer 72057594037927940, which is 4 too high; the exponent makes
    // the reader take a double and land on 72057594037927936.
    const Case cases[] = {
        {7.788888888888038e16, "7.788888888888038e+16"},
        {72057594037927936.0, "7.205759403792794e+16"},  // 2^56
        {-72057594037927936.0, "-7.205759403792794e+16"},
        {9007199254740992.0, "9007199254740992"},  // 2^53 is still written plainly: it reads back exactly
        {1e16, "1e+16"},
    };
    for (const auto& c : cases) {
        const std::string text = json::write(Value(c.d));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(json::read(text, true), Value(c.d)) << text;
    }
}

}  // namespace
