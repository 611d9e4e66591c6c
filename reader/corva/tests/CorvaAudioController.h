#pragma once
// The Corva audio controller against the simulated reader on the simulated jack, in virtual time: a
// listener that records every callback with its thread, and a fixture that plugs the reader through a
// seeded channel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Format.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/corva/PadSwiperStateChangedListener.h"
#include "reader/corva/tests/CorvaRecordingOwner.h"
#include "reader/corva/tests/CorvaTwin.h"
#include "reader/corva/vcom.h"
#include "sim/audio/Jack.h"
#include "sim/readers/corva/SimCorvaAudioReader.h"

namespace corva::testing {

class RecordingListener : public PadSwiperStateChangedListener {
public:
    // Runs inside onDecodeCompleted, on the main thread.
    std::function<void()> duringDecode;

    void onDevicePlugged() override { note("onDevicePlugged"); }
    void onDeviceUnPlugged() override { note("onDeviceUnPlugged"); }
    void onDeviceReady() override { note("onDeviceReady"); }
    void onWaitingForCardSwipe() override { note("onWaitingForCardSwipe"); }
    void onWaitingForCardSwipeForDeZero() override { note("onWaitingForCardSwipeForDeZero"); }
    void secondReturnDataFromDeZero() override { note("secondReturnDataFromDeZero"); }
    void onError(int code, const std::string& message) override { note(fnd::format("onError %d %s", code, message)); }
    void onTimeout() override { note("onTimeout"); }
    void onGetKsnCompleted(const std::string& ksn) override { note("onGetKsnCompleted " + ksn); }
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& v) override {
        note("onGetKsnAndVersionCompleted " + v.at(0) + " " + v.at(1));
    }
    void onDecodeCompleted(const CorvaDecodeResult& result) override {
        if (duringDecode) duringDecode();
        note("onDecodeCompleted " + result.cardNumber + " " + result.expiryDate);
    }
    void EmvOperationWaitiing() override { note("EmvOperationWaitiing"); }
    void onDeviceKind(int kind) override { note(fnd::format("onDeviceKind %d", kind)); }
    void dataArrive(const CorvaReplyRecord* record, int status) override {
        note(fnd::format("dataArrive %s %d", record ? describe(*record) : std::string("none"), status));
    }

    // "<event> @<thread>", the main thread named "main".
    void note(const std::string& event) { log_.note(event); }
    std::vector<std::string> events() const { return log_.events(); }
    // Events after the plug events, which every test starts with.
    std::vector<std::string> replies() const {
        std::vector<std::string> out;
        for (const auto& e : events())
            if (!e.starts_with("onDevicePlugged") && !e.starts_with("onDeviceUnPlugged") && !e.starts_with("onDeviceReady"))
                out.push_back(e);
        return out;
    }
    bool saw(const std::string& prefix) const {
        for (const auto& e : events())
            if (e.starts_with(prefix)) return true;
        return false;
    }
    void clear() { log_.clear(); }

private:
    CorvaRecordingOwner log_;  // its event log only
};

class CorvaAudioController : public ::testing::Test {
public:
    void SetUp() override {
        if (!fnd::testing::world().deterministic()) {
            GTEST_SKIP() << "needs virtual time";
        }
        controller->setEventListener(listener);
    }
    void TearDown() override {
        // Queue callbacks and the reader's hear and speak allocate nothing.
        if (fnd::allocationCountingAvailable()) {
            EXPECT_EQ(fnd::realtimeAllocationCount(), allocationsBefore);
        }
    }

    // Plugs the reader and opens the controller, which then knows the headset.
    void plugAndOpen(const sim::ChannelConfig& channel = {.gain = 0.6, .noiseSigma = 200, .seed = 11},
                     bool microphone = true) {
        jack->plug(reader, channel, microphone);
        fnd::testing::world().runUntilIdle();
        controller->open();
        listener->clear();
    }
    // Runs the world until an event starting with `prefix` (true), or for at most `limit`.
    bool waitFor(const std::string& prefix, fnd::Duration limit = std::chrono::seconds(10)) {
        return fnd::testing::world().runUntil([&] { return listener->saw(prefix); }, limit);
    }

    uint64_t allocationsBefore = fnd::realtimeAllocationCount();
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<sim::SimCorvaAudioReader> reader = sim::SimCorvaAudioReader::create();
    std::shared_ptr<vcom> controller = vcom::getInstance();
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

}  // namespace corva::testing
