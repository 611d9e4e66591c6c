// A property list of any shape as the kept record of unsettled payments ("UnsettledOrders"), as a restart reads
// it from the preferences: the gate reads what it can (entries of one payment as one: one payer's order not referred
// to customer service, or one referred of the same amount, which stays beside a new order of its number), never drops what it
// cannot read (that is set aside under its own key, added to what was set aside before), keeps beside the rest each
// order that can still be read out of what it set aside (an entry written on its own, within a list or as JSON
// text), and a payment kept after it reads back as kept. Every entry of the input is accounted for, and every order kept from what was set aside is
// one that stands in it, once. Once the person has been told of what was set aside and the records are gone,
// the gate lets orders go again, so that the next input meets the gate's every check, not the refusal an
// earlier input left. The preferences live in memory.
#include <algorithm>
#include <compare>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/road/Charge.h"
#include "app/road/OrderGate.h"
#include "app/road/tests/GateProbe.h"
#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kPayer = "13800138000";
constexpr const char* kOrder = "FUZZ-ORDER";

size_t count(const fnd::Value& value) {
    if (value.isNil()) return 0;
    if (const fnd::Array* list = value.array()) return list->size();
    return 1;
}

void check(bool condition) {
    if (!condition) std::abort();
}

// A payment as the kept records name it: payer (spaces left out), order id, whether it was referred to customer
// service, and its amount in fen (0 when it does not read).
struct Payment {
    std::string payer;
    std::string orderId;
    bool referred = false;
    int32_t fen = 0;
    auto operator<=>(const Payment&) const = default;
};

// One payment: one payer's one order among those not referred, and among those referred, one of the same amount
// (an amount that does not read is any). A referred order stays beside a new order of its number.
bool same(const Payment& a, const Payment& b) {
    if (a.payer != b.payer || a.orderId != b.orderId || a.referred != b.referred) return false;
    return !a.referred || a.fen == b.fen || a.fen == 0 || b.fen == 0;
}

std::optional<std::string> textOf(const fnd::Value& value) {
    if (value.isText() || value.isNumber()) return value.stringValue();
    return std::nullopt;
}

std::optional<Payment> paymentOf(const fnd::Value& entry) {
    const auto payer = textOf(entry["mobileNo"]);
    const auto orderId = textOf(entry["orderId"]);
    if (!payer || !orderId) return std::nullopt;
    std::string number = *payer;
    std::erase_if(number, [](unsigned char c) { return std::isspace(c) != 0; });
    const bool referred = textOf(entry["referred"]).value_or("") == "1";
    const int32_t fen = ModelQmOrder::fenAmount(textOf(entry["orderAmt"]).value_or("")).value_or(0);
    return Payment{number, *orderId, referred, fen};
}

// Adds the payment to the list, or into the same one there (which takes its amount when it had none).
void addOnce(std::vector<Payment>& payments, const Payment& payment) {
    const auto found = std::find_if(payments.begin(), payments.end(), [&](const Payment& p) { return same(p, payment); });
    if (found == payments.end()) {
        payments.push_back(payment);
    } else if (found->fen == 0) {
        found->fen = payment.fen;
    }
}

// The payments of the entries the gate reads as they stand (an order id that is no empty text, a payer), each once,
// in the order first written.
std::vector<Payment> readableOnce(const fnd::Value& value) {
    std::vector<Payment> payments;
    const auto add = [&payments](const fnd::Value& entry) {
        const auto payment = paymentOf(entry);
        if (!entry.dictionary() || !payment || payment->orderId.empty()) return;
        addOnce(payments, *payment);
    };
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& entry : *list) add(entry);
    }
    return payments;
}

// Every payment named anywhere in a value set aside: by a dictionary at any depth, within a list, a dictionary
// or a JSON text. An order kept from what was set aside is one of these.
void namedWithin(const fnd::Value& value, std::set<Payment>& named, int depth = 0) {
    if (depth > 16) return;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& item : *list) namedWithin(item, named, depth + 1);
    } else if (const fnd::Dictionary* entry = value.dictionary()) {
        if (const auto payment = paymentOf(value)) named.insert(*payment);
        for (const auto& [key, item] : *entry) namedWithin(item, named, depth + 1);
    } else if (const std::string* text = value.text()) {
        if (const auto parsed = fnd::Json::read(*text)) namedWithin(*parsed, named, depth + 1);
    }
}

// The payments plainly written in a value set aside, which the gate must keep: a dictionary whose order id (not
// empty) and payer are texts, as it stands, within a list, or written as JSON text, a few levels deep. A
// dictionary that is no such entry is not looked into (the gate may read it as an entry of its own).
void plainWithin(const fnd::Value& value, std::set<Payment>& plain, int depth = 0) {
    if (depth > 4) return;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& item : *list) plainWithin(item, plain, depth + 1);
    } else if (value.dictionary()) {
        const std::string* orderId = value["orderId"].text();
        if (orderId && !orderId->empty() && value["mobileNo"].isText()) plain.insert(*paymentOf(value));
    } else if (const std::string* text = value.text()) {
        if (const auto parsed = fnd::Json::read(*text); parsed && !parsed->isText()) {
            plainWithin(*parsed, plain, depth + 1);
        }
    }
}

struct Harness {
    fnd::World world;
    Harness() {
        fuzz_sandbox::useOwnSandbox("app_road_unsettled_orders_fuzz", true);
        fnd::Log::setSink([](const fnd::LogLine&) {});
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", kPayer}, {"userName", kPayer}, {"token", "T"}});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const fnd::Value value = fnd::PropertyList::read(fnd::ByteView(data, size));
    auto& defaults = fnd::UserDefaults::standard();
    defaults.removeObjectForKey("UnsettledOrders");
    defaults.setObject(fnd::Value(fnd::Array{fnd::Value("set aside before")}), road::OrderGate::kUnreadableKey);
    if (!value.isNil()) defaults.setObject(value, "UnsettledOrders");

    const auto gate = road::OrderGate::shared();
    const road::Refusal first = gate->refusal();
    const auto before = road::GateProbe::unknownOutcomes();
    for (const auto& record : before) check(record.mobileNo == kPayer && !record.orderId.empty());
    // Nothing read yet is set aside: an entry that cannot be read refuses new orders until the person is told;
    // else a payment of the user without a known outcome refuses them.
    const bool unreadableFound = first == road::Refusal::RecordUnreadable;
    if (!unreadableFound) check(first == (before.empty() ? road::Refusal::None : road::Refusal::OutcomeUnknown));

    // A payment kept now joins what could be read; what could not is set aside, none of it lost: every entry of
    // the input (one, when it is no list) is kept, as one with the others of its payment, or set aside; a readable
    // payment the same as the new one is replaced in its place. The orders read out of what was set aside follow the
    // kept ones.
    const size_t entries = count(value);
    const std::vector<Payment> readableInput = readableOnce(value);
    const Payment keptPayment{kPayer, kOrder, false, 100};
    // The payer's order not referred is replaced in its place (a referred one of its number stays beside it).
    std::vector<Payment> keptOfInput = readableInput;
    const auto replacedAt = std::find_if(keptOfInput.begin(), keptOfInput.end(),
                                         [&](const Payment& p) { return same(p, keptPayment); });
    const bool replaced = replacedAt != keptOfInput.end();
    if (replaced) {
        *replacedAt = keptPayment;
    } else {
        keptOfInput.push_back(keptPayment);
    }
    const road::OrderGate::Record kept{kOrder, 100, "0002000002", "0000000002", "", kPayer, "card"};
    road::GateProbe::keepUnknown(kept);
    check(road::Charge::unknown(kept.orderId));
    const fnd::Value readableNow = defaults.objectForKey("UnsettledOrders");
    const fnd::Value asideNow = defaults.objectForKey(road::OrderGate::kUnreadableKey);
    const size_t readable = count(readableNow);
    const size_t aside = count(asideNow);
    // The new one is kept; what was set aside before stays, first.
    check(readable >= 1 && aside >= 1 && readableNow.array() && asideNow.array() &&
          (*asideNow.array())[0] == fnd::Value("set aside before"));
    const fnd::Array& keptList = *readableNow.array();
    const fnd::Array& asideList = *asideNow.array();
    const size_t setAsideNow = aside - 1;
    check(setAsideNow <= entries);
    check(readable >= keptOfInput.size());
    const size_t readOut = readable - keptOfInput.size();
    // What was read out of the set-aside entries is a payment named there, kept once, and nothing read out of
    // them stands for an entry that was kept as it is.
    std::set<Payment> named;
    std::set<Payment> plain;
    for (size_t i = 1; i < asideList.size(); ++i) {
        namedWithin(asideList[i], named);
        plainWithin(asideList[i], plain);
    }
    std::vector<Payment> keptPayments;
    size_t readOutOfPayer = 0;
    for (size_t i = 0; i < keptList.size(); ++i) {
        const auto payment = paymentOf(keptList[i]);
        check(payment.has_value());
        // Each payment is kept once: no two entries are the same payment.
        check(std::none_of(keptPayments.begin(), keptPayments.end(), [&](const Payment& p) { return same(p, *payment); }));
        keptPayments.push_back(*payment);
        if (i < keptOfInput.size()) {
            // What could be read stays as it was written, one entry for each of its payments, in its place.
            check(*payment == keptOfInput[i]);
            continue;
        }
        check(named.contains(*payment));
        if (payment->payer == kPayer && !payment->referred) ++readOutOfPayer;
    }
    // Each payment plainly written in what was set aside is kept.
    for (const Payment& payment : plain) {
        check(std::any_of(keptPayments.begin(), keptPayments.end(), [&](const Payment& p) { return same(p, payment); }));
    }
    // Whatever was set aside, the gate still reads the rest: the new payment is its payer's unknown outcome, as is
    // each of the payer's orders not referred read out of what was set aside (a referred one is no unknown outcome), and new orders are refused until the person has
    // read of what was set aside, else as unknown.
    const auto after = road::GateProbe::unknownOutcomes();
    check(std::count_if(after.begin(), after.end(), [](const road::OrderGate::Record& r) { return r.orderId == kOrder; }) == 1);
    check(after.size() == before.size() + (replaced ? 0 : 1) + readOutOfPayer);
    check(readOut == 0 || setAsideNow > 0);
    // What set aside is exactly what could not be read.
    const bool setAside = setAsideNow > 0;
    check(setAside == unreadableFound);
    check(gate->refusal() == (setAside ? road::Refusal::RecordUnreadable : road::Refusal::OutcomeUnknown));
    // The person reads what was set aside (the caller of admit() tells it); with nothing kept, nothing refuses
    // the next order.
    defaults.removeObjectForKey("UnsettledOrders");
    (void)gate->admit();
    check(gate->refusal() == road::Refusal::None);
    defaults.removeObjectForKey(road::OrderGate::kUnreadableKey);
    return 0;
}
