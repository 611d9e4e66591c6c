// The rules of the train screens as tables: spans and lead times, the span a request sends, the insurance
// cost of a reply, the row texts, the station search, the route history and the cut field lists.
#include "features/travel/train/TrainRules.h"

#include <gtest/gtest.h>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Reads the text as Shanghai wall-clock time, whatever zone the machine is in. The text must match
// the pattern exactly, because the parsed optional is dereferenced without a check.
fnd::Date at(const std::string& text) {
    return *fnd::DateFormatter::posix("yyyy-MM-dd HH:mm", "Asia/Shanghai").parse(text);
}

// Each expected span comes from now plus three hours: 09:05 gives 12:5, 07:00 gives 10:0. That
// clock time replaces the start of the chosen span only when it falls strictly inside it. Only the
// time of day is compared, so 22:30 gives 1:30 and still counts as inside 00:00-24:00.
TEST(TrainRules, TheSpanChosenAgainstTheLeadTime) {
    struct Case {
        const char* now;
        const char* span;
        const char* outTime;
    };
    const Case kCases[] = {
        {"2026-12-13 09:05", "00:00-24:00", "12:5-24:00"},   // inside: from the lead time, unpadded
        {"2026-12-13 22:30", "00:00-24:00", "1:30-24:00"},   // the lead time falls on the next day
        {"2026-12-13 07:00", "06:00-12:00", "10:0-12:00"},
        {"2026-12-13 10:00", "00:00-06:00", "00:00-06:00"},  // after the end: the span as chosen
        {"2026-12-13 02:00", "06:00-12:00", "06:00-12:00"},  // before the start: the span as chosen
        {"2026-12-13 09:00", "12:00-18:00", ""},             // on the start: none, the search computes one
        {"2026-12-13 15:00", "12:00-18:00", ""},             // on the end
        {"2026-12-13 19:30", "18:00-24:00", "22:30-24:00"},
        {"2026-12-13 21:00", "18:00-24:00", "18:00-24:00"},  // 0:0 is before the start, not the end (24:00)
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(train::outTimeForChoice(c.span, at(c.now)), c.outTime) << c.now << " " << c.span;
    }
    struct Computed {
        const char* now;
        const char* outTime;
    };
    // Without a chosen span the result runs from the lead time to 24:00 with no comparison. That
    // is why 21:00 gives 0:0-24:00 here, while the table above keeps 18:00-24:00 for the same
    // moment.
    for (const auto& c : {Computed{"2026-12-13 09:05", "12:5-24:00"}, Computed{"2026-12-13 22:30", "1:30-24:00"},
                          Computed{"2026-12-13 21:00", "0:0-24:00"}, Computed{"2026-12-13 11:59", "14:59-24:00"}}) {
        EXPECT_EQ(train::computedOutTime(at(c.now)), c.outTime) << c.now;
    }
}

// Today's span and the original one are told apart by calendar day, not by elapsed time:
// 2026-12-14 00:00 is less than 15 hours after now and still gets the original span, while 23:59
// on the day of now gets today's.
TEST(TrainRules, TheSpanSentIsTodaysOnlyOnTheDayOfNow) {
    TrainSearchInfo info;
    info.outTime = "12:5-24:00";
    info.outTimeOriginal = "00:00-24:00";
    struct Case {
        const char* day;
        const char* now;
        const char* sent;
    };
    const Case kCases[] = {
        {"2026-12-13 00:00", "2026-12-13 09:05", "12:5-24:00"},
        {"2026-12-13 23:59", "2026-12-13 09:05", "12:5-24:00"},
        {"2026-12-14 00:00", "2026-12-13 09:05", "00:00-24:00"},
        {"2026-12-12 09:05", "2026-12-13 09:05", "00:00-24:00"},
        {"2026-12-13 09:05", "2026-12-14 00:10", "00:00-24:00"},  // a form left open past midnight
    };
    for (const auto& c : kCases) {
        // Only the day changes from case to case; both spans stay set, so a different result can
        // come only from comparing the day with now.
        info.outDate = at(c.day);
        EXPECT_EQ(train::timeQuantum(info, at(c.now)), c.sent) << c.day << " at " << c.now;
    }
    EXPECT_EQ(train::dayText(at("2026-12-13 23:59")), "2026-12-13");
    // The field text is the day, four spaces and the weekday name. The time of day must not show
    // in it.
    EXPECT_EQ(train::dateFieldText(at("2026-12-13 10:00")), "2026-12-13    星期日");
}

TEST(TrainRules, TheInsuranceCostIsTheFirstItemOfTheAskedNumber) {
    struct Case {
        const char* services;  // JSON
        double insure;
        std::optional<std::string> cost;
    };
    // INSURE is compared as a number, so "10.00" and a bare 10 match 10 and "10.5" does not. The
    // cost comes back as text, 12 as "12". A matching item without INSURE_COST gives "", which
    // differs from nullopt, the answer when no item matches or the services are not an array.
    const Case kCases[] = {
        {R"([{"INSURE":"10","INSURE_COST":"8"},{"INSURE":"10","INSURE_COST":"9"}])", 10, "8"},
        {R"([{"INSURE":"10.00","INSURE_COST":"7"}])", 10, "7"},
        {R"([{"INSURE":"10.5","INSURE_COST":"7"}])", 10, std::nullopt},
        {R"([{"INSURE":10,"INSURE_COST":12}])", 10, "12"},
        {R"([{"INSURE":"10"}])", 10, ""},
        {R"([{"INSURE":"15","INSURE_COST":"20"},{"INSURE":"10","INSURE_COST":"10"}])", 10, "10"},
        {R"([{"INSURE":"15","INSURE_COST":"20"},{"INSURE":"10","INSURE_COST":"10"}])", 15, "20"},
        {R"([{"INSURE":"","INSURE_COST":"1"},{"COST":"1"},"10",7])", 10, std::nullopt},
        {R"([])", 10, std::nullopt},
        {R"({"INSURE":"10","INSURE_COST":"1"})", 10, std::nullopt},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(train::insureCost(*fnd::Json::read(c.services), c.insure), c.cost) << c.services;
    }
    EXPECT_EQ(train::insureCost(fnd::Value(), 10), std::nullopt);
}

TEST(TrainRules, RowTextsAndMarkers) {
    struct Price {
        const char* seats;
        const char* text;
    };
    // Prices are compared as numbers: as text "120.50" would sort before "98" and win. The winner
    // is printed without trailing zeros, so "98.0" and "98" give the same row text whichever comes
    // first.
    const Price kPrices[] = {
        {R"([{"PRICE":"120.50"},{"PRICE":"98"},{"PRICE":"98.0"}])", "￥98起"},
        {R"([{"PRICE":"98.0"},{"PRICE":"98"}])", "￥98起"},
        {R"([{"PRICE":"120.50"}])", "￥120.5起"},
        {R"([{"PRICE":"553.00"},{"PRICE":"933.50"}])", "￥553起"},
        {R"([])", "￥起"},
        {R"(null)", "￥起"},
    };
    // If the read yields nothing, an empty value is passed on, so the null case tests a missing
    // seat list in either event.
    for (const auto& c : kPrices) EXPECT_EQ(train::minPriceText(fnd::Json::read(c.seats, true).value_or(fnd::Value())), c.text) << c.seats;
    EXPECT_EQ(train::kindText("G101"), "(高铁)");
    EXPECT_EQ(train::kindText("D2203"), "(动车)");
    EXPECT_EQ(train::kindText("K511"), "");
    EXPECT_EQ(train::kindText(""), "");
    struct Marker {
        const char* name;
        train::SeatMarker marker;
    };
    // "一等卧" names both a class and a berth; it must come out as First, so the class is decided
    // before the berth. "无座" and an empty name have no marker.
    for (const auto& c : {Marker{"商务座", train::SeatMarker::Business}, Marker{"特等座", train::SeatMarker::Business},
                          Marker{"一等座", train::SeatMarker::First}, Marker{"二等座", train::SeatMarker::Second},
                          Marker{"硬卧", train::SeatMarker::Sleeper}, Marker{"一等卧", train::SeatMarker::First},
                          Marker{"无座", train::SeatMarker::None}, Marker{"", train::SeatMarker::None}}) {
        EXPECT_EQ(train::markerOf(c.name), c.marker) << c.name;
    }
    // One seat with RESERVE 1 is enough, wherever it stands in the list. A RESERVE of 1.5 or a
    // seat without the field does not count, and neither does a missing list.
    EXPECT_TRUE(train::hasBookableSeat(*fnd::Json::read(R"([{"RESERVE":"0"},{"RESERVE":"1"}])")));
    EXPECT_FALSE(train::hasBookableSeat(*fnd::Json::read(R"([{"RESERVE":"0"},{"RESERVE":1.5},{}])")));
    EXPECT_FALSE(train::hasBookableSeat(fnd::Value()));
}

TEST(TrainRules, TheStationSearch) {
    // The table is built to catch wrong hits: "热门", "a" and "XY" each hold a code starting with BJ
    // that must not be found, and the bare string under "B" must be skipped without ending the
    // search.
    const fnd::Value table = *fnd::Json::read(R"({
        "热门": [{"STATIONNAME": "热站", "FULLCODE": "BJR"}, {"STATIONNAME": "北京", "FULLCODE": "BJ"}],
        "a":    [{"STATIONNAME": "小写", "FULLCODE": "BJA"}],
        "B":    [{"STATIONNAME": "北京", "FULLCODE": "BJ"}, {"STATIONNAME": "北京南", "FULLCODE": "Bj"},
                 {"STATIONNAME": "宝鸡", "FULLCODE": "bJ"}, {"STATIONNAME": "北碚", "FULLCODE": "bj"},
                 {"STATIONNAME": "包头", "FULLCODE": "BT"}, "not a record"],
        "Z":    [{"STATIONNAME": "中北京", "FULLCODE": "ZBJ"}, {"STATIONNAME": "bj站", "FULLCODE": "Q"}],
        "XY":   [{"STATIONNAME": "双字", "FULLCODE": "BJX"}]
    })");
    const auto names = [&](const std::string& term) {
        std::vector<std::string> out;
        for (const auto& record : train::searchStations(table, term)) out.push_back(record["STATIONNAME"].stringValue());
        return out;
    };
    using Names = std::vector<std::string>;
    // Codes in any case, names exactly, at the start only, letters in order, never "热门" or other keys.
    EXPECT_EQ(names("bj"), (Names{"北京", "北京南", "宝鸡", "北碚", "bj站"}));
    // "bj站" drops out here: its code is Q, so only its name can match, and names are compared with
    // their case kept.
    EXPECT_EQ(names("BJ"), (Names{"北京", "北京南", "宝鸡", "北碚"}));
    EXPECT_EQ(names("北京"), (Names{"北京", "北京南"}));
    EXPECT_EQ(names("京"), Names{});
    EXPECT_EQ(names("热"), Names{});
    EXPECT_EQ(names("小"), Names{});  // a lower-case key is not searched
    EXPECT_EQ(names(""), Names{});
    // ZBJ is found by its first letter, while the search for "bj" above passes over it because the
    // match must begin at the start of the code.
    EXPECT_EQ(names("z"), Names{"中北京"});
    EXPECT_TRUE(train::searchStations(fnd::Value(), "b").empty());
    // Only a single letter is raised to upper case; a longer key such as "xy" is its own title.
    EXPECT_EQ(train::sectionTitle("a"), "A");
    EXPECT_EQ(train::sectionTitle("热门"), "热门");
    EXPECT_EQ(train::sectionTitle("xy"), "xy");
}

TEST(TrainRules, TheRouteHistoryKeepsEachPairOnceInItsFirstPlace) {
    // The history lives in the standard user defaults, so this test needs TRAIN_HISTORY_KEY to be
    // empty at its start; a route already there would shift the indexes used below.
    EXPECT_TRUE(train::routeHistory().empty());
    EXPECT_TRUE(train::addRoute("北京", "上海"));
    EXPECT_TRUE(train::addRoute("上海", "北京"));  // the reverse is a route of its own
    EXPECT_FALSE(train::addRoute("北京", "上海"));
    EXPECT_TRUE(train::addRoute("北京", ""));
    EXPECT_TRUE(train::addRoute("广州", "上海"));
    const fnd::Array routes = train::routeHistory();
    // Five adds leave four routes, since the repeated pair is refused and does not move. The size
    // is asserted first because pair() indexes the array.
    ASSERT_EQ(routes.size(), 4u);
    const auto pair = [&](size_t i) {
        return routes[i]["OUT_CITY_KEY"].stringValue() + ">" + routes[i]["ARRAY_CITY_KEY"].stringValue();
    };
    EXPECT_EQ(pair(0), "北京>上海");
    EXPECT_EQ(pair(1), "上海>北京");
    EXPECT_EQ(pair(2), "北京>");
    EXPECT_EQ(pair(3), "广州>上海");
    EXPECT_EQ(fnd::UserDefaults::standard().objectForKey("TRAIN_HISTORY_KEY").count(), 4u);
}

// A missing value cuts off its own field and everything after it, so "page" is lost along with
// "mobileNo" although it has a value. An empty text is a value and cuts nothing, which keeps all
// three fields in the first list.
TEST(TrainRules, RequestFieldsEndAtTheFirstMissingValue) {
    const fnd::Dictionary all = train::requestFields({{"application", "A"}, {"mobileNo", "1"}, {"page", ""}});
    EXPECT_EQ(all.size(), 3u);
    const fnd::Dictionary cut = train::requestFields({{"application", "A"}, {"mobileNo", std::nullopt}, {"page", "1"}});
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut["application"].stringValue(), "A");
}

}  // namespace
