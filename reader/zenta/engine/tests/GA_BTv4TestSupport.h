/*
 * Incoming link callbacks are flattened into short text events, stored under one mutex with the
 * queue label and the time, so a test can compare what happened, where and when. The accessors
 * hand out copies, which lets a test look at the log while callbacks still arrive on other
 * threads. On the other side, the factory builds a peripheral whose write handler answers with a
 * counting byte pattern; the recorder joins the received chunks into one buffer, so the pattern
 * can be checked however it was split.
 */
#pragma once
// Shared pieces of the Bluetooth LE link tests: a delegate that records every link event with the queue it
// came on, and a simulated ZENTA reader on the FFA0 service that echoes what it is sent.
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "reader/zenta/engine/GA_GenericBTv4Controller.h"
#include "sim/ble/SimPeripheral.h"

namespace zenta::testing {

inline constexpr const char* kReaderId = "6F1C2B9E-43A8-4C57-9E0D-3A0B8E5F7C11";

// Every deadline fires this long after it is due; the tests add it to the times they expect.
inline constexpr fnd::Duration kLatency = fnd::kDeadlineLatency;

class GA_BTv4Recorder : public GA_GenericBTv4ControllerDelegate {
public:
    struct Event {
        std::string what;
        std::string queue;
        fnd::TimePoint at;
    };

    void onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& p, const std::vector<int>& r) override {
        note("scanTimeout " + std::to_string(p.size()) + "/" + std::to_string(r.size()));
    }
    void onBTv4DeviceConnected() override { note("connected"); }
    void onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& d) override {
        note(d ? "disconnectedDict name=" + (*d)["name"].stringValue() : "disconnectedDict nil");
    }
    void onBTv4DeviceDisconnected(const std::string& id) override { note("disconnected " + id); }
    // The event is noted before the guard is taken because note() locks the same non-recursive
    // mutex; calling it under the guard would deadlock.
    void onBTv4DataReceived(const fnd::Bytes& data) override {
        note("data " + std::to_string(data.size()));
        std::lock_guard guard(lock_);
        received_.insert(received_.end(), data.begin(), data.end());
    }
    void onBTv4Error(int e) override { note("error " + std::to_string(e)); }
    void onBTv4DeviceListRefreshWithDict(const fnd::Dictionary& d) override {
        note("listDict found=" + std::to_string(d["foundPeripherals"].count()) +
             " connected=" + std::to_string(d["connectedPeripherals"].count()));
    }
    void onBTv4DeviceListRefresh(const dev::BlePeripheralPtr& connected, const std::vector<dev::BlePeripheralPtr>& found,
                                 const std::vector<int>& rssi) override {
        std::string s = std::string("list ") + (connected ? "connected" : "none") + " found=" + std::to_string(found.size());
        for (int r : rssi) s += " " + std::to_string(r);
        note(s);
    }
    void onBTv4ReceivedRSSI(int rssi) override { note("rssi " + std::to_string(rssi)); }
    void onBTv4DidWriteValue() override { note("written"); }
    void onBTv4DidUpdateState(int s) override { note("state " + std::to_string(s)); }

    std::vector<std::string> whats() const {
        std::lock_guard guard(lock_);
        std::vector<std::string> w;
        for (auto& e : events_) w.push_back(e.what);
        return w;
    }
    std::vector<Event> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }
    fnd::Bytes received() const {
        std::lock_guard guard(lock_);
        return received_;
    }
    // Counts events whose text starts with the prefix. "data" matches "data 20" and "data 5", but
    // "disconnected" also matches "disconnectedDict nil", so pass "disconnected " with its space
    // to tell them apart. whats() does the locking, so no lock may be held here.
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (auto& w : whats()) n += w.rfind(prefix, 0) == 0;
        return n;
    }
    void clear() {
        std::lock_guard guard(lock_);
        events_.clear();
        received_.clear();
    }

private:
    // Must run on the callback's own thread, since the queue is looked up from the calling
    // context. Without a current queue the label is "main" on the main thread and "?" elsewhere.
    void note(std::string what) {
        auto* q = fnd::DispatchQueue::current();
        std::lock_guard guard(lock_);
        events_.push_back({std::move(what), q ? q->label() : fnd::isMainThread() ? "main" : "?", fnd::Clock::now()});
    }
    mutable std::mutex lock_;
    std::vector<Event> events_;
    fnd::Bytes received_;
};

// A reader with FFA1 (notify), FFA2 (`ffa2` properties) and FFA3 (write without response) unless left out;
// every write is answered (unless `replySize` is 0) with `replySize` bytes counting up, notified on `replyOn`.
inline std::shared_ptr<sim::SimPeripheral> makeZentaReader(std::string name = "ZazuDad 1234", bool withNotify = true,
                                                           uint8_t ffa2 = dev::kBlePropertyWrite,
                                                           const char* replyOn = "FFA1", size_t replySize = 50,
                                                           std::string id = kReaderId) {
    // The id can be moved away, but the name is copied because the advertisement below still needs
    // it.
    auto p = sim::SimPeripheral::create(std::move(id), name);
    sim::SimService service{"FFA0", {}};
    if (withNotify) service.characteristics.push_back({"FFA1", dev::kBlePropertyNotify, {}});
    service.characteristics.push_back({"FFA2", ffa2, {}});
    service.characteristics.push_back({"FFA3", dev::kBlePropertyWriteWithoutResponse, {}});
    p->addService(service);
    // An empty name is advertised as no local name at all, not as an empty one.
    p->setAdvertisement({.localName = name.empty() ? std::nullopt : std::optional(name), .serviceUuids = {"FFA0"}, .manufacturerData = {}});
    // Copied into a string that the handler captures by value, so the handler does not depend on
    // the caller's pointer staying valid.
    std::string on = replyOn;
    auto answer = [on, replySize](sim::SimPeripheral& self, const fnd::Bytes&, dev::BleWriteType) {
        if (replySize == 0) return;
        fnd::Bytes out(replySize);
        // The pattern wraps at 256: with a replySize of 300, byte 255 is FF and byte 256 is 00
        // again.
        for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(i);
        self.notify(dev::BleUuid(on), out);
    };
    p->onWrite("FFA2", answer);
    p->onWrite("FFA3", answer);
    return p;
}

}  // namespace zenta::testing
