#pragma once
// A recording link engine, host and delegate around a ZazuDad engine, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta::testing {

using ::fnd::testing::world;

// Records every frame handed to a transport (and reports audio state 2 for it, as the link engine does),
// keeps the command history, and answers the queries from its fields.
class FakeLink : public ZazuDad0_LinkEngine {
public:
    struct Sent {
        int mode;  // 1 audio, 2 classic Bluetooth, 3 LE
        uint8_t id;
        bool isResend;
        fnd::Bytes data;
        bool isWithResponse;
        fnd::TimePoint at;
    };

    FakeLink()
        : send_(fnd::Thread::startWithRunLoop("sendAndDecodeThread")),
          timer_(fnd::Thread::startWithRunLoop("timerThread")) {}

    void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> d) override {
        std::lock_guard g(lock);
        delegate = std::move(d);
    }
    void setClientCode(int code) override { clientCode = code; }
    void setCmdSetDictForValidation(const fnd::Dictionary& dict) override { cmdSetDict = dict; }
    void setDetectDeviceChange(bool detect) override { detectDeviceChange = detect; }
    bool isReleasedAudioResource() const override { return released; }
    void stopGA_GenericAudioController() override { ++stops; }
    void releaseSharedController() override { released = true; }
    void clearCommandHistory() override {
        std::lock_guard g(lock);
        history.clear();
    }
    fnd::Array commandHistory() const override {
        std::lock_guard g(lock);
        return history;
    }
    bool isDevicePresent() override { return devicePresent; }
    bool isConnectedBTv2Device() const override { return btv2Connected; }
    bool isConnectedBTv4Device() const override { return btv4Connected; }
    bool isAllowMicrophoneUsage() override { return true; }
    bool isCBCentralManagerStatePoweredOff() const override { return bluetoothOff; }
    bool isFoundCharacteristic_SendDataWithoutResponse() const override { return writeWithoutResponse; }
    std::shared_ptr<fnd::Object> getConnectedPeripheral() const override { return peripheral; }
    void clearFoundPeripherals() override { ++clearedPeripherals; }
    void disconnectBTv4() override { ++disconnects; }
    fnd::Thread sendAndDecodeThread() const override { return send_; }
    fnd::Thread timerThread() const override { return timer_; }
    void GenerateCommand(uint8_t id, bool isResend, fnd::ByteView data) override {
        record({1, id, isResend, fnd::Bytes(data.begin(), data.end()), true, fnd::Clock::now()});
    }
    void sendBTv2Data_OldCmdFormat(const fnd::Dictionary& c) override {
        btv2Requests.push_back(c);
        const fnd::Bytes* data = c["data"].bytes();
        record({2, uint8_t(c["cCmdID"].intValue()), c["isResend"].boolValue(), data ? *data : fnd::Bytes(), true,
                fnd::Clock::now()});
    }
    void sendBTv4Data(uint8_t id, bool isResend, fnd::ByteView data, int, bool isWithResponse) override {
        record({3, id, isResend, fnd::Bytes(data.begin(), data.end()), isWithResponse, fnd::Clock::now()});
    }
    double getSignalPlayingTime() const override { return playTime; }

    // A validated frame from the reader, as the link engine hands it up.
    void receive(uint8_t id, const fnd::Bytes& data, uint8_t resendByte = 0) {
        std::shared_ptr<GA_GenericAudioControllerDelegate> d;
        {
            std::lock_guard g(lock);
            history.push_back(fnd::Dictionary{{"cCmdID", int(id)}, {"isReceived", true}});
            d = delegate.lock();
        }
        if (auto* r = dynamic_cast<GA_Delegate::OnDataReceivedResendByte*>(d.get())) r->onDataReceived(id, data, resendByte);
    }
    std::vector<Sent> takeSent() {
        std::lock_guard g(lock);
        return std::exchange(sent, {});
    }
    std::vector<uint8_t> sentIDs() {
        std::lock_guard g(lock);
        std::vector<uint8_t> ids;
        for (const auto& s : sent) ids.push_back(s.id);
        return ids;
    }
    bool hasDelegate() const {
        std::lock_guard g(lock);
        return !delegate.expired();
    }

    mutable std::mutex lock;
    std::weak_ptr<GA_GenericAudioControllerDelegate> delegate;
    std::vector<Sent> sent;
    fnd::Array history;
    std::vector<fnd::Dictionary> btv2Requests;
    fnd::Dictionary cmdSetDict;
    int clientCode = 0;
    bool detectDeviceChange = false;
    bool released = false, devicePresent = true, btv2Connected = false, btv4Connected = false;
    bool bluetoothOff = false, writeWithoutResponse = false;
    std::shared_ptr<fnd::Object> peripheral;
    int stops = 0, disconnects = 0, clearedPeripherals = 0;
    double playTime = 0.1;

private:
    void record(Sent s) {
        std::shared_ptr<GA_GenericAudioControllerDelegate> d;
        {
            std::lock_guard g(lock);
            history.push_back(fnd::Dictionary{
                {"cCmdID", int(s.id)}, {"isReceived", false}, {"isResend", s.isResend}, {"isSentAck", s.id == 0xF1}});
            sent.push_back(std::move(s));
            d = delegate.lock();
        }
        if (auto* a = dynamic_cast<GA_Delegate::OnAudioStateChange*>(d.get())) a->onAudioStateChange(2);
    }

    fnd::Thread send_, timer_;
};

class RecordingHost : public ZazuDadHost {
public:
    void updateControllerState(int state) override {
        std::lock_guard g(lock);
        states.push_back(state);
    }
    void resetEmvDeviceController(bool) override {}
    int commMode() const override { return mode; }
    void setCommMode(int m) override { mode = m; }
    int lastState() {
        std::lock_guard g(lock);
        return states.empty() ? -1 : states.back();
    }
    std::mutex lock;
    std::vector<int> states;
    std::atomic<int> mode{1};
};

// Every report as one line ("error 55 …"), with the time and thread it arrived on.
class RecordingDelegate : public ZazuDad0ControllerDelegate {
public:
    void onZazuDad0Error(int type, const std::string& m) override { add(fnd::format("error %d %@", {type, m})); }
    void onZazuDad0BatteryLow(int s) override { add(fnd::format("batteryLow %d", {s})); }
    void onZazuDad0ReturnCancelCheckCardResult(bool ok) override { add(ok ? "cancelCheckCard YES" : "cancelCheckCard NO"); }
    void onZazuDad0ReturnPhoneNumber(int r, const std::string& n) override { add(fnd::format("phoneNumber %d '%@'", {r, n})); }
    void onZazuDad0ReturnEnableInputAmountResult(bool ok) override { add(ok ? "enableInputAmount YES" : "enableInputAmount NO"); }
    void onZazuDad0ReturnDisableInputAmountResult(bool ok) override { add(ok ? "disableInputAmount YES" : "disableInputAmount NO"); }
    void onZazuDad0RequestEnableBluetoothInSettings() override { add("enableBluetooth"); }
    void onZazuDad0DevicePlugged() override { add("plugged"); }
    void onZazuDad0DeviceUnplugged() override { add("unplugged"); }
    void onZazuDad0Interrupted() override { add("interrupted"); }
    void onZazuDad0BTv2Connected() override { add("BTv2Connected"); }
    void onZazuDad0BTv4Connected() override { add("BTv4Connected"); }
    void onZazuDad0BTv4Connected(const std::shared_ptr<fnd::Object>& p) override {
        add(p ? "BTv4Connected: peripheral" : "BTv4Connected: nil");
    }
    void onZazuDad0RequestOnlineProcess(const std::string& t) override { add("onlineProcess " + t); }
    void onZazuDad0ReturnReversalData(const std::string& t) override { add("reversal " + t); }
    void onZazuDad0ReturnBatchData(const std::string& t) override { add("batch " + t); }
    void onZazuDad0ReturnEmvCardDataResult(const std::string& t) override { add("emvCardData '" + t + "'"); }
    void onZazuDad0ReturnApduResult(bool ok, const std::string& a, int n) override {
        add(fnd::format("apdu %@ '%@' %d", {ok ? "YES" : "NO", a, n}));
    }
    void onZazuDad0ReturnApduResultWithPkcs7Padding(bool ok, const std::string& a) override {
        add(fnd::format("apduPkcs7 %@ '%@'", {ok ? "YES" : "NO", a}));
    }
    void onZazuDad0RequestSelectApplication(const fnd::Array& apps) override {
        std::string line = "selectApplication";
        for (const auto& a : apps) line += " [" + a.stringValue() + "]";
        add(line);
    }
    void onZazuDad0ReturnDeviceInfo(const fnd::Dictionary& d) override { add(fnd::format("deviceInfo %d", {int(d.size())})); }
    void onZazuDad0ReturnTransactionResult(int r, const fnd::Dictionary& d) override {
        add(fnd::format("transactionResult %d %d", {r, int(d.size())}));
    }
    void onZazuDad0ReturnEncryptDataResult(const std::string& r, const std::string& k) override {
        add("encryptData " + r + " " + k);
    }
    void onZazuDad0RequestVerifyID(const std::string& t) override { add("verifyID " + t); }

    std::vector<std::string> take() {
        std::lock_guard g(lock);
        times.clear();
        threads.clear();
        return std::exchange(calls, {});
    }

    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<fnd::TimePoint> times;
    std::vector<std::string> threads;

private:
    void add(std::string line) {
        std::lock_guard g(lock);
        calls.push_back(std::move(line));
        times.push_back(fnd::Clock::now());
        threads.push_back(fnd::Thread::current().name());
    }
};

using Calls = std::vector<std::string>;

class ZazuDadFixture : public ::testing::Test {
protected:
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<ZazuDad0Controller> engine = ZazuDad0Controller::create(link);

    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        engine->setHost(host);
        engine->setDelegate(delegate);
        engine->clearDeviceProductDict();
        engine->updateControllerDelegateSetting(3);
        settle();
        link->takeSent();
        delegate->take();
    }
    void TearDown() override { engine->ResetTimerAndResetTempData(); }

    void settle() { world().runUntilIdle(); }
    void advance(fnd::Duration d) { world().advance(d); }
    std::vector<std::string> calls() {
        settle();
        return delegate->take();
    }
    // The builder steps for any command of the table.
    void send(const std::string& name, fnd::Bytes payload = {0x10}) {
        ASSERT_TRUE(engine->isPassedCheckingBeforeSendCommand(name));
        engine->sendCommandUsingTempData(name, std::move(payload));
        settle();
    }
    // Sends the command and lets its delayed send go out; returns when its frame was reported out.
    fnd::TimePoint sendOut(const std::string& name, fnd::Bytes payload = {0x10}) {
        send(name, std::move(payload));
        advance(fnd::fromSeconds(0.12) + fnd::kDeadlineLatency);
        EXPECT_EQ(link->sent.size(), 1u);
        return link->sent.empty() ? fnd::TimePoint{} : link->sent.back().at;
    }
    void receive(uint8_t id, const fnd::Bytes& data, uint8_t resendByte = 0) {
        link->receive(id, data, resendByte);
        settle();
    }
    // Runs `work` on the decoder's thread, as the reply decoder would.
    void onDecoder(std::function<void()> work) {
        fnd::performOnThread(link->sendAndDecodeThread(), std::move(work), false);
        settle();
    }
    size_t countSent(uint8_t id) {
        std::lock_guard g(link->lock);
        return size_t(std::count_if(link->sent.begin(), link->sent.end(), [id](const auto& s) { return s.id == id; }));
    }
    // Lets time run up to `at` (inclusive).
    void advanceTo(fnd::TimePoint at) {
        const auto now = fnd::Clock::now();
        if (at > now) advance(at - now);
    }
};

}  // namespace zenta::testing
