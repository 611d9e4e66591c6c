// The Bluetooth LE link against simulated readers in virtual time: the scan filters, the found list with its
// refresh and aging, the time-outs, connection and link-up, the error numbers, disconnection, power changes
// and the way from a scan to bytes written and received.
#include "reader/zenta/engine/GA_GenericBTv4Controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/device/BleCentral.h"
#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "reader/zenta/engine/tests/GA_BTv4TestSupport.h"
#include "sim/ble/SimBleRadio.h"

namespace zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using testing::GA_BTv4Recorder;
using testing::kReaderId;
using testing::makeZentaReader;
using testing::kLatency;
constexpr const char* kCentralQueue = GA_BTv4Discovery::kQueueLabel;

class BTv4LinkTest : public ::testing::Test {
public:
    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<GA_BTv4Recorder> rec = std::make_shared<GA_BTv4Recorder>();
    std::shared_ptr<GA_GenericBTv4Controller> link;
    std::shared_ptr<GA_BTv4Discovery> central;
    std::shared_ptr<sim::SimPeripheral> reader;

    void start(int clientCode, std::shared_ptr<sim::SimPeripheral> r = makeZentaReader()) {
        reader = std::move(r);
        radio->add(reader);
        link = GA_GenericBTv4Controller::sharedInstance();
        central = GA_BTv4Discovery::sharedInstance();
        link->setDelegate(rec);
        link->setBTv4ObjClientCode(clientCode);
        world().runUntilIdle();
        rec->clear();
    }
    // Scans without a time-out until the reader is found, then stops the scan.
    dev::BlePeripheralPtr scanOne() {
        link->scanBTv4({}, 0, -127, 5.0f);
        EXPECT_TRUE(world().runUntil([&] { return !central->foundPeripherals().empty(); }, 1s));
        auto found = central->foundPeripherals();
        link->stopScanBTv4();
        world().runUntilIdle();
        rec->clear();
        return found.empty() ? nullptr : found.front();
    }
    // Connects until the link is up and the notify subscription has landed.
    dev::BlePeripheralPtr linkUp() {
        auto p = scanOne();
        link->connectBTv4(p);
        EXPECT_TRUE(world().runUntil([&] { return link->isConnectedBTv4Device(); }, 1s));
        world().advance(100ms);
        rec->clear();
        return p;
    }
};

TEST_F(BTv4LinkTest, AdvertisementsPassTheNameServiceAndRssiFiltersOfEachClientCode) {
    start(13);
    auto other = dev::BleCentral::create({});
    world().runUntilIdle();
    auto p = other->retrievePeripherals({kReaderId}).at(0);
    struct Case {
        int code;
        std::vector<std::string> filters;
        int minRSSI;
        std::optional<std::string> name;
        std::vector<dev::BleUuid> services;
        int rssi;
        bool found;
    } cases[] = {
        {13, {"zazudad"}, -127, "ZazuDad 1234", {"FFA0"}, -60, true},
        {13, {"ZAZUDAD"}, -127, "ZazuDad 1234", {"FFA0"}, -60, true},
        {13, {"pinpad", ""}, -127, "ZazuDad 1234", {"FFA0"}, -60, true},
        {13, {}, -127, "ZazuDad 1234", {"FFA0"}, -60, true},
        {13, {"pinpad"}, -127, "ZazuDad 1234", {"FFA0"}, -60, false},
        {13, {"zazudad"}, -127, std::nullopt, {"FFA0"}, -60, false},
        {13, {""}, -127, std::nullopt, {"FFA0"}, -60, true},
        {13, {"zazudad"}, -127, "ZazuDad 1234", {}, -60, false},       // no service list
        {13, {}, -127, "ZazuDad 1234", {"180A", "FFA0"}, -60, true},  // any entry may match
        {13, {}, -127, "ZazuDad 1234", {"FFE0"}, -60, false},
        {12, {}, -127, "Phare", {"FFE0"}, -60, true},
        {12, {}, -127, "Phare", {"FFA0"}, -60, true},
        {11, {}, -80, "ZazuDad 1234", {"FFA0"}, -90, false},  // weaker than minRSSI
        {11, {}, -127, "ZazuDad 1234", {"FFA0"}, 127, false},  // no reading
        {11, {}, -80, "ZazuDad 1234", {"FFA0"}, -80, true},
        {13, {}, -80, "ZazuDad 1234", {"FFA0"}, -90, true},
        {13, {}, -80, "ZazuDad 1234", {"FFA0"}, 127, true},
        {7, {}, -80, "ZazuDad 1234", {"FFA0"}, 127, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.filters.empty() ? "(no filters)" : c.filters.front());
        central->clearFoundPeripherals();
        central->setObjClientCode(c.code);
        central->setMinRSSI(c.minRSSI);
        central->setTargetDeviceNameArray(c.filters);
        rec->clear();
        central->centralDidDiscover(*other, p, {.localName = c.name, .serviceUuids = c.services, .manufacturerData = {}}, c.rssi);
        EXPECT_EQ(central->foundPeripherals().size(), c.found ? 1u : 0u);
        EXPECT_EQ(rec->whats().size(), c.found ? 2u : 0u);
    }
}

struct ListCase {
    int code;
    float interval;
    std::vector<std::string> first;  // the events of the first discovery
    size_t refreshesPerInterval;     // RSSI-driven list events in each later interval
};
const ListCase kListCases[] = {
    // The duplicates scan reports every advertisement (every 100 ms); one of them per interval refreshes.
    {13, 5.0f, {"listDict found=1 connected=0", "list none found=1 -60"}, 1},
    {13, 1.0f, {"listDict found=1 connected=0", "list none found=1 -60"}, 1},
    // Without duplicates a found reader is reported once.
    {11, 5.0f, {"list none found=1 -60", "list none found=1 -60"}, 0},
};
class BTv4ListTest : public BTv4LinkTest, public ::testing::WithParamInterface<ListCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, BTv4ListTest, ::testing::ValuesIn(kListCases));

TEST_P(BTv4ListTest, FoundListFormsAndOneRssiRefreshPerInterval) {
    const auto& c = GetParam();
    start(c.code);
    const auto t0 = fnd::Clock::now();
    const auto interval = fnd::fromSeconds(c.interval);
    link->scanBTv4({"zazudad"}, 0, -127, c.interval);
    ASSERT_TRUE(world().runUntil([&] { return !rec->whats().empty(); }, 1s));
    world().runUntilIdle();
    EXPECT_EQ(rec->whats(), c.first);
    for (auto& e : rec->events()) EXPECT_EQ(e.queue, kCentralQueue);
    const size_t firstLists = rec->count("list ");
    // The next advertisement uses the refresh allowed since the scan began; later ones wait for the tick.
    world().advance(t0 + interval - fnd::Clock::now());
    const size_t beforeTick = rec->count("list ");
    EXPECT_EQ(beforeTick, firstLists + c.refreshesPerInterval);
    for (int tick = 1; tick <= 2; ++tick) {
        world().advance(kLatency + 100ms + kLatency);  // the tick, then the next advertisement
        EXPECT_EQ(rec->count("list "), beforeTick + size_t(tick) * c.refreshesPerInterval);
        world().advance(interval - 100ms - 2 * kLatency);
        EXPECT_EQ(rec->count("list "), beforeTick + size_t(tick) * c.refreshesPerInterval);
    }
    link->stopScanBTv4();
}

class BTv4AgingTest : public BTv4LinkTest, public ::testing::WithParamInterface<fnd::ApplicationState> {};
INSTANTIATE_TEST_SUITE_P(States, BTv4AgingTest,
                         ::testing::Values(fnd::ApplicationState::Active, fnd::ApplicationState::Background));

TEST_P(BTv4AgingTest, SilentReadersAgeOutAfter15SecondsOnlyWhileTheApplicationIsActive) {
    const auto state = GetParam();
    start(13);
    link->scanBTv4({}, 0, -127, 5.0f);
    world().advance(1s);  // found, and heard again
    ASSERT_EQ(central->foundPeripherals().size(), 1u);
    fnd::setApplicationState(state);
    reader->setAdvertisement({.localName = "ZazuDad 1234", .serviceUuids = {"FFA0"}, .manufacturerData = {}}, 1h);
    world().advance(15s);
    EXPECT_EQ(central->foundPeripherals().size(), 1u);  // not yet 15 s
    world().advance(10s + kLatency);
    EXPECT_EQ(central->foundPeripherals().size(), state == fnd::ApplicationState::Active ? 0u : 1u);
    // A scan time-out of 0 armed nothing: the scan runs on without a time-out event.
    EXPECT_EQ(rec->count("scanTimeout"), 0u);
    fnd::setApplicationState(fnd::ApplicationState::Active);
}

TEST_F(BTv4LinkTest, ScanTimeOutStopsTheScanOnTheMainThreadWithTheFoundList) {
    start(13);
    link->scanBTv4({}, 3, -127, 5.0f);
    world().advance(3s);
    EXPECT_EQ(rec->count("scanTimeout"), 0u);
    world().advance(kLatency);
    auto events = rec->events();
    ASSERT_EQ(rec->count("scanTimeout"), 1u);
    EXPECT_EQ(events.back().what, "scanTimeout 1/1");
    EXPECT_EQ(events.back().queue, "main");
    rec->clear();
    world().advance(1s);
    EXPECT_EQ(rec->whats(), std::vector<std::string>{});  // no more advertisements reported
}

TEST_F(BTv4LinkTest, RetrievalByIdentifierAndOfConnectedPeripherals) {
    start(13);
    EXPECT_FALSE(link->retrievePeripheralsWithUUID("00000000-0000-4000-8000-000000000000").has_value());
    auto byId = link->retrievePeripheralsWithUUID(kReaderId);
    ASSERT_TRUE(byId.has_value());
    ASSERT_EQ(byId->size(), 1u);
    EXPECT_EQ(link->convertPeripheralUUIDToNSString(byId->front()), kReaderId);
    EXPECT_EQ(link->convertPeripheralUUIDToNSString(nullptr), "");
    // The retrieval armed the connect time-out: a caller that does not connect hears error 2.
    world().advance(10s + kLatency);
    EXPECT_EQ(rec->whats(), std::vector<std::string>{"error 2"});
    rec->clear();

    link->connectBTv4(byId->front());
    ASSERT_TRUE(world().runUntil([&] { return link->isConnectedBTv4Device(); }, 1s));
    auto connected = link->retrieveConnectedPeripheralsWithServices("180A");  // code 13 asks for FFA0
    ASSERT_TRUE(connected.has_value());
    ASSERT_EQ(connected->size(), 1u);
    EXPECT_EQ(connected->front()->identifier(), kReaderId);
    EXPECT_EQ(link->getConnectedPeripheral(), byId->front());
}

TEST_F(BTv4LinkTest, LinkComesUpOnceWhenBothCharacteristicsAreFoundAgain) {
    start(13);
    auto p = scanOne();
    link->connectBTv4(p, 10, 5);
    ASSERT_TRUE(world().runUntil([&] { return link->isConnectedBTv4Device(); }, 1s));
    EXPECT_TRUE(link->isFoundCharacteristic_SendDataWithoutResponse());
    // The reader's characteristics reported a second time during the same connection.
    auto service = link->objPeripheralService();
    ASSERT_TRUE(service);
    service->peripheralDidDiscoverCharacteristics(p, p->service("FFA0"), std::nullopt);
    world().advance(10s);  // past the characteristic time-out, which the link-up stopped
    EXPECT_EQ(rec->whats(), std::vector<std::string>{"connected"});
    EXPECT_EQ(rec->events().front().queue, kCentralQueue);
}

struct ErrorCase {
    const char* name;
    int code;
    std::function<void(BTv4LinkTest&)> act;
    std::vector<std::string> events;
};
const ErrorCase kErrorCases[] = {
        {"not a peripheral", 13, [](BTv4LinkTest& t) { t.link->connectBTv4(fnd::make<fnd::Object>()); }, {"error 5"}},
        {"a reader already connected", 13,
         [](BTv4LinkTest& t) {
             auto p = t.linkUp();
             t.link->connectBTv4(p);
         },
         {"error 4"}},
        {"connection refused", 13,
         [](BTv4LinkTest& t) {
             auto p = t.scanOne();
             t.reader->setConnectBehaviour(sim::SimPeripheral::ConnectBehaviour::Refuse);
             t.link->connectBTv4(p);
         },
         {"error 1"}},
        {"already connecting (the central's own check)", 13,
         [](BTv4LinkTest& t) {
             auto p = t.scanOne();
             t.reader->setConnectBehaviour(sim::SimPeripheral::ConnectBehaviour::NeverComplete);
             t.central->connectPeripheral(p, 10);
             t.central->connectPeripheral(p, 10);
         },
         {"error 3"}},
        {"RSSI with no reader", 13, [](BTv4LinkTest& t) { t.link->readRssiOfConnectedDevice(); }, {"error 10"}},
        {"RSSI of a connected reader", 13,
         [](BTv4LinkTest& t) {
             t.linkUp();
             t.reader->setRssi(-55);
             t.link->readRssiOfConnectedDevice();
         },
         {"rssi -55"}},
};
class BTv4ErrorTest : public BTv4LinkTest, public ::testing::WithParamInterface<ErrorCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, BTv4ErrorTest, ::testing::ValuesIn(kErrorCases));

TEST_P(BTv4ErrorTest, ErrorNumbersWithTheirCauses) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.name);
    start(c.code);
    c.act(*this);
    world().advance(1s);
    EXPECT_EQ(rec->whats(), c.events);
    if (c.events.front() == "error 5") {
        EXPECT_FALSE(reader->connected());
    }
}

TEST_F(BTv4LinkTest, ConnectTimeOutFiresOnTheMainThreadAfterTenSeconds) {
    start(13);
    auto p = scanOne();
    reader->setConnectBehaviour(sim::SimPeripheral::ConnectBehaviour::NeverComplete);
    link->connectBTv4(p);
    EXPECT_TRUE(link->isConnectingPeripheral());
    world().advance(10s);
    EXPECT_EQ(rec->count("error"), 0u);
    world().advance(kLatency);
    world().runUntilIdle();
    auto events = rec->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().what, "error 2");
    EXPECT_EQ(events.front().queue, "main");
    EXPECT_FALSE(link->isConnectedBTv4Device());
}

class BTv4CharacteristicTimeOutTest : public BTv4LinkTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(ClientCodes, BTv4CharacteristicTimeOutTest, ::testing::Values(13, 7, 2, 11));

TEST_P(BTv4CharacteristicTimeOutTest, CharacteristicTimeOutOnlyForClientCodes2_7And13) {
    const int code = GetParam();
    start(code, makeZentaReader("ZazuDad 1234", /*withNotify=*/false));
    auto p = scanOne();
    link->connectBTv4(p, 10, 5);
    ASSERT_TRUE(world().runUntil([&] { return reader->connected(); }, 1s));
    auto connectedAt = fnd::Clock::now();
    world().advance(6s);
    const bool timed = code != 11;
    EXPECT_EQ(rec->count("error 6"), timed ? 1u : 0u);
    EXPECT_FALSE(link->isConnectedBTv4Device());
    if (timed) {
        for (auto& e : rec->events())
            if (e.what == "error 6") {
                EXPECT_LE(e.at - connectedAt, 5s + 60ms);  // connect event + discovery
            }
    }
}

TEST_F(BTv4LinkTest, StaleNotifyFlagDoesNotBringTheNextLinkUpEarly) {
    // First connection: only the notify characteristic is found, then the reader goes away.
    start(13, makeZentaReader());
    auto p = scanOne();
    link->onCharacteristicFound_ReceiveData();  // as a failed earlier connection would have left it
    link->connectBTv4(p, 10, 0);
    // The write characteristic alone must not declare the link up.
    link->onCharacteristicFound_SendData();
    EXPECT_FALSE(link->isConnectedBTv4Device());
    ASSERT_TRUE(world().runUntil([&] { return link->isConnectedBTv4Device(); }, 1s));
}

struct DisconnectCase {
    int code;
    std::string name;
    std::vector<std::string> events;
};
const DisconnectCase kDisconnectCases[] = {
        {13, "", {"listDict found=0 connected=0", "list none found=0", "disconnectedDict name="}},
        {7, "ZazuDad 1234", {"listDict found=0 connected=0", "list none found=0", "disconnectedDict name=ZazuDad 1234"}},
        {11, "ZazuDad 1234",
         {"list none found=0", "list none found=0", std::string("disconnected ") + kReaderId}},
};
class BTv4DisconnectTest : public BTv4LinkTest, public ::testing::WithParamInterface<DisconnectCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, BTv4DisconnectTest, ::testing::ValuesIn(kDisconnectCases));

TEST_P(BTv4DisconnectTest, DisconnectionFormsPerClientCode) {
    const auto& c = GetParam();
    start(c.code, makeZentaReader(c.name));
    linkUp();
    link->disconnectBTv4();
    EXPECT_FALSE(link->isConnectedBTv4Device());
    world().advance(1s);
    EXPECT_EQ(rec->whats(), c.events);
    EXPECT_FALSE(link->objPeripheralService());
    EXPECT_TRUE(central->connectedServices().empty());
}

struct PowerCase {
    int code;
    std::vector<dev::BleManagerState> states;
    std::vector<std::string> events;
};
// The central's list events come before the controller turns the state into a disconnection.
const PowerCase kPowerCases[] = {
        {13, {dev::BleManagerState::PoweredOff}, {"listDict found=0 connected=0", "list none found=0",
                                                 "disconnectedDict nil", "state 4"}},
        {11, {dev::BleManagerState::PoweredOff}, {"list none found=0", "list none found=0", "state 4"}},
        // A reset keeps the reader counted as connected until the radio is on again.
        {13, {dev::BleManagerState::Resetting, dev::BleManagerState::PoweredOn},
         {"listDict found=0 connected=0", "list none found=0", "state 1", "disconnectedDict nil", "state 5"}},
};
class BTv4PowerTest : public BTv4LinkTest, public ::testing::WithParamInterface<PowerCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, BTv4PowerTest, ::testing::ValuesIn(kPowerCases));

TEST_P(BTv4PowerTest, PowerChangesUnderAConnectedReader) {
    const auto& c = GetParam();
    start(c.code);
    linkUp();
    for (auto s : c.states) {
        radio->setState(s);
        world().advance(100ms);
    }
    EXPECT_EQ(rec->whats(), c.events);
    EXPECT_FALSE(link->isConnectedBTv4Device());
    EXPECT_FALSE(link->objPeripheralService());
}

// A scan asked for while the radio powers up (before its first state, or while it resets) starts when the
// radio reports on; one stopped meanwhile, or met by a radio that goes off instead, never starts.
struct PendingScanCase {
    const char* name;
    bool resetFirst;                        // the radio was on and resets; else the central is brand new
    bool stopBeforeOn;                      // the scan is stopped before the radio is on
    std::vector<dev::BleManagerState> then; // the states the radio reports after the ask
    size_t found;
};
const PendingScanCase kPendingScanCases[] = {
        {"NewCentral", false, false, {}, 1},
        {"NewCentralStopped", false, true, {}, 0},
        {"Reset", true, false, {dev::BleManagerState::PoweredOn}, 1},
        {"ResetStopped", true, true, {dev::BleManagerState::PoweredOn}, 0},
        {"ResetThenOff", true, false, {dev::BleManagerState::PoweredOff, dev::BleManagerState::PoweredOn}, 0},
};
class BTv4PendingScanTest : public BTv4LinkTest, public ::testing::WithParamInterface<PendingScanCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, BTv4PendingScanTest, ::testing::ValuesIn(kPendingScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(BTv4PendingScanTest, AScanAskedWhileTheRadioPowersUpStartsWhenItIsOn) {
    const auto& c = GetParam();
    reader = makeZentaReader();
    radio->add(reader);
    link = GA_GenericBTv4Controller::sharedInstance();
    central = GA_BTv4Discovery::sharedInstance();
    link->setDelegate(rec);
    link->setBTv4ObjClientCode(13);
    if (c.resetFirst) {
        world().runUntilIdle();
        radio->setState(dev::BleManagerState::Resetting);
        world().advance(100ms);
    }
    link->scanBTv4({}, 0, -127, 5.0f);
    if (c.stopBeforeOn) link->stopScanBTv4();
    for (auto s : c.then) {
        world().advance(100ms);
        radio->setState(s);
    }
    world().advance(1s);
    EXPECT_EQ(central->foundPeripherals().size(), c.found);
}

// Asks for a scan when told of the lost reader, which the controller sends before it cleans up after a
// power-on: as the application asks on its own thread while the central's queue is still hearing the
// power-on, whose state the central already shows.
class ScanOnLostReader : public GA_BTv4Recorder {
public:
    std::function<void()> then;
    void onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& d) override {
        GA_BTv4Recorder::onBTv4DeviceDisconnectedWithDict(d);
        if (auto ask = std::exchange(then, nullptr)) ask();
    }
};

TEST_F(BTv4LinkTest, AScanAskedWhileAPowerOnIsBeingHeardIsNeitherEndedByItsCleanUpNorLeftWaiting) {
    start(13);
    linkUp();
    auto asker = std::make_shared<ScanOnLostReader>();
    link->setDelegate(asker);
    radio->setState(dev::BleManagerState::Resetting);
    world().advance(100ms);
    asker->then = [&] { link->scanBTv4({}, 0, -127, 5.0f); };
    radio->setState(dev::BleManagerState::PoweredOn);
    world().advance(1s);
    EXPECT_EQ(asker->count("disconnectedDict nil"), 1u);
    EXPECT_EQ(central->foundPeripherals().size(), 1u);
}

// Stands between the central and the controller and asks for a scan as the central starts to hear a state,
// before the controller cleans up after it: the application asks so on its own thread once the central
// shows the radio on, while the central's queue is still hearing the power-on.
class ScanAsStateIsHeard : public GA_BTv4DiscoveryDelegate {
public:
    std::shared_ptr<GA_GenericBTv4Controller> link;
    int askOn = -1;
    void onPeripheralDiscoveryDidRefresh() override { link->onPeripheralDiscoveryDidRefresh(); }
    void onPeripheralDiscoveryDidRefreshWithRssiUpdated() override {
        link->onPeripheralDiscoveryDidRefreshWithRssiUpdated();
    }
    void onBTv4DidUpdateState(int state) override {
        if (state == std::exchange(askOn, -1)) link->scanBTv4({}, 0, -127, 5.0f);
        link->onBTv4DidUpdateState(state);
    }
};

TEST_F(BTv4LinkTest, AScanAskedAsAPowerOnAfterAnOffIsHeardIsNotEndedByItsCleanUp) {
    start(13);
    linkUp();
    radio->setState(dev::BleManagerState::PoweredOff);
    world().advance(100ms);
    auto between = std::make_shared<ScanAsStateIsHeard>();
    between->link = link;
    central->setDiscoveryDelegate(between);
    between->askOn = 5;
    radio->setState(dev::BleManagerState::PoweredOn);
    world().advance(1s);
    EXPECT_EQ(between->askOn, -1);
    EXPECT_EQ(central->foundPeripherals().size(), 1u);
}

TEST_F(BTv4LinkTest, ScanConnectWriteAndChunkedRepliesEndToEnd_Client13) {
    start(13);
    link->scanBTv4({"zazudad"}, 2, -127, 1.0f);
    world().advance(2s + kLatency);
    ASSERT_GE(rec->count("listDict found=1"), 1u);
    ASSERT_EQ(rec->count("scanTimeout 1/1"), 1u);
    auto found = central->foundPeripherals();
    ASSERT_EQ(found.size(), 1u);
    rec->clear();

    reader->setMtu(103);
    link->connectBTv4(found.front());
    ASSERT_TRUE(world().runUntil([&] { return link->isConnectedBTv4Device(); }, 1s));
    world().advance(100ms);
    EXPECT_EQ(rec->whats(), std::vector<std::string>{"connected"});
    rec->clear();

    // 250 bytes without response go to FFA3 as 100/100/50; the reply of 50 bytes comes back in MTU pieces.
    fnd::Bytes out(250, 0x5A);
    link->sendBTv4DataWithDict({{"data", out}, {"isWithResponse", false}});
    world().advance(500ms);
    auto writes = reader->writes();
    ASSERT_EQ(writes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(writes[i].characteristic, dev::BleUuid("FFA3"));
        EXPECT_EQ(writes[i].type, dev::BleWriteType::WithoutResponse);
        EXPECT_TRUE(writes[i].accepted);
        EXPECT_EQ(writes[i].data.size(), (std::vector<size_t>{100, 100, 50})[i]);
    }
    EXPECT_EQ(rec->count("data "), 3u);  // three writes, three replies of one 50-byte notification each
    EXPECT_EQ(rec->received().size(), 150u);
    for (auto& e : rec->events()) EXPECT_EQ(e.queue, kCentralQueue);
    rec->clear();
    reader->clearWrites();

    // With response: one write of the whole data to FFA2; code 13 hears of no confirmation.
    link->sendBTv4Data(fnd::Bytes(30, 1));
    world().advance(200ms);
    ASSERT_EQ(reader->writes().size(), 1u);
    EXPECT_EQ(reader->writes()[0].characteristic, dev::BleUuid("FFA2"));
    EXPECT_EQ(rec->count("written"), 0u);
    rec->clear();

    // The link drops in the middle of the reply's notifications.
    reader->setMtu(23);
    reader->dropLinkAfterChunks(1);
    link->sendBTv4Data(fnd::Bytes{1});
    world().advance(2s);
    // The found list of the scan is kept: only a disconnect request or a power change empties it.
    EXPECT_EQ(rec->whats(), (std::vector<std::string>{"data 20", "listDict found=1 connected=0",
                                                      "list none found=1 -60", "disconnectedDict name=ZazuDad 1234"}));
    EXPECT_FALSE(link->isConnectedBTv4Device());
}

TEST_F(BTv4LinkTest, DeviceListAndRepliesEndToEnd_Client11) {
    start(11, makeZentaReader("ZazuDad 1234", true, dev::kBlePropertyWrite, "FFA1", 30));
    link->scanBTv4({}, 1, -127, 5.0f);
    world().advance(1s + kLatency);
    EXPECT_EQ(rec->whats(), (std::vector<std::string>{"list none found=1 -60", "list none found=1 -60", "scanTimeout 1/1"}));
    auto p = central->foundPeripherals().at(0);
    rec->clear();
    link->connectBTv4(p);
    ASSERT_TRUE(world().runUntil([&] { return link->isConnectedBTv4Device(); }, 1s));
    world().advance(100ms);
    // Client code 11 writes with response in 18-byte chunks, each waiting for its confirmation.
    link->sendBTv4Data(fnd::Bytes(20, 7));
    world().advance(500ms);
    auto writes = reader->writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].data.size(), 18u);
    EXPECT_EQ(writes[1].data.size(), 2u);
    EXPECT_GE(writes[1].time - writes[0].time, 15ms);  // the second waited for the first's confirmation
    EXPECT_EQ(rec->count("written"), 2u);
    EXPECT_EQ(rec->count("data "), 4u);  // two replies of 30 bytes, each as 20 + 10
    EXPECT_EQ(rec->received().size(), 60u);
}

TEST_F(BTv4LinkTest, BytesFromAStaleServiceObjectAreError7) {
    start(13);
    auto p = linkUp();
    auto old = link->objPeripheralService();
    link->disconnectBTv4();
    world().advance(1s);
    link->connectBTv4(p);
    ASSERT_TRUE(world().runUntil([&] { return link->isConnectedBTv4Device(); }, 1s));
    world().advance(100ms);
    ASSERT_NE(link->objPeripheralService(), old);
    rec->clear();
    // A notification reaches the previous connection's service object.
    p->setDelegate(old);
    reader->sendStray("FFA1", fnd::Bytes{1, 2, 3});
    world().advance(100ms);
    EXPECT_EQ(rec->whats(), std::vector<std::string>{"error 7"});
}

TEST_F(BTv4LinkTest, AfterAPowerCycleACancelledAttemptIsNotReportedAsALostReader) {
    start(13);
    linkUp();
    radio->setState(dev::BleManagerState::PoweredOff);
    world().advance(100ms);
    radio->setState(dev::BleManagerState::PoweredOn);
    world().advance(100ms);
    rec->clear();
    reader->setConnectBehaviour(sim::SimPeripheral::ConnectBehaviour::NeverComplete);
    auto p = link->retrievePeripheralsWithUUID(kReaderId).value().at(0);
    link->connectBTv4(p);
    world().advance(100ms);
    link->disconnectBTv4();
    world().advance(1s);
    EXPECT_EQ(rec->count("disconnectedDict"), 0u);
    EXPECT_EQ(rec->count(std::string("disconnected ") + kReaderId), 1u);
}

}  // namespace
}  // namespace zenta
