// The plane road's rules without screens: the airport search, the airline names, the order information a
// cabin hands on, the joined order texts, the passenger list, the order amount, the history's range check
// and the reader of an order's detail; and the two bundle tables they read.
#include <gtest/gtest.h>

#include <set>

#include "features/travel/PlaneViewController/PlaneRules.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"

namespace {

// Feeds the functions of the plane namespace with small JSON literals and compares plain values,
// with no screen and no server. Most tests loop over a table of cases, and the trace or the
// streamed value names the case that failed. One test reads the shipped airport and airline tables
// and checks the properties the lookups rely on; the others bring their own data, or flight
// numbers whose result holds whatever airline names are shipped. The JSON reader's result is
// dereferenced unchecked, so each literal has to be valid JSON.
fnd::Value json(const std::string& text) { return *fnd::Json::read(text); }

// Keeps the order of the result, so that one comparison checks both which airports were found and
// how they were sorted.
std::vector<std::string> codes(const fnd::Array& airports) {
    std::vector<std::string> out;
    for (const auto& airport : airports) out.push_back(airport["APCODE"].stringValue());
    return out;
}

// The rows are not in Latin order, so a search that left out the sorting would fail. Several rows
// exist for one rule: a code that matches where the name does not, an accent, a quote, a
// backslash, a Latin word in APNAME. The array is copied out of the temporary value into a static,
// which keeps the returned reference valid.
const fnd::Array& airportTable() {
    static const fnd::Array table = *json(R"([
        {"APNAME":"佩洛机场","APENAME":"Pelluo","APCODE":"PLU"},
        {"APNAME":"云栖机场","APENAME":"Yunqi","APCODE":"YQX"},
        {"APNAME":"溪和机场","APENAME":"Xihe","APCODE":"PEQ"},
        {"APNAME":"鄂溪机场","APENAME":"Éxi","APCODE":"EXI"},
        {"APNAME":"岚澳机场","APENAME":"Lan'ao","APCODE":"LAO"},
        {"APNAME":"朋诺机场","APENAME":"Pennuo","APCODE":"PNO"},
        {"APNAME":"反斜机场","APENAME":"Back\\slash","APCODE":"BKS"},
        {"APNAME":"Peak 机场","APENAME":"Alpine","APCODE":"ALP"}
    ])").array();
    return table;
}

// A key counts only from its start: "'" and a lone backslash find nothing although Lan'ao and
// Back\slash contain them, and "e" finds EXI but not Pelluo.
TEST(PlaneRules, AnAirportIsFoundByTheStartOfItsLatinNameCodeOrNameOnceAndInLatinOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> found;
    };
    // "p?n" fits Pennuo (p, e, n) but not Pelluo, whose third letter is l. "p*o" fits PNO both by
    // its name and by its code, and still lists it once. The doubled backslash of "back\\" is one
    // character here, as it is in the JSON above.
    const Case kCases[] = {
        {"", {"ALP", "BKS", "LAO", "PLU", "PNO", "PEQ", "YQX", "EXI"}},  // all, by APENAME ("É" sorts last)
        {"pe", {"ALP", "PLU", "PNO", "PEQ"}},  // APENAME Pe…, APCODE PEQ, APNAME "Peak": each key, one order
        {"PE", {"ALP", "PLU", "PNO", "PEQ"}},
        {"p", {"ALP", "PLU", "PNO", "PEQ"}},
        {"e", {"EXI"}},                        // diacritics do not count
        {"ÉX", {"EXI"}},
        {"p?n", {"PNO"}},                      // "?" one character
        {"p*o", {"PLU", "PNO"}},               // "*" any run: Pelluo, Pennuo
        {"lan'", {"LAO"}},                     // a quote is itself
        {"back\\", {"BKS"}},                   // so is a backslash
        {"'", {}},
        {"\\", {}},
        {"佩", {"PLU"}},
        {"Pelluo ", {}},                       // a space is itself too
        {"zz", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(codes(plane::searchAirports(airportTable(), c.text)), c.found);
    }
}

// A flight number is matched by the airline code it begins with. If one code began another, a
// number could match both, and the name shown would depend on which was tried first.
TEST(PlaneRules, TheBundleTablesReadAndNoAirlineCodeBeginsAnother) {
    const fnd::Array airports = plane::loadAirports();
    ASSERT_GE(airports.size(), 8u);
    std::set<std::string> seen;
    for (const auto& airport : airports) {
        EXPECT_EQ(airport["APCODE"].stringValue().size(), 3u) << airport.description();
        EXPECT_FALSE(airport["APNAME"].stringValue().empty());
        // insert reports false in second when the code is already in the set, so a duplicate
        // airport code fails here.
        EXPECT_TRUE(seen.insert(airport["APCODE"].stringValue()).second) << airport.description();
    }
    const auto bytes = fnd::Bundle::dataForResource("Air2Code", "plist");
    // An assertion rather than an expectation, since the bytes are dereferenced on the next lines.
    ASSERT_TRUE(bytes);
    const fnd::Value airlines = fnd::PropertyList::read(*bytes);
    ASSERT_TRUE(airlines.isDictionary());
    for (const auto& [code, name] : *airlines.dictionary()) {
        // The number is built from the code itself, so a new entry in the table is covered without
        // a change here.
        EXPECT_EQ(plane::airName(code + "123"), name.stringValue() + code + "123");
        // The two loops visit each pair of codes in both directions, so testing one side for the
        // prefix is enough.
        for (const auto& [other, unused] : *airlines.dictionary()) {
            if (other != code) { EXPECT_FALSE(other.starts_with(code)) << code << " begins " << other; }
        }
    }
}

TEST(PlaneRules, TheAirlineNameGoesBeforeTheWholeFlightNumberWhenACodeBeginsIt) {
    const fnd::Value airlines = json(R"({"CA":"甲航空","QY":"青云航空"})");
    // The flight number stays whole behind the name, even when it is nothing but the code. "C" is
    // shorter than the code CA and does not match it.
    const std::pair<const char*, const char*> kCases[] = {
        {"CA1234", "甲航空CA1234"}, {"QY88", "青云航空QY88"}, {"CA", "甲航空CA"},
        {"ca1234", "ca1234"},  // case counts
        {"XC1234", "XC1234"}, {"C", "C"}, {"", ""},
    };
    for (const auto& [flight, shown] : kCases) EXPECT_EQ(plane::airName(airlines, flight), shown) << flight;
    EXPECT_EQ(plane::airName(fnd::Value(), "CA1234"), "CA1234");  // no table
}

TEST(PlaneRules, TheOrderInformationLetsEachLaterStepOverwriteTheOnesBefore) {
    // startCode and date are given here to show that they are not handed on: the result takes its
    // codes and its day from DEP, ARR and DATE of the query.
    const fnd::Value search = json(R"({"startCity":"云栖机场","endCity":"岚湾机场","startCode":"YQX","date":"2026-12-20"})");
    const fnd::Value flight = json(R"({"FLIGHT":"QY1001","GO_TIME":"07:00","TO_TIME":"09:10","IS_JT":"0","JJ":"50",)"
                                   R"("RY":"120","PTYPE":"YX-320","EXTRA":"not copied","DATA":[]})");
    const fnd::Value cabin = json(R"({"SEAT":"经济舱","PRICE_SALE":"560","JJ":"40","DATE":"cabin","startCity":"cabin"})");
    // INSURE is the list of offers on the outside and a price inside each offer. Only the first
    // offer counts, so the TEXT "second" must not appear.
    const fnd::Value query = json(R"({"DATE":"2026-12-20","DEP":"YQX","ARR":"LWN","PAGE":"0",)"
                                  R"("OTHER":{"INSURE":[{"TEXT":"意外险","INSURE":"20","INSURE_COST":"8","SEAT":"insure"},{"TEXT":"second"}]}})");
    // The layers go on in the order of the arguments, with the first insurance offer last. DATE is
    // first "cabin" and then 2026-12-20 from the query; SEAT is first 经济舱 and then "insure"; JJ is
    // 50 from the flight and then 40 from the cabin.
    const fnd::Value info(plane::orderInfo(search, flight, cabin, query));
    const std::pair<const char*, const char*> kExpected[] = {
        {"startCity", "cabin"},  // the cabin's own key wins over the search
        {"endCity", "岚湾机场"}, {"FLIGHT", "QY1001"}, {"JJ", "40"},  // the cabin over the flight
        {"RY", "120"},          {"DATE", "2026-12-20"},               // the query over the cabin
        {"SEAT", "insure"},      // the insurance over all
        {"TEXT", "意外险"},      {"INSURE_COST", "8"},  {"DEP", "YQX"}};
    for (const auto& [key, value] : kExpected) EXPECT_EQ(info[key].stringValue(), value) << key;
    for (const char* absent : {"EXTRA", "DATA", "PAGE", "startCode", "date"}) EXPECT_TRUE(info[absent].isNil()) << absent;

    // No insurance offered, no cabin keys: nothing breaks, the keys are just not there.
    const fnd::Value bare(plane::orderInfo(search, fnd::Value(), fnd::Value(), json(R"({"OTHER":{"INSURE":[]}})")));
    // The same search gave "cabin" above; with no cabin to overwrite it, its own value stays.
    EXPECT_EQ(bare["startCity"].stringValue(), "云栖机场");
    EXPECT_TRUE(bare["TEXT"].isNil());
}

TEST(PlaneRules, TheOrderTextsJoinTheirFieldsAndAMissingValueIsEmpty) {
    const fnd::Value info = json(R"({"FLIGHT":"QY1001","PTYPE":"YX-320","DATE":"2026-12-20","DEP":"YQX","ARR":"LWN",)"
                                 R"("startCity":"云栖机场","endCity":"岚湾机场","GO_TIME":"07:00","TO_TIME":"09:10",)"
                                 R"("SEAT":"经济舱","ZK":"75","PRICE_STAND":"800","PRICE_SALE":"560","PRICE_COST":"548",)"
                                 R"("RY":"120","JJ":"50","TEXT":"意外险","INSURE":"20","INSURE_COST":"8"})");
    EXPECT_EQ(plane::flightInfoText(info), "QY1001|YX-320|2026-12-20|YQX|LWN|云栖机场|岚湾机场|07:00|09:10");
    EXPECT_EQ(plane::seatInfoText(info), "经济舱|75|800");
    const fnd::Array two = {json(R"({"CNAME":"林晓雯","PIDTYPE":"二代身份证","PID":"110105199003071228"})"),
                            json(R"({"CNAME":"郑建国","PIDTYPE":"护照","PID":"E1234567"})")};
    // The fuel fee RY (120) stands before JJ (50), the reverse of the JSON above. The insurance is
    // one field of three parts joined by "-", and "^" stands between passengers but not after the
    // last. The standard price of 800 appears in the seat text only.
    EXPECT_EQ(plane::passengersText(two, info),
              "adu|林晓雯|二代身份证|110105199003071228||560|548|120|50|意外险-20-8|0|0|0|0^"
              "adu|郑建国|护照|E1234567||560|548|120|50|意外险-20-8|0|0|0|0");
    EXPECT_EQ(plane::contactText("林晓雯", "13911112222"), "林晓雯|13911112222");

    // Without insurance and with a number where a text is expected.
    const fnd::Value sparse = json(R"({"FLIGHT":"QY1001","PRICE_SALE":560})");
    // Nine fields always give eight bars, so a missing value leaves its place empty and the later
    // fields keep their positions.
    EXPECT_EQ(plane::flightInfoText(sparse), "QY1001||||||||");
    EXPECT_EQ(plane::seatInfoText(sparse), "||");
    // The numeric 560 is written like a text. With no insurance the two dashes of its field
    // remain.
    EXPECT_EQ(plane::passengerText(json(R"({"CNAME":"林晓雯"})"), sparse), "adu|林晓雯||||560||||--|0|0|0|0");
    EXPECT_EQ(plane::passengersText({}, sparse), "");
}

TEST(PlaneRules, FourDifferentRecordsAtMostAndTheSameRecordOnce) {
    // The phone can be varied while the CID stays the same, which shows that whole records are
    // compared and not their CID.
    const auto person = [](const char* cid, const char* phone = "13900000000") {
        return fnd::Value{{"CID", cid}, {"CNAME", "乘客"}, {"MOBILENO", phone}};
    };
    struct Step {
        fnd::Value record;
        plane::Added outcome;
        size_t count;
    };
    fnd::Array list;
    // The steps share one list and build on each other, so their order matters; count is the size
    // after the step. A refused or repeated record leaves the size as it was.
    const Step kSteps[] = {
        {person("1"), plane::Added::Added, 1},
        {person("1"), plane::Added::AlreadyThere, 1},
        {person("1", "13911112222"), plane::Added::Added, 2},  // a changed record is another record
        {person("2"), plane::Added::Added, 3},
        {person("3"), plane::Added::Added, 4},
        {person("4"), plane::Added::Full, 4},
        {person("3"), plane::Added::AlreadyThere, 4},          // already there wins over full
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.record.description());
        EXPECT_EQ(plane::addPassenger(list, step.record), step.outcome);
        EXPECT_EQ(list.size(), step.count);
    }
    // With one record removed there is room again: person 4, refused as Full above, is now added,
    // and at the end.
    list.erase(list.begin());
    EXPECT_EQ(plane::addPassenger(list, person("4")), plane::Added::Added);
    EXPECT_EQ(list.back(), person("4"));
}

TEST(PlaneRules, TheAmountIsTheServersYuanExactly) {
    // The result is in fen, so "5.5" is 550. A third decimal is refused instead of rounded:
    // "0.125" would be 12.5 fen. Text after the number, a minus sign and a value beyond the range
    // of a double give no amount either, which is distinct from an amount of zero.
    const std::pair<const char*, std::optional<Money::Fen>> kCases[] = {
        {"5.5", 550},           {"5.50", 550},          {"1230", 123000},       {"0.01", 1},
        {"0.125", std::nullopt}, {"1.005", std::nullopt}, {"5.556", std::nullopt}, {"", std::nullopt},
        {"abc", std::nullopt},  {"12abc", std::nullopt}, {"-5", std::nullopt},   {"1e400", std::nullopt}};
    for (const auto& [amount, fen] : kCases) EXPECT_EQ(plane::amountFen(amount), fen) << amount;
}

TEST(PlaneRules, TheRangeNeedsTwoWholeDays) {
    struct Case {
        const char* start;
        const char* end;
        std::optional<std::string> refusal;
    };
    // The start is judged before the end, so two empty texts give the start's message. "2026-12-1"
    // is one character shorter than a padded day and is refused.
    const Case kCases[] = {{"2026-12-13", "2026-12-13", std::nullopt},
                           {"2026-12-1", "2026-12-13", plane::kNoStartDate},
                           {"", "", plane::kNoStartDate},
                           {"2026-12-13", "2026-1-1", plane::kNoEndDate},
                           {"二〇二六年十二月十三日", "2026-12-13", std::nullopt}};  // ten characters, not bytes
    for (const Case& c : kCases) EXPECT_EQ(plane::rangeRefusal(c.start, c.end), c.refusal) << c.start << " " << c.end;
}

TEST(PlaneRules, TheDetailReadsTheFirstEntriesAndLeavesAMissingPartEmpty) {
    // The two passengers differ in price, seat and fees, so the expectations show that these come
    // from the first one while both are kept in the list.
    const fnd::Value full = json(R"({"ORDER_COMMON":[{"PAY_TIME":"2026-12-13 10:00:00"}],
        "ORDER_BUSINESS":[{"FLIGHT":"NOAIRLINE9","DEP":"云栖","ARR":"岚湾","GO_TIME":"07:00","TO_TIME":"09:10",
          "GO_DATE":"2026-12-20","PASSENGER_DATA":[
            {"TRUENAME":"林晓雯","CARD_NO":"110105199003071228","PRICE_SALE":"560","SEAT":"经济舱","JJ":"50","RY":"120"},
            {"TRUENAME":"郑建国","CARD_NO":"E1234567","PRICE_SALE":"999","SEAT":"公务舱","JJ":"0","RY":"0"}]}]})");
    const plane::OrderDetail detail = plane::orderDetail(full);
    EXPECT_EQ(detail.payDate, "支付时间：2026-12-13 10:00:00");
    EXPECT_EQ(detail.airName, "NOAIRLINE9");
    EXPECT_EQ(detail.startCity + detail.endCity + detail.startTime + detail.endTime + detail.date,
              "云栖岚湾07:0009:102026-12-20");
    EXPECT_EQ(detail.price, "票价：560元");
    EXPECT_EQ(detail.seat, "仓位：经济舱");
    EXPECT_EQ(detail.jijian, "机建费：50元");
    EXPECT_EQ(detail.ranyou, "燃油费：120元");
    EXPECT_EQ(detail.passengers.size(), 2u);

    // A missing key, an empty list, a text where a list belongs and passengers that are not
    // dictionaries must all read as absent.
    const std::pair<const char*, const char*> kPartial[] = {
        {"{}", ""},
        {R"({"ORDER_COMMON":[],"ORDER_BUSINESS":"x"})", ""},
        {R"({"ORDER_BUSINESS":[{"FLIGHT":"QY1","PASSENGER_DATA":[]}]})", "QY1"},
        {R"({"ORDER_BUSINESS":[{"PASSENGER_DATA":[7,"x"]}]})", ""},
    };
    for (const auto& [reply, flight] : kPartial) {
        SCOPED_TRACE(reply);
        const plane::OrderDetail partial = plane::orderDetail(json(reply));
        // The whole text is empty here, the label 支付时间 included.
        EXPECT_EQ(partial.payDate, "");
        // Only the end is compared, because the shipped airline table may put a name before QY1.
        EXPECT_TRUE(partial.airName.ends_with(flight));
        // The four texts joined are empty only if each one is.
        EXPECT_EQ(partial.price + partial.seat + partial.jijian + partial.ranyou, "");
        EXPECT_TRUE(partial.passengers.empty());
    }
    EXPECT_EQ(plane::orderDetail(fnd::Value()).passengers.size(), 0u);
}

}  // namespace
