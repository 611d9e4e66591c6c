#pragma once
// Dates and numbers as text through ICU patterns ("yyyyMMdd", "HH:mm:ss", "MM月dd日", "EEEE", "¥###,##0.00").
// A formatter uses the device time zone and locale unless given fixed ones; wire and file formats use
// DateFormatter::posix, which fixes the locale to en_US_POSIX with the Gregorian calendar whatever the
// device's locale and calendar are. Parsing is strict: the whole text must match the pattern and name a
// real date, otherwise nothing. Fields the pattern lacks default to 2000-01-01 00:00:00 in the zone.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace fnd {

// The device's time zone and locale: process settings, the host's own by default; tests set them.
class DeviceLocale {
public:
    static std::string timeZone();  // an IANA zone id, e.g. "Asia/Shanghai"
    static void setTimeZone(std::string id);
    static std::string locale();  // an ICU locale id, e.g. "zh_CN"
    static void setLocale(std::string id);
    // Fixed, host-independent settings for tests: zone "Asia/Shanghai", locale "zh_CN".
    static void resetForTest();
};

class DateFormatter {
public:
    // Empty timeZone / locale: the device's, read at each use, so later device changes apply.
    explicit DateFormatter(std::string pattern, std::string timeZone = {}, std::string locale = {});
    // en_US_POSIX with the Gregorian calendar, for texts that machines exchange.
    static DateFormatter posix(std::string pattern, std::string timeZone = {});

    std::string format(Date date) const;
    std::optional<Date> parse(std::string_view text) const;

    const std::string& pattern() const;

    // The full weekday name ("星期一", "Monday") of the date in the zone and locale (empty: the device's).
    static std::string weekdayName(Date date, std::string timeZone = {}, std::string locale = {});
    // The weekday of the date in the zone (empty: the device's): 1 = Sunday ... 7 = Saturday.
    static int weekday(Date date, std::string timeZone = {});

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Number pattern formatting (ICU decimal patterns: "#,##0.00", "¥###,##0.00;", "0.0%"), rounding half to
// even; the locale (empty: the device's) supplies the grouping and decimal symbols. An invalid pattern
// gives nothing.
std::optional<std::string> formatNumber(double value, std::string_view pattern, std::string locale = {});

}  // namespace fnd
