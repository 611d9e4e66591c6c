// The simulator's users (the demo accounts of the settings among them), their sessions, and the business
// switches and help texts they are sent.
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Settings.h"
#include "sim/backend/BackendSimulatorImpl.h"

namespace sim {

void BackendSimulator::addUser(SimulatedUser user) {
    std::lock_guard lock(impl_->m);
    // An account the simulator kept from a run before comes back with the money it had then, whatever the
    // one who adds it starts it with; from then on its money is the one given here.
    if (!impl_->users.contains(user.mobileNo)) {
        if (const auto kept = impl_->accounts.find(user.mobileNo); kept != impl_->accounts.end()) {
            user.balance = kept->second.balance;
            user.points = kept->second.points;
        }
    }
    impl_->keepAccount(user);
    std::string key = user.mobileNo;
    impl_->users[key] = std::move(user);
}

bool BackendSimulator::removeUser(const std::string& mobileNo) {
    std::lock_guard lock(impl_->m);
    if (impl_->accounts.erase(mobileNo) > 0) impl_->keepAccounts();
    return impl_->users.erase(mobileNo) > 0;
}

void BackendSimulator::addDemoUserFromSettings() {
    const auto& settings = fnd::Settings::current();
    // A demo account of the settings: its number and password under `key`, 1,000.00 yuan and 1,000 points.
    const auto addAccount = [&](const std::string& key, const std::string& mobile, const char* realName,
                                const char* certPid) {
        SimulatedUser user;
        user.mobileNo = mobile;
        user.password = settings.text(key + ".password").value_or("");
        user.realName = realName;
        user.certPid = certPid;  // invented
        user.userName = mobile;
        user.balance = kDemoStartBalance;
        user.points = kDemoStartPoints;
        addUser(std::move(user));
    };
    auto mobile = settings.text("backend.sim.demoUser.mobileNo");
    if (!mobile || mobile->empty()) return;
    addAccount("backend.sim.demoUser", *mobile, "演示用户", "110101199001011234");
    // The order held from the start is the demo account's.
    if (auto held = order(kDemoOrderId)) {
        held->mobileNo = *mobile;
        updateOrder(*held);
    }
    // A second account, so that another user can log in on the same phone.
    if (auto second = settings.text("backend.sim.secondUser.mobileNo"); second && !second->empty() && *second != *mobile) {
        addAccount("backend.sim.secondUser", *second, "演示用户二", "110101199202021238");
    }
    auto payeeNo = settings.text("backend.sim.demoPayee.mobileNo");
    if (!payeeNo || payeeNo->empty()) return;
    SimulatedUser payee;
    payee.mobileNo = *payeeNo;
    payee.realName = settings.text("backend.sim.demoPayee.realName").value_or("");
    payee.userName = *payeeNo;
    addUser(std::move(payee));
}

std::optional<SimulatedUser> BackendSimulator::user(const std::string& mobileNo) const {
    std::lock_guard lock(impl_->m);
    auto it = impl_->users.find(mobileNo);
    if (it == impl_->users.end()) return std::nullopt;
    return it->second;
}

std::string BackendSimulator::openSession(const std::string& mobileNo) {
    std::string token = fnd::toHex(fnd::crypto::secureRandom(16), true);
    std::lock_guard lock(impl_->m);
    impl_->sessions[token] = mobileNo;
    return token;
}

std::optional<std::string> BackendSimulator::sessionOwner(const std::string& token) const {
    std::lock_guard lock(impl_->m);
    auto it = impl_->sessions.find(token);
    if (it == impl_->sessions.end()) return std::nullopt;
    return it->second;
}

size_t BackendSimulator::endSessions(const std::string& mobileNo) {
    std::lock_guard lock(impl_->m);
    size_t ended = 0;
    for (auto it = impl_->sessions.begin(); it != impl_->sessions.end();) {
        if (it->second != mobileNo) {
            ++it;
            continue;
        }
        it = impl_->sessions.erase(it);
        ++ended;
    }
    return ended;
}

void BackendSimulator::setTradeSwitch(SimulatedSwitch entry) {
    std::lock_guard lock(impl_->m);
    std::string key = entry.key;
    impl_->switches[std::move(key)] = std::move(entry);
}

void BackendSimulator::removeTradeSwitch(const std::string& key) {
    std::lock_guard lock(impl_->m);
    impl_->switches.erase(key);
}

std::vector<SimulatedSwitch> BackendSimulator::tradeSwitches() const {
    std::lock_guard lock(impl_->m);
    std::vector<SimulatedSwitch> out;
    for (const auto& [key, entry] : impl_->switches) out.push_back(entry);
    return out;
}

void BackendSimulator::setHelpText(SimulatedHelpText text) {
    std::lock_guard lock(impl_->m);
    std::string code = text.code;
    impl_->helpTexts[std::move(code)] = std::move(text);
}

void BackendSimulator::clearHelpTexts() {
    std::lock_guard lock(impl_->m);
    impl_->helpTexts.clear();
}

std::vector<SimulatedHelpText> BackendSimulator::helpTexts() const {
    std::lock_guard lock(impl_->m);
    std::vector<SimulatedHelpText> out;
    for (const auto& [code, text] : impl_->helpTexts) out.push_back(text);
    return out;
}

}  // namespace sim
