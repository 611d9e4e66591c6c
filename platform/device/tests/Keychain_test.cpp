/*
 * Exercises the keychain's key items together with the text file behind them. The tests add, find
 * and delete through dev::Keychain objects, and several then look past the API at the file's text,
 * mode bits or type, because a refused change must leave the disk as it was. Tests of damaged or
 * foreign content write the file themselves and hand its path to the constructor; the others use
 * the default path. A query names a tag and may leave type and class open.
 */
#include "platform/device/Keychain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {

using dev::KeychainStatus;
using dev::KeyItem;
using dev::KeyQuery;

KeyItem publicKey(const std::string& tag, fnd::Bytes value) {
    return KeyItem{fnd::bytesOf(tag), "RSA", "public", std::move(value)};
}

// Reads the raw bytes, so comparisons are exact down to the final newline. A file that cannot be
// opened reads as an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Keychain, KeysAreFoundByTagTypeAndClassAcrossInstances) {
    dev::Keychain keychain;
    ASSERT_EQ(keychain.addKey(publicKey("app.key", {0x30, 0x01, 0x00})), KeychainStatus::Success);
    ASSERT_EQ(keychain.addKey(publicKey("other.key", {0x01})), KeychainStatus::Success);
    // Tag, type and class equal the first item's, so this is a duplicate although the value
    // differs: the value is no part of an item's identity.
    EXPECT_EQ(keychain.addKey(publicKey("app.key", {0x02})), KeychainStatus::DuplicateItem);
    // A different key class under the same tag is another item.
    EXPECT_EQ(keychain.addKey(KeyItem{fnd::bytesOf("app.key"), "RSA", "private", {0x03}}), KeychainStatus::Success);

    // A second instance over the same sandbox sees the same file.
    dev::Keychain later;
    KeyItem found;
    ASSERT_EQ(later.copyMatchingKey({fnd::bytesOf("app.key"), std::string("RSA"), std::string("public")}, found),
              KeychainStatus::Success);
    // Still the first value; the refused {0x02} replaced nothing.
    EXPECT_EQ(found.value, (fnd::Bytes{0x30, 0x01, 0x00}));
    EXPECT_EQ(later.copyMatchingKey({fnd::bytesOf("missing"), std::nullopt, std::nullopt}, found),
              KeychainStatus::ItemNotFound);

    // A query without type and class deletes both items under the tag and nothing else.
    EXPECT_EQ(later.deleteKeys({fnd::bytesOf("app.key"), std::nullopt, std::nullopt}), KeychainStatus::Success);
    EXPECT_EQ(later.copyMatchingKey({fnd::bytesOf("app.key"), std::nullopt, std::nullopt}, found),
              KeychainStatus::ItemNotFound);
    EXPECT_EQ(later.deleteKeys({fnd::bytesOf("app.key"), std::nullopt, std::nullopt}), KeychainStatus::ItemNotFound);
    EXPECT_EQ(later.copyMatchingKey({fnd::bytesOf("other.key"), std::nullopt, std::nullopt}, found),
              KeychainStatus::Success);
    EXPECT_EQ(found.value, fnd::Bytes{0x01});

    // An empty tag is refused as a bad parameter before it can become an item.
    EXPECT_EQ(later.addKey(publicKey("", {0x01})), KeychainStatus::Param);
}

TEST(Keychain, FileIsPrivateToTheUserAndUnderTheSandbox) {
    dev::Keychain keychain;
    ASSERT_EQ(keychain.addKey(publicKey("app.key", {0x01})), KeychainStatus::Success);
    const std::string home = fnd::Sandbox::home();
    // rfind with start position 0 can only match at the beginning, so 0 means the path starts with
    // the home directory.
    EXPECT_EQ(keychain.path().rfind(home, 0), 0u) << keychain.path();
    struct stat info {};
    ASSERT_EQ(::stat(keychain.path().c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(std::filesystem::path(keychain.path()).parent_path().c_str(), &info), 0);
    // For the folder only the group and other bits must be clear; the owner's bits are left open.
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST(Keychain, DamagedFileIsReportedAndNeverOverwritten) {
    const std::string path = fnd::Sandbox::tmp() + "/keychain.txt";
    {
        // The inner block closes the stream, so the text is in the file before the keychain reads
        // it.
        std::ofstream out(path);
        // Fields hold hex, so tag=41 is the "A" queried below. That line is well formed, but the
        // second is not, and one bad line makes every operation answer IO, even a lookup of the
        // good item.
        out << "key tag=41 type=525341 keyClass=7075626C6963 value=01\n"
            << "key tag=zz\n";
    }
    dev::Keychain keychain(path);
    KeyItem found;
    EXPECT_EQ(keychain.addKey(publicKey("B", {0x02})), KeychainStatus::IO);
    EXPECT_EQ(keychain.deleteKeys({fnd::bytesOf("A"), std::nullopt, std::nullopt}), KeychainStatus::IO);
    EXPECT_EQ(keychain.copyMatchingKey({fnd::bytesOf("A"), std::nullopt, std::nullopt}, found), KeychainStatus::IO);
    EXPECT_EQ(fileText(path),
              "key tag=41 type=525341 keyClass=7075626C6963 value=01\n"
              "key tag=zz\n");
}

TEST(Keychain, ItemsOfOtherClassesSurviveKeyChanges) {
    const std::string path = fnd::Sandbox::tmp() + "/keychain.txt";
    {
        std::ofstream out(path);
        // An item of another class, which adding and deleting a key must carry over unchanged.
        out << "genp service=73 account=61 value=76\n";
    }
    dev::Keychain keychain(path);
    ASSERT_EQ(keychain.addKey(publicKey("A", {0x01})), KeychainStatus::Success);
    ASSERT_EQ(keychain.deleteKeys({fnd::bytesOf("A"), std::nullopt, std::nullopt}), KeychainStatus::Success);
    EXPECT_EQ(fileText(path), "genp service=73 account=61 value=76\n");
}

// The keychain's file is read and written one way (fnd::PlainFile): a link, a pipe or a directory in its place is
// refused at once with a line naming it (no wait on a pipe, nothing read or written through a link), the keychain
// answers that it cannot, and nothing is written over what stands there. A first use with no file keeps keys.
TEST(Keychain, WhatIsNoPlainFileInTheKeychainsPlaceIsRefusedAtOnce) {
    dev::Keychain fresh;
    ASSERT_EQ(fresh.addKey(publicKey("first.key", {0x01})), KeychainStatus::Success);
    // The add above created the folder; removing just the file leaves a place in which each kind
    // can be planted.
    std::filesystem::remove(fresh.path());
    const std::string elsewhere = fnd::Sandbox::tmp() + "/not-the-keychain";
    struct Kind {
        const char* kind;
        void (*plant)(const std::string& path, const std::string& elsewhere);
    };
    const Kind kKinds[] = {
        {"a symbolic link", [](const std::string& path, const std::string& to) { std::filesystem::create_symlink(to, path); }},
        {"a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a directory", [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); }},
    };
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.kind);
        dev::Keychain keychain;
        // Clears what the previous round planted. remove_all deletes a symbolic link itself, not
        // its target, and also copes with a directory.
        std::filesystem::remove_all(keychain.path());
        // Rewritten in each round. It is valid keychain text, so a keychain that followed the link
        // would find nothing wrong with the content and could go on to write there.
        std::ofstream(elsewhere) << "genp service=73 account=61 value=76\n";
        k.plant(keychain.path(), elsewhere);
        fnd::LogCapture log;
        EXPECT_NE(keychain.addKey(publicKey("app.key", {0x30})), KeychainStatus::Success);
        EXPECT_TRUE(log.contains(keychain.path() + " is " + k.kind + ", not a plain file: not read"));
        EXPECT_EQ(fileText(elsewhere), "genp service=73 account=61 value=76\n");
        struct stat info {};
        // lstat looks at the link itself; stat would follow it to the regular file elsewhere and
        // the check below would fail for the symbolic link.
        ASSERT_EQ(::lstat(keychain.path().c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode)) << "written over";
    }
}

}  // namespace
