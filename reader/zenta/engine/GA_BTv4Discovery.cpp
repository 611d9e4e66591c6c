/*
 * Scans for peripherals, keeps those found with their signal strength, connects to them and wraps
 * a connected one in a peripheral service. Requests go to the central; its answers come back
 * through the centralDid methods, which update the shared lists and then tell the delegates.
 * init() has to run first, since it creates the central. The lists, the delegates and the
 * peripheral being tried are guarded by lock_, which is released before a delegate is called,
 * while scanGate_ covers the choice between scanning now and waiting for power-on. Client codes
 * select variants of the behaviour, chiefly 2, 7 and 13 against the rest.
 */
#include "reader/zenta/engine/GA_BTv4Discovery.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/VersionText.h"
#include "reader/zenta/engine/GA_DeviceNameFilter.h"
#include "reader/zenta/engine/GA_TimerSlot.h"

namespace zenta {
std::shared_ptr<GA_BTv4Discovery> GA_BTv4Discovery::sharedInstance() { return fnd::Shared<GA_BTv4Discovery>::instance(); }

GA_BTv4Discovery::GA_BTv4Discovery() = default;

// The timer callbacks hold weak pointers, so a tick that comes after this finds no object and does
// nothing.
GA_BTv4Discovery::~GA_BTv4Discovery() {
    if (timer_ConnectPeripheralTimeout_) timer_ConnectPeripheralTimeout_->invalidate();
    if (timer_TriggerDeviceListRefreshWhenRssiUpdated_) timer_TriggerDeviceListRefreshWhenRssiUpdated_->invalidate();
}

// Kept apart from the constructor because the central needs a weak pointer to this object, which
// exists only once a shared pointer owns it.
void GA_BTv4Discovery::init() {
    queue_ = fnd::DispatchQueue::serial(kQueueLabel);
    centralManager_ = dev::BleCentral::create(weakSelf<GA_BTv4Discovery>(), queue_);
}

// --- Settings ---

void GA_BTv4Discovery::setDiscoveryDelegate(std::weak_ptr<GA_BTv4DiscoveryDelegate> delegate) {
    std::lock_guard guard(lock_);
    discoveryDelegate_ = std::move(delegate);
}

void GA_BTv4Discovery::setPeripheralDelegate(std::weak_ptr<PeripheralDelegate> delegate) {
    std::lock_guard guard(lock_);
    peripheralDelegate_ = std::move(delegate);
}

std::shared_ptr<GA_BTv4DiscoveryDelegate> GA_BTv4Discovery::discoveryDelegate() const {
    std::lock_guard guard(lock_);
    // The strong pointer returned keeps the delegate alive for the length of the caller's use; it
    // is null once the delegate is gone, so callers test it.
    return discoveryDelegate_.lock();
}

std::shared_ptr<PeripheralDelegate> GA_BTv4Discovery::peripheralDelegate() const {
    std::lock_guard guard(lock_);
    return peripheralDelegate_.lock();
}

void GA_BTv4Discovery::setTargetDeviceNameArray(std::vector<std::string> names) {
    std::lock_guard guard(lock_);
    targetDeviceNameArray_ = std::move(names);
}

bool GA_BTv4Discovery::codeIs2713() const {
    const int code = objClientCode_.load();
    return code == 2 || code == 7 || code == 13;
}

// --- Scan and found list ---

void GA_BTv4Discovery::startScanningForUUIDString(const std::string&) {
    dev::BlePeripheralPtr trying;
    {
        std::lock_guard guard(lock_);
        trying = peripheralTryingToConnect_;
    }
    disconnectPeripheral(trying);
    // Has to come before the gate below: stopScanning clears scanPendingPowerOn_ and would wipe
    // out a request stored there. It also stops the refresh timer, which is therefore started
    // after it.
    stopScanning();
    startTimer_TriggerDeviceListRefreshWhenRssiUpdated();
    // A radio still powering up (no state delivered yet, or resetting) takes no scan: it starts once on. So
    // does one whose power-on this discovery has not yet heard: the central's own state runs ahead of what
    // has been heard, and the power-on's clean-up, still to come, would end a scan started now.
    {
        std::lock_guard gate(scanGate_);
        const int state = centralState();
        // Example: the last heard state is 4 and the central already reports 5. The scan is put
        // off; centralDidUpdateState then stores 5 in heardState_, takes the pending flag and
        // starts the scan.
        if (heardState_ == 0 || heardState_ == 1 || state == 0 || state == 1 || (state == 5 && heardState_ != 5)) {
            scanPendingPowerOn_.store(true);
            return;
        }
    }
    startCentralScan();
}

void GA_BTv4Discovery::startCentralScan() {
    const bool code12 = objClientCode_.load() == 12;
    // Code 12 scans for the broadcast service, other codes for the main one. The second argument
    // is true for codes 2, 7 and 13, the ones for which centralDidDiscover uses repeated sightings
    // to follow the signal strength.
    centralManager_->scanForPeripherals({GA_BTv4UUID(code12 ? kGA_ServiceUUID_PhareSettingBroadcast : kGA_ServiceUUID_ZazuDad)},
                                        codeIs2713());
}

// Ends the scan and the aging of devices but keeps the found lists, so a caller can still pick a
// device from them; clearFoundPeripherals empties them.
void GA_BTv4Discovery::stopScanning() {
    scanPendingPowerOn_.store(false);
    dev::BlePeripheralPtr trying;
    {
        std::lock_guard guard(lock_);
        scannedDeviceRssiLastUpdatedTime_.clear();
        trying = peripheralTryingToConnect_;
    }
    stopTimer_TriggerDeviceListRefreshWhenRssiUpdated();
    const int code = objClientCode_.load();
    const int state = centralState();
    // With the radio on (5) a connection attempt goes on, so stopping the scan after
    // connectPeripheral does not cancel it. Codes 11 and 12 leave the attempt alone in other
    // states as well.
    if (code != 11 && code != 12 && state != 5) disconnectPeripheral(trying);
    if (state != 0 && state != 4) centralManager_->stopScan();
}

void GA_BTv4Discovery::clearFoundPeripherals() {
    std::lock_guard guard(lock_);
    foundPeripherals_.clear();
    foundRSSIs_.clear();
}

void GA_BTv4Discovery::clearDevices() {
    std::vector<std::shared_ptr<GA_BTv4PeripheralService>> services;
    {
        std::lock_guard guard(lock_);
        foundPeripherals_.clear();
        foundRSSIs_.clear();
        // The services are moved out under the lock and reset after it is released, so reset()
        // does not run with lock_ held.
        services.swap(connectedServices_);
    }
    for (auto& s : services) s->reset();
}

std::vector<dev::BlePeripheralPtr> GA_BTv4Discovery::foundPeripherals() const {
    std::lock_guard guard(lock_);
    return foundPeripherals_;
}

std::vector<int> GA_BTv4Discovery::foundRSSIs() const {
    std::lock_guard guard(lock_);
    return foundRSSIs_;
}

// Copies both lists under one lock, so that index i means the same device in each. Separate calls
// to foundPeripherals and foundRSSIs could fall on either side of a change and no longer match.
std::pair<std::vector<dev::BlePeripheralPtr>, std::vector<int>> GA_BTv4Discovery::foundDevices() const {
    std::lock_guard guard(lock_);
    return {foundPeripherals_, foundRSSIs_};
}

void GA_BTv4Discovery::sendListRefreshEvents() {
    if (auto d = discoveryDelegate()) {
        d->onPeripheralDiscoveryDidRefresh();
        d->onPeripheralDiscoveryDidRefreshWithRssiUpdated();
    }
}

bool GA_BTv4Discovery::nameMatches(const std::optional<std::string>& name) const {
    std::lock_guard guard(lock_);
    return GA_isDeviceNameAccepted(name, targetDeviceNameArray_);
}

// --- Refresh timer and aging ---

void GA_BTv4Discovery::startTimer_TriggerDeviceListRefreshWhenRssiUpdated() {
    std::weak_ptr<GA_BTv4Discovery> weak = weakSelf<GA_BTv4Discovery>();
    auto timer = fnd::Timer::schedule(fnd::RunLoop::main(), fnd::fromSeconds(rssiRefreshInterval_.load()), true,
                                      [weak](fnd::Timer&) {
                                          if (auto self = weak.lock()) self->refreshTick();
                                      });
    GA_replaceTimer(lock_, timer_TriggerDeviceListRefreshWhenRssiUpdated_, std::move(timer));
}

void GA_BTv4Discovery::stopTimer_TriggerDeviceListRefreshWhenRssiUpdated() {
    GA_replaceTimer(lock_, timer_TriggerDeviceListRefreshWhenRssiUpdated_, nullptr);
    isAllowTriggerDeviceListRefreshWhenRssiUpdated_.store(true);
}

// The order matters: checkInactiveDevices returns early while the flag is false, which means that
// a sighting has already run the check since the last tick. Setting the flag afterwards lets the
// next sighting report a new signal strength, so such reports come at most about once per
// interval.
void GA_BTv4Discovery::refreshTick() {
    checkInactiveDevices();
    isAllowTriggerDeviceListRefreshWhenRssiUpdated_.store(true);
}

// Drops devices not seen for longer than kInactiveDeviceTimeout, for codes 2, 7 and 13 and while
// the application is active. Only devices with a time entry can age, and centralDidDiscover makes
// that entry from the second sighting on.
void GA_BTv4Discovery::checkInactiveDevices() {
    if (fnd::applicationState() != fnd::ApplicationState::Active || !codeIs2713() ||
        !isAllowTriggerDeviceListRefreshWhenRssiUpdated_.load())
        return;
    const auto now = fnd::Clock::now();
    int removed = 0;
    {
        std::lock_guard guard(lock_);
        for (auto it = scannedDeviceRssiLastUpdatedTime_.begin(); it != scannedDeviceRssiLastUpdatedTime_.end();) {
            if (now - it->second <= kInactiveDeviceTimeout) {
                ++it;
                continue;
            }
            auto found = std::find_if(foundPeripherals_.begin(), foundPeripherals_.end(),
                                      [&](const dev::BlePeripheralPtr& p) { return p->identifier() == it->first; });
            if (found != foundPeripherals_.end()) {
                // The signal strength goes first, because its index is computed from `found`,
                // which the next erase invalidates. For a device at index 2, entry 2 leaves both
                // lists and the later ones move down together.
                foundRSSIs_.erase(foundRSSIs_.begin() + (found - foundPeripherals_.begin()));
                foundPeripherals_.erase(found);
            }
            ++removed;
            it = scannedDeviceRssiLastUpdatedTime_.erase(it);
        }
    }
    auto d = discoveryDelegate();
    // Sends one refresh for each expired time entry, so three devices that age out together cause
    // three events.
    for (int i = 0; d && i < removed; ++i) d->onPeripheralDiscoveryDidRefresh();
}

// --- Connection ---

void GA_BTv4Discovery::startTimer_ConnectPeripheralTimeout() {
    std::weak_ptr<GA_BTv4Discovery> weak = weakSelf<GA_BTv4Discovery>();
    auto timer = fnd::Timer::schedule(
        fnd::RunLoop::main(), std::chrono::seconds(objConnectTimeout_.load()), false, [weak](fnd::Timer&) {
            auto self = weak.lock();
            if (!self) return;
            // The attempt is cancelled before the delegate hears error 2, the time-out. Of the
            // other codes sent from here, 1 is a failed connection and 3 a request for a
            // peripheral already connected or connecting.
            self->disconnectTryingPeripheral();
            self->stopTimer_ConnectPeripheralTimeout();
            if (auto d = self->discoveryDelegate()) d->onBTv4Error_Discovery(2);
        });
    GA_replaceTimer(lock_, timer_ConnectPeripheralTimeout_, std::move(timer));
}

void GA_BTv4Discovery::stopTimer_ConnectPeripheralTimeout() {
    GA_replaceTimer(lock_, timer_ConnectPeripheralTimeout_, nullptr);
}

void GA_BTv4Discovery::connectPeripheral(const dev::BlePeripheralPtr& peripheral, int connectTimeout) {
    // Stored before the null test, so a call without a peripheral still sets the time-out that
    // retrievePeripheralsWithUUID uses later.
    objConnectTimeout_.store(connectTimeout);
    if (!peripheral) return;
    dev::BlePeripheralPtr previous;
    {
        std::lock_guard guard(lock_);
        previous = peripheralTryingToConnect_;
    }
    // An attempt at a different peripheral is given up. One at the same peripheral is left
    // running, and if it is still connecting the check below answers with error 3.
    if (previous && previous->identifier() != peripheral->identifier())
        centralManager_->cancelPeripheralConnection(previous);
    if (isPeripheralConnectedOrConnecting(peripheral)) {
        if (auto d = discoveryDelegate()) d->onBTv4Error_Discovery(3);
        return;
    }
    {
        std::lock_guard guard(lock_);
        // Set before the timer and the connect call, since the time-out handler cancels whatever
        // is stored here.
        peripheralTryingToConnect_ = peripheral;
    }
    // Started before connecting, because centralDidConnect stops it: a timer started later could
    // outlast a quick connection and then report error 2. Other codes get no time-out here.
    if (codeIs2713()) startTimer_ConnectPeripheralTimeout();
    centralManager_->connect(peripheral);
}

void GA_BTv4Discovery::disconnectPeripheral(const dev::BlePeripheralPtr& peripheral) {
    stopTimer_ConnectPeripheralTimeout();
    if (peripheral) centralManager_->cancelPeripheralConnection(peripheral);
}

// Unlike disconnectPeripheral this leaves the connect timer alone; the time-out handler stops it
// itself.
void GA_BTv4Discovery::disconnectTryingPeripheral() {
    dev::BlePeripheralPtr trying;
    {
        std::lock_guard guard(lock_);
        trying = peripheralTryingToConnect_;
    }
    if (trying) centralManager_->cancelPeripheralConnection(trying);
}

std::vector<std::shared_ptr<GA_BTv4PeripheralService>> GA_BTv4Discovery::connectedServices() const {
    std::lock_guard guard(lock_);
    return connectedServices_;
}

// New services are added at the back, so this is the longest connected of those still listed, or
// null when there is none.
dev::BlePeripheralPtr GA_BTv4Discovery::getConnectedPeripheral() const {
    std::lock_guard guard(lock_);
    return connectedServices_.empty() ? nullptr : connectedServices_.front()->peripheral();
}

std::optional<std::vector<dev::BlePeripheralPtr>> GA_BTv4Discovery::retrievePeripheralsWithUUID(
    const std::string& identifier) {
    const int code = objClientCode_.load();
    if (code == 11 || code == 12) return centralManager_->retrievePeripherals({identifier});
    // The caller is expected to connect to the result within the connect time-out.
    startTimer_ConnectPeripheralTimeout();
    auto found = centralManager_->retrievePeripherals({identifier});
    // Finding nothing gives nullopt here, whereas codes 11 and 12 above get an empty list; callers
    // have to handle both forms.
    if (found.empty()) return std::nullopt;
    return found;
}

std::optional<std::vector<dev::BlePeripheralPtr>> GA_BTv4Discovery::retrieveConnectedPeripheralsWithServices(
    const dev::BleUuid& service) {
    // Codes 2, 7 and 13 look for the main service whatever service the caller passes.
    return centralManager_->retrieveConnectedPeripherals({codeIs2713() ? GA_BTv4UUID(kGA_ServiceUUID_ZazuDad) : service});
}

// --- Queries ---

bool GA_BTv4Discovery::isPeripheralConnected(const dev::BlePeripheralPtr& peripheral) {
    return peripheral && peripheral->state() == dev::BlePeripheralState::Connected;
}

bool GA_BTv4Discovery::isPeripheralConnectedOrConnecting(const dev::BlePeripheralPtr& peripheral) {
    if (!peripheral) return false;
    const auto state = peripheral->state();
    return state == dev::BlePeripheralState::Connected || state == dev::BlePeripheralState::Connecting;
}

bool GA_BTv4Discovery::isConnectingPeripheral() const {
    std::lock_guard guard(lock_);
    return peripheralTryingToConnect_ && peripheralTryingToConnect_->state() == dev::BlePeripheralState::Connecting;
}

int GA_BTv4Discovery::centralState() const { return int(centralManager_->state()); }

// Takes a general object; null or an object of another type gives an empty string.
std::string GA_BTv4Discovery::convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& peripheral) {
    auto p = std::dynamic_pointer_cast<dev::BlePeripheral>(peripheral);
    return p ? p->identifier() : std::string();
}

bool GA_BTv4Discovery::isIosVersionLargerOrEqual(const std::string& version) {
    return fnd::versionAtLeast(fnd::DeviceInfo::systemVersion(), version);
}

// --- Central events ---

void GA_BTv4Discovery::centralDidUpdateState(dev::BleCentral& central) {
    const int state = int(central.state());
    // A reset or power off ends every link without disconnection events.
    if (state == 1 || state == 4) isSuccessConnected_.store(false);
    if (state == 1) {
        clearDevices();
        sendListRefreshEvents();
        if (auto p = peripheralDelegate()) p->onCentralManagerDidReset();
    } else if (state == 4) {
        clearDevices();
        {
            std::lock_guard guard(lock_);
            peripheralTryingToConnect_.reset();
        }
        sendListRefreshEvents();
    } else if (state == 5) {
        pendingInit_.store(false);
    }
    if (state < 0 || state > 5) return;
    if (auto d = discoveryDelegate()) d->onBTv4DidUpdateState(state);
    if (state == 1) pendingInit_.store(true);
    bool resume = false;
    {
        // The state is heard once its clean-up is done; a scan asked until then waits for it here.
        std::lock_guard gate(scanGate_);
        heardState_ = state;
        // Off, unsupported or unauthorised: the radio will not come on by itself, so the asked scan is dropped.
        if (state >= 2 && state <= 4) scanPendingPowerOn_.store(false);
        // The exchange takes the request and clears it in one step, so it starts one scan. The
        // scan itself begins after the gate is released.
        if (state == 5) resume = scanPendingPowerOn_.exchange(false);
    }
    if (resume) startCentralScan();
}

void GA_BTv4Discovery::centralDidDiscover(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                                          const dev::BleAdvertisement& adv, int rssi) {
    const bool code2713 = codeIs2713();
    // For codes other than 2, 7 and 13, sightings that are too weak or have no reading are
    // dropped. With a minimum of -80, a device at -85 is not listed until it comes closer.
    if (!code2713 && (rssi < minRSSI_.load() || rssi == dev::kBleRssiUnavailable)) return;
    bool known;
    {
        std::lock_guard guard(lock_);
        known = std::find(foundPeripherals_.begin(), foundPeripherals_.end(), p) != foundPeripherals_.end();
        // The time is renewed at each repeated sighting, even when the flag below holds back the
        // new signal strength; otherwise a device in range could age out between reports.
        if (known && code2713) scannedDeviceRssiLastUpdatedTime_[p->identifier()] = fnd::Clock::now();
    }
    if (known) {
        if (code2713 && isAllowTriggerDeviceListRefreshWhenRssiUpdated_.load()) {
            checkInactiveDevices();
            {
                std::lock_guard guard(lock_);
                // Looked up again because the lock was released in between and
                // checkInactiveDevices may have shortened the list, so an earlier position could
                // be wrong.
                auto it = std::find(foundPeripherals_.begin(), foundPeripherals_.end(), p);
                if (it != foundPeripherals_.end()) foundRSSIs_[size_t(it - foundPeripherals_.begin())] = rssi;
            }
            isAllowTriggerDeviceListRefreshWhenRssiUpdated_.store(false);
            if (auto d = discoveryDelegate()) d->onPeripheralDiscoveryDidRefreshWithRssiUpdated();
        }
        return;
    }
    // From here on the device is new. It has to advertise a service and pass the name filter, and
    // one of its services must be the main one or, for code 12, the broadcast one.
    if (adv.serviceUuids.empty() || !nameMatches(adv.localName)) return;
    const bool code12 = objClientCode_.load() == 12;
    const bool accepted = std::any_of(adv.serviceUuids.begin(), adv.serviceUuids.end(), [&](const dev::BleUuid& u) {
        if (!u.valid()) return false;
        const std::string text = fnd::toHex(u.data());
        return text == kGA_ServiceUUID_ZazuDad || (code12 && text == kGA_ServiceUUID_PhareSettingBroadcast);
    });
    if (!accepted) return;
    {
        std::lock_guard guard(lock_);
        // Both lists grow under the same lock, which keeps their indexes paired.
        foundPeripherals_.push_back(p);
        foundRSSIs_.push_back(rssi);
    }
    sendListRefreshEvents();
}

void GA_BTv4Discovery::centralDidConnect(dev::BleCentral&, const dev::BlePeripheralPtr& p) {
    stopTimer_ConnectPeripheralTimeout();
    isSuccessConnected_.store(true);
    std::weak_ptr<PeripheralDelegate> controller;
    {
        std::lock_guard guard(lock_);
        controller = peripheralDelegate_;
    }
    auto service = GA_BTv4PeripheralService::create(p, controller);
    // The code is set before the service is listed or shown to a delegate, so nobody reached from
    // here sees it without one.
    service->setObjClientCode(objClientCode_.load());
    {
        std::lock_guard guard(lock_);
        peripheralTryingToConnect_.reset();
        if (std::find(connectedServices_.begin(), connectedServices_.end(), service) == connectedServices_.end())
            connectedServices_.push_back(service);
    }
    if (auto c = peripheralDelegate()) c->onPeripheralConnectivityChanged(service);
    if (auto d = discoveryDelegate()) d->onPeripheralConnected();
    // Comes last, so that both delegates have been told of the connection before the service
    // starts its discovery.
    service->startDiscoverServices();
}

void GA_BTv4Discovery::centralDidFailToConnect(dev::BleCentral&, const dev::BlePeripheralPtr&,
                                               const std::optional<dev::BleError>&) {
    stopTimer_ConnectPeripheralTimeout();
    if (auto d = discoveryDelegate()) d->onBTv4Error_Discovery(1);
}

void GA_BTv4Discovery::centralDidDisconnect(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                                            const std::optional<dev::BleError>&) {
    stopTimer_ConnectPeripheralTimeout();
    std::shared_ptr<GA_BTv4PeripheralService> gone;
    {
        std::lock_guard guard(lock_);
        auto it = std::find_if(connectedServices_.begin(), connectedServices_.end(),
                               [&](const auto& s) { return s->peripheral() == p; });
        if (it != connectedServices_.end()) {
            // Holds the service after its removal from the list, so the delegate can still be
            // given it while connectedServices() no longer contains it.
            gone = *it;
            connectedServices_.erase(it);
        }
    }
    if (gone)
        if (auto c = peripheralDelegate()) c->onPeripheralConnectivityChanged(gone);
    sendListRefreshEvents();
    const int code = objClientCode_.load();
    // Reads and clears the flag at once. It is already false if the link was never made, or if a
    // reset or power-off was handled first.
    const bool wasConnected = isSuccessConnected_.exchange(false);
    auto d = discoveryDelegate();
    if (!d) return;
    const std::string name = p->name();
    // Code 7 gets the dictionary when an established link ends, but name and identifier when an
    // attempt ends before connecting. Code 11 gets name and identifier in both cases, while a code
    // such as 5 hears nothing about an attempt that never connected.
    if (wasConnected && codeIs2713()) {
        d->onPeripheralDisconnectedWithDict({{"name", name}});
        return;
    }
    if (wasConnected || codeIs2713() || code == 11 || code == 12) d->onPeripheralDisconnected(name, p->identifier());
}

}  // namespace zenta
