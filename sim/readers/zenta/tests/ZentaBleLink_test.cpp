// The engine against the simulated ZENTA reader over LE in virtual time: stuffed C05 commands of client code 7
// and channel commands of client code 13 go out in writes, the reader answers in payload-sized notifications,
// and the engine hands the reassembled reply to the delegate on "cmdValidateThread"; the start-up hand-shake,
// a link lost mid-reply and the reader's signal strength over time.
#include "sim/readers/zenta/ZentaBleReader.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaChannelBrain.h"

namespace sim::zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;

// Scans for the reader and connects the engine to it.
void connectEngine(::zenta::GA_GenericAudioController& engine) {
    world().runUntilIdle();
    engine.scanBTv4Devices({}, 0, -127);
    auto central = ::zenta::GA_BTv4Discovery::sharedInstance();
    ASSERT_TRUE(world().runUntil([&] { return !central->foundPeripherals().empty(); }, 1s));
    engine.stopScanBTv4();
    engine.connectBTv4(central->foundPeripherals().front());
    ASSERT_TRUE(world().runUntil([&] { return engine.isConnectedBTv4Device(); }, 1s));
    world().advance(100ms);
}

class BleRecordingDelegate : public ::zenta::GA_GenericAudioControllerDelegate,
                             public ::zenta::GA_Delegate::OnDataReceivedResendByte {
public:
    void onDataReceived(uint8_t cmdID, const fnd::Bytes& data, uint8_t resendByte) override {
        std::lock_guard guard(lock);
        received.push_back({cmdID, data, resendByte, fnd::Thread::current().name()});
    }
    struct Received {
        uint8_t cmdID;
        fnd::Bytes data;
        uint8_t resendByte;
        std::string thread;
    };
    std::mutex lock;
    std::vector<Received> received;
};

TEST(ZentaBleLink, StuffedCommandAndReplyRoundTrip) {
    auto radio = SimBleRadio::install();
    auto brain = std::make_shared<ZentaScriptedBrain>();
    fnd::Bytes replyData(60);
    for (size_t i = 0; i < replyData.size(); ++i) replyData[i] = uint8_t(0xA0 + i);  // AA, BB and CC inside
    brain->push({.frame = replyFrameC05(0x30, 0x02, replyData)});
    auto reader = ZentaBleReader::create(ZentaFamily::ChipSwipe, brain, "5E0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B5C");
    reader->setMtu(23);
    radio->add(reader);

    auto engine = ::zenta::GA_GenericAudioController::sharedController();
    auto delegate = std::make_shared<BleRecordingDelegate>();
    engine->setDelegate(delegate);
    engine->setClientCode(7);
    ASSERT_NO_FATAL_FAILURE(connectEngine(*engine));

    const fnd::Bytes command{0x01, 0xAA, 0xBB, 0xCC};
    engine->sendBTv4Data(0x30, false, command);
    world().advance(2s);
    const auto heard = brain->heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].cmdID, 0x30);
    EXPECT_EQ(heard[0].data, command);
    EXPECT_TRUE(heard[0].crcOk);
    std::lock_guard guard(delegate->lock);
    ASSERT_EQ(delegate->received.size(), 1u);
    EXPECT_EQ(delegate->received[0].cmdID, 0x30);
    EXPECT_EQ(delegate->received[0].data, replyData);
    EXPECT_EQ(delegate->received[0].resendByte, 0x02);
    EXPECT_EQ(delegate->received[0].thread, "cmdValidateThread");
    engine->stopGA_GenericAudioController();
}

// The stuffed start-up reply of client code 13 reaches the engine split over 20-byte notifications and is
// validated once, whole.
TEST(ZentaBleLink, SplitStartUpReplyIsValidatedWhole) {
    auto radio = SimBleRadio::install();
    auto brain = std::make_shared<ZentaScriptedBrain>();
    fnd::Bytes replyData(60);
    for (size_t i = 0; i < replyData.size(); ++i) replyData[i] = uint8_t(0xA0 + i);
    const fnd::Bytes reply = replyFrameC05(0x51, 0x00, replyData);
    brain->push({.frame = reply});
    auto reader = ZentaBleReader::create(ZentaFamily::EmvDevice, brain, "7A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B5C");
    reader->setMtu(23);
    radio->add(reader);

    auto engine = ::zenta::GA_GenericAudioController::sharedController();
    engine->setClientCode(13);
    ASSERT_NO_FATAL_FAILURE(connectEngine(*engine));

    engine->sendBTv4Data(fnd::Dictionary{{"apiCommandID", "50"}, {"apiCommandData", fnd::Bytes{0x01, 0x02}}});
    world().advance(2s);
    ASSERT_EQ(brain->heard().size(), 1u);
    EXPECT_EQ(brain->heard()[0].cmdID, 0x50);
    EXPECT_EQ(engine->receivedAudioData(), ::zenta::GA_GenericAudioController::addByteStuffing(reply));
    EXPECT_TRUE(engine->tempReceivedBTData().empty());
    engine->stopGA_GenericAudioController();
}


std::string where() {
    if (auto* q = fnd::DispatchQueue::current()) return q->label();
    return fnd::isMainThread() ? "main" : fnd::Thread::current().name();
}

std::string idText(uint16_t id) { return fnd::toHex(fnd::Bytes{uint8_t(id >> 8), uint8_t(id)}); }

fnd::Bytes bytesOf(const fnd::Value& v) { return v.bytes() ? *v.bytes() : fnd::Bytes(); }

fnd::Bytes pattern(size_t n, uint8_t first) {
    fnd::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i);
    return b;
}

// The client of an EMV reader: channel results as dictionaries, and the link events it cares for, each
// with the thread it came on.
class EmvClient : public fnd::Object,
                  public ::zenta::GA_GenericAudioControllerDelegate,
                  public ::zenta::GA_Delegate::OnDataReceivedDict,
                  public ::zenta::GA_BTv4Delegate::OnReceivedRSSI,
                  public ::zenta::GA_BTv4Delegate::OnDeviceDisconnectedWithDict {
public:
    struct Result {
        fnd::Dictionary dict;
        std::string thread;
    };
    void onDataReceived(const fnd::Dictionary& result) override {
        std::lock_guard guard(lock);
        results.push_back({result, where()});
    }
    void onBTv4ReceivedRSSI(int rssi) override { note("rssi " + std::to_string(rssi)); }
    void onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>&) override { note("disconnected"); }
    std::vector<Result> taken() {
        std::lock_guard guard(lock);
        return std::exchange(results, {});
    }
    std::vector<std::string> eventsTaken() {
        std::lock_guard guard(lock);
        return std::exchange(events, {});
    }

private:
    void note(const std::string& what) {
        std::lock_guard guard(lock);
        events.push_back(what + " @" + where());
    }
    std::mutex lock;
    std::vector<Result> results;
    std::vector<std::string> events;
};

class EmvReaderLink : public ::testing::Test {
protected:
    std::shared_ptr<SimBleRadio> radio = SimBleRadio::install();
    std::shared_ptr<ZentaChannelBrain> brain = std::make_shared<ZentaChannelBrain>();
    std::shared_ptr<SimPeripheral> reader =
        ZentaBleReader::create(ZentaFamily::EmvDevice, brain, "3C0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B5C");
    std::shared_ptr<::zenta::GA_GenericAudioController> engine =
        ::zenta::GA_GenericAudioController::sharedController();
    std::shared_ptr<EmvClient> client = fnd::make<EmvClient>();
    const std::string queue = ::zenta::GA_BTv4Discovery::kQueueLabel;

    void TearDown() override { engine->stopGA_GenericAudioController(); }

    void connect(size_t mtu) {
        reader->setMtu(mtu);
        radio->add(reader);
        engine->setDelegate(client);
        engine->setBTv4ScanAndConnectionDelegate(client);
        engine->setClientCode(13);
        ASSERT_NO_FATAL_FAILURE(connectEngine(*engine));
    }
};

// A channel command goes out unstuffed (in one write with response, or in 100-byte writes without), the reader
// parses it and answers a channel reply in payload-sized notifications, and the engine hands the client the
// channel dictionary of the reassembled reply on "cmdValidateThread".
TEST_F(EmvReaderLink, ChannelCommandRoundTripsThroughTheReader) {
    struct Case {
        size_t mtu;
        bool withResponse;
        uint16_t commandID;
        bool scripted;
        size_t dataSize;
    };
    const Case kCases[] = {
        {23, true, 0x8032, true, 150},
        {103, false, 0x8032, true, 150},
        {188, false, 0x8200, true, 400},
        {23, true, 0x8F00, false, 3},  // an id without a script: status 13
    };
    const fnd::Bytes replyData = pattern(180, 0xA0);  // AA, BB and CC inside, which channel frames carry plainly
    brain->answer(0x8032, {.replyID = 0x0033, .status = 0, .data = replyData});
    brain->answer(0x8200, {.replyID = 0x0201, .status = 0, .data = pattern(5, 0x01)});
    connect(23);
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "mtu " << c.mtu << " id " << std::hex << c.commandID);
        reader->setMtu(c.mtu);
        const fnd::Bytes data = pattern(c.dataSize, 0x10);
        const fnd::Dictionary command{{"apiCommandID", idText(c.commandID)},
                                      {"apiCommandData", data},
                                      {"isWithResponse", c.withResponse}};
        const size_t chunksBefore = reader->chunksDelivered();
        reader->clearWrites();
        engine->sendBTv4Data(command);
        world().advance(3s);

        const auto writes = reader->writes();
        const fnd::Bytes frame = engine->objCommandFormatBuilder()->getWholeCommandData_C11(command);
        const size_t writeSize = c.withResponse ? frame.size() : 100;
        EXPECT_EQ(writes.size(), (frame.size() + writeSize - 1) / writeSize);
        const auto heard = brain->commands();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back().id, c.commandID);
        EXPECT_EQ(heard.back().data, data);
        EXPECT_TRUE(heard.back().crcOk);

        const fnd::Bytes expected = c.scripted
            ? channelData(c.commandID == 0x8032 ? 0x0033 : 0x0201, 0, c.commandID == 0x8032 ? replyData : pattern(5, 1))
            : channelData(c.commandID, ZentaChannelBrain::kStatusNotSupported, {});
        const size_t replyFrame = expected.size() + 5;
        const size_t payload = c.mtu - 3;
        EXPECT_EQ(reader->chunksDelivered() - chunksBefore, (replyFrame + payload - 1) / payload);
        const auto results = client->taken();
        ASSERT_EQ(results.size(), 1u);
        const fnd::Dictionary& r = results[0].dict;
        EXPECT_EQ(results[0].thread, "cmdValidateThread");
        EXPECT_EQ(bytesOf(r["channelData"]), expected);
        EXPECT_EQ(r["channelDataLength"].intValue(), int64_t(expected.size()));
        EXPECT_EQ(r["channelStatus"].intValue(), 0);
        EXPECT_EQ(r["maxBlockIndex"].intValue(), 0);
        EXPECT_FALSE(r["isResend"].boolValue());
        EXPECT_TRUE(engine->tempReceivedBTData().empty());
    }
}

// The start-up hand-shake: the bare 0x55 payload draws the notice, which the engine hands over on the thread
// that delivered it, past the buffers; the stuffed 0x50 draws a stuffed 0x51 reply, split over 20-byte
// notifications and handed over whole on "cmdValidateThread".
TEST_F(EmvReaderLink, StartUpHandShake) {
    connect(23);
    const fnd::Bytes startUp{0x55, 0x07, 0x00, 0x3F, 0x00, 0x00, 0x03, 0xE8, 0x01, 0xCE};
    engine->sendBTv4Data(fnd::Dictionary{{"apiCommandID", "55"}, {"apiCommandData", startUp}});
    world().advance(1s);
    ASSERT_EQ(reader->writes().size(), 1u);
    EXPECT_EQ(reader->writes()[0].data, startUp);
    auto results = client->taken();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].dict["SwitchAPI_isBT0x66StartUpResponse"].boolValue());
    EXPECT_EQ(results[0].thread, queue);
    EXPECT_EQ(engine->receivedAudioData(), startUpNotice());

    const fnd::Bytes identification = pattern(40, 0xA8);
    brain->setStartUpReply(identification);
    engine->sendBTv4Data(fnd::Dictionary{{"apiCommandID", "50"}, {"apiCommandData", fnd::Bytes{0x01}}});
    world().advance(1s);
    ASSERT_EQ(brain->heard().size(), 2u);
    EXPECT_EQ(brain->heard()[1].format, ZentaCommand::Format::C05);
    EXPECT_EQ(brain->heard()[1].cmdID, 0x50);
    EXPECT_TRUE(brain->heard()[1].crcOk);
    results = client->taken();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].dict["SwitchAPI_isReceivedOldFirmwareCommand"].boolValue());
    EXPECT_EQ(bytesOf(results[0].dict["SwitchAPI_OldCommandData"]),
              ::zenta::GA_GenericAudioController::addByteStuffing(replyFrameC05(0x51, 0x00, identification)));
    EXPECT_EQ(results[0].thread, "cmdValidateThread");
}

// The link is lost after the reply's third chunk: the client hears the disconnection on the central's queue
// and the unfinished reply is gone from the buffer.
TEST_F(EmvReaderLink, LinkLostMidReplyEmptiesTheBuffer) {
    connect(23);
    brain->answer(0x8032, {.replyID = 0x0033, .status = 0, .data = pattern(100, 0)});
    reader->dropLinkAfterChunks(3);
    engine->sendBTv4Data(fnd::Dictionary{{"apiCommandID", "8032"}, {"apiCommandData", fnd::Bytes{1}}});
    ASSERT_TRUE(world().runUntil([&] { return engine->tempReceivedBTData().size() == 60; }, 1s));
    ASSERT_TRUE(world().runUntil([&] { return !engine->isConnectedBTv4Device(); }, 2s));
    world().advance(100ms);
    EXPECT_TRUE(engine->tempReceivedBTData().empty());
    EXPECT_TRUE(client->taken().empty());
    EXPECT_EQ(client->eventsTaken(), std::vector<std::string>{"disconnected @" + queue});
}

// RSSI reads follow the reader's schedule and reach the client at once, on the central's queue.
TEST_F(EmvReaderLink, RssiFollowsTheSchedule) {
    connect(23);
    ZentaBleReader::scheduleRssi(reader, {{0s, -52}, {3s, -71}, {5s, -90}});
    const auto start = fnd::Clock::now();
    struct Case {
        fnd::Duration at;
        int rssi;
    };
    const Case kCases[] = {{1s, -52}, {3s - 20ms, -52}, {3s, -71}, {6s, -90}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rssi);
        world().advance(start + c.at - fnd::Clock::now());
        engine->readRssiOfConnectedDevice();
        world().advance(50ms);
        EXPECT_EQ(client->eventsTaken(), std::vector<std::string>{"rssi " + std::to_string(c.rssi) + " @" + queue});
    }
}


// A command cut over two writes is joined when its rest follows within a second; a piece left alone longer
// is forgotten, and the next whole command is read from its own first byte.
TEST_F(EmvReaderLink, AnUnfinishedCommandIsForgottenAfterASecond) {
    struct Case {
        fnd::Duration gap;
        bool restIsWholeCommand;
    };
    const Case kCases[] = {{500ms, false}, {1500ms, true}};
    brain->answer(0x8032, {.replyID = 0x0033, .status = 0, .data = {0x42}});
    connect(23);
    const fnd::Bytes frame = replyFrameC11(0x00, 0x00, channelData(0x8032, 0x00, pattern(30, 0)));
    const auto write = [&](fnd::Bytes bytes) {
        engine->sendBTv4Data(fnd::Dictionary{{"isBluetoothTesting", true}, {"data", std::move(bytes)}});
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.restIsWholeCommand ? "forgotten" : "joined");
        const size_t before = brain->commands().size();
        write(fnd::Bytes(frame.begin(), frame.begin() + 12));
        world().advance(c.gap);
        write(c.restIsWholeCommand ? frame : fnd::Bytes(frame.begin() + 12, frame.end()));
        world().advance(1s);
        ASSERT_EQ(brain->commands().size(), before + 1);
        EXPECT_EQ(brain->commands().back().data, pattern(30, 0));
        const auto results = client->taken();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(bytesOf(results[0].dict["channelData"]), channelData(0x0033, 0, fnd::Bytes{0x42}));
    }
}

}  // namespace
}  // namespace sim::zenta
