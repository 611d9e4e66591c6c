/*
 * Answers questions about one peripheral and passes its GATT requests to the radio backend.
 * Getters copy under the object's own mutex, so a caller holds a snapshot. A request first checks
 * that the service or characteristic belongs to this peripheral, then that the link is up, and
 * reaches the backend with the central's address and the peripheral's identifier. Requests return
 * and store nothing; the outcomes come back through the central.
 */
#include "platform/device/BlePeripheral.h"

#include "platform/device/BleCentral.h"

namespace dev {

uint8_t BleCharacteristic::properties() const {
    std::lock_guard lock(m_);
    return properties_;
}

fnd::Bytes BleCharacteristic::value() const {
    std::lock_guard lock(m_);
    return value_;
}

bool BleCharacteristic::isNotifying() const {
    std::lock_guard lock(m_);
    return notifying_;
}

std::vector<BleCharacteristicPtr> BleService::characteristics() const {
    std::lock_guard lock(m_);
    return characteristics_;
}

// BleUuid normalizes its text, so "ffa0" and the 128-bit form on the Bluetooth base find the same
// entry. Null when nothing matches.
BleCharacteristicPtr BleService::characteristic(const BleUuid& uuid) const {
    std::lock_guard lock(m_);
    for (auto& c : characteristics_)
        if (c->uuid() == uuid) return c;
    return nullptr;
}

std::string BlePeripheral::name() const {
    std::lock_guard lock(m_);
    return name_;
}

BlePeripheralState BlePeripheral::state() const {
    std::lock_guard lock(m_);
    return state_;
}

int BlePeripheral::rssi() const {
    std::lock_guard lock(m_);
    return rssi_;
}

std::vector<BleServicePtr> BlePeripheral::services() const {
    std::lock_guard lock(m_);
    return services_;
}

BleServicePtr BlePeripheral::service(const BleUuid& uuid) const {
    std::lock_guard lock(m_);
    for (auto& s : services_)
        if (s->uuid() == uuid) return s;
    return nullptr;
}

void BlePeripheral::setDelegate(std::weak_ptr<BlePeripheralDelegate> delegate) {
    std::lock_guard lock(m_);
    delegate_ = std::move(delegate);
}

// Promotes the weak reference, so the returned pointer keeps the delegate alive while it is being
// called. Null when none was set or it is gone.
std::shared_ptr<BlePeripheralDelegate> BlePeripheral::delegate() const {
    std::lock_guard lock(m_);
    return delegate_.lock();
}

// Hands back a strong reference so that the central outlives the backend call that follows; it may
// be set even when the answer is false. state() locks m_, which is not recursive, so never call
// this with m_ held.
bool BlePeripheral::connectedTo(std::shared_ptr<BleCentral>& central) const {
    central = central_.lock();
    return central && state() == BlePeripheralState::Connected && central->backend();
}

// Rejects null, a characteristic whose service is gone, and one that belongs to another
// peripheral. `service` is written only on success.
bool BlePeripheral::locate(const BleCharacteristicPtr& characteristic, BleUuid& service) const {
    if (!characteristic) return false;
    auto owner = characteristic->service();
    if (!owner || owner->peripheral().get() != this) return false;
    service = owner->uuid();
    return true;
}

void BlePeripheral::discoverServices(const std::vector<BleUuid>& filter) {
    std::shared_ptr<BleCentral> central;
    if (!connectedTo(central)) return;
    central->backend()->discoverServices(central.get(), identifier_, filter);
}

void BlePeripheral::discoverCharacteristics(const std::vector<BleUuid>& filter, const BleServicePtr& service) {
    std::shared_ptr<BleCentral> central;
    if (!service || service->peripheral().get() != this || !connectedTo(central)) return;
    central->backend()->discoverCharacteristics(central.get(), identifier_, service->uuid(), filter);
}

void BlePeripheral::readValue(const BleCharacteristicPtr& characteristic) {
    std::shared_ptr<BleCentral> central;
    BleUuid service;
    if (!locate(characteristic, service) || !connectedTo(central)) return;
    central->backend()->readValue(central.get(), identifier_, service, characteristic->uuid());
}

void BlePeripheral::writeValue(const fnd::Bytes& value, const BleCharacteristicPtr& characteristic, BleWriteType type) {
    std::shared_ptr<BleCentral> central;
    BleUuid service;
    if (!locate(characteristic, service) || !connectedTo(central)) return;
    central->backend()->writeValue(central.get(), identifier_, service, characteristic->uuid(), value, type);
}

// isNotifying() does not change here; it keeps its old answer until the central records the
// radio's report.
void BlePeripheral::setNotifyValue(bool enabled, const BleCharacteristicPtr& characteristic) {
    std::shared_ptr<BleCentral> central;
    BleUuid service;
    if (!locate(characteristic, service) || !connectedTo(central)) return;
    central->backend()->setNotify(central.get(), identifier_, service, characteristic->uuid(), enabled);
}

void BlePeripheral::readRSSI() {
    std::shared_ptr<BleCentral> central;
    if (!connectedTo(central)) return;
    central->backend()->readRssi(central.get(), identifier_);
}

// Does not require a connection, unlike the requests above. Without a central or backend it falls
// back to 20, so a caller that splits data by this length never gets zero.
size_t BlePeripheral::maximumWriteValueLength(BleWriteType type) const {
    auto central = central_.lock();
    if (!central || !central->backend()) return 20;
    return central->backend()->maximumWriteLength(identifier_, type);
}

}  // namespace dev
