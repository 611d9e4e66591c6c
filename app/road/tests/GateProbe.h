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
    static bool hasUnknownOutcome() { return OrderGate::shared()->hasUnknownOutcome(); }
    static std::vector<OrderGate::Record> unknownOutcomes() { return OrderGate::shared()->unknownOutcomes(); }
    static void keepUnknown(const OrderGate::Record& record) { OrderGate::shared()->keepUnknown(record); }
    static bool ask(const std::string& orderId, OrderGate::Answered answered = {}) {
        return OrderGate::shared()->ask(orderId, std::move(answered));
    }
};

}  // namespace road
