// Arbitrary bytes as the simulator's kept orders ("orders.json" of its order directory) through a simulator
// started on that directory: the orders it reads answer by their ids, a new order never takes the id of one
// kept, and a file that does not read, in any entry, is set aside whole and unchanged, never written over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Json.h"
#include "sim/backend/BackendSimulator.h"

namespace {

namespace fs = std::filesystem;
using fuzz_sandbox::fileContent;


}  // namespace

// Every input starts a simulator, which reads its handler tables and fixtures anew.
extern "C" long posFuzzReplayRuns() { return 150; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path directory = fuzz_sandbox::quietFolder("sim_backend_kept_orders_fuzz", "orders");
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz_sandbox::writeAlone(directory, "orders.json", input);

    // The ids the file names, when the simulator reads it: every order has a non-empty text id and its other
    // fields, where there, are texts (the amount a whole number), every Alipay order reads, and "nextOrder", where
    // there, is a whole number (or one beyond the 64-bit range). Anything less and nothing of it is read.
    std::vector<std::string> keptIds;
    const auto kept = fnd::Json::read(input);
    const auto text = [](const fnd::Value& v) { return v.isNil() || v.isText(); };
    const auto whole = [](const fnd::Value& v) { return v.isNil() || v.integer().has_value(); };
    const auto beyond = [](const fnd::Value& v) { return !v.integer() && v.number() && *v.number() >= 0x1p63; };
    const auto orderReads = [&](const fnd::Value& o) {
        if (!o.isDictionary() || !o["orderId"].isText() || o["orderId"].stringValue().empty() || !whole(o["amount"]))
            return false;
        for (const char* key : {"mobileNo", "merchantId", "productId", "orderDesc", "status", "paidAt"})
            if (!text(o[key])) return false;
        return true;
    };
    const auto alipayReads = [](const fnd::Value& a) {
        if (!a.isDictionary() || !a["outTradeNo"].isText() || a["outTradeNo"].stringValue().empty()) return false;
        if (!a["state"].isText() || (a["state"].stringValue() != "2" && a["state"].stringValue() != "4")) return false;
        if (!a["payableUntil"].isNumber()) return false;
        for (const char* key : {"date", "time", "price", "totalfee", "cmobile"})
            if (!a[key].isText()) return false;
        return true;
    };
    bool readable = kept && kept->isDictionary() && (*kept)["orders"].isArray() &&
                    (whole((*kept)["nextOrder"]) || beyond((*kept)["nextOrder"])) &&
                    ((*kept)["alipayOrders"].isNil() || (*kept)["alipayOrders"].isArray());
    for (size_t i = 0; readable && i < (*kept)["orders"].count(); ++i) readable = orderReads((*kept)["orders"][i]);
    for (size_t i = 0; readable && i < (*kept)["alipayOrders"].count(); ++i) readable = alipayReads((*kept)["alipayOrders"][i]);
    // Whether what it names leaves no order number to issue: a next number at the largest 64-bit number or beyond,
    // or an id issued whose number is the largest but one or beyond (whatever its length).
    bool noneLeft = false;
    if (readable) {
        const fnd::Value& list = (*kept)["orders"];
        for (size_t i = 0; i < list.count(); ++i) keptIds.push_back(list[i]["orderId"].stringValue());
        const fnd::Value& next = (*kept)["nextOrder"];
        noneLeft = beyond(next) || next.integer() == std::numeric_limits<int64_t>::max();
        for (const std::string& id : keptIds) {
            if (!id.starts_with("SIM") || id.size() < 15 || id.find_first_not_of("0123456789", 3) != std::string::npos)
                continue;
            const std::string digits = id.substr(std::min(id.find_first_not_of('0', 3), id.size()));
            noneLeft = noneLeft || digits.size() > 19 || (digits.size() == 19 && digits >= "9223372036854775806");
        }
    }

    sim::BackendConfig config;
    config.orderDirectory = directory.string();
    sim::BackendSimulator backend(config);
    if (!readable && fileContent(directory / "orders.json.unreadable") != input) std::abort();
    for (const std::string& id : keptIds) {
        const auto order = backend.order(id);
        if (!order || order->orderId != id) std::abort();
        (void)backend.paidOrderFor(order->merchantId, order->orderDesc);
    }

    sim::SimulatedOrder fresh;
    fresh.mobileNo = "13800138000";
    fresh.merchantId = sim::kDemoShopMerchantId;
    fresh.productId = "0000000001";
    fresh.amount = 1250;
    const std::string id = backend.addOrder(fresh);
    if (id.empty() != noneLeft) std::abort();  // refused only past the largest number, never wrapped
    if (id.empty()) return 0;
    for (const std::string& keptId : keptIds) {
        if (keptId == id) std::abort();  // an id issued twice
    }
    if (!backend.order(id)) std::abort();
    return 0;
}
