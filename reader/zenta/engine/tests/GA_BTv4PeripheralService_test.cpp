// How a service object writes for each client code (chunk sizes, characteristic, pacing in exact virtual
// time) and which characteristic its replies come from, against a simulated reader.
#include "reader/zenta/engine/GA_BTv4PeripheralService.h"

#include <gtest/gtest.h>

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "reader/zenta/engine/GA_GenericBTv4Controller.h"
#include "reader/zenta/engine/tests/GA_BTv4TestSupport.h"
#include "sim/ble/SimBleRadio.h"

namespace zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using testing::GA_BTv4Recorder;
using testing::makeZentaReader;
using testing::kLatency;
// In the standard Bluetooth property bits this is 0x04 | 0x08 | 0x10 = 0x1C.
constexpr uint8_t k0x1C =
    dev::kBlePropertyWriteWithoutResponse | dev::kBlePropertyWrite | dev::kBlePropertyNotify;

class BTv4ServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<GA_BTv4Recorder> rec = std::make_shared<GA_BTv4Recorder>();
    std::shared_ptr<GA_GenericBTv4Controller> link;
    std::shared_ptr<sim::SimPeripheral> reader;

    // Sets the delegate and client code before connecting, and returns only once the link is up
    // and subscribed. It has to return void because it uses ASSERT macros; a failed one leaves
    // this function only, not the test that called it.
    void connect(int clientCode, std::shared_ptr<sim::SimPeripheral> r) {
        reader = std::move(r);
        radio->add(reader);
        link = GA_GenericBTv4Controller::sharedInstance();
        link->setDelegate(rec);
        link->setBTv4ObjClientCode(clientCode);
        world().runUntilIdle();
        auto found = link->retrievePeripheralsWithUUID(testing::kReaderId);
        ASSERT_TRUE(found && !found->empty());
        link->connectBTv4(found->front());
        ASSERT_TRUE(world().runUntil([&] { return link->isConnectedBTv4Device(); }, 1s));
        world().advance(100ms);  // the subscription lands
        // Drops what connecting itself produced, so that the tests count only their own writes and
        // replies.
        rec->clear();
        reader->clearWrites();
    }
    std::vector<size_t> sizes() const {
        std::vector<size_t> out;
        for (auto& w : reader->writes()) out.push_back(w.data.size());
        return out;
    }
};

TEST_F(BTv4ServiceTest, Client11WithoutResponsePausesAfterEveryFourthChunk) {
    struct Case {
        size_t bytes;
        std::vector<size_t> chunks;
        std::vector<fnd::Duration> arrivals;  // after the send began
    };
    const fnd::Duration air = 7500us + kLatency;  // the write's time on the air
    const fnd::Duration pause = 56250us + kLatency;  // 45 × 1.25 ms, a run-loop run until a time
    // The first four chunks arrive at the same moment, since nothing is waited for between them.
    // 80 bytes make four chunks of 18 and one of 8, and only that fifth one is late by the pause;
    // 40 bytes never reach a fourth chunk, so no pause shows.
    const Case cases[] = {
        {40, {18, 18, 4}, {air, air, air}},
        {80, {18, 18, 18, 18, 8}, {air, air, air, air, pause + air}},
    };
    connect(11, makeZentaReader("ZazuDad 1234", true, k0x1C, "FFA2", 0));
    GA_BTv4PeripheralService::setWriteResponseMode(1);
    for (auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        reader->clearWrites();
        // Time is virtual and moves only when the world runs, which is why the arrivals can be
        // compared exactly and not within a tolerance.
        const auto t0 = fnd::Clock::now();
        link->sendBTv4Data(fnd::Bytes(c.bytes, 0xA5));
        world().advance(200ms);
        auto writes = reader->writes();
        EXPECT_EQ(sizes(), c.chunks);
        ASSERT_EQ(writes.size(), c.arrivals.size());
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].time - t0, c.arrivals[i]) << i;
            EXPECT_EQ(writes[i].characteristic, dev::BleUuid("FFA2"));
            EXPECT_EQ(writes[i].type, dev::BleWriteType::WithoutResponse);
            EXPECT_TRUE(writes[i].accepted);
        }
    }
}

TEST_F(BTv4ServiceTest, Client13WritesWithoutResponseInMtuChunksToFfa3) {
    struct Case {
        fnd::Dictionary dict;
        std::vector<size_t> chunks;
        const char* characteristic;
    };
    // The reader's MTU of 103 leaves 100 data bytes a write, as three go to the write header, so
    // 250 bytes become 100, 100 and 50. A withoutResponseMTU in the dictionary replaces that size:
    // 45 bytes at 20 become 20, 20 and 5.
    const Case cases[] = {
        {{{"data", fnd::Bytes(250, 1)}, {"isWithResponse", false}}, {100, 100, 50}, "FFA3"},
        {{{"data", fnd::Bytes(45, 1)}, {"isWithResponse", false}, {"withoutResponseMTU", 20}}, {20, 20, 5}, "FFA3"},
        {{{"data", fnd::Bytes(250, 1)}}, {250}, "FFA2"},  // with response: one write of everything
    };
    auto r = makeZentaReader("ZazuDad 1234", true, dev::kBlePropertyWrite, "FFA1", 0);
    r->setMtu(103);
    connect(13, r);
    for (auto& c : cases) {
        reader->clearWrites();
        link->sendBTv4DataWithDict(c.dict);
        world().advance(100ms);
        EXPECT_EQ(sizes(), c.chunks);
        for (auto& w : reader->writes()) {
            EXPECT_EQ(w.characteristic, dev::BleUuid(c.characteristic));
            EXPECT_EQ(w.time, reader->writes().front().time);  // back to back
        }
    }
    // Before system version 7.0 the chunks are 18 bytes whatever the dictionary says.
    fnd::DeviceInfo::setSystemVersion("6.1");
    reader->clearWrites();
    // These 40 bytes would fit one write at the MTU set above, so the split into 18, 18 and 4 can
    // only come from the system version.
    link->sendBTv4DataWithDict({{"data", fnd::Bytes(40, 1)}, {"isWithResponse", false}});
    world().advance(100ms);
    EXPECT_EQ(sizes(), (std::vector<size_t>{18, 18, 4}));
}

// Pairs the properties given to FFA2 with the characteristic on which the simulated reader answers
// and the service is expected to listen.
struct ReceiveCase {
    uint8_t ffa2;
    const char* replyOn;
};
class BTv4ReceiveTest : public BTv4ServiceTest, public ::testing::WithParamInterface<ReceiveCase> {};
INSTANTIATE_TEST_SUITE_P(Properties, BTv4ReceiveTest,
                         ::testing::Values(ReceiveCase{k0x1C, "FFA2"},
                                           ReceiveCase{uint8_t(dev::kBlePropertyWrite | dev::kBlePropertyNotify), "FFA1"},
                                           ReceiveCase{uint8_t(k0x1C | dev::kBlePropertyRead), "FFA1"}));

// The second case lacks the write-without-response bit and the third has the read bit on top. Both
// fall back to FFA1, so the properties must be compared for equality; testing that the 0x1C bits
// are set would pick FFA2 in the third case too.
TEST_P(BTv4ReceiveTest, Client11ReceivesOnFfa2OnlyWhenItsPropertiesAreExactly0x1C) {
    const auto& c = GetParam();
    connect(11, makeZentaReader("ZazuDad 1234", true, c.ffa2, c.replyOn, 30));
    EXPECT_EQ(link->objPeripheralService()->characteristicUUID_ReceiveData(), c.replyOn);
    link->sendBTv4Data(fnd::Bytes(4, 1));
    world().advance(200ms);
    // All 30 bytes of the reply set up in connect arrive, which shows that the service really
    // subscribed to the chosen characteristic and did not just name it.
    EXPECT_EQ(rec->received().size(), 30u);
}

TEST_F(BTv4ServiceTest, Client11WithResponseRefusesASendStartedFromItsOwnWait) {
    connect(11, makeZentaReader("ZazuDad 1234", true, dev::kBlePropertyWrite, "FFA1", 0));
    fnd::LogCapture log;
    // Runs while the first send waits for a confirmation on this thread's loop.
    fnd::DispatchQueue::main().async([&] { link->sendBTv4Data(fnd::Bytes(5, 2)); });
    // This send runs the loop while it waits, so the block queued above starts in the middle of
    // it. Its 5 bytes must be refused, or they would land between the chunks of the 40.
    link->sendBTv4Data(fnd::Bytes(40, 1));
    world().advance(200ms);
    EXPECT_EQ(sizes(), (std::vector<size_t>{18, 18, 4}));
    EXPECT_TRUE(log.contains("send refused"));
    // Once the first send is over, the next one goes out.
    link->sendBTv4Data(fnd::Bytes(5, 2));
    // The recorded writes were not cleared, so the 5 follows the three earlier chunks.
    EXPECT_EQ(sizes(), (std::vector<size_t>{18, 18, 4, 5}));
}

TEST_F(BTv4ServiceTest, Client11WithResponseGivesUpWhenNoConfirmationComes) {
    connect(11, makeZentaReader("ZazuDad 1234", true, dev::kBlePropertyWrite, "FFA1", 0));
    reader->timing().writeResponse = 5s;  // confirmations come too late
    fnd::LogCapture log;
    const auto t0 = fnd::Clock::now();
    link->sendBTv4Data(fnd::Bytes(40, 1));
    // The bound allows for one timeout, not one per chunk: the send must give up at the first
    // missing confirmation.
    EXPECT_LE(fnd::Clock::now() - t0, GA_BTv4PeripheralService::kWriteConfirmationTimeout + 10ms);
    // Only the first chunk went out; the remaining 22 bytes are abandoned, as a chunk is sent only
    // after the one before it is confirmed.
    EXPECT_EQ(sizes(), std::vector<size_t>{18});
    EXPECT_TRUE(log.contains("not confirmed"));
}

}  // namespace
}  // namespace zenta
