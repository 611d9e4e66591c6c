#include "app/road/KeptOrders.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/RecordText.h"

namespace road {

namespace {

constexpr const char* kTag = "payment";

// The payments kept until the back end settles them, of each user who paid one, as a list of
// {"mobileNo", "orderId", "orderAmt", "merchantId", "productId", "merchantName", "way"}, all texts, and
// "payableUntil" (whole seconds since 1970 by the wall clock) for an order that what was made for the buyer (a QR)
// lets be paid until then. An entry an earlier version wrote with "out" "1" (a charge that was out when its run
// ended) reads as any other.
constexpr const char* kUnsettledKey = "UnsettledOrders";
// What became of payments settled while their payer was away, kept until the payer is told at the next login, as a
// list of {"mobileNo", "orderId", "orderAmt", "paid"} ("1" or "0"), all texts. An entry without "orderAmt" (an earlier
// version's) reads as one of an unknown amount.
constexpr const char* kToTellKey = "UnsettledOrdersToTell";
// What of it cannot be read, set aside as the kept orders' is.
constexpr const char* kToTellUnreadableKey = "UnsettledOrdersToTellUnreadable";

std::optional<std::string> numberText(const fnd::Value& value) { return KeptOrders::numberText(value); }

// Whether something was set aside that the person has not been told of, for the world's life.
struct Untold {
    bool pending = false;
};

void setAsideNow() { fnd::Shared<Untold>::instance()->pending = true; }

// Whole seconds since 1970; 0 for nothing written, kUnreadableTime for what is written but is not such a number.
int64_t secondsText(const std::optional<std::string>& text) {
    if (!text) return 0;
    int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    return error == std::errc{} && end == text->data() + text->size() && seconds > 0 ? seconds
                                                                                      : KeptOrders::kUnreadableTime;
}

std::optional<Order> readRecord(const fnd::Value& entry) {
    const auto orderId = recordText(entry["orderId"]);
    const auto mobileNo = numberText(entry["mobileNo"]);
    if (!orderId || orderId->empty() || !mobileNo) return std::nullopt;
    const auto text = [&entry](const char* key) { return recordText(entry[key]).value_or(""); };
    return Order{*orderId,          ModelQmOrder::fenAmount(text("orderAmt")).value_or(0),
                             text("merchantId"), text("productId"),
                             text("merchantName"), *mobileNo,
                             text("way"),        secondsText(recordText(entry["payableUntil"]))};
}

std::optional<EndToTell> readToTell(const fnd::Value& entry) {
    if (!entry.dictionary()) return std::nullopt;
    const auto orderId = recordText(entry["orderId"]);
    const auto payer = numberText(entry["mobileNo"]);
    if (!orderId || orderId->empty() || !payer || payer->empty()) return std::nullopt;
    EndToTell told{*payer, *orderId, ModelQmOrder::fenAmount(recordText(entry["orderAmt"]).value_or("")).value_or(0), {}};
    const std::string word = recordText(entry["paid"]).value_or("");
    if (word == "1") told.paid = true;
    if (word == "0") told.paid = false;
    return told;
}

fnd::Value entryOf(const EndToTell& told) {
    fnd::Dictionary entry{{"mobileNo", told.payer}, {"orderId", told.orderId}};
    if (told.orderAmount > 0) entry.set("orderAmt", std::to_string(told.orderAmount));
    if (told.paid) entry.set("paid", *told.paid ? "1" : "0");
    return fnd::Value(std::move(entry));
}

fnd::Value entryOf(const Order& record) {
    fnd::Dictionary entry{{"mobileNo", record.mobileNo},
                          {"orderId", record.orderId},
                          {"orderAmt", std::to_string(record.orderAmount)},
                          {"merchantId", record.merchantId},
                          {"productId", record.productId},
                          {"merchantName", record.merchantName}};
    if (!record.way.empty()) entry.set("way", record.way);
    if (record.payableUntil != 0) entry.set("payableUntil", std::to_string(record.payableUntil));
    return fnd::Value(std::move(entry));
}

bool samePayment(const Order& a, const Order& b) {
    return a.orderId == b.orderId && a.mobileNo == b.mobileNo;
}

// The entries that can still be read (by `read`) out of a value that cannot be read as a kept list: an entry
// written on its own, a list within a list or a dictionary, an entry written as JSON text.
template <typename Entry, typename Read>
void readableWithin(const fnd::Value& value, std::vector<Entry>& found, Read read, int depth = 0) {
    constexpr int kDeepest = 8;
    if (depth > kDeepest) return;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& item : *list) readableWithin(item, found, read, depth + 1);
    } else if (const fnd::Dictionary* entry = value.dictionary()) {
        if (auto record = read(value)) {
            found.push_back(std::move(*record));
            return;
        }
        for (const auto& [key, item] : *entry) readableWithin(item, found, read, depth + 1);
    } else if (const std::string* text = value.text()) {
        if (const auto parsed = fnd::Json::read(*text); parsed && !parsed->isText()) {
            readableWithin(*parsed, found, read, depth + 1);
        }
    }
}

void readableWithin(const fnd::Value& value, std::vector<Order>& found) {
    readableWithin(value, found, readRecord);
}

// Adds what cannot be read to what was set aside under `asideKey` before, never overwriting it.
void addAside(const char* asideKey, fnd::Array unreadable) {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value aside = defaults.objectForKey(asideKey);
    fnd::Array kept;
    if (const fnd::Array* earlier = aside.array()) {
        kept = *earlier;
    } else if (!aside.isNil()) {
        kept.push_back(aside);
    }
    for (fnd::Value& entry : unreadable) kept.push_back(std::move(entry));
    defaults.setObject(fnd::Value(std::move(kept)), asideKey);
}

// Writes the items under `key` as a list of entries (the key goes when there are none), on the disk at once.
template <typename Item>
void writeEntries(const char* key, const std::vector<Item>& items) {
    auto& defaults = fnd::UserDefaults::standard();
    if (items.empty()) {
        defaults.removeObjectForKey(key);
    } else {
        fnd::Array entries;
        for (const Item& item : items) entries.push_back(entryOf(item));
        defaults.setObject(fnd::Value(std::move(entries)), key);
    }
    defaults.synchronize();
}

// The ends still to be told, read strictly: what does not read is set aside (true returned) and the ends that can
// be read out of it are kept with the others, written back at once.
std::pair<std::vector<EndToTell>, bool> toTell() {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value value = defaults.objectForKey(kToTellKey);
    std::vector<EndToTell> ends;
    if (value.isNil()) return {ends, false};
    fnd::Array unreadable;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& entry : *list) {
            if (auto told = readToTell(entry)) {
                ends.push_back(std::move(*told));
            } else {
                unreadable.push_back(entry);
            }
        }
    } else {
        unreadable.push_back(value);
    }
    if (unreadable.empty()) return {ends, false};
    fnd::Log::warning(kTag, "a kept end still to be told cannot be read: it is set aside");
    std::vector<EndToTell> within;
    for (const fnd::Value& entry : unreadable) readableWithin(entry, within, readToTell);
    for (EndToTell& told : within) {
        const bool same = std::any_of(ends.begin(), ends.end(), [&](const EndToTell& t) {
            return t.payer == told.payer && t.orderId == told.orderId;
        });
        if (!same) ends.push_back(std::move(told));
    }
    addAside(kToTellUnreadableKey, std::move(unreadable));
    setAsideNow();
    writeEntries(kToTellKey, ends);
    return {ends, true};
}


// Moves what cannot be read of the kept value aside, under its own key, added to what is there already, so
// that a later write of the kept records never overwrites it. The orders that can be read out of what is set
// aside are kept beside the others (into `found`), so that each is asked about before its payer's next order.
bool setAsideUnreadable(std::vector<Order>& found) {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value value = defaults.objectForKey(kUnsettledKey);
    if (value.isNil()) return false;
    fnd::Array readable;
    fnd::Array unreadable;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& entry : *list) (readRecord(entry) ? readable : unreadable).push_back(entry);
    } else {
        unreadable.push_back(value);
    }
    if (unreadable.empty()) return false;
    fnd::Log::warning(kTag, "a kept record of unsettled payments cannot be read: it is set aside");
    std::vector<Order> within;
    for (const fnd::Value& entry : unreadable) readableWithin(entry, within);
    for (Order& record : within) {
        const auto same = [&record](const Order& r) { return samePayment(r, record); };
        const bool kept = std::any_of(readable.begin(), readable.end(), [&](const fnd::Value& v) {
            const auto r = readRecord(v);
            return r && same(*r);
        });
        if (kept || std::any_of(found.begin(), found.end(), same)) continue;
        readable.push_back(entryOf(record));
        found.push_back(std::move(record));
    }
    addAside(KeptOrders::kUnreadableKey, std::move(unreadable));
    setAsideNow();
    if (readable.empty()) {
        defaults.removeObjectForKey(kUnsettledKey);
    } else {
        defaults.setObject(fnd::Value(std::move(readable)), kUnsettledKey);
    }
    defaults.synchronize();
    return true;
}

}  // namespace

bool KeptOrders::untold() { return fnd::Shared<Untold>::instance()->pending; }

void KeptOrders::told() { fnd::Shared<Untold>::instance()->pending = false; }

std::optional<std::string> KeptOrders::numberText(const fnd::Value& value) {
    auto text = recordText(value);
    if (text) std::erase_if(*text, [](unsigned char c) { return std::isspace(c) != 0; });
    return text;
}

KeptOrders::Read KeptOrders::orders() {
    Read kept;
    const fnd::Value value = fnd::UserDefaults::standard().objectForKey(kUnsettledKey);
    if (value.isNil()) return kept;
    const fnd::Array* list = value.array();
    if (!list) {
        kept.unreadable = true;
        return kept;
    }
    for (const fnd::Value& entry : *list) {
        if (auto order = readRecord(entry)) {
            kept.orders.push_back(std::move(*order));
        } else {
            kept.unreadable = true;
        }
    }
    return kept;
}

// Written at once, so that the orders are kept whatever ends the process next; what cannot be read is set aside
// first, never overwritten.
bool KeptOrders::write(std::vector<Order> orders) {
    std::vector<Order> found;
    const bool setAside = setAsideUnreadable(found);
    for (Order& order : found) {
        if (std::none_of(orders.begin(), orders.end(), [&](const Order& o) { return samePayment(o, order); })) {
            orders.push_back(std::move(order));
        }
    }
    writeEntries(kUnsettledKey, orders);
    return setAside;
}

bool KeptOrders::keep(const Order& order) {
    std::vector<Order> orders = KeptOrders::orders().orders;
    const auto same = std::find_if(orders.begin(), orders.end(), [&](const Order& o) { return samePayment(o, order); });
    if (same != orders.end()) {
        *same = order;  // in its place: each order keeps its own
    } else {
        orders.push_back(order);
    }
    return write(std::move(orders));
}

bool KeptOrders::remove(const std::string& payer, const std::string& orderId) {
    std::vector<Order> orders = KeptOrders::orders().orders;
    std::erase_if(orders, [&](const Order& o) { return o.mobileNo == payer && o.orderId == orderId; });
    return write(std::move(orders));
}

bool KeptOrders::setAside() {
    std::vector<Order> found;
    return setAsideUnreadable(found);
}

std::pair<std::vector<EndToTell>, bool> KeptOrders::ends() { return toTell(); }

void KeptOrders::writeEnds(const std::vector<EndToTell>& ends) { writeEntries(kToTellKey, ends); }

}  // namespace road
