/*
 * Models the GATT tree as shared objects: a peripheral owns its services and a service owns its
 * characteristics, while the links back up are weak. Each object guards its changing fields with
 * its own mutex, so a read is consistent within one object but not across the tree. Apart from the
 * delegate, those fields have no public setter; BleCentral fills them in as a friend, and the
 * public side reads them or sends requests.
 */
#pragma once
// A Bluetooth LE peripheral as one central sees it: identifier (UUID text), name, connection state, last
// RSSI, its discovered services and characteristics, and the GATT operations. Operations run only while
// the peripheral is connected (otherwise they are ignored, as the platform does); their outcomes reach
// the delegate on the central's queue.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/BleTypes.h"
#include "platform/foundation/Object.h"

namespace dev {

class BleCentral;
class BlePeripheral;
class BleService;

// A handle that can outlive the service it came from; requests made with it are then ignored,
// because service() gives null and the peripheral cannot locate it.
class BleCharacteristic {
public:
    BleCharacteristic(BleUuid uuid, uint8_t properties, std::weak_ptr<BleService> service)
        : uuid_(std::move(uuid)), properties_(properties), service_(std::move(service)) {}

    // Returned by reference and read without the lock, so uuid_ must not change after
    // construction.
    const BleUuid& uuid() const { return uuid_; }
    uint8_t properties() const;
    // Returns a copy of the cached bytes and does not touch the radio; BlePeripheral::readValue()
    // asks for fresh ones.
    fnd::Bytes value() const;
    bool isNotifying() const;
    std::shared_ptr<BleService> service() const { return service_.lock(); }

private:
    friend class BleCentral;
    BleUuid uuid_;
    // Guards properties_, value_ and notifying_. It is mutable so that the const getters can lock
    // it.
    mutable std::mutex m_;
    uint8_t properties_;
    fnd::Bytes value_;
    bool notifying_ = false;
    // Weak because the service holds its characteristics strongly; a strong link back would make a
    // cycle and neither would be freed.
    std::weak_ptr<BleService> service_;
};

class BleService {
public:
    BleService(BleUuid uuid, std::weak_ptr<BlePeripheral> peripheral)
        : uuid_(std::move(uuid)), peripheral_(std::move(peripheral)) {}

    const BleUuid& uuid() const { return uuid_; }
    // A copy of the list that shares the characteristic objects, so it can be walked without a
    // lock while the central replaces the original.
    std::vector<std::shared_ptr<BleCharacteristic>> characteristics() const;
    std::shared_ptr<BleCharacteristic> characteristic(const BleUuid& uuid) const;
    std::shared_ptr<BlePeripheral> peripheral() const { return peripheral_.lock(); }

private:
    friend class BleCentral;
    BleUuid uuid_;
    mutable std::mutex m_;
    std::vector<std::shared_ptr<BleCharacteristic>> characteristics_;
    // Weak for the same reason as the link from characteristic to service. BlePeripheral compares
    // the promoted pointer with itself to refuse a foreign service.
    std::weak_ptr<BlePeripheral> peripheral_;
};

using BlePeripheralPtr = std::shared_ptr<BlePeripheral>;
using BleServicePtr = std::shared_ptr<BleService>;
using BleCharacteristicPtr = std::shared_ptr<BleCharacteristic>;

// Every operation is optional.
class BlePeripheralDelegate {
public:
    virtual ~BlePeripheralDelegate() = default;
    virtual void peripheralDidDiscoverServices(const BlePeripheralPtr&, const std::optional<BleError>&) {}
    virtual void peripheralDidDiscoverCharacteristics(const BlePeripheralPtr&, const BleServicePtr&,
                                                      const std::optional<BleError>&) {}
    virtual void peripheralDidUpdateValue(const BlePeripheralPtr&, const BleCharacteristicPtr&,
                                          const std::optional<BleError>&) {}
    virtual void peripheralDidWriteValue(const BlePeripheralPtr&, const BleCharacteristicPtr&,
                                         const std::optional<BleError>&) {}
    virtual void peripheralDidUpdateNotificationState(const BlePeripheralPtr&, const BleCharacteristicPtr&,
                                                      const std::optional<BleError>&) {}
    virtual void peripheralDidReadRSSI(const BlePeripheralPtr&, int /*rssi*/, const std::optional<BleError>&) {}
};

// Must be owned by a shared_ptr, since self() and the weak links from its services depend on it.
class BlePeripheral : public fnd::Object {
public:
    BlePeripheral(std::string identifier, std::weak_ptr<BleCentral> central)
        : identifier_(std::move(identifier)), central_(std::move(central)) {}

    const std::string& identifier() const { return identifier_; }
    std::string name() const;
    BlePeripheralState state() const;
    // The last reading; kBleRssiUnavailable until one was made.
    int rssi() const;
    std::vector<BleServicePtr> services() const;
    BleServicePtr service(const BleUuid& uuid) const;

    // The delegate is held weakly, so the caller has to keep it alive; once it is gone delegate()
    // returns null.
    void setDelegate(std::weak_ptr<BlePeripheralDelegate> delegate);
    std::shared_ptr<BlePeripheralDelegate> delegate() const;

    // An empty filter asks for everything.
    void discoverServices(const std::vector<BleUuid>& filter = {});
    // `service` must come from this peripheral; null or another peripheral's service makes the
    // call do nothing.
    void discoverCharacteristics(const std::vector<BleUuid>& filter, const BleServicePtr& service);
    void readValue(const BleCharacteristicPtr& characteristic);
    void writeValue(const fnd::Bytes& value, const BleCharacteristicPtr& characteristic, BleWriteType type);
    void setNotifyValue(bool enabled, const BleCharacteristicPtr& characteristic);
    void readRSSI();
    size_t maximumWriteValueLength(BleWriteType type) const;

    std::shared_ptr<BlePeripheral> self() { return sharedSelf<BlePeripheral>(); }

private:
    friend class BleCentral;
    bool connectedTo(std::shared_ptr<BleCentral>& central) const;
    // Service and characteristic of `characteristic` as known to this peripheral.
    bool locate(const BleCharacteristicPtr& characteristic, BleUuid& service) const;

    // Const, so identifier() can return a reference without taking the lock.
    const std::string identifier_;
    // Weak because the central keeps its peripherals in a map of strong pointers. Once the central
    // is gone, requests do nothing.
    std::weak_ptr<BleCentral> central_;
    // Guards the fields below it. It is released before any backend call, so a report that comes
    // straight back can take it.
    mutable std::mutex m_;
    std::string name_;
    BlePeripheralState state_ = BlePeripheralState::Disconnected;
    int rssi_ = kBleRssiUnavailable;
    std::vector<BleServicePtr> services_;
    std::weak_ptr<BlePeripheralDelegate> delegate_;
};

}  // namespace dev
