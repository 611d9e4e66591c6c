#pragma once
// The seam between the Bluetooth LE central and the radio behind it. The central (BleCentral) is a
// BleBackendClient; the world's backend (a simulated radio in tests, installed with install()) carries
// out its requests and reports what happens, on a thread of its own, in the order it happens. Peripherals
// are named by their identifier text. Calls after detach() report nothing more to that client.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/BleTypes.h"

namespace dev {

class BleBackendClient {
public:
    virtual ~BleBackendClient() = default;
    virtual void radioStateChanged(BleManagerState state) = 0;
    virtual void radioDiscovered(const std::string& id, const std::string& name, const BleAdvertisement& adv,
                                 int rssi) = 0;
    virtual void radioConnected(const std::string& id) = 0;
    virtual void radioConnectFailed(const std::string& id, const BleError& error) = 0;
    virtual void radioDisconnected(const std::string& id, const std::optional<BleError>& error) = 0;
    virtual void radioServicesDiscovered(const std::string& id, const std::vector<BleUuid>& services,
                                         const std::optional<BleError>& error) = 0;
    virtual void radioCharacteristicsDiscovered(const std::string& id, const BleUuid& service,
                                                const std::vector<BleCharacteristicInfo>& characteristics,
                                                const std::optional<BleError>& error) = 0;
    virtual void radioValueUpdated(const std::string& id, const BleUuid& service, const BleUuid& characteristic,
                                   const fnd::Bytes& value, const std::optional<BleError>& error) = 0;
    virtual void radioWriteCompleted(const std::string& id, const BleUuid& service, const BleUuid& characteristic,
                                     const std::optional<BleError>& error) = 0;
    virtual void radioNotifyStateChanged(const std::string& id, const BleUuid& service, const BleUuid& characteristic,
                                         bool notifying, const std::optional<BleError>& error) = 0;
    virtual void radioRssiRead(const std::string& id, int rssi, const std::optional<BleError>& error) = 0;
};

class BleBackend {
public:
    virtual ~BleBackend() = default;

    // The world's backend; nullptr when none is installed (the central then reports Unsupported).
    static void install(std::shared_ptr<BleBackend> backend);
    static std::shared_ptr<BleBackend> installed();

    // A new client hears the current state soon after.
    virtual void attach(std::weak_ptr<BleBackendClient> client) = 0;
    virtual void detach(const BleBackendClient* client) = 0;

    virtual void startScan(const BleBackendClient* client, const std::vector<BleUuid>& services,
                           bool allowDuplicates) = 0;
    virtual void stopScan(const BleBackendClient* client) = 0;
    virtual void connect(const BleBackendClient* client, const std::string& id) = 0;
    virtual void cancelConnection(const BleBackendClient* client, const std::string& id) = 0;
    virtual void discoverServices(const BleBackendClient* client, const std::string& id,
                                  const std::vector<BleUuid>& filter) = 0;
    virtual void discoverCharacteristics(const BleBackendClient* client, const std::string& id, const BleUuid& service,
                                         const std::vector<BleUuid>& filter) = 0;
    virtual void readValue(const BleBackendClient* client, const std::string& id, const BleUuid& service,
                           const BleUuid& characteristic) = 0;
    virtual void writeValue(const BleBackendClient* client, const std::string& id, const BleUuid& service,
                            const BleUuid& characteristic, const fnd::Bytes& value, BleWriteType type) = 0;
    virtual void setNotify(const BleBackendClient* client, const std::string& id, const BleUuid& service,
                           const BleUuid& characteristic, bool enabled) = 0;
    virtual void readRssi(const BleBackendClient* client, const std::string& id) = 0;

    // Peripherals known to the system by identifier, and those connected (to any client) that offer one
    // of the services.
    virtual std::optional<BlePeripheralInfo> knownPeripheral(const std::string& id) = 0;
    virtual std::vector<BlePeripheralInfo> connectedPeripherals(const std::vector<BleUuid>& services) = 0;
    virtual size_t maximumWriteLength(const std::string& id, BleWriteType type) = 0;
};

}  // namespace dev
