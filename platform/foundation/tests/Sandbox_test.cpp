/*
 * Checks that the sandbox keeps its directories under the test's own root and that file writes
 * replace content as a whole. Reading gives no value for a missing file or a directory, but an
 * empty value for an empty file. A failed write returns false and leaves what was there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestHooks.h"

namespace {

namespace fs = std::filesystem;
using fnd::Sandbox;

TEST(Sandbox, DirectoriesLieUnderTheTestRootAndExist) {
    const std::string root = fnd::testing::testDirectory();
    EXPECT_EQ(fs::path(Sandbox::home()).parent_path(), fs::path(root));
    struct Case { std::string path; std::string relative; };
    const Case cases[] = {
        {Sandbox::documents(), "Documents"},
        {Sandbox::library(), "Library"},
        {Sandbox::caches(), "Library/Caches"},
        {Sandbox::preferences(), "Library/Preferences"},
        {Sandbox::tmp(), "tmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fs::path(c.path), fs::path(Sandbox::home()) / c.relative);
        // The test creates none of these itself, so they must exist by the time their paths are
        // handed out.
        EXPECT_TRUE(fs::is_directory(c.path)) << c.path;
    }
}

TEST(Sandbox, WritesAtomicallyAndReadsBack) {
    // sub/dir does not exist yet, so the first write also has to create the parent directories.
    const std::string path = Sandbox::documents() + "/sub/dir/serverDataList.plist";
    EXPECT_FALSE(Sandbox::readFile(path));
    ASSERT_TRUE(Sandbox::writeFile(path, fnd::view("first")));
    // Shorter than the first text, so bytes left over from it would show up in the comparison.
    ASSERT_TRUE(Sandbox::writeFile(path, fnd::view("2nd")));
    EXPECT_EQ(Sandbox::readFile(path), fnd::bytesOf("2nd"));
    ASSERT_TRUE(Sandbox::writeFile(path, fnd::ByteView{}));
    EXPECT_EQ(Sandbox::readFile(path), fnd::Bytes{});
    // No temporary files are left beside the target.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(fs::path(path).parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Sandbox, FailedWriteKeepsTheOldContent) {
    const std::string dir = Sandbox::documents() + "/target";
    fs::create_directories(dir);  // a directory cannot be replaced by a file
    EXPECT_FALSE(Sandbox::writeFile(dir, fnd::view("x")));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_FALSE(Sandbox::readFile(dir));  // not a regular file
    // A path ending in a slash names no file, so there is nothing to write to.
    EXPECT_FALSE(Sandbox::writeFile(Sandbox::documents() + "/", fnd::view("x")));
}

}  // namespace
