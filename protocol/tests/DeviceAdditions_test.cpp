/*
 * Checks how DeviceAdditions::ipWWWAdress moves from the local interface address to one learned
 * from an echo page, using a faked transport. A call answers at once with what is known, and its
 * lookup finishes only when run() drains the World, so the tests ask, run and ask again. Once an
 * address is learned it is returned without further requests.
 */
#include "protocol/DeviceAdditions.h"

#include <gtest/gtest.h>

#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"

namespace {

using net::FakeTransport;

class PublicAddress : public ::testing::Test {
protected:
    void SetUp() override {
        // The member initializer of fake has already run here, because gtest constructs the
        // fixture before it calls SetUp.
        net::HttpClient::shared()->setTransport(fake);
        dev::NetworkInterfaces::setForTest(std::vector<dev::InterfaceAddress>{{"en0", "192.168.1.20"}});
        fnd::Settings::current().set("protocol.ipEchoUrl", kEcho);
    }
    static void run() { fnd::World::current()->runUntilIdle(); }
    static constexpr const char* kEcho = "http://echo.test/ip";
    std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
};

TEST_F(PublicAddress, TheEchoPageReplacesTheLocalAddressOnce) {
    fake->replyTo(kEcho, FakeTransport::Reply::ok("Your IP: 203.0.113.5\n"));
    EXPECT_EQ(DeviceAdditions::ipWWWAdress(), "192.168.1.20");
    run();
    EXPECT_EQ(DeviceAdditions::ipWWWAdress(), "203.0.113.5");
    run();
    EXPECT_EQ(fake->requests().size(), 1u);  // no more lookups once learned
}

TEST_F(PublicAddress, ADateBeforeTheAddressIsTakenAsTheAddress) {
    fake->replyTo(kEcho, FakeTransport::Reply::ok("checked 15-07-01-09 from 203.0.113.5"));
    DeviceAdditions::ipWWWAdress();
    run();
    EXPECT_EQ(DeviceAdditions::ipWWWAdress(), "15-07-01-09");
}

TEST_F(PublicAddress, FailuresKeepTheLocalAddressAndTryAgain) {
    fake->replyTo(kEcho, FakeTransport::Reply::refused());
    fake->replyTo(kEcho, FakeTransport::Reply::ok("no address here"));
    fake->replyTo(kEcho, FakeTransport::Reply::ok("ip 198.51.100.7"));
    // The two rounds here and the call after them use up the replies in order: a refusal, a page
    // without an address, then one with it. While nothing is learned a call starts a new lookup,
    // which makes three requests in the end.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DeviceAdditions::ipWWWAdress(), "192.168.1.20");
        run();
    }
    EXPECT_EQ(DeviceAdditions::ipWWWAdress(), "192.168.1.20");
    run();
    EXPECT_EQ(DeviceAdditions::ipWWWAdress(), "198.51.100.7");
    EXPECT_EQ(fake->requests().size(), 3u);
}

TEST_F(PublicAddress, OnlyTheFirstLookupToFinishIsStored) {
    // The second value is ignored because one is already held, and a held address also means that
    // asking for it sends no request.
    DeviceAdditions::setIPValue("203.0.113.1");
    DeviceAdditions::setIPValue("203.0.113.2");
    EXPECT_EQ(DeviceAdditions::ipWWWAdress(), "203.0.113.1");
    run();
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(PublicAddress, NoWifiAddressAndNoEchoPageGiveError) {
    fnd::Settings::current().set("protocol.ipEchoUrl", "");
    // An address on pdp_ip0 is not taken as the local one, unlike en0 in SetUp, so the call has
    // nothing to return but the literal text error.
    dev::NetworkInterfaces::setForTest(std::vector<dev::InterfaceAddress>{{"pdp_ip0", "10.1.2.3"}});
    EXPECT_EQ(DeviceAdditions::ipWWWAdress(), "error");
    run();
    EXPECT_TRUE(fake->requests().empty());
}

}  // namespace
