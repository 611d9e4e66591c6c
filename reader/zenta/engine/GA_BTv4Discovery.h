#pragma once
// The engine's one Bluetooth LE central. It scans for readers advertising the reader service, keeps the
// list of found readers with their signal strengths (refreshed at most once per interval and aged after
// 15 s of silence), connects and disconnects them under a connect time-out, follows the radio's power
// state, and makes one GA_BTv4PeripheralService per connected reader. Platform events arrive on the serial
// queue "com.GA_BTv4Discovery.centralManager" and are passed to the delegates there; the refresh and
// connect timers live on the main run loop.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/BleCentral.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_BTv4PeripheralService.h"

namespace zenta {

// What the central reports to the link controller. Every event is optional.
class GA_BTv4DiscoveryDelegate {
public:
    virtual ~GA_BTv4DiscoveryDelegate() = default;
    virtual void onPeripheralDiscoveryDidRefresh() {}
    virtual void onPeripheralDiscoveryDidRefreshWithRssiUpdated() {}
    virtual void onPeripheralConnected() {}
    virtual void onPeripheralDisconnectedWithDict(const fnd::Dictionary&) {}
    virtual void onPeripheralDisconnected(const std::string& /*name*/, const std::string& /*peripheralUUID*/) {}
    virtual void onBTv4Error_Discovery(int) {}
    virtual void onBTv4DidUpdateState(int) {}
    virtual void onPeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>&) {}
};

class GA_BTv4Discovery : public fnd::Object, public dev::BleCentralDelegate {
public:
    static std::shared_ptr<GA_BTv4Discovery> sharedInstance();
    static constexpr const char* kQueueLabel = "com.GA_BTv4Discovery.centralManager";
    // A found reader not heard for longer than this leaves the list (client codes 2, 7, 13).
    static constexpr fnd::Duration kInactiveDeviceTimeout = std::chrono::seconds(15);

    GA_BTv4Discovery();
    ~GA_BTv4Discovery() override;

    // --- Settings ---
    void setDiscoveryDelegate(std::weak_ptr<GA_BTv4DiscoveryDelegate> delegate);
    void setPeripheralDelegate(std::weak_ptr<PeripheralDelegate> delegate);
    void setTargetDeviceNameArray(std::vector<std::string> names);
    void setObjClientCode(int code) { objClientCode_.store(code); }
    int objClientCode() const { return objClientCode_.load(); }
    void setMinRSSI(int rssi) { minRSSI_.store(rssi); }
    void setRssiRefreshInterval(double seconds) { rssiRefreshInterval_.store(seconds); }
    bool pendingInit() const { return pendingInit_.load(); }
    // Whether a scan waits for the radio to come on.
    bool scanPendingPowerOn() const { return scanPendingPowerOn_.load(); }

    // --- Scan and found list ---
    void startScanningForUUIDString(const std::string& uuid);
    void stopScanning();
    void clearFoundPeripherals();
    void clearDevices();
    std::vector<dev::BlePeripheralPtr> foundPeripherals() const;
    std::vector<int> foundRSSIs() const;
    // The found lists read together, so that they match.
    std::pair<std::vector<dev::BlePeripheralPtr>, std::vector<int>> foundDevices() const;
    // Peripherals of the older connected-peripheral retrieval; always empty here.
    std::vector<dev::BlePeripheralPtr> connectedPeripherals() const { return {}; }

    // --- Connection ---
    void connectPeripheral(const dev::BlePeripheralPtr& peripheral, int connectTimeout);
    void disconnectPeripheral(const dev::BlePeripheralPtr& peripheral);
    void disconnectTryingPeripheral();
    std::vector<std::shared_ptr<GA_BTv4PeripheralService>> connectedServices() const;
    dev::BlePeripheralPtr getConnectedPeripheral() const;
    std::optional<std::vector<dev::BlePeripheralPtr>> retrievePeripheralsWithUUID(const std::string& identifier);
    std::optional<std::vector<dev::BlePeripheralPtr>> retrieveConnectedPeripheralsWithServices(const dev::BleUuid& service);

    // --- Queries ---
    static bool isPeripheralConnected(const dev::BlePeripheralPtr& peripheral);
    static bool isPeripheralConnectedOrConnecting(const dev::BlePeripheralPtr& peripheral);
    bool isConnectingPeripheral() const;
    int centralState() const;
    bool isBluetoothEnabled() const { return centralState() == 5; }
    bool isBluetoothUnsupported() const { return centralState() == 2; }
    bool isCBCentralManagerStatePoweredOff() const { return centralState() == 4; }
    static std::string convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& peripheral);
    static bool isIosVersionLargerOrEqual(const std::string& version);

    // dev::BleCentralDelegate (the central's queue).
    void centralDidUpdateState(dev::BleCentral& central) override;
    void centralDidDiscover(dev::BleCentral&, const dev::BlePeripheralPtr& p, const dev::BleAdvertisement& adv,
                            int rssi) override;
    void centralDidConnect(dev::BleCentral&, const dev::BlePeripheralPtr& p) override;
    void centralDidFailToConnect(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                                 const std::optional<dev::BleError>& e) override;
    void centralDidDisconnect(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                              const std::optional<dev::BleError>& e) override;

protected:
    void init() override;

private:
    std::shared_ptr<GA_BTv4DiscoveryDelegate> discoveryDelegate() const;
    std::shared_ptr<PeripheralDelegate> peripheralDelegate() const;
    bool codeIs2713() const;
    bool nameMatches(const std::optional<std::string>& name) const;
    void sendListRefreshEvents();
    void startCentralScan();
    void startTimer_ConnectPeripheralTimeout();
    void stopTimer_ConnectPeripheralTimeout();
    void startTimer_TriggerDeviceListRefreshWhenRssiUpdated();
    void stopTimer_TriggerDeviceListRefreshWhenRssiUpdated();
    void refreshTick();
    void checkInactiveDevices();

    std::shared_ptr<fnd::DispatchQueue> queue_;
    std::shared_ptr<dev::BleCentral> centralManager_;
    std::atomic<int> objClientCode_{0};
    std::atomic<double> rssiRefreshInterval_{5.0};
    std::atomic<bool> pendingInit_{true};
    // A scan asked for while the radio was powering up, started when it reports on.
    std::atomic<bool> scanPendingPowerOn_{false};
    // Orders an asked scan against a state change being heard: the fields below.
    mutable fnd::Mutex scanGate_;
    int heardState_ = 0;  // the last state whose events have all been sent
    std::atomic<bool> isSuccessConnected_{false};
    std::atomic<int> objConnectTimeout_{10};
    std::atomic<int> minRSSI_{-127};
    std::atomic<bool> isAllowTriggerDeviceListRefreshWhenRssiUpdated_{true};

    mutable fnd::Mutex lock_;  // the fields below
    std::weak_ptr<GA_BTv4DiscoveryDelegate> discoveryDelegate_;
    std::weak_ptr<PeripheralDelegate> peripheralDelegate_;
    std::vector<std::string> targetDeviceNameArray_;
    dev::BlePeripheralPtr peripheralTryingToConnect_;
    std::shared_ptr<fnd::Timer> timer_ConnectPeripheralTimeout_;
    std::shared_ptr<fnd::Timer> timer_TriggerDeviceListRefreshWhenRssiUpdated_;
    std::map<std::string, fnd::TimePoint> scannedDeviceRssiLastUpdatedTime_;
    std::vector<dev::BlePeripheralPtr> foundPeripherals_;
    std::vector<int> foundRSSIs_;
    std::vector<std::shared_ptr<GA_BTv4PeripheralService>> connectedServices_;
};

}  // namespace zenta
