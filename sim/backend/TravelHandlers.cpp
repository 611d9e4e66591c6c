// The simulator's answers for the travel screens: the fixtures of fixtures/travel.json, the station table
// refresh, the invented trains of any two stations on any day, each user's passenger book and train orders,
// the invented flights of any two airports on any day, and each user's plane orders.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "sim/backend/BackendSimulatorImpl.h"
#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

// The version of the simulator's station table unless the setting names another; it differs from the
// bundle's so that the first opening of the station picker replaces the table.
constexpr const char* kStationVersion = "20261201";

fnd::Value readFixtures() { return fixtureJson(fixtureDirectory() + "/travel.json").value_or(fnd::Value()); }

std::string field(const BackendRequest& request, std::string_view key) { return request.field(key).value_or(""); }

// "GetStationHouseList": the table document as JSON text in "data".
BackendReply stationHouseList(const fnd::Value& fixtures) {
    const std::string version =
        fnd::Settings::current().text("backend.sim.stationHouseVersion").value_or(kStationVersion);
    const fnd::Value document{{"summary", fnd::Value{{"version", version}}},
                              {"resultBean", fixtures["stationHouse"]["resultBean"]}};
    BackendReply reply = BackendReply::success("GetStationHouseList");
    reply.rawJsonData(fnd::Json::write(document));
    return reply;
}

unsigned long long hashOf(const std::string& seed) {
    unsigned long long h = 1469598103934665603ull;
    for (char c : seed) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// Minutes of a clock time "H:M" or "HH:MM" ("24:00" is 1440); -1 when unreadable.
int minutesOf(const std::string& text) {
    const auto parts = fnd::text::split(text, ":");
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty() || parts[0].size() > 2 || parts[1].size() > 2) return -1;
    for (const auto& part : parts) {
        for (char c : part) {
            if (c < '0' || c > '9') return -1;
        }
    }
    return std::stoi(parts[0]) * 60 + std::stoi(parts[1]);
}

std::string clockText(int minutes) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
    return text;
}

std::string priceText(long long fen) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", fen / 100, fen % 100);
    return text;
}

fnd::Value seat(const char* name, long long fen, bool bookable) {
    return fnd::Value{{"NAME", name}, {"PRICE", priceText(fen)}, {"RESERVE", bookable ? "1" : "0"}, {"SEAT_NUM", bookable ? "20" : "0"}};
}

// The trains between the two stations on the day, of the kinds asked ("G", "D" or "G|D") leaving within the
// span ("HH:MM-HH:MM"; any span that does not read leaves every train in). Every third train is a D train,
// every seventh is sold out, and business class is sold out on some others.
fnd::Array trainsFor(const BackendRequest& request, const fnd::Value& plan) {
    const std::string from = field(request, "outCity"), to = field(request, "arrCity");
    fnd::Array trains;
    if (from.empty() || to.empty() || from == to) return trains;
    const auto kinds = fnd::text::split(field(request, "trainType"), "|");
    const auto span = fnd::text::split(field(request, "timeQuantum"), "-");
    const int start = span.size() == 2 ? minutesOf(span[0]) : -1;
    const int end = span.size() == 2 ? minutesOf(span[1]) : -1;
    const unsigned long long route = hashOf(from + ">" + to);
    const int first = minutesOf(plan["firstDeparture"].stringValue());
    const int last = minutesOf(plan["lastDeparture"].stringValue());
    const int every = std::max(1, int(plan["everyMinutes"].integerValue()));
    const int travel = 150 + int(route % 240);
    int index = 0;
    for (int leave = first; first >= 0 && leave <= last; leave += every, ++index) {
        const bool bullet = index % 3 == 2;
        const std::string kind = bullet ? "D" : "G";
        bool wanted = false;
        for (const auto& k : kinds) wanted |= k == kind;
        if (!wanted) continue;
        if (start >= 0 && end >= 0 && (leave < start || leave >= end)) continue;
        const int minutes = travel + (bullet ? 60 : 0) + index % 4 * 5;
        const bool soldOut = index % 7 == 3;
        const long long base = 9000 + static_cast<long long>(route % 40000) + index % 5 * 350 + (bullet ? -1500 : 0);
        fnd::Array seats;
        if (bullet) {
            seats.push_back(seat("一等座", base * 16 / 10, !soldOut));
            seats.push_back(seat("二等座", base, !soldOut));
            seats.push_back(seat("软卧", base * 2 + 50, !soldOut && index % 2 == 0));
        } else {
            seats.push_back(seat("商务座", base * 3 + 50, !soldOut && index % 5 != 1));
            seats.push_back(seat("一等座", base * 16 / 10, !soldOut));
            seats.push_back(seat("二等座", base, !soldOut));
        }
        char duration[32];
        std::snprintf(duration, sizeof duration, "%d小时%d分", minutes / 60, minutes % 60);
        trains.push_back(fnd::Value{{"TRAIN_NO", kind + std::to_string(100 + route % 700 + index)},
                                    {"GO_TIME", clockText(leave)},
                                    {"TO_TIME", clockText(leave + minutes)},
                                    {"DEP_STATION", from},
                                    {"ARR_STATION", to},
                                    {"FULL_TIME", duration},
                                    {"SEAT", fnd::Value(std::move(seats))}});
    }
    return trains;
}

// "GetTrainNumberInfo": one page of the trains ("" or "1" the first), with the insurance offers.
BackendReply trainNumberInfo(const BackendRequest& request, const fnd::Value& plan) {
    const fnd::Array trains = trainsFor(request, plan);
    const long long pageSize = std::max<long long>(1, plan["pageSize"].integerValue());
    long long page = fnd::Value(field(request, "page")).integerValue();
    if (page < 1) page = 1;
    fnd::Array rows;
    for (long long i = (page - 1) * pageSize; i < page * pageSize && i < (long long)trains.size(); ++i) {
        rows.push_back(trains[size_t(i)]);
    }
    BackendReply reply = BackendReply::success("GetTrainNumberInfo");
    reply.jsonData(fnd::Value{{"resultBean", fnd::Value{{"DATA", fnd::Value(std::move(rows))},
                                                        {"SERVICE", plan["service"]},
                                                        {"PAGE", std::to_string(page)},
                                                        {"TOTAL", std::to_string(trains.size())},
                                                        {"PAGESIZE", std::to_string(pageSize)}}}});
    return reply;
}

// The passenger books and train orders of the users, kept while the simulator runs. A user's book starts
// with the fixture's invented passengers; the order history lists the invented orders, then the user's own.
struct TravelState {
    std::mutex m;  // the server's threads
    fnd::Array firstBook;
    fnd::Array inventedOrders;
    std::map<std::string, fnd::Array> books;
    std::map<std::string, fnd::Array> orders;
    long long nextCid = 2001;
    // Plane orders: the invented ones every user has, the users' own, and the detail of each by its number.
    fnd::Value flightPlan;
    fnd::Array inventedPlaneOrders;
    std::map<std::string, fnd::Array> planeOrders;
    std::map<std::string, fnd::Value> planeDetails;

    fnd::Array& book(const std::string& user) {
        auto found = books.find(user);
        if (found == books.end()) found = books.emplace(user, firstBook).first;
        return found->second;
    }
};

fnd::Array::iterator recordOf(fnd::Array& book, const std::string& cid) {
    return std::find_if(book.begin(), book.end(), [&](const fnd::Value& r) { return r["CID"].stringValue() == cid; });
}

// The record of an editor's request.
fnd::Value passengerRecord(const BackendRequest& request, const std::string& cid) {
    return fnd::Value{{"CID", cid},
                      {"CNAME", field(request, "linkManName")},
                      {"SEX", field(request, "linkManSex")},
                      {"PIDTYPE", field(request, "cardType")},
                      {"PID", field(request, "cardNum")},
                      {"MOBILENO", field(request, "linkManPhone")},
                      {"CTYPE", field(request, "linkManType")}};
}

BackendReply linkMen(const BackendRequest& request, TravelState& state) {
    BackendReply reply = BackendReply::success("GetHistoryLinkManInfo");
    reply.jsonData(fnd::Value{{"resultBean", fnd::Value(state.book(field(request, "mobileNo")))}});
    return reply;
}

BackendReply saveLinkMan(const BackendRequest& request, TravelState& state) {
    if (field(request, "linkManName").empty() || field(request, "cardNum").empty()) {
        return BackendReply::failure("SaveLinkManInfo", "9999", "乘客信息不完整");
    }
    state.book(field(request, "mobileNo")).push_back(passengerRecord(request, std::to_string(state.nextCid++)));
    return BackendReply::success("SaveLinkManInfo", "保存成功");
}

BackendReply updateLinkMan(const BackendRequest& request, TravelState& state) {
    fnd::Array& book = state.book(field(request, "mobileNo"));
    const std::string cid = field(request, "linkManNum");
    auto found = recordOf(book, cid);
    if (found == book.end()) return BackendReply::failure("UpdateLinkManInfo", "9999", "乘客不存在");
    *found = passengerRecord(request, cid);
    return BackendReply::success("UpdateLinkManInfo", "修改成功");
}

BackendReply deleteLinkMan(const BackendRequest& request, TravelState& state) {
    fnd::Array& book = state.book(field(request, "mobileNo"));
    auto found = recordOf(book, field(request, "linkManNum"));
    if (found == book.end()) return BackendReply::failure("DeleteLinkManInfo", "9999", "乘客不存在");
    book.erase(found);
    return BackendReply::success("DeleteLinkManInfo", "删除成功");
}

// Fen of a price text with up to two decimals; -1 when it does not read.
long long fenOf(const std::string& text) {
    const auto parts = fnd::text::split(text, ".");
    if (text.empty() || parts.size() > 2 || parts[0].empty() || parts[0].size() > 9) return -1;
    std::string fraction = parts.size() == 2 ? parts[1] : "";
    if (fraction.size() > 2) return -1;
    fraction.resize(2, '0');
    for (const std::string& digits : {parts[0], fraction}) {
        for (char c : digits) {
            if (c < '0' || c > '9') return -1;
        }
    }
    return std::stoll(parts[0]) * 100 + std::stoll(fraction);
}

// "SaveTrainOrderInfo": the amount is each passenger's seat price plus the 20 yuan service charge; the order
// joins the user's history as a new order.
BackendReply saveTrainOrder(const BackendRequest& request, TravelState& state, BackendSimulator& backend) {
    const auto train = fnd::text::split(field(request, "trainInfo"), "|");
    const std::string passengers = field(request, "passenageInfo");
    if (train.size() != 6 || passengers.empty()) return BackendReply::failure("SaveTrainOrderInfo", "9999", "订单信息不完整");
    long long fen = 0;
    for (const auto& entry : fnd::text::split(passengers, "^")) {
        const auto fields = fnd::text::split(entry, "|");
        const long long price = fields.size() == 10 ? fenOf(fields[6]) : -1;
        if (price < 0) return BackendReply::failure("SaveTrainOrderInfo", "9999", "乘客信息有误");
        fen += price + 2000;
    }
    const auto number = backend.issueNumber(NumberSeries::TrainOrder);
    if (!number) return BackendReply::failure("SaveTrainOrderInfo", kRespNoNumberLeft, kDescNoNumberLeft);
    const std::string& orderId = *number;
    state.orders[field(request, "mobileNo")].push_back(fnd::Value{{"TRAIN_NO", train[0]},
                                                                 {"DEP", train[2]},
                                                                 {"ARR", train[3]},
                                                                 {"GO_TIME", train[4]},
                                                                 {"TO_TIME", train[5]},
                                                                 {"GO_DATE", train[1]},
                                                                 {"STATE", "新订单"},
                                                                 {"AMOUNT", priceText(fen)},
                                                                 {"ORDERID", orderId}});
    BackendReply reply = BackendReply::success("SaveTrainOrderInfo");
    reply.jsonData(fnd::Value{{"resultBean", fnd::Value{{"AMOUNT", priceText(fen)}, {"ORDERID", orderId}}}});
    return reply;
}

std::string textAt(const fnd::Value& record, const char* key);

// A ticket order as it stands: a new one ("新订单", "待支付") is paid ("已支付") once its payment order is.
fnd::Value withPayment(fnd::Value order, const char* merchantId, const std::string& orderId,
                       const BackendSimulator& backend) {
    const std::string state = textAt(order, "STATE");
    if (state != "新订单" && state != "待支付") return order;
    if (backend.paidOrderFor(merchantId, orderId)) order.dictionary()->set("STATE", "已支付");
    return order;
}

// "GetHistoryOrderList": one page of the invented orders followed by the user's own.
BackendReply historyOrders(const BackendRequest& request, TravelState& state, const BackendSimulator& backend) {
    fnd::Array all = state.inventedOrders;
    for (const fnd::Value& own : state.orders[field(request, "mobileNo")]) {
        all.push_back(withPayment(own, kTrainMerchantId, textAt(own, "ORDERID"), backend));
    }
    long long page = std::max<long long>(1, fnd::Value(field(request, "page")).integerValue());
    long long size = fnd::Value(field(request, "pageSize")).integerValue();
    if (size < 1 || size > 100) size = 8;
    fnd::Array rows;
    for (long long i = (page - 1) * size; i < page * size && i < (long long)all.size(); ++i) rows.push_back(all[size_t(i)]);
    BackendReply reply = BackendReply::success("GetHistoryOrderList");
    reply.jsonData(fnd::Value{{"resultBean", fnd::Value{{"DATA", fnd::Value(std::move(rows))},
                                                        {"PAGE", std::to_string(page)},
                                                        {"TOTAL", std::to_string(all.size())},
                                                        {"PAGESIZE", std::to_string(size)}}}});
    return reply;
}

// The page of a list that the plane screens ask for: "page" counts from 1, the reply's "PAGE" from 0 (the
// screens store "PAGE" and ask for it plus one, so each page is reached, and one empty page past the last
// tells them the list has ended).
fnd::Value planePage(const BackendRequest& request, const fnd::Array& all, long long pageSize) {
    pageSize = std::max<long long>(1, pageSize);
    long long page = fnd::Value(field(request, "page")).integerValue();
    if (page < 1 || page > 1000000) page = 1;
    const long long pages = std::max<long long>(1, (static_cast<long long>(all.size()) + pageSize - 1) / pageSize);
    fnd::Array rows;
    for (long long i = (page - 1) * pageSize; i < page * pageSize && i < (long long)all.size(); ++i) {
        rows.push_back(all[size_t(i)]);
    }
    return fnd::Value{{"RESULT", "0"},
                      {"MSG", ""},
                      {"PAGE", std::to_string(page - 1)},
                      {"TOTALPAGE", std::to_string(pages)},
                      {"DATA", fnd::Value(std::move(rows))}};
}

// A yuan amount as the server words it: no trailing zeros ("5.5", "1230").
std::string yuanText(double yuan) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", yuan);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

std::string textAt(const fnd::Value& record, const char* key) {
    const fnd::Value& value = record[key];
    return value.isText() ? value.stringValue() : value.isNumber() ? value.description() : std::string();
}

// The flights between two airports on a day ("yyyy-MM-dd"): the plan's airlines in turn, every fourth with a
// stop, cabins with plenty of seats (COUNT ""), a few left, and one flight with no cabin left to book.
fnd::Array flightsFor(const std::string& dep, const std::string& arr, const std::string& date, const fnd::Value& plan) {
    fnd::Array flights;
    if (dep.empty() || arr.empty() || dep == arr || date.empty()) return flights;
    const fnd::Array* airlines = plan["airlines"].array();
    const fnd::Array* types = plan["types"].array();
    if (!airlines || airlines->empty() || !types || types->empty()) return flights;
    const unsigned long long route = hashOf(dep + ">" + arr);
    const unsigned long long day = hashOf(date);
    const int count = std::max(1, int(plan["count"].integerValue()));
    const int flightMinutes = 90 + int(route % 150);
    for (int index = 0; index < count; ++index) {
        const int leave = 7 * 60 + index * 65;
        const long long stand = 600 + static_cast<long long>((route + day) % 900) + index % 3 * 110;
        const long long sale = stand * (70 + index % 4 * 5) / 100;
        fnd::Array cabins;
        if (index % 7 != 6) {
            cabins.push_back(fnd::Value{{"SEAT", "经济舱"}, {"PRICE_STAND", std::to_string(stand)},
                                        {"PRICE_SALE", std::to_string(sale)}, {"PRICE_COST", std::to_string(sale - 12)},
                                        {"ZK", std::to_string(70 + index % 4 * 5)}, {"COUNT", ""}});
            cabins.push_back(fnd::Value{{"SEAT", "公务舱"}, {"PRICE_STAND", std::to_string(stand * 2)},
                                        {"PRICE_SALE", std::to_string(stand * 2 - 100)},
                                        {"PRICE_COST", std::to_string(stand * 2 - 130)}, {"ZK", "100"},
                                        {"COUNT", std::to_string(2 + index % 5)}});
        }
        const std::string code = textAt((*airlines)[size_t(index) % airlines->size()], "code");
        flights.push_back(fnd::Value{{"FLIGHT", code + std::to_string(1000 + (route + size_t(index) * 37) % 8000)},
                                     {"GO_TIME", clockText(leave)},
                                     {"TO_TIME", clockText(leave + flightMinutes + (index % 4 == 3 ? 70 : 0))},
                                     {"PTYPE", textAt((*types)[size_t(index) % types->size()], "name")},
                                     {"IS_JT", index % 4 == 3 ? "1" : "0"},
                                     {"JJ", textAt(plan, "airportFee")},
                                     {"RY", textAt(plan, "fuelFee")},
                                     {"DATA", fnd::Value(std::move(cabins))}});
    }
    return flights;
}

// "QmAriFlightQuery": one page of the flights with the query and the insurance offered.
BackendReply flightQuery(const BackendRequest& request, TravelState& state) {
    const std::string dep = field(request, "dep"), arr = field(request, "arr"), date = field(request, "date");
    const fnd::Array flights = flightsFor(dep, arr, date, state.flightPlan);
    fnd::Value result = planePage(request, flights, state.flightPlan["pageSize"].integerValue());
    fnd::Dictionary& bean = *result.dictionary();
    bean.set("DATE", date);
    bean.set("DEP", dep);
    bean.set("ARR", arr);
    bean.set("OTHER", fnd::Value{{"INSURE", state.flightPlan["insurance"]}});
    BackendReply reply = BackendReply::success("QmAriFlightQuery");
    reply.jsonData(fnd::Value{{"resultBean", std::move(result)}});
    return reply;
}

BackendReply planeRefusal(const std::string& message) {
    BackendReply reply = BackendReply::success("VUVUMakeAirOrder");
    reply.jsonData(fnd::Value{{"resultBean", fnd::Value{{"RESULT", "1"}, {"MSG", message}}}});
    return reply;
}

// The order's day in the local time zone, which the phone shares with the simulator: the order history asks
// for its days in it.
std::string today() { return fnd::DateFormatter::posix("yyyy-MM-dd").format(fnd::Clock::date()); }

// "VUVUMakeAirOrder": each passenger pays the sale price, the fuel and airport fees and the insurance; the
// order joins the user's plane orders, dated today. An order that does not read is refused ("RESULT" "1").
BackendReply makeAirOrder(const BackendRequest& request, TravelState& state, BackendSimulator& backend) {
    const auto flight = fnd::text::split(field(request, "flight_info"), "|");
    const auto seat = fnd::text::split(field(request, "seat_info"), "|");
    const std::string passengers = field(request, "passenageInfo");
    if (flight.size() != 9 || seat.size() != 3 || passengers.empty()) return planeRefusal("订单信息不完整");
    double yuan = 0;
    fnd::Array people;
    for (const auto& entry : fnd::text::split(passengers, "^")) {
        const auto fields = fnd::text::split(entry, "|");
        if (fields.size() != 14 || fields[1].empty()) return planeRefusal("乘机人信息有误");
        const auto insurance = fnd::text::split(fields[9], "-");
        const double insure = insurance.size() == 3 ? fnd::text::doubleValue(insurance[1]) : 0;
        yuan += fnd::text::doubleValue(fields[5]) + fnd::text::doubleValue(fields[7]) + fnd::text::doubleValue(fields[8]) +
                insure;
        people.push_back(fnd::Value{{"TRUENAME", fields[1]}, {"CARD_NO", fields[3]}, {"PRICE_SALE", fields[5]},
                                    {"SEAT", seat[0]}, {"JJ", fields[8]}, {"RY", fields[7]}});
    }
    // Prices that do not read as sensible amounts (negative, not finite, beyond a billion) refuse the order.
    if (!(yuan >= 0 && yuan < 1e9)) return planeRefusal("订单金额有误");
    const auto number = backend.issueNumber(NumberSeries::PlaneOrder);
    if (!number) return planeRefusal(kDescNoNumberLeft);
    const std::string& orderId = *number;
    const std::string amount = yuanText(yuan);
    const fnd::Value order{{"ORDERID", std::string(orderId)}, {"DEP", flight[5]}, {"ARR", flight[6]},
                           {"GO_TIME", flight[7]}, {"TO_TIME", flight[8]}, {"GO_DATE", flight[2]},
                           {"STATE", "待支付"}, {"AMOUNT", amount}, {"FLIGHT", flight[0]}, {"ORDER_DATE", today()}};
    state.planeOrders[field(request, "mobileNo")].push_back(order);
    state.planeDetails[orderId] = fnd::Value{
        {"ORDER_COMMON", fnd::Value(fnd::Array{fnd::Value{{"PAY_TIME", ""}}})},
        {"ORDER_BUSINESS", fnd::Value(fnd::Array{fnd::Value{{"FLIGHT", flight[0]}, {"DEP", flight[5]}, {"ARR", flight[6]},
                                                            {"GO_TIME", flight[7]}, {"TO_TIME", flight[8]},
                                                            {"GO_DATE", flight[2]}, {"PASSENGER_DATA", fnd::Value(people)}}})}};
    BackendReply reply = BackendReply::success("VUVUMakeAirOrder");
    reply.jsonData(fnd::Value{{"resultBean", fnd::Value{{"RESULT", "0"}, {"AMOUNT", amount}, {"ORDERID", std::string(orderId)}}}});
    return reply;
}

// "QmAriOrderQuery": the invented orders and the user's own whose order day lies in the range.
BackendReply planeOrders(const BackendRequest& request, TravelState& state, const BackendSimulator& backend) {
    const std::string from = field(request, "beginDate"), to = field(request, "endDate");
    fnd::Array all;
    const auto take = [&](const fnd::Array& orders) {
        for (const fnd::Value& order : orders) {
            const std::string day = textAt(order, "ORDER_DATE");
            if (day >= from && day <= to) {
                all.push_back(withPayment(order, kPlaneMerchantId, textAt(order, "ORDERID"), backend));
            }
        }
    };
    take(state.inventedPlaneOrders);
    take(state.planeOrders[field(request, "c_mobile")]);
    BackendReply reply = BackendReply::success("QmAriOrderQuery");
    reply.jsonData(fnd::Value{{"resultBean", planePage(request, all, state.flightPlan["pageSize"].integerValue())}});
    return reply;
}

// "QmAriOrderDetailQuery": the detail of an order of the list.
BackendReply planeOrderDetail(const BackendRequest& request, TravelState& state, const BackendSimulator& backend) {
    const auto found = state.planeDetails.find(field(request, "orderId"));
    if (found == state.planeDetails.end()) return BackendReply::failure("QmAriOrderDetailQuery", "9999", "订单不存在");
    fnd::Value detail = found->second;
    // A paid order tells when it was paid.
    if (const auto paid = backend.paidOrderFor(kPlaneMerchantId, found->first)) {
        detail.dictionary()->set("ORDER_COMMON", fnd::Value(fnd::Array{fnd::Value{{"PAY_TIME", paid->paidAt}}}));
    }
    BackendReply reply = BackendReply::success("QmAriOrderDetailQuery");
    reply.jsonData(fnd::Value{{"resultBean", detail}});
    return reply;
}

}  // namespace

void installTravelHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/travel.json");
    const fnd::Value fixtures = readFixtures();
    simulator.setHandler("GetStationHouseList",
                         [fixtures](const BackendRequest&, BackendSimulator&) { return stationHouseList(fixtures); });
    simulator.setHandler("GetTrainNumberInfo", [plan = fixtures["trains"]](const BackendRequest& request,
                                                                            BackendSimulator&) {
        return trainNumberInfo(request, plan);
    });
    auto state = std::make_shared<TravelState>();
    if (const fnd::Array* book = fixtures["passengers"].array()) state->firstBook = *book;
    if (const fnd::Array* orders = fixtures["trainOrders"].array()) state->inventedOrders = *orders;
    state->flightPlan = fixtures["flights"];
    if (const fnd::Array* orders = fixtures["planeOrders"].array()) {
        for (const fnd::Value& order : *orders) {
            state->inventedPlaneOrders.push_back(order["order"]);
            state->planeDetails[textAt(order["order"], "ORDERID")] = order["detail"];
        }
    }
    using Answer = BackendReply (*)(const BackendRequest&, TravelState&);
    const std::pair<const char*, Answer> answers[] = {{"GetHistoryLinkManInfo", linkMen},
                                                      {"SaveLinkManInfo", saveLinkMan},
                                                      {"UpdateLinkManInfo", updateLinkMan},
                                                      {"DeleteLinkManInfo", deleteLinkMan},
                                                      {"QmAriFlightQuery", flightQuery}};
    for (const auto& [name, answer] : answers) {
        simulator.setHandler(name, [state, answer = answer](const BackendRequest& request, BackendSimulator&) {
            std::lock_guard lock(state->m);
            return answer(request, *state);
        });
    }
    // A new order takes the next number of its series.
    using Ordering = BackendReply (*)(const BackendRequest&, TravelState&, BackendSimulator&);
    const std::pair<const char*, Ordering> orderings[] = {{"SaveTrainOrderInfo", saveTrainOrder},
                                                          {"VUVUMakeAirOrder", makeAirOrder}};
    for (const auto& [name, ordering] : orderings) {
        simulator.setHandler(name, [state, ordering = ordering](const BackendRequest& request, BackendSimulator& backend) {
            std::lock_guard lock(state->m);
            return ordering(request, *state, backend);
        });
    }
    // The order lists tell the orders paid since they were made.
    using Listing = BackendReply (*)(const BackendRequest&, TravelState&, const BackendSimulator&);
    const std::pair<const char*, Listing> listings[] = {{"GetHistoryOrderList", historyOrders},
                                                        {"QmAriOrderQuery", planeOrders},
                                                        {"QmAriOrderDetailQuery", planeOrderDetail}};
    for (const auto& [name, listing] : listings) {
        simulator.setHandler(name, [state, listing = listing](const BackendRequest& request, BackendSimulator& backend) {
            std::lock_guard lock(state->m);
            return listing(request, *state, backend);
        });
    }
}

}  // namespace sim
