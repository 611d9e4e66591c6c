/*
 * Turns the application's requests into backend calls and the backend's reports into delegate
 * calls. A request checks and changes state on the caller's thread, then calls the backend with no
 * lock held. A report is posted to the queue, where it updates the peripheral, service or
 * characteristic it names and then calls the delegate, also unlocked, so that a delegate may call
 * straight back in. Reports that no longer fit the current state are dropped there. Where locks
 * nest, the order is central, peripheral, characteristic.
 */
#include "platform/device/BleCentral.h"

#include <algorithm>

namespace dev {

std::shared_ptr<BleCentral> BleCentral::create(std::weak_ptr<BleCentralDelegate> delegate,
                                               std::shared_ptr<fnd::DispatchQueue> queue) {
    return fnd::make<BleCentral>(std::move(delegate), std::move(queue));
}

// The backend is looked up once, here; one installed later does not reach this central.
BleCentral::BleCentral(std::weak_ptr<BleCentralDelegate> delegate, std::shared_ptr<fnd::DispatchQueue> queue)
    : delegate_(std::move(delegate)), queue_(std::move(queue)), backend_(BleBackend::installed()) {}

// Attaching needs a shared pointer to this object, which cannot be had until the constructor has
// finished.
void BleCentral::init() {
    if (backend_) {
        backend_->attach(sharedSelf<BleCentral>());
    } else {
        // With no backend, Unsupported still goes through the queue, so the delegate hears it the
        // same way as a state reported by a radio.
        post([](BleCentral& c) {
            {
                std::lock_guard lock(c.m_);
                c.state_ = BleManagerState::Unsupported;
            }
            if (auto d = c.delegate_.lock()) d->centralDidUpdateState(c);
        });
    }
}

BleCentral::~BleCentral() {
    // Detaching goes by address, since weak pointers to this object have already expired when the
    // destructor runs.
    if (backend_) backend_->detach(this);
}

void BleCentral::post(std::function<void(BleCentral&)> work) {
    // Queued work holds the central weakly: it does not prolong the central's life, and it is
    // skipped once the central is gone. While work runs, self keeps the central alive.
    std::weak_ptr<BleCentral> weak = sharedSelf<BleCentral>();
    queue().async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

BleManagerState BleCentral::state() const {
    std::lock_guard lock(m_);
    return state_;
}

bool BleCentral::isScanning() const {
    std::lock_guard lock(m_);
    return scanning_;
}

void BleCentral::scanForPeripherals(const std::vector<BleUuid>& services, bool allowDuplicates) {
    {
        std::lock_guard lock(m_);
        // backend_ is used below without a null check: the code relies on PoweredOn being set only
        // through a backend's report.
        if (state_ != BleManagerState::PoweredOn) return;
        // Set before the backend starts, because radioDiscovered drops whatever arrives while this
        // is false.
        scanning_ = true;
    }
    backend_->startScan(this, services, allowDuplicates);
}

void BleCentral::stopScan() {
    {
        std::lock_guard lock(m_);
        if (!scanning_) return;
        // Clearing the flag first also discards discoveries that are already waiting in the queue.
        scanning_ = false;
    }
    backend_->stopScan(this);
}

void BleCentral::connect(const BlePeripheralPtr& peripheral) {
    // A null peripheral, or one that belongs to another central, is ignored without a report.
    if (!peripheral || peripheral->central_.lock().get() != this) return;
    if (state() != BleManagerState::PoweredOn) return;
    {
        std::lock_guard lock(peripheral->m_);
        // A peripheral that is connecting, connected or still disconnecting is left alone. After a
        // cancel, a new connect takes effect only once the peripheral is back to Disconnected.
        if (peripheral->state_ != BlePeripheralState::Disconnected) return;
        // Must precede the backend call: radioConnected and radioConnectFailed accept a peripheral
        // only in this state.
        peripheral->state_ = BlePeripheralState::Connecting;
    }
    backend_->connect(this, peripheral->identifier());
}

void BleCentral::cancelPeripheralConnection(const BlePeripheralPtr& peripheral) {
    if (!peripheral || peripheral->central_.lock().get() != this || !backend_) return;
    {
        std::lock_guard lock(peripheral->m_);
        if (peripheral->state_ == BlePeripheralState::Disconnected) return;
        // Covers a pending connection as well as an established one. Leaving Connecting makes a
        // late radioConnected or radioConnectFailed fall away; radioDisconnected then completes
        // the move to Disconnected and tells the delegate.
        peripheral->state_ = BlePeripheralState::Disconnecting;
    }
    backend_->cancelConnection(this, peripheral->identifier());
}

std::vector<BlePeripheralPtr> BleCentral::retrievePeripherals(const std::vector<std::string>& identifiers) {
    std::vector<BlePeripheralPtr> found;
    if (!backend_) return found;
    // Identifiers the backend does not know are skipped, so the result can be shorter than the
    // request and positions need not match.
    for (auto& id : identifiers)
        if (auto info = backend_->knownPeripheral(id)) found.push_back(peripheralFor(info->identifier, info->name));
    return found;
}

std::vector<BlePeripheralPtr> BleCentral::retrieveConnectedPeripherals(const std::vector<BleUuid>& services) {
    std::vector<BlePeripheralPtr> found;
    if (!backend_) return found;
    for (auto& info : backend_->connectedPeripherals(services)) found.push_back(peripheralFor(info.identifier, info.name));
    return found;
}

// Gives one object per identifier, created on first sight, so that a peripheral's state and the
// pointers handed out stay the same across scans and lookups. The map owns the peripheral, which
// gets only a weak pointer back, so the two do not keep each other alive.
BlePeripheralPtr BleCentral::peripheralFor(const std::string& id, const std::string& name) {
    std::lock_guard lock(m_);
    auto& p = peripherals_[id];
    if (!p) p = fnd::make<BlePeripheral>(id, weakSelf<BleCentral>());
    // An empty name does not erase a known one: "A" followed by "" leaves "A".
    if (!name.empty()) {
        std::lock_guard plock(p->m_);
        p->name_ = name;
    }
    return p;
}

BlePeripheralPtr BleCentral::existing(const std::string& id) const {
    std::lock_guard lock(m_);
    auto it = peripherals_.find(id);
    return it == peripherals_.end() ? nullptr : it->second;
}

// Finds the target of a characteristic report. The second member is null when the peripheral is
// unknown or not connected, or when the service or characteristic has not been discovered. Callers
// test just that member, since a characteristic is returned only along with its peripheral.
std::pair<BlePeripheralPtr, BleCharacteristicPtr> BleCentral::connectedCharacteristic(const std::string& id,
                                                                                  const BleUuid& service,
                                                                                  const BleUuid& chr) const {
    auto p = existing(id);
    if (!p || p->state() != BlePeripheralState::Connected) return {p, nullptr};
    auto s = p->service(service);
    return {p, s ? s->characteristic(chr) : nullptr};
}

void BleCentral::radioStateChanged(BleManagerState state) {
    post([state](BleCentral& c) {
        // Copied under the central's lock so that the loop below can take the peripheral locks
        // after it is released.
        std::vector<BlePeripheralPtr> all;
        {
            std::lock_guard lock(c.m_);
            c.state_ = state;
            // Scanning does not resume when the radio comes back; scanForPeripherals must be
            // called again.
            if (state != BleManagerState::PoweredOn) c.scanning_ = false;
            for (auto& [id, p] : c.peripherals_) all.push_back(p);
        }
        // Losing the radio ends all connections at once. The delegate gets centralDidUpdateState
        // but no centralDidDisconnect for each peripheral, and a radioDisconnected that follows is
        // dropped because the state is already Disconnected.
        if (state != BleManagerState::PoweredOn) {
            for (auto& p : all) {
                std::lock_guard lock(p->m_);
                p->state_ = BlePeripheralState::Disconnected;
                for (auto& s : p->services_)
                    for (auto& chr : s->characteristics()) {
                        std::lock_guard clock(chr->m_);
                        chr->notifying_ = false;
                    }
            }
        }
        if (auto d = c.delegate_.lock()) d->centralDidUpdateState(c);
    });
}

void BleCentral::radioDiscovered(const std::string& id, const std::string& name, const BleAdvertisement& adv, int rssi) {
    // Arguments are captured by value, as the caller's references may be gone when the work runs.
    post([id, name, adv, rssi](BleCentral& c) {
        {
            std::lock_guard lock(c.m_);
            if (!c.scanning_) return;
        }
        // The advertised local name wins over the name argument, even when it is empty;
        // peripheralFor then keeps the earlier name.
        auto p = c.peripheralFor(id, adv.localName.value_or(name));
        {
            std::lock_guard lock(p->m_);
            p->rssi_ = rssi;
        }
        if (auto d = c.delegate_.lock()) d->centralDidDiscover(c, p, adv, rssi);
    });
}

void BleCentral::radioConnected(const std::string& id) {
    post([id](BleCentral& c) {
        auto p = c.existing(id);
        if (!p) return;
        {
            std::lock_guard lock(p->m_);
            if (p->state_ != BlePeripheralState::Connecting) return;  // cancelled meanwhile
            p->state_ = BlePeripheralState::Connected;
            // Services found on an earlier connection are forgotten, so they must be discovered
            // again before characteristic reports get through.
            p->services_.clear();
        }
        if (auto d = c.delegate_.lock()) d->centralDidConnect(c, p);
    });
}

void BleCentral::radioConnectFailed(const std::string& id, const BleError& error) {
    post([id, error](BleCentral& c) {
        auto p = c.existing(id);
        if (!p) return;
        {
            std::lock_guard lock(p->m_);
            // A failure that arrives after a cancel is dropped; the delegate then hears of the end
            // through radioDisconnected.
            if (p->state_ != BlePeripheralState::Connecting) return;
            p->state_ = BlePeripheralState::Disconnected;
        }
        if (auto d = c.delegate_.lock()) d->centralDidFailToConnect(c, p, error);
    });
}

void BleCentral::radioDisconnected(const std::string& id, const std::optional<BleError>& error) {
    post([id, error](BleCentral& c) {
        auto p = c.existing(id);
        if (!p) return;
        {
            std::lock_guard lock(p->m_);
            // Accepts the end of a connecting, connected or disconnecting peripheral, and reports
            // it once: a repeated notice stops here.
            if (p->state_ == BlePeripheralState::Disconnected) return;
            p->state_ = BlePeripheralState::Disconnected;
            // Services and last values stay readable after a disconnect; just the notify flags are
            // reset.
            for (auto& s : p->services_)
                for (auto& chr : s->characteristics()) {
                    std::lock_guard clock(chr->m_);
                    chr->notifying_ = false;
                }
        }
        if (auto d = c.delegate_.lock()) d->centralDidDisconnect(c, p, error);
    });
}

void BleCentral::radioServicesDiscovered(const std::string& id, const std::vector<BleUuid>& services,
                                         const std::optional<BleError>& error) {
    post([id, services, error](BleCentral& c) {
        auto p = c.existing(id);
        if (!p || p->state() != BlePeripheralState::Connected) return;
        if (!error) {
            std::lock_guard lock(p->m_);
            for (auto& uuid : services) {
                // Repeated discovery merges: with A known and A, B reported, only B is added. A
                // keeps its object, and with it the characteristics already found.
                bool known = std::any_of(p->services_.begin(), p->services_.end(),
                                         [&](const BleServicePtr& s) { return s->uuid() == uuid; });
                if (!known) p->services_.push_back(std::make_shared<BleService>(uuid, p));
            }
        }
        // Called on failure too, with the list unchanged.
        if (auto d = p->delegate()) d->peripheralDidDiscoverServices(p, error);
    });
}

void BleCentral::radioCharacteristicsDiscovered(const std::string& id, const BleUuid& service,
                                                const std::vector<BleCharacteristicInfo>& characteristics,
                                                const std::optional<BleError>& error) {
    post([id, service, characteristics, error](BleCentral& c) {
        auto p = c.existing(id);
        if (!p || p->state() != BlePeripheralState::Connected) return;
        auto s = p->service(service);
        // A report for a service that was not discovered first ends here, without a delegate call.
        if (!s) return;
        if (!error) {
            std::lock_guard lock(s->m_);
            for (auto& info : characteristics) {
                auto it = std::find_if(s->characteristics_.begin(), s->characteristics_.end(),
                                       [&](const BleCharacteristicPtr& ch) { return ch->uuid() == info.uuid; });
                // A known characteristic keeps its object, with its value, notify flag and first
                // reported properties.
                if (it == s->characteristics_.end())
                    s->characteristics_.push_back(std::make_shared<BleCharacteristic>(info.uuid, info.properties, s));
            }
        }
        if (auto d = p->delegate()) d->peripheralDidDiscoverCharacteristics(p, s, error);
    });
}

void BleCentral::radioValueUpdated(const std::string& id, const BleUuid& service, const BleUuid& characteristic,
                                   const fnd::Bytes& value, const std::optional<BleError>& error) {
    post([id, service, characteristic, value, error](BleCentral& c) {
        auto [p, chr] = c.connectedCharacteristic(id, service, characteristic);
        if (!chr) return;
        // A failed update keeps the previous value, and the delegate gets the error. On success
        // the value is stored first, so the delegate can read it from the characteristic.
        if (!error) {
            std::lock_guard lock(chr->m_);
            chr->value_ = value;
        }
        if (auto d = p->delegate()) d->peripheralDidUpdateValue(p, chr, error);
    });
}

void BleCentral::radioWriteCompleted(const std::string& id, const BleUuid& service, const BleUuid& characteristic,
                                     const std::optional<BleError>& error) {
    post([id, service, characteristic, error](BleCentral& c) {
        auto [p, chr] = c.connectedCharacteristic(id, service, characteristic);
        if (!chr) return;
        // The written data is not stored: value_ changes only through radioValueUpdated.
        if (auto d = p->delegate()) d->peripheralDidWriteValue(p, chr, error);
    });
}

void BleCentral::radioNotifyStateChanged(const std::string& id, const BleUuid& service, const BleUuid& characteristic,
                                         bool notifying, const std::optional<BleError>& error) {
    post([id, service, characteristic, notifying, error](BleCentral& c) {
        auto [p, chr] = c.connectedCharacteristic(id, service, characteristic);
        if (!chr) return;
        if (!error) {
            std::lock_guard lock(chr->m_);
            // Takes the state the radio reports, not the one that was requested; an error leaves
            // the flag as it was.
            chr->notifying_ = notifying;
        }
        if (auto d = p->delegate()) d->peripheralDidUpdateNotificationState(p, chr, error);
    });
}

void BleCentral::radioRssiRead(const std::string& id, int rssi, const std::optional<BleError>& error) {
    post([id, rssi, error](BleCentral& c) {
        auto p = c.existing(id);
        if (!p || p->state() != BlePeripheralState::Connected) return;
        if (!error) {
            std::lock_guard lock(p->m_);
            p->rssi_ = rssi;
        }
        // On error the delegate still receives the reported number, while rssi_ keeps the last
        // good reading.
        if (auto d = p->delegate()) d->peripheralDidReadRSSI(p, rssi, error);
    });
}

}  // namespace dev
