// The zf200 Bluetooth adapter against a scripted controller whose blocking commands answer at once: the
// commands each operation runs (off the main thread), the reader's initialisation and PSAM read, and the
// reports each controller callback makes.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/BTZF.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/ReaderManagerClasses.h"
#include "reader/manager/tests/AdapterReports.h"

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

struct ScriptedController : BTZF::Driver {
    int linkTest = 0, initResult = 1, panResult = 1, posResult = 1;
    std::deque<std::shared_ptr<zf200::MyDevice>> devices;  // the answers of getDeviceInfo, then none

    void setMposMainListener(std::shared_ptr<zf200::MposMainListener> listener) override {
        add(listener ? "listener" : "listener none");
    }
    void startScanDevice() override { add("scan"); }
    void stopScanDevice() override { add("stopScan"); }
    int conectionDevice(const dev::BlePeripheralPtr&) override { return add("connect"), 0; }
    int sendNullContent(int timeOutMs) override { return add("linkTest " + std::to_string(timeOutMs)), linkTest; }
    int finishInitDevice(const std::string& t, const std::string& m, const std::string& n) override {
        return add("init " + t + " " + m + " " + n), initResult;
    }
    std::shared_ptr<zf200::MyDevice> getDeviceInfo() override {
        add("deviceInfo at " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(fnd::testing::world().elapsed()).count()));
        std::lock_guard lock(m);
        if (devices.empty()) return nullptr;
        auto d = devices.front();
        devices.pop_front();
        return d;
    }
    int getTextPan() override { return add("textPan"), panResult; }
    int startPos(const std::string& orderId, const std::string& transLogo, const std::string& cash,
                 int tanstype) override {
        add("startPos " + orderId + " " + transLogo + " " + cash + " " + std::to_string(tanstype));
        std::function<int()> answer;
        {
            std::lock_guard lock(m);
            if (posAnswers.empty()) return posResult;
            answer = std::move(posAnswers.front());
            posAnswers.pop_front();
        }
        return answer();
    }
    // Answers of the coming card-data starts, in order (run on the adapter's queue), before posResult.
    std::deque<std::function<int()>> posAnswers;
    int cancelWaitForCard() override { return add("cancel"), 0; }
    void dropCardInFlight() override { add("dropCard"); }
    int sendPayResult(bool result, const std::string& desc, const std::optional<fnd::Bytes>& filed55,
                      int length) override {
        return add("payResult " + std::to_string(result) + " " + desc + " " + std::to_string(filed55.has_value()) +
                   std::to_string(length)),
               0;
    }
    void releaseDevice() override { add("release"); }
    bool bluetoothOff() override { return radioOff; }
    bool radioOff = false;

    Lines take() {
        std::lock_guard lock(m);
        return std::exchange(calls, {});
    }
    // Every blocking command must run off the main thread.
    bool offMain = true;

private:
    void add(std::string call) {
        std::lock_guard lock(m);
        if (fnd::isMainThread() && call.rfind("stopScan", 0) != 0 && call.rfind("listener", 0) != 0 &&
            call != "dropCard")
            offMain = false;
        calls.push_back(std::move(call));
    }
    std::mutex m;
    Lines calls;
};

std::shared_ptr<zf200::MyDevice> device(std::string psam, int needUpdate = 0) {
    auto d = std::make_shared<zf200::MyDevice>();
    d->psam = std::move(psam);
    d->needUpdate = needUpdate;
    return d;
}

class BTZFTest : public ::testing::Test {
protected:
    void SetUp() override {
        BTZF::useDriver(driver);
        registerReaderManagerClasses();
        installBluetoothReaderAdapters();
        adapter = BTZF::sharedAudioPosInstance();
        adapter->setListener(reports);
        settle();
        driver->take();
    }
    static void settle() { fnd::testing::world().runUntilIdle(); }
    static void advance(fnd::Duration d) { fnd::testing::world().advance(d); }
    // Connects and initialises the reader, short of the PSAM read.
    void initialise() {
        adapter->onDeviceConnected();
        advance(1s + fnd::kDeadlineLatency);
        driver->take();
        reports->take();
    }

    std::shared_ptr<ScriptedController> driver = std::make_shared<ScriptedController>();
    std::shared_ptr<AdapterReports> reports = std::make_shared<AdapterReports>();
    std::shared_ptr<BTZF> adapter;
};

TEST_F(BTZFTest, ConnectionInitialisesTheReaderAndReadsThePsam) {
    EXPECT_EQ(POSAdapterTable::adapterFor(23), adapter);
    adapter->getKsn();
    settle();
    EXPECT_EQ(reports->take(), Lines{"bt 2 设备未连接"});
    EXPECT_TRUE(adapter->searchWin());

    driver->devices = {device("0123456789ABCDEF")};
    adapter->onDeviceConnected();
    advance(1s);
    EXPECT_TRUE(driver->take().empty()) << "initialised 1 s after the link";
    advance(fnd::kDeadlineLatency);
    EXPECT_EQ(driver->take(), (Lines{"linkTest 3000", "init D6255423647455948329 2853416973592312 welcome"}));
    EXPECT_EQ(reports->take(), Lines{"bt 3 连接成功"});
    EXPECT_TRUE(adapter->btConnected());
    EXPECT_FALSE(adapter->searchWin());
    advance(2s + fnd::kDeadlineLatency);
    EXPECT_EQ(reports->take(), Lines{"ksn 23 0123456789ABCDEF"});
    EXPECT_EQ(driver->take().size(), 1u);

    adapter->onDeviceConnected();
    advance(1s + fnd::kDeadlineLatency);
    EXPECT_TRUE(reports->take().empty()) << "an initialised reader is not reported again";

    adapter->setListener(reports);
    adapter->getKsn();
    settle();
    EXPECT_EQ(reports->take(), Lines{"bt 2 设备未连接"}) << "attaching again asks for the reader";
    EXPECT_TRUE(driver->offMain);
}

TEST_F(BTZFTest, RefusedInitialisation) {
    struct Case {
        int linkTest, init;
        size_t calls;
    };
    for (const Case c : {Case{-5, 1, 1}, Case{-1, 1, 1}, Case{0, -3, 2}}) {
        driver->linkTest = c.linkTest;
        driver->initResult = c.init;
        adapter->onDeviceConnected();
        advance(1s + fnd::kDeadlineLatency);
        EXPECT_EQ(driver->take().size(), c.calls);
        EXPECT_EQ(reports->take(), Lines{"ksnFail 设备初始化失败"}) << c.linkTest << " " << c.init;
        EXPECT_FALSE(adapter->btConnected());
    }
}

TEST_F(BTZFTest, PsamReadTriesThreeTimesHalfASecondApart) {
    struct Case {
        const char* what;
        std::deque<std::shared_ptr<zf200::MyDevice>> answers;
        Lines reports;
        size_t tries;
        bool released;
    };
    const Case kCases[] = {
        {"first answer", {device("0123456789ABCDEF")}, {"ksn 23 0123456789ABCDEF"}, 1, false},
        {"third answer", {device("0123456789ABCDE"), nullptr, device("0123456789ABCDEF")},
         {"ksn 23 0123456789ABCDEF"}, 3, false},
        {"15, 17, none", {device("0123456789ABCDE"), device("0123456789ABCDEF0"), nullptr}, {"ksnFail 获取失败"}, 3,
         true},
    };
    // The PSAM read that follows the connection finds no reader record.
    initialise();
    advance(4s);
    driver->take();
    reports->take();
    for (const auto& c : kCases) {
        driver->devices = c.answers;
        const int64_t start = std::chrono::duration_cast<std::chrono::milliseconds>(fnd::testing::world().elapsed()).count();
        adapter->getKsn();
        advance(2s);
        const Lines calls = driver->take();
        ASSERT_EQ(calls.size(), c.tries + (c.released ? 1 : 0)) << c.what;
        for (size_t i = 0; i < c.tries; ++i)
            EXPECT_EQ(calls[i], "deviceInfo at " + std::to_string(start + 500 * int64_t(i))) << c.what;
        if (c.released) {
            EXPECT_EQ(calls.back(), "release") << c.what;
        }
        EXPECT_EQ(reports->take(), c.reports) << c.what;
    }
}

TEST_F(BTZFTest, FirmwareAlertOpensTheUpdatePage) {
    initialise();
    driver->devices = {device("0123456789ABCDEF", 1)};
    adapter->getKsn();
    settle();
    EXPECT_EQ(reports->take(), Lines{"ksn 23 0123456789ABCDEF"});
    auto alerts = ui::Application::shared()->visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "固件更新");
    alerts[0]->pressButton(1);
    settle();
    EXPECT_EQ(ui::Application::shared()->openedURLs(),
              Lines{"https://firmware.example.invalid/zf200/update.html"});
}

TEST_F(BTZFTest, CardReads) {
    auto order = ModelQmOrder::shareModelOrder();
    order->setOrderId("20161212000000000042");
    order->transLogo = "000123";
    struct Case {
        const char* what;
        int64_t fen;
        int orderType;
        int result;
        Lines calls;
        Lines reports;
    };
    const Case kCases[] = {
        {"sale", 12345, 1, 1, {"startPos 20161212000000000042 000123 123.45 2"}, {"state 1 请刷卡或插卡"}},
        {"balance enquiry", 5, 2, 1, {"startPos 20161212000000000042 000123 0.05 4"}, {"state 1 请刷卡或插卡"}},
        {"refused", 100, 1, -1, {"startPos 20161212000000000042 000123 1.00 2"}, {"state 2 调取刷卡初始化失败-1"}},
    };
    for (const auto& c : kCases) {
        order->realAmount = int32_t(c.fen);
        order->orderType = c.orderType;
        driver->posResult = c.result;
        adapter->getCardData();
        settle();
        EXPECT_EQ(driver->take(), c.calls) << c.what;
        EXPECT_EQ(reports->take(), c.reports) << c.what;
    }
    // The last read was refused: its card data is late and dropped.
    adapter->onGetTrackData("FA000002ABCD", "6222");
    EXPECT_TRUE(reports->take().empty());

    struct Data {
        std::string text;
        std::string report;
    };
    const Data kData[] = {
        {"FA000002ABCD", "cardData 23 FA000002ABCD pin 000000"},
        {"FB000001AB", "cardData 23 FB000001AB pin 000000"},
        {"FB000002AB", "cardDataFail 数据格式错误"},
        {"FC000001AB", "cardDataFail 数据格式错误"},
        {"FA00", "cardDataFail 数据格式错误"},
        {"FA0000G1AB", "cardDataFail 数据格式错误"},
    };
    driver->posResult = 1;
    for (const auto& d : kData) {
        adapter->getCardData();
        settle();
        reports->take();
        adapter->onGetTrackData(d.text, "6222");
        EXPECT_EQ(reports->take(), Lines{d.report}) << d.text;
    }
    driver->take();

    struct Number {
        int panResult;
        std::string cardNo;
        Lines reports;
    };
    const Number kNumbers[] = {
        {1, "622202123", {"state 1 请刷卡或插卡", "cardNo 23 622202123"}},
        {1, "62220212", {"state 1 请刷卡或插卡", "cardNoFail 获取卡号失败，请重试"}},
        {0, "622202123", {"cardNoFail 刷卡初始化失败，请重试"}},
    };
    fnd::Thread worker = fnd::Thread::startWithRunLoop("zf200.worker");
    for (const auto& n : kNumbers) {
        driver->panResult = n.panResult;
        adapter->getCardNo();
        settle();
        fnd::performOnThread(worker, [&] { adapter->onBackCardNo(n.cardNo); }, false);
        settle();
        EXPECT_EQ(reports->take(), n.reports) << n.cardNo;
        for (const auto& t : reports->lastThreads) EXPECT_EQ(t, "main");
    }
    EXPECT_TRUE(driver->offMain);
}

// The controller reports a failed start at once, and returns from it only when its last reader command has
// timed out; the person starts the next read meanwhile. The late result is the failed read's: the next read
// waits for its card and takes it.
TEST_F(BTZFTest, AFailedStartReturningLateLeavesTheNextReadAlone) {
    driver->posAnswers = {[this] {
                              adapter->onQmenvError(-1, "evm 加载error ");
                              fnd::sleepFor(3s);
                              return -1;
                          },
                          [] { return 1; }};
    adapter->getCardData();
    advance(100ms);
    EXPECT_EQ(reports->take(), Lines{"state 2 evm 加载error -1"});
    adapter->getCardData();
    advance(4s);
    EXPECT_EQ(driver->take().size(), 2u);
    EXPECT_EQ(reports->take(), Lines{"state 1 请刷卡或插卡"});
    adapter->onGetTrackData("FA000002ABCD", "6222");
    EXPECT_EQ(reports->take(), Lines{"cardData 23 FA000002ABCD pin 000000"});
}

// A read cancelled at its card wait ends only once the reader's card wait does; the person has asked for the next
// read meanwhile. The cancelled read's end is no word for that read, which goes on to its card and data.
TEST_F(BTZFTest, ACancelledReadsEndDoesNotEndTheReadAskedSince) {
    driver->posAnswers = {[] { return 1; },
                          [this] {
                              adapter->onBackCancelFLot();
                              return 1;
                          }};
    adapter->getCardData();
    settle();
    adapter->stopSwipe();
    adapter->getCardData();
    settle();
    EXPECT_EQ(reports->take(), (Lines{"state 1 请刷卡或插卡", "state 1 请刷卡或插卡"}));
    adapter->onGetTrackData("FA000002ABCD", "6222");
    EXPECT_EQ(reports->take(), Lines{"cardData 23 FA000002ABCD pin 000000"});
    driver->take();
}

// The phone stops a read (its order dropped) while the read's start is still with the controller, so the stop finds
// no read to end. Once that start is back the read is stopped, before the next read's start, and its "waiting for
// the card" is no word for anyone; a read whose start came back before the stop is stopped once, by the stop. Where
// the person cancelled it, a card its card wait still takes goes with it, also when it is stopped once started.
TEST_F(BTZFTest, AReadStoppedWhileItStartsIsStoppedOnceStarted) {
    struct Case {
        const char* what;
        bool stopWhileStarting;
        bool byPerson;
        Lines calls;
        Lines reports;
    };
    const Case kCases[] = {
        {"stopped while starting", true, false, {"startPos", "cancel", "cancel", "startPos"}, {"state 1 请刷卡或插卡"}},
        {"stopped once started", false, false, {"startPos", "cancel", "startPos"},
         {"state 1 请刷卡或插卡", "state 1 请刷卡或插卡"}},
        {"cancelled by the person while starting", true, true,
         {"startPos", "dropCard", "cancel", "cancel", "dropCard", "startPos"}, {"state 1 请刷卡或插卡"}},
        {"cancelled by the person once started", false, true, {"startPos", "dropCard", "cancel", "startPos"},
         {"state 1 请刷卡或插卡", "state 1 请刷卡或插卡"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto stop = [&] {
            adapter->stopSwipe();
            if (c.byPerson) adapter->dropCardInFlight();
        };
        driver->posAnswers = {[&] {
                                  if (c.stopWhileStarting) {
                                      fnd::performOnMainThread(stop, true);
                                      fnd::sleepFor(100ms);  // the stop has reached the controller, finding no read
                                  }
                                  return 1;
                              },
                              [] { return 1; }};
        adapter->getCardData();
        advance(1s);
        if (!c.stopWhileStarting) {
            stop();
            advance(1s);
        }
        adapter->getCardData();
        advance(1s);
        Lines calls;
        for (const auto& call : driver->take()) calls.push_back(call.substr(0, call.find(' ')));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(reports->take(), c.reports);
        adapter->onGetTrackData("FA000002ABCD", "6222");
        EXPECT_EQ(reports->take(), Lines{"cardData 23 FA000002ABCD pin 000000"});
    }
}

TEST_F(BTZFTest, OutcomesCancelErrorsAndDisconnection) {
    adapter->posPaySucceed(true, "");
    adapter->posPaySucceed(false, "");
    adapter->stopSwipe();
    settle();
    EXPECT_EQ(driver->take(), (Lines{"payResult 1 交易成功，请按确认键返回 00", "payResult 0 交易失败 00", "cancel"}));

    adapter->onQmenvError(-1, "设备未连接或者设备处于操作中");
    adapter->onBackCancelFLot();
    EXPECT_EQ(reports->take(), (Lines{"state 2 设备未连接或者设备处于操作中-1", "state 2 已取消"}));
    // A code the controller has no text for is not shown as "error:-4-4".
    adapter->onQmenvError(-4, "error:-4");
    adapter->onQmenvError(-2116, "交易中止\n(卡片已过期) ret=-2116");
    EXPECT_EQ(reports->take(), (Lines{"state 2 读卡失败，请重试", "state 2 交易中止\n(卡片已过期) ret=-2116-2116"}));

    initialise();
    adapter->onDeviceDisConnected();
    settle();
    EXPECT_EQ(reports->take(), (Lines{"cardDataFail 设备已断开", "cardNoFail 设备已断开", "ksnFail 设备已断开"}));
    EXPECT_FALSE(adapter->btConnected());
    auto alerts = ui::Application::shared()->visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "设备已断开");

    // With the phone's Bluetooth switched off the reads name that as the cause.
    initialise();
    driver->radioOff = true;
    adapter->onDeviceDisConnected();
    settle();
    EXPECT_EQ(reports->take(), (Lines{"cardDataFail 请开启蓝牙开关", "cardNoFail 请开启蓝牙开关", "ksnFail 设备已断开"}));
}

}  // namespace
