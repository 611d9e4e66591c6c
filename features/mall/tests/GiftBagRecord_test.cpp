// The gift-pack record's readings: the phone mask, the date comparison, the status tables of rows and
// pictures, the greeting's limit and the detail picture.
#include <gtest/gtest.h>

#include "features/mall/gifts/GiftBagRecord.h"
#include "platform/foundation/Text.h"

namespace {

using gifts::GiftBagRecord;

GiftBagRecord withStatus(const char* status) { return fnd::Value{{"status", status}}; }

TEST(GiftBagRecord, ThePhoneMaskCoversEveryOccurrenceOfTheMiddlePiece) {
    struct Case {
        const char* number;
        const char* shown;
    };
    const Case kCases[] = {
        {"13912345678", "139****5678"},
        {"13812341234", "138********"},  // the piece comes again as the last four digits
        {"13800138000", "138****8000"},
        {"1381234", "138****"},   // seven characters: the piece is the end
        {"138123", "138123"},     // shorter than seven: shown as it is
        {"", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(gifts::subString(c.number), c.shown) << c.number;
}

TEST(GiftBagRecord, CompareDateTellsWhichOfTwoDaysComesFirst) {
    struct Case {
        const char* first;
        const char* second;
        int result;
    };
    const Case kCases[] = {
        {"2015-12-02", "2015-12-01", -1}, {"2015-12-01", "2015-12-01", 0}, {"2015-11-30", "2015-12-01", 1},
        {"2016-01-01", "2015-12-31", -1}, {"", "2015-12-01", 0},           {"2015-12-01", "x", 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(gifts::compareDate(c.first, c.second), c.result) << c.first << " " << c.second;
}

TEST(GiftBagRecord, StatusTextReadsTheNumberWhilePictureAndTapCompareTheText) {
    struct Case {
        const char* status;
        const char* text;
        bool opened;
        const char* logo;
    };
    const Case kCases[] = {
        {"0", "未打开", false, "giftLogo"},     {"1", "未打开", false, "giftLogo"},
        {"2", "已打开", true, "giftLogoOpen"},  {"3", "已入账", true, "giftLogoOpen"},
        {"02", "已打开", false, "giftLogo"},    {"9", "", false, "giftLogo"},
    };
    for (const auto& c : kCases) {
        const auto record = withStatus(c.status);
        EXPECT_EQ(gifts::statusText(record), c.text) << c.status;
        EXPECT_EQ(gifts::isOpened(record), c.opened) << c.status;
        EXPECT_EQ(gifts::logoName(record), c.logo) << c.status;
    }
}

TEST(GiftBagRecord, TheGreetingIsCutAtSeventyUnitsAndNeverInsideACharacter) {
    const std::string seventy(70, 'a');
    EXPECT_EQ(gifts::cutToUnits(seventy + "b", 70), seventy);
    EXPECT_EQ(gifts::cutToUnits("短句", 70), "短句");
    const std::string chinese = [] {
        std::string s;
        for (int i = 0; i < 71; ++i) s += "祝";
        return s;
    }();
    EXPECT_EQ(fnd::text::utf16Length(gifts::cutToUnits(chinese, 70)), 70u);
    // A character outside the basic plane takes two units: the one that would be split at the cut goes whole.
    const std::string emoji = "\xF0\x9F\x8E\x81";  // U+1F381, two UTF-16 units
    EXPECT_EQ(gifts::cutToUnits(std::string(69, 'a') + emoji, 70), std::string(69, 'a'));
    EXPECT_EQ(gifts::cutToUnits(std::string(68, 'a') + emoji + "b", 70), std::string(68, 'a') + emoji);
}

TEST(GiftBagRecord, DatesAndTheDetailPicture) {
    EXPECT_EQ(gifts::dateText("20151203"), "2015-12-03");
    EXPECT_EQ(gifts::dateText("2015-12-03"), "");
    EXPECT_EQ(gifts::dateText(""), "");
    struct Case {
        fnd::Value record;
        std::optional<std::string> picture;
    };
    const Case kCases[] = {
        {fnd::Value{{"giftpicid", "0"}, {"sendworid", "好"}}, "image1"},
        {fnd::Value{{"giftpicid", "11"}, {"sendworid", "好"}}, "image12"},
        {fnd::Value{{"giftpicid", 4}, {"sendworid", "好"}}, "image5"},
        {fnd::Value{{"giftpicid", fnd::Value::null()}, {"sendworid", "好"}}, std::nullopt},
        {fnd::Value{{"giftpicid", "3"}, {"sendworid", fnd::Value::null()}}, std::nullopt},
        {fnd::Value{{"giftpicid", "3"}}, std::nullopt},
    };
    for (const auto& c : kCases) EXPECT_EQ(gifts::detailPictureName(c.record), c.picture) << c.record.description();
}

}  // namespace
