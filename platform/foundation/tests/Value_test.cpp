/*
 * Checks how a Value picks its type, compares, copies, converts and prints, and how a Dictionary
 * keeps its entries in order. Tests with many inputs hold them in a local table of cases and run
 * one loop over it, so a new input is usually one more row. Nil, meaning nothing is there, and
 * null, a stored marker, are different types, and several tests depend on that difference. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace {

using fnd::Array;
using fnd::Dictionary;
using fnd::Value;
using T = Value::Type;

// A distinct type derived from Object, so that the tests can turn a derived pointer into a Value
// and ask for the same pointer back through handleAs.
struct Peripheral : fnd::Object {};

TEST(Value, ConstructionGivesTheRightType) {
    auto object = fnd::make<Peripheral>();
    struct Case { Value value; T type; const char* what; };
    // Null pointers become nil, not an empty text or an empty handle. Unsigned numbers stay
    // integers while they fit: 7u does, but 18446744073709551615 is above the int64 maximum of
    // 9223372036854775807 and becomes a double.
    const Case cases[] = {
        {Value(), T::Nil, "default"},
        {Value::null(), T::Null, "null"},
        {Value(static_cast<const char*>(nullptr)), T::Nil, "null C text"},
        {Value(std::shared_ptr<fnd::Object>()), T::Nil, "null handle"},
        {Value(true), T::Bool, "bool"},
        {Value(0), T::Integer, "int"},
        {Value(-5L), T::Integer, "long"},
        {Value(1LL << 40), T::Integer, "long long"},
        {Value(7u), T::Integer, "unsigned"},
        {Value(18446744073709551615ULL), T::Double, "above int64"},
        {Value(0.5), T::Double, "double"},
        {Value("x"), T::Text, "C text"},
        {Value(std::string("x")), T::Text, "string"},
        {Value(std::string_view("x")), T::Text, "string_view"},
        {Value(fnd::Bytes{1, 2}), T::Bytes, "bytes"},
        {Value(fnd::Date{1.5}), T::Date, "date"},
        {Value(Array{1, "a"}), T::Array, "array"},
        {Value(Dictionary{{"a", 1}}), T::Dictionary, "dictionary"},
        {Value{{"a", 1}, {"b", "x"}}, T::Dictionary, "dictionary literal"},
        {Value(std::static_pointer_cast<fnd::Object>(object)), T::Handle, "handle"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.type(), c.type) << c.what;
    // In a condition nil is false but null is true, so a bare test for presence lets null through;
    // isNilOrNull catches it.
    EXPECT_FALSE(Value());
    EXPECT_TRUE(Value::null());
    EXPECT_TRUE(Value::null().isNilOrNull());
    EXPECT_FALSE(Value(true).isNumber());
    EXPECT_TRUE(Value(1).isNumber());
    EXPECT_TRUE(Value(1.0).isNumber());
}

TEST(Value, TypedAccessGivesNothingForOtherTypes) {
    Value text("abc");
    // This has to end the test on failure, because the next line dereferences the pointer.
    ASSERT_NE(text.text(), nullptr);
    EXPECT_EQ(*text.text(), "abc");
    EXPECT_EQ(text.bytes(), nullptr);
    // as_const selects the read-only array(); the mutable one is tried on a text in
    // CopiesNeverAlias.
    EXPECT_EQ(std::as_const(text).array(), nullptr);
    EXPECT_EQ(text.dictionary(), nullptr);
    EXPECT_FALSE(text.integer());
    EXPECT_FALSE(text.number());
    EXPECT_FALSE(text.boolean());
    EXPECT_FALSE(text.date());

    EXPECT_FALSE(Value(true).integer());  // a bool is not an integer
    EXPECT_FALSE(Value(1).boolean());
    // number() widens an integer to a double, but integer() does not narrow a double, even a whole
    // one such as 3.0.
    EXPECT_EQ(Value(3).number(), 3.0);
    EXPECT_FALSE(Value(3.0).integer());
    EXPECT_EQ(Value(fnd::Date{12.25}).date()->secondsSince1970, 12.25);

    auto object = fnd::make<Peripheral>();
    Value handle(std::static_pointer_cast<fnd::Object>(object));
    EXPECT_EQ(handle.handleAs<Peripheral>(), object);
    EXPECT_EQ(Value(1).handle(), nullptr);

    Value direct = object;  // a derived object converts without a cast
    EXPECT_EQ(direct.handleAs<Peripheral>(), object);
    // A null pointer of a derived type follows the same rule as a null Object pointer and gives
    // nil, not a handle.
    EXPECT_TRUE(Value(std::shared_ptr<Peripheral>()).isNil());
}

TEST(Value, EqualityByContent) {
    auto a = fnd::make<Peripheral>(), b = fnd::make<Peripheral>();
    struct Case { Value x, y; bool equal; const char* what; };
    // An integer and a double must be compared without rounding the integer to a double.
    // 9007199254740993 is 2^53 + 1 and would round to 9007199254740992.0, and the int64 maximum
    // would round to 9223372036854775808.0, so both pairs would come out equal. NaN equals its
    // copy here, unlike with the built-in ==. Array elements follow the same rules as single
    // values, so 1 matches 1.0 inside an array too.
    const Case cases[] = {
        {Value(), Value(), true, "nil"},
        {Value(), Value::null(), false, "nil is not null"},
        {Value::null(), Value::null(), true, "null"},
        {Value(1), Value(1.0), true, "integer equals double numerically"},
        {Value(1.0), Value(1), true, "double equals integer numerically"},
        {Value(1), Value(1.5), false, "different numbers"},
        {Value(true), Value(1), false, "bool is not integer"},
        {Value(false), Value(0.0), false, "bool is not double"},
        {Value(true), Value(true), true, "bools"},
        {Value(9007199254740993LL), Value(9007199254740992.0), false, "exact integer comparison"},
        {Value(std::numeric_limits<int64_t>::max()), Value(9223372036854775808.0), false, "double beyond int64"},
        {Value(std::nan("")), Value(std::nan("")), true, "a NaN equals its copy"},
        {Value("1"), Value(1), false, "text is not a number"},
        {Value("abc"), Value(std::string("abc")), true, "texts"},
        {Value(fnd::Bytes{1}), Value(fnd::Bytes{1}), true, "bytes"},
        {Value(fnd::Bytes{1}), Value(fnd::Bytes{2}), false, "different bytes"},
        {Value(fnd::Date{5}), Value(fnd::Date{5}), true, "dates"},
        {Value(Array{1, "a"}), Value(Array{1.0, "a"}), true, "arrays elementwise"},
        {Value(Array{1, "a"}), Value(Array{"a", 1}), false, "array order matters"},
        {Value{{"a", 1}, {"b", 2}}, Value{{"b", 2}, {"a", 1}}, true, "dictionary order does not matter"},
        {Value{{"a", 1}}, Value{{"a", 1}, {"b", 2}}, false, "different sizes"},
        {Value{{"a", Value::null()}}, Value{{"a", Value()}}, false, "null entry is not nil entry"},
        {Value{{"a", Value{{"x", Array{1}}}}}, Value{{"a", Value{{"x", Array{1}}}}}, true, "nested"},
        {Value(std::static_pointer_cast<fnd::Object>(a)), Value(std::static_pointer_cast<fnd::Object>(a)), true,
         "same handle"},
        {Value(std::static_pointer_cast<fnd::Object>(a)), Value(std::static_pointer_cast<fnd::Object>(b)), false,
         "handles by identity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.x == c.y, c.equal) << c.what;
        // Operands of different types may take another path when swapped, so each pair is compared
        // both ways.
        EXPECT_EQ(c.y == c.x, c.equal) << c.what << " (reversed)";
    }
}

TEST(Value, CopiesNeverAlias) {
    Value original{{"list", Array{1, 2}}, {"name", "a"}};
    Value copy = original;
    // The first write changes a top-level entry and the second a nested array; the original must
    // keep its name and its two list elements after both.
    copy.dictionary()->set("name", "b");
    (*copy.dictionary())["list"].array()->push_back(3);
    EXPECT_EQ(original["name"], Value("a"));
    EXPECT_EQ(original["list"].count(), 2u);
    EXPECT_EQ(copy["name"], Value("b"));
    EXPECT_EQ(copy["list"].count(), 3u);

    // Writing to the sole owner does not copy: the element address stays the same.
    Value solo(Array{1});
    // Both addresses come from mutable access, so a needless copy on the second call would show up
    // as a different address.
    const Value* before = &(*solo.array())[0];
    EXPECT_EQ(&(*solo.array())[0], before);

    // Writing through an array of shared nested values leaves the other holder untouched.
    Value inner(Array{"x"});
    // outer has its own array, but the element in it still shares content with inner, so the
    // separation has to happen when array() is called on that element.
    Value outer(Array{inner});
    (*outer.array())[0].array()->push_back("y");
    EXPECT_EQ(inner.count(), 1u);
    EXPECT_EQ(outer[0].count(), 2u);

    // Mutable access to a value of another type gives nothing and changes nothing.
    Value text("t");
    EXPECT_EQ(text.array(), nullptr);
    EXPECT_EQ(text.dictionary(), nullptr);
    EXPECT_EQ(text, Value("t"));
}

TEST(Value, NavigationGivesNilWhenAbsent) {
    Value reply{{"respCode", "0000"}, {"list", Array{Value{{"id", 7}}, Value::null()}}};
    EXPECT_EQ(reply["respCode"], Value("0000"));
    EXPECT_EQ(reply["list"][0]["id"].integerValue(), 7);
    EXPECT_TRUE(reply["list"][1].isNull());
    // An index outside the array gives nil, while the null stored at index 1 comes back as null. A
    // negative index does not count from the end.
    EXPECT_TRUE(reply["list"][2].isNil());
    EXPECT_TRUE(reply["list"][-1].isNil());
    // Indexing nil gives nil again, so a long path needs no check at each step.
    EXPECT_TRUE(reply["missing"]["deeper"][3].isNil());
    EXPECT_TRUE(reply[0].isNil());
    EXPECT_TRUE(Value("text")["key"].isNil());

    struct Case { Value v; size_t count; };
    // Text is counted in UTF-16 units, not bytes or characters: each of the two Chinese characters
    // takes one unit, while the single emoji takes a surrogate pair and counts as 2. Values
    // without a length, such as 5 or nil, count 0.
    const Case cases[] = {
        {reply, 2}, {reply["list"], 2}, {Value("abc"), 3}, {Value("中文"), 2}, {Value("😀"), 2},
        {Value(fnd::Bytes{1, 2, 3}), 3}, {Value(5), 0}, {Value(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.count(), c.count) << c.v.description();
}

TEST(Value, CoercionsFollowFoundation) {
    struct Case { Value v; int32_t i; int64_t l; double d; bool b; };
    // Text is read as a leading number after any spaces, so "  42abc" gives 42, and "YES" is true
    // although its number is 0. Doubles are cut toward zero and clamped to the range of the
    // result, as 1e30 shows. An integer too wide for 32 bits keeps its low bits instead:
    // 0x100000005 becomes 5.
    const Case cases[] = {
        {Value("  42abc"), 42, 42, 42, true},
        {Value("-7.9"), -7, -7, -7.9, true},
        {Value("abc"), 0, 0, 0, false},
        {Value("YES"), 0, 0, 0, true},
        {Value("0"), 0, 0, 0, false},
        {Value(3.99), 3, 3, 3.99, true},
        {Value(-3.99), -3, -3, -3.99, true},
        {Value(1e30), INT32_MAX, INT64_MAX, 1e30, true},
        {Value(std::nan("")), 0, 0, std::nan(""), true},
        {Value(true), 1, 1, 1, true},
        {Value(false), 0, 0, 0, false},
        {Value(int64_t(0x100000005LL)), 5, 0x100000005LL, 4294967301.0, true},
        {Value(), 0, 0, 0, false},
        {Value::null(), 0, 0, 0, false},
        {Value(Array{1}), 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.description());
        EXPECT_EQ(c.v.intValue(), c.i);
        EXPECT_EQ(c.v.integerValue(), c.l);
        // NaN never equals itself under ==, so it needs its own check.
        if (std::isnan(c.d))
            EXPECT_TRUE(std::isnan(c.v.doubleValue()));
        else
            EXPECT_EQ(c.v.doubleValue(), c.d);
        EXPECT_EQ(c.v.boolValue(), c.b);
    }
    // 0.1f differs from the double 0.1, so these hold only if the result was rounded to float.
    EXPECT_EQ(Value("0.1").floatValue(), 0.1f);
    EXPECT_EQ(Value(0.1).floatValue(), 0.1f);
}

TEST(Value, DescriptionAsFormatPrintsIt) {
    // Bytes are printed in groups of four, dates lose their fraction of a second, and text inside
    // a collection is quoted when it has a space, as "a b" is and 0000 is not.
    struct Case { Value v; const char* text; };
    // The finite doubles match printf's %g with the first of 15, 16 or 17 digits that reads back
    // as the same number. 1e15 needs only 15 digits, too few for its 16 places, so it gets an
    // exponent; 1234567890123456.0 needs 16 and is printed in full.
    const Case cases[] = {
        {Value(), "(null)"},
        {Value::null(), "<null>"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(100), "100"},
        {Value(-42), "-42"},
        {Value(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Value(12.5), "12.5"},
        {Value(100.0), "100"},
        {Value(0.1), "0.1"},
        {Value(0.1 + 0.2), "0.30000000000000004"},
        {Value(1e-05), "1e-05"},
        {Value(0.0001), "0.0001"},
        {Value(1e20), "1e+20"},
        {Value(123456789012345.0), "123456789012345"},
        {Value(1e15), "1e+15"},
        {Value(1234567890123456.0), "1234567890123456"},
        {Value(-0.0), "-0"},
        {Value(-2.5), "-2.5"},
        {Value(1.0 / 3), "0.3333333333333333"},
        {Value(std::numeric_limits<double>::infinity()), "inf"},
        {Value("as is"), "as is"},
        {Value(fnd::Bytes{0x01, 0x02, 0xAB, 0xCD, 0xEF}), "<0102abcd ef>"},
        {Value(fnd::Date{0}), "1970-01-01 00:00:00 +0000"},
        {Value(fnd::Date{1700000000.9}), "2023-11-14 22:13:20 +0000"},
        {Value(Array{1, "a b"}), "(\n    1,\n    \"a b\"\n)"},
        {Value{{"code", "0000"}, {"list", Array{2}}}, "{\n    code = 0000;\n    list = (\n        2\n    );\n}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.description(), c.text);

    EXPECT_EQ(Value(12.5).stringValue(), "12.5");
    EXPECT_EQ(Value("x").stringValue(), "x");
    EXPECT_EQ(Value(true).stringValue(), "1");
    // Here stringValue parts from description: nil and arrays give an empty string, not "(null)"
    // or a printed list.
    EXPECT_EQ(Value().stringValue(), "");
    EXPECT_EQ(Value(Array{1}).stringValue(), "");
}

TEST(Dictionary, KeepsInsertionOrderAndReplacesInPlace) {
    Dictionary d{{"b", 1}, {"a", 2}};
    d.set("c", 3);
    d.set("b", 10);  // keeps its place
    d["d"] = 4;
    EXPECT_TRUE(d["e"].isNil());  // the mutable operator[] inserts nil at the end
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "a", "c", "d", "e"}));
    EXPECT_EQ(*d.find("b"), Value(10));
    EXPECT_TRUE(d.remove("a"));
    EXPECT_FALSE(d.remove("a"));
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "c", "d", "e"}));
    // The const operator[] returns nil without inserting, which the failed find on the next line
    // confirms.
    EXPECT_EQ(std::as_const(d)["missing"], Value());
    EXPECT_EQ(d.find("missing"), nullptr);
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.contains("b"));

    Dictionary dup{{"k", 1}, {"k", 2}};  // a repeated literal key keeps the first place, last value
    EXPECT_EQ(dup.size(), 1u);
    EXPECT_EQ(dup["k"], Value(2));
}

TEST(Dictionary, LargeDictionariesStayConsistentThroughEdits) {
    Dictionary d;
    const int n = 2000;
    for (int i = 0; i < n; ++i) d.set("key" + std::to_string(i), i);
    ASSERT_EQ(d.size(), size_t(n));
    for (int i = 0; i < n; i += 7) ASSERT_EQ(d["key" + std::to_string(i)].integerValue(), i);
    EXPECT_FALSE(d.contains("key2000"));
    // Each removal moves the later entries forward, so lookups must follow: once key0 is gone,
    // key1 is at position 0.
    for (int i = 0; i < n; i += 2) ASSERT_TRUE(d.remove("key" + std::to_string(i)));
    EXPECT_EQ(d.size(), size_t(n / 2));
    // contains is used because the mutable operator[] would insert the removed keys again.
    for (int i = 0; i < n; ++i) ASSERT_EQ(d.contains("key" + std::to_string(i)), i % 2 == 1) << i;
    d.set("key1", "replaced");
    EXPECT_EQ(d.keys().front(), "key1");
    EXPECT_EQ(d["key1"], Value("replaced"));
    // A removed key has lost its place, so setting it again appends it.
    d.set("key0", 0);
    EXPECT_EQ(d.keys().back(), "key0");

    Dictionary copy = d;  // the index is copied along with the entries
    copy.set("new", 1);
    EXPECT_TRUE(copy.contains("key999"));
    EXPECT_TRUE(copy.contains("new"));
    EXPECT_FALSE(d.contains("new"));

    Dictionary reversed;
    // The loop walks its own list of keys, and each d[*it] finds an existing entry, so d does not
    // grow.
    auto keys = d.keys();
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) reversed.set(*it, d[*it]);
    EXPECT_EQ(reversed, d);
}

}  // namespace
