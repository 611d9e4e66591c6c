/*
 * Checks date formatting, strict date parsing, weekday lookup and number patterns. Expected
 * results hang on two process-wide settings, the device time zone and locale, which default to
 * Asia/Shanghai and zh_CN. A formatter that names neither follows the device even when the setting
 * changes after it was built; the posix variant follows the device zone but keeps its output
 * independent of the device locale. Most cases start from one instant that falls on different days
 * in Shanghai and UTC, so a mixed-up zone shows in the date.
 */
#include <gtest/gtest.h>

#include "platform/foundation/DateFormat.h"

namespace {

using fnd::Date;
using fnd::DateFormatter;
using fnd::DeviceLocale;

// 2023-11-14 22:13:20 UTC, which is Wednesday 2023-11-15 06:13:20 in Asia/Shanghai (UTC+8).
constexpr Date kDate{1700000000};

// Resets the device settings on both sides of a test: before, so that leftovers from elsewhere
// cannot change the expected text, and after, so that a changed locale or zone does not leak out.
class DateFormat : public ::testing::Test {
protected:
    void SetUp() override { DeviceLocale::resetForTest(); }
    void TearDown() override { DeviceLocale::resetForTest(); }
};

TEST_F(DateFormat, FormatsWithPatternZoneAndLocale) {
    struct Case { DateFormatter formatter; Date date; const char* expected; };
    // Fractions are cut, not rounded: .1239 s prints as .123 where rounding would give .124. Times
    // before 1970 go down to the earlier second, so -0.5 prints 23:59:59 on the last day of 1969;
    // cutting toward zero would print midnight of 1970.
    const Case cases[] = {
        {DateFormatter::posix("yyyyMMdd"), kDate, "20231115"},
        {DateFormatter::posix("HHmmss"), kDate, "061320"},
        {DateFormatter::posix("yyyy-MM-dd HH:mm:ss"), kDate, "2023-11-15 06:13:20"},
        {DateFormatter::posix("yyyy-MM-dd HH:mm:ss", "UTC"), kDate, "2023-11-14 22:13:20"},
        {DateFormatter::posix("yyyy-MM-dd HH:mm:ss", "America/New_York"), kDate, "2023-11-14 17:13:20"},
        {DateFormatter::posix("yyyyMMddHHmmss.SSS"), Date{1700000000.1239}, "20231115061320.123"},
        {DateFormatter::posix("EEE, dd MMM yyyy HH:mm:ss 'GMT'", "GMT"), kDate, "Tue, 14 Nov 2023 22:13:20 GMT"},
        {DateFormatter("MM月dd日"), kDate, "11月15日"},
        {DateFormatter("EEEE"), kDate, "星期三"},
        {DateFormatter("EEEE", "", "en_US"), kDate, "Wednesday"},
        {DateFormatter("yyyy年M月d日 HH:mm"), kDate, "2023年11月15日 06:13"},
        {DateFormatter::posix("yyyy-MM-dd"), Date{-1}, "1970-01-01"},
        {DateFormatter::posix("yyyy-MM-dd HH:mm:ss", "UTC"), Date{-0.5}, "1969-12-31 23:59:59"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.formatter.format(c.date), c.expected) << c.formatter.pattern();
}

TEST_F(DateFormat, PosixFormatsIgnoreTheDeviceLocaleAndCalendar) {
    DateFormatter device("yyyy-MM-dd");
    DateFormatter wire = DateFormatter::posix("yyyy-MM-dd");
    DeviceLocale::setLocale("th_TH");  // Buddhist calendar by default
    // The Buddhist year runs 543 ahead, 2023 + 543 = 2566. The formatter was built before the
    // locale changed, so it must look the locale up when it formats.
    EXPECT_EQ(device.format(kDate), "2566-11-15");
    EXPECT_EQ(wire.format(kDate), "2023-11-15");
    DeviceLocale::setLocale("ar_EG");  // Arabic-Indic digits
    EXPECT_NE(device.format(kDate), "2023-11-15");
    EXPECT_EQ(wire.format(kDate), "2023-11-15");
    // Parsing ignores the device locale too, which is still ar_EG here. The result is Shanghai
    // midnight: 06:13:20 is 22400 s, and 1700000000 - 22400 = 1699977600.
    EXPECT_EQ(wire.parse("2023-11-15"), Date{1699977600});
}

TEST_F(DateFormat, DeviceZoneChangesApplyToExistingFormatters) {
    DateFormatter f = DateFormatter::posix("HH:mm");
    EXPECT_EQ(f.format(kDate), "06:13");
    DeviceLocale::setTimeZone("Europe/London");
    EXPECT_EQ(DeviceLocale::timeZone(), "Europe/London");
    // London is on UTC in November, so the same formatter now shows the UTC time.
    EXPECT_EQ(f.format(kDate), "22:13");
    DeviceLocale::resetForTest();
    EXPECT_EQ(f.format(kDate), "06:13");
    EXPECT_EQ(DeviceLocale::locale(), "zh_CN");
}

TEST_F(DateFormat, StrictParsing) {
    struct Case { const char* pattern; const char* text; std::optional<double> seconds; };
    // Absent fields come from 2000-01-01 00:00 in the formatter's zone. For 06:13 that is
    // 946684800 for midnight UTC, less 28800 for the zone, plus 22380, giving 946678380. Otherwise
    // the text must match the pattern to the last character, spaces included, and name a real date
    // and time: February 30 and hour 24 are refused, not carried over.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2023-11-15 06:13:20", 1700000000},
        {"yyyyMMdd", "20231115", 1699977600},
        {"yyyyMMddHHmmss", "20231115061320", 1700000000},
        {"HH:mm", "06:13", 946678380},      // missing fields: 2000-01-01 in the zone
        {"MM月dd日", "11月15日", 974217600},  // 2000-11-15 00:00 +08:00
        {"yyyy-MM-dd HH:mm:ss", "2023-11-15 06:13", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2023-11-15 06:13:20x", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", " 2023-11-15 06:13:20", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2023-11-15  06:13:20", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2023-02-30 00:00:00", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2023-13-01 00:00:00", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2023-11-15 24:00:00", std::nullopt},
        {"yyyy-MM-dd", "2023/11/15", std::nullopt},
        {"yyyyMMdd", "", std::nullopt},
        {"yyyyMMdd", "abc", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = DateFormatter::posix(c.pattern).parse(c.text);
        // Must come before the value check, which dereferences the expected optional.
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.pattern << " / " << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->secondsSince1970, *c.seconds) << c.pattern << " / " << c.text;
        }
    }
    EXPECT_EQ(DateFormatter::posix("yyyy-MM-dd HH:mm:ss", "UTC").parse("2023-11-14 22:13:20"), kDate);
    // A pattern with an open quote makes parsing fail rather than throw.
    EXPECT_FALSE(DateFormatter::posix("yyyy-MM-dd 'unterminated").parse("2023-11-15 x"));
}

TEST_F(DateFormat, WeekdayNamesAndNumbers) {
    // Days count from 1 for Sunday, so Wednesday is 4. In UTC the same instant is still Tuesday,
    // 3.
    EXPECT_EQ(DateFormatter::weekday(kDate), 4);
    EXPECT_EQ(DateFormatter::weekday(kDate, "UTC"), 3);
    EXPECT_EQ(DateFormatter::weekdayName(kDate), "星期三");
    EXPECT_EQ(DateFormatter::weekdayName(kDate, "UTC", "en_US"), "Tuesday");
    EXPECT_EQ(DateFormatter::weekdayName(Date{1699977599}), "星期二");  // one second before midnight in Shanghai
    EXPECT_EQ(DateFormatter::weekday(Date{1700323200}), 1);  // 2023-11-19 00:00 +08:00, a Sunday
    EXPECT_EQ(DateFormatter::weekdayName(Date{1700323200}), "星期日");
}

TEST_F(DateFormat, NumberPatterns) {
    struct Case { double value; const char* pattern; const char* locale; std::optional<std::string> expected; };
    // Only exact ties go to the even digit: 2.5 gives 2 and 3.5 gives 4. A percent pattern
    // multiplies by 100 first, so 0.256 becomes 25.6%.
    const Case cases[] = {
        {1234567.891, "¥###,##0.00;", "zh_CN", "¥1,234,567.89"},
        {0, "¥###,##0.00;", "zh_CN", "¥0.00"},
        {5, "#,##0.00", "zh_CN", "5.00"},
        {1234.5, "#,##0.00", "de_DE", "1.234,50"},
        {0.125, "0.00", "en_US_POSIX", "0.12"},   // half to even
        {0.135, "0.00", "en_US_POSIX", "0.14"},
        {2.5, "0", "en_US_POSIX", "2"},
        {3.5, "0", "en_US_POSIX", "4"},
        {0.256, "0.0%", "en_US_POSIX", "25.6%"},
        {-1234.5, "#,##0.00", "en_US_POSIX", "-1,234.50"},
        {12, "000000", "en_US_POSIX", "000012"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnd::formatNumber(c.value, c.pattern, c.locale), c.expected) << c.pattern << " " << c.value;
    EXPECT_EQ(fnd::formatNumber(1234.5, "#,##0.00"), "1,234.50");  // device locale zh_CN
}

}  // namespace
