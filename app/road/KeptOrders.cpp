#include "app/road/KeptOrders.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/RecordText.h"

namespace road {

namespace {

constexpr const char* kTag = "payment";

// The payments kept until the back end settles them, of each user who paid one, as a list of
// {"mobileNo", "orderId", "orderAmt", "merchantId", "productId", "merchantName", "way"}, all texts; "registered" "1"
// for an order the back end holds (its registration answered, or its number the back end's); "notHeld" (the logins
// at which the back end said it holds no such order all the same, "1" up to Order::kNotHeldLogins) and "referred" "1" (the person has read
// that it is to be checked with customer service); "orderDesc" (what it buys, its description, never a card number);
// and for an order that what was made for the buyer (a QR)
// lets be paid later, "qrValidity" (the validity it was made with, whole seconds) and "payableUntil" (whole seconds
// since 1970 by the wall clock). An entry an earlier version wrote with "out" "1" (a charge that was out when its run
// ended) reads as any other.
constexpr const char* kUnsettledKey = "UnsettledOrders";
// What became of payments whose end their payer has not read yet, kept until the payer has read it, as a list of
// {"mobileNo", "orderId", "orderAmt", "paid"} ("1" or "0"), all texts. An entry without "orderAmt" (an earlier
// version's) reads as one of an unknown amount.
constexpr const char* kToTellKey = "UnsettledOrdersToTell";
// What of it cannot be read, set aside as the kept orders' is.
constexpr const char* kToTellUnreadableKey = "UnsettledOrdersToTellUnreadable";
// "1" from when a value is set aside until the person has been told of it, whichever run that is in.
constexpr const char* kSetAsideUntoldKey = "UnsettledOrdersSetAsideUntold";

std::optional<std::string> numberText(const fnd::Value& value) { return KeptOrders::numberText(value); }

// Whole seconds above zero; 0 for nothing written, kUnreadableTime for what is written but is not such a number.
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
    Order order{*orderId,
                ModelQmOrder::fenAmount(text("orderAmt")).value_or(0),
                text("merchantId"),
                text("productId"),
                text("merchantName"),
                *mobileNo,
                text("way"),
                secondsText(recordText(entry["payableUntil"])),
                secondsText(recordText(entry["qrValidity"]))};
    order.registered = text("registered") == "1";
    // A count that does not read is the safe one: not yet said at every login it takes.
    const std::string notHeld = text("notHeld");
    int logins = 0;
    const auto [end, error] = std::from_chars(notHeld.data(), notHeld.data() + notHeld.size(), logins);
    const bool reads = error == std::errc{} && end == notHeld.data() + notHeld.size();
    order.notHeld = reads && logins >= 1 && logins <= Order::kNotHeldLogins ? logins : 0;
    order.referred = text("referred") == "1";
    order.purchase = text("orderDesc");
    return order;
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
    if (!record.purchase.empty()) entry.set("orderDesc", record.purchase);
    if (record.registered) entry.set("registered", "1");
    if (record.notHeld > 0) entry.set("notHeld", std::to_string(record.notHeld));
    if (record.referred) entry.set("referred", "1");
    if (record.qrValidity != 0) entry.set("qrValidity", std::to_string(record.qrValidity));
    if (record.payableUntil != 0) entry.set("payableUntil", std::to_string(record.payableUntil));
    return fnd::Value(std::move(entry));
}

// One payer's one order; an order referred to customer service is known by its amount too, and stays beside a new
// order a back end that lost its files numbered the same.
bool samePayment(const Order& a, const Order& b) {
    if (a.orderId != b.orderId || a.mobileNo != b.mobileNo || a.referred != b.referred) return false;
    return !a.referred || a.orderAmount == b.orderAmount || a.orderAmount == 0 || b.orderAmount == 0;
}
bool sameEnd(const EndToTell& a, const EndToTell& b) { return a.orderId == b.orderId && a.payer == b.payer; }

// Two entries of one payer's one order read as one: the later deadline (one that does not read is the latest, as it
// reads as the whole bound), the longer validity that reads, registered if either says so.
void merge(Order& into, const Order& other) {
    if (into.payableUntil == KeptOrders::kUnreadableTime || other.payableUntil == KeptOrders::kUnreadableTime) {
        into.payableUntil = KeptOrders::kUnreadableTime;
    } else {
        into.payableUntil = std::max(into.payableUntil, other.payableUntil);
    }
    into.qrValidity = into.qrValidity > 0 || other.qrValidity > 0 ? std::max(into.qrValidity, other.qrValidity)
                                                                  : std::min(into.qrValidity, other.qrValidity);
    into.registered = into.registered || other.registered;
    into.notHeld = std::max(into.notHeld, other.notHeld);
    into.referred = into.referred || other.referred;
    if (into.orderAmount == 0) into.orderAmount = other.orderAmount;
    if (into.way.empty()) into.way = other.way;
    if (into.purchase.empty()) into.purchase = other.purchase;
}

// Adds the order to the list, or merges it into the same payer's same order there.
void addOrMerge(std::vector<Order>& orders, Order order) {
    const auto same = std::find_if(orders.begin(), orders.end(), [&](const Order& o) { return samePayment(o, order); });
    if (same == orders.end()) {
        orders.push_back(std::move(order));
    } else {
        merge(*same, order);
    }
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

// Adds what cannot be read to what was set aside under `asideKey` before, never overwriting it, and marks it untold
// (both written with the caller's next synchronize).
void addAside(const char* asideKey, fnd::Array unreadable) {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value("1"), kSetAsideUntoldKey);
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

// The ends still to be told, read strictly: what does not read is set aside and the ends that can be read out of it
// are kept with the others, written back at once.
std::vector<EndToTell> toTell() {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value value = defaults.objectForKey(kToTellKey);
    std::vector<EndToTell> ends;
    if (value.isNil()) return ends;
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
    if (unreadable.empty()) return ends;
    fnd::Log::warning(kTag, "a kept end still to be told cannot be read: it is set aside");
    std::vector<EndToTell> within;
    for (const fnd::Value& entry : unreadable) readableWithin(entry, within, readToTell);
    for (EndToTell& told : within) {
        if (std::none_of(ends.begin(), ends.end(), [&](const EndToTell& t) { return sameEnd(t, told); })) {
            ends.push_back(std::move(told));
        }
    }
    addAside(kToTellUnreadableKey, std::move(unreadable));
    writeEntries(kToTellKey, ends);
    return ends;
}

// Moves what cannot be read of the kept value aside, under its own key, added to what is there already, so
// that a later write of the kept records never overwrites it. The orders that can be read out of what is set
// aside are kept beside the others (into `found`), so that each is asked about before its payer's next order.
void setAsideUnreadable(std::vector<Order>& found) {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value value = defaults.objectForKey(kUnsettledKey);
    if (value.isNil()) return;
    fnd::Array readable;
    fnd::Array unreadable;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& entry : *list) (readRecord(entry) ? readable : unreadable).push_back(entry);
    } else {
        unreadable.push_back(value);
    }
    if (unreadable.empty()) return;
    fnd::Log::warning(kTag, "a kept record of unsettled payments cannot be read: it is set aside");
    std::vector<Order> within;
    for (const fnd::Value& entry : unreadable) readableWithin(entry, within, readRecord);
    // Compared with the entries as they read together, and read together themselves: an entry of a referred order
    // whose amount does not read is one with the first of its number, not with each, and takes its amount.
    std::vector<Order> kept;
    for (const fnd::Value& entry : readable) addOrMerge(kept, *readRecord(entry));
    const size_t earlier = found.size();
    for (Order& record : within) {
        const auto same = [&record](const Order& r) { return samePayment(r, record); };
        if (std::none_of(kept.begin(), kept.end(), same)) addOrMerge(found, std::move(record));
    }
    for (size_t i = earlier; i < found.size(); ++i) readable.push_back(entryOf(found[i]));
    addAside(KeptOrders::kUnreadableKey, std::move(unreadable));
    if (readable.empty()) {
        defaults.removeObjectForKey(kUnsettledKey);
    } else {
        defaults.setObject(fnd::Value(std::move(readable)), kUnsettledKey);
    }
    defaults.synchronize();
}

}  // namespace

void PayLater::made(Order& order, int64_t validity, double now) {
    order.qrValidity = validity;
    // Rounded up: never final before the back end is.
    order.payableUntil = static_cast<int64_t>(std::ceil(now + static_cast<double>(validity) + kMarginSeconds));
}

std::optional<double> PayLater::left(const Order& order, double now) {
    if (!order.madeToPayLater()) return std::nullopt;
    const bool validityRead = order.qrValidity > 0 && order.qrValidity <= kLongestValiditySeconds;
    const double bound = static_cast<double>(validityRead ? order.qrValidity : kLongestValiditySeconds) + kMarginSeconds;
    const double kept = order.payableUntil > 0 ? static_cast<double>(order.payableUntil) - now : -1;
    // Past by its own deadline (the time went by while the application was closed), with no validity to say the
    // clock was wrong: the back end is asked.
    if (order.payableUntil > 0 && kept <= 0 && !validityRead) return std::nullopt;
    return kept > 0 && kept <= bound ? kept : bound;
}

std::optional<std::string> KeptOrders::numberText(const fnd::Value& value) {
    auto text = recordText(value);
    if (text) std::erase_if(*text, [](unsigned char c) { return std::isspace(c) != 0; });
    return text;
}

KeptOrders::Read KeptOrders::orders() const {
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
            addOrMerge(kept.orders, std::move(*order));
        } else {
            kept.unreadable = true;
        }
    }
    return kept;
}

std::optional<Order> KeptOrders::order(const std::string& payer, const std::string& orderId) const {
    std::optional<Order> referred;
    for (Order& order : orders().orders) {
        if (order.mobileNo != payer || order.orderId != orderId) continue;
        if (!order.referred) return std::move(order);
        if (!referred) referred = std::move(order);
    }
    return referred;
}

std::vector<Order> KeptOrders::referred(const std::string& payer) const {
    std::vector<Order> found;
    for (Order& order : orders().orders) {
        if (order.mobileNo == payer && order.referred) found.push_back(std::move(order));
    }
    return found;
}

void KeptOrders::refer(const std::string& payer, const std::string& orderId) {
    std::vector<Order> orders = this->orders().orders;
    const auto open = std::find_if(orders.begin(), orders.end(), [&](const Order& o) {
        return o.mobileNo == payer && o.orderId == orderId && !o.referred;
    });
    if (open == orders.end()) return;
    Order referred = *open;
    orders.erase(open);
    referred.referred = true;
    addOrMerge(orders, std::move(referred));
    write(std::move(orders));
}

// Written at once, so that the orders are kept whatever ends the process next; what cannot be read is set aside
// first, never overwritten.
void KeptOrders::write(std::vector<Order> orders) {
    std::vector<Order> found;
    setAsideUnreadable(found);
    for (Order& order : found) {
        if (std::none_of(orders.begin(), orders.end(), [&](const Order& o) { return samePayment(o, order); })) {
            orders.push_back(std::move(order));
        }
    }
    writeEntries(kUnsettledKey, orders);
}

void KeptOrders::keep(const Order& order) {
    std::vector<Order> orders = this->orders().orders;
    const auto same = std::find_if(orders.begin(), orders.end(), [&](const Order& o) { return samePayment(o, order); });
    if (same != orders.end()) {
        *same = order;  // in its place: each order keeps its own
    } else {
        orders.push_back(order);
    }
    write(std::move(orders));
}

void KeptOrders::remove(const std::string& payer, const std::string& orderId) {
    std::vector<Order> orders = this->orders().orders;
    std::erase_if(orders, [&](const Order& o) { return o.mobileNo == payer && o.orderId == orderId && !o.referred; });
    write(std::move(orders));
}

void KeptOrders::setAside() {
    std::vector<Order> found;
    setAsideUnreadable(found);
    readSetAsideFiles();
}

void KeptOrders::readSetAsideFiles() {
    auto& defaults = fnd::UserDefaults::standard();
    for (const std::string& file : defaults.setAsideFiles()) {
        if (std::find(readFiles_.begin(), readFiles_.end(), file) != readFiles_.end()) continue;
        readFiles_.push_back(file);  // before reading: keeping what it holds looks again
        std::vector<Order> orders;
        std::vector<EndToTell> ends;
        if (const fnd::Value whole = fnd::PropertyList::readFile(file); !whole.isNil() && !whole.dictionary()) {
            // It reads, but not as preferences: the orders anywhere in it.
            readableWithin(whole, orders, readRecord);
        } else {
            for (const fnd::Value& entry : fnd::UserDefaults::entriesStillWhole(file, kUnsettledKey)) {
                readableWithin(entry, orders, readRecord);
            }
            for (const fnd::Value& entry : fnd::UserDefaults::entriesStillWhole(file, kToTellKey)) {
                readableWithin(entry, ends, readToTell);
            }
        }
        if (orders.empty() && ends.empty()) continue;
        fnd::Log::warning(kTag, "orders still kept in the preferences file set aside are kept again");
        std::vector<Order> kept = this->orders().orders;
        for (Order& order : orders) {
            if (std::none_of(kept.begin(), kept.end(), [&](const Order& o) { return samePayment(o, order); })) {
                addOrMerge(kept, std::move(order));
            }
        }
        write(std::move(kept));
        for (const EndToTell& end : ends) {
            auto now = this->ends();
            if (std::none_of(now.begin(), now.end(), [&](const EndToTell& e) { return sameEnd(e, end); })) keepEnd(end);
        }
    }
}

bool KeptOrders::untold() const {
    auto& defaults = fnd::UserDefaults::standard();
    return !defaults.objectForKey(kSetAsideUntoldKey).isNil() || !defaults.setAsideFiles().empty();
}

void KeptOrders::told() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.removeObjectForKey(kSetAsideUntoldKey);
    defaults.synchronize();
    // Its orders and ends are kept with the rest now, and the person has been told of it.
    for (const std::string& file : defaults.setAsideFiles()) {
        if (std::find(readFiles_.begin(), readFiles_.end(), file) != readFiles_.end()) defaults.setAsideFileRead(file);
    }
}

std::vector<EndToTell> KeptOrders::ends() {
    readSetAsideFiles();
    return toTell();
}

void KeptOrders::keepEnd(const EndToTell& end) {
    std::vector<EndToTell> ends = this->ends();
    const auto same = std::find_if(ends.begin(), ends.end(), [&](const EndToTell& e) { return sameEnd(e, end); });
    if (same != ends.end()) {
        *same = end;
    } else {
        ends.push_back(end);
    }
    writeEnds(ends);
}

void KeptOrders::removeEnd(const std::string& payer, const std::string& orderId) {
    std::vector<EndToTell> ends = this->ends();
    const auto before = ends.size();
    std::erase_if(ends, [&](const EndToTell& e) { return e.payer == payer && e.orderId == orderId; });
    if (ends.size() != before) writeEnds(ends);
}

void KeptOrders::writeEnds(const std::vector<EndToTell>& ends) { writeEntries(kToTellKey, ends); }

}  // namespace road
