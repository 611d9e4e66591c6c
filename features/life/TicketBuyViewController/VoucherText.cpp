/*
 * Maps a tile's type number and the server's raw voucher fields to text a screen can show. Both
 * partner lookups go through one table in which position stands for the type. The day and time
 * functions check length, digits and ranges first, then cut the result from the original
 * characters, so leading zeros survive. No state is kept between calls.
 */
#include "features/life/TicketBuyViewController/VoucherText.h"

#include <cstdint>
#include <iterator>

#include "platform/foundation/Text.h"

namespace voucher {

namespace {

struct Partner {
    const char* code;
    const char* helpKey;
};
// Order matters: type n is entry n - 1, so type 3 is "YHD", whose help key is empty just like that
// of an unknown type.
constexpr Partner kPartners[] = {{"JD", "jdCard"}, {"TC", "TmCoupons"}, {"YHD", ""}, {"CTRIP", "CtripWindTook"}};

const Partner* partner(long long type) {
    if (type < 1 || type > static_cast<long long>(std::size(kPartners))) return nullptr;
    return &kPartners[type - 1];
}

// The digits as a number; -1 when any character is not a digit.
int digits(std::string_view text) {
    // Callers pass two or four characters after checking the length, so the value stays at or
    // below 9999 and cannot overflow.
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::string partnerCode(long long type) {
    const Partner* p = partner(type);
    return p ? p->code : "";
}

std::string partnerHelpKey(long long type) {
    const Partner* p = partner(type);
    return p ? p->helpKey : "";
}

std::string password(std::string_view cardPass) {
    const auto bytes = fnd::text::base64Decode(cardPass);
    if (!bytes) return "";
    std::string text;
    for (uint8_t b : *bytes) {
        // One byte outside the printable range, a line break included, rejects the whole password
        // instead of showing part of it.
        if (b < 0x20 || b > 0x7e) return "";
        text.push_back(static_cast<char>(b));
    }
    return text;
}

std::string dayText(std::string_view yyyymmdd) {
    if (yyyymmdd.size() != 8) return "";
    const int year = digits(yyyymmdd.substr(0, 4)), month = digits(yyyymmdd.substr(4, 2)),
              day = digits(yyyymmdd.substr(6, 2));
    // The -1 that digits() gives for a non-digit fails these lower bounds, so it needs no test of
    // its own.
    if (year < 1 || month < 1 || month > 12 || day < 1) return "";
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // "20240229" passes because February 2024 gets 28 + 1 days; "20230229" fails against 28.
    const int last = kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
    if (day > last) return "";
    std::string text(yyyymmdd.substr(0, 4));
    return text + "-" + std::string(yyyymmdd.substr(4, 2)) + "-" + std::string(yyyymmdd.substr(6, 2));
}

std::string timeText(std::string_view hhmmss) {
    if (hhmmss.size() != 6) return "";
    const int hour = digits(hhmmss.substr(0, 2)), minute = digits(hhmmss.substr(2, 2)),
              second = digits(hhmmss.substr(4, 2));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return "";
    return std::string(hhmmss.substr(0, 2)) + ":" + std::string(hhmmss.substr(2, 2)) + ":" +
           std::string(hhmmss.substr(4, 2));
}

}  // namespace voucher
