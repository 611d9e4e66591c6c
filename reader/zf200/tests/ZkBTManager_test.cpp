/*
 * Checks the link manager against simulated readers: scanning, name filtering, connecting,
 * switching, losing the link and cutting frames into writes. Each test calls the manager, lets
 * virtual time pass and then looks at two records: the delegate events in LinkEvents and the
 * writes the simulated peripheral took. The usual order is find(), which scans until a name turns
 * up, then connect(), which waits for connection state 2. Tests about failures and switching call
 * the manager directly, because the waiting they need differs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/AlertSeam.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zf200/DataTransmitImp.h"
#include "reader/zf200/ZkBTManager.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zf200/SimZf200.h"

namespace zf200 {
namespace {

using namespace std::chrono_literals;
using ::fnd::testing::world;

// Turns delegate calls into strings, so tests can ask whether, and how often, something was
// reported. Peripherals are kept as well, since connecting needs the object and not its name.
struct LinkEvents : ZkBTManagerDelegate {
    std::mutex m;
    std::vector<std::string> events;
    std::vector<dev::BlePeripheralPtr> found;
    dev::BlePeripheralPtr disconnected = nullptr;
    // Set apart from the pointer because a disconnection may be reported with a null peripheral;
    // the pointer alone could not tell that from no report.
    bool sawDisconnect = false;

    void note(std::string e) {
        std::lock_guard lock(m);
        events.push_back(std::move(e));
    }
    bool saw(const std::string& e) {
        std::lock_guard lock(m);
        return std::find(events.begin(), events.end(), e) != events.end();
    }
    size_t count(const std::string& e) {
        std::lock_guard lock(m);
        return size_t(std::count(events.begin(), events.end(), e));
    }
    void zkBTManagerStartScan() override { note("startScan"); }
    void zkBTManagerStopScan() override { note("stopScan"); }
    void zkBTManagerFindPeripheral(const dev::BlePeripheralPtr& p) override {
        found.push_back(p);
        note("find " + p->name());
    }
    void zkBTManagerDidConnectPeripheral(const dev::BlePeripheralPtr& p) override { note("connected " + p->name()); }
    void zkBTManagerDidConnectFaieldPeripheral(const dev::BlePeripheralPtr&) override { note("failed"); }
    void zkBTManagerDidDisconnectPeripheral(const dev::BlePeripheralPtr& p) override {
        sawDisconnect = true;
        disconnected = p;
        note("disconnected");
    }
    void zkBTManagerBTIsBusy() override { note("busy"); }
};

// Stands in for the user interface and stores each request, so a test can read the title and
// buttons.
struct Alerts : fnd::AlertPresenter {
    std::vector<fnd::AlertRequest> shown;
    void presentAlert(fnd::AlertRequest request) override { shown.push_back(std::move(request)); }
};

class ZkBTManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        radio->add(reader->peripheral());
        bt = ZkBTManager::sharedBTManager();
        bt->setBtDelegate(events);
        bt->setFilterPrefixsNames(std::vector<std::string>{"ZI200Z"});
        world().runUntilIdle();
    }

    // Scans for up to 2 s of virtual time and returns null if the name does not appear, so callers
    // with doubts must check. The found list is not emptied first: a match from an earlier scan
    // counts too.
    dev::BlePeripheralPtr find(const std::string& name) {
        bt->startScan(0);
        dev::BlePeripheralPtr p;
        world().runUntil(
            [&] {
                for (auto& f : events->found)
                    if (f->name() == name) p = f;
                return p != nullptr;
            },
            2s);
        bt->stopScan();
        return p;
    }
    // State 2 is the state a finished set-up reaches; a link still being prepared does not satisfy
    // the wait.
    void connect(const dev::BlePeripheralPtr& p) {
        bt->startConnectPeripheral(p);
        ASSERT_TRUE(world().runUntil([&] { return bt->btConnectState() == 2; }, 5s));
    }

    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<sim::SimZf200> reader = sim::SimZf200::create();
    std::shared_ptr<LinkEvents> events = std::make_shared<LinkEvents>();
    std::shared_ptr<ZkBTManager> bt;
};

TEST_F(ZkBTManagerTest, FramesGoOutIn45BytePiecesWithoutResponse) {
    connect(find(sim::SimZf200::kName));
    EXPECT_TRUE(events->saw("connected ZI200Z-B7C4E21"));
    world().advance(100ms);
    EXPECT_TRUE(reader->peripheral()->subscribed(ZkBTManager::kNotifyCharacteristic));
    struct Case {
        size_t size;
        std::vector<size_t> writes;
    };
    // Full pieces come first and the rest last: 46 gives 45 and 1, while 90 gives two full pieces
    // and no empty third. A size of 0 still gives one empty write, and 1035 is exactly 23 times
    // 45.
    const Case kCases[] = {{45, {45}}, {46, {45, 1}}, {90, {45, 45}}, {0, {0}}, {1035, std::vector<size_t>(23, 45)}};
    for (const auto& c : kCases) {
        reader->peripheral()->clearWrites();
        // The buffer is one byte longer than the frame, so data() points at real storage even for
        // the zero-size case.
        DataTransmitImp::sharedInstance()->_arq_send_frame(fnd::Bytes(c.size + 1, 0x55).data(), int32_t(c.size));
        world().advance(1s);
        std::vector<size_t> sizes;
        for (const auto& w : reader->peripheral()->writes()) {
            EXPECT_EQ(w.type, dev::BleWriteType::WithoutResponse);
            EXPECT_TRUE(w.accepted) << c.size;
            sizes.push_back(w.data.size());
        }
        EXPECT_EQ(sizes, c.writes) << c.size;
    }
    reader->peripheral()->clearWrites();
    // No data at all differs from an empty frame: nullopt leads to no write, where size 0 above
    // led to one.
    bt->sendToDevice(std::nullopt);
    world().advance(1s);
    EXPECT_TRUE(reader->peripheral()->writes().empty());
}

// Intervals of 0 and 5 leave the scan running after 30 s, so the boundary value itself does not
// arm the stop. With 6.0 the scan ends by itself, and that stop is reported like a manual one.
TEST_F(ZkBTManagerTest, ScanStopsByItselfOnlyAboveFiveSeconds) {
    for (double interval : {0.0, 5.0}) {
        bt->startScan(interval);
        world().advance(30s);
        EXPECT_TRUE(bt->isScaning()) << interval;
        bt->stopScan();
    }
    EXPECT_EQ(events->count("stopScan"), 2u);
    bt->startScan(6.0);
    bt->startScan(6.0);
    // Two starts come from the loop and one from the pair just above.
    EXPECT_EQ(events->count("startScan"), 3u) << "a second start while scanning sends nothing";
    world().advance(6s);
    EXPECT_TRUE(bt->isScaning());
    // At exactly 6 s the scan still runs; the timer may fire as late as this latency after its
    // deadline.
    world().advance(fnd::kDeadlineLatency);
    EXPECT_FALSE(bt->isScaning());
    EXPECT_EQ(events->count("stopScan"), 3u);
}

// Adds one device whose name lacks the prefix and one with neither a name nor advertisement data.
// The count check comes before the loop, which would pass on an empty list.
TEST_F(ZkBTManagerTest, NameFilterLetsOnlyTheReadersPrefixThrough) {
    auto other = sim::SimPeripheral::create("0A1B", "ZF200");
    other->setAdvertisement(dev::BleAdvertisement{.localName = "ZF200", .serviceUuids = {}, .manufacturerData = {},
                                                  .connectable = true});
    auto unnamed = sim::SimPeripheral::create("0A1C", "");
    unnamed->setAdvertisement(dev::BleAdvertisement{});
    radio->add(other);
    radio->add(unnamed);
    bt->startScan(0);
    world().advance(1s);
    EXPECT_GE(events->count("find ZI200Z-B7C4E21"), 5u) << "every advertisement is reported";
    for (auto& f : events->found) EXPECT_EQ(f->name(), sim::SimZf200::kName);
}

TEST_F(ZkBTManagerTest, RadioOffAtScanShowsTheAlertOnly) {
    auto alerts = std::make_shared<Alerts>();
    fnd::setAlertPresenter(alerts);
    radio->setState(dev::BleManagerState::PoweredOff);
    // Lets the power change reach the manager before it is asked about it.
    world().runUntilIdle();
    EXPECT_FALSE(ZkBTManager::BTIsEnable());
    bt->startScan(0);
    world().runUntilIdle();
    // Fatal on purpose, since the next lines index the first alert.
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].title, "请开启蓝牙功能后重试！");
    EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"确定"});
    EXPECT_FALSE(bt->isScaning());
    EXPECT_FALSE(events->saw("startScan"));
}

TEST_F(ZkBTManagerTest, ConnectToTheReadyReaderAnswersAtOnce) {
    auto p = find(sim::SimZf200::kName);
    connect(p);
    reader->peripheral()->clearWrites();
    // No virtual time passes between this count and the next one, so the extra event can come from
    // nowhere but the call itself.
    const size_t before = events->count("connected ZI200Z-B7C4E21");
    bt->startConnectPeripheral(p);
    EXPECT_EQ(events->count("connected ZI200Z-B7C4E21"), before + 1) << "synchronously, on the calling thread";
}

TEST_F(ZkBTManagerTest, SwitchClosesTheFirstLinkWithoutADisconnectionEvent) {
    auto second = sim::SimZf200::create("7D2E", "ZI200Z-0000002");
    radio->add(second->peripheral());
    auto first = find(sim::SimZf200::kName);
    auto other = find("ZI200Z-0000002");
    ASSERT_TRUE(first && other);
    connect(first);
    bt->startConnectPeripheral(other);
    // The first link had already reached state 2, so the wait is for the second reader's own event
    // and not for the state.
    ASSERT_TRUE(world().runUntil([&] { return events->saw("connected ZI200Z-0000002"); }, 5s));
    EXPECT_FALSE(events->sawDisconnect);
    EXPECT_FALSE(reader->peripheral()->connected());
    EXPECT_EQ(bt->connectedPeripheral(), other);
}

// Covers both ends of the retry. First a single discovery failure is lifted in time and the link
// comes up with neither a failure nor a disconnection reported. Then discovery keeps failing, and
// the manager gives up with one failure event and state 0.
TEST_F(ZkBTManagerTest, SetUpDropsReconnectSilentlyAndBounded) {
    auto p = find(sim::SimZf200::kName);
    reader->peripheral()->failDiscovery(dev::bleCentralError(dev::kBleErrorUnknown));
    bt->startConnectPeripheral(p);
    world().advance(55ms);  // the first discovery failed; its link is being closed
    reader->peripheral()->failDiscovery(std::nullopt);
    ASSERT_TRUE(world().runUntil([&] { return bt->btConnectState() == 2; }, 5s));
    EXPECT_FALSE(events->saw("failed"));
    EXPECT_FALSE(events->sawDisconnect);

    // A requested disconnect does raise the event, unlike the drop during set-up. Waiting for it
    // ends the first link before the second half begins.
    bt->disconnectPeripheral();
    ASSERT_TRUE(world().runUntil([&] { return events->sawDisconnect; }, 5s));
    reader->peripheral()->failDiscovery(dev::bleCentralError(dev::kBleErrorUnknown));
    bt->startConnectPeripheral(p);
    ASSERT_TRUE(world().runUntil([&] { return events->saw("failed"); }, 30s)) << "the reconnects are bounded";
    // Further time would bring out a second failure report or a late reconnect.
    world().advance(10s);
    EXPECT_EQ(events->count("failed"), 1u);
    EXPECT_EQ(bt->btConnectState(), 0u);
}

TEST_F(ZkBTManagerTest, RadioOffReportsTheReadyLinkDownWithoutPeripheral) {
    connect(find(sim::SimZf200::kName));
    radio->setState(dev::BleManagerState::PoweredOff);
    ASSERT_TRUE(world().runUntil([&] { return events->sawDisconnect; }, 5s));
    // The pointer starts out null, so this check has meaning because the wait above has already
    // proved that the event came.
    EXPECT_EQ(events->disconnected, nullptr);
    EXPECT_EQ(bt->btConnectState(), 0u);
    EXPECT_FALSE(bt->connectedPeripheral());
}

}  // namespace
}  // namespace zf200
