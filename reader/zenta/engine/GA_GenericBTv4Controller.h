#pragma once
// The engine's Bluetooth LE link: one shared instance that can be released. It runs the scan and
// characteristic time-outs, declares the link up once the reader's write and notify characteristics are
// both found, routes received bytes, write confirmations and RSSI readings to its delegate (the engine
// facade), turns power-state changes into a clean disconnected state, and reports failures as numbers:
// 1 connection failed, 2 connect time-out, 3 peripheral already connected or connecting (all from the
// central), 4 a reader is already connected, 5 not a peripheral, 6 characteristics not found in time,
// 7 bytes from a stale service object, 10 RSSI asked with no reader connected.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "reader/zenta/engine/GA_BTv4PeripheralService.h"

namespace zenta {

// The receiver of the LE link's events (the engine facade). Every event is optional. Events from the
// radio arrive on the central's queue; the time-outs expire on the main thread.
class GA_GenericBTv4ControllerDelegate {
public:
    virtual ~GA_GenericBTv4ControllerDelegate() = default;
    virtual void onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& /*peripherals*/,
                                   const std::vector<int>& /*rssi*/) {}
    virtual void onBTv4DeviceConnected() {}
    // Null when the radio's power changed under a connected reader.
    virtual void onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>&) {}
    virtual void onBTv4DeviceDisconnected(const std::string& /*identifier*/) {}
    virtual void onBTv4DataReceived(const fnd::Bytes&) {}
    virtual void onBTv4Error(int) {}
    // {"foundPeripherals": [...], "connectedPeripherals": [...]} (client codes 2, 7, 13).
    virtual void onBTv4DeviceListRefreshWithDict(const fnd::Dictionary&) {}
    virtual void onBTv4DeviceListRefresh(const dev::BlePeripheralPtr& /*connected*/,
                                         const std::vector<dev::BlePeripheralPtr>& /*foundDevices*/,
                                         const std::vector<int>& /*rssi*/) {}
    virtual void onBTv4ReceivedRSSI(int) {}
    virtual void onBTv4DidWriteValue() {}
    virtual void onBTv4DidUpdateState(int) {}
    virtual void onBTv4PeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>&) {}
};

class GA_GenericBTv4Controller : public fnd::Object, public GA_BTv4DiscoveryDelegate, public PeripheralDelegate {
public:
    static std::shared_ptr<GA_GenericBTv4Controller> sharedInstance();
    // Forgets the shared instance; the next sharedInstance() creates a new one.
    static void releaseSharedController();

    GA_GenericBTv4Controller();
    ~GA_GenericBTv4Controller() override;

    void setDelegate(std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate);
    std::shared_ptr<GA_GenericBTv4ControllerDelegate> delegate() const;
    void setBTv4ObjClientCode(int code);
    int objClientCode() const { return objClientCode_.load(); }

    // --- Operations ---
    void scanBTv4(const std::vector<std::string>& deviceNames, int scanTimeout, int minRSSI, float refreshInterval);
    void stopScanBTv4();
    // Anything that is not a peripheral is refused with error 5.
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral);
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout,
                     int characteristicNotFoundTimeout);
    void disconnectBTv4();
    void sendBTv4Data(const fnd::Bytes& data);
    void sendBTv4DataWithDict(const fnd::Dictionary& dict);
    void readRssiOfConnectedDevice();
    std::optional<std::vector<dev::BlePeripheralPtr>> retrievePeripheralsWithUUID(const std::string& identifier);
    std::optional<std::vector<dev::BlePeripheralPtr>> retrieveConnectedPeripheralsWithServices(const dev::BleUuid& service);
    void clearFoundPeripherals();
    std::shared_ptr<GA_BTv4PeripheralService> serviceForPeripheral(const dev::BlePeripheralPtr& peripheral) const;
    void didEnterBackgroundNotification();
    void didEnterForegroundNotification();

    // --- Queries ---
    bool isConnectedBTv4Device() const { return isConnectedBTv4Device_.load(); }
    bool isFoundCharacteristic_SendDataWithoutResponse() const {
        return isFoundCharacteristic_SendDataWithoutResponse_.load();
    }
    bool isConnectingPeripheral() const;
    bool isBluetoothEnabled() const;
    bool isBluetoothUnsupported() const;
    bool isCBCentralManagerStatePoweredOff() const;
    dev::BlePeripheralPtr getConnectedPeripheral() const;
    // The peripheral's identifier as text; empty for anything else.
    std::string convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& peripheral) const;
    std::vector<std::string> targetDeviceNameArray() const;
    int scanDeviceTimeout() const { return scanDeviceTimeout_.load(); }
    int objCharacteristicNotFoundTimeout() const { return objCharacteristicNotFoundTimeout_.load(); }
    int minRSSI() const { return minRSSI_.load(); }
    std::shared_ptr<GA_BTv4PeripheralService> objPeripheralService() const;
    std::vector<std::shared_ptr<GA_BTv4PeripheralService>> connectedServices() const;

    // GA_BTv4DiscoveryDelegate.
    void onPeripheralDiscoveryDidRefresh() override;
    void onPeripheralDiscoveryDidRefreshWithRssiUpdated() override;
    void onPeripheralConnected() override;
    void onPeripheralDisconnectedWithDict(const fnd::Dictionary& dict) override;
    void onPeripheralDisconnected(const std::string& name, const std::string& peripheralUUID) override;
    void onBTv4Error_Discovery(int error) override;
    void onBTv4DidUpdateState(int state) override;
    void onPeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& peripherals) override;

    // PeripheralDelegate.
    void onPeripheralConnectivityChanged(const std::shared_ptr<GA_BTv4PeripheralService>& service) override;
    void onCentralManagerDidReset() override;
    void onReceivedBTv4Data(const fnd::Bytes& data, const std::shared_ptr<GA_BTv4PeripheralService>& service) override;
    void onReceivedRSSI(int rssi) override;
    void onBTv4Error_PeripheralService(int error) override;
    void onCharacteristicFound_SendData() override;
    void onCharacteristicFound_SendDataWithoutResponse() override;
    void onCharacteristicFound_ReceiveData() override;
    void onDidWriteValue() override;

protected:
    void init() override;

private:
    bool codeIs2713() const;
    void sendError(int error);
    void connectedTrigger();
    void disconnectedCleanUp();
    void startTimer_ScanBTv4Timeout();
    void stopTimer_ScanBTv4Timeout();
    void startTimer_CharacteristicNotFoundTimeout();
    void stopTimer_CharacteristicNotFoundTimeout();
    void arm(std::shared_ptr<fnd::Timer>& slot, int seconds, void (GA_GenericBTv4Controller::*expired)());
    void disarm(std::shared_ptr<fnd::Timer>& slot);
    void scanTimedOut();
    void characteristicTimedOut();

    const std::shared_ptr<GA_BTv4Discovery> central_;
    std::atomic<bool> isFoundCharacteristic_SendDataWithoutResponse_{false};
    std::atomic<bool> isConnectedBTv4Device_{false};
    std::atomic<int> objClientCode_{7};
    std::atomic<int> scanDeviceTimeout_{1};
    std::atomic<int> objCharacteristicNotFoundTimeout_{10};
    std::atomic<int> minRSSI_{-127};
    std::atomic<bool> isFoundCharacteristic_SendData_{false};
    std::atomic<bool> isFoundCharacteristic_ReceiveData_{false};

    // A scan being asked and the clean-up of a power change take turns: the clean-up neither ends a scan asked
    // after it looked nor lets one asked before it go unseen.
    fnd::Mutex scanOrder_;
    mutable fnd::Mutex lock_;  // the fields below
    std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate_;
    std::shared_ptr<GA_BTv4PeripheralService> objPeripheralService_;
    std::vector<std::shared_ptr<GA_BTv4PeripheralService>> connectedServices_;
    std::vector<std::string> targetDeviceNameArray_;
    std::shared_ptr<fnd::Timer> timer_CharacteristicNotFoundTimeout_;
    std::shared_ptr<fnd::Timer> timer_ScanBTv4Timeout_;
};

}  // namespace zenta
