/*
 * Hands out increasing numbers from a stored counter, with reading and writing under one lock.
 */
#include "protocol/TransLogo.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/UserDefaults.h"

namespace {
constexpr const char* kTransLogoKey = "Trans_Logo";

// Recursive because getTransLogo() still holds it when it calls setTransLogo(), which locks again.
fnd::RecursiveMutex& counterLock() {
    static fnd::RecursiveMutex m;
    return m;
}
}  // namespace

std::string TransLogo::getTransLogo() {
    // Read, increment and store as one step, so concurrent requests never share a number.
    std::lock_guard lock(counterLock());
    const int64_t next = fnd::UserDefaults::standard().integerForKey(kTransLogoKey) + 1;
    setTransLogo(next);
    // A stored 41 gives "000042"; the width is a minimum, so longer numbers are not cut.
    return fnd::format("%06lld", static_cast<long long>(next));
}

void TransLogo::setTransLogo(int64_t value) {
    std::lock_guard lock(counterLock());
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setInteger(value, kTransLogoKey);
    defaults.synchronize();
}
