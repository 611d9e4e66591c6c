// The facade's Bluetooth road against a simulated reader in virtual time: what each client code writes, the
// write-confirmation wait, the classic sends, how reply pieces are cut back into frames on "cmdValidateThread",
// the re-check and drop timers, the fixed-reply bypass, buffers emptied by a link drop, and the delivery thread
// of every link event.
#include "reader/zenta/engine/GA_GenericAudioController.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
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
using testing::kLatency;

// Keeps each call noted with the queue (or thread) it came on: "connected @main".
class CallLog : public fnd::Object {
public:
    // Returns a copy and leaves the log as it is, so a test can read the size before and after a
    // step and compare the two.
    std::vector<std::string> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // Empties the log in the same locked step that reads it, so no call can slip in between.
    // Tables use it to start each row with nothing left from the row before.
    std::vector<std::string> take() {
        std::lock_guard guard(lock_);
        return std::exchange(calls_, {});
    }

protected:
    // Runs inside the delegate call itself, so the place it notes is where the engine delivered
    // the event. The queue label wins; the thread name stands in only when no dispatch queue is
    // current.
    void note(const std::string& what) {
        std::lock_guard guard(lock_);
        auto* q = fnd::DispatchQueue::current();
        calls_.push_back(what + " @" + (q ? q->label() : threadName()));
    }

private:
    // Guards calls_, because callbacks may arrive on the central's queue while the test reads the
    // log elsewhere.
    std::mutex lock_;
    std::vector<std::string> calls_;
};

// Records the link events it implements with their thread; it knows only the plain disconnection.
class ScanDelegate : public CallLog,
                     public GA_BTv4Delegate::OnDeviceConnected,
                     public GA_BTv4Delegate::OnDeviceDisconnected,
                     public GA_BTv4Delegate::OnDidWriteData {
public:
    void onBTv4DidWriteData() override { note("didWriteData"); }
    void onBTv4DeviceConnected() override { note("connected"); }
    // This class has no identifier form of the disconnection, so an entry "disconnected" without
    // an id shows that the engine fell back to the plain form.
    void onBTv4DeviceDisconnected() override { note("disconnected"); }
};

// Implements every link event of both delegates (the disconnection in both forms).
class EveryEvent : public CallLog,
                   public GA_BTv4Delegate::OnDeviceConnected,
                   public GA_BTv4Delegate::OnScanTimeout,
                   public GA_BTv4Delegate::OnError,
                   public GA_BTv4Delegate::OnDeviceDisconnectedWithDict,
                   public GA_BTv4Delegate::OnDeviceDisconnectedIdentifier,
                   public GA_BTv4Delegate::OnDeviceDisconnected,
                   public GA_BTv4Delegate::OnPeripheralRetrievedByUUID,
                   public GA_BTv4Delegate::OnReceivedRSSI,
                   public GA_BTv4Delegate::OnDeviceListRefreshWithDict,
                   public GA_BTv4Delegate::OnDeviceListRefresh,
                   public GA_BTv4Delegate::OnDidUpdateState,
                   public GA_BTv2Delegate::OnDeviceConnected,
                   public GA_BTv2Delegate::OnError {
public:
    void onBTv4DeviceConnected() override { note("connected"); }
    // Notes both list sizes, so two empty lists read "scanTimeout 0/0" and a list lost on the way
    // would show.
    void onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& p, const std::vector<int>& rssi) override {
        note("scanTimeout " + std::to_string(p.size()) + "/" + std::to_string(rssi.size()));
    }
    void onBTv4Error(int error) override { note("error " + std::to_string(error)); }
    // Keeps a missing dictionary apart from one that has arrived: the first reads "nil", the
    // second shows the value under "name".
    void onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& d) override {
        note(d ? "disconnectedDict " + (*d)["name"].stringValue() : "disconnectedDict nil");
    }
    // Both this form and the plain one below are implemented and leave different text. If the
    // engine called both for one event, the log would hold two entries and the exact comparison in
    // the tests would fail.
    void onBTv4DeviceDisconnected(const std::string& id) override { note("disconnected " + id); }
    void onBTv4DeviceDisconnected() override { note("disconnected"); }
    void onBTv4PeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& p) override {
        note("retrieved " + std::to_string(p.size()));
    }
    void onBTv4ReceivedRSSI(int rssi) override { note("rssi " + std::to_string(rssi)); }
    void onBTv4DeviceListRefreshWithDict(const fnd::Dictionary&) override { note("listDict"); }
    void onBTv4DeviceListRefresh(const dev::BlePeripheralPtr&, const std::vector<dev::BlePeripheralPtr>&,
                                 const std::vector<int>&) override {
        note("list");
    }
    void onBTv4DidUpdateState(int state) override { note("state " + std::to_string(state)); }
    // The prefix keeps classic events apart from the Bluetooth 4 events of the same name, since
    // one object serves as both delegates.
    void onBTv2DeviceConnected() override { note("btv2 connected"); }
    void onBTv2Error(int error) override { note("btv2 error " + std::to_string(error)); }
};

// Members are initialised in the order they are declared, so the simulated radio is installed
// before the shared controller is fetched. Keep radio first when adding members.
class BluetoothEngineTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<GA_GenericAudioController> engine = GA_GenericAudioController::sharedController();
    std::shared_ptr<ScanDelegate> scan = fnd::make<ScanDelegate>();
    std::shared_ptr<sim::SimPeripheral> reader = testing::makeZentaReader("M368 1234", true, dev::kBlePropertyWrite,
                                                                         "FFA1", 0);
    // Read at the moment of each write, not when the handler is set, so a test can link up first
    // and turn the replies off afterwards.
    bool echo = true;

    // The controller is a shared object and not owned by one test, so it is stopped here before
    // the next test fetches it.
    void TearDown() override { engine->stopGA_GenericAudioController(); }

    void linkUp(int clientCode) { linkUp(clientCode, scan); }
    // Prepares the reader fully before it goes on the air, and sets the delegate before
    // connecting. With the delegate set later, the "connected" entry that several tests expect
    // would be missed.
    void linkUp(int clientCode, const std::shared_ptr<fnd::Object>& receiver) {
        // An MTU of 23 leaves 20 bytes for each notification after the 3-byte ATT header, so
        // longer replies have to arrive in pieces.
        reader->setMtu(23);
        // Sends each write to FFA2 back unchanged on FFA1, so the engine gets its own command as
        // the reply, cut at the same places as the writes. A test can then compare the reassembled
        // reply with the frame it sent.
        reader->onWrite("FFA2", [this](sim::SimPeripheral& self, const fnd::Bytes& data, dev::BleWriteType) {
            if (echo) self.notify(dev::BleUuid("FFA1"), data);
        });
        radio->add(reader);
        engine->setBTv4ScanAndConnectionDelegate(receiver);
        connect(clientCode);
    }
    // Scans for the reader and connects to it.
    void connect(int clientCode) {
        // The code is set and the queues are drained before the scan starts, because the client
        // code decides both what is scanned for and where the link events are delivered.
        engine->setClientCode(clientCode);
        world().runUntilIdle();
        engine->scanBTv4Devices({}, 0, -127);
        auto central = GA_BTv4Discovery::sharedInstance();
        // The limit is one second of virtual time: runUntil moves the simulated clock until the
        // condition holds, so a missing reader fails the check without a real wait.
        ASSERT_TRUE(world().runUntil([&] { return !central->foundPeripherals().empty(); }, 1s));
        engine->stopScanBTv4();
        engine->connectBTv4(central->foundPeripherals().front());
        ASSERT_TRUE(world().runUntil([&] { return engine->isConnectedBTv4Device(); }, 1s));
        // Lets the work that follows a new link finish, then forgets the writes seen so far, so
        // that written() holds only what the test itself sends.
        world().advance(100ms);
        reader->clearWrites();
    }
    // Joins all writes in order, so a comparison checks the bytes and their order but not where
    // one write ends and the next begins.
    fnd::Bytes written() {
        fnd::Bytes all;
        for (const auto& w : reader->writes()) all.insert(all.end(), w.data.begin(), w.data.end());
        return all;
    }
};

fnd::Bytes pattern(size_t n) {
    fnd::Bytes b(n);
    // AA falls at index 1, BB at 18 and CC at 35, so a length of 12 contains only AA, 30 adds BB,
    // and 40 has all three. From index 87 on the value wraps round to 00.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0xA9 + i);  // passes through AA, BB and CC
    return b;
}

TEST_F(BluetoothEngineTest, ChannelCommandRoundTripsThroughTwentyBytePieces) {
    linkUp(13);
    EXPECT_EQ(scan->calls(), std::vector<std::string>{"connected @main"});
    // 150 data bytes do not fit in a 20-byte piece; they need at least eight, so the reply has to
    // be put together from several notifications.
    const fnd::Dictionary command{{"apiCommandID", "8032"}, {"apiCommandData", pattern(150)}};
    const fnd::Bytes frame = engine->objCommandFormatBuilder()->getWholeCommandData_C11(command);
    engine->sendBTv4Data(command);
    world().advance(2s);
    EXPECT_EQ(written(), frame);  // unstuffed
    EXPECT_EQ(engine->receivedAudioData(), frame);  // reassembled whole from 20-byte notifications
    // An empty piece buffer shows that the finished frame was taken out whole, with no bytes left
    // to be put before the next reply.
    EXPECT_TRUE(engine->tempReceivedBTData().empty());
}

TEST_F(BluetoothEngineTest, DictionaryFormsOfClientCode13) {
    linkUp(13);
    // Without the echo, the bare payload sent below does not come back as a reply.
    echo = false;
    const fnd::Bytes payload{0x01, 0xAA, 0x02};
    // Command "55" goes out as the payload alone, with no frame around it; the AA in the middle
    // stays unescaped although it has a meaning in stuffed frames.
    engine->sendBTv4Data(fnd::Dictionary{{"apiCommandID", "55"}, {"apiCommandData", payload}});
    world().advance(2s);
    EXPECT_EQ(written(), payload);
    reader->clearWrites();
    // The same payload under "50" takes the other road: the builder wraps it in a frame and the
    // result is stuffed, so the AA is now escaped.
    const fnd::Dictionary start{{"apiCommandID", "50"}, {"apiCommandData", payload}};
    engine->sendBTv4Data(start);
    world().advance(2s);
    EXPECT_EQ(written(), GA_GenericAudioController::addByteStuffing(
                             engine->objCommandFormatBuilder()->getWholeCommandData_C11(start)));
}

TEST_F(BluetoothEngineTest, StuffedCommandOfClientCode7RoundTrips) {
    linkUp(7);
    // Forty bytes are enough to include AA, BB and CC, so all three special values pass through
    // stuffing on the way out and unstuffing on the way back.
    const fnd::Bytes data = pattern(40);
    const fnd::Bytes frame = *engine->objCommandFormatBuilder()->getWholeCommandData(0x30, false, data, false, false, 0);
    engine->sendBTv4Data(0x30, false, data);
    world().advance(2s);
    EXPECT_EQ(written(), GA_GenericAudioController::addByteStuffing(frame));
    // The reply is compared with the frame before stuffing: the marks and escapes added for the
    // road are gone again once it has been received.
    EXPECT_EQ(engine->receivedAudioData(), frame);
    EXPECT_TRUE(engine->tempReceivedBTData().empty());
}

TEST_F(BluetoothEngineTest, PartialChannelFrameIsDroppedEightSecondsAfterItsLastPiece) {
    linkUp(13);
    reader->notify(dev::BleUuid("FFA1"), {0xC1, 0x01, 0x00, 0x10, 0x42});
    ASSERT_TRUE(world().runUntil([&] { return !engine->tempReceivedBTData().empty(); }, 1s));
    // Taken once the piece is in the buffer, so the span measured below leaves out the time the
    // notification needed to arrive.
    const auto t0 = fnd::Clock::now();
    // The 9 s limit lies just above the expected 8 s. A timer that never fires fails here, while
    // one that fires early or late fails the exact comparison below.
    ASSERT_TRUE(world().runUntil([&] { return engine->tempReceivedBTData().empty(); }, 9s));
    EXPECT_EQ(fnd::Clock::now() - t0, 8s + kLatency);
}

TEST_F(BluetoothEngineTest, StuffedFrameWithoutItsEndIsRecheckedEvery150ms) {
    linkUp(7);
    // The escaped BB does not end the frame: the piece waits for the re-check, which finds nothing whole.
    reader->notify(dev::BleUuid("FFA1"), {0xAA, 0x01, 0xCC, 0xBB});
    ASSERT_TRUE(world().runUntil([&] { return !engine->tempReceivedBTData().empty(); }, 1s));
    // One second covers six re-checks at 150 ms, so the piece has to survive repeated checks and
    // not just the first.
    world().advance(1s);
    // The buffer still holds the raw bytes with the escape CC; unstuffing happens only when a
    // whole frame is cut out.
    EXPECT_EQ(engine->tempReceivedBTData(), (fnd::Bytes{0xAA, 0x01, 0xCC, 0xBB}));
    // Its tail completes it at once.
    reader->notify(dev::BleUuid("FFA1"), {0xBB});
    ASSERT_TRUE(world().runUntil([&] { return engine->tempReceivedBTData().empty(); }, 1s));
    // The bytes together are AA 01 CC BB BB. AA opens the frame, CC BB stands for a data byte BB,
    // and the last BB closes it, which leaves 01 BB.
    EXPECT_EQ(engine->receivedAudioData(), (fnd::Bytes{0x01, 0xBB}));
}

TEST_F(BluetoothEngineTest, ReCheckCutsWholeFrames150msAfterAPieceAndKeepsTheTail) {
    linkUp(7);
    // One whole frame, AA 01 BB, followed by the start of another. As the piece does not end on a
    // closing BB, it is not cut at once but waits for the re-check.
    reader->notify(dev::BleUuid("FFA1"), {0xAA, 0x01, 0xBB, 0xAA, 0x02});
    ASSERT_TRUE(world().runUntil([&] { return !engine->tempReceivedBTData().empty(); }, 1s));
    const auto t0 = fnd::Clock::now();
    ASSERT_TRUE(world().runUntil([&] { return engine->receivedAudioData() == fnd::Bytes{0x01}; }, 1s));
    EXPECT_EQ(fnd::Clock::now() - t0, 150ms + kLatency);
    // Only the finished frame leaves the buffer. The opening of the second one stays, so that a
    // later piece can complete it.
    EXPECT_EQ(engine->tempReceivedBTData(), (fnd::Bytes{0xAA, 0x02}));
}

TEST_F(BluetoothEngineTest, LinkDropMidReplyEmptiesTheBuffers) {
    linkUp(13);
    reader->notify(dev::BleUuid("FFA1"), {0xC1, 0x01, 0x00, 0x10, 0x42});
    ASSERT_TRUE(world().runUntil([&] { return !engine->tempReceivedBTData().empty(); }, 1s));
    reader->dropLink();
    // The 2 s limit is well below the 8 s drop timer, so an empty buffer here has to come from the
    // lost link and not from the timer.
    ASSERT_TRUE(world().runUntil([&] { return engine->tempReceivedBTData().empty(); }, 2s));
}

TEST_F(BluetoothEngineTest, FixedNoticeBypassesTheBuffers) {
    linkUp(13);
    // These ten bytes are passed on exactly as they came in one notification. They are neither
    // held back as the start of a longer frame nor unstuffed.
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
    // Switched on before the send, because the record checked below is made by that send.
    engine->setIsEnableCommandHistory(true);

    const fnd::Bytes data = pattern(100);
    const fnd::Bytes frame = *engine->objCommandFormatBuilder()->getWholeCommandData(0x30, true, data, false, false, 0);
    engine->sendBTv4Data(0x30, true, data);
    // The expected bytes come from the same repackaging helper, joined in order, to match the way
    // written() joins the packets.
    fnd::Bytes packets;
    for (const auto& p : GA_GenericAudioController::repackageForC08_BLE_Array(frame))
        packets.insert(packets.end(), p.begin(), p.end());
    world().advance(1s);
    EXPECT_EQ(written(), packets);
    EXPECT_FALSE(engine->isWritingValueBlock());
    const fnd::Array history = engine->commandHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["cCmdID"].intValue(), 0x30);
    // No reply came because the echo is off, so the record stays unanswered. Its resend mark
    // repeats the true passed to the send.
    EXPECT_FALSE(history[0]["isReceived"].boolValue());
    EXPECT_TRUE(history[0]["isResend"].boolValue());

    // Only the acknowledgements with payload 01 or 07 and eight bytes are reported.
    struct Case {
        fnd::Bytes payload;
        bool reported;
    };
    // The payload 07 needs its eight following bytes: with them it is reported, alone it is not.
    // 02 is not reported at all.
    const Case kCases[] = {{{0x01}, true}, {{0x07, 1, 2, 3, 4, 5, 6, 7, 8}, true}, {{0x02}, false}, {{0x07}, false}};
    for (const auto& c : kCases) {
        // The log already holds the connection and earlier reports, so each row looks only at how
        // much it grows.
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

// Each link event, raised on the central's queue, reaches the delegate on the thread its row names: connected,
// scan time-out and error on the main thread except for codes 11 and 12, the rest at once; the dictionary
// disconnection only for codes 2, 7 and 13, the identifier one only for 11 and 12.
TEST_F(BluetoothEngineTest, EveryLinkEventReachesTheDelegateOnItsThread) {
    const std::string q = GA_BTv4Discovery::kQueueLabel;
    const std::string id = testing::kReaderId;
    using Fire = std::function<void(GA_GenericAudioController&)>;
    // Each entry calls the engine's own handler directly, so the delivery thread is tested without
    // a radio event. The keys are the names used in the table below; at() throws for a row whose
    // name is missing here.
    const std::map<std::string, Fire> kEvents = {
        {"connected", [](auto& e) { e.onBTv4DeviceConnected(); }},
        {"scanTimeout", [](auto& e) { e.onBTv4ScanTimeout({}, {}); }},
        {"error", [](auto& e) { e.onBTv4Error(4); }},
        {"disconnectedDict", [](auto& e) { e.onBTv4DeviceDisconnectedWithDict(fnd::Dictionary{{"name", "M368"}}); }},
        {"disconnected", [id](auto& e) { e.onBTv4DeviceDisconnected(id); }},
        {"retrieved", [](auto& e) { e.onBTv4PeripheralRetrievedByUUID({}); }},
        {"rssi", [](auto& e) { e.onBTv4ReceivedRSSI(-61); }},
        {"listDict", [](auto& e) { e.onBTv4DeviceListRefreshWithDict({}); }},
        {"list", [](auto& e) { e.onBTv4DeviceListRefresh(nullptr, {}, {}); }},
        {"state", [](auto& e) { e.onBTv4DidUpdateState(5); }},
        {"btv2 connected", [](auto& e) { e.onBTv2DeviceConnectedAndOpenedSession(); }},
        {"btv2 error", [](auto& e) { e.onBTv2Error(3); }},
    };
    struct Case {
        const char* event;
        int code;
        std::string heard;  // empty: not passed on
    };
    const Case kCases[] = {
        {"connected", 13, "connected @main"},
        {"connected", 7, "connected @main"},
        {"connected", 11, "connected @" + q},
        {"connected", 12, "connected @" + q},
        {"scanTimeout", 13, "scanTimeout 0/0 @main"},
        {"scanTimeout", 11, "scanTimeout 0/0 @" + q},
        {"error", 7, "error 4 @main"},
        {"error", 12, "error 4 @" + q},
        {"disconnectedDict", 2, "disconnectedDict M368 @" + q},
        {"disconnectedDict", 7, "disconnectedDict M368 @" + q},
        {"disconnectedDict", 13, "disconnectedDict M368 @" + q},
        {"disconnectedDict", 11, ""},
        {"disconnectedDict", 4, ""},
        {"disconnected", 11, "disconnected " + id + " @" + q},
        {"disconnected", 12, "disconnected " + id + " @" + q},
        {"disconnected", 13, ""},
        {"retrieved", 13, "retrieved 0 @" + q},
        {"rssi", 13, "rssi -61 @" + q},
        {"rssi", 11, "rssi -61 @" + q},
        {"listDict", 7, "listDict @" + q},
        {"list", 11, "list @" + q},
        {"state", 13, "state 5 @" + q},
        {"state", 12, "state 5 @" + q},
        {"btv2 connected", 13, "btv2 connected @" + q},
        {"btv2 error", 7, "btv2 error 3 @" + q},
    };
    auto everything = fnd::make<EveryEvent>();
    engine->setBTv4ScanAndConnectionDelegate(everything);
    engine->setBTv2ScanAndConnectionDelegate(everything);
    // note() records the label alone, so an event raised on this queue and passed on at once reads
    // "@" plus the central's label.
    const auto queue = fnd::DispatchQueue::serial(q);
    engine->setClientCode(13);
    world().runUntilIdle();
    everything->take();  // the central's state on creation
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.event) + " code " + std::to_string(c.code));
        // The code changes before the event is raised and the queues are drained between, so that
        // the new code governs the delivery.
        engine->setClientCode(c.code);
        world().runUntilIdle();
        // The block refers to the row and the engine by reference; runUntilIdle below runs it
        // before the row goes out of scope.
        queue->async([&] { kEvents.at(c.event)(*engine); });
        world().runUntilIdle();
        const auto heard = everything->take();
        // Compares the whole list, so a second delivery fails as well as a wrong one. An empty
        // text stands for an empty list, not for one blank entry.
        EXPECT_EQ(heard, c.heard.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.heard});
    }

    // A delegate without the identifier form hears the disconnection of code 12 through the plain one.
    engine->setBTv4ScanAndConnectionDelegate(scan);
    engine->setClientCode(12);
    world().runUntilIdle();
    queue->async([&] { kEvents.at("disconnected")(*engine); });
    world().runUntilIdle();
    EXPECT_EQ(scan->calls(), std::vector<std::string>{"disconnected @" + q});
}

// Over the simulated radio: the connection, an RSSI reading and a refused connection's error, by client code.
TEST_F(BluetoothEngineTest, LinkEventsOverTheRadioReachTheDelegateOnTheirThreads) {
    const std::string q = GA_BTv4Discovery::kQueueLabel;
    struct Case {
        int code;
        std::string connected;
        std::string rssi;
        std::string error;
    };
    const Case kCases[] = {
        {13, "connected @main", "rssi -60 @" + q, "error 1 @main"},
        {11, "connected @" + q, "rssi -60 @" + q, "error 1 @" + q},
    };
    auto everything = fnd::make<EveryEvent>();
    // The reader is added directly instead of through linkUp(), because each row makes its own
    // connection with its own client code.
    radio->add(reader);
    engine->setBTv4ScanAndConnectionDelegate(everything);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        connect(c.code);
        // Scanning and connecting leave other events in the log first, so only the last entry is
        // compared.
        EXPECT_EQ(everything->take().back(), c.connected);
        engine->readRssiOfConnectedDevice();
        world().advance(100ms);
        EXPECT_EQ(everything->take(), std::vector<std::string>{c.rssi});
        // Fetched while the link is still up, since the refused attempt below needs the same
        // peripheral after the disconnection and does no new scan.
        const auto peripheral = GA_BTv4Discovery::sharedInstance()->getConnectedPeripheral();
        engine->disconnectBTv4();
        ASSERT_TRUE(world().runUntil([&] { return !engine->isConnectedBTv4Device(); }, 2s));
        world().advance(100ms);
        // Throws away the disconnection's own entries, so that the list compared after the refused
        // attempt holds the error alone.
        everything->take();
        reader->setConnectBehaviour(sim::SimPeripheral::ConnectBehaviour::Refuse);
        engine->connectBTv4(peripheral);
        world().advance(2s);
        EXPECT_EQ(everything->take(), std::vector<std::string>{c.error});
        // The reader is shared by the rows, so it has to accept again before the next row
        // connects.
        reader->setConnectBehaviour(sim::SimPeripheral::ConnectBehaviour::Accept);
    }
}

// Client code 12 writes its frame unstuffed and waits for the write confirmation, polling every 0.2 s: until
// it comes, until the link is lost, or at most 2 s (then it stops waiting and logs). Audio state 2 is
// reported once, before the write, and the history record is kept in every case.
TEST_F(BluetoothEngineTest, ClientCode12WaitsForTheWriteConfirmation) {
    struct Case {
        const char* what;
        fnd::Duration confirmation;  // how long the reader takes to confirm a write
        bool linkLost;               // the link is lost 0.3 s into the wait
        fnd::Duration waited;
        bool loggedGiveUp;
    };
    // The wait ends on a 0.2 s step. A confirmation after 15 ms is seen at the first poll, 200 ms;
    // one after 1500 ms is missed at 1400 and seen at 1600; one after 10 s is cut off at the tenth
    // step, 2 s.
    const Case kCases[] = {
        {"confirmed", 15ms, false, 200ms, false},
        {"confirmed late", 1500ms, false, 1600ms, false},
        {"never confirmed in time", 10s, false, 2s, true},
        {"link lost", 10s, true, 1200ms, false},  // noticed after the supervision time-out
    };
    // Code 12 scans for another service; the reader is found as a code 7 reader.
    linkUp(7);
    echo = false;
    auto client = std::make_shared<testing::GA_RecordingDelegate>();
    engine->setDelegate(client);
    const fnd::Bytes data = pattern(30);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A lost link leaves the next row without a connection, so it is made again as code 7
        // before the row switches to code 12.
        if (!engine->isConnectedBTv4Device()) connect(7);
        engine->setClientCode(12);
        world().runUntilIdle();
        const fnd::Bytes frame =
            *engine->objCommandFormatBuilder()->getWholeCommandData(0x30, false, data, false, false, 0);
        reader->clearWrites();
        client->take();
        engine->setIsEnableCommandHistory(true);
        engine->clearCommandHistory();
        reader->timing().writeResponse = c.confirmation;
        // Scheduled before the send and on another queue, because the send does not return until
        // its wait is over and the drop has to fall inside that wait.
        if (c.linkLost) fnd::DispatchQueue::global().after(300ms, [this] { reader->dropLink(); });
        fnd::LogCapture log;
        // The send blocks its caller, so the virtual time between here and its return is the wait
        // itself. The cast to milliseconds cuts off the extra microseconds.
        const auto start = fnd::Clock::now();
        engine->sendBTv4Data(0x30, false, data);
        // Each 0.2 s step of the wait may end up to a microsecond late.
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(fnd::Clock::now() - start), c.waited);
        if (!c.linkLost) {
            EXPECT_FALSE(engine->isWritingValueBlock());
        }
        EXPECT_EQ(log.contains("write not confirmed in time"), c.loggedGiveUp);
        // Lets a confirmation due after 10 s arrive within this row, about 8 s after the send gave
        // up, so it cannot be taken for an answer to the next write.
        world().advance(10s);
        EXPECT_EQ(written(), frame);
        EXPECT_EQ(client->take(), std::vector<std::string>{"state 2 @main"});
        const fnd::Array history = engine->commandHistory();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0]["cCmdID"].intValue(), 0x30);
        EXPECT_FALSE(history[0]["isReceived"].boolValue());
        EXPECT_FALSE(history[0]["isResend"].boolValue());
        EXPECT_EQ(history[0].count(), 3u);  // no "isSentAck" on this path
    }
}

// The command form per client code: codes 7 and 13 stuff every frame except command 0x55's, the others write
// the builder's frame as it is; each send reports audio state 2 once and leaves one history record.
TEST_F(BluetoothEngineTest, CommandFormWritesTheFrameOfEachClientCode) {
    struct Case {
        int code;
        uint8_t cmdID;
        bool stuffed;
    };
    const Case kCases[] = {
        {7, 0x30, true},
        {7, 0x55, false},
        {13, 0x50, true},
        {4, 0x30, false},
        {12, 0x30, false},
    };
    reader->setMtu(103);
    linkUp(7);
    echo = false;
    auto client = std::make_shared<testing::GA_RecordingDelegate>();
    engine->setDelegate(client);
    const fnd::Bytes data = pattern(12);
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " command " << int(c.cmdID));
        engine->setClientCode(c.code);
        world().runUntilIdle();
        // Writes, delegate calls and history are all cleared for each row, so that "once" and "one
        // record" are counted for this send alone.
        reader->clearWrites();
        client->take();
        engine->setIsEnableCommandHistory(true);
        engine->clearCommandHistory();
        const fnd::Bytes frame =
            *engine->objCommandFormatBuilder()->getWholeCommandData(c.cmdID, true, data, false, false, 0);
        engine->sendBTv4Data(c.cmdID, true, data);
        world().advance(1s);
        // Compared as hex text, so a failure prints readable bytes.
        EXPECT_EQ(fnd::toHex(written()),
                  fnd::toHex(c.stuffed ? GA_GenericAudioController::addByteStuffing(frame) : frame));
        EXPECT_EQ(client->take(), std::vector<std::string>{"state 2 @main"});
        const fnd::Array history = engine->commandHistory();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0]["cCmdID"].intValue(), c.cmdID);
        EXPECT_TRUE(history[0]["isResend"].boolValue());
    }
}

// The classic sends run up to the classic link (which writes nowhere here): the dictionary form stops with
// its log line while no classic reader is connected, frames only for client code 13 (the debug text shows
// the bare "55" payload and the stuffed "50" frame) and reports audio state 2; the old command format keeps
// a history record that marks acknowledgements.
TEST_F(BluetoothEngineTest, ClassicSends) {
    struct Case {
        bool connected;
        int code;
        const char* id;
        const char* log;    // a line the send logs, if any
        bool reported;      // audio state 2
    };
    const Case kCases[] = {
        {false, 13, "55", "BTv2 device has not yet been connected to the App.", false},
        {true, 13, "55", nullptr, true},
        {true, 13, "50", nullptr, true},
        {true, 13, "8032", nullptr, true},
        {true, 7, "8032", "Do not yet implemented this part for other ClientCode", true},
    };
    auto client = std::make_shared<testing::GA_RecordingDelegate>();
    engine->setDelegate(client);
    auto classicLink = GA_GenericBTv2Controller::sharedInstance();
    // Contains AA and CC, so the stuffed form differs from the plain one and the two debug texts
    // cannot be confused.
    const fnd::Bytes data{0x55, 0x07, 0xAA, 0xCC};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.id << " code " << c.code << (c.connected ? "" : " unconnected"));
        engine->setClientCode(c.code);
        world().runUntilIdle();
        // Calls the classic controller's own connection handler, which puts it in the connected
        // state without a device.
        if (c.connected) classicLink->performSelector_onBTv2DeviceConnectedAndOpenedSession();
        client->take();
        const auto builder = engine->objCommandFormatBuilder();
        const fnd::Dictionary command{{"apiCommandID", c.id}, {"apiCommandData", data}, {"blockSize", 20}};
        const fnd::Bytes stuffedStartUp = GA_GenericAudioController::addByteStuffing(builder->getWholeCommandData_C11(command));
        // A marker set after the expected frame is built. If the send did not touch the text,
        // "before" would remain and the checks for an empty or new value would fail.
        builder->Debug_SendHexString = "before";
        fnd::LogCapture log;
        engine->sendBTv2Data(command);
        world().runUntilIdle();
        // A null entry sets no expectation about the log.
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log));
        }
        EXPECT_EQ(client->take().size(), c.reported ? 1u : 0u);
        const std::string id = c.id;
        if (!c.connected || c.code != 13) {
            EXPECT_EQ(builder->Debug_SendHexString, "");  // every send clears it first
        } else if (id == "55") {
            EXPECT_EQ(builder->Debug_SendHexString, fnd::toHex(data));
        } else if (id == "50") {
            EXPECT_EQ(builder->Debug_SendHexString, fnd::toHex(stuffedStartUp));
        }
        // The classic controller is shared, so the session is closed to let each row decide for
        // itself whether a reader is connected.
        classicLink->closeBTv2SessionAndReset();
    }

    engine->setClientCode(7);
    world().runUntilIdle();
    classicLink->performSelector_onBTv2DeviceConnectedAndOpenedSession();
    engine->setIsEnableCommandHistory(true);
    engine->clearCommandHistory();
    // Sends an ordinary command and then 0xF1 with otherwise equal contents, so the differing
    // acknowledgement marks below can come only from the command byte.
    for (const uint8_t cmdID : {uint8_t(0x30), uint8_t(0xF1)})
        engine->sendBTv2Data_OldCmdFormat({{"cCmdID", int(cmdID)}, {"isResend", true}, {"data", fnd::Bytes(250, 1)}});
    world().advance(1s);
    const fnd::Array history = engine->commandHistory();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]["cCmdID"].intValue(), 0x30);
    EXPECT_FALSE(history[0]["isSentAck"].boolValue());
    // The records keep the order of sending, so index 1 is the 0xF1 command; it is marked as an
    // acknowledgement and still keeps its resend mark.
    EXPECT_TRUE(history[1]["isSentAck"].boolValue());
    EXPECT_TRUE(history[1]["isResend"].boolValue());
    classicLink->closeBTv2SessionAndReset();
}

}  // namespace
}  // namespace zenta
