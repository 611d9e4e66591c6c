/*
 * Answers address and link queries either from a test's replacement or from getifaddrs, with the
 * default route's interface renamed to "en0". Both host paths copy the system's list, free it,
 * then read the route table to find which name to replace. The replacements live in one shared,
 * locked state, and addresses and links are switched separately until useHostInterfaces clears
 * both.
 */
#include "platform/device/NetworkInterfaces.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include "platform/foundation/Shared.h"

namespace dev {

namespace {

// The flags are separate from the lists because an empty optional is itself a valid replacement:
// it stands for a failed read.
struct Override {
    std::mutex m;
    bool active = false;
    std::optional<std::vector<InterfaceAddress>> list;
    bool linksActive = false;
    std::optional<std::vector<InterfaceLink>> links;
};

std::shared_ptr<Override> state() { return fnd::Shared<Override>::instance(); }

// The whole text must be a number: "12x" fails because parsing stops before the end, and an empty
// text fails too.
bool number(const std::string& text, int base, unsigned long& value) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && at == end;
}

// The interface of the IPv4 default route with the lowest metric; empty when there is none.
std::string defaultRouteInterface(std::string_view routeTable) {
    constexpr unsigned long kRouteUp = 0x1;
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line);  // the column titles
    std::string best;
    // Any real metric is at most this; the empty-name test below lets even a route with exactly
    // this metric be chosen first.
    unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        // Lines with fewer than eight fields are skipped; further columns are ignored.
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
        unsigned long to = 0, netmask = 0, state = 0, cost = 0;
        if (!number(destination, 16, to) || !number(mask, 16, netmask) || !number(flags, 16, state) ||
            !number(metric, 10, cost)) {
            continue;  // not a route line
        }
        // A default route has both destination and mask zero, and it counts only while its up flag
        // is set.
        if (to != 0 || netmask != 0 || (state & kRouteUp) == 0) continue;
        // With metrics 600, 100 and 100 the second route wins: a lower cost replaces the best, an
        // equal one does not.
        if (best.empty() || cost < bestMetric) {
            best = name;
            bestMetric = cost;
        }
    }
    return best;
}

// If the file cannot be opened the text stays empty, so no default route is found and the names
// stay as they are.
std::string readRouteTable() {
    std::ifstream in("/proc/net/route");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::vector<InterfaceAddress>> hostAddresses() {
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) return std::nullopt;
    std::vector<InterfaceAddress> out;
    for (ifaddrs* it = head; it; it = it->ifa_next) {
        // getifaddrs may list entries without an address, so the pointer is tested before its
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        // Name and text are copied into strings here, since the list they come from is freed
        // before returning.
        out.push_back({it->ifa_name, text});
    }
    ::freeifaddrs(head);
    return NetworkInterfaces::presentedAsPhone(std::move(out), readRouteTable());
}

// The packet-family entries: on Linux they carry the link statistics and the hardware address.
std::optional<std::vector<InterfaceLink>> hostLinks() {
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) return std::nullopt;
    std::vector<InterfaceLink> out;
    for (ifaddrs* it = head; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || !it->ifa_name) continue;
        InterfaceLink link;
        link.name = it->ifa_name;
        link.up = (it->ifa_flags & IFF_UP) != 0;
        link.running = (it->ifa_flags & IFF_RUNNING) != 0;
        if (it->ifa_data) {
            // For packet-family entries Linux points ifa_data at this structure, whose counters
            // are 32 bits wide like those of LinkStatistics.
            const auto* stats = static_cast<const rtnl_link_stats*>(it->ifa_data);
            link.statistics = LinkStatistics{stats->rx_bytes, stats->tx_bytes};
        }
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        // The reported length is capped at the size of the address array, so the copy cannot run
        // past it. A length of zero leaves the hardware address empty.
        const size_t length = std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr);
        link.hardwareAddress.assign(ll->sll_addr, ll->sll_addr + length);
        out.push_back(std::move(link));
    }
    ::freeifaddrs(head);
    const std::string wifi = defaultRouteInterface(readRouteTable());
    if (!wifi.empty()) {
        for (auto& link : out) {
            if (link.name == wifi) link.name = "en0";
        }
    }
    return out;
}

}  // namespace

std::optional<std::vector<InterfaceLink>> NetworkInterfaces::links() {
    auto s = state();
    {
        // The lock covers only the look at the replacement; the slower system calls run after it
        // is released.
        std::lock_guard lock(s->m);
        if (s->linksActive) return s->links;
    }
    return hostLinks();
}

void NetworkInterfaces::setLinksForTest(std::optional<std::vector<InterfaceLink>> list) {
    auto s = state();
    std::lock_guard lock(s->m);
    s->linksActive = true;
    s->links = std::move(list);
}

std::optional<std::vector<InterfaceAddress>> NetworkInterfaces::ipv4Addresses() {
    auto s = state();
    {
        std::lock_guard lock(s->m);
        // An active replacement is returned even when it holds nothing, which is how a test makes
        // the read fail.
        if (s->active) return s->list;
    }
    return hostAddresses();
}

std::vector<InterfaceAddress> NetworkInterfaces::presentedAsPhone(std::vector<InterfaceAddress> host,
                                                                   std::string_view routeTable) {
    const std::string wifi = defaultRouteInterface(routeTable);
    if (wifi.empty()) return host;
    // The loop does not stop at the first match, because one interface can have several IPv4
    // entries.
    for (auto& entry : host) {
        if (entry.name == wifi) entry.name = "en0";
    }
    return host;
}

void NetworkInterfaces::setForTest(std::optional<std::vector<InterfaceAddress>> list) {
    auto s = state();
    std::lock_guard lock(s->m);
    s->active = true;
    s->list = std::move(list);
}

void NetworkInterfaces::useHostInterfaces() {
    auto s = state();
    std::lock_guard lock(s->m);
    s->active = false;
    s->list.reset();
    s->linksActive = false;
    s->links.reset();
}

}  // namespace dev
