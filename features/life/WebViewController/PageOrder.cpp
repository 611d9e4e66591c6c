/*
 * Turns what a shop page hands over into a checked order form and builds the answers sent back to
 * the page. The amount goes through exact decimal conversion and the order id through a character
 * filter; the form is filled only when both pass. Helpers report a refusal as an empty optional,
 * and only a refused amount also yields a message for the user.
 */
#include "features/life/WebViewController/PageOrder.h"

#include <cmath>

#include "common/ZkLocation.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"

namespace pageorder {

namespace {

// Lengths are in bytes. With a limit of 64 and a three-byte character at bytes 63 to 65, the cut
// moves back from 64 to 63 and drops that character whole.
std::string limited(std::string text, size_t length) {
    if (text.size() <= length) return text;
    // Cut at a character boundary of the UTF-8 text.
    size_t end = length;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

Money::Fen maxFen() {
    const auto text = fnd::Settings::current().text("web.pageOrders.maxFen");
    if (!text) return kDefaultMaxFen;
    const auto value = Money::exactFen(*text, true);
    // A setting out of range falls back to the default instead of being clamped; the highest
    // accepted value is 500000000 fen, a hundred times the default.
    if (!value || *value < 1 || *value > kDefaultMaxFen * 100) return kDefaultMaxFen;
    return *value;
}

std::optional<Money::Fen> amountOf(const fnd::Value& amt, AmountUnit unit) {
    const auto text = Money::textOf(amt);
    if (!text) return std::nullopt;
    return Money::exactFen(*text, unit == AmountUnit::Fen);
}

std::optional<std::string> orderIdOf(const fnd::Value& orderid) {
    std::string id;
    if (orderid.isText()) {
        id = orderid.stringValue();
    } else if (orderid.isNumber()) {
        const double n = orderid.doubleValue();
        // Up to 9e15 a double holds every whole number exactly, so the conversion keeps all
        // digits: 12 becomes "12", while 12.5 and -1 are refused.
        if (!std::isfinite(n) || n < 0 || n > 9e15 || n != std::floor(n)) return std::nullopt;
        id = std::to_string(static_cast<long long>(n));
    } else {
        return std::nullopt;
    }
    // The size counts bytes, so a non-ASCII id reaches the limit with fewer characters.
    if (id.empty() || id.size() > kMaxOrderIdLength) return std::nullopt;
    for (const char c : id) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return std::nullopt;
        if (std::string_view("#|&'\"\\<>%").find(c) != std::string_view::npos) return std::nullopt;
    }
    return id;
}

std::optional<road::OrderForm> orderForm(const fnd::Value& order, const Shop& shop, const std::string& mobileNo,
                                         Money::Fen cap, std::string* refusal) {
    fnd::Value object = order;
    if (order.isText()) {
        auto parsed = fnd::Json::read(order.stringValue());
        if (!parsed) return std::nullopt;
        object = *parsed;
    }
    if (!object.isDictionary()) return std::nullopt;
    const auto amount = amountOf(object["amt"], shop.unit);
    // The amount is checked before the id, so an order with both wrong reports the amount; a bad
    // id alone leaves the refusal text untouched.
    if (!amount || !Money::chargeable(*amount) || *amount > cap) {
        if (refusal) *refusal = ModelQmOrder::kAmountRefused;
        return std::nullopt;
    }
    const auto id = orderIdOf(object["orderid"]);
    if (!id) return std::nullopt;
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = mobileNo;
    form.merchantName = shop.merchantName;
    form.merchantId = shop.merchantId;
    form.amount = *amount;
    form.orderDesc = *id;
    const fnd::Value& buyer = object["userName"];
    // An overlong buyer name is shortened and a name that is not text becomes empty; neither stops
    // the order, unlike a bad id.
    form.orderRemark = buyer.isText() ? limited(buyer.stringValue(), kMaxBuyerNameLength) : std::string();
    form.needHandsign = false;
    form.payWays = {road::kCardWay, road::kAccountWay};
    return form;
}

fnd::Value userInfoAnswer(const std::string& mobileNo) {
    return fnd::Value{{"netWorkState", "3G"},
                      {"location", ZkLocation::sharedZkLocation()->address()},
                      {"userName", mobileNo}};
}

fnd::Value payAnswer(bool success, const std::string& orderId) {
    return fnd::Value{{"status", success ? "0000" : "-1"}, {"orderId", orderId}};
}

}  // namespace pageorder
