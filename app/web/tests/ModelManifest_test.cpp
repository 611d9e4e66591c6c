/*
 * Reads a ModelManifest from a file in the sandbox and from XML held in memory. The first test
 * writes a manifest and loads it by path, since the record's root depends on where the file lies;
 * the second feeds input that gives no record, then a document with entities.
 */
#include "app/web/ModelManifest.h"

#include <gtest/gtest.h>

#include "platform/foundation/Sandbox.h"

namespace {

// The returned path serves both to load the manifest and to work out the expected root. A failed
// write is recorded without ending the test.
std::string writeManifest(const std::string& folder, std::string_view xml) {
    const std::string path = fnd::Sandbox::documents() + "/" + folder + "/manifest.xml";
    EXPECT_TRUE(fnd::Sandbox::writeFile(path, fnd::view(xml)));
    return path;
}

TEST(ModelManifest, FieldsComeFromTheRootsChildrenWithTheirDefaults) {
    const std::string path = writeManifest("apps/shop", R"(<?xml version="1.0" encoding="UTF-8"?>
<manifest>
  <uid>42</uid><folder>shop</folder><name>商城</name><version>1.0</version>
  <uses-feature>camera</uses-feature><app-type>web</app-type><entry>old.html</entry>
  <entry>index.html</entry><icon/>
</manifest>)");
    auto manifest = ModelManifest::manifestWithXmlFile(path);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->uid, "42");
    EXPECT_EQ(manifest->name, "商城");
    EXPECT_EQ(manifest->descriptor, "0") << "no descriptor element";
    EXPECT_FALSE(manifest->usesSdk) << "no uses-sdk element";
    EXPECT_EQ(manifest->usesFeature, "camera");
    EXPECT_EQ(manifest->appType, "web");
    EXPECT_EQ(manifest->icon, "");
    EXPECT_EQ(manifest->entry, "index.html") << "a later element replaces an earlier one";
    // The root is the manifest's path less its last component, while the entry path below is
    // relative to the documents folder and puts www before the entry.
    EXPECT_EQ(manifest->root, fnd::Sandbox::documents() + "/apps/shop");
    EXPECT_EQ(manifest->fullEntryPath(), "apps/shop/www/index.html");
}

TEST(ModelManifest, MissingOrMalformedFilesGiveNoRecordAndEntitiesAreNeitherFetchedNorExpanded) {
    EXPECT_FALSE(ModelManifest::manifestWithXmlFile(fnd::Sandbox::documents() + "/none.xml"));
    for (const char* xml : {"", "<manifest><uid>1</manifest>", "<a></a><b></b>", "not xml"}) {
        EXPECT_FALSE(ModelManifest::manifestWithXmlData(fnd::view(std::string_view(xml)), "")) << xml;
    }
    const std::string_view withEntities = R"(<?xml version="1.0"?>
<!DOCTYPE m [<!ENTITY a "AAAA"><!ENTITY ext SYSTEM "file:///etc/hostname">]>
<m><name>x&a;y</name><uid>&ext;</uid></m>)";
    auto manifest = ModelManifest::manifestWithXmlData(fnd::view(withEntities), "r");
    ASSERT_TRUE(manifest);
    // Both references drop out and leave the text around them; an expanded &a; would give xAAAAy.
    EXPECT_EQ(manifest->name, "xy");
    EXPECT_EQ(manifest->uid, "");
}

}  // namespace
