/*
 * Turns goods records, order fields and the buyer's selection into the texts, amounts and request
 * data that shop screens show and send. Prices go through wholeFen, so an amount that is no whole
 * number of fen becomes "no value" and is shown as "--", not rounded. A Selection feeds both
 * totalsOf, whose result must pass orderable before an order is made, and orderItems, which lists
 * the same entries in the same order. The functions hold no state of their own; only the picture
 * address looks outside its arguments, at the current settings.
 */
#include "features/mall/shop/MallRecords.h"

#include <algorithm>

#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"

namespace mall {

std::string loadingText(std::string_view application) {
    if (application == kShopQuery) return "查询中,请稍等";
    if (application == kOrderAdd) return "正在操作,请稍候...";
    if (application == kOrderQuery) return "查询中,请稍候...";
    if (application == kOrderDetail || application == kOrderUpdate) return "加载中,请稍候...";
    return "请稍等...";
}

std::string commodityTypeText(const std::string& code) {
    // The text is read as a number first, so the code is matched by value and not by spelling.
    switch (fnd::Value(code).intValue()) {
        case 1: return "日用品";
        case 2: return "大宗物品";
        case 3: return "其他";
        default: return "未知";
    }
}

namespace {

// A server's amount in fen (text or number), exactly: whole fen, no sign.
std::optional<Money::Fen> wholeFen(const fnd::Value& amount) {
    const auto text = Money::textOf(amount);
    return text ? Money::exactFen(*text, true) : std::nullopt;
}

}  // namespace

std::optional<Money::Fen> priceOf(const fnd::Value& record) { return wholeFen(record["commodityprice"]); }

std::string priceText(std::optional<Money::Fen> fen) { return "￥" + (fen ? Money::yuanText(*fen) : "--") + "元"; }

std::optional<std::string> pictureAddress(const std::string& base, const std::string& goodsId) {
    const bool plain = std::all_of(goodsId.begin(), goodsId.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '~';
    });
    // The explicit empty test is needed because all_of is true for an empty identifier. With a
    // base ending in "?", goods "A1" gives "...?id=A1&flag=0".
    if (goodsId.empty() || !plain || base.empty()) return std::nullopt;
    return base + "id=" + goodsId + "&flag=0";
}

std::optional<std::string> pictureAddress(const std::string& goodsId) {
    return pictureAddress(fnd::Settings::current().text(kPictureServiceSetting).value_or(""), goodsId);
}

std::optional<std::string> Selection::countOf(const fnd::Value& record) const {
    for (const Entry& entry : entries_) {
        // Records are matched by content, so a record loaded again still finds its count as long
        // as no field has changed.
        if (entry.record == record) return entry.count;
    }
    return std::nullopt;
}

void Selection::set(const fnd::Value& record, std::string count) {
    for (Entry& entry : entries_) {
        if (entry.record == record) {
            // Only the count is replaced; the entry keeps its place, and with it the order of the
            // totals and the order items.
            entry.count = std::move(count);
            return;
        }
    }
    entries_.push_back({record, std::move(count)});
}

void Selection::remove(const fnd::Value& record) {
    // An unknown record leaves the list as it is, and the entries that remain keep their order.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return entry.record == record; }),
                   entries_.end());
}

// The flags are tested before the amount because after an overflow fen holds no usable sum.
bool Totals::orderable() const { return !overflow && !unpriced && Money::fitsOrderAmount(fen); }

Totals totalsOf(const Selection& selection) {
    Totals totals;
    for (const auto& entry : selection.entries()) {
        const int64_t count = fnd::Value(entry.count).integerValue();
        const auto price = priceOf(entry.record);
        // A goods without a price adds 0 fen but its pieces still count, and the flag stays set
        // for the whole selection.
        if (!price) totals.unpriced = true;
        int64_t amount = 0;
        // The builtins store the result and report whether it left 64 bits; the first overflow of
        // an entry skips its remaining steps. Three pieces at 1999 fen and two at 500 give 5
        // pieces and 5997 + 1000 = 6997 fen, shown as 69.97.
        if (__builtin_add_overflow(totals.pieces, count, &totals.pieces) ||
            __builtin_mul_overflow(price.value_or(0), count, &amount) ||
            __builtin_add_overflow(totals.fen, amount, &totals.fen)) {
            totals.overflow = true;
        }
    }
    return totals;
}

road::OrderForm goodsPayment(const std::string& mobileNo, Money::Fen fen, const std::string& seller,
                             const std::string& mallOrderNo) {
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = mobileNo;
    form.merchantName = "商品支付";
    form.merchantId = "0002000002";
    form.productId = "0000000002";
    form.amount = fen;
    form.orderDesc = seller;
    form.orderRemark = "商品支付";
    form.cardPayType = "01";
    form.c2corderid = mallOrderNo;
    // The card type and the mall order number are set both as form members and in this list; a
    // change to one must be made to the other.
    form.cardPayFields = {{"cardPayType", "01"}, {"c2corderid", mallOrderNo}};
    form.needHandsign = true;
    form.payWays = {road::kCardWay};
    return form;
}

std::string orderAmountText(Money::Fen fen) { return "订单金额：￥" + Money::yuanText(fen) + "元"; }

std::string totalAmountText(Money::Fen fen) { return "总金额：￥" + Money::yuanText(fen) + "元"; }

fnd::Array orderItems(const Selection& selection) {
    fnd::Array items;
    for (const auto& entry : selection.entries()) {
        const fnd::Value& goods = entry.record;
        // The record's "id" is sent as "commodityid"; the other goods fields keep their names.
        items.push_back(fnd::Value{{"commodityid", goods["id"]},
                                   {"commodityname", goods["commodityname"]},
                                   {"commoditytype", goods["commoditytype"]},
                                   {"commoditydescri", goods["commoditydescri"]},
                                   {"commodityprice", goods["commodityprice"]},
                                   {"count", entry.count}});
    }
    return items;
}

namespace {

// Appends one value to the text and calls itself for nested ones. The caller has already written
// the indentation before the value, so only inner lines and the closing bracket are indented here:
// at depth 0 members start after two spaces and the bracket at column 0.
void writePretty(std::string& out, const fnd::Value& value, int depth) {
    const std::string inner(size_t(depth + 1) * 2, ' ');
    const std::string outer(size_t(depth) * 2, ' ');
    if (const fnd::Array* array = value.array()) {
        if (array->empty()) {
            out += "[]";
            return;
        }
        out += "[";
        for (size_t i = 0; i < array->size(); ++i) {
            // The comma goes before each element except the first, so none is left behind the
            // last.
            out += (i ? ",\n" : "\n") + inner;
            writePretty(out, (*array)[i], depth + 1);
        }
        out += "\n" + outer + "]";
        return;
    }
    if (const fnd::Dictionary* dictionary = value.dictionary()) {
        if (dictionary->empty()) {
            out += "{}";
            return;
        }
        out += "{";
        bool first = true;
        for (const auto& [key, item] : *dictionary) {
            out += (first ? "\n" : ",\n") + inner;
            first = false;
            // The key as JSON text: the compact writer's form of a one-element array, unwrapped.
            const std::string quoted = fnd::Json::write(fnd::Value(fnd::Array{fnd::Value(key)}));
            out += quoted.substr(1, quoted.size() - 2) + " : ";
            writePretty(out, item, depth + 1);
        }
        out += "\n" + outer + "}";
        return;
    }
    // A scalar is written as a one-element array and loses the brackets again: [12] becomes 12,
    // and a string keeps its quotes and escapes.
    const std::string scalar = fnd::Json::write(fnd::Value(fnd::Array{value}));
    out += scalar.substr(1, scalar.size() - 2);
}

}  // namespace

std::string prettyJson(const fnd::Value& value) {
    std::string out;
    writePretty(out, value, 0);
    return out;
}

std::string orderStatusImage(const std::string& status) {
    switch (fnd::Value(status).intValue()) {
        case 2: return "qmOrderPaying";
        case 3: return "qmOrderPayed";
        case 4: return "qmOrderCancel";
        default: return "";
    }
}

std::optional<Money::Fen> orderFen(const fnd::Value& amount) { return wholeFen(amount); }

std::string orderMoneyText(const fnd::Value& amount) {
    const auto fen = wholeFen(amount);
    return "￥" + (fen ? Money::yuanText(*fen) : "--");
}

namespace {

bool digits(const std::string& text, size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string orderTimeText(const std::string& date, const std::string& time) {
    // "20151203" is cut into 4, 2 and 2 characters and becomes "2015-12-03". Only length and
    // digits are tested, not whether the day exists.
    const std::string day =
        digits(date, 8) ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) : std::string();
    const std::string clock =
        digits(time, 6) ? time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2) : std::string();
    // The space is always written, so two unusable parts give a single space and not an empty
    // text.
    return day + " " + clock;
}

}  // namespace mall
