#pragma once
// The tests' view of the order gate's side that belongs to the charge's course (taking charges, the kept
// unknown outcomes, the one asker): what a test plants or reads there without a way to pay around it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/road/OrderGate.h"

namespace road {

struct GateProbe {
    static std::optional<OrderGate::Charge> take(OrderGate::Way way) { return OrderGate::shared()->take(way); }
    static Refusal chargeRefusal() { return OrderGate::shared()->chargeRefusal(); }
    static bool chargeOut() { return OrderGate::shared()->chargeOut(); }
    static bool held() { return OrderGate::shared()->held(); }
    static bool hasUnknownOutcome() { return OrderGate::shared()->hasUnknownOutcome(); }
    static std::vector<OrderGate::Record> unknownOutcomes() { return OrderGate::shared()->unknownOutcomes(); }
    static bool unknown(const std::string& orderId) { return OrderGate::shared()->unknown(orderId); }
    static void keepUnknown(const OrderGate::Record& record) { OrderGate::shared()->keepUnknown(record); }
    static bool ask(const std::string& orderId, OrderGate::Answered answered = {}) {
        return OrderGate::shared()->ask(orderId, std::move(answered));
    }
    static bool asking(const std::string& orderId) { return OrderGate::shared()->asking(orderId); }
    static void goOnWaiting() { OrderGate::shared()->goOnWaiting(); }
    static void stillUnknown(bool tell = true) { OrderGate::shared()->stillUnknown(tell); }
    static void tellEarlier(const std::string& payer, bool paid) { OrderGate::shared()->tellEarlier(payer, paid); }
};

}  // namespace road
