// The charge faults: the one set for the next charge, and the answers that wait on each (hung, lost before
// their drop, held) until a release lets them go.
#include <algorithm>

#include "sim/backend/BackendSimulatorImpl.h"

namespace sim {

namespace {

constexpr auto kHangLimit = std::chrono::seconds(30);

}  // namespace

// The fault for this request, when it is a charge and one waits for it; taken.
std::optional<ChargeFault> BackendSimulator::Impl::takeChargeFault(const std::string& name) {
    std::lock_guard lock(m);
    if (!chargeFault || std::find(std::begin(kChargeRequests), std::end(kChargeRequests), name) == std::end(kChargeRequests))
        return std::nullopt;
    return std::exchange(chargeFault, std::nullopt);
}

// The answer waits on the fault from now on; called with `m` held.
void BackendSimulator::Impl::waitOn(Answer& a, ChargeFault fault) {
    FaultWait& wait = waitOf(fault);
    a.waitsOn = fault;
    a.epoch = wait.epoch;
    ++wait.waiting;
}

// A charge met the fault: its answer waits on it.
void BackendSimulator::Impl::meet(Answer& a, ChargeFault fault) {
    std::lock_guard lock(m);
    ++waitOf(fault).met;
    waitOn(a, fault);
}

// Lets go the answers that wait on the faults.
void BackendSimulator::Impl::release(std::initializer_list<ChargeFault> faults) {
    {
        std::lock_guard lock(m);
        for (const ChargeFault fault : faults) {
            FaultWait& wait = waitOf(fault);
            ++wait.epoch;
            wait.clients.clear();
            wait.waiting = 0;
        }
    }
    released.notify_all();
}

// Holds a waiting answer's client until its fault's release after the answer's epoch (at most 30 s).
void BackendSimulator::Impl::waitWhileHeld(const Answer& a, const std::string& peer) {
    if (!a.waitsOn) return;
    std::unique_lock lock(m);
    FaultWait& wait = waitOf(*a.waitsOn);
    if (stopping || wait.epoch != a.epoch) return;
    wait.clients.push_back(std::make_unique<fnd::OutsideHold>(peer));
    const fnd::OutsideHold* hold = wait.clients.back().get();
    released.wait_for(lock, kHangLimit, [&] { return stopping || wait.epoch != a.epoch; });
    std::erase_if(wait.clients, [hold](const auto& h) { return h.get() == hold; });
    // An answer that went at the limit is no longer waiting to be let go.
    if (wait.epoch == a.epoch && wait.waiting > 0) --wait.waiting;
}

void BackendSimulator::releaseHungRequests() { impl_->release({ChargeFault::Hang, ChargeFault::Lose, ChargeFault::Hold}); }

size_t BackendSimulator::releaseHeldCharges() {
    size_t waiting = 0;
    {
        std::lock_guard lock(impl_->m);
        waiting = impl_->waitOf(ChargeFault::Hold).waiting;
    }
    impl_->release({ChargeFault::Hold});
    return waiting;
}

void BackendSimulator::faultNextCharge(std::optional<ChargeFault> fault) {
    std::lock_guard lock(impl_->m);
    impl_->chargeFault = fault;
}

size_t BackendSimulator::lostCharges() const {
    std::lock_guard lock(impl_->m);
    return impl_->waitOf(ChargeFault::Lose).met;
}

size_t BackendSimulator::hungCharges() const {
    std::lock_guard lock(impl_->m);
    return impl_->waitOf(ChargeFault::Hang).met;
}

size_t BackendSimulator::heldCharges() const {
    std::lock_guard lock(impl_->m);
    return impl_->waitOf(ChargeFault::Hold).met;
}

}  // namespace sim
