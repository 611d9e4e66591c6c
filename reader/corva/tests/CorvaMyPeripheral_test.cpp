/*
 * Drives the Bluetooth wrapper over a simulated radio and module in test-controlled time and
 * checks the bytes it writes and the events it reports. The fixture's linkUp connects, discovers
 * the characteristics and hands them to the wrapper, and writes() turns what the module received
 * into strings to compare. Notifications come back through Events, which passes air-patch values
 * to the wrapper and records the wrapper's own callbacks. Event decoding and the log switches are
 * tested without a link.
 */
#include <gtest/gtest.h>

#include "platform/device/BleCentral.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/corva/ADriverRecords.h"
#include "reader/corva/CorvaMyPeripheral.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/corva/SimCorvaBleReader.h"

namespace corva {
namespace {

using namespace std::chrono_literals;
using ::fnd::testing::world;
using sim::SimCorvaBleReader;

// Passing false gives lower-case hex, which the expected strings rely on: 4D 00 becomes "4d00".
std::string hexOf(fnd::ByteView b) { return fnd::toHex(b, false); }

// One object serves as central, peripheral and wrapper delegate, so a notification makes a full
// round trip: the peripheral reports it here, the wrapper decodes it, and the result lands in
// memory as text.
struct Events : dev::BleCentralDelegate, dev::BlePeripheralDelegate, MyPeripheralDelegate {
    std::vector<std::string> memory;
    // Not owned. It stays null until linkUp sets it, and linkUp must run again whenever the
    // fixture replaces its wrapper, or notifications would go to a destroyed object.
    CorvaMyPeripheral* wrapper = nullptr;
    void peripheralDidUpdateValue(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr& c,
                                  const std::optional<dev::BleError>&) override {
        // The wrapper does not receive notifications by itself; without this forwarding, no memory
        // command would ever be reported. Values of other characteristics are dropped, as is
        // anything that arrives before the wrapper is set.
        if (wrapper && c->uuid() == dev::BleUuid(sim::SimCorvaBleReader::kAirPatch)) wrapper->updateAirPatchEvent(c->value());
    }
    void didReceiveMemoryAddress(CorvaMyPeripheral&, fnd::ByteView address, int length, fnd::ByteView data) override {
        memory.push_back("read " + hexOf(address) + " " +
                         std::to_string(length) + " " + hexOf(data));
    }
    // An absent error means success, so both outcomes end up in the same list and their order
    // relative to the reads can be checked.
    void didWriteMemoryAddress(CorvaMyPeripheral&, const std::optional<CorvaISError>& e) override {
        memory.push_back(e ? "write " + std::to_string(e->code) + " " + e->localizedDescription() : "write ok");
    }
};

// A wrapper filled in by hand over a connected simulated module whose characteristics were discovered.
class CorvaMyPeripheralTest : public ::testing::Test {
protected:
    // Installed before any test body runs, because linkUp adds the reader to this radio and then
    // creates the central.
    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<Events> events = std::make_shared<Events>();
    std::shared_ptr<dev::BleCentral> central;
    std::shared_ptr<SimCorvaBleReader> reader;
    std::unique_ptr<CorvaMyPeripheral> wrapper = std::make_unique<CorvaMyPeripheral>();

    // Brings the link up to the point where the wrapper can send. It returns void because
    // ASSERT_TRUE needs that. Each stage waits for its result before the next starts, since
    // connecting and both discoveries complete only as the test world runs. With writeProperty
    // false the module's receive characteristic refuses writes with response.
    void linkUp(bool writeProperty) {
        reader = SimCorvaBleReader::create("8E2F0A11-5C3D-4B7E-9A10-22C3D4E5F601", "CORVA-BT 01", writeProperty);
        radio->add(reader->peripheralPtr());
        central = dev::BleCentral::create(events);
        // Lets the new central settle before the reader is looked up on it.
        world().runUntilIdle();
        auto p = central->retrievePeripherals({reader->peripheral().identifier()}).at(0);
        p->setDelegate(events);
        central->connect(p);
        ASSERT_TRUE(world().runUntil([&] { return p->state() == dev::BlePeripheralState::Connected; }, 1s));
        p->discoverServices();
        ASSERT_TRUE(world().runUntil([&] { return p->services().size() == 2; }, 1s));
        for (auto& s : p->services()) p->discoverCharacteristics({}, s);
        // Characteristics are discovered per service and arrive later; reading them out before
        // this wait could hand null pointers to the wrapper.
        ASSERT_TRUE(world().runUntil([&] { return p->service("180A")->characteristics().size() == 8; }, 1s));
        auto issc = p->service(SimCorvaBleReader::kService);
        wrapper->setPeripheral(p);
        wrapper->setCanSendData(true);
        wrapper->setTransparentDataWriteChar(issc->characteristic(SimCorvaBleReader::kTransRx));
        wrapper->setTransparentDataReadChar(issc->characteristic(SimCorvaBleReader::kTransTx));
        wrapper->setAirPatchChar(issc->characteristic(SimCorvaBleReader::kAirPatch));
        wrapper->setProprietaryDelegate(events);
        events->wrapper = wrapper.get();
    }
    // Renders each write as target, hex data and write type, for example "rx 4d00 wr", where wnr
    // stands for a write without response. Refused writes are listed too, so a test sees attempts
    // and not just deliveries.
    std::vector<std::string> writes() {
        std::vector<std::string> out;
        for (auto& w : reader->peripheral().writes())
            out.push_back((w.characteristic == dev::BleUuid(SimCorvaBleReader::kAirPatch) ? "air " : "rx ") +
                          hexOf(w.data) + (w.type == dev::BleWriteType::WithResponse ? " wr" : " wnr") +
                          (w.accepted ? "" : " refused"));
        return out;
    }
};

TEST_F(CorvaMyPeripheralTest, WriteTypeRouting) {
    struct Case {
        bool writeProperty;
        int type;
        int result;
        std::string write;
    } cases[] = {
        {true, CorvaMyPeripheral::kWithResponse, 0, "rx 4d00 wr"},
        {true, CorvaMyPeripheral::kWithoutResponse, 0, "rx 4d00 wr"},  // no Write Without Response: plain
        // Only Write Without Response: the burst sender writes with response, which the module refuses.
        {false, CorvaMyPeripheral::kWithoutResponse, 1, "rx 4d00 wr refused"},
        {false, CorvaMyPeripheral::kWithResponse, 1, "rx 4d00 wr refused"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.writeProperty) + " " + std::to_string(c.type));
        // Each case needs a module with different properties, so radio, wrapper and link are
        // rebuilt. The radio comes first because linkUp adds the new reader to it.
        radio = sim::SimBleRadio::install();
        wrapper = std::make_unique<CorvaMyPeripheral>();
        linkUp(c.writeProperty);
        // The burst sender writes to the peripheral it was switched on with.
        wrapper->transmit().enableReliableBurstTransmit(wrapper->peripheral(), wrapper->airPatchChar());
        world().advance(200ms);
        // Switching the burst sender on writes to the air-patch characteristic. Those writes are
        // finished after 200 ms and are dropped here so that only the data write is compared.
        reader->peripheral().clearWrites();
        // The result tells the route, not the delivery: 0 for the plain write and 1 for the burst
        // sender, even when the module then refuses the bytes.
        EXPECT_EQ(wrapper->sendTransparentData(fnd::Bytes{0x4D, 0x00}, c.type), c.result);
        world().advance(200ms);
        EXPECT_EQ(writes(), std::vector<std::string>{c.write});
    }
}

TEST_F(CorvaMyPeripheralTest, NothingIsWrittenBeforeTheLinkMaySend) {
    linkUp(true);
    wrapper->setCanSendData(false);
    // A call that writes nothing also returns 0, the same as a successful plain write, so the
    // empty write list below is the real proof. Either condition alone, no permission or no write
    // characteristic, is enough to block sending.
    EXPECT_EQ(wrapper->sendTransparentData(fnd::Bytes{1}, 0), 0);
    wrapper->setCanSendData(true);
    wrapper->setTransparentDataWriteChar(nullptr);
    EXPECT_EQ(wrapper->sendTransparentData(fnd::Bytes{1}, 0), 0);
    world().advance(200ms);
    EXPECT_TRUE(writes().empty());
}

TEST_F(CorvaMyPeripheralTest, BurstSenderEnablesVendorModeOnceAndAsksForCreditEachTime) {
    linkUp(true);
    wrapper->transmit().enableReliableBurstTransmit(wrapper->peripheral(), wrapper->airPatchChar());
    world().advance(200ms);
    EXPECT_TRUE(reader->peripheral().subscribed(SimCorvaBleReader::kAirPatch));
    wrapper->transmit().enableReliableBurstTransmit(wrapper->peripheral(), wrapper->airPatchChar());
    world().advance(200ms);
    // The first call writes 03 and then 24, the second only 24. Two calls therefore give three
    // writes: the mode is remembered, the credit request is not.
    EXPECT_EQ(writes(), (std::vector<std::string>{"air 03 wr", "air 24 wr", "air 24 wr"}));
    EXPECT_TRUE(wrapper->transmit().vendorMPEnable());
    EXPECT_FALSE(wrapper->vendorMPEnable());  // the wrapper's own flag is separate
    EXPECT_EQ(ReliableBurstData::version(), "1.0");
    // Without an air-patch characteristic nothing happens.
    ReliableBurstData idle;
    idle.enableReliableBurstTransmit(wrapper->peripheral(), nullptr);
    EXPECT_FALSE(idle.vendorMPEnable());
}

TEST_F(CorvaMyPeripheralTest, MemoryCommandsEnableVendorModeFirstAndReportTheirEvents) {
    linkUp(true);
    // These are the two bytes the simulated module returns for address D97E, seen later as "read
    // d97e 2 0012".
    reader->setMemory(0xD97E, fnd::Bytes{0x00, 0x12});
    // Subscribed beforehand, so that the answer to the first command is not lost to the subscription's delay.
    wrapper->peripheral()->setNotifyValue(true, wrapper->airPatchChar());
    world().advance(100ms);
    // The first memory command is preceded by 03; the identical second one goes out alone. On the
    // wire a read is 08, the address high byte first, then the length: 08 d97e 02.
    wrapper->readMemoryValue(0xD97E, 2);
    world().advance(300ms);
    wrapper->readMemoryValue(0xD97E, 2);
    world().advance(300ms);
    // Twenty bytes are asked for, but the command carries the length 0x10, so one write takes at
    // most 16 data bytes here. The caller still gets a plain "write ok" and no sign that the rest
    // was left out.
    wrapper->writeMemoryValue(0xD97E, 20, fnd::Bytes(20, 0x17));
    world().advance(300ms);
    // Makes the module answer opcode 09 with status 1, which the wrapper turns into error -3 for
    // the next write.
    reader->setVendorStatus(0x09, 1);
    wrapper->writeMemoryValue(0xD97E, 2, fnd::Bytes{0x00, 0x17});
    world().advance(300ms);
    EXPECT_EQ(writes(), (std::vector<std::string>{"air 03 wr", "air 08d97e02 wr", "air 08d97e02 wr",
                                                   "air 09d97e1017171717171717171717171717171717 wr",
                                                   "air 09d97e020017 wr"}));
    EXPECT_EQ(events->memory, (std::vector<std::string>{"read d97e 2 0012", "read d97e 2 0012", "write ok",
                                                        "write -3 Write to Xmemory fail!"}));
}

TEST_F(CorvaMyPeripheralTest, VendorEventDecoding) {
    struct Case {
        fnd::Bytes event;
        std::vector<std::string> reported;
    } cases[] = {
        {{0x00, 0x08, 0x12, 0x34, 0x02, 0xAA, 0xBB, 0xCC}, {"read 1234 2 aabb"}},
        {{0x01, 0x08, 0x12, 0x34, 0x02, 0xAA, 0xBB}, {}},   // failed read: not reported
        {{0x00, 0x08, 0x12, 0x34, 0x05, 0xAA}, {}},         // n runs past the event
        {{0x00, 0x09}, {"write ok"}},
        {{0x01, 0x09}, {"write -3 Write to Xmemory fail!"}},
        {{0x00, 0x24}, {}},
        {{0x00, 0x0A}, {}},
        {{0x00, 0x0B}, {}},
        {{0x00, 0x03}, {}},
        {{0x00}, {}},
    };
    // No link is needed: decoding works on the bytes alone. An event is status, opcode, two
    // address bytes, a length n and n data bytes, so in the first case n = 2 takes aabb and leaves
    // cc out. A failed write is reported, a failed read is not.
    wrapper->setProprietaryDelegate(events);
    for (auto& c : cases) {
        events->memory.clear();
        wrapper->updateAirPatchEvent(c.event);
        EXPECT_EQ(events->memory, c.reported) << hexOf(c.event);
    }
}

TEST(ADriverRecords, NewRecordsAreEmptyAndTheLogSwitchFilters) {
    ADriverDeviceInfoResult info;
    EXPECT_FALSE(info.success);
    EXPECT_EQ(info.battery, 0);
    EXPECT_TRUE(info.ksn.empty());

    struct Sink : ADriverLogSink {
        std::vector<std::string> lines;
        void logDebug(const std::string&, const std::string& m, const std::string&) override { lines.push_back("D " + m); }
        void logInfo(const std::string&, const std::string& m, const std::string&) override { lines.push_back("I " + m); }
        void logError(const std::string&, const std::string& m, const std::string&) override { lines.push_back("E " + m); }
    };
    // Logging must be harmless while no sink is installed.
    ADriverLogUtil::logError("t", "no sink");  // nothing happens
    auto sink = std::make_shared<Sink>();
    ADriverLogUtil::setAdriverLog(sink);
    ADriverLogUtil::setDebugFlag(false);
    ADriverLogUtil::setInfoFlag(false);
    ADriverLogUtil::logDebug("t", "d1");
    ADriverLogUtil::logInfo("t", "i1");
    ADriverLogUtil::logError("t", "e1");
    ADriverLogUtil::setDebugFlag(true);
    ADriverLogUtil::setInfoFlag(true);
    ADriverLogUtil::logDebug("t", "d2");
    ADriverLogUtil::logInfo("t", "i2");
    // Sink and switches are static and outlive this test, so they are put back for whatever runs
    // next in the process.
    ADriverLogUtil::setAdriverLog(nullptr);
    ADriverLogUtil::setDebugFlag(false);
    ADriverLogUtil::setInfoFlag(false);
    // d1 and i1 were logged while their switches were off and are lost rather than held back;
    // errors pass whatever the switches say.
    EXPECT_EQ(sink->lines, (std::vector<std::string>{"E e1", "D d2", "I i2"}));
}

}  // namespace
}  // namespace corva
