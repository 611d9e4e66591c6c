#pragma once
// The tests' one seam into the road: the order gate's till, the course's face (taking charges, the kept unknown
// outcomes, the one asker), to plant or read there without a way to pay around it; the course's own reading and
// ending of a charge's reply and its teller of ends; and the application's restart and crash. The gate and the course
// name it as the one friend they have.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/road/Charge.h"
#include "app/road/OrderGate.h"
#include "platform/foundation/UserDefaults.h"

namespace road {

struct GateProbe {
    static OrderGate::Till& till() { return OrderGate::shared()->till_; }
    static KeptOrders& kept() { return *OrderGate::shared()->kept_; }
    // The current order's charge for the logged-in user, or nothing (nobody logged in, or the gate said why not).
    static std::optional<OrderGate::Charge> take(OrderGate::Way way) {
        const auto payer = Payer::loggedIn();
        if (!payer) return std::nullopt;
        return till().take(*payer, way);
    }
    // The charge ended by its own reply, as the course ends it.
    static void end(OrderGate::Charge& charge, const Reply& reply) { Charge::end(charge, Charge::meaningOf(reply, {})); }
    // Why no charge may go now, without asking or telling.
    static Refusal chargeRefusal() { return OrderGate::shared()->chargeRefusal(); }
    static bool chargeOut() { return till().chargeOut(); }
    static bool hasUnknownOutcome() { return !till().unknownOutcomes().empty(); }
    static std::vector<OrderGate::Record> unknownOutcomes() { return till().unknownOutcomes(); }
    static void keepUnknown(const OrderGate::Record& record) { till().keepUnknown(record); }
    static bool ask(const std::string& orderId, Asker::Answered answered = {}) {
        return till().enquire(sessionPayer(), orderId, std::move(answered)) == Asker::Asked::Out;
    }
    // The end of the payer's order is to be told (kept until the payer has read it).
    static void tellEnd(const std::string& payer, const std::string& orderId, int32_t fen, bool paid) {
        Charge::tellEnd(payer, orderId, fen, paid);
    }
    // What was made for the buyer to pay the payer's order later is watched: the order's charge is out, its record
    // carrying until when it can be paid.
    static bool payable(const std::string& payer, const std::string& orderId) {
        for (const auto& mark : OrderGate::shared()->outFor(payer)) {
            if (mark->record.orderId == orderId && mark->record.payableBy) return true;
        }
        return false;
    }
    // A restart: the preferences read afresh from the sandbox, and a new gate over them, which the course follows
    // as the application's start has it.
    static void restart() {
        fnd::UserDefaults::resetStandard();
        startAgain();
        Charge::followSessions();
    }
    // A new gate in the place of the shared one, over the preferences as they are read now.
    static std::shared_ptr<OrderGate> startAgain() { return OrderGate::startAgain(); }
    // A crash: as a restart, but only what was written to disk before it is there afterwards.
    static void crash() {
        const std::string path = fnd::UserDefaults::standard().filePath();
        const bool there = std::filesystem::exists(path);
        std::string onDisk;
        if (there) {
            std::ifstream in(path, std::ios::binary);
            onDisk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        restart();
        if (there) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << onDisk;
        } else {
            std::filesystem::remove(path);
        }
        fnd::UserDefaults::resetStandard();
    }
};

}  // namespace road
