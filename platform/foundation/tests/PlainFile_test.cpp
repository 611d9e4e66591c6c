#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/PlainFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"

namespace {

namespace fs = std::filesystem;
using fnd::PlainFile;

std::string text(const std::optional<fnd::Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// What may stand at a file's place that is no plain file: a link to a file elsewhere, a pipe nobody writes to (an
// open that waits for its writer would never return), a directory.
struct Kind {
    const char* kind;
    std::function<void(const std::string& path, const std::string& elsewhere)> plant;
};
const Kind kKinds[] = {
    {"a symbolic link", [](const std::string& path, const std::string& elsewhere) { fs::create_symlink(elsewhere, path); }},
    {"a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"a directory", [](const std::string& path, const std::string&) { fs::create_directory(path); }},
};

// Every reader of a file goes one way: what is no plain file is not read nor waited on, and is refused with one
// line naming the file and what stands there; it is left as it stood.
TEST(PlainFile, WhatIsNoPlainFileIsRefusedWithOneLineAndLeftAsItStands) {
    const std::string elsewhere = fnd::Sandbox::tmp() + "/elsewhere.plist";
    const std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>k</key><string>theirs</string></dict></plist>)";
    ASSERT_TRUE(fnd::Sandbox::writeFile(elsewhere, fnd::view(plist)));
    struct Reader {
        const char* name;
        std::function<bool(const std::string& path)> reads;  // true: something was read
    };
    const Reader kReaders[] = {
        {"PlainFile::read", [](const std::string& path) { return PlainFile::read(path).content.has_value(); }},
        {"Sandbox::readFile", [](const std::string& path) { return fnd::Sandbox::readFile(path).has_value(); }},
        {"PropertyList::readFile", [](const std::string& path) { return !fnd::PropertyList::readFile(path).isNil(); }},
        {"Settings::loadFile", [](const std::string& path) { return fnd::Settings().loadFile(path); }},
    };
    for (const Kind& k : kKinds) {
        for (const Reader& r : kReaders) {
            SCOPED_TRACE(std::string(r.name) + ", " + k.kind);
            const std::string path = fnd::Sandbox::preferences() + "/file.plist";
            fs::remove_all(path);
            k.plant(path, elsewhere);
            fnd::LogCapture log;
            EXPECT_FALSE(r.reads(path));
            const std::string line = path + " is " + k.kind + ", not a plain file: not read";
            if (std::string(r.name) == "PlainFile::read") {
                EXPECT_EQ(PlainFile::read(path).refused, line);
                EXPECT_EQ(PlainFile::read(path).standing, k.kind);
            } else {
                ASSERT_EQ(log.messages().size(), 1u) << "one line";
                EXPECT_NE(log.messages()[0].find(line), std::string::npos) << log.messages()[0];
            }
            EXPECT_EQ(PlainFile::notPlain(path), k.kind) << "not left as it stood";
        }
    }
    EXPECT_EQ(text(fnd::Sandbox::readFile(elsewhere)), plist);
}

// The preferences of a domain whose file is a link, a pipe or a directory: the start goes on with none read (the
// file set aside, as one that does not read), and what is written next is a plain file of their own; the link's
// target is neither read nor written.
TEST(PlainFile, PreferencesStartOnWhateverStandsAtTheirFile) {
    const std::string elsewhere = fnd::Sandbox::tmp() + "/elsewhere.plist";
    const std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>k</key><string>theirs</string></dict></plist>)";
    ASSERT_TRUE(fnd::Sandbox::writeFile(elsewhere, fnd::view(plist)));
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.kind);
        const std::string path = fnd::Sandbox::preferences() + "/planted.plist";
        for (const auto& entry : fs::directory_iterator(fnd::Sandbox::preferences())) fs::remove_all(entry.path());
        k.plant(path, elsewhere);
        {
            fnd::UserDefaults defaults("planted");
            EXPECT_TRUE(defaults.objectForKey("k").isNil()) << "read through " << k.kind;
            defaults.setObject(fnd::Value("ours"), "k");
            EXPECT_TRUE(defaults.synchronize());
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(fnd::UserDefaults("planted").stringForKey("k"), "ours");
        EXPECT_EQ(text(fnd::Sandbox::readFile(elsewhere)), plist) << "written through the link";
    }
}

// A write is whole or not at all: the new content replaces the name (a link there is replaced, never written
// through), no file is left beside it, the file is its owner's unless said; a directory in its place is refused
// with one line and left as it is.
TEST(PlainFile, WritesWholeInPlaceOfTheNameNeverThroughIt) {
    const std::string dir = fnd::Sandbox::library() + "/w";
    const std::string path = dir + "/file";
    const std::string elsewhere = fnd::Sandbox::tmp() + "/elsewhere";
    ASSERT_TRUE(fnd::Sandbox::writeFile(elsewhere, fnd::view("theirs")));
    fs::create_directories(dir);
    fs::create_symlink(elsewhere, path);
    EXPECT_EQ(PlainFile::write(path, fnd::view("ours")), "");
    EXPECT_EQ(text(PlainFile::read(path).content), "ours");
    EXPECT_EQ(text(PlainFile::read(elsewhere).content), "theirs");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(PlainFile::write(path, fnd::view("shared"), 0644), "");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1) << "a file left beside it";

    const std::string taken = dir + "/taken";
    fs::create_directory(taken);
    EXPECT_EQ(PlainFile::write(taken, fnd::view("x")), taken + " is a directory, not a plain file: left as it is, not written");
    EXPECT_TRUE(fs::is_directory(taken));
    // A larger file than asked for is refused, not cut.
    EXPECT_EQ(PlainFile::read(path, 3).refused, path + " is larger than 3 bytes: not read");
}

}  // namespace
