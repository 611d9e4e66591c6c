// The device helpers over the system's interface list: the bytes moved through the network interfaces and
// the identifiers derived from the Wi-Fi hardware address or the vendor identifier.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "common/IdentifierAddition.h"
#include "common/ZkIOFlowBytes.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"

namespace {

using dev::InterfaceLink;
using dev::LinkStatistics;
using dev::NetworkInterfaces;

// Builds a link without a hardware address, which the identifier cases add themselves. Passing
// nullopt as statistics describes a link that has no counters, which differs from one whose
// counters are zero.
InterfaceLink flowLink(std::string name, bool up, bool running, std::optional<LinkStatistics> statistics) {
    InterfaceLink link;
    link.name = std::move(name);
    link.up = up;
    link.running = running;
    link.statistics = statistics;
    return link;
}

TEST(ZkIOFlowBytes, CountsTheLinksThatAreUpOrRunningWithCountersAndNoLoopback) {
    struct Case {
        const char* what;
        std::optional<std::vector<InterfaceLink>> links;
        int64_t bytes;
    };
    // The first row adds both directions of three links: 100 + 20 + 3 + 4 + 5 + 6 = 138. In the
    // wrapping row the first counters give 0xFFFFFFF0 + 0x20 = 0x10 and the second 0x10 +
    // 0xFFFFFFFF = 0xF, which together make 0x1F. An empty list and an unreadable one both count
    // as 0.
    const Case kCases[] = {
        {"up, running, or both", std::vector<InterfaceLink>{flowLink("en0", true, true, LinkStatistics{100, 20}),
                                                            flowLink("pdp_ip0", true, false, LinkStatistics{3, 4}),
                                                            flowLink("en1", false, true, LinkStatistics{5, 6})},
         138},
        {"down, without counters, loopback", std::vector<InterfaceLink>{
                                                 flowLink("en0", false, false, LinkStatistics{100, 20}),
                                                 flowLink("en1", true, true, std::nullopt),
                                                 flowLink("lo", true, true, LinkStatistics{1000, 1000}),
                                                 flowLink("lo0", true, true, LinkStatistics{1000, 1000}),
                                                 flowLink("eth0", true, true, LinkStatistics{7, 0})},
         7},
        // Each direction and the sum wrap at 32 bits, as the counters do.
        {"totals wrap", std::vector<InterfaceLink>{flowLink("en0", true, true, LinkStatistics{0xFFFFFFF0u, 0x10}),
                                                   flowLink("en1", true, true, LinkStatistics{0x20, 0xFFFFFFFFu})},
         0x1F},
        {"no links", std::vector<InterfaceLink>{}, 0},
        {"the list cannot be read", std::nullopt, 0},
    };
    for (const Case& c : kCases) {
        NetworkInterfaces::setLinksForTest(c.links);
        EXPECT_EQ(ZkIOFlowBytes::intgetInterfaceBytes(), c.bytes) << c.what;
    }
}

TEST(IdentifierAddition, TheHardwareAddressOfEn0AndItsDigest) {
    // The link has no counters, which must not matter here: the address is taken by the name en0
    // alone, whatever the position in the list.
    InterfaceLink wifi = flowLink("en0", true, true, std::nullopt);
    wifi.hardwareAddress = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    InterfaceLink other = flowLink("en1", true, true, std::nullopt);
    other.hardwareAddress = {1, 2, 3, 4, 5, 6};
    // Shares the name en0 but leaves the address empty, so finding the link is not enough to
    // produce an address text.
    InterfaceLink noAddress = flowLink("en0", true, true, std::nullopt);
    struct Case {
        const char* what;
        std::optional<std::vector<InterfaceLink>> links;
        std::optional<std::string> mac;
    };
    const Case kCases[] = {
        {"en0 among others", std::vector<InterfaceLink>{other, wifi}, "02:1A:2B:3C:4D:5E"},
        {"no en0", std::vector<InterfaceLink>{other}, std::nullopt},
        {"en0 without an address", std::vector<InterfaceLink>{noAddress}, std::nullopt},
        {"the list cannot be read", std::nullopt, std::nullopt},
    };
    for (const Case& c : kCases) {
        // Both calls below read the same list, so the digest must be absent exactly when the
        // address is.
        NetworkInterfaces::setLinksForTest(c.links);
        EXPECT_EQ(IdentifierAddition::macaddress(), c.mac) << c.what;
        // MD5 of the address text, computed independently.
        EXPECT_EQ(IdentifierAddition::uniqueGlobalDeviceIdentifier(),
                  c.mac ? std::optional<std::string>("EC4DBFED24B39DBE1E84FA559632A642") : std::nullopt)
            << c.what;
    }
}

TEST(IdentifierAddition, TheDeviceIdentifierDigestsTheVendorIdentifierAndTheBundle) {
    // The digest covers the vendor identifier followed by the bundle identifier, so both are fixed
    // first. The assertion stops the test early if the bundle differs from the one the expected
    // digest was computed with.
    fnd::Bundle::reset();
    ASSERT_EQ(fnd::Bundle::identifier(), "example.varnel.pos");
    fnd::DeviceInfo::setIdentifierForVendor("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // MD5 of "E621E1F8-C36C-495A-93FC-0C247A3E6E5Fexample.varnel.pos", computed independently.
    EXPECT_EQ(IdentifierAddition::uniqueDeviceIdentifier(), "630E73C44F5A21E0A3AF92ABC15C7A66");
    // After the reset the vendor identifier is no longer the fixed one, so no digest can be
    // written down in advance. What can be checked is its length, 32 hexadecimal digits for the 16
    // bytes of an MD5, and that a second call gives the same text.
    fnd::DeviceInfo::reset();
    const std::string fresh = IdentifierAddition::uniqueDeviceIdentifier();
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_EQ(IdentifierAddition::uniqueDeviceIdentifier(), fresh) << "the vendor identifier stays for the process";
}

// On this host the list reads through the system: the loopback link's counters move with the bytes sent over
// it, and the interface byte count leaves them out.
std::optional<LinkStatistics> hostLoopbackCounters() {
    // Returns the counters of the link named "lo", provided it is up and has them. A host that
    // names its loopback link otherwise gives nullopt, which makes the test below skip instead of
    // fail.
    const auto links = NetworkInterfaces::links();
    if (!links) return std::nullopt;
    for (const auto& link : *links)
        if (link.name == "lo" && link.up && link.statistics) return link.statistics;
    return std::nullopt;
}

TEST(NetworkInterfacesLinks, TheHostsLinksReadWithTheirCounters) {
    // Switches to the system's own list, in place of one given through setLinksForTest.
    NetworkInterfaces::useHostInterfaces();
    const auto before = hostLoopbackCounters();
    if (!before) GTEST_SKIP() << "this host lists no loopback link with counters";
    // Cut to 32 bits so that the difference taken at the end stays right even if the total wraps
    // in between.
    const auto flowBefore = uint32_t(ZkIOFlowBytes::intgetInterfaceBytes());

    // 16 MB in datagrams to a socket of this process on 127.0.0.1.
    constexpr uint32_t kDatagram = 64000, kCount = 256, kBytes = kDatagram * kCount;
    // Datagram sockets need no connection and no reader. The receiver gives the datagrams a
    // destination; what matters is that they cross the loopback link, so nothing is read from it.
    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0), sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(receiver, 0);
    ASSERT_GE(sender, 0);
    // The port stays 0, which lets bind pick a free one. getsockname then writes the chosen port
    // back into the same structure, which sendto uses as its destination, so the order of these
    // calls matters.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::vector<char> datagram(kDatagram, 'x');
    uint32_t sent = 0;
    for (uint32_t i = 0; i < kCount; ++i) {
        const auto n = ::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                                sizeof address);
        // A failed send returns -1 and adds nothing, so the total checked after the loop falls
        // short of 256 * 64000 = 16384000 bytes.
        if (n > 0) sent += uint32_t(n);
    }
    ::close(sender);
    ::close(receiver);
    // Checked before the counters are compared, since they could not be expected to move by the
    // full amount if a send had failed.
    ASSERT_EQ(sent, kBytes);

    const auto after = hostLoopbackCounters();
    ASSERT_TRUE(after);
    // The counters are 32 bits and may wrap in between: differences are taken in 32 bits.
    EXPECT_GE(uint32_t(after->receivedBytes - before->receivedBytes), kBytes);
    EXPECT_GE(uint32_t(after->sentBytes - before->sentBytes), kBytes);
    // Other traffic on the host may move this count meanwhile, so it is not required to stand
    // still. Growing by less than the amount sent is enough to show that the loopback bytes were
    // left out.
    EXPECT_LT(uint32_t(uint32_t(ZkIOFlowBytes::intgetInterfaceBytes()) - flowBefore), kBytes);
}

}  // namespace
