// A property list of any shape as the kept record of unsettled payments ("UnsettledOrders"), as a restart reads
// it from the preferences: the gate reads what it can, never drops what it cannot read (that is set aside under
// its own key, added to what was set aside before), and a payment kept after it reads back as kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/road/Charge.h"
#include "app/road/OrderGate.h"
#include "app/road/tests/GateProbe.h"
#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kPayer = "13800138000";

struct Harness {
    fnd::World world;
    Harness() {
        fuzz_sandbox::useOwnSandbox("app_road_unsettled_orders_fuzz");
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", kPayer}, {"userName", kPayer}, {"token", "T"}});
    }
};

size_t count(const fnd::Value& value) {
    if (value.isNil()) return 0;
    if (const fnd::Array* list = value.array()) return list->size();
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    auto& defaults = fnd::UserDefaults::standard();
    defaults.removeObjectForKey("UnsettledOrders");
    defaults.setObject(fnd::Value(fnd::Array{fnd::Value("set aside before")}), road::OrderGate::kUnreadableKey);
    const fnd::Value value = fnd::PropertyList::read(fnd::ByteView(data, size));
    if (!value.isNil()) defaults.setObject(value, "UnsettledOrders");

    const auto gate = road::OrderGate::shared();
    (void)gate->refusal();
    const auto before = road::GateProbe::unknownOutcomes();
    for (const auto& record : before) {
        if (record.mobileNo != kPayer || record.orderId.empty()) std::abort();
    }
    // A payment kept now joins what could be read; what could not is set aside, none of it lost: every entry of
    // the input (one, when it is no list) is kept or set aside, but an entry of the same payment, which the new
    // one replaces in its place.
    const size_t entries = count(value);
    const road::OrderGate::Record kept{"FUZZ-ORDER", 100, "0002000002", "0000000002", "", kPayer, "card"};
    road::GateProbe::keepUnknown(kept);
    if (!road::Charge::unknown(kept.orderId)) std::abort();
    const size_t readable = count(defaults.objectForKey("UnsettledOrders"));
    const size_t aside = count(defaults.objectForKey(road::OrderGate::kUnreadableKey));
    if (readable < 1 || aside < 1) std::abort();  // the new one is kept; what was set aside before stays
    const size_t accounted = (readable - 1) + (aside - 1);
    if (accounted != entries && accounted + 1 != entries) std::abort();
    defaults.removeObjectForKey("UnsettledOrders");
    defaults.removeObjectForKey(road::OrderGate::kUnreadableKey);
    return 0;
}
