#pragma once
// Date texts in China time ("Asia/Shanghai"), whatever the device's time zone.
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class DateAdditions {
public:
    static std::string dateString(fnd::Date date, std::string_view pattern);
    static std::string currentDateString();  // "yyyyMMdd"
    static std::string currentTimeString();  // "HHmmss"
};
