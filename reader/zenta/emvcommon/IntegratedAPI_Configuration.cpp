/*
 * Keeps, for three fixed controller names, the functions that answer for their version and build
 * number, and builds dictionaries by calling them. Registration fills a slot of a mutex-guarded
 * table, and both queries go through one helper that leaves empty text for an unfilled slot.
 */
#include "reader/zenta/emvcommon/IntegratedAPI_Configuration.h"

#include <array>
#include <mutex>

namespace zenta {

namespace {

constexpr std::array<const char*, 3> kKeys = {"PadSwiper", "ChipSwipe", "ZazuDad"};

struct Provider {
    IntegratedAPI_Configuration::Answer version, buildNumber;
};

// Built on first use, so a registration made by another source's static initializer finds it
// ready.
std::mutex& providerLock() {
    static std::mutex lock;
    return lock;
}
std::array<Provider, 3>& providers() {
    static std::array<Provider, 3> table;
    return table;
}

fnd::Dictionary answers(bool isBuildNumber) {
    std::array<Provider, 3> table;
    {
        std::lock_guard g(providerLock());
        // Copied so the answers run unlocked; one that registered again under this non-recursive
        // mutex would deadlock.
        table = providers();
    }
    fnd::Dictionary result;
    for (size_t i = 0; i < kKeys.size(); ++i) {
        const auto& ask = isBuildNumber ? table[i].buildNumber : table[i].version;
        result.set(kKeys[i], ask ? ask() : std::string());
    }
    return result;
}

}  // namespace

void IntegratedAPI_Configuration::registerController(const std::string& key, Answer apiVersion, Answer apiBuildNumber) {
    for (size_t i = 0; i < kKeys.size(); ++i) {
        if (key != kKeys[i]) continue;
        std::lock_guard g(providerLock());
        providers()[i] = {std::move(apiVersion), std::move(apiBuildNumber)};
    }
}

fnd::Dictionary IntegratedAPI_Configuration::getIntegratedApiVersion() { return answers(false); }
fnd::Dictionary IntegratedAPI_Configuration::getIntegratedApiBuildNumber() { return answers(true); }

}  // namespace zenta
