// The one loader of station table documents: what counts as a document, and that anything else keeps the
// table already stored.
#include "app/StationHouse.h"

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"

namespace {

constexpr const char* kGood =
    R"({"summary":{"version":"v2"},"resultBean":{"热门":[{"STATIONNAME":"北京","FULLCODE":"BJ"}],)"
    R"("B":[{"STATIONNAME":"北京","FULLCODE":"BJ","EXTRA":1}],"Z":[]}})";

TEST(StationHouse, ADocumentReplacesTheTableAndItsVersion) {
    EXPECT_EQ(stationhouse::storedVersion(), "");
    EXPECT_TRUE(stationhouse::storedTable().isNil());
    ASSERT_TRUE(stationhouse::load(kGood));
    EXPECT_EQ(stationhouse::storedVersion(), "v2");
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey("TRAIN_STATION_HOUSE_FLAG"), "v2");
    const fnd::Value table = fnd::UserDefaults::standard().objectForKey("TRAIN_STATION_FIRST_CODE_KEY");
    EXPECT_EQ(table["B"][0]["STATIONNAME"].stringValue(), "北京");
    EXPECT_EQ(table["B"][0]["EXTRA"].integerValue(), 1);  // other keys are carried along
    EXPECT_EQ(table["Z"].count(), 0u);
    // An older version is no different: whatever loads replaces.
    ASSERT_TRUE(stationhouse::load(R"({"summary":{"version":"v1"},"resultBean":{"A":[{"STATIONNAME":"安阳"}]}})"));
    EXPECT_EQ(stationhouse::storedVersion(), "v1");
    EXPECT_TRUE(stationhouse::storedTable()["B"].isNil());
}

TEST(StationHouse, AnythingButAStationDocumentKeepsTheStoredTable) {
    ASSERT_TRUE(stationhouse::load(kGood));
    const char* kNotDocuments[] = {
        "",
        "not json",
        "[1,2]",
        R"({"resultBean":{"B":[{"STATIONNAME":"北京"}]}})",                                 // no summary
        R"({"summary":{"version":""},"resultBean":{}})",                                     // empty version
        R"({"summary":{"version":3},"resultBean":{}})",                                      // version not a text
        R"({"summary":"v3","resultBean":{}})",                                               // summary not an object
        R"({"summary":{"version":"v3"}})",                                                   // no table
        R"({"summary":{"version":"v3"},"resultBean":[]})",                                   // table not an object
        R"({"summary":{"version":"v3"},"resultBean":{"B":{"STATIONNAME":"北京"}}})",         // section not a list
        R"({"summary":{"version":"v3"},"resultBean":{"B":["北京"]}})",                       // record not an object
        R"({"summary":{"version":"v3"},"resultBean":{"B":[{"FULLCODE":"BJ"}]}})",            // record without a name
        R"({"summary":{"version":"v3"},"resultBean":{"B":[{"STATIONNAME":7}]}})",            // name not a text
    };
    for (const char* text : kNotDocuments) {
        EXPECT_FALSE(stationhouse::readDocument(std::string_view(text))) << text;
        EXPECT_FALSE(stationhouse::load(std::string_view(text))) << text;
        EXPECT_EQ(stationhouse::storedVersion(), "v2") << text;
        EXPECT_EQ(stationhouse::storedTable()["B"][0]["STATIONNAME"].stringValue(), "北京") << text;
    }
}

}  // namespace
