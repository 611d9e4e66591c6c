/*
 * Covers loading settings from JSON files into flat, dotted keys whose values are kept as text and
 * converted when read. Files in a directory are loaded in name order, and later ones override
 * single keys. A file that is malformed, nested too deep or not an object is refused, while the
 * others still load. The shared instance starts empty in each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/testing/TestHooks.h"

namespace {

class SettingsFiles : public ::testing::Test {
protected:
    std::string dir = fnd::testing::testDirectory() + "/settings";
    void SetUp() override { std::filesystem::create_directories(dir); }
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // test loads it.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
};

TEST_F(SettingsFiles, FlattensNestedObjectsAndKeepsScalarsAsText) {
    // Nested names are joined with dots, so verify inside tls inside server becomes
    // "server.tls.verify".
    write("10-base.json", R"({"server": {"host": "pay.example.test", "port": 5556,
        "tls": {"verify": true}}, "ratio": 1.5, "keys": {"sign": "00112233AABBccdd"},
        "list": [1, "a"], "nothing": null})");
    fnd::Settings s;
    ASSERT_TRUE(s.loadDirectory(dir));
    EXPECT_EQ(s.text("server.host"), "pay.example.test");
    EXPECT_EQ(s.text("server.port"), "5556");
    EXPECT_EQ(s.integer("server.port"), 5556);
    EXPECT_EQ(s.text("server.tls.verify"), "true");
    EXPECT_EQ(s.text("ratio"), "1.5");
    // An array is not flattened; it is kept as compact JSON text under its own key.
    EXPECT_EQ(s.text("list"), R"([1,"a"])");
    // Neither a null nor an object as such leaves a key behind. Only the members inside the object
    // do.
    EXPECT_FALSE(s.text("nothing"));
    EXPECT_FALSE(s.text("server"));
    EXPECT_EQ(s.hexBytes("keys.sign"), (fnd::Bytes{0x00, 0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_FALSE(s.hexBytes("server.host"));
    EXPECT_FALSE(s.integer("server.host"));
    // The value exists as "1.5", but a fraction is not a whole number, so it is not cut down to 1.
    EXPECT_FALSE(s.integer("ratio"));
    EXPECT_FALSE(s.integer("missing"));
}

TEST_F(SettingsFiles, LaterFilesOverrideEarlierOnesInNameOrder) {
    // Written in the reverse of name order, so the result cannot come from the order of creation.
    write("20-deploy.json", R"({"server": {"host": "b"}})");
    write("10-base.json", R"({"server": {"host": "a", "port": 1}})");
    // Its content is not JSON, so loadDirectory would report failure if it read files without the
    // .json ending.
    write("notes.txt", "not settings");
    fnd::Settings s;
    ASSERT_TRUE(s.loadDirectory(dir));
    EXPECT_EQ(s.text("server.host"), "b");
    // Overriding works key by key: the later file replaces the host and leaves the port of the
    // first in place.
    EXPECT_EQ(s.text("server.port"), "1");

    s.set("server.port", "2");
    EXPECT_EQ(s.integer("server.port"), 2);
    s.clear();
    EXPECT_FALSE(s.text("server.host"));
}

TEST_F(SettingsFiles, FailuresReportFalseWithoutLoggingContent) {
    write("10-good.json", R"({"a": "1"})");
    // The closing brace is missing. The value is a marker to search for in the log.
    write("20-bad.json", R"({"secret": "DEADBEEF" )");
    write("30-array.json", R"(["not", "an", "object"])");
    // Has to be in place before loading, as the messages arise there.
    fnd::LogCapture capture;
    fnd::Settings s;
    // One unreadable file is enough for false, even though the rest is loaded.
    EXPECT_FALSE(s.loadDirectory(dir));
    EXPECT_EQ(s.text("a"), "1");  // the readable files still load
    EXPECT_FALSE(s.text("secret"));
    EXPECT_FALSE(capture.contains("DEADBEEF"));
    // The log names the file, so the fault can be found without any of its content being shown.
    EXPECT_TRUE(capture.contains("20-bad.json"));
    EXPECT_FALSE(s.loadDirectory(dir + "/missing"));
    EXPECT_FALSE(s.loadFile(dir + "/missing.json"));
}

// A whole number is an optional sign and digits, and nothing else.
TEST_F(SettingsFiles, WholeNumbersAreASignAndDigits) {
    struct Case {
        const char* text;
        std::optional<int64_t> integer;
    };
    // "+-5" guards against dropping the plus and then reading -5. The last number is 2^63, one
    // more than a signed 64-bit integer can hold, and gives nothing instead of wrapping round.
    const Case kCases[] = {{"5556", 5556}, {"+7", 7}, {"-42", -42}, {"007", 7}, {"+-5", std::nullopt},
                           {"-+5", std::nullopt}, {"++5", std::nullopt}, {"+", std::nullopt}, {"5 ", std::nullopt},
                           {"9223372036854775808", std::nullopt}};
    fnd::Settings s;
    for (const Case& c : kCases) {
        s.set("n", c.text);
        EXPECT_EQ(s.integer("n"), c.integer) << c.text;
    }
}

// A file nested deeper than a JSON text may be is refused whole, as a malformed one is, however deep it goes.
TEST_F(SettingsFiles, AFileNestedTooDeepIsRefusedWhole) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Deep enough to run a reader that recurses once a level off its stack.
    const size_t deep = 100000, deepObjects = 30000;
    const Case kCases[] = {
        {"objects", std::string("{\"a\":\"1\",") + [&] {
             std::string t;
             // Each pass opens one more object under the key k. The same number of closing braces
             // follows, so the text is well formed and depth is the only reason to refuse it.
             for (size_t i = 0; i < deepObjects; ++i) t += "\"k\":{";
             t += "\"v\":1";
             return t + std::string(deepObjects, '}');
         }() + "}"},
        {"arrays", "{\"a\":\"1\",\"k\":" + std::string(deep, '[') + std::string(deep, ']') + "}"},
    };
    for (const Case& c : kCases) {
        write("deep.json", c.text);
        fnd::LogCapture capture;
        fnd::Settings s;
        // The file sets a to "1" before the deep part begins, so a reader that stored values as it
        // went would overwrite this "0".
        s.set("a", "0");
        EXPECT_FALSE(s.loadFile(dir + "/deep.json")) << c.name;
        EXPECT_EQ(s.text("a"), "0") << c.name;
        EXPECT_TRUE(capture.contains("deep.json")) << c.name;
    }
    // As deep as a JSON text may be still loads.
    std::string t = "{\"a\":\"1\",\"k\":" + std::string(fnd::Json::kMaxDepth - 1, '[') +
                    std::string(fnd::Json::kMaxDepth - 1, ']') + "}";
    // The outer object is a level of its own, so kMaxDepth - 1 arrays inside it reach the limit
    // exactly.
    write("deep.json", t);
    fnd::Settings s;
    EXPECT_TRUE(s.loadFile(dir + "/deep.json"));
    EXPECT_EQ(s.text("a"), "1");
}

TEST(Settings, CurrentIsFreshForEveryTest) {
    // Leaves a value behind on purpose for the next test, which must not see it. The pair proves
    // something only when both run in one process in this order.
    fnd::Settings::current().set("test.leftover", "x");
    EXPECT_EQ(fnd::Settings::current().text("test.leftover"), "x");
}

TEST(Settings, CurrentIsFreshForEveryTestSecond) {
    EXPECT_FALSE(fnd::Settings::current().text("test.leftover"));
}

}  // namespace
