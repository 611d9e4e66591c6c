/*
 * Turns form values, bundled tables and server replies into the records and texts the plane
 * screens use, without touching a view. For an order, orderInfo merges the search, flight, cabin
 * and query into one flat dictionary, and the text builders then pick keys from it and join them
 * with "|" inside a record and "^" between passengers. In the other direction, orderDetail turns a
 * reply into labels. Nearly all of this reads values through textOf, so a missing one becomes
 * empty text; the only state kept between calls is the airline table.
 */
#include "features/travel/PlaneViewController/PlaneRules.h"

#include <algorithm>
#include <mutex>

#include "common/FieldJoin.h"
#include "common/PrefixSearch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"

namespace plane {

road::ReplyCheck listCheck(const char* application) {
    return road::ReplyCheck(application).status({"resultBean", "RESULT"}, "0", {"resultBean", "MSG"});
}

BaseListViewController::PageReader listPages() {
    return {.paging = BaseListViewController::PageReader::Paging::PageAndTotal,
            .record = {"resultBean"},
            .rows = {"resultBean", "DATA"},
            .keepRest = true};
}

// Callers can concatenate the result without testing for a missing key, but can't tell a missing
// value from an empty text.
std::string textOf(const fnd::Value& value) {
    if (value.isText()) return value.stringValue();
    if (value.isNumber()) return value.description();
    return {};
}

std::string textOf(const fnd::Value& record, const char* key) { return textOf(record[key]); }

fnd::Array loadAirports() {
    const auto bytes = fnd::Bundle::dataForResource("detailAirports", "");
    if (!bytes) return {};
    const fnd::Value table = fnd::PropertyList::read(*bytes);
    const fnd::Array* airports = table.array();
    // Returned as a copy, because the array belongs to the local table.
    return airports ? *airports : fnd::Array();
}

fnd::Array searchAirports(const fnd::Array& airports, std::string_view text) {
    fnd::Array shown;
    if (text.empty()) {
        shown = airports;
    } else {
        // One pass per key, with a flag for each airport, so a row matched by an earlier key isn't
        // added again. For "SH", an airport with APENAME "SHANGHAI" and APCODE "SHA" is taken in
        // the first pass and skipped in the second.
        std::vector<bool> taken(airports.size(), false);
        for (const char* key : {"APENAME", "APCODE", "APNAME"}) {
            for (size_t i = 0; i < airports.size(); ++i) {
                const fnd::Value& value = airports[i][key];
                if (taken[i] || !value.isText()) continue;
                if (!PrefixSearch::beginsWithPattern(value.stringValue(), text)) continue;
                taken[i] = true;
                shown.push_back(airports[i]);
            }
        }
    }
    // Stable, so airports with equal APENAME keep the order they were collected in. A row without
    // APENAME compares as "" and comes first.
    std::stable_sort(shown.begin(), shown.end(), [](const fnd::Value& a, const fnd::Value& b) {
        return textOf(a, "APENAME") < textOf(b, "APENAME");
    });
    return shown;
}

std::string airName(const fnd::Value& airlines, const std::string& flight) {
    if (const fnd::Dictionary* table = airlines.dictionary()) {
        for (const auto& [code, name] : *table) {
            // An empty code is skipped because every flight number begins with it. With "CA"
            // mapped to "Air China", "CA1234" gives "Air ChinaCA1234". If two codes fit, the
            // table's iteration order decides.
            if (!code.empty() && fnd::text::hasPrefix(flight, code)) return textOf(name) + flight;
        }
    }
    return flight;
}

std::string airName(const std::string& flight) {
    static std::once_flag once;
    static fnd::Value airlines;
    // Concurrent first calls wait for one load, and the table is only read afterwards. A missing
    // or unusable file isn't tried again: the table stays empty and each flight number comes back
    // bare.
    std::call_once(once, [] {
        if (const auto bytes = fnd::Bundle::dataForResource("Air2Code", "plist")) {
            fnd::Value table = fnd::PropertyList::read(*bytes);
            if (table.isDictionary()) airlines = std::move(table);
        }
    });
    return airName(airlines, flight);
}

fnd::Dictionary orderInfo(const fnd::Value& searchArgs, const fnd::Value& flight, const fnd::Value& cabin,
                          const fnd::Value& query) {
    fnd::Dictionary info;
    const auto copy = [&info](const fnd::Value& from, std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            // A null is skipped, so it can't wipe out a value an earlier step has set.
            if (const fnd::Value& value = from[key]; !value.isNilOrNull()) info.set(key, value);
        }
    };
    const auto copyAll = [&info](const fnd::Value& from) {
        if (const fnd::Dictionary* record = from.dictionary()) {
            for (const auto& [key, value] : *record) info.set(key, value);
        }
    };
    // The order of these steps decides which value wins. If the flight has JJ 50 and the cabin has
    // its own JJ 60, the order carries 60.
    copy(searchArgs, {"startCity", "endCity"});
    copy(flight, {"FLIGHT", "GO_TIME", "TO_TIME", "IS_JT", "JJ", "RY", "PTYPE"});
    copyAll(cabin);
    copy(query, {"DATE", "ARR", "DEP"});
    copyAll(query["OTHER"]["INSURE"][0]);
    return info;
}

namespace {

// The record's values joined by "|"; they are the server's, so a "|" (or the "^" between passengers)
// inside one goes encoded.
std::string joined(const fnd::Value& info, std::initializer_list<const char*> keys) {
    std::vector<FieldJoin::Value> values;
    // A missing key still takes its place, so later fields don't shift: SEAT "Y", no ZK and
    // PRICE_STAND "1200" give "Y||1200".
    for (const char* key : keys) values.push_back(FieldJoin::received(textOf(info, key)));
    return *FieldJoin::join("|", values, "^").text;
}

}  // namespace

std::string flightInfoText(const fnd::Value& info) {
    return joined(info, {"FLIGHT", "PTYPE", "DATE", "DEP", "ARR", "startCity", "endCity", "GO_TIME", "TO_TIME"});
}

std::string seatInfoText(const fnd::Value& info) { return joined(info, {"SEAT", "ZK", "PRICE_STAND"}); }

std::string passengerText(const train::LinkManRecord& passenger, const fnd::Value& info) {
    const std::string insurance =
        textOf(info, "TEXT") + "-" + textOf(info, "INSURE") + "-" + textOf(info, "INSURE_COST");
    // The empty field after PID and the closing zeros are fixed parts of the record. For "LI",
    // "1", "123", prices 800 and 780, RY 30, JJ 50 and insurance "A-1-20", the result is
    // "adu|LI|1|123||800|780|30|50|A-1-20|0|0|0|0". Only the values are encoded, never the
    // finished record, or its own separators would be lost.
    return "adu|" + joined(passenger, {"CNAME", "PIDTYPE", "PID"}) + "||" +
           joined(info, {"PRICE_SALE", "PRICE_COST", "RY", "JJ"}) + "|" + FieldJoin::encode(insurance, "|^") + "|0|0|0|0";
}

std::string passengersText(const fnd::Array& passengers, const fnd::Value& info) {
    std::string text;
    for (size_t i = 0; i < passengers.size(); ++i) {
        if (i > 0) text += "^";
        text += passengerText(passengers[i], info);
    }
    return text;
}

std::string contactText(const std::string& name, const std::string& phone) {
    return *FieldJoin::join("|", {FieldJoin::received(name), FieldJoin::received(phone)}).text;
}

Added addPassenger(fnd::Array& passengers, const train::LinkManRecord& record) {
    // Tested before the limit, so choosing someone again from a full list reports AlreadyThere,
    // not Full.
    if (std::find(passengers.begin(), passengers.end(), record) != passengers.end()) return Added::AlreadyThere;
    if (passengers.size() >= size_t(kMaxPassengers)) return Added::Full;
    passengers.push_back(record);
    return Added::Added;
}

std::optional<Money::Fen> amountFen(const std::string& amount) { return Money::exactFen(amount); }

std::optional<std::string> rangeRefusal(const std::string& startDate, const std::string& endDate) {
    // Only the length is checked, not whether the text is a real day or the range is in order; the
    // form's picker limits see to the order.
    if (fnd::text::utf16Length(startDate) < 10) return std::string(kNoStartDate);
    if (fnd::text::utf16Length(endDate) < 10) return std::string(kNoEndDate);
    return std::nullopt;
}

std::optional<fnd::Date> dayOf(const std::string& text) {
    return fnd::DateFormatter("yyyy-MM-dd", {}, "zh_Hans_CN").parse(text);
}

OrderDetail orderDetail(const fnd::Value& resultBean) {
    OrderDetail detail;
    const fnd::Value& common = resultBean["ORDER_COMMON"][0];
    const fnd::Value& business = resultBean["ORDER_BUSINESS"][0];
    const fnd::Value& first = business["PASSENGER_DATA"][0];
    if (common.isDictionary()) detail.payDate = "支付时间：" + textOf(common, "PAY_TIME");
    if (business.isDictionary()) {
        // A missing FLIGHT gives an empty label, since no code is a prefix of "".
        detail.airName = airName(textOf(business, "FLIGHT"));
        detail.startCity = textOf(business, "DEP");
        detail.endCity = textOf(business, "ARR");
        detail.startTime = textOf(business, "GO_TIME");
        detail.endTime = textOf(business, "TO_TIME");
        detail.date = textOf(business, "GO_DATE");
        if (const fnd::Array* passengers = business["PASSENGER_DATA"].array()) {
            for (const fnd::Value& passenger : *passengers) {
                // Entries that aren't dictionaries are dropped, so the first passenger kept here
                // need not be the one the fee labels read.
                if (passenger.isDictionary()) detail.passengers.push_back(passenger);
            }
        }
    }
    // Without this test a reply with no passenger would still show the captions and units, such as
    // "票价：元".
    if (first.isDictionary()) {
        detail.price = "票价：" + textOf(first, "PRICE_SALE") + "元";
        detail.seat = "仓位：" + textOf(first, "SEAT");
        detail.jijian = "机建费：" + textOf(first, "JJ") + "元";
        detail.ranyou = "燃油费：" + textOf(first, "RY") + "元";
    }
    return detail;
}

}  // namespace plane
