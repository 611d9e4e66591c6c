#pragma once
// The Bluetooth LE central role: the radio's state and its changes, scanning with a service filter and
// with or without duplicate reports, connecting and cancelling, and retrieving peripherals by identifier
// or the connected ones by service. It talks to the world's BleBackend; every event reaches the delegate
// (and the peripherals' delegates) on the central's queue, a serial platform queue or the main queue.
//
// When the radio leaves the powered-on state the central's peripherals become disconnected without a
// disconnection event, and scanning stops; the state event says it all.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device/BleBackend.h"
#include "platform/device/BlePeripheral.h"
#include "platform/foundation/DispatchQueue.h"

namespace dev {

// Every operation is optional.
class BleCentralDelegate {
public:
    virtual ~BleCentralDelegate() = default;
    virtual void centralDidUpdateState(BleCentral&) {}
    virtual void centralDidDiscover(BleCentral&, const BlePeripheralPtr&, const BleAdvertisement&, int /*rssi*/) {}
    virtual void centralDidConnect(BleCentral&, const BlePeripheralPtr&) {}
    virtual void centralDidFailToConnect(BleCentral&, const BlePeripheralPtr&, const std::optional<BleError>&) {}
    virtual void centralDidDisconnect(BleCentral&, const BlePeripheralPtr&, const std::optional<BleError>&) {}
};

class BleCentral : public fnd::Object, public BleBackendClient {
public:
    // Events go to the delegate on `queue`, or on the main queue when it is null.
    static std::shared_ptr<BleCentral> create(std::weak_ptr<BleCentralDelegate> delegate,
                                              std::shared_ptr<fnd::DispatchQueue> queue = nullptr);

    BleManagerState state() const;
    bool isScanning() const;
    fnd::DispatchQueue& queue() const { return queue_ ? *queue_ : fnd::DispatchQueue::main(); }

    // Only while powered on (otherwise ignored). A new scan replaces the running one.
    void scanForPeripherals(const std::vector<BleUuid>& services, bool allowDuplicates = false);
    void stopScan();
    void connect(const BlePeripheralPtr& peripheral);
    // Ends a connection or a pending attempt; the delegate hears a disconnection without error.
    void cancelPeripheralConnection(const BlePeripheralPtr& peripheral);
    std::vector<BlePeripheralPtr> retrievePeripherals(const std::vector<std::string>& identifiers);
    std::vector<BlePeripheralPtr> retrieveConnectedPeripherals(const std::vector<BleUuid>& services);

    // The backend's reports (radio thread), moved to the queue.
    void radioStateChanged(BleManagerState state) override;
    void radioDiscovered(const std::string& id, const std::string& name, const BleAdvertisement& adv, int rssi) override;
    void radioConnected(const std::string& id) override;
    void radioConnectFailed(const std::string& id, const BleError& error) override;
    void radioDisconnected(const std::string& id, const std::optional<BleError>& error) override;
    void radioServicesDiscovered(const std::string& id, const std::vector<BleUuid>& services,
                                 const std::optional<BleError>& error) override;
    void radioCharacteristicsDiscovered(const std::string& id, const BleUuid& service,
                                        const std::vector<BleCharacteristicInfo>& characteristics,
                                        const std::optional<BleError>& error) override;
    void radioValueUpdated(const std::string& id, const BleUuid& service, const BleUuid& characteristic,
                           const fnd::Bytes& value, const std::optional<BleError>& error) override;
    void radioWriteCompleted(const std::string& id, const BleUuid& service, const BleUuid& characteristic,
                             const std::optional<BleError>& error) override;
    void radioNotifyStateChanged(const std::string& id, const BleUuid& service, const BleUuid& characteristic,
                                 bool notifying, const std::optional<BleError>& error) override;
    void radioRssiRead(const std::string& id, int rssi, const std::optional<BleError>& error) override;

    BleCentral(std::weak_ptr<BleCentralDelegate> delegate, std::shared_ptr<fnd::DispatchQueue> queue);
    ~BleCentral() override;

protected:
    void init() override;

private:
    friend class BlePeripheral;
    std::shared_ptr<BleBackend> backend() const { return backend_; }
    BlePeripheralPtr peripheralFor(const std::string& id, const std::string& name = {});
    BlePeripheralPtr existing(const std::string& id) const;
    // Runs `work` on the queue while this central lives.
    void post(std::function<void(BleCentral&)> work);
    // The peripheral and its characteristic, when the peripheral is connected and has it (else no characteristic).
    std::pair<BlePeripheralPtr, BleCharacteristicPtr> connectedCharacteristic(const std::string& id, const BleUuid& service,
                                                                          const BleUuid& chr) const;

    std::weak_ptr<BleCentralDelegate> delegate_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
    std::shared_ptr<BleBackend> backend_;
    mutable std::mutex m_;
    BleManagerState state_ = BleManagerState::Unknown;
    bool scanning_ = false;
    std::map<std::string, BlePeripheralPtr> peripherals_;
};

}  // namespace dev
