// The simulator's plane answers through hand-built envelopes: the flight pages counted from 0, the order's
// amount and its refusal, and the order in the user's list and detail.
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Json.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

// This must equal the phone that Envelope sends by default. ask() sets the token but not the
// phone, so each request carries this number beside the token of a session opened for the same
// number.
constexpr const char* kTravelDemoUser = "13800138000";

using Fields = std::vector<std::pair<std::string, std::string>>;

class TravelHandlers : public ::testing::Test {
protected:
    // The simulator is given the key that Envelope signs with by default. It is never started:
    // requests go straight into handleApiPost, so no port is needed.
    TravelHandlers() : backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {
        sim::SimulatedUser user;
        user.mobileNo = kTravelDemoUser;
        user.password = "pass";
        backend.addUser(user);
        token = backend.openSession(kTravelDemoUser);
    }
    struct Answer {
        std::string respCode;
        fnd::Value bean;
    };
    // Builds a fresh signed envelope for each question and unpacks the reply in two layers, the
    // XML elements first and then the JSON text in "data". A missing or unparsable "data" leaves
    // an empty bean but still reports the respCode.
    Answer ask(const std::string& name, Fields fields) {
        simtest::Envelope e;
        e.name = name;
        e.token = token;
        e.fields = std::move(fields);
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        if (!reply) return {"(unreadable)", {}};
        const fnd::Value data = fnd::Json::read(reply->child("data").value_or("")).value_or(fnd::Value());
        return {reply->child("respCode").value_or(""), data["resultBean"]};
    }
    Answer flights(const std::string& page, const std::string& dep = "PLU", const std::string& arr = "LWN") {
        return ask("QmAriFlightQuery", {{"dep", dep}, {"arr", arr}, {"date", "2026-12-20"}, {"page", page}});
    }

    sim::BackendSimulator backend;
    std::string token;
};

TEST_F(TravelHandlers, FlightPagesAreAskedFromOneAndNumberedFromZero) {
    struct Case {
        const char* page;
        const char* reported;
        size_t rows;
    };
    // Twelve flights at five to a page make 5, 5 and 2 rows on three pages. Page "4" lies past the
    // end and still succeeds, with no rows, while an empty or non-numeric page is answered as the
    // first one.
    const Case kCases[] = {{"1", "0", 5}, {"2", "1", 5}, {"3", "2", 2}, {"4", "3", 0}, {"", "0", 5}, {"x", "0", 5}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.page);
        const Answer a = flights(c.page);
        ASSERT_EQ(a.respCode, "0000");
        EXPECT_EQ(a.bean["RESULT"].stringValue(), "0");
        EXPECT_EQ(a.bean["PAGE"].stringValue(), c.reported);
        EXPECT_EQ(a.bean["TOTALPAGE"].stringValue(), "3");
        EXPECT_EQ(a.bean["DATA"].count(), c.rows);
    }
    const Answer first = flights("1");
    EXPECT_EQ(first.bean["DEP"].stringValue() + first.bean["ARR"].stringValue() + first.bean["DATE"].stringValue(),
              "PLULWN2026-12-20");
    // The same 20 appears in the order test's passenger record and is part of the price there.
    EXPECT_EQ(first.bean["OTHER"]["INSURE"][0]["INSURE"].stringValue(), "20");
    // The outer DATA lists flights and the inner one the cabins of a single flight.
    const fnd::Value& cabins = first.bean["DATA"][0]["DATA"];
    ASSERT_EQ(cabins.count(), 2u);
    EXPECT_EQ(cabins[0]["COUNT"].stringValue(), "");
    EXPECT_FALSE(cabins[1]["COUNT"].stringValue().empty());
    // The same day asked again gives the same flights; one airport for both ends gives none.
    EXPECT_EQ(flights("1").bean["DATA"], first.bean["DATA"]);
    EXPECT_EQ(flights("1", "PLU", "PLU").bean["DATA"].count(), 0u);
}

TEST_F(TravelHandlers, AnOrderIsPricedPerPassengerListedTodayAndDetailed) {
    // Of the amounts in this record the total takes 560.5, 120, 50 and the insurance's 20, which
    // makes 750.5. Neither the 548 here nor the 800 in seat_info enters it.
    const std::string passenger = "adu|林晓雯|二代身份证|110105199003071228||560.5|548|120|50|航空意外险-20-8|0|0|0|0";
    const Fields order{{"mobileNo", kTravelDemoUser},
                       {"flight_info", "QY1001|YX-320|2026-12-20|PLU|LWN|佩洛机场|岚湾机场|07:00|09:10"},
                       {"seat_info", "经济舱|75|800"},
                       {"contactInfo", "林晓雯|13911112222"},
                       {"passenageInfo", passenger + "^" + passenger},
                       {"expInfo", "0|||||"}};
    const Answer made = ask("VUVUMakeAirOrder", order);
    ASSERT_EQ(made.respCode, "0000");
    EXPECT_EQ(made.bean["RESULT"].stringValue(), "0");
    EXPECT_EQ(made.bean["AMOUNT"].stringValue(), "1501");  // 2 x (560.5 + 120 + 50 + 20)
    const std::string orderId = made.bean["ORDERID"].stringValue();
    ASSERT_FALSE(orderId.empty());

    // A list of single replacements, not one order, which is why passenageInfo may appear three
    // times. The last two records have all fourteen parts, so only the price, 1e300 or -900, can
    // be the ground for refusal.
    const Fields kBad{{"flight_info", "QY1001|YX-320"},
                      {"seat_info", ""},
                      {"passenageInfo", "adu|x"},
                      {"passenageInfo", "adu|林晓雯|二代身份证|1||1e300|0|0|0|--|0|0|0|0"},
                      {"passenageInfo", "adu|林晓雯|二代身份证|1||-900|0|0|0|--|0|0|0|0"}};
    for (const auto& [field, value] : kBad) {
        Fields bad = order;
        for (auto& [key, text] : bad) {
            if (key == field) text = value;
        }
        // A refused order still answers respCode "0000"; the refusal is told by RESULT "1" and a
        // message inside the bean.
        const Answer refused = ask("VUVUMakeAirOrder", bad);
        EXPECT_EQ(refused.respCode, "0000") << value;
        EXPECT_EQ(refused.bean["RESULT"].stringValue(), "1") << value;
        EXPECT_FALSE(refused.bean["MSG"].stringValue().empty()) << value;
    }

    // The range covers the day on which the order is placed, not the day of the flight.
    const std::string today = fnd::DateFormatter::posix("yyyy-MM-dd").format(fnd::Clock::date());
    const Answer list = ask("QmAriOrderQuery",
                            {{"c_mobile", kTravelDemoUser}, {"beginDate", today}, {"endDate", today}, {"page", "1"}});
    // Exactly one entry also proves that the five refused orders above, sent for the same user,
    // left nothing behind.
    ASSERT_EQ(list.bean["DATA"].count(), 1u);
    EXPECT_EQ(list.bean["DATA"][0]["ORDERID"].stringValue(), orderId);
    EXPECT_EQ(list.bean["DATA"][0]["AMOUNT"].stringValue(), "1501");
    // Only c_mobile differs here. The envelope's phone and token are still the demo user's, so the
    // number in the field selects the orders.
    EXPECT_EQ(ask("QmAriOrderQuery", {{"c_mobile", "13900000000"}, {"beginDate", today}, {"endDate", today}, {"page", "1"}})
                  .bean["DATA"].count(), 0u);

    const Answer detail = ask("QmAriOrderDetailQuery", {{"orderId", orderId}});
    ASSERT_EQ(detail.respCode, "0000");
    const fnd::Value& passengers = detail.bean["ORDER_BUSINESS"][0]["PASSENGER_DATA"];
    ASSERT_EQ(passengers.count(), 2u);
    EXPECT_EQ(passengers[0]["TRUENAME"].stringValue() + passengers[0]["RY"].stringValue() + passengers[0]["JJ"].stringValue(),
              "林晓雯12050");
    // An unknown order is refused in respCode itself, unlike a badly formed order.
    EXPECT_EQ(ask("QmAriOrderDetailQuery", {{"orderId", "nothing"}}).respCode, "9999");
}

}  // namespace
