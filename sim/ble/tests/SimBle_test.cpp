/*
 * Drives the public BleCentral interface against SimBleRadio and a scripted reader, and checks
 * which events arrive, in what order, on which queue and at what virtual time. The fixture
 * installs the radio, adds the reader and creates a central whose delegate is a Recorder; linkUp
 * brings a test to a subscribed link. Tests then make requests, advance the world's clock and
 * compare the Recorder's text log with the expected one. Time moves only when a test runs the
 * world, so the expected times are exact.
 */
#include <gtest/gtest.h>

#include "platform/device/BleCentral.h"
#include "platform/foundation/World.h"
#include "sim/ble/SimBleRadio.h"
#include "platform/foundation/testing/TestWorld.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using dev::BleUuid;
using fnd::Bytes;
// Each scheduled step lands this much after its nominal time. Steps that start one another add it
// once each, so a chunk sent from a write handler arrives 2 * L late.
constexpr fnd::Duration L = fnd::kDeadlineLatency;

using ::fnd::testing::world;

std::string hex(const Bytes& b) { return fnd::toHex(b); }

// Records every central and peripheral event with its time and queue.
struct Recorder : dev::BleCentralDelegate, dev::BlePeripheralDelegate {
    // `at` counts from the Recorder's t0, which tests reset together with the event list so that
    // times read relative to the action under test.
    struct Event {
        fnd::Duration at;
        std::string what;
        std::string queue;
    };
    fnd::TimePoint t0 = fnd::Clock::now();
    std::vector<Event> events;
    std::vector<dev::BlePeripheralPtr> found;
    Bytes reply;  // notifications of the receive characteristic, reassembled
    std::vector<size_t> chunkSizes;

    // The queue label is taken inside the callback, which is how tests prove where an event was
    // delivered; "?" marks a callback outside any dispatch queue.
    void note(std::string what) {
        auto* q = fnd::DispatchQueue::current();
        events.push_back({fnd::Clock::now() - t0, std::move(what), q ? q->label() : "?"});
    }
    std::vector<std::string> whats() const {
        std::vector<std::string> w;
        for (auto& e : events) w.push_back(e.what);
        return w;
    }
    // Gives an empty string on success, so an expected text without "error" also asserts that none
    // was reported.
    static std::string err(const std::optional<dev::BleError>& e) { return e ? " error " + std::to_string(e->code) : ""; }

    void centralDidUpdateState(dev::BleCentral& c) override { note("state " + std::to_string(int(c.state()))); }
    void centralDidDiscover(dev::BleCentral&, const dev::BlePeripheralPtr& p, const dev::BleAdvertisement&,
                            int rssi) override {
        // An unnamed peripheral leaves two spaces in a row, as in "discover  -60".
        note("discover " + p->name() + " " + std::to_string(rssi));
        // Compares pointers, so the size of `found` also shows whether the central reuses one
        // object per peripheral across scans.
        if (std::find(found.begin(), found.end(), p) == found.end()) found.push_back(p);
    }
    void centralDidConnect(dev::BleCentral&, const dev::BlePeripheralPtr& p) override { note("connect " + p->name()); }
    void centralDidFailToConnect(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                                 const std::optional<dev::BleError>& e) override {
        note("fail " + p->name() + err(e));
    }
    void centralDidDisconnect(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                              const std::optional<dev::BleError>& e) override {
        note("disconnect " + p->name() + err(e));
    }
    void peripheralDidDiscoverServices(const dev::BlePeripheralPtr& p, const std::optional<dev::BleError>& e) override {
        std::string s = "services";
        // Lists the services known at this moment in their discovery order; after a failed first
        // discovery there are none and only the error follows.
        for (auto& svc : p->services()) s += " " + svc->uuid().string();
        note(s + err(e));
    }
    void peripheralDidDiscoverCharacteristics(const dev::BlePeripheralPtr&, const dev::BleServicePtr& svc,
                                              const std::optional<dev::BleError>& e) override {
        std::string s = "characteristics";
        for (auto& c : svc->characteristics()) s += " " + c->uuid().string();
        note(s + err(e));
    }
    void peripheralDidUpdateValue(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr& c,
                                  const std::optional<dev::BleError>& e) override {
        // A failed read is logged and goes no further, so it adds nothing to reply or chunkSizes.
        if (e) return note("value " + c->uuid().string() + err(e));
        note("value " + c->uuid().string() + " " + hex(c->value()));
        Bytes v = c->value();
        // Successful reads come through this callback as well and are appended like notifications.
        // linkUp does not clear reply or chunkSizes.
        reply.insert(reply.end(), v.begin(), v.end());
        chunkSizes.push_back(v.size());
    }
    void peripheralDidWriteValue(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr& c,
                                 const std::optional<dev::BleError>& e) override {
        note("written " + c->uuid().string() + err(e));
    }
    void peripheralDidUpdateNotificationState(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr& c,
                                              const std::optional<dev::BleError>& e) override {
        note(std::string("notify ") + c->uuid().string() + (c->isNotifying() ? " on" : " off") + err(e));
    }
    void peripheralDidReadRSSI(const dev::BlePeripheralPtr&, int rssi, const std::optional<dev::BleError>& e) override {
        note("rssi " + std::to_string(rssi) + err(e));
    }
};

// A reader on the transparent service FFA0: writes to FFA2 (with response) or FFA3 (without) are answered
// on FFA1 with 50 bytes: the written bytes repeated.
std::shared_ptr<SimPeripheral> makeReader(std::string id, std::string name) {
    auto p = SimPeripheral::create(std::move(id), name);
    // The properties differ on purpose: FFA1 cannot be read, FFA2 takes writes with response only,
    // and FFA3 takes writes without response only. The refusal cases in the tests rest on this.
    p->addService({"FFA0",
                   {{"FFA1", dev::kBlePropertyNotify, {}},
                    {"FFA2", dev::kBlePropertyWrite | dev::kBlePropertyRead, Bytes{0x01, 0x02}},
                    {"FFA3", dev::kBlePropertyWriteWithoutResponse, {}}}});
    p->addService({"180A", {{"2A27", dev::kBlePropertyRead, Bytes{'H', 'W'}}}});
    p->setAdvertisement({.localName = name, .serviceUuids = {"FFA0"}, .manufacturerData = {}});
    auto answer = [](SimPeripheral& self, const Bytes& in, dev::BleWriteType) {
        // At the default payload of 20 bytes, 50 bytes need three chunks, the last one partly
        // filled. Empty input is answered with the bytes 0 to 49, which also avoids a modulo by
        // zero.
        Bytes out(50);
        for (size_t i = 0; i < out.size(); ++i) out[i] = in.empty() ? uint8_t(i) : in[i % in.size()];
        self.notify("FFA1", out);
    };
    p->onWrite("FFA2", answer);
    p->onWrite("FFA3", answer);
    return p;
}

class SimBleTest : public ::testing::Test {
protected:
    // Members are initialised in this order, and the radio is installed before SetUp creates the
    // central.
    std::shared_ptr<SimBleRadio> radio = SimBleRadio::install();
    std::shared_ptr<SimPeripheral> reader = makeReader("6F1C2B9E-43A8-4C57-9E0D-3A0B8E5F7C11", "ZazuDad 1234");
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
    std::shared_ptr<fnd::DispatchQueue> queue = fnd::DispatchQueue::serial("ble.central");
    std::shared_ptr<dev::BleCentral> central;
    dev::BlePeripheralPtr peripheral;

    void SetUp() override {
        radio->add(reader);
        central = dev::BleCentral::create(rec, queue);
        // Lets the central's first state report arrive, so each test starts with exactly that one
        // event in the log.
        world().runUntilIdle();
    }

    // Connects, discovers FFA0 and its characteristics and subscribes to FFA1.
    void linkUp() {
        peripheral = central->retrievePeripherals({reader->identifier()}).at(0);
        // Service, value and notification events go to the peripheral's own delegate, separate
        // from the central's, so the recorder is registered here too.
        peripheral->setDelegate(rec);
        central->connect(peripheral);
        ASSERT_TRUE(world().runUntil([&] { return peripheral->state() == dev::BlePeripheralState::Connected; }, 1s));
        peripheral->discoverServices({"FFA0"});
        ASSERT_TRUE(world().runUntil([&] { return peripheral->service("FFA0") != nullptr; }, 1s));
        peripheral->discoverCharacteristics({}, peripheral->service("FFA0"));
        // Three is the number of characteristics makeReader gives FFA0; a change there has to be
        // matched here.
        ASSERT_TRUE(world().runUntil([&] { return peripheral->service("FFA0")->characteristics().size() == 3; }, 1s));
        peripheral->setNotifyValue(true, chr("FFA1"));
        ASSERT_TRUE(world().runUntil([&] { return chr("FFA1")->isNotifying(); }, 1s));
        // Drops the set-up events and restarts the time base, so tests see only what follows the
        // subscription.
        rec->events.clear();
        rec->t0 = fnd::Clock::now();
    }
    // Usable only once FFA0 has been discovered: service() gives nullptr before that, as the wait
    // in linkUp shows.
    dev::BleCharacteristicPtr chr(const char* uuid) { return peripheral->service("FFA0")->characteristic(uuid); }
};

TEST_F(SimBleTest, StateComesOnTheCentralsQueueAndWithoutABackendIsUnsupported) {
    ASSERT_EQ(rec->events.size(), 1u);
    // The number is the integer value of the BleManagerState: 5 is PoweredOn, as the check on
    // state() below confirms.
    EXPECT_EQ(rec->events[0].what, "state 5");
    EXPECT_EQ(rec->events[0].queue, "ble.central");
    EXPECT_EQ(central->state(), dev::BleManagerState::PoweredOn);

    // Takes the backend away, so a central created from here on has no radio behind it and reports
    // state 2, unsupported.
    dev::BleBackend::install(nullptr);
    auto lonely = std::make_shared<Recorder>();
    auto other = dev::BleCentral::create(lonely);  // main queue
    world().runUntilIdle();
    ASSERT_EQ(lonely->events.size(), 1u);
    EXPECT_EQ(lonely->events[0].what, "state 2");
    EXPECT_EQ(lonely->events[0].queue, "main");
}

// Each 300 ms scan hears the reader at 0, 100 and 200 ms, plus the latency; the advertisement at
// 300 ms comes just after the scan has ended. With duplicates on all three are reported, otherwise
// only the first. An empty filter lets every peripheral through, even one that advertises no
// service or name.
TEST_F(SimBleTest, ScanHonoursTheServiceFilterAndTheDuplicatesOption) {
    auto other = SimPeripheral::create("A1A1A1A1-0000-4000-8000-000000000001", "Phare 9");
    other->setAdvertisement({.localName = "Phare 9", .serviceUuids = {"FFE0"}, .manufacturerData = {}}, 250ms);
    auto nameless = SimPeripheral::create("A1A1A1A1-0000-4000-8000-000000000002");
    nameless->setAdvertisement({}, 100ms);
    radio->add(other);
    radio->add(nameless);
    struct Case {
        std::vector<BleUuid> filter;
        bool duplicates;
        std::vector<std::string> events;
    } cases[] = {
        {{"FFA0"}, false, {"discover ZazuDad 1234 -60"}},
        {{"FFA0"}, true, {"discover ZazuDad 1234 -60", "discover ZazuDad 1234 -60", "discover ZazuDad 1234 -60"}},
        {{"FFA0", "FFE0"}, false, {"discover ZazuDad 1234 -60", "discover Phare 9 -60"}},
        {{}, false, {"discover ZazuDad 1234 -60", "discover  -60", "discover Phare 9 -60"}},
    };
    for (auto& c : cases) {
        rec->events.clear();
        rec->t0 = fnd::Clock::now();
        central->scanForPeripherals(c.filter, c.duplicates);
        world().advance(300ms);
        central->stopScan();
        // The pause would expose reports that arrive after stopScan. It also rounds each case up
        // to 600 ms, which keeps the 100 ms advertisers in step with the start of every scan.
        world().advance(300ms);
        EXPECT_EQ(rec->whats(), c.events);
        for (auto& e : rec->events) EXPECT_EQ(e.queue, "ble.central");
    }
    // The advertising timers run from when the peripherals were added, every 100 ms (+ the platform's
    // deadline latency); the scans above began on a 600 ms boundary.
    rec->events.clear();
    rec->t0 = fnd::Clock::now();
    central->scanForPeripherals({"FFA0"}, true);
    world().advance(250ms);
    ASSERT_EQ(rec->events.size(), 3u);
    EXPECT_EQ(rec->events[0].at, L);
    EXPECT_EQ(rec->events[1].at, 100ms + L);
    EXPECT_EQ(rec->events[2].at, 200ms + L);
    // Three peripherals were heard over five scans, and each was represented by the same object
    // every time.
    EXPECT_EQ(rec->found.size(), 3u);
}

TEST_F(SimBleTest, ConnectDiscoverSubscribeWriteAndReassembleChunkedNotifications) {
    auto peripheralEvents = [&] { return rec->whats(); };
    peripheral = central->retrievePeripherals({reader->identifier()}).at(0);
    EXPECT_EQ(peripheral->name(), "ZazuDad 1234");
    // Nothing has been scanned or read yet, so there is no signal strength to show.
    EXPECT_EQ(peripheral->rssi(), dev::kBleRssiUnavailable);
    peripheral->setDelegate(rec);
    rec->events.clear();
    rec->t0 = fnd::Clock::now();
    central->connect(peripheral);
    EXPECT_EQ(peripheral->state(), dev::BlePeripheralState::Connecting);
    // Each 100 ms step outlasts the request before it, so no request is held back by an earlier
    // one and the times below are plain latencies.
    world().advance(100ms);
    peripheral->discoverServices();
    world().advance(100ms);
    peripheral->discoverCharacteristics({"FFA1", "FFA2"}, peripheral->service("FFA0"));
    world().advance(100ms);
    peripheral->setNotifyValue(true, chr("FFA1"));
    world().advance(100ms);
    EXPECT_EQ(peripheralEvents(), (std::vector<std::string>{"connect ZazuDad 1234", "services FFA0 180A",
                                                            "characteristics FFA1 FFA2", "notify FFA1 on"}));
    EXPECT_EQ(rec->events[0].at, 30ms + L);
    // Discovery was requested at 100 ms and takes 20 ms. In the same way the subscription,
    // requested at 300 ms, is confirmed 15 ms later.
    EXPECT_EQ(rec->events[1].at, 120ms + L);
    EXPECT_EQ(rec->events[3].at, 315ms + L);
    EXPECT_TRUE(reader->subscribed("FFA1"));
    // The lookup must return the very object the test already holds, and the service filter must
    // exclude a link that does not offer FFF0.
    EXPECT_EQ(central->retrieveConnectedPeripherals({"FFA0"}).at(0), peripheral);
    EXPECT_TRUE(central->retrieveConnectedPeripherals({"FFF0"}).empty());

    // A write with response: the reader gets it after 7.5 ms and answers 50 bytes in chunks of 20, 20
    // and 10, one every 15 ms; the confirmation comes at 15 ms.
    rec->events.clear();
    rec->t0 = fnd::Clock::now();
    peripheral->writeValue({0xA1, 0xB2, 0xC3}, chr("FFA2"), dev::BleWriteType::WithResponse);
    world().advance(100ms);
    EXPECT_EQ(rec->chunkSizes, (std::vector<size_t>{20, 20, 10}));
    Bytes expected(50);
    for (size_t i = 0; i < 50; ++i) expected[i] = Bytes{0xA1, 0xB2, 0xC3}[i % 3];
    EXPECT_EQ(rec->reply, expected);
    ASSERT_EQ(rec->events.size(), 4u);
    EXPECT_EQ(rec->events[0].what, "written FFA2");
    EXPECT_EQ(rec->events[0].at, 15ms + L);
    const fnd::Duration arrival = 7500us + L;
    // The handler queues all three chunks in one call, so their delays count from the same moment
    // and the latency does not build up from chunk to chunk: each carries one L for the write and
    // one for itself.
    EXPECT_EQ(rec->events[1].at, arrival + 15ms + L);
    EXPECT_EQ(rec->events[2].at, arrival + 30ms + L);
    EXPECT_EQ(rec->events[3].at, arrival + 45ms + L);

    // Without response: no confirmation; a write longer than the payload is refused on the phone.
    peripheral->writeValue(Bytes(20, 0x11), chr("FFA2"), dev::BleWriteType::WithoutResponse);  // FFA2 lacks the property
    world().advance(100ms);
    // The default MTU of 23 less the 3 bytes of overhead.
    EXPECT_EQ(peripheral->maximumWriteValueLength(dev::BleWriteType::WithoutResponse), 20u);
    auto writes = reader->writes();
    // The refused write is recorded as well, marked as not accepted, so a test can tell it from
    // one that was never sent.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(hex(writes[0].data), "A1B2C3");
    EXPECT_EQ(writes[0].characteristic, BleUuid("FFA2"));
    EXPECT_EQ(writes[0].type, dev::BleWriteType::WithResponse);
    EXPECT_TRUE(writes[0].accepted);
    EXPECT_FALSE(writes[1].accepted);
    EXPECT_EQ(rec->chunkSizes.size(), 3u) << "a refused write reaches no handler";
}

// Checks both sides of each limit: 20 bytes fit a write without response and 21 do not, while 512
// bytes fit a write with response and 513 do not. A refusal reaches the client only for writes
// with response; without response, the reader's record alone shows it. Codes 3 and 13 are the ATT
// errors for a write that is not permitted and for an invalid value length.
TEST_F(SimBleTest, WriteOutcomesReadsAndRssi) {
    linkUp();
    peripheral->discoverCharacteristics({}, peripheral->service("FFA0"));
    world().advance(50ms);
    rec->events.clear();
    struct Case {
        const char* uuid;
        Bytes data;
        dev::BleWriteType type;
        const char* event;  // nullptr: no confirmation
        bool accepted;
    } cases[] = {
        {"FFA3", Bytes(20, 1), dev::BleWriteType::WithoutResponse, nullptr, true},
        {"FFA3", Bytes(21, 1), dev::BleWriteType::WithoutResponse, nullptr, false},
        {"FFA3", Bytes(3, 1), dev::BleWriteType::WithResponse, "written FFA3 error 3", false},
        {"FFA2", Bytes(513, 1), dev::BleWriteType::WithResponse, "written FFA2 error 13", false},
        {"FFA2", Bytes(512, 1), dev::BleWriteType::WithResponse, "written FFA2", true},
    };
    for (auto& c : cases) {
        rec->events.clear();
        reader->clearWrites();
        peripheral->writeValue(c.data, chr(c.uuid), c.type);
        world().advance(10ms);
        rec->events.erase(std::remove_if(rec->events.begin(), rec->events.end(),
                                         [](const Recorder::Event& e) { return e.what.rfind("value", 0) == 0; }),
                          rec->events.end());
        // An accepted write is answered by three chunks, the last about 53 ms after the request.
        // 200 ms in all lets them drain before the next case clears the log.
        world().advance(190ms);
        std::vector<std::string> w;
        for (auto& e : rec->events)
            if (e.what.rfind("written", 0) == 0) w.push_back(e.what);
        EXPECT_EQ(w, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{}) << c.uuid << c.data.size();
        ASSERT_EQ(reader->writes().size(), 1u);
        EXPECT_EQ(reader->writes()[0].accepted, c.accepted) << c.uuid << c.data.size();
    }
    // The script covers one write, the one below. That write is confirmed with error 14 and runs
    // no handler, so no FFA1 notifications mix with the answers expected here.
    reader->failWrites(dev::bleAttError(dev::kBleAttUnlikelyError), 1);
    rec->events.clear();
    peripheral->writeValue({1}, chr("FFA2"), dev::BleWriteType::WithResponse);
    peripheral->readValue(chr("FFA2"));
    // FFA1 only notifies, so reading it yields ATT error 2, read not permitted. The failure keeps
    // its place in the order of answers.
    peripheral->readValue(chr("FFA1"));
    peripheral->readRSSI();
    world().advance(30ms);
    // Answered in the order asked, the RSSI too although it takes less time on its own.
    EXPECT_EQ(rec->whats(), (std::vector<std::string>{"written FFA2 error 14", "value FFA2 0102",
                                                      "value FFA1 error 2", "rssi -60"}));
    // The answer to readRSSI is also kept on the peripheral object.
    EXPECT_EQ(peripheral->rssi(), -60);
}

TEST_F(SimBleTest, RequestsOnOneLinkAreServedInTheOrderTheyWereMade) {
    linkUp();
    // linkUp has already subscribed. Unsubscribing first lets the test make the subscription and
    // both writes in one burst.
    peripheral->setNotifyValue(false, chr("FFA1"));
    world().advance(50ms);
    rec->events.clear();
    rec->t0 = fnd::Clock::now();
    // Subscribing, then writing at once: each write reaches the reader once the subscription is in place
    // (15 ms, not 7.5), so both answers are heard; every answer comes in the order asked.
    peripheral->setNotifyValue(true, chr("FFA1"));
    peripheral->writeValue({0xA1}, chr("FFA3"), dev::BleWriteType::WithoutResponse);
    peripheral->writeValue({0xB2}, chr("FFA2"), dev::BleWriteType::WithResponse);
    peripheral->readRSSI();
    world().advance(200ms);
    auto whats = rec->whats();
    // Three confirmations plus two answers of three chunks each. The write without response has no
    // confirmation of its own.
    ASSERT_EQ(whats.size(), 9u);
    whats.resize(3);  // then the six chunks of the two answers
    EXPECT_EQ(whats, (std::vector<std::string>{"notify FFA1 on", "written FFA2", "rssi -60"}));
    EXPECT_EQ(rec->events[0].at, 15ms + L);
    // The RSSI alone would take 10 ms; it waits for the earlier answers due at 15 ms.
    EXPECT_EQ(rec->events[2].at, 15ms + L);
    const auto writes = reader->writes();
    ASSERT_EQ(writes.size(), 2u);
    // A write alone would arrive after 7.5 ms. Both are held until the subscription takes effect
    // at 15 ms, as an earlier arrival would have its answer discarded as unsubscribed.
    EXPECT_EQ(writes[0].time - rec->t0, 15ms + L);
    EXPECT_EQ(writes[1].time, writes[0].time);
    // The second answer starts only after the last chunk of the first, so the two runs of 50 bytes
    // do not interleave.
    Bytes answers(100, 0xA1);
    std::fill(answers.begin() + 50, answers.end(), 0xB2);
    EXPECT_EQ(rec->reply, answers);
}

// The first chunk gets through and takes the link with it, so the other two chunks of the answer
// are lost. The host learns of it only when the supervision time-out has passed, with error 6.
TEST_F(SimBleTest, LinkDropMidReplyEndsWithASupervisionTimeout) {
    linkUp();
    reader->dropLinkAfterChunks(1);
    peripheral->writeValue({0x55}, chr("FFA2"), dev::BleWriteType::WithResponse);
    world().advance(2s);
    // Two steps, each with its own latency: the write reaching the reader, then the chunk
    // interval.
    const fnd::Duration firstChunk = 7500us + L + 15ms + L;
    EXPECT_EQ(rec->whats(), (std::vector<std::string>{"written FFA2", "value FFA1 " + hex(Bytes(20, 0x55)),
                                                      "disconnect ZazuDad 1234 error 6"}));
    EXPECT_EQ(rec->events[2].at, firstChunk + 720ms + L);
    EXPECT_EQ(peripheral->state(), dev::BlePeripheralState::Disconnected);
    EXPECT_FALSE(chr("FFA1")->isNotifying());
    EXPECT_EQ(reader->chunksDelivered(), 1u);

    // The reader advertises again and can be reached once more.
    rec->events.clear();
    // The same peripheral object is used again, without a new scan or lookup. 50 ms covers the 30
    // ms a connection takes.
    central->connect(peripheral);
    world().advance(50ms);
    EXPECT_EQ(rec->whats(), std::vector<std::string>{"connect ZazuDad 1234"});
}

TEST_F(SimBleTest, PowerOffDuringAConnectionEndsItWithTheStateEventOnly) {
    linkUp();
    peripheral->writeValue({0x01}, chr("FFA2"), dev::BleWriteType::WithResponse);
    world().advance(20ms);  // confirmed; the first chunk is due at 22.5 ms
    radio->setState(dev::BleManagerState::PoweredOff);
    world().advance(1s);
    // No "disconnect" event is expected: the state change stands for the end of the link, and the
    // chunks still queued are dropped with it.
    EXPECT_EQ(rec->whats(), (std::vector<std::string>{"written FFA2", "state 4"}));
    EXPECT_EQ(peripheral->state(), dev::BlePeripheralState::Disconnected);
    EXPECT_FALSE(reader->connected());
    central->scanForPeripherals({});
    EXPECT_FALSE(central->isScanning()) << "no scan while powered off";
    // Connecting while powered off is ignored: the peripheral does not even enter Connecting, so
    // nothing is left to complete when power returns.
    central->connect(peripheral);
    EXPECT_EQ(peripheral->state(), dev::BlePeripheralState::Disconnected);

    radio->setState(dev::BleManagerState::PoweredOn);
    world().runUntilIdle();
    EXPECT_EQ(rec->events.back().what, "state 5");
    // The old link is not restored by itself; the client has to connect again.
    central->connect(peripheral);
    world().advance(50ms);
    EXPECT_EQ(rec->events.back().what, "connect ZazuDad 1234");
}

TEST_F(SimBleTest, ConnectionAndDiscoveryFailureScripts) {
    peripheral = central->retrievePeripherals({reader->identifier()}).at(0);
    peripheral->setDelegate(rec);
    rec->events.clear();
    rec->t0 = fnd::Clock::now();

    reader->setConnectBehaviour(SimPeripheral::ConnectBehaviour::Refuse);
    central->connect(peripheral);
    world().advance(100ms);
    // A refusal takes the normal connection latency and is reported as a failure to connect, not
    // as a disconnection.
    ASSERT_EQ(rec->whats(), std::vector<std::string>{"fail ZazuDad 1234 error 10"});
    EXPECT_EQ(rec->events[0].at, 30ms + L);

    rec->events.clear();
    reader->setConnectBehaviour(SimPeripheral::ConnectBehaviour::NeverComplete);
    central->connect(peripheral);
    // Ten seconds without an event show that a connection attempt has no time-out of its own; it
    // stays pending until the client cancels it.
    world().advance(10s);
    EXPECT_TRUE(rec->events.empty());
    EXPECT_EQ(peripheral->state(), dev::BlePeripheralState::Connecting);
    central->cancelPeripheralConnection(peripheral);
    world().advance(100ms);
    // Cancelling is reported as a disconnection without an error, since the client asked for it.
    EXPECT_EQ(rec->whats(), std::vector<std::string>{"disconnect ZazuDad 1234"});

    rec->events.clear();
    reader->setConnectBehaviour(SimPeripheral::ConnectBehaviour::Accept);
    reader->failDiscovery(dev::bleAttError(dev::kBleAttUnlikelyError));
    central->connect(peripheral);
    world().advance(100ms);
    peripheral->discoverServices();
    world().advance(100ms);
    // The failed discovery leaves the link up and names no service.
    EXPECT_EQ(rec->whats(), (std::vector<std::string>{"connect ZazuDad 1234", "services error 14"}));

    // The peripheral ends the link itself.
    rec->events.clear();
    reader->disconnect();
    world().advance(100ms);
    // Error 7 marks a link ended by the peripheral. It arrives after the short disconnect latency,
    // well within 100 ms, unlike the 720 ms a lost link takes.
    EXPECT_EQ(rec->whats(), std::vector<std::string>{"disconnect ZazuDad 1234 error 7"});
}

TEST_F(SimBleTest, DuplicateAndStrayNotifications) {
    linkUp();
    reader->duplicateNotifications(true);
    reader->notify("FFA1", {1, 2, 3});
    // Switched off before any time has passed, and the first notification is still doubled: the
    // number of deliveries is fixed when a chunk is queued. The stray one, queued afterwards,
    // arrives once.
    reader->duplicateNotifications(false);
    reader->sendStray("FFA2", {9});  // not subscribed, sent anyway
    world().advance(100ms);
    EXPECT_EQ(rec->whats(), (std::vector<std::string>{"value FFA1 010203", "value FFA1 010203", "value FFA2 09"}));

    peripheral->setNotifyValue(false, chr("FFA1"));
    world().advance(50ms);
    rec->events.clear();
    // The link is still up; only the missing subscription stops this one.
    reader->notify("FFA1", {4});
    world().advance(100ms);
    EXPECT_TRUE(rec->events.empty()) << "unsubscribed";
}

// A reader whose replies go wrong: each notification arrives with its middle byte inverted, cut to its first
// half (a one-byte one not at all), or not at all; back to normal, they arrive as sent.
TEST_F(SimBleTest, ReplyFaultsChangeEachNotification) {
    linkUp();
    struct Case {
        SimPeripheral::ReplyFault fault;
        std::vector<std::string> seen;
    };
    // The four-byte message has its middle at index 2, so Garble turns 03 into FC, and Drop keeps
    // 01 02. The one-byte message turns from 09 into F6 under Garble and vanishes under Drop,
    // since half of one rounds down to nothing.
    const Case kCases[] = {
        {SimPeripheral::ReplyFault::Garble, {"value FFA1 0102FC04", "value FFA1 F6"}},
        {SimPeripheral::ReplyFault::Drop, {"value FFA1 0102"}},
        {SimPeripheral::ReplyFault::Silent, {}},
        {SimPeripheral::ReplyFault::Normal, {"value FFA1 01020304", "value FFA1 09"}},
    };
    for (const auto& c : kCases) {
        rec->events.clear();
        // The fault is applied when a notification is queued, so it has to be set before the two
        // calls below.
        reader->setReplyFault(c.fault);
        EXPECT_EQ(reader->replyFault(), c.fault);
        reader->notify("FFA1", {1, 2, 3, 4});
        reader->notify("FFA1", {9});
        // The two messages arrive about 15 and 30 ms after they are sent, so nothing spills over
        // into the next case.
        world().advance(100ms);
        EXPECT_EQ(rec->whats(), c.seen) << int(c.fault);
    }
}

}  // namespace
}  // namespace sim
