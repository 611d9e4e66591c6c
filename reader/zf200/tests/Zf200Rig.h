/*
 * Drives the controller against a simulated reader and keeps what it reports. SetUp puts the
 * reader on the radio before it creates the controller with Reports as its listener. A test then
 * links up with connect() and makes blocking calls through run(), or through start() when it has
 * to act while the call is still pending. Such a call goes on while the test thread lets the world
 * run, and its result comes back through one shared slot.
 */
#pragma once
// The simulated radio with a simulated zf200 on it, the controller with a recording listener, and blocking
// controller calls run on an adapter thread while the test lets virtual time pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zf200/MposMain.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zf200/SimZf200.h"

namespace zf200::testing {

using namespace std::chrono_literals;

// Every report, in order, from whatever thread it comes.
struct Reports : MposMainListener {
    mutable std::mutex m;
    std::vector<std::string> events;
    std::vector<dev::BlePeripheralPtr> found;
    std::string trackData, bankNo, cardNo;

    void note(std::string e) {
        std::lock_guard lock(m);
        events.push_back(std::move(e));
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(m);
        return events;
    }
    bool saw(const std::string& e) const {
        auto v = all();
        return std::find(v.begin(), v.end(), e) != v.end();
    }
    size_t count(const std::string& e) const {
        auto v = all();
        return size_t(std::count(v.begin(), v.end(), e));
    }
    // Empties the event list alone: found and the card fields keep their values, so a later check
    // can still meet data from an earlier step.
    void clear() {
        std::lock_guard lock(m);
        events.clear();
    }
    // The inner scope gives the lock back before note() takes it; the mutex is not recursive, so
    // holding it across that call would deadlock. Storing the peripheral first means a test that
    // sees the event also finds the entry.
    void onFindDevice(const dev::BlePeripheralPtr& p) override {
        {
            std::lock_guard lock(m);
            found.push_back(p);
        }
        note("find " + p->name());
    }
    void onFinishFindDevice() override { note("finishFind"); }
    void onDeviceConnected() override { note("connected"); }
    void onDeviceDisConnected() override { note("disconnected"); }
    void onQmenvError(int code, const std::string& msg) override { note("error " + std::to_string(code) + " " + msg); }
    void onGetTrackData(const std::string& data, const std::string& no) override {
        {
            std::lock_guard lock(m);
            trackData = data;
            bankNo = no;
        }
        note("trackData");
    }
    void onBackCardNo(const std::string& no) override {
        {
            std::lock_guard lock(m);
            cardNo = no;
        }
        note("cardNo " + no);
    }
    void onTransStatusChange(int s) override { note("status " + std::to_string(s)); }
    void onInitDeviceComplate(bool ok) override { note(ok ? "initComplete YES" : "initComplete NO"); }
    void onBackCancelFLot() override { note("cancel"); }
};

class Zf200Rig : public ::testing::Test {
protected:
    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        radio->add(zf->peripheral());
        main = MposMain::getMposMain(reports);
        world().runUntilIdle();
    }
    fnd::World& world() { return *fnd::World::current(); }

    // Waits for two find reports, connects to the first peripheral found, then wipes the events
    // and the reader's requests so a test counts from a clean start. A failed ASSERT here returns
    // from this helper but does not stop the calling test.
    void connect() {
        main->startScanDevice();
        ASSERT_TRUE(world().runUntil([&] { return reports->found.size() >= 2; }, 2s));
        main->stopScanDevice();
        main->conectionDevice(reports->found.front());
        ASSERT_TRUE(world().runUntil([&] { return reports->saw("connected"); }, 5s));
        ASSERT_EQ(main->deviceStatus(), 1);
        reports->clear();
        zf->reader().clearRequests();
    }

    // Starts a blocking call on the adapter thread; the test then lets time pass.
    void start(std::function<int()> call) {
        // Reset first, or done() would answer for the previous call. With one slot, a call has to
        // end before the next one starts.
        result_.reset();
        fnd::Thread::start("adapter", [this, call = std::move(call)] { result_ = call(); });
        world().runUntilIdle();
    }
    bool done() const { return result_.has_value(); }
    int run(std::function<int()> call, fnd::Duration limit = 120s) {
        start(std::move(call));
        EXPECT_TRUE(world().runUntil([this] { return done(); }, limit)) << "the call did not end";
        // The expectation above is not fatal, so a call that overran its limit still returns here,
        // with -99999 in place of a result.
        return result_.value_or(-99999);
    }
    // An event already in the list satisfies this too; call reports->clear() first when a fresh
    // one is meant.
    bool waitFor(const std::string& event, fnd::Duration limit = 120s) {
        return world().runUntil([&] { return reports->saw(event); }, limit);
    }
    // Requests of (type, id) the reader took.
    std::vector<sim::ArqRequest> requests(uint8_t type, uint8_t id) const {
        std::vector<sim::ArqRequest> out;
        for (const auto& r : zf->reader().requests())
            if (r.type == type && r.id == id) out.push_back(r);
        return out;
    }

    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<sim::SimZf200> zf = sim::SimZf200::create();
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::shared_ptr<MposMain> main;

private:
    std::optional<int> result_;
};

}  // namespace zf200::testing
