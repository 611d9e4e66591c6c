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
#include "reader/zenta/emvcommon/tests/LegacyCoreTestSupport.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

namespace zenta::testing {

// Every deadline fires this long after it is due; the tests add it to the times they expect.
inline constexpr auto kLatency = fnd::kDeadlineLatency;

inline fnd::Bytes hexBytes(std::string_view text) { return GA_DataConversions::hexStringToBytes(text); }
inline std::string hexText(fnd::ByteView bytes) { return GA_DataConversions::nsDataToHexString(bytes); }

// Records every frame handed to the transport with the output frequency in force (and reports audio
// state 2 for it, as the link engine does), keeps the command history, and answers queries from fields.
class FakeChipSwipeLink : public FakeLegacyLink<ChipSwipe0_LinkEngine> {
public:
    struct Sent {
        uint8_t id;
        bool isResend;
        fnd::Bytes data;
        int hz;
        int format;
        fnd::TimePoint at;
    };

    bool startGA_GenericAudioController() override {
        ++starts;
        return true;
    }
    void forceResetIsStartedAudioPlayerAndRecorder() override { ++restarts; }
    bool isDevicePresent() override { return true; }
    bool isAllowMicrophoneUsage() override { return microphone; }
    double receivedFrequency() const override { return frequency; }
    void setOutputFrequency(int hz) override { outputHz = hz; }
    void GenerateCommand(uint8_t id, bool isResend, fnd::ByteView data, int format) override {
        recordSent([&] {
            history.push_back(fnd::Dictionary{{"cCmdID", int(id)}, {"isReceived", false}});
            sent.push_back({id, isResend, fnd::Bytes(data.begin(), data.end()), outputHz.load(), format,
                            fnd::Clock::now()});
        });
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

    std::vector<Sent> sent;
    std::atomic<int> outputHz{0}, starts{0}, restarts{0};
    std::atomic<bool> microphone{true};
    std::atomic<double> frequency{7350.0};
};

class RecordingChipSwipeHost : public ChipSwipe0Host, public RecordedStates {
public:
    void updateControllerState(int state) override { recordState(state); }
    void resetEmvDeviceController(bool) override { ++resets; }
    void stopAudioAfterPressedHome_WithoutBackgroundError() override {}
    void stopAudio() override { ++audioStops; }
    std::atomic<int> resets{0}, audioStops{0};
};

// Every report as one line ("error 55 …").
class RecordingChipSwipeDelegate : public ChipSwipe0ControllerDelegate, public RecordedCalls {
public:
    void onChipSwipe0Error(int type, const std::string& m) override { add(fnd::format("error %d %@", {type, m})); }
    void onChipSwipe0BatteryLow(int s) override { add(fnd::format("batteryLow %d", {s})); }
    void onChipSwipe0DeviceHere(bool here) override { add(here ? "deviceHere YES" : "deviceHere NO"); }
    void onChipSwipe0ReturnDeviceInfo(const fnd::Dictionary& d) override {
        {
            std::lock_guard g(lock);
            deviceInfo = d;
        }
        add("deviceInfo");
    }
    void onChipSwipe0ReturnKsn(const fnd::Dictionary& d) override {
        {
            std::lock_guard g(lock);
            ksn = d;
        }
        add("ksn");
    }
    void onChipSwipe0ReturnCancelCheckCardResult(bool ok) override { add(ok ? "cancelCheckCard YES" : "cancelCheckCard NO"); }
    void onChipSwipe0WaitingForCard() override { add("waitingForCard"); }
    void onChipSwipe0Interrupted() override { add("interrupted"); }
    void onChipSwipe0NoDeviceDetected() override { add("noDevice"); }
    void onChipSwipe0DevicePlugged() override { add("plugged"); }
    void onChipSwipe0DeviceUnplugged() override { add("unplugged"); }

    fnd::Dictionary deviceInfo, ksn;
};

class ChipSwipeFixture
    : public LegacyCoreFixture<ChipSwipe0Controller, FakeChipSwipeLink, RecordingChipSwipeHost, RecordingChipSwipeDelegate> {
protected:
    void handOver() override { engine->updateControllerDelegateSetting(); }
    void TearDown() override {
        engine->ResetTimerAndResetTempData();
        settle();
    }

    void advanceTo(fnd::TimePoint t) {
        if (t > fnd::Clock::now()) world().advance(t - fnd::Clock::now());
        settle();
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
    // Receives a frame and lets its acknowledgement and the delayed reports go out.
    void receiveAndWait(uint8_t id, const fnd::Bytes& data, fnd::Duration wait = fnd::fromSeconds(0.3)) {
        receive(id, data);
        advance(wait);
        settle();
    }
};

}  // namespace zenta::testing
