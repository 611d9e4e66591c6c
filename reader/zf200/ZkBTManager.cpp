/*
 * Runs one Bluetooth LE link to a reader as a state machine driven by callbacks. A found
 * peripheral goes to the delegate, the caller passes it to startConnectPeripheral, and connection,
 * service discovery and characteristic discovery then move btConnectState_ from 0 through 1 to 2,
 * after which bytes can flow both ways. Shared fields are touched in short locked blocks, and the
 * radio and the delegate are called after the lock is released: m_ is not recursive and delegate()
 * takes it too, so notifying under it would deadlock. A dropped link or a switched-off radio ends
 * in linkDown, which decides what follows.
 */
#include "reader/zf200/ZkBTManager.h"

#include <algorithm>
#include <chrono>

#include "platform/foundation/AlertSeam.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"

namespace zf200 {

namespace {
constexpr const char* kTag = "ZkBTManager";
}

std::shared_ptr<ZkBTManager> ZkBTManager::sharedBTManager() { return fnd::Shared<ZkBTManager>::instance(); }

bool ZkBTManager::BTIsEnable() {
    return sharedBTManager()->central_->state() == dev::BleManagerState::PoweredOn;
}

bool ZkBTManager::BTIsPoweredOff() {
    return sharedBTManager()->central_->state() == dev::BleManagerState::PoweredOff;
}

// The central gets a weak reference to this object, while this object owns the central through
// central_.
void ZkBTManager::init() { central_ = dev::BleCentral::create(weakSelf<ZkBTManager>()); }

std::shared_ptr<ZkBTManagerDelegate> ZkBTManager::delegate() const {
    std::lock_guard lock(m_);
    return btDelegate_.lock();
}

// The promoted pointer d keeps the delegate alive for the length of the event, and an expired or
// unset delegate makes the event a no-op. Call it without m_ held, since delegate() locks it.
void ZkBTManager::notifyDelegate(const std::function<void(ZkBTManagerDelegate&)>& event) const {
    if (auto d = delegate()) event(*d);
}

void ZkBTManager::setBtDelegate(std::weak_ptr<ZkBTManagerDelegate> delegate) {
    std::lock_guard lock(m_);
    btDelegate_ = std::move(delegate);
}

void ZkBTManager::setFilterPrefixsNames(std::optional<std::vector<std::string>> prefixes) {
    std::lock_guard lock(m_);
    filterPrefixsNames_ = std::move(prefixes);
}

unsigned ZkBTManager::btConnectState() const {
    std::lock_guard lock(m_);
    return btConnectState_;
}

bool ZkBTManager::isScaning() const {
    std::lock_guard lock(m_);
    return isScaning_;
}

dev::BlePeripheralPtr ZkBTManager::connectedPeripheral() const {
    std::lock_guard lock(m_);
    return connectedPeripheral_;
}

dev::BleCharacteristicPtr ZkBTManager::characteristic_Write() const {
    std::lock_guard lock(m_);
    return characteristic_Write_;
}

// Scanning.

void ZkBTManager::startScan(double interval) {
    if (!BTIsEnable()) {
        fnd::showAlert({.title = "请开启蓝牙功能后重试！", .message = {}, .buttons = {"确定"}, .onButton = {}});
        return;
    }
    uint64_t generation;
    {
        std::lock_guard lock(m_);
        if (isScaning_) return;
        isScaning_ = true;
        // The number ties the timer below to this scan. If this scan is 1, stopping it makes the
        // counter 2 and the next scan 3, so the first timer finds 3 instead of 1 and leaves the
        // new scan running.
        generation = ++scanGeneration_;
    }
    central_->scanForPeripherals({}, true);
    notifyDelegate([](ZkBTManagerDelegate& d) { d.zkBTManagerStartScan(); });
    // The bound is strict: an interval of 5.0 runs until someone calls stopScan, while 10 stops
    // after ten seconds.
    if (interval > 5.0) {
        const auto delay = std::chrono::duration_cast<fnd::Duration>(std::chrono::duration<double>(interval));
        fnd::DispatchQueue::main().after(delay, [weak = weakSelf<ZkBTManager>(), generation] {
            auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->m_);
                if (self->scanGeneration_ != generation) return;  // a later scan is not this one's to stop
            }
            self->stopScan();
        });
    }
}

void ZkBTManager::stopScan() {
    {
        std::lock_guard lock(m_);
        // Makes a second stop harmless: the radio is not called and the delegate is not told
        // again. The timer and the set-up code can therefore call this without asking whether a
        // scan runs.
        if (!isScaning_) return;
        isScaning_ = false;
        // Outdates the timer of the scan being stopped, so it cannot end a scan started later.
        ++scanGeneration_;
    }
    central_->stopScan();
    notifyDelegate([](ZkBTManagerDelegate& d) { d.zkBTManagerStopScan(); });
}

void ZkBTManager::centralDidDiscover(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral,
                                     const dev::BleAdvertisement& adv, int) {
    std::optional<std::vector<std::string>> filter;
    {
        std::lock_guard lock(m_);
        // Works on a copy, so the matching and the delegate's handler run without the lock.
        filter = filterPrefixsNames_;
    }
    // No filter lets each peripheral through, nameless ones included. A filter that is set but
    // holds an empty list matches nothing, and with a filter set a peripheral without a name is
    // dropped. The advertised name takes precedence over the peripheral's own.
    if (filter) {
        const std::string name = adv.localName.value_or(peripheral->name());
        if (name.empty()) return;
        const bool match = std::any_of(filter->begin(), filter->end(),
                                       [&](const std::string& prefix) { return name.starts_with(prefix); });
        if (!match) return;
    }
    notifyDelegate([&](ZkBTManagerDelegate& d) { d.zkBTManagerFindPeripheral(peripheral); });
}

// Connecting.

void ZkBTManager::connectTo(const dev::BlePeripheralPtr& peripheral) { central_->connect(peripheral); }

// Chooses the step under the lock and carries it out afterwards. A null peripheral gives Busy
// while a set-up is under way and otherwise Nothing.
void ZkBTManager::startConnectPeripheral(const dev::BlePeripheralPtr& peripheral) {
    enum class Step { Busy, Ready, Connect, Switch, Nothing } step = Step::Nothing;
    dev::BlePeripheralPtr old;
    {
        std::lock_guard lock(m_);
        // A request from the caller starts a new count of set-up drops. The reconnects made by
        // linkDown go through connectTo instead, which leaves the count alone; coming through here
        // they would reset it and could repeat without end.
        setupDrops_ = 0;
        // State 1 means a set-up is still running, so even a request for the same peripheral is
        // answered with busy.
        if (connectedPeripheral_ && btConnectState_ == 1) {
            step = Step::Busy;
        } else if (peripheral && peripheral == connectedPeripheral_) {
            // The reader already held is announced again if its link is up, without a new set-up;
            // if the link is down it is connected afresh.
            step = peripheral->state() == dev::BlePeripheralState::Connected ? Step::Ready : Step::Connect;
        } else if (peripheral && btConnectState_ == 0) {
            step = Step::Connect;
        } else if (peripheral && !isSwitchPeripheral_ && connectedPeripheral_) {
            step = Step::Switch;
            // The old link has to come down before the new one is opened. The flag tells linkDown
            // that the coming disconnection belongs to a switch, and the stored function then
            // connects the new reader. While the flag is set, a request for yet another reader
            // falls through to Nothing.
            isSwitchPeripheral_ = true;
            disconnect_ = [central = std::weak_ptr<dev::BleCentral>(central_), peripheral] {
                if (auto c = central.lock()) c->connect(peripheral);
            };
        }
    }
    switch (step) {
    case Step::Busy:
        notifyDelegate([](ZkBTManagerDelegate& d) { d.zkBTManagerBTIsBusy(); });
        break;
    case Step::Ready:
        notifyDelegate([&](ZkBTManagerDelegate& d) { d.zkBTManagerDidConnectPeripheral(peripheral); });
        break;
    case Step::Connect:
        connectTo(peripheral);
        break;
    case Step::Switch:
        disconnectPeripheral();
        break;
    case Step::Nothing:
        break;
    }
}

// Only asks for the disconnection. The state fields change later, when centralDidDisconnect
// reaches linkDown.
void ZkBTManager::disconnectPeripheral() {
    auto p = connectedPeripheral();
    if (p && p->state() == dev::BlePeripheralState::Connected) central_->cancelPeripheralConnection(p);
}

bool ZkBTManager::isCurrentPeripheralConnected() const {
    auto p = connectedPeripheral();
    return p && p->state() == dev::BlePeripheralState::Connected;
}

void ZkBTManager::centralDidConnect(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral) {
    {
        std::lock_guard lock(m_);
        btConnectState_ = 1;
        connectedPeripheral_ = peripheral;
        // After a switch this still holds the previous reader's characteristic. Clearing it makes
        // sendToDevice drop data until the new one has been discovered.
        characteristic_Write_.reset();
    }
    // The delegate is set before discovery starts, so that the discovery results have somewhere to
    // arrive.
    peripheral->setDelegate(weakSelf<ZkBTManager>());
    peripheral->discoverServices({kService});
}

void ZkBTManager::peripheralDidDiscoverServices(const dev::BlePeripheralPtr& peripheral,
                                                const std::optional<dev::BleError>& error) {
    if (peripheral != connectedPeripheral() || error) {
        cleanup();
        return;
    }
    for (const auto& service : peripheral->services())
        if (service->uuid() == dev::BleUuid(kService))
            peripheral->discoverCharacteristics({kWriteCharacteristic, kNotifyCharacteristic}, service);
}

void ZkBTManager::peripheralDidDiscoverCharacteristics(const dev::BlePeripheralPtr& peripheral,
                                                       const dev::BleServicePtr& service,
                                                       const std::optional<dev::BleError>& error) {
    if (peripheral != connectedPeripheral() || error) {
        cleanup();
        return;
    }
    for (const auto& characteristic : service->characteristics()) {
        // Notifications are requested for each characteristic reported, but only the write
        // characteristic below makes the link ready.
        peripheral->setNotifyValue(true, characteristic);
        if (!(characteristic->uuid() == dev::BleUuid(kWriteCharacteristic))) continue;
        bool ready = false;
        {
            std::lock_guard lock(m_);
            characteristic_Write_ = characteristic;
            // Announces the link once per set-up: if the characteristics are reported again while
            // the state is 2, the write characteristic is refreshed without a second connected
            // event.
            if (btConnectState_ != 2) {
                btConnectState_ = 2;
                setupDrops_ = 0;
                ready = true;
            }
        }
        if (ready) {
            stopScan();
            notifyDelegate([&](ZkBTManagerDelegate& d) { d.zkBTManagerDidConnectPeripheral(peripheral); });
        }
    }
}

void ZkBTManager::centralDidFailToConnect(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral,
                                          const std::optional<dev::BleError>&) {
    cleanup();
    {
        std::lock_guard lock(m_);
        // After a failed switch the state would otherwise still read 2 from the old reader. At 0,
        // startConnectPeripheral can take its Connect branch for another peripheral.
        btConnectState_ = 0;
    }
    notifyDelegate([&](ZkBTManagerDelegate& d) { d.zkBTManagerDidConnectFaieldPeripheral(peripheral); });
}

void ZkBTManager::centralDidDisconnect(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral,
                                       const std::optional<dev::BleError>&) {
    linkDown(peripheral);
}

void ZkBTManager::centralDidUpdateState(dev::BleCentral& central) {
    // With a null peripheral, linkDown reports the loss of a ready link, and in a set-up it clears
    // the fields without trying to reconnect.
    if (central.state() == dev::BleManagerState::PoweredOff) linkDown(nullptr);
}

// A ready link that goes down is reported (or, during a switch, makes way for the new reader); a link that
// drops during its set-up is connected again, a bounded number of times, and then reported as failed.
void ZkBTManager::linkDown(const dev::BlePeripheralPtr& peripheral) {
    enum class Next { Switch, Report, Reconnect, Fail } next;
    std::function<void()> action;
    {
        std::lock_guard lock(m_);
        // In a switch the state and the old peripheral are left as they are until
        // centralDidConnect replaces them, so btConnectState() still reads 2 in between. The old
        // reader's disconnection is not reported to the delegate.
        if (btConnectState_ == 2 && isSwitchPeripheral_) {
            isSwitchPeripheral_ = false;
            action = std::move(disconnect_);
            disconnect_ = nullptr;
            next = Next::Switch;
        } else {
            // Has to be worked out before the next line resets the state it depends on.
            next = btConnectState_ == 2 ? Next::Report : Next::Reconnect;
            btConnectState_ = 0;
            connectedPeripheral_.reset();
            characteristic_Write_.reset();
            // With kSetupReconnects at 3, drops one to three reconnect and the fourth, 4 > 3,
            // fails and clears the count. A null peripheral is tested first and so is not counted.
            if (next == Next::Reconnect && peripheral && ++setupDrops_ > kSetupReconnects) {
                setupDrops_ = 0;
                next = Next::Fail;
            }
        }
    }
    switch (next) {
    case Next::Switch:
        if (action) action();
        break;
    case Next::Report:
        notifyDelegate([&](ZkBTManagerDelegate& d) { d.zkBTManagerDidDisconnectPeripheral(peripheral); });
        break;
    case Next::Reconnect:
        if (peripheral) connectTo(peripheral);
        break;
    case Next::Fail:
        fnd::Log::warning(kTag, "the reader's link kept dropping during its set-up");
        notifyDelegate([&](ZkBTManagerDelegate& d) { d.zkBTManagerDidConnectFaieldPeripheral(peripheral); });
        break;
    }
}

void ZkBTManager::cleanup() {
    auto p = connectedPeripheral();
    if (!p || p->state() != dev::BlePeripheralState::Connected) return;
    for (const auto& service : p->services()) {
        for (const auto& characteristic : service->characteristics()) {
            if (characteristic->uuid() == dev::BleUuid(kService) && characteristic->isNotifying()) {
                p->setNotifyValue(false, characteristic);
                return;
            }
        }
    }
    disconnectPeripheral();
}

// Sending and receiving.

void ZkBTManager::sendToDevice(const std::optional<fnd::Bytes>& data) {
    dev::BlePeripheralPtr p;
    dev::BleCharacteristicPtr w;
    {
        std::lock_guard lock(m_);
        p = connectedPeripheral_;
        w = characteristic_Write_;
    }
    if (!p || p->state() != dev::BlePeripheralState::Connected || !w || !data) return;
    size_t at = 0;
    // The comparison is strict, so the final write below carries the last 1 to 45 bytes: 100 bytes
    // go out as 45, 45 and 10, and 90 as 45 and 45. Data that is present but empty results in one
    // empty write.
    while (data->size() - at > kWritePiece) {
        p->writeValue(fnd::Bytes(data->begin() + long(at), data->begin() + long(at + kWritePiece)), w,
                      dev::BleWriteType::WithoutResponse);
        at += kWritePiece;
    }
    p->writeValue(fnd::Bytes(data->begin() + long(at), data->end()), w, dev::BleWriteType::WithoutResponse);
}

void ZkBTManager::peripheralDidUpdateValue(const dev::BlePeripheralPtr& peripheral,
                                           const dev::BleCharacteristicPtr& characteristic,
                                           const std::optional<dev::BleError>& error) {
    // Drops late values from a reader that is no longer the current one. What passes is forwarded
    // notification by notification; nothing is joined into messages here.
    if (error || peripheral != connectedPeripheral()) return;
    const fnd::Bytes value = characteristic->value();
    notifyDelegate([&](ZkBTManagerDelegate& d) { d.zkBTManagerReceiveData(value); });
}

}  // namespace zf200
