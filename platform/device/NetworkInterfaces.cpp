#include "platform/device/NetworkInterfaces.h"

#include <mutex>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "platform/foundation/Shared.h"

namespace dev {

namespace {

struct Override {
    std::mutex m;
    bool active = false;
    std::optional<std::vector<InterfaceAddress>> list;
};

std::shared_ptr<Override> state() { return fnd::Shared<Override>::instance(); }

std::optional<std::vector<InterfaceAddress>> hostAddresses() {
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) return std::nullopt;
    std::vector<InterfaceAddress> out;
    for (ifaddrs* it = head; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        out.push_back({it->ifa_name, text});
    }
    ::freeifaddrs(head);
    return out;
}

}  // namespace

std::optional<std::vector<InterfaceAddress>> NetworkInterfaces::ipv4Addresses() {
    auto s = state();
    {
        std::lock_guard lock(s->m);
        if (s->active) return s->list;
    }
    return hostAddresses();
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
}

}  // namespace dev
