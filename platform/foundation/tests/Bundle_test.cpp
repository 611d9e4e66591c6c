/*
 * Checks resource lookup against a small bundle tree that the fixture writes into the test's
 * private directory before each test. The tests compare paths relative to that root, covering
 * precedence between files of the same name, lookups repeated while the tree changes, image
 * variants by screen scale, and Info.plist values. The changes go through the real file system, so
 * any answer the bundle remembers has to keep up with it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestHooks.h"

namespace {

using fnd::Bundle;
using fnd::Value;

class BundleFixture : public ::testing::Test {
protected:
    // Initialised when the fixture is constructed, by which time the test's directory has been
    // chosen.
    std::string root = fnd::testing::testDirectory() + "/bundle";

    void SetUp() override {
        // Each file holds its own relative path as content, so reading one proves which file was
        // found. Cities.json and protocol.txt exist twice to test precedence, and the images a, b
        // and c have different sets of scales.
        for (const char* file : {"a.png", "a@2x.png", "b@3x.png", "c@2x.png", "c.png", "c@3x.png",
                                 "lists/DataList.plist", "lists/deeper/Cities.json", "z/Cities.json", "protocol.txt",
                                 "aa/protocol.txt"}) {
            ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/" + file, fnd::view(file)));
        }
        ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/Info.plist", fnd::view(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.pos</string>
<key>CFBundleShortVersionString</key><string>3.2.1</string>
<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLName</key><string>sdk</string>
<key>CFBundleURLSchemes</key><array><string>possdk</string></array></dict></array>
</dict></plist>)")));
        Bundle::setRoot(root);
    }
    // Turns a missing result into "(none)", so that hits and misses fit in one table and read well
    // in a failure message.
    std::string rel(const std::optional<std::string>& path) {
        return path ? std::filesystem::relative(*path, root).string() : "(none)";
    }
};

TEST_F(BundleFixture, FindsResourcesAtTheRootAndBelowIt) {
    struct Case { const char* name; const char* type; const char* found; };
    // The path "../bundle/protocol" with type txt would lead back to a file that exists, so its
    // "(none)" shows that climbing out of the root is refused, not that the file is absent.
    // "lists" sorts before "z", which decides between the two Cities.json files.
    const Case cases[] = {
        {"protocol", "txt", "protocol.txt"},  // the root's own file before one below it
        {"protocol.txt", "", "protocol.txt"},
        {"DataList", "plist", "lists/DataList.plist"},
        {"Cities", "json", "lists/deeper/Cities.json"},  // first in name order
        {"lists/DataList", "plist", "lists/DataList.plist"},
        {"Missing", "plist", "(none)"},
        {"", "", "(none)"},
        {"../bundle/protocol", "txt", "(none)"},
        {"/etc/passwd", "", "(none)"},
    };
    for (const auto& c : cases) EXPECT_EQ(rel(Bundle::pathForResource(c.name, c.type)), c.found) << c.name;
    EXPECT_EQ(Bundle::dataForResource("DataList", "plist"), fnd::bytesOf("lists/DataList.plist"));

    // A file added after the first lookup is still found.
    ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/more/StationHouse.json", fnd::view("{}")));
    EXPECT_EQ(rel(Bundle::pathForResource("StationHouse", "json")), "more/StationHouse.json");
}

TEST_F(BundleFixture, AMissIsAnsweredAgainAfterTheTreeChanges) {
    // Asked before the file exists, so that a remembered miss would show up as a wrong answer
    // further down.
    EXPECT_EQ(rel(Bundle::pathForResource("Late", "plist")), "(none)");
    EXPECT_EQ(rel(Bundle::pathForResource("Late", "plist")), "(none)");  // asked again, nothing changed

    // Added to a folder that was read, to a new folder below one, moved in from outside, or moved away.
    ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/lists/Late.plist", fnd::view("late")));
    EXPECT_EQ(rel(Bundle::pathForResource("Late", "plist")), "lists/Late.plist");
    // Creates the folder "newer" along with the file, so the change is in a directory that no
    // earlier lookup can have seen.
    ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/lists/deeper/newer/Later.json", fnd::view("{}")));
    EXPECT_EQ(rel(Bundle::pathForResource("Later", "json")), "lists/deeper/newer/Later.json");
    const std::string outside = fnd::testing::testDirectory() + "/Moved.txt";
    ASSERT_TRUE(fnd::Sandbox::writeFile(outside, fnd::view("moved")));
    EXPECT_EQ(rel(Bundle::pathForResource("Moved", "txt")), "(none)");
    // A rename leaves the file's own modification time alone; only the directories change.
    std::filesystem::rename(outside, root + "/z/Moved.txt");
    EXPECT_EQ(rel(Bundle::pathForResource("Moved", "txt")), "z/Moved.txt");
    // The old location must be forgotten and the new one found, both from a single move.
    std::filesystem::rename(root + "/lists/Late.plist", root + "/z/Late.plist");
    EXPECT_EQ(rel(Bundle::pathForResource("Late", "plist")), "z/Late.plist");
    std::filesystem::remove(root + "/z/Late.plist");
    EXPECT_EQ(rel(Bundle::pathForResource("Late", "plist")), "(none)");

    // A file of the root's own, added beside one below it, and gone again.
    ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/Cities.json", fnd::view("{}")));
    // The root's own file takes over from the one found deeper down, and removing it must bring
    // the deeper one back.
    EXPECT_EQ(rel(Bundle::pathForResource("Cities", "json")), "Cities.json");
    std::filesystem::remove(root + "/Cities.json");
    EXPECT_EQ(rel(Bundle::pathForResource("Cities", "json")), "lists/deeper/Cities.json");
}

TEST_F(BundleFixture, ImagesFollowTheScreenScale) {
    struct Case { double scale; const char* name; const char* found; };
    // Where the exact scale is missing, another one stands in: b has only @3x, used even at scale
    // 1, and a at scale 3 takes @2x rather than the plain file. A name that already has its
    // extension still gets the scaled variant.
    const Case cases[] = {
        {1, "c", "c.png"},       {2, "c", "c@2x.png"},   {3, "c", "c@3x.png"},
        {1, "b", "b@3x.png"},    {2, "a", "a@2x.png"},   {3, "a", "a@2x.png"},
        {2, "a.png", "a@2x.png"}, {2, "none", "(none)"},
    };
    for (const auto& c : cases) {
        // The scale changes between lookups in the same tree, so a result kept from one scale must
        // not answer for another.
        fnd::DeviceInfo::setScreenScale(c.scale);
        EXPECT_EQ(rel(Bundle::imagePath(c.name)), c.found) << c.name << " @" << c.scale;
    }
}

TEST_F(BundleFixture, ReadsInfoPlistValues) {
    EXPECT_EQ(Bundle::identifier(), "com.example.pos");
    EXPECT_EQ(Bundle::infoValue("CFBundleShortVersionString"), Value("3.2.1"));
    // Walks the nested plist: first URL type, its schemes, first scheme.
    EXPECT_EQ(Bundle::infoValue("CFBundleURLTypes")[0]["CFBundleURLSchemes"][0], Value("possdk"));
    EXPECT_TRUE(Bundle::infoValue("Missing").isNil());

    // This is the parent of the old root, so an Info.plist does exist one level down; it must not
    // be picked up. The dictionary is still a dictionary, and the identifier falls back to "app".
    Bundle::setRoot(fnd::testing::testDirectory());  // no Info.plist there
    EXPECT_TRUE(Bundle::infoDictionary().isDictionary());
    EXPECT_EQ(Bundle::identifier(), "app");
}

}  // namespace
