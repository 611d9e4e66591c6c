/*
 * Holds the installed backend in a shared slot behind a mutex, so it can be installed and fetched
 * on different threads.
 */
#include "platform/device/BleBackend.h"

#include <mutex>

#include "platform/foundation/Shared.h"

namespace dev {
namespace {

struct InstalledBackend {
    std::mutex m;
    std::shared_ptr<BleBackend> backend;
};

}  // namespace

void BleBackend::install(std::shared_ptr<BleBackend> backend) {
    auto slot = fnd::Shared<InstalledBackend>::instance();
    std::lock_guard lock(slot->m);
    slot->backend = std::move(backend);
}

std::shared_ptr<BleBackend> BleBackend::installed() {
    auto slot = fnd::Shared<InstalledBackend>::instance();
    std::lock_guard lock(slot->m);
    // The caller gets its own reference, which outlives a later install().
    return slot->backend;
}

}  // namespace dev
