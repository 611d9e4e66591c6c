#pragma once
// What the tests of the two legacy reader cores share: the part of a recording link engine both link
// interfaces have, a host's record of controller states, a delegate's record of report lines, and a
// virtual-time fixture that binds a core to them. Each family's test support derives from these and adds
// its transports, its host calls and its report lines.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"

namespace zenta::testing {

using ::fnd::testing::world;
using Calls = std::vector<std::string>;

// Keeps the command history, the two worker threads and the settings the core hands over, and answers the
// queries both link interfaces share from fields. A family's fake adds its transports and calls recordSent()
// for each frame handed to one.
template <class LinkInterface>
class FakeLegacyLink : public LinkInterface {
public:
    FakeLegacyLink()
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
    void stopGA_GenericAudioController() override { ++stops; }
    void clearCommandHistory() override {
        std::lock_guard g(lock);
        history.clear();
    }
    fnd::Array commandHistory() const override {
        std::lock_guard g(lock);
        return history;
    }
    fnd::Thread sendAndDecodeThread() const override { return send_; }
    fnd::Thread timerThread() const override { return timer_; }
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

    mutable std::mutex lock;
    std::weak_ptr<GA_GenericAudioControllerDelegate> delegate;
    fnd::Array history;
    fnd::Dictionary cmdSetDict;
    std::atomic<int> clientCode{0}, stops{0};
    std::atomic<bool> detectDeviceChange{false}, released{false};
    std::atomic<double> playTime{0.1};

protected:
    // Records the frame under the lock (`record` runs there), then reports audio state 2 for it, as the link
    // engine does once a frame is out.
    template <class Record>
    void recordSent(Record record) {
        std::shared_ptr<GA_GenericAudioControllerDelegate> d;
        {
            std::lock_guard g(lock);
            record();
            d = delegate.lock();
        }
        if (auto* a = dynamic_cast<GA_Delegate::OnAudioStateChange*>(d.get())) a->onAudioStateChange(2);
    }

private:
    fnd::Thread send_, timer_;
};

// The controller states a host was given.
class RecordedStates {
public:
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

protected:
    void recordState(int state) {
        std::lock_guard g(lock);
        states.push_back(state);
    }
};

// A delegate's reports as lines, with the time and thread each arrived on.
class RecordedCalls {
public:
    Calls take() {
        std::lock_guard g(lock);
        times.clear();
        threads.clear();
        return std::exchange(calls, {});
    }
    std::mutex lock;
    Calls calls;
    std::vector<fnd::TimePoint> times;
    std::vector<std::string> threads;

protected:
    void add(std::string line) {
        std::lock_guard g(lock);
        calls.push_back(std::move(line));
        times.push_back(fnd::Clock::now());
        threads.push_back(fnd::Thread::current().name());
    }
};

// A core over a fake link with a recording host and delegate, in virtual time. SetUp binds them and hands
// the core over to the link as the EMV device core does (handOver), then clears what that sent and reported.
template <class Core, class Link, class Host, class Delegate>
class LegacyCoreFixture : public ::testing::Test {
protected:
    std::shared_ptr<Link> link = std::make_shared<Link>();
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<Core> engine = Core::create(link);

    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        engine->setHost(host);
        engine->setDelegate(delegate);
        handOver();
        settle();
        link->takeSent();
        delegate->take();
    }
    virtual void handOver() = 0;

    void settle() { world().runUntilIdle(); }
    void advance(fnd::Duration d) { world().advance(d); }
    Calls calls() {
        settle();
        return delegate->take();
    }
    void receive(uint8_t id, const fnd::Bytes& data, uint8_t resendByte = 0) {
        link->receive(id, data, resendByte);
        settle();
    }
};

}  // namespace zenta::testing
