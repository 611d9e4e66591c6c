// The simulator's answers for the travel screens: the fixtures of fixtures/travel.json, the station table
// refresh and the invented trains of any two stations on any day.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

// The version of the simulator's station table unless the setting names another; it differs from the
// bundle's so that the first opening of the station picker replaces the table.
constexpr const char* kStationVersion = "20261201";

fnd::Value readFixtures() {
    std::ifstream in(fixtureDirectory() + "/travel.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return fnd::Json::read(text.str()).value_or(fnd::Value());
}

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
}

}  // namespace sim
