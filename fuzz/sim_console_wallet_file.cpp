// Any bytes as the buyer's wallet's file ("wallet.json" in the sandbox, the code it scanned last), read back by
// `wallet pay` with no QR code on screen, as after a restart: only a file holding a scanned code pays, and only
// the code of an order awaiting payment through its QR pays that order; anything else is said and pays nothing.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/World.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/console/Console.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// An order whose QR code the wallet can pay, and one whose QR code has expired.
constexpr const char* kPayable = "SIM000000000001";
constexpr const char* kExpired = "SIM000000000002";

struct Harness {
    fnd::World world;
    std::unique_ptr<sim::BackendSimulator> backend;
    std::unique_ptr<sim::Console> console;
    Harness() {
        fuzz_sandbox::useOwnSandbox("sim_console_wallet_file_fuzz", true);
        fnd::Log::setSink([](const fnd::LogLine&) {});
        backend = std::make_unique<sim::BackendSimulator>(sim::BackendConfig{});
        console = std::make_unique<sim::Console>(backend.get());
    }

    // Both orders unpaid, their QR codes as made: one payable for an hour, one past its validity.
    void setOrders() {
        for (const char* id : {kPayable, kExpired}) {
            sim::SimulatedOrder order;
            order.orderId = id;
            order.mobileNo = "13800138000";
            order.merchantId = sim::kDemoShopMerchantId;
            order.productId = "0000000001";
            order.amount = 100;
            if (!backend->updateOrder(order)) backend->addOrder(order);
            sim::SimulatedAlipayOrder qr;
            qr.outTradeNo = id;
            qr.payableUntil = fnd::Clock::now() + (id == kPayable ? std::chrono::hours(1) : std::chrono::hours(0));
            backend->putAlipayOrder(qr);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    harness.setOrders();
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(fnd::Sandbox::writeFile(fnd::Sandbox::home() + "/wallet.json", fnd::view(text)));

    // What the file says the wallet scanned, as the wallet keeps it: {"scanned": "<code>"}.
    const auto kept = fnd::Json::read(text);
    std::optional<std::string> scanned;
    if (kept && kept->isDictionary() && (*kept)["scanned"].isText() && !(*kept)["scanned"].stringValue().empty())
        scanned = (*kept)["scanned"].stringValue();

    std::ostringstream out;
    harness.console->wallet("pay", out);
    const bool paid = harness.backend->order(kPayable)->status == "paid";
    check(harness.backend->order(kExpired)->status != "paid");
    if (!scanned) {
        check(out.str() == "! no QR code is shown, and the buyer's wallet has scanned none\n");
        check(!paid);
    } else if (*scanned == std::string("SIMQR") + kPayable) {
        check(out.str() == "the buyer's wallet paid the QR code it scanned\n");
        check(paid);
    } else {
        check(out.str().starts_with("! the wallet's payment was refused"));
        check(!paid);
    }
    return 0;
}
