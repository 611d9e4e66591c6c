/*
 * Adds up interface counters into one 32-bit total that wraps, so a later reading can be smaller
 * than an earlier one.
 */
#include "common/ZkIOFlowBytes.h"

#include "platform/device/NetworkInterfaces.h"

int64_t ZkIOFlowBytes::intgetInterfaceBytes() {
    const auto links = dev::NetworkInterfaces::links();
    if (!links) return 0;
    uint32_t received = 0, sent = 0;
    for (const auto& link : *links) {
        if (!(link.up || link.running) || !link.statistics || link.name.starts_with("lo")) continue;
        received += link.statistics->receivedBytes;
        sent += link.statistics->sentBytes;
    }
    // Wraps modulo 2^32: 3,000,000,000 + 2,000,000,000 gives 705,032,704.
    return int64_t(uint32_t(received + sent));
}
