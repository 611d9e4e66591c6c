// The simulator's orders and Alipay orders, kept in "orders.json" of the order directory, with the numbering of
// the ids it issues, the tie of a payment order to the order it pays for, the paying lock and the QR validity.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "sim/backend/BackendSimulatorImpl.h"

namespace sim {

using fnd::Log;

namespace {

constexpr std::string_view kTag = "BackendSimulator";

// A moment kept as a date (seconds since 1970) as a time of the simulator's clock, and back: a QR's validity runs
// on across a restart by the wall clock.
fnd::TimePoint timeOfDate(double seconds) {
    const std::chrono::duration<double> ahead(seconds - fnd::Clock::date().secondsSince1970);
    return fnd::Clock::now() + std::chrono::duration_cast<fnd::Duration>(ahead);
}

double dateOfTime(fnd::TimePoint t) {
    return fnd::Clock::date().secondsSince1970 + std::chrono::duration<double>(t - fnd::Clock::now()).count();
}

// The fields of a kept order and of a kept Alipay order. An order's fields but its id may be absent (an order kept
// by hand names what it needs).
const kept::Field<SimulatedOrder> kOrderFields[] = {
    {.key = "orderId", .member = &SimulatedOrder::orderId, .nonEmpty = true},
    {.key = "mobileNo", .member = &SimulatedOrder::mobileNo, .required = kept::kMayBeAbsent},
    {.key = "merchantId", .member = &SimulatedOrder::merchantId, .required = kept::kMayBeAbsent},
    {.key = "productId", .member = &SimulatedOrder::productId, .required = kept::kMayBeAbsent},
    {.key = "orderDesc", .member = &SimulatedOrder::orderDesc, .required = kept::kMayBeAbsent},
    {.key = "amount", .member = &SimulatedOrder::amount, .required = kept::kMayBeAbsent},
    {.key = "status", .member = &SimulatedOrder::status, .required = kept::kMayBeAbsent},
    {.key = "paidAt", .member = &SimulatedOrder::paidAt, .required = kept::kMayBeAbsent},
};

const kept::Field<SimulatedAlipayOrder> kAlipayOrderFields[] = {
    {.key = "outTradeNo", .member = &SimulatedAlipayOrder::outTradeNo, .nonEmpty = true},
    // Kept as made: pre-created or paid, by the code of its state.
    {.key = "state",
     .member = kept::Custom<SimulatedAlipayOrder>{
         [](const fnd::Value& v, SimulatedAlipayOrder& a) {
             for (const AlipayState made : {AlipayState::PreCreated, AlipayState::Paid}) {
                 if (v.isText() && v.stringValue() == alipayStateName(made).code) {
                     a.state = made;
                     return true;
                 }
             }
             return false;
         },
         [](const SimulatedAlipayOrder& a) { return fnd::Value(alipayStateName(a.state).code); }}},
    {.key = "date", .member = &SimulatedAlipayOrder::date},
    {.key = "time", .member = &SimulatedAlipayOrder::time},
    {.key = "price", .member = &SimulatedAlipayOrder::price},
    {.key = "totalfee", .member = &SimulatedAlipayOrder::totalfee},
    {.key = "cmobile", .member = &SimulatedAlipayOrder::cmobile},
    // The QR's validity ends at a date, seconds since 1970.
    {.key = "payableUntil",
     .member = kept::Custom<SimulatedAlipayOrder>{
         [](const fnd::Value& v, SimulatedAlipayOrder& a) {
             if (!v.isNumber()) return false;
             a.payableUntil = timeOfDate(v.doubleValue());
             return true;
         },
         [](const SimulatedAlipayOrder& a) { return fnd::Value(dateOfTime(a.payableUntil)); }}},
};

}  // namespace

static_assert([] {
    for (size_t i = 0; i < kNumberSeriesCount; ++i)
        if (kNumberForms[i].series != NumberSeries(i)) return false;
    return true;
}(), "kNumberForms lists the series in their order");

namespace {

// A next number as kept: a whole number from 1, or one past the largest the simulator can keep (a number beyond the
// 64-bit range, which the JSON reader gives as a double, reads as none left, never as a smaller one); nothing when it
// is neither.
std::optional<uint64_t> keptNext(const fnd::Value& v) {
    if (const auto n = v.integer()) return *n >= 1 ? std::optional<uint64_t>(uint64_t(*n)) : std::nullopt;
    if (const auto d = v.number(); d && *d >= 0x1p63) return std::numeric_limits<uint64_t>::max();
    return std::nullopt;
}

long long writtenNext(uint64_t next) { return static_cast<long long>(std::min(next, kNoNumberLeft)); }

// The number the digits write, whatever their length; the largest 64-bit unsigned number for one beyond it.
uint64_t numberOfDigits(std::string_view digits) {
    constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
    uint64_t n = 0;
    for (const char c : digits) {
        const uint64_t digit = uint64_t(c - '0');
        if (n > (kMost - digit) / 10) return kMost;
        n = n * 10 + digit;
    }
    return n;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The next numbers a kept file names (each series' key, absent or a next number) taken as the next ones where they
// are further on; false (and nothing taken) when one is there that is no next number.
bool BackendSimulator::Impl::followKeptNext(const fnd::Value& file) {
    std::array<std::optional<uint64_t>, kNumberSeriesCount> said;
    for (size_t i = 0; i < kNumberSeriesCount; ++i) {
        const fnd::Value& v = file[kNumberForms[i].key];
        if (v.isNil()) continue;
        said[i] = keptNext(v);
        if (!said[i]) return false;
    }
    for (size_t i = 0; i < kNumberSeriesCount; ++i)
        if (said[i]) next[i] = std::max(next[i], *said[i]);
    return true;
}

// Reads the orders a simulator before this one kept, with its Alipay orders and the next number of every series it
// wrote with them. The next numbers follow every id of an order it issued too, whether or not the file says it; a
// description is the client's text, never a number the simulator issued, and is not read as one.
void BackendSimulator::Impl::loadOrders() {
    numbersKnown = ordersFile.load([this](const fnd::Value& file) {
            auto read = kept::readList<SimulatedOrder>(file, "orders", kOrderFields);
            auto alipay =
                kept::readList<SimulatedAlipayOrder>(file, "alipayOrders", kAlipayOrderFields, kept::kMayBeAbsent);
            if (!read || !alipay || !followKeptNext(file)) return false;
            for (SimulatedOrder& order : *read) {
                for (const NumberForm& form : kNumberForms)
                    if (!form.carrier) followIssued(form, order.orderId);
                std::string id = order.orderId;
                orders[id] = std::move(order);
            }
            alipayOrders = std::move(*alipay);
            Log::info(kTag, "kept orders read: " + std::to_string(orders.size()));
            return true;
        });
}

// Reads the numbers the series went on from (their own file; "nextOrder" must be there, the others may be absent),
// and takes the next past every id the payments taken name: whichever of the files was set aside or removed, the
// others keep the numbers from going back to an id the phone may still hold. Only approved payments count, whose
// orders the back end held: a refused one names whatever id its client sent.
void BackendSimulator::Impl::loadOrderNumbers() {
    if (numbersFile.load([this](const fnd::Value& file) { return !file[kNumberForms[0].key].isNil() && followKeptNext(file); },
                         [this](std::string_view text) { followLegible(text); }))
        numbersKnown = true;
    for (const SimulatedTrade& trade : trades) {
        if (trade.respCode != "0000") continue;
        for (const NumberForm& form : kNumberForms)
            if (!form.carrier) followIssued(form, trade.orderId);
    }
    // On a directory a simulator used before whose files of numbers are gone, no file tells how far every series came
    // (an order registered and never paid is named nowhere else): each goes on from the time of this start in
    // milliseconds since 1970, past every number of a simulator that issued fewer than one a millisecond since its own
    // start. A new directory starts each series at its first number.
    const bool usedBefore = foundBefore || !trades.empty() || !accounts.empty() || tradesFile.setAsideLies() ||
                            accountsFile.setAsideLies() || ordersFile.setAsideLies() || numbersFile.setAsideLies();
    if (!numbersKnown && usedBefore && fd >= 0) {
        const double millis = std::floor(fnd::Clock::date().secondsSince1970 * 1000);
        const uint64_t floor = millis > 0 && millis < double(kNoNumberLeft) ? uint64_t(millis) : 0;
        for (uint64_t& n : next) n = std::max(n, floor);
        Log::warning(kTag, "the numbers issued before are not kept: each series goes on from " + std::to_string(floor) +
                               ", the time in milliseconds");
    }
    // What the numbers now are is kept at once, so that a file set aside leaves them written for the next run.
    keepNumbers();
}

// A file of numbers that does not read (damaged, of another file's shape, or holding a number too long for the JSON
// reader) still tells what it legibly says: every series' key followed by its number (quoted or not) takes the series at least that far, as the
// numbers only go up.
void BackendSimulator::Impl::followLegible(std::string_view text) {
    const auto skipSpaces = [&](size_t i) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        return i;
    };
    for (const NumberForm& form : kNumberForms) {
        const std::string key = "\"" + std::string(form.key) + "\"";
        for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
            size_t i = skipSpaces(at + key.size());
            if (i >= text.size() || text[i] != ':') continue;
            i = skipSpaces(i + 1);
            if (i < text.size() && text[i] == '"') ++i;
            size_t end = i;
            while (end < text.size() && isDigit(text[end])) ++end;
            if (end == i) continue;
            uint64_t& n = next[size_t(form.series)];
            n = std::max(n, numberOfDigits(text.substr(i, end - i)));
            numbersKnown = true;
        }
    }
}

void BackendSimulator::Impl::followIssued(const NumberForm& form, std::string_view id) {
    if (!id.starts_with(form.prefix)) return;
    const std::string_view digits = id.substr(form.prefix.size());
    if (digits.size() < form.digits || digits.find_first_not_of("0123456789") != std::string_view::npos) return;
    // One beyond every number the simulator can keep leaves none after it.
    const uint64_t n = numberOfDigits(digits);
    uint64_t& after = next[size_t(form.series)];
    after = std::max(after, n == std::numeric_limits<uint64_t>::max() ? n : n + 1);
}

// The next id of the series no order holds; called with `m` held. Each number is used once, held or not.
std::optional<std::string> BackendSimulator::Impl::issue(NumberSeries series) {
    const NumberForm& form = kNumberForms[size_t(series)];
    uint64_t& n = next[size_t(series)];
    for (;;) {
        if (n >= kNoNumberLeft) {
            Log::error(kTag, "the " + std::string(form.prefix) + " numbers have come to the largest the simulator can "
                             "keep (" + std::to_string(kNoNumberLeft) + "): no more is issued");
            return std::nullopt;
        }
        const std::string digits = std::to_string(n++);
        std::string id = std::string(form.prefix) +
                         std::string(digits.size() < form.digits ? form.digits - digits.size() : 0, '0') + digits;
        if (!orders.contains(id)) return id;
    }
}

// Writes the next number of every series; called with `m` held.
void BackendSimulator::Impl::keepNumbers() const {
    fnd::Value numbers = fnd::Value(fnd::Dictionary{});
    for (size_t i = 0; i < kNumberSeriesCount; ++i) numbers.dictionary()->set(kNumberForms[i].key, writtenNext(next[i]));
    numbersFile.write(numbers);
}

// Writes every order, the Alipay orders and the next number of every series, and the next numbers on their own;
// called with `m` held.
void BackendSimulator::Impl::keepOrders() const {
    keepNumbers();
    std::vector<SimulatedOrder> list;
    for (const auto& [id, order] : orders) list.push_back(order);
    fnd::Value file = fnd::Value(fnd::Dictionary{});
    for (size_t i = 0; i < kNumberSeriesCount; ++i) file.dictionary()->set(kNumberForms[i].key, writtenNext(next[i]));
    file.dictionary()->set("orders", kept::writeList<SimulatedOrder>(list, kOrderFields));
    file.dictionary()->set("alipayOrders", kept::writeList<SimulatedAlipayOrder>(alipayOrders, kAlipayOrderFields));
    ordersFile.write(file);
}

// A payment order registered for an order the back end holds (its description is that order's number, with
// the same merchant and amount) is tied to it: paying either pays the other and every payment order of the
// same order. Called with `m` held, on an order about to be stored.
bool BackendSimulator::Impl::paysFor(const SimulatedOrder& payment, const SimulatedOrder& held) {
    return payment.orderId != held.orderId && !payment.orderDesc.empty() && payment.orderDesc == held.orderId &&
           payment.merchantId == held.merchantId && payment.amount == held.amount;
}

void BackendSimulator::Impl::tieToHeldOrder(SimulatedOrder& order) {
    auto paid = [](const SimulatedOrder& o) { return o.status == "paid"; };
    // The order it pays for, or the order itself when payment orders pay for it.
    auto held = orders.find(order.orderDesc);
    const bool isPayment = held != orders.end() && paysFor(order, held->second);
    const SimulatedOrder* target = isPayment ? &held->second : &order;
    std::vector<SimulatedOrder*> tied;
    if (isPayment) tied.push_back(&held->second);
    for (auto& [id, o] : orders)
        if (id != order.orderId && paysFor(o, *target)) tied.push_back(&o);
    if (tied.empty()) return;
    // Newly paid: the others follow. Registered for an order paid already: it is paid with it.
    const SimulatedOrder* paidOne = paid(order) ? &order : nullptr;
    if (!paidOne && isPayment && paid(held->second)) paidOne = &held->second;
    if (!paidOne) return;
    const std::string paidAt = paidOne->paidAt;
    for (SimulatedOrder* o : tied) {
        if (paid(*o)) continue;
        o->status = "paid";
        o->paidAt = paidAt;
    }
    if (!paid(order)) {
        order.status = "paid";
        order.paidAt = paidAt;
    }
}

std::string BackendSimulator::addOrder(SimulatedOrder order) {
    std::lock_guard lock(impl_->m);
    // An id is issued once: never one an order already holds.
    if (order.orderId.empty()) {
        auto id = impl_->issue(NumberSeries::Order);
        if (!id) return {};
        order.orderId = std::move(*id);
    }
    impl_->tieToHeldOrder(order);
    std::string id = order.orderId;
    impl_->orders[id] = std::move(order);
    impl_->keepOrders();
    return id;
}

std::optional<std::string> BackendSimulator::issueNumber(NumberSeries series) {
    std::lock_guard lock(impl_->m);
    auto id = impl_->issue(series);
    if (id) impl_->keepOrders();
    return id;
}

std::optional<SimulatedOrder> BackendSimulator::order(const std::string& orderId) const {
    std::lock_guard lock(impl_->m);
    auto it = impl_->orders.find(orderId);
    if (it == impl_->orders.end()) return std::nullopt;
    return it->second;
}

const AlipayStateName& alipayStateName(AlipayState state) {
    for (const AlipayStateName& name : kAlipayStates)
        if (name.state == state) return name;
    return kAlipayStates[0];
}

std::optional<SimulatedAlipayOrder> BackendSimulator::alipayOrder(const std::string& outTradeNo) const {
    std::lock_guard lock(impl_->m);
    for (const SimulatedAlipayOrder& order : impl_->alipayOrders)
        if (order.outTradeNo == outTradeNo) return order;
    return std::nullopt;
}

std::vector<SimulatedAlipayOrder> BackendSimulator::alipayOrders() const {
    std::lock_guard lock(impl_->m);
    return impl_->alipayOrders;
}

void BackendSimulator::putAlipayOrder(SimulatedAlipayOrder order) {
    std::lock_guard lock(impl_->m);
    auto& all = impl_->alipayOrders;
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto& a) { return a.outTradeNo == order.outTradeNo; });
    if (it != all.end()) {
        *it = std::move(order);
    } else {
        all.push_back(std::move(order));
    }
    impl_->keepOrders();
}

std::vector<SimulatedOrder> BackendSimulator::paidOrders(const std::string& merchantId) const {
    std::vector<SimulatedOrder> paid;
    {
        std::lock_guard lock(impl_->m);
        for (const auto& [id, order] : impl_->orders) {
            if (order.status == "paid" && order.merchantId == merchantId) paid.push_back(order);
        }
    }
    // Ids of one series grow in length past their padding: a shorter id was issued first.
    std::stable_sort(paid.begin(), paid.end(), [](const SimulatedOrder& a, const SimulatedOrder& b) {
        return a.orderId.size() < b.orderId.size();
    });
    return paid;
}

std::optional<SimulatedOrder> BackendSimulator::paidOrderFor(const std::string& merchantId,
                                                             const std::string& orderDesc) const {
    std::lock_guard lock(impl_->m);
    for (const auto& [id, order] : impl_->orders) {
        if (order.status == "paid" && order.merchantId == merchantId && order.orderDesc == orderDesc) return order;
    }
    return std::nullopt;
}

bool BackendSimulator::updateOrder(const SimulatedOrder& order) {
    std::lock_guard lock(impl_->m);
    auto it = impl_->orders.find(order.orderId);
    if (it == impl_->orders.end()) return false;
    SimulatedOrder stored = order;
    impl_->tieToHeldOrder(stored);
    it->second = std::move(stored);
    impl_->keepOrders();
    return true;
}

std::unique_lock<std::recursive_mutex> BackendSimulator::payingLock() {
    return std::unique_lock(impl_->paying);
}

void BackendSimulator::setQrValidity(std::chrono::seconds validity) {
    std::lock_guard lock(impl_->m);
    impl_->qrValidity = validity;
}

std::chrono::seconds BackendSimulator::qrValidity() const {
    {
        std::lock_guard lock(impl_->m);
        if (impl_->qrValidity) return *impl_->qrValidity;
    }
    return std::chrono::seconds(qr::validitySeconds());
}

}  // namespace sim
