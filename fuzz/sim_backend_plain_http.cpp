// Arbitrary bytes as a request line's target on the simulator's plain HTTP side ("path?query", the query's names and
// values percent-decoded as the server hands them on), above all the QR picture ("alipayQr") and the buyer's wallet
// paying it ("alipayQrPay"): every request is answered with a status and a content type, a QR picture is a PNG, and
// only the wallet's payment of a QR still payable pays its order, once: an order paid already, a QR past its validity
// or a number that names no QR is refused, and nothing else changes an order.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "sim/backend/BackendSimulator.h"

namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// The orders behind the QRs, each as every input starts: unpaid with a QR payable for an hour, unpaid with its QR's
// validity passed, and paid already.
struct Held {
    const char* id;
    bool payable;
    bool paid;
};
constexpr Held kHeld[] = {{"SIM000000000101", true, false}, {"SIM000000000102", false, false}, {"SIM000000000103", true, true}};

std::string decoded(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Query queryOf(std::string_view text) {
    Query query;
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        const size_t eq = pair.find('=');
        if (!pair.empty())
            query.emplace_back(decoded(pair.substr(0, eq)), eq == std::string_view::npos ? "" : decoded(pair.substr(eq + 1)));
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    }
    return query;
}

std::unique_ptr<sim::BackendSimulator> freshSimulator() {
    auto backend = std::make_unique<sim::BackendSimulator>(sim::BackendConfig{});
    for (const Held& held : kHeld) {
        sim::SimulatedOrder order;
        order.orderId = held.id;
        order.mobileNo = "13800138000";
        order.merchantId = sim::kDemoShopMerchantId;
        order.amount = 100;
        backend->addOrder(order);
    }
    return backend;
}

// Every order back as the input starts.
void setUp(sim::BackendSimulator& backend) {
    for (const Held& held : kHeld) {
        sim::SimulatedOrder order = *backend.order(held.id);
        order.status = held.paid ? "paid" : "created";
        order.paidAt = held.paid ? "2026-12-12 18:30:05" : "";
        backend.updateOrder(order);
        sim::SimulatedAlipayOrder qr;
        qr.outTradeNo = held.id;
        qr.state = held.paid ? sim::AlipayState::Paid : sim::AlipayState::PreCreated;
        qr.payableUntil = fnd::Clock::now() + std::chrono::seconds(held.payable ? 3600 : -1);
        backend.putAlipayOrder(qr);
    }
    backend.clearRequests();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<sim::BackendSimulator> backend = [] {
        fuzz_sandbox::useOwnSandbox("sim_backend_plain_http_fuzz");
        fnd::Log::setSink([](const fnd::LogLine&) {});
        return freshSimulator();
    }();
    // The payments taken are kept in memory: a simulator of its own now and then keeps them few.
    if (backend->trades().size() > 1000) backend = freshSimulator();
    setUp(*backend);

    const std::string_view target(reinterpret_cast<const char*>(data), size);
    const size_t mark = target.find('?');
    const std::string path = decoded(target.substr(0, mark));
    const Query query = queryOf(mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1));
    const size_t tradesBefore = backend->trades().size();
    const sim::BackendSimulator::Answer answer = backend->handleNewsGet(path, query, "127.0.0.1", "127.0.0.1:50000");

    if (answer.status < 100 || answer.status > 599 || answer.contentType.empty()) std::abort();
    std::string named;  // the first "outTradeNo", as the handlers read it
    for (const auto& [key, value] : query) {
        if (key == "outTradeNo") {
            named = value;
            break;
        }
    }
    const std::string name = path.starts_with("/newsManagePlatform/") ? path.substr(20) : "";
    if (name == "alipayQr" && answer.status == 200 &&
        (answer.contentType != "image/png" || !answer.body.starts_with("\x89PNG\r\n\x1a\n")))
        std::abort();
    // Only the wallet's payment of the payable QR pays, and then its order alone.
    const bool pays = name == "alipayQrPay" && named == kHeld[0].id;
    if ((answer.status == 200 && name == "alipayQrPay") != pays) std::abort();
    for (const Held& held : kHeld) {
        const bool paidNow = backend->order(held.id)->status == "paid";
        const bool qrPaid = backend->alipayOrder(held.id)->state == sim::AlipayState::Paid;
        const bool expected = held.paid || (pays && held.id == kHeld[0].id);
        if (paidNow != expected || qrPaid != expected) std::abort();
    }
    if (backend->trades().size() != tradesBefore + (pays ? 1 : 0)) std::abort();
    // The same payment again is refused as an order paid already.
    if (pays && backend->handleNewsGet(path, query, "127.0.0.1").status != 409) std::abort();
    return 0;
}
