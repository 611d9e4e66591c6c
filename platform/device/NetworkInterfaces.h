#pragma once
// The device's network interfaces and their IPv4 addresses, as the system's interface list reports them.
// Tests replace the list (or make reading it fail) for the current test world.
#include <optional>
#include <string>
#include <vector>

namespace dev {

struct InterfaceAddress {
    std::string name;     // "en0", "pdp_ip0", "lo0"...
    std::string address;  // dotted decimal
};

class NetworkInterfaces {
public:
    // The IPv4 entries in the system's order; nothing when the list cannot be read.
    static std::optional<std::vector<InterfaceAddress>> ipv4Addresses();

    // Test hooks: a fixed list, a failing read (nullopt), or back to the host's interfaces.
    static void setForTest(std::optional<std::vector<InterfaceAddress>> list);
    static void useHostInterfaces();
};

}  // namespace dev
