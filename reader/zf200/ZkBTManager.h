#pragma once
// The Bluetooth LE central of the zf200 reader: scans by the start of the advertised name, connects to one
// reader (or switches to another), finds service "FFFF" with its write characteristic "FF02" and its
// notifying "FF01", writes outgoing bytes in 45-byte pieces without response and hands every notification
// to its delegate. One instance per process (fnd::Shared); the central's events arrive on the main queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/BleCentral.h"
#include "platform/foundation/Object.h"

namespace zf200 {

// The link's events; every one is optional. They arrive on the main thread, except those a call causes
// directly (start and stop of a scan, busy, the connected event for the reader already connected).
class ZkBTManagerDelegate {
public:
    virtual ~ZkBTManagerDelegate() = default;
    virtual void zkBTManagerStartScan() {}
    virtual void zkBTManagerStopScan() {}
    virtual void zkBTManagerFindPeripheral(const dev::BlePeripheralPtr&) {}
    virtual void zkBTManagerDidConnectPeripheral(const dev::BlePeripheralPtr&) {}
    virtual void zkBTManagerDidConnectFaieldPeripheral(const dev::BlePeripheralPtr&) {}
    // A null peripheral when the radio went off.
    virtual void zkBTManagerDidDisconnectPeripheral(const dev::BlePeripheralPtr&) {}
    virtual void zkBTManagerBTIsBusy() {}
    virtual void zkBTManagerReceiveData(const fnd::Bytes&) {}
};

class ZkBTManager : public fnd::Object, public dev::BleCentralDelegate, public dev::BlePeripheralDelegate {
public:
    static constexpr const char* kService = "FFFF";
    static constexpr const char* kWriteCharacteristic = "FF02";
    static constexpr const char* kNotifyCharacteristic = "FF01";
    static constexpr size_t kWritePiece = 45;
    // Set-up drops reconnected silently before the connect is reported as failed.
    static constexpr int kSetupReconnects = 3;

    static std::shared_ptr<ZkBTManager> sharedBTManager();
    static bool BTIsEnable();
    // The phone's Bluetooth is switched off (not merely unknown or still starting).
    static bool BTIsPoweredOff();

    // Scans without stopping by itself when the interval is 5 s or less.
    void startScan(double interval);
    void stopScan();
    void startConnectPeripheral(const dev::BlePeripheralPtr& peripheral);
    void disconnectPeripheral();
    bool isCurrentPeripheralConnected() const;
    // Writes the bytes when the link is ready; drops them silently otherwise.
    void sendToDevice(const std::optional<fnd::Bytes>& data);
    void cleanup();

    void setBtDelegate(std::weak_ptr<ZkBTManagerDelegate> delegate);
    void setFilterPrefixsNames(std::optional<std::vector<std::string>> prefixes);
    // 0 no link, 1 connected and set-up under way, 2 ready.
    unsigned btConnectState() const;
    bool isScaning() const;
    std::shared_ptr<dev::BleCentral> centralManager() const { return central_; }
    dev::BlePeripheralPtr connectedPeripheral() const;
    dev::BleCharacteristicPtr characteristic_Write() const;

    // dev::BleCentralDelegate.
    void centralDidUpdateState(dev::BleCentral&) override;
    void centralDidDiscover(dev::BleCentral&, const dev::BlePeripheralPtr&, const dev::BleAdvertisement&,
                            int rssi) override;
    void centralDidConnect(dev::BleCentral&, const dev::BlePeripheralPtr&) override;
    void centralDidFailToConnect(dev::BleCentral&, const dev::BlePeripheralPtr&,
                                 const std::optional<dev::BleError>&) override;
    void centralDidDisconnect(dev::BleCentral&, const dev::BlePeripheralPtr&,
                              const std::optional<dev::BleError>&) override;
    // dev::BlePeripheralDelegate.
    void peripheralDidDiscoverServices(const dev::BlePeripheralPtr&, const std::optional<dev::BleError>&) override;
    void peripheralDidDiscoverCharacteristics(const dev::BlePeripheralPtr&, const dev::BleServicePtr&,
                                              const std::optional<dev::BleError>&) override;
    void peripheralDidUpdateValue(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr&,
                                  const std::optional<dev::BleError>&) override;

protected:
    void init() override;

private:
    std::shared_ptr<ZkBTManagerDelegate> delegate() const;
    void notifyDelegate(const std::function<void(ZkBTManagerDelegate&)>& event) const;
    void connectTo(const dev::BlePeripheralPtr& peripheral);
    // The disconnection handling, also run with a null peripheral when the radio goes off.
    void linkDown(const dev::BlePeripheralPtr& peripheral);

    std::shared_ptr<dev::BleCentral> central_;
    mutable std::mutex m_;
    // Guarded by m_.
    bool isScaning_ = false;
    uint64_t scanGeneration_ = 0;
    bool isSwitchPeripheral_ = false;
    std::function<void()> disconnect_;
    std::weak_ptr<ZkBTManagerDelegate> btDelegate_;
    unsigned btConnectState_ = 0;
    std::optional<std::vector<std::string>> filterPrefixsNames_;
    dev::BlePeripheralPtr connectedPeripheral_;
    dev::BleCharacteristicPtr characteristic_Write_;
    int setupDrops_ = 0;
};

}  // namespace zf200
