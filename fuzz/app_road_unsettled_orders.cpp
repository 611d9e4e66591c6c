// A property list of any shape as the kept record of unsettled payments ("UnsettledOrders"), as a restart reads
// it from the preferences: the gate reads what it can, never drops what it cannot read (that is set aside under
// its own key, added to what was set aside before), and a payment kept after it reads back as kept. Every entry
// of the input is accounted for. Once the person has been told of what was set aside and the records are gone,
// the gate lets orders go again, so that the next input meets the gate's every check, not the refusal an
// earlier input left. The preferences live in memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/road/Charge.h"
#include "app/road/OrderGate.h"
#include "app/road/tests/GateProbe.h"
#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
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
    // the input (one, when it is no list) is kept or set aside, but a readable entry of the same payment, which
    // the new one replaces in its place.
    const size_t entries = count(value);
    const bool replaced =
        std::any_of(before.begin(), before.end(), [](const road::OrderGate::Record& r) { return r.orderId == kOrder; });
    const road::OrderGate::Record kept{kOrder, 100, "0002000002", "0000000002", "", kPayer, "card"};
    road::GateProbe::keepUnknown(kept);
    check(road::Charge::unknown(kept.orderId));
    const fnd::Value readableNow = defaults.objectForKey("UnsettledOrders");
    const fnd::Value asideNow = defaults.objectForKey(road::OrderGate::kUnreadableKey);
    const size_t readable = count(readableNow);
    const size_t aside = count(asideNow);
    // The new one is kept; what was set aside before stays, first.
    check(readable >= 1 && aside >= 1 && asideNow.array() && (*asideNow.array())[0] == fnd::Value("set aside before"));
    check((readable - 1) + (aside - 1) + (replaced ? 1 : 0) == entries);
    // Whatever was set aside, the gate still reads the rest: the new payment is its payer's unknown outcome, and
    // new orders are refused until the person has read of what was set aside, else as unknown.
    const auto after = road::GateProbe::unknownOutcomes();
    check(std::count_if(after.begin(), after.end(), [](const road::OrderGate::Record& r) { return r.orderId == kOrder; }) >= 1);
    check(after.size() == before.size() + (replaced ? 0 : 1));
    // What set aside is exactly what could not be read.
    const bool setAside = aside > 1;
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
