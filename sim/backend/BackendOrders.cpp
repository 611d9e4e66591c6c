// The simulator's orders and Alipay orders, kept in "orders.json" of the order directory, with the numbering of
// the ids it issues, the tie of a payment order to the order it pays for, the paying lock and the QR validity.
#include <algorithm>

#include "platform/foundation/Log.h"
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

// Reads the orders a simulator before this one kept, with its Alipay orders. The next number follows every
// id issued before, whether or not the file says it ("nextOrder").
void BackendSimulator::Impl::loadOrders() {
    ordersFile.load([this](const fnd::Value& file) {
        auto read = kept::readList<SimulatedOrder>(file, "orders", kOrderFields);
        auto alipay = kept::readList<SimulatedAlipayOrder>(file, "alipayOrders", kAlipayOrderFields, kept::kMayBeAbsent);
        const fnd::Value& next = file["nextOrder"];
        if (!read || !alipay || !(next.isNil() || next.integer())) return false;
        uint64_t issued = 0;  // the highest number of the ids the simulator issued
        for (SimulatedOrder& order : *read) {
            issued = std::max(issued, issuedNumber(order.orderId));
            std::string id = order.orderId;
            orders[id] = std::move(order);
        }
        alipayOrders = std::move(*alipay);
        const int64_t said = next.integer().value_or(0);
        nextOrder = std::max<uint64_t>({1, issued + 1, said > 0 ? uint64_t(said) : 0});
        Log::info(kTag, "kept orders read: " + std::to_string(orders.size()));
        return true;
    });
}

// Reads the number the ids went on from ("nextOrder" of its own file), and takes the next past every id the kept
// orders and trades name: whichever of the files was set aside or removed, the others keep the numbers from going
// back to an id the phone may still hold.
void BackendSimulator::Impl::loadOrderNumbers() {
    numbersFile.load([this](const fnd::Value& file) {
        const auto next = file["nextOrder"].integer();
        if (!next || *next < 1) return false;
        nextOrder = std::max(nextOrder, uint64_t(*next));
        return true;
    });
    for (const SimulatedTrade& trade : trades) nextOrder = std::max(nextOrder, issuedNumber(trade.orderId) + 1);
}

// The number of an id the simulator issues ("SIM" and at least twelve digits), else 0.
uint64_t BackendSimulator::Impl::issuedNumber(std::string_view id) {
    if (!id.starts_with("SIM")) return 0;
    const std::string_view digits = id.substr(3);
    if (digits.size() < 12 || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    uint64_t n = 0;
    for (const char c : digits) n = n * 10 + uint64_t(c - '0');
    return n;
}

// Writes every order, the Alipay orders and the next number, and the next number on its own; called with `m` held.
void BackendSimulator::Impl::keepOrders() const {
    numbersFile.write(fnd::Value{{"nextOrder", static_cast<long long>(nextOrder)}});
    std::vector<SimulatedOrder> list;
    for (const auto& [id, order] : orders) list.push_back(order);
    ordersFile.write(fnd::Value{{"nextOrder", static_cast<long long>(nextOrder)},
                                {"orders", kept::writeList<SimulatedOrder>(list, kOrderFields)},
                                {"alipayOrders", kept::writeList<SimulatedAlipayOrder>(alipayOrders, kAlipayOrderFields)}});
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
        do {
            std::string number = std::to_string(impl_->nextOrder++);
            order.orderId = "SIM" + std::string(number.size() < 12 ? 12 - number.size() : 0, '0') + number;
        } while (impl_->orders.contains(order.orderId));
    }
    impl_->tieToHeldOrder(order);
    std::string id = order.orderId;
    impl_->orders[id] = std::move(order);
    impl_->keepOrders();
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
