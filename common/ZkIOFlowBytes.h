#pragma once
// The bytes moved through the device's network interfaces since they came up, from the system's counters.
#include <cstdint>

class ZkIOFlowBytes {
public:
    // Received plus sent bytes over every link that is up or running, has counters and is not a loopback
    // ("lo..."): each direction totalled in 32 bits, their sum taken in 32 bits and widened; 0 when the
    // interface list cannot be read.
    static int64_t intgetInterfaceBytes();
};
