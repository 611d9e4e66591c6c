/*
 * Holds the train screens' calculations as free functions without view state. Time spans are
 * worked out by turning dates into ClockTime values through parseClockTime and back into text
 * through leadText; the functions that depend on the current time take it as a parameter. Others
 * reduce reply values to row texts, search the station table, or keep the route history in the
 * user defaults. requestFields assembles requests and stops at the first missing value, so the
 * order of the fields matters to its callers.
 */
#include "features/travel/train/TrainRules.h"

#include <cstdio>

#include "common/Money.h"
#include "common/Utils.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelUserInfo.h"

namespace train {

ClockTime clockTimeOf(fnd::Date date) {
    // Formatting and parsing back leaves the time zone work to the formatter; should the text not
    // parse, the result is 0:0.
    const auto time = parseClockTime(fnd::DateFormatter::posix("HH:mm").format(date));
    return time.value_or(ClockTime{});
}

std::string leadText(ClockTime time) {
    // 24 bytes hold the longest possible result: two ints of 11 characters each, the colon and the
    // closing zero.
    char text[24];
    std::snprintf(text, sizeof text, "%d:%d", time.hour, time.minute);
    return text;
}

std::optional<ClockTime> parseClockTime(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<int> {
        // One or two digits and nothing else, so signs, blanks and a second colon are refused: in
        // "1:2:3" the minute part "2:3" is too long.
        if (digits.empty() || digits.size() > 2) return std::nullopt;
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const auto hour = number(text.substr(0, colon));
    const auto minute = number(text.substr(colon + 1));
    // Hour 24 is accepted only as 24:00; 24:01 and 12:60 give nothing.
    if (!hour || !minute || *hour > 24 || *minute > 59 || (*hour == 24 && *minute != 0)) return std::nullopt;
    return ClockTime{*hour, *minute};
}

std::string outTimeForChoice(const std::string& span, fnd::Date now) {
    const ClockTime lead = clockTimeOf(fnd::Date{now.secondsSince1970 + kLeadSeconds});
    const size_t dash = span.find('-');
    const std::string end = dash == std::string::npos ? std::string() : span.substr(dash + 1);
    // Without a dash the start becomes an empty text, which does not parse, so the span is
    // returned unchanged below.
    const auto startTime = parseClockTime(std::string_view(span).substr(0, dash == std::string::npos ? 0 : dash));
    const auto endTime = parseClockTime(end);
    if (!startTime || !endTime) return span;
    // With a lead time of 9:05, "10:00-12:00" comes back as it is, "09:05-12:00" gives "" and
    // "08:00-12:00" becomes "9:5-12:00".
    if (lead < *startTime || lead > *endTime) return span;
    if (lead == *startTime || lead == *endTime) return "";
    return leadText(lead) + "-" + end;
}

std::string computedOutTime(fnd::Date now) {
    return leadText(clockTimeOf(fnd::Date{now.secondsSince1970 + kLeadSeconds})) + "-24:00";
}

std::string dayText(fnd::Date date) { return GlobalInfo::getStringWithDate(date, std::string("-")); }

std::string dateFieldText(fnd::Date date) { return dayText(date) + "    " + GlobalInfo::getWeekdayWithDate(date); }

std::string timeQuantum(const TrainSearchInfo& info, fnd::Date now) {
    // Comparing day texts ignores the time of day, so any moment of today counts as today.
    return dayText(info.outDate) == dayText(now) ? info.outTime : info.outTimeOriginal;
}

std::optional<std::string> insureCost(const fnd::Value& services, double insure) {
    const fnd::Array* items = services.array();
    if (!items) return std::nullopt;
    for (const fnd::Value& item : *items) {
        const fnd::Value& kind = item["INSURE"];
        // The value may come as text or as a number; either is read as a double and must equal
        // insure exactly. Other kinds of value are passed over.
        if (!(kind.isText() || kind.isNumber()) || kind.doubleValue() != insure) continue;
        const fnd::Value& cost = item["INSURE_COST"];
        // The first match decides even without a cost: "" says the item was found, while the
        // nullopt at the end says it was not.
        return cost.isNilOrNull() ? std::string() : cost.stringValue();
    }
    return std::nullopt;
}

std::string minPriceText(const fnd::Value& seats) {
    // Prices compare as the exact decimals they are; one that is no amount is lowest only when it is first.
    const auto amount = [](const fnd::Value& price) {
        const auto text = Money::textOf(price);
        return text ? Money::read(*text) : std::nullopt;
    };
    std::optional<fnd::Value> lowest;
    if (const fnd::Array* list = seats.array()) {
        for (const fnd::Value& seat : *list) {
            const fnd::Value& price = seat["PRICE"];
            const auto value = amount(price);
            const auto least = lowest ? amount(*lowest) : std::nullopt;
            // Compared as amounts, 9.5 is lower than 10, which a text comparison would reverse.
            // The strict < keeps the first of equal prices, and a readable amount replaces an
            // unreadable one that came first.
            if (!lowest || (value && (!least || *value < *least))) lowest = price;
        }
    }
    const std::string price = lowest ? lowest->stringValue() : std::string();
    // When handleMoneyString gives nothing, the price is shown as it was received.
    return "￥" + Utils::handleMoneyString(price).value_or(price) + "起";
}

std::string kindText(std::string_view trainNo) {
    if (trainNo.starts_with("G")) return "(高铁)";
    if (trainNo.starts_with("D")) return "(动车)";
    return "";
}

bool hasBookableSeat(const fnd::Value& seats) {
    if (const fnd::Array* list = seats.array()) {
        for (const fnd::Value& seat : *list) {
            if (seat["RESERVE"].stringValue() == "1") return true;
        }
    }
    return false;
}

SeatMarker markerOf(std::string_view name) {
    const auto has = [&](const char* mark) { return name.find(mark) != std::string_view::npos; };
    // The order decides for names with several marks: "一等卧" holds both 一 and 卧 and gives First,
    // because 一 is tested earlier.
    if (has("特") || has("商")) return SeatMarker::Business;
    if (has("一")) return SeatMarker::First;
    if (has("二")) return SeatMarker::Second;
    if (has("卧")) return SeatMarker::Sleeper;
    return SeatMarker::None;
}

fnd::Array searchStations(const fnd::Value& table, const std::string& term) {
    fnd::Array found;
    const std::string lowerTerm = fnd::text::lowercase(term);
    // Keys outside A to Z, such as kHotSection, are not read, so a station that is also listed
    // there is not found twice.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const fnd::Array* list = table[std::string(1, letter)].array();
        if (!list) continue;
        for (const fnd::Value& record : *list) {
            if (!record.isDictionary()) continue;
            const std::string code = fnd::text::lowercase(record["FULLCODE"].stringValue());
            const std::string name = record["STATIONNAME"].stringValue();
            // An empty term matches nothing.
            if (term.empty()) continue;
            if (code.starts_with(lowerTerm) || name.starts_with(term)) found.push_back(record);
        }
    }
    return found;
}

std::string sectionTitle(const std::string& key) {
    // size() counts bytes, so "a" becomes "A" while a Chinese key, several bytes long even for one
    // character, is left alone.
    if (key.size() == 1) return fnd::text::uppercase(key);
    return key;
}

fnd::Array routeHistory() {
    const fnd::Value stored = fnd::UserDefaults::standard().objectForKey(kHistoryKey);
    if (const fnd::Array* list = stored.array()) return *list;
    return {};
}

bool addRoute(const std::string& outCity, const std::string& arrCity) {
    fnd::Array routes = routeHistory();
    for (const fnd::Value& route : routes) {
        // Both cities must match in their places, so the return trip of a stored route is a route
        // of its own.
        if (route[kOutCityKey].stringValue() == outCity && route[kArrCityKey].stringValue() == arrCity) return false;
    }
    routes.push_back(fnd::Value{{kOutCityKey, outCity}, {kArrCityKey, arrCity}});
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(std::move(routes)), kHistoryKey);
    defaults.synchronize();
    return true;
}

fnd::Dictionary requestFields(std::initializer_list<std::pair<const char*, std::optional<std::string>>> fields) {
    fnd::Dictionary out;
    for (const auto& [key, value] : fields) {
        // Stops rather than skips: the fields after a missing value are dropped too. Without a
        // mobile number, trainNumberRequest yields just "application".
        if (!value) break;
        out.set(key, *value);
    }
    return out;
}

std::optional<std::string> textOrNothing(const fnd::Value& value) {
    // Only a missing value ends a request; an empty text, like trainNo below, is sent as a field.
    if (value.isNilOrNull()) return std::nullopt;
    return value.stringValue();
}

fnd::Dictionary trainNumberRequest(const TrainSearchInfo& info, const std::string& page, fnd::Date now) {
    return requestFields({{"application", std::string(kTrainNumberInfo)},
                          {"mobileNo", textOrNothing(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"))},
                          {"outCity", info.outCity},
                          {"arrCity", info.arrCity},
                          {"outDate", info.outDateStr},
                          {"trainType", info.trainType},
                          {"timeQuantum", timeQuantum(info, now)},
                          {"page", page},
                          {"trainNo", std::string()},
                          {"obj_loading", std::string(kLoadingText)}});
}

}  // namespace train
