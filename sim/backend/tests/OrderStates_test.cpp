// What the simulator says of a business's own order once its payment order is paid (a train ticket "已支付",
// a plane ticket "已支付" with its payment time), and that a cart whose mall order waits for payment is not
// ordered a second time.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

constexpr const char* kStatesUser = "13800138000";

using StateFields = std::vector<std::pair<std::string, std::string>>;

// Each test gets its own fixture from googletest, so orders and carts left waiting by one test
// can't affect the other. The backend and the token belong together: the session was opened on
// this very backend.
class OrderStates : public ::testing::Test {
protected:
    OrderStates() : backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {
        sim::SimulatedUser user;
        user.mobileNo = kStatesUser;
        user.password = "pass";
        backend.addUser(user);
        token = backend.openSession(kStatesUser);
    }
    // The reply's JSON payload, nil when the reply is a refusal.
    fnd::Value ask(const std::string& name, StateFields fields) {
        simtest::Envelope e;
        e.name = name;
        e.token = token;
        e.fields = std::move(fields);
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        // An unreadable reply, a code other than "0000", and data that is absent or not JSON all
        // come back as nil. A business answer such as "0103" does get through, because it stands
        // in the data's own "code" while the outer respCode is "0000".
        if (!reply || reply->child("respCode") != "0000") return {};
        return fnd::Json::read(reply->child("data").value_or("")).value_or(fnd::Value());
    }
    // The reply code of the request.
    std::string code(const std::string& name, StateFields fields) {
        simtest::Envelope e;
        e.name = name;
        e.token = token;
        e.fields = std::move(fields);
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        // An unparsable reply gives "unreadable" and a parsed one without a respCode gives "", so
        // a failed comparison tells the two apart.
        return reply ? reply->child("respCode").value_or("") : "unreadable";
    }
    // A payment order of the business, carrying its own order's number, as the card payment leaves it.
    void paidThrough(const std::string& merchantId, const std::string& number) {
        // Puts the payment order straight into the backend instead of running a card payment. The
        // ticket is found by merchantId together with the number in orderDesc; the fixed amount of
        // 100 matches neither ticket's price, so the expected states don't rest on it.
        sim::SimulatedOrder order;
        order.mobileNo = kStatesUser;
        order.merchantId = merchantId;
        order.orderDesc = number;
        order.amount = 100;
        order.status = "paid";
        order.paidAt = "2026-12-12 18:30:05";
        backend.addOrder(order);
    }

    sim::BackendSimulator backend;
    std::string token;
};

TEST_F(OrderStates, ATicketOrderIsPaidOnceItsPaymentOrderIs) {
    const fnd::Value made = ask("SaveTrainOrderInfo", {{"mobileNo", kStatesUser},
                                                       {"trainInfo", "G101|2026-12-20|北京南|上海虹桥|08:00|12:30"},
                                                       {"passenageInfo", "1|林晓雯|1|110105199003071228|0|二等座|553.00|0|0|0"}});
    const std::string trainNo = made["resultBean"]["ORDERID"].stringValue();
    // Every later lookup goes by this number, so the test stops here if none was given.
    ASSERT_FALSE(trainNo.empty());
    // Asks for the list anew on each call, so it sees the state as of that moment. "missing" keeps
    // an order that isn't listed apart from one in the wrong state.
    auto trainState = [&] {
        const fnd::Value list = ask("GetHistoryOrderList", {{"mobileNo", kStatesUser}, {"page", "1"}, {"pageSize", "100"}});
        const fnd::Value& rows = list["resultBean"]["DATA"];
        for (size_t i = 0; i < rows.count(); ++i) {
            if (rows[i]["ORDERID"].stringValue() == trainNo) return rows[i]["STATE"].stringValue();
        }
        return std::string("missing");
    };
    EXPECT_EQ(trainState(), "新订单");
    paidThrough("0001000005", trainNo);  // another business's payment with that number changes nothing
    EXPECT_EQ(trainState(), "新订单");
    // Same number as in the payment before, only the merchantId differs, so it is the business
    // that decides whether the payment counts.
    paidThrough("0004000004", trainNo);
    EXPECT_EQ(trainState(), "已支付");

    const fnd::Value plane = ask("VUVUMakeAirOrder",
                                 {{"mobileNo", kStatesUser},
                                  {"flight_info", "QY2301|云栖航空|2026-12-20|A320|YQX|云栖|岚湾|08:30|10:45"},
                                  {"seat_info", "经济舱|Y|720"},
                                  {"contactInfo", "林晓雯|13800138000"},
                                  {"passenageInfo", "1|林晓雯|0|110105199003071228|1|720|0|120|50|0|0|0|0|0"}});
    const std::string planeNo = plane["resultBean"]["ORDERID"].stringValue();
    ASSERT_FALSE(planeNo.empty()) << fnd::Json::write(plane);
    auto planeState = [&] {
        // The date range is this wide so that the order is found on whatever day the test runs.
        const fnd::Value list = ask("QmAriOrderQuery", {{"c_mobile", kStatesUser}, {"beginDate", "2000-01-01"},
                                                        {"endDate", "2999-12-31"}, {"page", "1"}});
        const fnd::Value& rows = list["resultBean"]["DATA"];
        for (size_t i = 0; i < rows.count(); ++i) {
            if (rows[i]["ORDERID"].stringValue() == planeNo) return rows[i]["STATE"].stringValue();
        }
        return std::string("missing");
    };
    // The lambda's deduced return type is a plain string, so the text is copied out before the
    // temporary reply it was read from is gone.
    auto payTime = [&] {
        return ask("QmAriOrderDetailQuery", {{"orderId", planeNo}})["resultBean"]["ORDER_COMMON"][0]["PAY_TIME"]
            .stringValue();
    };
    EXPECT_EQ(planeState(), "待支付");
    EXPECT_EQ(payTime(), "");
    // The merchantId that left the train ticket alone is the one that pays a plane ticket. The
    // paidAt given in paidThrough must then come back unchanged as the payment time.
    paidThrough("0001000005", planeNo);
    EXPECT_EQ(planeState(), "已支付");
    EXPECT_EQ(payTime(), "2026-12-12 18:30:05");
}

TEST_F(OrderStates, ACartWhoseOrderWaitsForPaymentIsNotOrderedAgain) {
    const std::string cart =
        R"([{"commodityid":"G1002","commodityname":"竹牙签","commoditytype":"1","commoditydescri":"一包","commodityprice":"1","count":"5"}])";
    // commoditylist has to stay the last pair, because the second cart below is made by replacing
    // back().
    const StateFields order{{"buyersno", kStatesUser},   {"sellerno", "13900139000"}, {"commoditycount", "5"},
                            {"commoditypriceamount", "5"}, {"commoditylist", cart}};
    const fnd::Value first = ask("QmCommodityOrderAdd", order);
    EXPECT_EQ(first["code"].stringValue(), "0000");
    EXPECT_EQ(ask("QmCommodityOrderAdd", order)["code"].stringValue(), "0103") << "the same cart again";
    // Only the count inside the list goes from 5 to 6; buyer, seller and both totals stay the
    // same. Its acceptance shows that the list itself takes part in telling carts apart.
    StateFields other = order;
    other.back().second =
        R"([{"commodityid":"G1002","commodityname":"竹牙签","commoditytype":"1","commoditydescri":"一包","commodityprice":"1","count":"6"}])";
    EXPECT_EQ(ask("QmCommodityOrderAdd", other)["code"].stringValue(), "0000") << "another cart";
    // Once the waiting order is cancelled, the cart may be ordered again.
    EXPECT_EQ(code("QmUpdateOrder", {{"orderId", first["orderNo"].stringValue()}, {"mobileNo", kStatesUser}}), "0000");
    // The order of the other cart is still waiting here, and it doesn't hold this one back.
    EXPECT_EQ(ask("QmCommodityOrderAdd", order)["code"].stringValue(), "0000");
}

}  // namespace
