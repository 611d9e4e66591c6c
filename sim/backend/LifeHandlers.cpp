// The simulator's answers for the life screens: the fixtures of fixtures/life.json; handlers with state of
// their own join them here.
#include <cstdio>
#include <map>

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

// One paid order as the vouchers and shopping cards read it: the order and the payment that paid it.
struct PaidOrder {
    // Gives the amount, the phone, the description and the order id.
    SimulatedOrder order;
    // Gives what only the payment carried: its serial number, day, time and "blesstype".
    BackendRequest payment;
};

// The paid orders of a business, oldest first: the last accepted card or account payment of each order
// that the simulator holds as paid.
std::vector<PaidOrder> paidOrders(const BackendSimulator& backend, const std::string& merchantId) {
    // The map is sorted by order id, so the vector beside it remembers the order in which the ids
    // first appeared.
    std::map<std::string, BackendRequest> lastPayment;
    std::vector<std::string> order;
    for (const BackendRequest& request : backend.requests()) {
        if ((request.name != "DravikCardPay" && request.name != "DravikAcctPay") || !request.problem.empty()) continue;
        const std::string id = request.field("orderId").value_or("");
        // An order keeps the place of its first accepted payment but takes the data of its last:
        // payments for A, B, A give A, B, with A's second payment.
        if (!lastPayment.count(id)) order.push_back(id);
        lastPayment[id] = request;
    }
    std::vector<PaidOrder> out;
    for (const std::string& id : order) {
        // An accepted payment alone is not enough: the order must still be held, be paid and
        // belong to this very merchant.
        auto stored = backend.order(id);
        if (stored && stored->status == "paid" && stored->merchantId == merchantId)
            out.push_back({*stored, lastPayment[id]});
    }
    return out;
}

// An absent field reads as empty text, so the filters below compare it like any other value.
std::string field(const BackendRequest& request, std::string_view key) { return request.field(key).value_or(""); }

// For amounts of zero or more: 1999 gives "19.99" and 5 gives "0.05", the padding keeping two
// decimals.
std::string yuan(long long fen) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", fen / 100, fen % 100);
    return text;
}

// Invented card codes, the same for the same order every time.
std::string digitsOf(const std::string& seed, size_t count) {
    // Mixes each byte in by exclusive or and a multiplication that wraps around in unsigned
    // arithmetic. The cast to unsigned char gives the same digits whether or not char is signed.
    unsigned long long h = 1469598103934665603ull;
    for (char c : seed) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::string out;
    while (out.size() < count) {
        out.push_back(char('0' + h % 10));
        // The added term keeps h from running down to zero, so long codes do not end in a row of
        // zeros.
        h = h / 10 + 7919 * (out.size() + 1);
    }
    return out;
}

// Compares as text, which is date order only when all three are of one fixed-width form such as
// "20151203". Both ends count; an empty begin sets no lower limit, while an empty end shuts out
// every day that is not empty.
bool inRange(const std::string& day, const std::string& begin, const std::string& end) {
    return day >= begin && day <= end;
}

// A file that does not read gives an empty value, and cardName then falls back to its general
// name.
fnd::Value readFixtures() { return fixtureJson(fixtureDirectory() + "/life.json").value_or(fnd::Value()); }

// "QuqiGetHisRecords": the vouchers the user paid for of the partner (the product numbers begin with the
// partner code) between the two days.
BackendReply quqiGetHisRecords(const BackendRequest& request, BackendSimulator& backend) {
    const std::string partner = field(request, "productType");
    fnd::Array records;
    for (const PaidOrder& paid : paidOrders(backend, "0007000001")) {
        const std::string day = field(paid.payment, "transDate");
        // An empty partner is refused outright, because every description begins with the empty
        // text and all of the user's vouchers would match.
        if (paid.order.mobileNo != field(request, "mobileNo") || partner.empty() ||
            paid.order.orderDesc.rfind(partner, 0) != 0 ||
            !inRange(day, field(request, "beginDate"), field(request, "endDate"))) {
            continue;
        }
        // Derived from the order id, so asking again shows the same password. The "pass" and
        // "card" prefixes give the two codes of one order different seeds.
        const std::string password = digitsOf("pass" + paid.order.orderId, 10);
        records.push_back(fnd::Value{{"bizTrackNo", field(paid.payment, "transLogNo")},
                                     {"amount", yuan(paid.order.amount)},
                                     {"cardNo", "8800" + digitsOf("card" + paid.order.orderId, 12)},
                                     {"cardPass", fnd::text::base64Encode(fnd::view(password))},
                                     {"ysdate", day},
                                     {"ystime", field(paid.payment, "transTime")}});
    }
    BackendReply reply = BackendReply::success("QuqiGetHisRecords");
    reply.jsonData(fnd::Value{{"code", "00"}, {"msg", "查询成功"}, {"records", fnd::Value(std::move(records))}});
    return reply;
}

// A shopping-card purchase: the paid order's "blesstype" (type code, product id, count) and its payment.
struct Purchase {
    // The trace, date and time go out in ofkmOrderInfo's list and come back in ofkmOrderDetailInfo
    // to find the purchase again.
    std::string type, cardid, trace, date, time;
    long long count = 0;
    std::string orderId;
};

std::vector<Purchase> purchases(const BackendSimulator& backend, const std::string& mobileNo) {
    std::vector<Purchase> out;
    for (const PaidOrder& paid : paidOrders(backend, "0012000001")) {
        if (paid.order.mobileNo != mobileNo) continue;
        const auto parts = fnd::text::split(field(paid.payment, "blesstype"), "#");
        // A payment whose "blesstype" is not exactly three parts is left out rather than guessed
        // at.
        if (parts.size() != 3) continue;
        long long count = 0;
        // Characters other than digits are passed over, and digits stop counting once the number
        // has reached 1000: "12345" gives 1234. The count therefore stays at or below 9999, which
        // bounds the cards made for the details.
        for (char c : parts[2]) count = c >= '0' && c <= '9' && count < 1000 ? count * 10 + (c - '0') : count;
        out.push_back({parts[0], parts[1], field(paid.payment, "transLogNo"), field(paid.payment, "transDate"),
                       field(paid.payment, "transTime"), count, paid.order.orderId});
    }
    return out;
}

std::string cardName(const fnd::Value& fixtures, const Purchase& purchase) {
    // The names come from the fixture reply for product details, whose payloads are keyed by type
    // code, so the history shows the name given there.
    const fnd::Value& products = fixtures["replies"]["OFKMDetailProduct"]["payloads"][purchase.type]["ret_cardinfos"];
    if (const fnd::Array* rows = products.array()) {
        for (const fnd::Value& row : *rows) {
            if (row["cardid"].stringValue() == purchase.cardid) return row["cardname"].stringValue();
        }
    }
    return "购物卡";
}

// "OFKMOrderInfo": the user's purchases of the card type between the two days.
BackendReply ofkmOrderInfo(const BackendRequest& request, BackendSimulator& backend, const fnd::Value& fixtures) {
    fnd::Array records;
    for (const Purchase& purchase : purchases(backend, field(request, "mobileNo"))) {
        // Type and days are compared exactly as sent; a request without a type matches only
        // purchases whose type is empty.
        if (purchase.type != field(request, "productType") ||
            !inRange(purchase.date, field(request, "starttime"), field(request, "endtime"))) {
            continue;
        }
        records.push_back(fnd::Value{{"cardname", cardName(fixtures, purchase)},
                                     {"cardno", std::to_string(purchase.count)},
                                     {"bizTrackNo", purchase.trace},
                                     {"ysdate", purchase.date},
                                     {"ystime", purchase.time}});
    }
    BackendReply reply = BackendReply::success("OFKMOrderInfo");
    // No match is still code "0000" with an empty list, whereas the details answer "01" when they
    // find nothing.
    reply.rawJsonData(
        fnd::Json::write(fnd::Value{{"code", "0000"}, {"msg", ""}, {"records", fnd::Value(std::move(records))}}));
    return reply;
}

// "OFKMOrderDetailInfo": the invented cards of the purchase with that serial number, day and time.
BackendReply ofkmOrderDetailInfo(const BackendRequest& request, BackendSimulator& backend) {
    // The owner comes from the request's "phone" attribute, not from a "mobileNo" field as in the
    // list, so another user's serial number finds nothing here.
    const std::string owner = request.attribute("phone").value_or("");
    for (const Purchase& purchase : purchases(backend, owner)) {
        // All three must agree; the first purchase that does is the answer.
        if (purchase.trace != field(request, "biztrackno") || purchase.date != field(request, "ysdate") ||
            purchase.time != field(request, "ystime")) {
            continue;
        }
        fnd::Array cards;
        for (long long i = 0; i < purchase.count; ++i) {
            // The index gives each card of an order its own seed: a count of 2 yields seeds ending
            // in "#0" and "#1". Numbers have 16 digits, 4 fixed and 12 derived, and stay the same
            // on every query.
            const std::string seed = purchase.orderId + "#" + std::to_string(i);
            cards.push_back(fnd::Value{{"cardno", "6100" + digitsOf("no" + seed, 12)},
                                       {"cardpws", digitsOf("pw" + seed, 16)},
                                       {"expiretime", "2029-12-31"}});
        }
        BackendReply reply = BackendReply::success("OFKMOrderDetailInfo");
        reply.rawJsonData(
            fnd::Json::write(fnd::Value{{"code", "00"}, {"msg", ""}, {"records", fnd::Value(std::move(cards))}}));
        return reply;
    }
    // The reply itself succeeds; only the code inside its JSON says that no order was found.
    BackendReply reply = BackendReply::success("OFKMOrderDetailInfo");
    reply.rawJsonData(fnd::Json::write(fnd::Value{{"code", "01"}, {"msg", "未查询到该订单"}}));
    return reply;
}

}  // namespace

// The handlers keep no changing state of their own: they work out each answer from the simulator's
// requests and orders, so there is no lock here.
void installLifeHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/life.json");
    simulator.setHandler("QuqiGetHisRecords", quqiGetHisRecords);
    // Read once and copied into the handler, which outlives this function; later changes to the
    // file do not reach the card names.
    const fnd::Value fixtures = readFixtures();
    simulator.setHandler("OFKMOrderInfo", [fixtures](const BackendRequest& request, BackendSimulator& backend) {
        return ofkmOrderInfo(request, backend, fixtures);
    });
    simulator.setHandler("OFKMOrderDetailInfo", ofkmOrderDetailInfo);
}

}  // namespace sim
