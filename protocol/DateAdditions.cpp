/*
 * Turns an instant into text through a POSIX formatter pinned to one time zone; the two
 * current-time texts read fnd::Clock and share dateString, differing only in pattern.
 */
#include "protocol/DateAdditions.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"

namespace {
constexpr const char* kChinaTimeZone = "Asia/Shanghai";
}

std::string DateAdditions::dateString(fnd::Date date, std::string_view pattern) {
    return fnd::DateFormatter::posix(std::string(pattern), kChinaTimeZone).format(date);
}

std::string DateAdditions::currentDateString() { return dateString(fnd::Clock::date(), "yyyyMMdd"); }

std::string DateAdditions::currentTimeString() { return dateString(fnd::Clock::date(), "HHmmss"); }
