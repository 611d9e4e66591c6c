/*
 * Formats and parses dates, and formats numbers, through ICU, using the device's zone and locale
 * where the caller names none. DeviceLocale reads and writes one mutex-guarded record, filled from
 * the host on first use. A DateFormatter keeps its settings and its ICU formatter in an Impl,
 * which builds the formatter when first needed and again when the effective zone or locale has
 * changed. parse checks whitespace itself, then lets ICU parse strictly and demands that the whole
 * text was used.
 */
#include "platform/foundation/IcuText.h"
#include "platform/foundation/DateFormat.h"

#include <cmath>
#include <mutex>

#include <unicode/calendar.h>
#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace fnd {

using detail::unicodeOf;
using detail::utf8Of;

namespace {

struct DeviceSettings {
    std::mutex mutex;
    std::string zone;
    std::string locale;
    bool initialised = false;
};

// The lock taken here covers only the first filling and is released on return, so callers lock
// again before touching a field. Setters come through here too, so the host's values are read
// before an override and cannot replace it later.
DeviceSettings& device() {
    static DeviceSettings settings;
    std::lock_guard lock(settings.mutex);
    if (!settings.initialised) {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString id;
        if (host) host->getID(id);
        id.toUTF8String(settings.zone);
        if (settings.zone.empty()) settings.zone = "UTC";
        settings.locale = icu::Locale::getDefault().getName();
        settings.initialised = true;
    }
    return settings;
}



constexpr const char* kPosixLocale = "en_US_POSIX";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ICU skips whitespace before a field even when strict ("2023-11-15  06:13" would pass "yyyy-MM-dd HH:mm");
// the whole text must match, so the text must have exactly the whitespace of the pattern's literals.
// Patterns with fields whose texts may hold spaces (zone, era and day-period names) are left to ICU.
bool whitespaceMatches(std::string_view pattern, std::string_view text) {
    size_t patternSpaces = 0;
    bool quoted = false;
    for (char c : pattern) {
        // A doubled quote, the pattern's way to write an apostrophe, flips the flag twice and
        // leaves it as it was. Blanks count inside quotes as well, since they are literal text
        // there.
        if (c == '\'') {
            quoted = !quoted;
        } else if (isSpace(c)) {
            ++patternSpaces;
        } else if (!quoted && std::string_view("zvVGabB").find(c) != std::string_view::npos) {
            return true;
        }
    }
    // Equal totals alone would let a blank move to the front: " 11-1506:13" has one blank, just as
    // "MM-dd HH:mm" does.
    if (!text.empty() && isSpace(text[0]) && (pattern.empty() || pattern[0] != text[0])) return false;
    size_t textSpaces = 0;
    for (char c : text) textSpaces += isSpace(c) ? 1 : 0;
    return textSpaces == patternSpaces;
}

}  // namespace

std::string DeviceLocale::timeZone() {
    auto& d = device();
    std::lock_guard lock(d.mutex);
    return d.zone;
}

void DeviceLocale::setTimeZone(std::string id) {
    auto& d = device();
    std::lock_guard lock(d.mutex);
    d.zone = std::move(id);
}

std::string DeviceLocale::locale() {
    auto& d = device();
    std::lock_guard lock(d.mutex);
    return d.locale;
}

void DeviceLocale::setLocale(std::string id) {
    auto& d = device();
    std::lock_guard lock(d.mutex);
    d.locale = std::move(id);
}

void DeviceLocale::resetForTest() {
    setTimeZone("Asia/Shanghai");
    setLocale("zh_CN");
}

// ---- DateFormatter ---------------------------------------------------------------------------------------

struct DateFormatter::Impl {
    std::string pattern;
    std::string zone;    // empty: the device's
    std::string locale;  // empty: the device's
    bool posix = false;

    std::mutex mutex;  // ICU formatters are not safe for concurrent use
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::string builtZone, builtLocale;

    // The ICU formatter for the current settings (rebuilt when the device zone or locale changed);
    // nullptr when the pattern is invalid. Call with the mutex held.
    icu::SimpleDateFormat* formatter() {
        std::string z = zone.empty() ? DeviceLocale::timeZone() : zone;
        std::string l = posix ? kPosixLocale : (locale.empty() ? DeviceLocale::locale() : locale);
        // The zone and locale are resolved on each call, so a change of device settings takes
        // effect at the next use. After a failed build the formatter is null, so an invalid
        // pattern is tried again every time.
        if (format && z == builtZone && l == builtLocale) return format.get();
        format.reset();
        builtZone = z;
        builtLocale = l;
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale loc(l.c_str());
        auto f = std::make_unique<icu::SimpleDateFormat>(unicodeOf(pattern), loc, status);
        if (U_FAILURE(status)) return nullptr;
        // An id that ICU does not know yields its unknown zone, which behaves as GMT, rather than
        // an error.
        icu::TimeZone* tz = icu::TimeZone::createTimeZone(unicodeOf(z));
        if (posix) {
            auto* calendar = new icu::GregorianCalendar(tz, loc, status);  // adopts tz
            if (U_FAILURE(status)) {
                delete calendar;
                return nullptr;
            }
            f->adoptCalendar(calendar);
        } else {
            f->adoptTimeZone(tz);
        }
        // Strictness is kept in the calendar, so this must follow the adopt calls above; a
        // calendar adopted later would bring its own lenient setting.
        f->setLenient(false);
        f->setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, false, status);
        f->setBooleanAttribute(UDAT_PARSE_ALLOW_NUMERIC, false, status);
        f->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
        f->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
        if (U_FAILURE(status)) return nullptr;
        format = std::move(f);
        return format.get();
    }
};

DateFormatter::DateFormatter(std::string pattern, std::string timeZone, std::string locale)
    : impl_(std::make_shared<Impl>()) {
    impl_->pattern = std::move(pattern);
    impl_->zone = std::move(timeZone);
    impl_->locale = std::move(locale);
}

DateFormatter DateFormatter::posix(std::string pattern, std::string timeZone) {
    DateFormatter f(std::move(pattern), std::move(timeZone), kPosixLocale);
    f.impl_->posix = true;
    return f;
}

const std::string& DateFormatter::pattern() const { return impl_->pattern; }

std::string DateFormatter::format(Date date) const {
    if (!std::isfinite(date.secondsSince1970)) return {};
    std::lock_guard lock(impl_->mutex);
    auto* f = impl_->formatter();
    if (!f) return {};
    icu::UnicodeString out;
    // ICU counts in milliseconds. Rounding down keeps 1.9996 s within second 1, and before 1970 it
    // still goes towards the past: -0.0005 s becomes -1 ms.
    f->format(std::floor(date.secondsSince1970 * 1000.0), out);
    return utf8Of(out);
}

std::optional<Date> DateFormatter::parse(std::string_view text) const {
    if (text.empty() || !whitespaceMatches(impl_->pattern, text)) return std::nullopt;
    icu::UnicodeString input = unicodeOf(text);
    std::lock_guard lock(impl_->mutex);
    auto* f = impl_->formatter();
    if (!f) return std::nullopt;
    // Parsing fills a copy, so the formatter's own calendar stays untouched. Fields missing from
    // the pattern keep the values set here: "06:13" under "HH:mm" gives 06:13 on 1 January 2000 in
    // the formatter's zone.
    std::unique_ptr<icu::Calendar> calendar(f->getCalendar()->clone());
    calendar->clear();
    calendar->set(2000, UCAL_JANUARY, 1, 0, 0, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    icu::ParsePosition position(0);
    f->parse(input, *calendar, position);
    // An error index of -1 means no error. The end position catches leftovers: "2023-11-15x" under
    // "yyyy-MM-dd" stops at 10 of 11 units and is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UDate ms = calendar->getTime(status);  // fails for impossible dates (Feb 30) in strict mode
    if (U_FAILURE(status)) return std::nullopt;
    return Date{ms / 1000.0};
}

std::string DateFormatter::weekdayName(Date date, std::string timeZone, std::string locale) {
    return DateFormatter("EEEE", std::move(timeZone), std::move(locale)).format(date);
}

// Days run from 1 for Sunday to 7 for Saturday whatever the locale, which leaves 0 for failure; 1
// January 1970 in UTC, a Thursday, gives 5.
int DateFormatter::weekday(Date date, std::string timeZone) {
    if (!std::isfinite(date.secondsSince1970)) return 0;
    std::string z = timeZone.empty() ? DeviceLocale::timeZone() : timeZone;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(unicodeOf(z)), icu::Locale(kPosixLocale), status);
    if (U_FAILURE(status)) return 0;
    calendar.setTime(std::floor(date.secondsSince1970 * 1000.0), status);
    int day = calendar.get(UCAL_DAY_OF_WEEK, status);
    return U_FAILURE(status) ? 0 : day;
}

// ---- Numbers -----------------------------------------------------------------------------------------------

std::optional<std::string> formatNumber(double value, std::string_view pattern, std::string locale) {
    std::string l = locale.empty() ? DeviceLocale::locale() : locale;
    UErrorCode status = U_ZERO_ERROR;
    auto* symbols = new icu::DecimalFormatSymbols(icu::Locale(l.c_str()), status);
    if (U_FAILURE(status)) {
        // No format has adopted the symbols yet, so they are freed by hand on this path only.
        delete symbols;
        return std::nullopt;
    }
    UParseError parseError;
    icu::DecimalFormat format(unicodeOf(pattern), symbols, parseError, status);  // adopts symbols
    if (U_FAILURE(status)) return std::nullopt;
    // Ties go to the even digit: under the pattern "0.0", 0.25 rounds to 0.2 and 0.75 to 0.8.
    format.setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
    icu::UnicodeString out;
    format.format(value, out);
    return utf8Of(out);
}

}  // namespace fnd
