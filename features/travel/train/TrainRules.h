#pragma once
// The rules of the train screens that are not views: time spans and the lead time, the day texts, the
// insurance cost of a reply, a train row's texts, the station search and the route history store.
#include <compare>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "features/travel/train/TrainSearchInfo.h"
#include "platform/foundation/Value.h"

namespace train {

inline constexpr const char* kTrainNumberInfo = "GetTrainNumberInfo";
inline constexpr const char* kStationHouseList = "GetStationHouseList";
inline constexpr const char* kLoadingText = "查询中,请稍等";
inline constexpr const char* kEmptyResult = "查询结果为空!";
inline constexpr const char* kWholeDay = "00:00-24:00";
inline constexpr const char* kHotSection = "热门";
inline constexpr const char* kHistoryKey = "TRAIN_HISTORY_KEY";
inline constexpr const char* kOutCityKey = "OUT_CITY_KEY";
inline constexpr const char* kArrCityKey = "ARRAY_CITY_KEY";
inline constexpr double kDaySeconds = 86400;
inline constexpr double kLeadSeconds = 10800;       // trains leave at the earliest three hours from now
inline constexpr double kBookableSeconds = 1555200;  // tickets are sold 18 days ahead

// A clock time of a span; "24:00" is the end of the day.
struct ClockTime {
    int hour = 0;
    int minute = 0;
    auto operator<=>(const ClockTime&) const = default;
};
// The hour and minute of the date in the device's time zone.
ClockTime clockTimeOf(fnd::Date date);
// "H:M" without leading zeros (9:5).
std::string leadText(ClockTime time);
// "HH:MM" (also "H:M"); nothing for anything else.
std::optional<ClockTime> parseClockTime(std::string_view text);

// The span asked for today after the user chose `span` at `now`: the chosen span when the lead time lies
// before its start or after its end, the lead time to its end when it lies inside, nothing ("") when it
// falls on the start or the end.
std::string outTimeForChoice(const std::string& span, fnd::Date now);
// The span of a search made without one: from the lead time to the end of the day.
std::string computedOutTime(fnd::Date now);
// yyyy-MM-dd of the date in the device's time zone.
std::string dayText(fnd::Date date);
// "yyyy-MM-dd    星期X", as the form's date field shows a day.
std::string dateFieldText(fnd::Date date);
// The span a request sends: the record's today-span when its day is today, its other-days span otherwise.
std::string timeQuantum(const TrainSearchInfo& info, fnd::Date now);

// The cost of the first service item whose "INSURE", read as a number, is `insure`: its "INSURE_COST" ("" when
// it has none); nothing when no item qualifies.
std::optional<std::string> insureCost(const fnd::Value& services, double insure);

// A train row's texts: "￥<lowest price>起" (the first of equal prices; "" price without seats), the kind
// after the number ("(高铁)" for G, "(动车)" for D, else nothing), whether any seat can be booked, and the
// marker a bookable seat's class name lights.
std::string minPriceText(const fnd::Value& seats);
std::string kindText(std::string_view trainNo);
bool hasBookableSeat(const fnd::Value& seats);
enum class SeatMarker { None, Business, First, Second, Sleeper };
SeatMarker markerOf(std::string_view seatName);

// The records of the table's A to Z lists (upper-case keys only, in order) whose code begins with the term in
// any case or whose name begins with it exactly.
fnd::Array searchStations(const fnd::Value& table, const std::string& term);
// The shown section of a table key: a one-character key upper-cased, any other key itself.
std::string sectionTitle(const std::string& key);

// The route history, oldest first, and the adding rule: a pair already stored changes nothing.
fnd::Array routeHistory();
bool addRoute(const std::string& outCity, const std::string& arrCity);

// A request's fields in order, ending at the first missing value.
fnd::Dictionary requestFields(std::initializer_list<std::pair<const char*, std::optional<std::string>>> fields);
// A value's text; nothing for a missing value (where a request is cut).
std::optional<std::string> textOrNothing(const fnd::Value& value);
// "GetTrainNumberInfo" for the search at the page ("" from the form), its day span as at `now`.
fnd::Dictionary trainNumberRequest(const TrainSearchInfo& info, const std::string& page, fnd::Date now);

}  // namespace train
