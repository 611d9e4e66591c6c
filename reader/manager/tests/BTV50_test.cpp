// The V50 Bluetooth adapter against a scripted library: the calls each operation makes, and the reports
// each library callback makes, including the reads that end on an error, a lost link or Bluetooth off.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/BlePeripheral.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/BTV50.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/ReaderManagerClasses.h"
#include "reader/manager/tests/AdapterReports.h"

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

struct ScriptedLibrary : BTV50::Driver {
    // Runs inside a read, as the library reports while the read runs.
    std::function<void()> during;

    void setDelegate(std::weak_ptr<v50::QmEMVDelegate> delegate) override {
        add(delegate.lock() ? "delegate" : "delegate none");
    }
    void scanBTDevice(int seconds) override { add("scan " + std::to_string(seconds)); }
    void stopScanBT() override { add("stopScan"); }
    void connectBT(const dev::BlePeripheralPtr&, int connectTimeout) override {
        add("connect " + std::to_string(connectTimeout));
    }
    void getDeviceInfo() override { run("deviceInfo"); }
    void getCardNumber() override { run("cardNumber"); }
    void startPOS(const std::string& orderId, const std::string& transLogo, int32_t cash, int transactType) override {
        run("startPOS " + orderId + " " + transLogo + " " + std::to_string(cash) + " " + std::to_string(transactType));
    }
    bool cancelWaitForCard() override { return add("cancel"), true; }

    Lines take() { return std::exchange(calls, {}); }
    Lines calls;

private:
    void run(std::string call) {
        add(std::move(call));
        if (during) std::exchange(during, nullptr)();
    }
    void add(std::string call) { calls.push_back(std::move(call)); }
};

class BTV50Test : public ::testing::Test {
protected:
    void SetUp() override {
        BTV50::useDriver(library);
        registerReaderManagerClasses();
        installBluetoothReaderAdapters();
        adapter = BTV50::sharedAudioPosInstance();
        adapter->setListener(reports);
        settle();
        library->take();
    }
    static void settle() { fnd::testing::world().runUntilIdle(); }

    std::shared_ptr<ScriptedLibrary> library = std::make_shared<ScriptedLibrary>();
    std::shared_ptr<AdapterReports> reports = std::make_shared<AdapterReports>();
    std::shared_ptr<BTV50> adapter;
};

TEST_F(BTV50Test, OperationsAndTheScanFilter) {
    EXPECT_EQ(POSAdapterTable::adapterFor(25), adapter);
    auto order = ModelQmOrder::shareModelOrder();
    order->setOrderId("20161212000000000042");
    order->transLogo = "000123";
    order->realAmount = 12345;
    struct Case {
        std::function<void()> call;
        Lines calls;
    };
    const Case kCases[] = {
        {[&] { adapter->connectBT_Peripheral(nullptr); }, {"connect 15"}},
        {[&] { adapter->getKsn(); }, {"deviceInfo"}},
        {[&] { adapter->getCardNo(); }, {"cardNumber"}},
        {[&] { order->orderType = 1, adapter->getCardData(); }, {"startPOS 20161212000000000042 000123 12345 0"}},
        {[&] { order->orderType = 2, adapter->getCardData(); }, {"startPOS 20161212000000000042 000123 12345 1"}},
        {[&] { adapter->stopSwipe(); }, {"cancel"}},
        {[&] { adapter->posConnectCancel(); }, {"stopScan"}},
        {[&] { adapter->setListener(nullptr); }, {"delegate none", "stopScan"}},
        {[&] { adapter->setListener(reports); }, {"delegate"}},
    };
    for (const auto& c : kCases) {
        c.call();
        settle();  // reads run on their own queue
        EXPECT_EQ(library->take(), c.calls) << c.calls.front();
    }
    adapter->scanNewDevices();
    fnd::testing::world().advance(500ms);
    EXPECT_TRUE(library->take().empty());
    fnd::testing::world().advance(fnd::kDeadlineLatency);
    EXPECT_EQ(library->take(), (Lines{"stopScan", "scan 60"}));

    for (const char* name : {"V50-1234", "spple01", "SPPLE", "M188", ""}) {
        auto peripheral = fnd::make<dev::BlePeripheral>(std::string("id-") + name, std::weak_ptr<dev::BleCentral>{});
        adapter->onQmEMVBTFindNewPeripheral(peripheral, dev::BleAdvertisement{name, {}, {}, true}, -50);
    }
    EXPECT_EQ(reports->take(), (Lines{"devices 1", "devices 1", "devices 1"}));
}

TEST_F(BTV50Test, ReadsEndWithTheirReport) {
    struct Case {
        const char* what;
        void (BTV50::*read)();
        std::function<void(BTV50&)> reply;
        Lines reports;
    };
    const Case kCases[] = {
        {"PSAM", &BTV50::getKsn, [](BTV50& a) { a.onQmEMVReturnDeviceInfo({{"psamNo", "0123456789ABCDEF"}}); },
         {"ksn 25 0123456789ABCDEF"}},
        {"PSAM of 15", &BTV50::getKsn, [](BTV50& a) { a.onQmEMVReturnDeviceInfo({{"psamNo", "0123456789ABCDE"}}); },
         {"ksnFail PSAM卡号获取失败"}},
        {"no PSAM", &BTV50::getKsn, [](BTV50& a) { a.onQmEMVReturnDeviceInfo(fnd::Value()); },
         {"ksnFail PSAM卡号获取失败"}},
        {"card number of 9", &BTV50::getCardNo, [](BTV50& a) { a.onQmCardNumber("622202123"); },
         {"cardNo 25 622202123"}},
        {"card number of 8", &BTV50::getCardNo, [](BTV50& a) { a.onQmCardNumber("62220212"); },
         {"cardNoFail 获取卡号失败，请重试"}},
        {"swipe", &BTV50::getCardData,
         [](BTV50& a) { a.onQmEMVWaitingForCard(), a.onQmEMVTrackData({{"encTrack", "ab12cd"}}); },
         {"state 1 请插卡或刷卡", "cardData 25 FB00AB12CD pin 000000"}},
        {"chip", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVICData({{"encIC", "00ff"}}); },
         {"cardData 25 FA0000FF pin 000000"}},
        {"chip data not hexadecimal", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVICData({{"encIC", "0g"}}); },
         {"cardDataFail 数据格式错误"}},
        {"no track data", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVTrackData({{"encIC", "00"}}); },
         {"cardDataFail 数据格式错误"}},
        {"cancelled", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVPOSCancel(true); }, {"state 2 已取消"}},
        {"time-out", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVError(5, "x"); }, {"state 2 超时"}},
        {"check error", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVError(12, "x"); }, {"state 2 数据校验错误"}},
        {"read error", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVError(13, "x"); }, {"state 2 数据获取失败"}},
        {"busy", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVError(1, "x"); }, {"cardDataFail 上一操作未完成"}},
        {"send failed", &BTV50::getCardNo, [](BTV50& a) { a.onQmEMVError(10, "x"); }, {"cardNoFail 发送指令失败"}},
        {"not ready", &BTV50::getKsn, [](BTV50& a) { a.onQmEMVError(11, "x"); }, {"ksnFail 还不可以发送指令"}},
        {"reader not prepared", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVError(15, "x"); },
         {"cardDataFail 刷卡器未就绪，请重新连接刷卡器"}},
        {"unknown error", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVError(99, "x"); }, {}},
        {"not connected at PSAM", &BTV50::getKsn, [](BTV50& a) { a.onQmEMVError(14, "x"); }, {"bt 2 设备未连接"}},
        {"lost during a card read", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVError(14, "x"); },
         {"cardDataFail 设备已断开", "bt 2 设备未连接"}},
        {"disconnected during a card read", &BTV50::getCardData, [](BTV50& a) { a.onQmEMVBTDisconnected(); },
         {"cardDataFail 设备已断开", "ksnFail 设备已断开"}},
    };
    for (const auto& c : kCases) {
        library->during = [&] { c.reply(*adapter); };
        ((*adapter).*c.read)();
        settle();
        EXPECT_EQ(reports->take(), c.reports) << c.what;
        // The same reply after the read has ended is dropped (state reports aside).
        c.reply(*adapter);
        for (const auto& line : reports->take())
            EXPECT_TRUE(line.rfind("state", 0) == 0 || line.rfind("bt", 0) == 0 || line == "ksnFail 设备已断开")
                << c.what << ": late " << line;
        adapter->posConnectCancel();
        settle();
        library->take();
    }
}

// The library runs a read whole before it returns: the adapter runs it off the main thread, so a read that
// waits for a card does not hold the application up.
TEST_F(BTV50Test, ReadsRunOffTheMainThread) {
    struct Case {
        const char* what;
        void (BTV50::*read)();
    };
    const Case kCases[] = {{"PSAM", &BTV50::getKsn}, {"card number", &BTV50::getCardNo}, {"card data", &BTV50::getCardData}};
    for (const auto& c : kCases) {
        std::optional<bool> onMain;
        library->during = [&] { onMain = fnd::isMainThread(); };
        ((*adapter).*c.read)();
        settle();
        ASSERT_TRUE(onMain.has_value()) << c.what;
        EXPECT_FALSE(*onMain) << c.what;
        library->take();
    }
}

// The reader number asked while a card read runs (the read that follows a link by two seconds) waits its
// turn: the card read's data still reach the manager, and the number comes after. A card read stopped
// before its turn does not start.
TEST_F(BTV50Test, AReadAskedWhileAnotherRunsWaitsItsTurn) {
    library->during = [&] {
        adapter->getKsn();
        adapter->onQmEMVICData({{"encIC", "00ff"}});
        library->during = [&] { adapter->onQmEMVReturnDeviceInfo({{"psamNo", "0123456789ABCDEF"}}); };
    };
    adapter->getCardData();
    settle();
    EXPECT_EQ(reports->take(), (Lines{"cardData 25 FA0000FF pin 000000", "ksn 25 0123456789ABCDEF"}));
    const Lines calls = library->take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "deviceInfo");

    library->during = [&] {
        adapter->getCardData();
        adapter->stopSwipe();
    };
    adapter->getKsn();
    settle();
    EXPECT_EQ(library->take(), (Lines{"deviceInfo", "cancel"})) << "the stopped card read never reaches the reader";
}

// A card read the phone stopped still ends its exchange with the reader with a word of its own (its cancel, or
// a time-out or check failure met on the way out); the next read has been asked meanwhile and waits its turn, and
// that word is not its: the next read starts and ends with its own report only.
TEST_F(BTV50Test, AStoppedReadsLastWordIsNotTheNextReads) {
    const std::function<void(BTV50&)> kWords[] = {
        [](BTV50& a) { a.onQmEMVPOSCancel(true); },
        [](BTV50& a) { a.onQmEMVError(5, "x"); },
        [](BTV50& a) { a.onQmEMVError(12, "x"); },
        [](BTV50& a) { a.onQmEMVError(13, "x"); },
    };
    for (const auto& word : kWords) {
        library->during = [&] {
            adapter->stopSwipe();
            adapter->getCardData();
            word(*adapter);
            library->during = [&] { adapter->onQmEMVICData({{"encIC", "00ff"}}); };
        };
        adapter->getCardData();
        settle();
        EXPECT_EQ(reports->take(), Lines{"cardData 25 FA0000FF pin 000000"});
        library->take();
    }
}

TEST_F(BTV50Test, ConnectionFromABackgroundThreadAndBluetoothOff) {
    fnd::Thread worker = fnd::Thread::startWithRunLoop("v50.worker");
    fnd::performOnThread(worker, [&] { adapter->onQmEMVBTConnected(nullptr); }, false);
    settle();
    EXPECT_EQ(reports->take(), Lines{"bt 3 连接成功"});
    EXPECT_EQ(library->take(), Lines{"stopScan"});
    fnd::testing::world().advance(2s + fnd::kDeadlineLatency);
    EXPECT_EQ(library->take(), Lines{"deviceInfo"});

    adapter->onQmEMVBTConnectTimeout();
    EXPECT_EQ(reports->take(), Lines{"ksnFail 连接超时"});

    adapter->getKsn();
    adapter->onQmEMVDeviceNotConnect();
    settle();
    EXPECT_EQ(reports->take(), Lines{"bt 2 设备未连接"});
    ASSERT_TRUE(adapter->searchWin());

    // The scan screen of a world without a radio may show its own notice: count the adapter's alone.
    // Alerts up and waiting: one comes up once the one before it is answered.
    const auto shown = [] {
        auto all = ui::Application::shared()->visibleAlerts();
        for (const auto& a : ui::Application::shared()->waitingAlerts()) all.push_back(a);
        return all;
    };
    const size_t before = shown().size();
    library->during = [&] { adapter->onQmEMVBluetoothPowerOff(); };
    adapter->getCardData();
    settle();
    EXPECT_EQ(reports->take(), (Lines{"cardDataFail 请开启蓝牙开关", "ksnFail 设备已断开", "bt 1 请开启蓝牙开关"}));
    EXPECT_FALSE(adapter->searchWin());
    const auto alerts = shown();
    ASSERT_EQ(alerts.size(), before + 1);
    EXPECT_EQ(alerts.back()->title(), "请开启蓝牙开关");
}

}  // namespace
