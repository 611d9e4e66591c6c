#pragma once
// The tests' view of the order gate's side that belongs to the charge's course (taking charges, the kept
// unknown outcomes, the one asker): what a test plants or reads there without a way to pay around it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/road/Charge.h"
#include "app/road/OrderGate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace road {

struct GateProbe {
    // The current order's charge for the logged-in user, or nothing (nobody logged in, or the gate said why not).
    static std::optional<OrderGate::Charge> take(OrderGate::Way way) {
        const auto payer = Payer::loggedIn();
        if (!payer) return std::nullopt;
        return OrderGate::shared()->take(*payer, way);
    }
    // The charge ended by its own reply, as the course ends it.
    static void end(OrderGate::Charge& charge, const Reply& reply) { Charge::end(charge, Charge::meaningOf(reply, {})); }
    static Refusal chargeRefusal() { return OrderGate::shared()->chargeRefusal(); }
    static bool chargeOut() { return OrderGate::shared()->chargeOut(); }
    static bool hasUnknownOutcome() { return OrderGate::shared()->hasUnknownOutcome(); }
    static std::vector<OrderGate::Record> unknownOutcomes() { return OrderGate::shared()->unknownOutcomes(); }
    static void keepUnknown(const OrderGate::Record& record) { OrderGate::shared()->keepUnknown(record); }
    static bool ask(const std::string& orderId, OrderGate::Answered answered = {}) {
        return OrderGate::shared()->ask(sessionPayer(), orderId, std::move(answered));
    }
    // The end of the payer's order is to be told (kept until the payer is back when the payer is away).
    static void tellEarlier(const std::string& payer, const std::string& orderId, int32_t fen, bool paid) {
        Charge::tellEarlier(payer, orderId, fen, paid);
    }
    // What was made for the buyer to pay the payer's order later is still watched as payable.
    static bool payable(const std::string& payer, const std::string& orderId) {
        return OrderGate::shared()->asker().payable(payer, orderId);
    }
    // A restart: the gate keeps nothing in memory (no charge out, nobody listening, nothing waiting, no order
    // watched), and what it kept is read afresh from the sandbox.
    static void restart() {
        const auto gate = OrderGate::shared();
        fnd::RunLoop::main().cancelPerform(gate.get(), Charge::kWatchCall);
        gate->out_.clear();
        Asker& asker = gate->asker();
        asker.paid_.clear();
        asker.tellers_.clear();
        asker.questions_.clear();
        asker.payable_.clear();
        asker.askedAt_.clear();
        gate->waitingGoOn_ = nullptr;
        gate->waitingRefused_ = nullptr;
        KeptOrders::told();
        gate->toldFile_.clear();
        gate->tellingUnreadable_ = false;
        gate->openTells_ = 0;
        gate->switchedOff_ = false;
        fnd::UserDefaults::resetStandard();
    }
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
    }
};

}  // namespace road
