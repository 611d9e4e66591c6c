/*
 * Checks the small helpers of GlobalInfo: the key-value file in Documents, masking, amount and
 * pattern checks, date texts, URL escaping and lookups in stored lists. Most tests compare literal
 * inputs with literal results, so a change of format shows up as a changed row. The file, the user
 * defaults, the World's date and the bundle root are shared state that the tests set before they
 * call the helper that reads it.
 */
#include "protocol/GlobalInfo.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestHooks.h"

namespace {

TEST(GlobalInfoStore, WritesWholeFileAndReplacesOnlyWhenAsked) {
    const std::string path = fnd::Sandbox::documents() + "/serverDataList.plist";
    EXPECT_TRUE(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER").isNil());
    GlobalInfo::setGFileObjectDictionaryByValue("13800138000", "CHARGE_PHONNUMBER", false);
    // The key has a value by now and the replace flag is false, so this write is dropped: the
    // getter and the file on disk both still hold the first number.
    GlobalInfo::setGFileObjectDictionaryByValue("13900000000", "CHARGE_PHONNUMBER", false);
    EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), fnd::Value("13800138000"));
    EXPECT_EQ(fnd::PropertyList::readFile(path)["CHARGE_PHONNUMBER"], fnd::Value("13800138000"));
    // A nil value must not spoil the file. The write after it is still found on disk.
    GlobalInfo::setGFileObjectDictionaryByValue(fnd::Value(), "CHARGE_PHONNUMBER", true);
    GlobalInfo::setGFileObjectDictionaryByValue("13900000000", "CHARGE_PHONNUMBER", true);
    EXPECT_EQ(fnd::PropertyList::readFile(path)["CHARGE_PHONNUMBER"], fnd::Value("13900000000"));
}

TEST(GlobalInfoMasking, IdentityAndCardNumbers) {
    struct Case {
        const char* in;
        const char* mosaic;
        const char* card;
    };
    // The mosaic column keeps the length: the last two characters stay and up to eight before them
    // become stars, so 12 characters give 2 + 8 + 2 and 7 give five stars and two. The card column
    // has a fixed shape of six characters, six stars and four characters, so 18 or 19 characters
    // shrink to 16, while the inputs of 12 or fewer come back unchanged.
    const Case kCases[] = {
        {"ABCDE", "ABCDE", "ABCDE"},
        {"ABCDEFGHIJKLMNOPQR", "ABCDEFGH********QR", "ABCDEF******OPQR"},
        {"6222021234567890123", "622202123********23", "622202******0123"},
        {"123456789012", "12********12", "123456789012"},
        {"1234567", "*****67", "1234567"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(GlobalInfo::mosaic(c.in), c.mosaic) << c.in;
        EXPECT_EQ(GlobalInfo::replaceCardNo(c.in), c.card) << c.in;
    }
}

TEST(GlobalInfoChecks, AmountsAndPatterns) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The rows pin the limits: one leading ¥ but not two, one point, two decimals but not three,
    // ten digits but not eleven, and a value above zero.
    const Case kCases[] = {{"0.5", true},    {"12.", true},   {".5", true},    {"12abc", true},  {"¥12.34", true},
                           {"1234567890", true}, {"0.00", false}, {"0", false},   {"-3", false},    {"1.234", false},
                           {"1.2.3", false}, {"¥¥12", false}, {"12345678901", false}};
    for (const auto& c : kCases) EXPECT_EQ(GlobalInfo::CheckMonyInput(c.text), c.ok) << c.text;
    EXPECT_TRUE(GlobalInfo::Checkformate("abc123", "[a-z]+\\d+"));
    // The pattern has to cover the whole text. A plain search would find abc123 inside abc123x and
    // accept it.
    EXPECT_FALSE(GlobalInfo::Checkformate("abc123x", "[a-z]+\\d+"));
}

TEST(GlobalInfoDates, WeekdaysAndDateTexts) {
    const fnd::Date july1st2015{1435712703};  // a Wednesday, 09:05 in Shanghai
    EXPECT_EQ(GlobalInfo::getWeekdayWithDate(fnd::Date{1435453503}), "星期日");  // Sunday 2015-06-28
    EXPECT_EQ(GlobalInfo::getWeekdayWithDate(july1st2015), "星期三");
    // Without a separator the parts are joined by dashes. The last argument decides whether the
    // year is included, and leaving it out, as in the next check, includes it.
    EXPECT_EQ(GlobalInfo::getStringWithDate(july1st2015, std::nullopt, true), "2015-07-01");
    EXPECT_EQ(GlobalInfo::getStringWithDate(july1st2015, "/"), "2015/07/01");
    EXPECT_EQ(GlobalInfo::getStringWithDate(july1st2015, std::nullopt, false), "07-01");
    // The relative date counts from the World's clock, so the clock has to be set first. An
    // interval of -2 goes back two days of 86400 seconds.
    fnd::World::current()->setDate(july1st2015);
    EXPECT_EQ(GlobalInfo::theDateRelativeTodayWithInterval(-2).secondsSince1970, 1435712703 - 2 * 86400);
}

TEST(GlobalInfoText, UrlEscapingOfValues) {
    // The space is dropped, not escaped; & and = pass through, / becomes %2F and 中 becomes its
    // three UTF-8 bytes.
    EXPECT_EQ(GlobalInfo::encodeurl("a b&c=d/中"), "ab&c=d%2F%E4%B8%AD");
    EXPECT_EQ(GlobalInfo::xmlRoot(), "VoPay");
}

TEST(GlobalInfoLists, ProvincesBanksAndHelpTexts) {
    // A bundle of its own with a "Cities" resource.
    const std::string root = fnd::testing::testDirectory() + "/bundle";
    ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/Cities.json",
                                        fnd::bytesOf(R"({"resultBean":[{"provinceCode":"31","citys":[{"cityName":"上海"}]},)"
                                                     R"({"provinceCode":"11","citys":[]}]})")));
    // The root must point at the new folder before the first city lookup, which reads the resource
    // and leaves the list under CityList in the user defaults.
    fnd::Bundle::setRoot(root);
    EXPECT_EQ(GlobalInfo::getCityList("31")[0]["cityName"], fnd::Value("上海"));
    EXPECT_TRUE(GlobalInfo::getCityList("99").isNil());
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("CityList").isArray());

    EXPECT_TRUE(GlobalInfo::getBankName("01").isNil());
    fnd::UserDefaults::standard().setObject(fnd::Array{fnd::Dictionary{{"bankId", "01"}, {"bankName", "工商银行"}}},
                                            "BankList");
    EXPECT_EQ(GlobalInfo::getBankName("01"), fnd::Value("工商银行"));

    // The doubled backslashes put the characters \r\n themselves into the stored text, and
    // getHelpInfo turns them into a real carriage return and line feed.
    fnd::UserDefaults::standard().setObject(fnd::Dictionary{{"pay", "line one\\r\\nline two"}}, "HelpInfoList");
    EXPECT_EQ(GlobalInfo::getHelpInfo("pay"), fnd::Value("line one\r\nline two"));
    EXPECT_TRUE(GlobalInfo::getHelpInfo("none").isNil());
    // Puts the bundle root back, so that tests running later in the same process do not read from
    // this folder.
    fnd::Bundle::reset();
}

}  // namespace
