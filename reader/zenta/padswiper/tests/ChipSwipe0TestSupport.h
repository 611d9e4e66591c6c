#pragma once
// A recording link engine, host and delegate around the older ChipSwipe core, in virtual time.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

namespace zenta::testing {

using ::fnd::testing::world;
using Calls = std::vector<std::string>;

// Records every frame handed to the transport with the output frequency in force (and reports audio
// state 2 for it, as the link engine does), keeps the command history, and answers queries from fields.
class FakeChipSwipeLink : public ChipSwipe0_LinkEngine {
public:
    struct Sent {
        uint8_t id;
        bool isResend;
        fnd::Bytes data;
        int hz;
        int format;
        fnd::TimePoint at;
    };

    FakeChipSwipeLink()
        : send_(fnd::Thread::startWithRunLoop("sendAndDecodeThread")),
          timer_(fnd::Thread::startWithRunLoop("timerThread")) {}

    void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> d) override {
        std::lock_guard g(lock);
        delegate = std::move(d);
    }
    void setClientCode(int code) override { clientCode = code; }
    void setCmdSetDictForValidation(const fnd::Dictionary& dict) override {
        std::lock_guard g(lock);
        cmdSetDict = dict;
    }
    void setDetectDeviceChange(bool detect) override { detectDeviceChange = detect; }
    bool isReleasedAudioResource() const override { return released; }
    bool startGA_GenericAudioController() override {
        ++starts;
        return true;
    }
    void stopGA_GenericAudioController() override { ++stops; }
    void forceResetIsStartedAudioPlayerAndRecorder() override { ++restarts; }
    void clearCommandHistory() override {
        std::lock_guard g(lock);
        history.clear();
    }
    fnd::Array commandHistory() const override {
        std::lock_guard g(lock);
        return history;
    }
    bool isDevicePresent() override { return true; }
    bool isAllowMicrophoneUsage() override { return microphone; }
    double receivedFrequency() const override { return frequency; }
    void setOutputFrequency(int hz) override { outputHz = hz; }
    fnd::Thread sendAndDecodeThread() const override { return send_; }
    fnd::Thread timerThread() const override { return timer_; }
    void GenerateCommand(uint8_t id, bool isResend, fnd::ByteView data, int format) override {
        std::shared_ptr<GA_GenericAudioControllerDelegate> d;
        {
            std::lock_guard g(lock);
            history.push_back(fnd::Dictionary{{"cCmdID", int(id)}, {"isReceived", false}});
            sent.push_back({id, isResend, fnd::Bytes(data.begin(), data.end()), outputHz.load(), format,
                            fnd::Clock::now()});
            d = delegate.lock();
        }
        if (auto* a = dynamic_cast<GA_Delegate::OnAudioStateChange*>(d.get())) a->onAudioStateChange(2);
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
    void setHistory(std::initializer_list<int> ids) {
        std::lock_guard g(lock);
        history.clear();
        for (int id : ids) history.push_back(fnd::Dictionary{{"cCmdID", id}});
    }
    std::vector<Sent> takeSent() {
        std::lock_guard g(lock);
        return std::exchange(sent, {});
    }

    mutable std::mutex lock;
    std::weak_ptr<GA_GenericAudioControllerDelegate> delegate;
    std::vector<Sent> sent;
    fnd::Array history;
    fnd::Dictionary cmdSetDict;
    std::atomic<int> clientCode{0}, outputHz{0}, starts{0}, stops{0}, restarts{0};
    std::atomic<bool> detectDeviceChange{false}, released{false}, microphone{true};
    std::atomic<double> frequency{7350.0}, playTime{0.1};

private:
    fnd::Thread send_, timer_;
};

class RecordingChipSwipeHost : public ChipSwipe0Host {
public:
    void updateControllerState(int state) override {
        std::lock_guard g(lock);
        states.push_back(state);
    }
    void resetEmvDeviceController(bool) override { ++resets; }
    void stopAudioAfterPressedHome_WithoutBackgroundError() override {}
    void stopAudio() override { ++audioStops; }
    // The states set since the last call.
    std::vector<int> takeStates() {
        std::lock_guard g(lock);
        return std::exchange(states, {});
    }
    int lastState() {
        std::lock_guard g(lock);
        return states.empty() ? -1 : states.back();
    }
    std::mutex lock;
    std::vector<int> states;
    std::atomic<int> resets{0}, audioStops{0};
};

// Every report as one line ("error 55 …").
class RecordingChipSwipeDelegate : public ChipSwipe0ControllerDelegate {
public:
    void onChipSwipe0Error(int type, const std::string& m) override { add(fnd::format("error %d %@", {type, m})); }
    void onChipSwipe0BatteryLow(int s) override { add(fnd::format("batteryLow %d", {s})); }
    void onChipSwipe0DeviceHere(bool here) override { add(here ? "deviceHere YES" : "deviceHere NO"); }
    void onChipSwipe0ReturnDeviceInfo(const fnd::Dictionary& d) override {
        std::lock_guard g(lock);
        deviceInfo = d;
        calls.push_back("deviceInfo");
    }
    void onChipSwipe0ReturnKsn(const fnd::Dictionary& d) override {
        std::lock_guard g(lock);
        ksn = d;
        calls.push_back("ksn");
    }
    void onChipSwipe0ReturnCancelCheckCardResult(bool ok) override { add(ok ? "cancelCheckCard YES" : "cancelCheckCard NO"); }
    void onChipSwipe0WaitingForCard() override { add("waitingForCard"); }
    void onChipSwipe0Interrupted() override { add("interrupted"); }
    void onChipSwipe0NoDeviceDetected() override { add("noDevice"); }
    void onChipSwipe0DevicePlugged() override { add("plugged"); }
    void onChipSwipe0DeviceUnplugged() override { add("unplugged"); }

    Calls take() {
        std::lock_guard g(lock);
        return std::exchange(calls, {});
    }
    std::mutex lock;
    Calls calls;
    fnd::Dictionary deviceInfo, ksn;

private:
    void add(std::string line) {
        std::lock_guard g(lock);
        calls.push_back(std::move(line));
    }
};

class ChipSwipeFixture : public ::testing::Test {
protected:
    std::shared_ptr<FakeChipSwipeLink> link = std::make_shared<FakeChipSwipeLink>();
    std::shared_ptr<RecordingChipSwipeHost> host = std::make_shared<RecordingChipSwipeHost>();
    std::shared_ptr<RecordingChipSwipeDelegate> delegate = std::make_shared<RecordingChipSwipeDelegate>();
    std::shared_ptr<ChipSwipe0Controller> engine = ChipSwipe0Controller::create(link);

    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        engine->setHost(host);
        engine->setDelegate(delegate);
        engine->updateControllerDelegateSetting();
        settle();
        link->takeSent();
        delegate->take();
    }
    void TearDown() override {
        engine->ResetTimerAndResetTempData();
        settle();
    }

    void settle() { world().runUntilIdle(); }
    void advance(fnd::Duration d) { world().advance(d); }
    void advanceTo(fnd::TimePoint t) {
        if (t > fnd::Clock::now()) world().advance(t - fnd::Clock::now());
        settle();
    }
    Calls calls() {
        settle();
        return delegate->take();
    }
    // The builder steps for any command name with its id.
    void send(const std::string& name, uint8_t id, fnd::Bytes payload = {0x10}) {
        engine->sendCommandUsingTempData(name, id, std::move(payload));
        settle();
    }
    // Sends the command and lets its delayed send go out; returns when its frame was reported out.
    fnd::TimePoint sendOut(const std::string& name, uint8_t id, fnd::Bytes payload = {0x10}) {
        send(name, id, std::move(payload));
        advance(fnd::fromSeconds(0.12) + fnd::kDeadlineLatency);
        settle();
        EXPECT_EQ(link->sent.size(), 1u);
        return link->sent.empty() ? fnd::TimePoint{} : link->sent.back().at;
    }
    void receive(uint8_t id, const fnd::Bytes& data, uint8_t resendByte = 0) {
        link->receive(id, data, resendByte);
        settle();
    }
    // Receives a frame and lets its acknowledgement and the delayed reports go out.
    void receiveAndWait(uint8_t id, const fnd::Bytes& data, fnd::Duration wait = fnd::fromSeconds(0.3)) {
        receive(id, data);
        advance(wait);
        settle();
    }
};

}  // namespace zenta::testing
