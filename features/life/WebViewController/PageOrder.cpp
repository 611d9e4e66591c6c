#include "features/life/WebViewController/PageOrder.h"

#include <cmath>
#include <cstdlib>

#include "common/ZkLocation.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"

namespace pageorder {

namespace {

// A decimal text in full: optional sign, digits with at most one point, nothing else.
std::optional<double> decimalText(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return std::strtod(std::string(text).c_str(), nullptr);
}

std::string limited(std::string text, size_t length) {
    if (text.size() <= length) return text;
    // Cut at a character boundary of the UTF-8 text.
    size_t end = length;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

kit::Fen maxFen() {
    const auto text = fnd::Settings::current().text("web.pageOrders.maxFen");
    if (!text) return kDefaultMaxFen;
    const auto value = decimalText(*text);
    if (!value || *value < 1 || *value > double(kDefaultMaxFen) * 100) return kDefaultMaxFen;
    return kit::Fen(*value);
}

std::optional<kit::Fen> amountOf(const fnd::Value& amt, AmountUnit unit) {
    std::optional<double> number;
    if (amt.isNumber()) number = amt.doubleValue();
    else if (amt.isText()) number = decimalText(amt.stringValue());
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return unit == AmountUnit::Yuan ? kit::roundToFen(*number) : kit::roundFen(*number);
}

std::optional<std::string> orderIdOf(const fnd::Value& orderid) {
    std::string id;
    if (orderid.isText()) {
        id = orderid.stringValue();
    } else if (orderid.isNumber()) {
        const double n = orderid.doubleValue();
        if (!std::isfinite(n) || n < 0 || n > 9e15 || n != std::floor(n)) return std::nullopt;
        id = std::to_string(static_cast<long long>(n));
    } else {
        return std::nullopt;
    }
    if (id.empty() || id.size() > kMaxOrderIdLength) return std::nullopt;
    for (const char c : id) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return std::nullopt;
        if (std::string_view("#|&'\"\\<>%").find(c) != std::string_view::npos) return std::nullopt;
    }
    return id;
}

std::optional<kit::OrderForm> orderForm(const fnd::Value& order, const Shop& shop, const std::string& mobileNo,
                                        kit::Fen cap) {
    fnd::Value object = order;
    if (order.isText()) {
        auto parsed = fnd::Json::read(order.stringValue());
        if (!parsed) return std::nullopt;
        object = *parsed;
    }
    if (!object.isDictionary()) return std::nullopt;
    const auto amount = amountOf(object["amt"], shop.unit);
    if (!amount || *amount <= 0 || *amount > cap || !kit::fitsOrderAmount(*amount)) return std::nullopt;
    const auto id = orderIdOf(object["orderid"]);
    if (!id) return std::nullopt;
    kit::OrderForm form;
    form.orderType = 1;
    form.mobileNo = mobileNo;
    form.merchantName = shop.merchantName;
    form.merchantId = shop.merchantId;
    form.amount = *amount;
    form.orderDesc = *id;
    const fnd::Value& buyer = object["userName"];
    form.orderRemark = buyer.isText() ? limited(buyer.stringValue(), kMaxBuyerNameLength) : std::string();
    form.needHandsign = false;
    form.payWays = {kit::kCardWay, kit::kAccountWay};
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
