/*
 * Checks how the interface that carries the IPv4 default route is renamed to "en0" while the
 * others keep their names. The first test feeds presentedAsPhone a fixed host list and route
 * tables in the format of Linux's /proc/net/route. The second reads the real table and compares it
 * with what ipv4Addresses reports for this machine, and is skipped where there is no default
 * route.
 */
#include "platform/device/NetworkInterfaces.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using dev::InterfaceAddress;
using dev::NetworkInterfaces;

// The table's title line, which must not be taken for a route.
constexpr const char* kTitles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string names(const std::vector<InterfaceAddress>& list) {
    std::string out;
    for (const auto& e : list) out += (out.empty() ? "" : ",") + e.name + "=" + e.address;
    return out;
}

TEST(NetworkInterfaces, TheDefaultRouteInterfaceIsPresentedAsEn0) {
    const std::vector<InterfaceAddress> host = {{"lo", "127.0.0.1"}, {"eth0", "192.0.2.2"}, {"wlan0", "10.0.0.7"}};
    struct Case {
        const char* what;
        std::string routes;
        const char* presented;
    };
    // A default route has destination and mask 00000000 and the "up" bit, 1, in its flags: 0003
    // counts, 0002 does not. With metrics 600 for eth0 and 100 for wlan0, wlan0 becomes en0. In
    // the malformed case the metric "ten" drops the eth0 line; read as 0 it would beat wlan0's 5.
    const Case kCases[] = {
        {"default route on eth0", std::string(kTitles) + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                                                          "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         "lo=127.0.0.1,en0=192.0.2.2,wlan0=10.0.0.7"},
        {"lowest metric wins", std::string(kTitles) + "eth0\t00000000\t010200C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                                       "wlan0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         "lo=127.0.0.1,eth0=192.0.2.2,en0=10.0.0.7"},
        {"a route that is down is no default",
         std::string(kTitles) + "wlan0\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n",
         "lo=127.0.0.1,eth0=192.0.2.2,wlan0=10.0.0.7"},
        {"no default route", std::string(kTitles) + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         "lo=127.0.0.1,eth0=192.0.2.2,wlan0=10.0.0.7"},
        {"unreadable table", "", "lo=127.0.0.1,eth0=192.0.2.2,wlan0=10.0.0.7"},
        {"malformed lines are skipped",
         std::string(kTitles) + "eth0\tzz\n" + "eth0\t00000000\tx\t0003\t0\t0\tten\t00000000\n" +
             "wlan0\t00000000\t0100000A\t0003\t0\t0\t5\t00000000\t0\t0\t0\n",
         "lo=127.0.0.1,eth0=192.0.2.2,en0=10.0.0.7"},
    };
    for (const auto& c : kCases) EXPECT_EQ(names(NetworkInterfaces::presentedAsPhone(host, c.routes)), c.presented) << c.what;
}

// On this host, read through the system: the default route's interface has an "en0" address.
TEST(NetworkInterfaces, OnThisHostTheDefaultRouteInterfaceReadsAsEn0) {
    std::ifstream in("/proc/net/route");
    std::stringstream table;
    table << in.rdbuf();
    std::vector<InterfaceAddress> routed;
    std::istringstream lines(table.str());
    // Takes the first column of each line as a name. The title line adds a harmless "Iface", and
    // addresses stay empty because only the renaming matters here.
    for (std::string line; std::getline(lines, line);) routed.push_back({line.substr(0, line.find('\t')), ""});
    bool hostHasDefaultRoute = false;
    for (const auto& e : NetworkInterfaces::presentedAsPhone(routed, table.str())) hostHasDefaultRoute |= e.name == "en0";
    if (!hostHasDefaultRoute) GTEST_SKIP() << "this host has no IPv4 default route";

    // From here the addresses come from the real system.
    NetworkInterfaces::useHostInterfaces();
    const auto list = NetworkInterfaces::ipv4Addresses();
    ASSERT_TRUE(list);
    bool hasEn0 = false;
    for (const auto& e : *list) hasEn0 = hasEn0 || (e.name == "en0" && !e.address.empty());
    EXPECT_TRUE(hasEn0) << names(*list);
}

}  // namespace
