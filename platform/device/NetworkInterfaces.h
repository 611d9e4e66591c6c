#pragma once
// The device's network interfaces and their IPv4 addresses, as the system's interface list reports them.
// On a Linux host they are presented as a phone names them: the interface of the default route is "en0"
// (Wi-Fi). Tests replace the list (or make reading it fail) for the current test world.
#include <optional>
#include <string>
#include <string_view>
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

    // The host's entries as a phone presents them: the interface of the IPv4 default route with the lowest
    // metric in `routeTable` (the text of /proc/net/route) is renamed "en0"; without a default route, or
    // when the table does not read, the list is unchanged.
    static std::vector<InterfaceAddress> presentedAsPhone(std::vector<InterfaceAddress> host,
                                                          std::string_view routeTable);

    // Test hooks: a fixed list, a failing read (nullopt), or back to the host's interfaces.
    static void setForTest(std::optional<std::vector<InterfaceAddress>> list);
    static void useHostInterfaces();
};

}  // namespace dev
