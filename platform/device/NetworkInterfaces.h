#pragma once
// The device's network interfaces as the system's interface list reports them: their IPv4 addresses, and
// their link-level entries with state, byte counters and hardware address. On a Linux host they are
// presented as a phone names them: the interface of the default route is "en0" (Wi-Fi). Tests replace the
// lists (or make reading them fail) for the current test world.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dev {

struct InterfaceAddress {
    std::string name;     // "en0", "pdp_ip0", "lo0"...
    std::string address;  // dotted decimal
};

// The byte counters the system keeps for an interface, 32 bits wide: they wrap.
struct LinkStatistics {
    uint32_t receivedBytes = 0;
    uint32_t sentBytes = 0;
};

// One link-level entry of the interface list.
struct InterfaceLink {
    std::string name;
    bool up = false;       // administratively up
    bool running = false;  // the link is running
    std::optional<LinkStatistics> statistics;
    std::vector<uint8_t> hardwareAddress;  // six bytes for Ethernet and Wi-Fi; empty when there is none
};

class NetworkInterfaces {
public:
    // The IPv4 entries in the system's order; nothing when the list cannot be read.
    static std::optional<std::vector<InterfaceAddress>> ipv4Addresses();

    // The host's entries as a phone presents them: the interface of the IPv4 default route with the lowest
    // metric in `routeTable` (the text of /proc/net/route) is renamed "en0"; without a default route, or
    // when the table does not read, the list is unchanged.
    static std::vector<InterfaceAddress> presentedAsPhone(std::vector<InterfaceAddress> host,
                                                          std::string_view routeTable);

    // The link-level entries in the system's order, the default route's interface named "en0"; nothing when
    // the list cannot be read.
    static std::optional<std::vector<InterfaceLink>> links();

    // Test hooks: a fixed list, a failing read (nullopt), or back to the host's interfaces (both lists).
    static void setForTest(std::optional<std::vector<InterfaceAddress>> list);
    static void setLinksForTest(std::optional<std::vector<InterfaceLink>> list);
    static void useHostInterfaces();
};

}  // namespace dev
