// The facade's Bluetooth road against a simulated reader in virtual time: what each client code writes, how
// reply pieces are cut back into frames on "cmdValidateThread", the re-check and drop timers, the fixed-reply
// bypass, buffers emptied by a link drop, and the delivery thread of the link events.
#include "reader/zenta/engine/GA_GenericAudioController.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"
#include "reader/zenta/engine/tests/GA_BTv4TestSupport.h"
#include "reader/zenta/engine/tests/GA_RecordingDelegate.h"
#include "sim/ble/SimBleRadio.h"

namespace zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using testing::threadName;
constexpr fnd::Duration L = fnd::kDeadlineLatency;

// Records the link events it implements with their thread.
class ScanDelegate : public fnd::Object,
                     public GA_BTv4Delegate::OnDeviceConnected,
                     public GA_BTv4Delegate::OnDeviceDisconnected,
                     public GA_BTv4Delegate::OnDidWriteData {
public:
    void onBTv4DidWriteData() override { note("didWriteData"); }
    void onBTv4DeviceConnected() override { note("connected"); }
    void onBTv4DeviceDisconnected() override { note("disconnected"); }
    std::vector<std::string> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }

private:
    void note(const std::string& what) {
        std::lock_guard guard(lock_);
        auto* q = fnd::DispatchQueue::current();
        calls_.push_back(what + " @" + (q ? q->label() : threadName()));
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

class BluetoothEngineTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<GA_GenericAudioController> engine = GA_GenericAudioController::sharedController();
    std::shared_ptr<ScanDelegate> scan = fnd::make<ScanDelegate>();
    std::shared_ptr<sim::SimPeripheral> reader = testing::makeZentaReader("M368 1234", true, dev::kBlePropertyWrite,
                                                                         "FFA1", 0);
    bool echo = true;

    void TearDown() override { engine->stopGA_GenericAudioController(); }

    void linkUp(int clientCode) {
        reader->setMtu(23);
        reader->onWrite("FFA2", [this](sim::SimPeripheral& self, const fnd::Bytes& data, dev::BleWriteType) {
            if (echo) self.notify(dev::BleUuid("FFA1"), data);
        });
        radio->add(reader);
        engine->setBTv4ScanAndConnectionDelegate(scan);
        engine->setClientCode(clientCode);
        world().runUntilIdle();
        engine->scanBTv4Devices({}, 0, -127);
        auto central = GA_BTv4Discovery::sharedInstance();
        ASSERT_TRUE(world().runUntil([&] { return !central->foundPeripherals().empty(); }, 1s));
        engine->stopScanBTv4();
        engine->connectBTv4(central->foundPeripherals().front());
        ASSERT_TRUE(world().runUntil([&] { return engine->isConnectedBTv4Device(); }, 1s));
        world().advance(100ms);
        reader->clearWrites();
    }
    fnd::Bytes written() {
        fnd::Bytes all;
        for (const auto& w : reader->writes()) all.insert(all.end(), w.data.begin(), w.data.end());
        return all;
    }
};

fnd::Bytes pattern(size_t n) {
    fnd::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0xA9 + i);  // passes through AA, BB and CC
    return b;
}

TEST_F(BluetoothEngineTest, ChannelCommandRoundTripsThroughTwentyBytePieces) {
    linkUp(13);
    EXPECT_EQ(scan->calls(), std::vector<std::string>{"connected @main"});
    const fnd::Dictionary command{{"apiCommandID", "8032"}, {"apiCommandData", pattern(150)}};
    const fnd::Bytes frame = engine->objCommandFormatBuilder()->getWholeCommandData_C11(command);
    engine->sendBTv4Data(command);
    world().advance(2s);
    EXPECT_EQ(written(), frame);  // unstuffed
    EXPECT_EQ(engine->receivedAudioData(), frame);  // reassembled whole from 20-byte notifications
    EXPECT_TRUE(engine->tempReceivedBTData().empty());
}

TEST_F(BluetoothEngineTest, DictionaryFormsOfClientCode13) {
    linkUp(13);
    echo = false;
    const fnd::Bytes payload{0x01, 0xAA, 0x02};
    engine->sendBTv4Data(fnd::Dictionary{{"apiCommandID", "55"}, {"apiCommandData", payload}});
    world().advance(2s);
    EXPECT_EQ(written(), payload);
    reader->clearWrites();
    const fnd::Dictionary start{{"apiCommandID", "50"}, {"apiCommandData", payload}};
    engine->sendBTv4Data(start);
    world().advance(2s);
    EXPECT_EQ(written(), GA_GenericAudioController::addByteStuffing(
                             engine->objCommandFormatBuilder()->getWholeCommandData_C11(start)));
}

TEST_F(BluetoothEngineTest, StuffedCommandOfClientCode7RoundTrips) {
    linkUp(7);
    const fnd::Bytes data = pattern(40);
    const fnd::Bytes frame = *engine->objCommandFormatBuilder()->getWholeCommandData(0x30, false, data, false, false, 0);
    engine->sendBTv4Data(0x30, false, data);
    world().advance(2s);
    EXPECT_EQ(written(), GA_GenericAudioController::addByteStuffing(frame));
    EXPECT_EQ(engine->receivedAudioData(), frame);
    EXPECT_TRUE(engine->tempReceivedBTData().empty());
}

TEST_F(BluetoothEngineTest, PartialChannelFrameIsDroppedEightSecondsAfterItsLastPiece) {
    linkUp(13);
    reader->notify(dev::BleUuid("FFA1"), {0xC1, 0x01, 0x00, 0x10, 0x42});
    ASSERT_TRUE(world().runUntil([&] { return !engine->tempReceivedBTData().empty(); }, 1s));
    const auto t0 = fnd::Clock::now();
    ASSERT_TRUE(world().runUntil([&] { return engine->tempReceivedBTData().empty(); }, 9s));
    EXPECT_EQ(fnd::Clock::now() - t0, 8s + L);
}

TEST_F(BluetoothEngineTest, StuffedFrameWithoutItsEndIsRecheckedEvery150ms) {
    linkUp(7);
    // The escaped BB does not end the frame: the piece waits for the re-check, which finds nothing whole.
    reader->notify(dev::BleUuid("FFA1"), {0xAA, 0x01, 0xCC, 0xBB});
    ASSERT_TRUE(world().runUntil([&] { return !engine->tempReceivedBTData().empty(); }, 1s));
    world().advance(1s);
    EXPECT_EQ(engine->tempReceivedBTData(), (fnd::Bytes{0xAA, 0x01, 0xCC, 0xBB}));
    // Its tail completes it at once.
    reader->notify(dev::BleUuid("FFA1"), {0xBB});
    ASSERT_TRUE(world().runUntil([&] { return engine->tempReceivedBTData().empty(); }, 1s));
    EXPECT_EQ(engine->receivedAudioData(), (fnd::Bytes{0x01, 0xBB}));
}

TEST_F(BluetoothEngineTest, ReCheckCutsWholeFrames150msAfterAPieceAndKeepsTheTail) {
    linkUp(7);
    reader->notify(dev::BleUuid("FFA1"), {0xAA, 0x01, 0xBB, 0xAA, 0x02});
    ASSERT_TRUE(world().runUntil([&] { return !engine->tempReceivedBTData().empty(); }, 1s));
    const auto t0 = fnd::Clock::now();
    ASSERT_TRUE(world().runUntil([&] { return engine->receivedAudioData() == fnd::Bytes{0x01}; }, 1s));
    EXPECT_EQ(fnd::Clock::now() - t0, 150ms + L);
    EXPECT_EQ(engine->tempReceivedBTData(), (fnd::Bytes{0xAA, 0x02}));
}

TEST_F(BluetoothEngineTest, LinkDropMidReplyEmptiesTheBuffers) {
    linkUp(13);
    reader->notify(dev::BleUuid("FFA1"), {0xC1, 0x01, 0x00, 0x10, 0x42});
    ASSERT_TRUE(world().runUntil([&] { return !engine->tempReceivedBTData().empty(); }, 1s));
    reader->dropLink();
    ASSERT_TRUE(world().runUntil([&] { return engine->tempReceivedBTData().empty(); }, 2s));
}

TEST_F(BluetoothEngineTest, FixedNoticeBypassesTheBuffers) {
    linkUp(13);
    const fnd::Bytes notice{0x66, 0x07, 0x00, 0x3F, 0x00, 0x00, 0x03, 0xE8, 0x01, 0xBD};
    reader->notify(dev::BleUuid("FFA1"), notice);
    world().advance(2s);
    EXPECT_EQ(engine->receivedAudioData(), notice);
    EXPECT_TRUE(engine->tempReceivedBTData().empty());
}

TEST_F(BluetoothEngineTest, ClientCode11WritesC08PacketsEachConfirmedAndReportsAcknowledgements) {
    reader->setMtu(103);
    linkUp(11);
    echo = false;
    const std::string queue = GA_BTv4Discovery::kQueueLabel;
    EXPECT_EQ(scan->calls(), std::vector<std::string>{"connected @" + queue});
    engine->setIsEnableCommandHistory(true);

    const fnd::Bytes data = pattern(100);
    const fnd::Bytes frame = *engine->objCommandFormatBuilder()->getWholeCommandData(0x30, true, data, false, false, 0);
    engine->sendBTv4Data(0x30, true, data);
    fnd::Bytes packets;
    for (const auto& p : GA_GenericAudioController::repackageForC08_BLE_Array(frame))
        packets.insert(packets.end(), p.begin(), p.end());
    world().advance(1s);
    EXPECT_EQ(written(), packets);
    EXPECT_FALSE(engine->isWritingValueBlock());
    const fnd::Array history = engine->commandHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["cCmdID"].intValue(), 0x30);
    EXPECT_FALSE(history[0]["isReceived"].boolValue());
    EXPECT_TRUE(history[0]["isResend"].boolValue());

    // Only the acknowledgements with payload 01 or 07 and eight bytes are reported.
    struct Case {
        fnd::Bytes payload;
        bool reported;
    };
    const Case kCases[] = {{{0x01}, true}, {{0x07, 1, 2, 3, 4, 5, 6, 7, 8}, true}, {{0x02}, false}, {{0x07}, false}};
    for (const auto& c : kCases) {
        const size_t before = scan->calls().size();
        engine->sendBTv4Data(0xF1, false, c.payload);
        world().advance(1s);
        EXPECT_EQ(scan->calls().size() - before, c.reported ? 1u : 0u);
    }

    // A delegate without the identifier form hears the disconnection through the plain one.
    engine->disconnectBTv4();
    ASSERT_TRUE(world().runUntil([&] { return !engine->isConnectedBTv4Device(); }, 2s));
    world().advance(1s);
    EXPECT_EQ(scan->calls().back(), "disconnected @" + queue);
}

}  // namespace
}  // namespace zenta
