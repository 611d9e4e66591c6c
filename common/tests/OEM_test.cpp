/*
 * Checks two readers of property lists in the bundle: OEM reads its file once and keeps the
 * result, while PlistReader reads again at each call. Both answer nil for a missing file or key.
 */
#include "common/OEM.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/PlistReader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestHooks.h"

namespace {

class BundleFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fnd::testing::testDirectory() + "/bundle";
        std::filesystem::create_directories(root);
        fnd::Bundle::setRoot(root);
    }
    // The bundle root is static and would otherwise outlast the test that set it.
    void TearDown() override { fnd::Bundle::reset(); }
    void write(const std::string& name, const fnd::Value& v) {
        // A failed ASSERT leaves just this helper; the calling test runs on.
        ASSERT_TRUE(fnd::PropertyList::writeXmlFile(v, root + "/" + name));
    }
    std::string root;
};

TEST_F(BundleFiles, EditionSettingsAreReadOnceAndMissingKeysAreNil) {
    write("OEM.plist", fnd::Dictionary{{"englishName", "velkorune"}, {"hotline", "400-000-0000"}});
    EXPECT_EQ(OEM::valueFor("englishName"), fnd::Value("velkorune"));
    EXPECT_TRUE(OEM::valueFor("sns_wx").isNil());
    write("OEM.plist", fnd::Dictionary{{"englishName", "other"}});
    EXPECT_EQ(OEM::valueFor("englishName"), fnd::Value("velkorune"));  // kept for the process
    // Two entries show that the whole first dictionary was kept, not just the key already asked
    // for.
    EXPECT_EQ(OEM::alldata().count(), 2u);
}

TEST_F(BundleFiles, MissingEditionFileMakesEveryKeyAbsent) { EXPECT_TRUE(OEM::valueFor("englishName").isNil()); }

TEST_F(BundleFiles, PropertyListsAreReadAnewByNameAndKey) {
    EXPECT_TRUE(PlistReader::getDictionary("AppList").isNil());
    write("AppList.plist", fnd::Dictionary{{"AppList", fnd::Array{fnd::Value("tile")}}});
    EXPECT_EQ(PlistReader::getDictionary("AppList", "AppList")[0], fnd::Value("tile"));
    EXPECT_TRUE(PlistReader::getDictionary("AppList", "None").isNil());
    // A file whose top level is an array counts as having no dictionary.
    write("AppList.plist", fnd::Array{fnd::Value("not a dictionary")});
    EXPECT_TRUE(PlistReader::getDictionary("AppList").isNil());
}

}  // namespace
