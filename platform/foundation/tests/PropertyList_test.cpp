/*
 * Checks reading and writing of property lists against exact bytes. Reading is tried on XML and on
 * binary lists built by hand, and bad input has to give an empty value. Writing is compared with
 * literal XML and with what the property-list library produces for the same tree, since plain
 * trees are written without the library. The file test joins the two directions, writing a value,
 * reading it back and looking at what is left in the directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <plist/plist.h>

#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testing/TestHooks.h"

namespace {

using fnd::Array;
using fnd::Value;
using plist = fnd::PropertyList;

// Written output is compared with this text byte for byte, line breaks included, so it cannot be
// reformatted freely.
const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The body brings its own final line break; without one, the closing plist tag would follow on the
// same line and no longer match written output.
std::string xmlOf(const std::string& body) { return kHeader + body + "</plist>\n"; }

TEST(PropertyList, ReadsEveryXmlType) {
    Value owned;
    auto v = &owned;
    owned = plist::read(fnd::view(xmlOf(
        "<dict>\n"
        "\t<key>zName</key>\t<string>银行 &amp; &lt;卡&gt;</string>\n"
        "\t<key>count</key><integer>42</integer>\n"
        "\t<key>negative</key><integer>-7</integer>\n"
        "\t<key>rate</key><real>0.6</real>\n"
        "\t<key>on</key><true/>\n"
        "\t<key>off</key><false/>\n"
        "\t<key>raw</key><data>AAEC/w==</data>\n"
        "\t<key>when</key><date>2023-11-14T22:13:20Z</date>\n"
        "\t<key>list</key><array><string>a</string><dict/><array/></array>\n"
        "\t<key>empty</key><string></string>\n"
        "</dict>\n")));
    ASSERT_TRUE(*v);
    // Keys come back in the order of the document, not sorted: zName stays first.
    EXPECT_EQ(v->dictionary()->keys(), (std::vector<std::string>{"zName", "count", "negative", "rate", "on", "off",
                                                                 "raw", "when", "list", "empty"}));
    // The type is checked besides the value, so the test does not depend on how equality treats
    // values of different types.
    struct Case { const char* key; Value expected; Value::Type type; };
    const Case cases[] = {
        {"zName", Value("银行 & <卡>"), Value::Type::Text},
        {"count", Value(42), Value::Type::Integer},
        {"negative", Value(-7), Value::Type::Integer},
        {"rate", Value(0.6), Value::Type::Double},
        {"on", Value(true), Value::Type::Bool},
        {"off", Value(false), Value::Type::Bool},
        {"raw", Value(fnd::Bytes{0, 1, 2, 0xFF}), Value::Type::Bytes},
        {"when", Value(fnd::Date{1700000000}), Value::Type::Date},
        {"list", Value(Array{"a", Value(fnd::Dictionary()), Value(Array())}), Value::Type::Array},
        {"empty", Value(""), Value::Type::Text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((*v)[c.key], c.expected) << c.key;
        EXPECT_EQ((*v)[c.key].type(), c.type) << c.key;
    }
}

// Offsets count from the start of the data: 8 bytes of magic put the dictionary at 0x08, its 5
// bytes put "a" at 0x0D, and the 24 bytes of objects put the offset table at 0x20. Changing the
// size of an object means redoing the offsets after it and the table position.
TEST(PropertyList, ReadsBinary) {
    // bplist00 of {"a": 1, "b": [true, 1.5]}, assembled by hand from the binary format's layout.
    const fnd::Bytes bin = {
        'b', 'p', 'l', 'i', 's', 't', '0', '0',
        0xD2, 0x01, 0x02, 0x03, 0x04,                          // 0: dict, keys 1 2, values 3 4
        0x51, 'a',                                             // 1: "a"
        0x51, 'b',                                             // 2: "b"
        0x10, 0x01,                                            // 3: 1
        0xA2, 0x05, 0x06,                                      // 4: array of 5 6
        0x09,                                                  // 5: true
        0x23, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0,                    // 6: 1.5
        0x08, 0x0D, 0x0F, 0x11, 0x13, 0x16, 0x17,              // offset table
        0, 0, 0, 0, 0, 0, 1, 1,                                // trailer: offset and reference sizes
        0, 0, 0, 0, 0, 0, 0, 7,                                // object count
        0, 0, 0, 0, 0, 0, 0, 0,                                // top object
        0, 0, 0, 0, 0, 0, 0, 0x20,                             // offset table position
    };
    Value v = plist::read(bin);
    ASSERT_TRUE(v);
    EXPECT_EQ(v, (Value{{"a", 1}, {"b", Array{true, 1.5}}}));
    EXPECT_EQ(v["b"][0].type(), Value::Type::Bool);

    // The trailer is the last 32 bytes, so cutting 5 from the end makes its fields be read from
    // the wrong places.
    fnd::Bytes truncated(bin.begin(), bin.end() - 5);
    EXPECT_FALSE(plist::read(truncated));

    // ["中"]: binary plists keep non-ASCII strings as UTF-16.
    const fnd::Bytes utf16 = {
        'b', 'p', 'l', 'i', 's', 't', '0', '0',
        0xA1, 0x01,              // 0: array of 1
        0x61, 0x4E, 0x2D,        // 1: UTF-16 string of one unit, U+4E2D
        0x08, 0x0A,              // offset table
        0, 0, 0, 0, 0, 0, 1, 1,
        0, 0, 0, 0, 0, 0, 0, 2,
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0x0D,
    };
    EXPECT_EQ(plist::read(utf16), Value(Array{"中"}));
}

// A dictionary key with a zero character in it cannot be handed out by the library; such a file gives nothing
// (a UTF-16 key used to stop the program, an ASCII one lost what followed the zero).
TEST(PropertyList, BinaryKeyWithAZeroGivesNothing) {
    // The marker 0x53 announces three characters, so the zero belongs to the key; taken as a C
    // string it would end after "a".
    const fnd::Bytes asciiKey = {
        'b', 'p', 'l', 'i', 's', 't', '0', '0',
        0xD1, 0x01, 0x02,        // 0: dict, key 1, value 2
        0x53, 'a', 0, 'b',       // 1: "a\0b"
        0x10, 0x01,              // 2: 1
        0x08, 0x0B, 0x0F,        // offset table
        0, 0, 0, 0, 0, 0, 1, 1,
        0, 0, 0, 0, 0, 0, 0, 3,
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0x11,
    };
    // The marker 0x62 counts two UTF-16 units, not bytes. The key thus takes 5 bytes with its
    // marker, which puts the value at 0x10 and the table at 0x12.
    const fnd::Bytes utf16Key = {
        'b', 'p', 'l', 'i', 's', 't', '0', '0',
        0xD1, 0x01, 0x02,              // 0: dict, key 1, value 2
        0x62, 0x4E, 0x2D, 0x00, 0x00,  // 1: UTF-16 "中\0"
        0x10, 0x01,                    // 2: 1
        0x08, 0x0B, 0x10,              // offset table
        0, 0, 0, 0, 0, 0, 1, 1,
        0, 0, 0, 0, 0, 0, 0, 3,
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0x12,
    };
    EXPECT_FALSE(plist::read(asciiKey));
    EXPECT_FALSE(plist::read(utf16Key));
}

TEST(PropertyList, MalformedInputGivesNothing) {
    // The header is 164 characters long, so the text cut at 150 ends inside the opening plist tag.
    // The one after it is complete but for the closing of its dictionary, and the last has the
    // binary magic with nothing behind it.
    const std::string bad[] = {
        "",
        "not a plist",
        xmlOf("<dict><key>a</key></dict>\n").substr(0, 150),
        xmlOf("<dict><key>a</key><integer>1</integer>\n"),
        xmlOf("<array><unknown/></array>\n"),
        "bplist00",
    };
    for (const auto& text : bad) EXPECT_FALSE(plist::read(fnd::view(text))) << text;

    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "<array>";
    for (int i = 0; i < 2000; ++i) deep += "</array>";
    // The 2000 arrays are properly closed, which leaves the depth as the reason for refusing them.
    EXPECT_FALSE(plist::read(fnd::view(xmlOf(deep + "\n"))));
    EXPECT_FALSE(plist::readFile(fnd::testing::testDirectory() + "/missing.plist"));
}

TEST(PropertyList, WritesXml) {
    // The date is 2001-01-01 00:00 UTC in seconds plus 60, hence 00:01:00 in the output. The nil
    // under "skip" leaves no key behind, while the empty array and dictionary are written as empty
    // elements.
    Value v{{"name", "a<b>&c"}, {"n", -5}, {"r", 12.5}, {"ok", true}, {"d", fnd::Bytes{1, 2, 3}},
            {"t", fnd::Date{978307200 + 60}}, {"skip", Value()}, {"l", Array{}}, {"e", fnd::Dictionary()}};
    auto xml = plist::writeXml(v);
    ASSERT_TRUE(xml);
    EXPECT_EQ(*xml, xmlOf("<dict>\n"
                          "\t<key>name</key>\n\t<string>a&lt;b&gt;&amp;c</string>\n"
                          "\t<key>n</key>\n\t<integer>-5</integer>\n"
                          "\t<key>r</key>\n\t<real>12.5</real>\n"
                          "\t<key>ok</key>\n\t<true/>\n"
                          "\t<key>d</key>\n\t<data>\n\tAQID\n\t</data>\n"
                          "\t<key>t</key>\n\t<date>2001-01-01T00:01:00Z</date>\n"
                          "\t<key>l</key>\n\t<array/>\n"
                          "\t<key>e</key>\n\t<dict/>\n"
                          "</dict>\n"));

    struct Unwritable { Value v; const char* why; };
    auto object = fnd::make<fnd::Object>();
    // Nil is dropped as an entry of a dictionary, but at the top it leaves nothing to write. Null
    // is different: it makes the whole write fail, even deep inside.
    const Unwritable cases[] = {
        {Value(), "nil"},
        {Value::null(), "null"},
        {Value{{"a", Value::null()}}, "null inside"},
        {Value(Array{Value(object)}), "handle"},
        {Value(fnd::Date{1e12}), "date beyond the format"},
        {Value(std::string("a\0b", 3)), "embedded NUL"},
    };
    for (const auto& c : cases) EXPECT_FALSE(plist::writeXml(c.v)) << c.why;
}

// What the property-list library itself writes for a tree of texts, whole numbers, truth values, arrays and
// dictionaries (nil entries left out).
std::string libraryXml(const Value& v) {
    // A lambda cannot name itself, so it is handed itself as the first argument in order to
    // recurse.
    const auto node = [](const auto& self, const Value& v) -> plist_t {
        switch (v.type()) {
            case Value::Type::Bool: return plist_new_bool(*v.boolean() ? 1 : 0);
            // The cast keeps the bits of a negative number, so -1 is passed as 2^64 - 1; the text
            // the library makes of it is what writeXml has to match.
            case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(*v.integer()));
            case Value::Type::Text: return plist_new_string(v.text()->c_str());
            case Value::Type::Array: {
                plist_t a = plist_new_array();
                // The array takes over the node appended to it, as a dictionary does with its
                // items, so freeing the root frees the whole tree.
                for (const auto& item : *v.array()) plist_array_append_item(a, self(self, item));
                return a;
            }
            // Whatever is not listed above is taken for a dictionary, so a real number, data or a
            // date must not be passed in.
            default: {
                plist_t d = plist_new_dict();
                for (const auto& [key, item] : *v.dictionary())
                    if (!item.isNil()) plist_dict_set_item(d, key.c_str(), self(self, item));
                return d;
            }
        }
    };
    plist_t root = node(node, v);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // The buffer belongs to the library; the text is copied out before the buffer is released.
    std::string out(xml, length);
    plist_to_xml_free(xml);
    plist_free(root);
    return out;
}

// Preferences of texts, numbers and truth values are written without the library, byte for byte as it writes
// them: awkward characters in texts and keys, extremes, empty and nested containers, absent entries.
TEST(PropertyList, WritesPlainTreesAsTheLibraryDoes) {
    const std::string texts[] = {"", "a&b<c>d\"e'f", "\t\n\r\x01\x7f", "]]>&amp;", "银行卡 ￥1.00", " lead and trail ",
                                 std::string(300, 'x')};
    const int64_t numbers[] = {0, 1, -1, 42, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
    // The fixed seed makes a build produce the same trees on each run, so the index printed on
    // failure is enough to find the tree again.
    std::mt19937 random(20261218);
    const auto pick = [&](size_t n) { return size_t(random() % n); };
    const auto tree = [&](const auto& self, int depth) -> Value {
        // Below depth 3 the choice is cut to the three leaf kinds, so containers stand at depths 0
        // to 3 and the recursion ends at depth 4 at the latest. Higher up, 4 and 5 both fall to
        // default, which makes dictionaries twice as likely as arrays.
        switch (pick(depth > 3 ? 3 : 6)) {
            case 0: return Value(texts[pick(std::size(texts))]);
            case 1: return Value(numbers[pick(std::size(numbers))]);
            case 2: return Value(pick(2) == 1);
            case 3: {
                Array items;
                // Zero to three items; zero gives the empty array.
                for (size_t i = pick(4); i > 0; --i) items.push_back(self(self, depth + 1));
                return Value(std::move(items));
            }
            default: {
                fnd::Dictionary d;
                // The counter runs from at most 4 down to 1 and its digit ends the key, so two
                // entries of one dictionary cannot collide even when the same text is drawn twice.
                // About one value in six is nil, to check that absent entries are left out alike.
                for (size_t i = pick(5); i > 0; --i)
                    d.set(texts[pick(std::size(texts))] + std::to_string(i), pick(6) == 0 ? Value() : self(self, depth + 1));
                return Value(std::move(d));
            }
        }
    };
    for (int i = 0; i < 300; ++i) {
        const Value v = tree(tree, 0);
        const auto xml = plist::writeXml(v);
        ASSERT_TRUE(xml) << i;
        ASSERT_EQ(*xml, libraryXml(v)) << i;
    }
    // A real number, data or a date anywhere in the tree: the library writes all of it.
    const Value mixed{{"a", Array{Value{{"deep", Value(Array{Value(1.5)})}}}}, {"b", "x&y"}};
    EXPECT_EQ(*plist::writeXml(mixed), xmlOf("<dict>\n\t<key>a</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>deep</key>\n"
                                              "\t\t\t<array>\n\t\t\t\t<real>1.5</real>\n\t\t\t</array>\n\t\t</dict>\n"
                                              "\t</array>\n\t<key>b</key>\n\t<string>x&amp;y</string>\n</dict>\n"));
    // Too deep, as before.
    Value deep = Value(1);
    // The loop includes kMaxDepth itself, so the number ends up inside kMaxDepth + 1 arrays.
    for (size_t i = 0; i <= plist::kMaxDepth; ++i) deep = Value(Array{deep});
    EXPECT_FALSE(plist::writeXml(deep));
    // The length 3 is given so that the zero stays in the key; such a key makes the write fail, as
    // a zero in a text does.
    EXPECT_FALSE(plist::writeXml(Value{{std::string("k\0y", 3), 1}}));
}

TEST(PropertyList, RoundTripsThroughAFile) {
    const std::string path = fnd::testing::testDirectory() + "/serverDataList.plist";
    // These values are the ones a text form could spoil: the 64-bit extremes, a real number with
    // 16 digits, a tiny exponent, and 200 bytes that become 268 base64 characters.
    Value v{{"list", Array{Value{{"id", 1}, {"name", "北京"}}, Value{{"id", 2}, {"name", "上海"}}}},
            {"max", std::numeric_limits<int64_t>::max()}, {"min", std::numeric_limits<int64_t>::min()},
            {"pi", 3.141592653589793}, {"tiny", 1e-300}, {"when", fnd::Date{1700000000}},
            {"bytes", fnd::Bytes(200, 0xA5)}, {"flag", false}};
    ASSERT_TRUE(plist::writeXmlFile(v, path));
    Value back = plist::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back, v);
    // The order of the keys is compared on its own, so it is checked whatever equality says about
    // order.
    EXPECT_EQ(back.dictionary()->keys(), v.dictionary()->keys());

    // Replacing keeps no temporary files behind; a failed write leaves the old file as it was.
    ASSERT_TRUE(plist::writeXmlFile(Value{{"v", 2}}, path));
    EXPECT_EQ(plist::readFile(path), (Value{{"v", 2}}));
    // Two different failures: here the value cannot be written, further down the directory does
    // not exist.
    EXPECT_FALSE(plist::writeXmlFile(Value::null(), path));
    EXPECT_EQ(plist::readFile(path), (Value{{"v", 2}}));
    EXPECT_FALSE(plist::writeXmlFile(Value{{"v", 3}}, fnd::testing::testDirectory() + "/no/such/dir/x.plist"));
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(fnd::testing::testDirectory())) {
        (void)entry;
        ++files;
    }
    // The one file is serverDataList.plist, so neither the replaced nor the failed writes left
    // anything beside it. The count relies on the directory being empty when the test starts.
    EXPECT_EQ(files, 1u);
}

}  // namespace
