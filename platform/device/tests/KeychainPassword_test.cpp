/*
 * Checks that passwords are kept one per pair of service and account, in the same keychain as key
 * items. The test writes through one dev::Keychain and then reads, adds and deletes through a
 * second, so the later expectations hold only if the changes reach the file. Each step relies on
 * the items left by those before it.
 */
#include "platform/device/Keychain.h"

#include <gtest/gtest.h>

namespace {

using dev::KeychainStatus;

TEST(KeychainPassword, OnePasswordPerServiceAndAccountBesideKeyItems) {
    dev::Keychain keychain;
    ASSERT_EQ(keychain.addKey({fnd::bytesOf("tag"), "RSA", "public", {0x01}}), KeychainStatus::Success);
    std::string out;
    EXPECT_EQ(keychain.copyPassword("com.example.app", "_uuid", out), KeychainStatus::ItemNotFound);

    ASSERT_EQ(keychain.setPassword("com.example.app", "_uuid", "first value"), KeychainStatus::Success);
    ASSERT_EQ(keychain.setPassword("com.example.app", "other", "x"), KeychainStatus::Success);
    // Replaces "first value"; a repeated password is no DuplicateItem, unlike a repeated key.
    ASSERT_EQ(keychain.setPassword("com.example.app", "_uuid", "second"), KeychainStatus::Success);

    dev::Keychain later;  // a new instance reads the same file
    ASSERT_EQ(later.copyPassword("com.example.app", "_uuid", out), KeychainStatus::Success);
    EXPECT_EQ(out, "second");
    ASSERT_EQ(later.copyPassword("com.example.app", "other", out), KeychainStatus::Success);
    EXPECT_EQ(out, "x");
    EXPECT_EQ(later.copyPassword("other.service", "_uuid", out), KeychainStatus::ItemNotFound);

    // An empty password is a stored value of its own.
    ASSERT_EQ(later.setPassword("svc", "acc", ""), KeychainStatus::Success);
    // Preset so that the empty result must come from copyPassword itself.
    out = "unchanged";
    ASSERT_EQ(later.copyPassword("svc", "acc", out), KeychainStatus::Success);
    EXPECT_EQ(out, "");

    EXPECT_EQ(later.deletePassword("com.example.app", "_uuid"), KeychainStatus::Success);
    EXPECT_EQ(later.deletePassword("com.example.app", "_uuid"), KeychainStatus::ItemNotFound);
    dev::KeyItem key;
    // The key added first outlives the password changes.
    EXPECT_EQ(later.copyMatchingKey({fnd::bytesOf("tag"), {}, {}}, key), KeychainStatus::Success);
}

}  // namespace
