/*
 * Declares a callback interface and a controller whose methods fall into requests, engine events
 * and internal steps. A request checks the mode and the engine's state, sets flags and starts the
 * engine's work; a handler later turns the engine's answer into flag changes and delegate calls.
 * The connecting flag, the retry count and the timer dictionary link the two: connecting writes
 * them, and the disconnect handler reads them to choose between another try and a report. Each
 * access is consistent by itself, but a sequence of several is not one atomic step.
 */
#pragma once
// The Bluetooth side of the EMV device core: scanning for readers, connecting, disconnecting and
// reconnecting a Bluetooth LE reader whose connection attempt fails, for classic Bluetooth (BTv2) and
// Bluetooth LE (BTv4). The core forwards the application's requests and the engine's link events here; the
// results go to the delegate (the core).
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/BlePeripheral.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Value.h"

namespace zenta {

// Each callback has an empty body, so an implementer overrides just the ones it needs. The
// controller holds its delegate weakly, so someone else must keep it alive.
class EmvDevice_BluetoothControllerDelegate {
public:
    virtual ~EmvDevice_BluetoothControllerDelegate() = default;
    virtual void onBTControllerBTv2DeviceListRefresh(const fnd::Array& /*devices*/) {}
    virtual void onBTControllerBTv2Connected() {}
    virtual void onBTControllerBTv2Disconnected() {}
    virtual void onBTControllerBTv2ScanTimeout() {}
    // Sent only with a non-empty list, and not while a BTv4 reader is connected.
    virtual void onBTControllerBTv4DeviceListRefresh(const fnd::Array& /*peripherals*/) {}
    virtual void onBTControllerBTv4Connected() {}
    virtual void onBTControllerBTv4Disconnected() {}
    virtual void onBTControllerBTv4ScanTimeout() {}
    // Sent only while the connecting flag is set, so the handlers must report a time-out before
    // they reset that flag.
    virtual void onBTControllerBTv4ConnectTimeout() {}
    virtual void onBTControllerRequestEnableBluetoothInSettings() {}
    virtual void onBTControllerReturnError(int /*errorType*/, const std::string& /*errorMessage*/) {}
    virtual void onBTControllerRequestPrintDebugLog(const std::string& /*text*/) {}
};

// Deferred work takes pointers to this object from sharedSelf, so it must be owned by a
// shared_ptr, as the one from sharedController() is.
class EmvDevice_BluetoothController : public fnd::Object {
public:
    static std::shared_ptr<EmvDevice_BluetoothController> sharedController();

    void setDelegate(std::weak_ptr<EmvDevice_BluetoothControllerDelegate> delegate);
    std::shared_ptr<EmvDevice_BluetoothControllerDelegate> delegate() const;

    // --- Fields ---
    int connectBTv4Timeout() const { return connectBTv4Timeout_.load(); }
    void setConnectBTv4Timeout(int seconds) { connectBTv4Timeout_.store(seconds); }
    int connectRetryCountBTv4() const { return connectRetryCountBTv4_.load(); }
    bool isMonitoringBTv2() const { return isMonitoringBTv2_.load(); }
    void setIsMonitoringBTv2(bool v) { isMonitoringBTv2_.store(v); }
    bool isMonitoringBTv4() const { return isMonitoringBTv4_.load(); }
    void setIsMonitoringBTv4(bool v) { isMonitoringBTv4_.store(v); }
    bool isConnectingBTv4Device() const { return isConnectingBTv4Device_.load(); }
    bool isRetryingConnectionBTv4() const { return isRetryingConnectionBTv4_.load(); }
    void setIsRetryingConnectionBTv4(bool v) { isRetryingConnectionBTv4_.store(v); }
    // Returns a copy; changing it has no effect until it is passed back through the setter.
    fnd::Dictionary connectBTv4TimerDict() const;
    void setConnectBTv4TimerDict(fnd::Dictionary d);
    fnd::Dictionary tempConnectingPeripheral() const;
    void setTempConnectingPeripheral(fnd::Dictionary d);
    // callFrom names the calling method; the stored value does not depend on it.
    void updateConnectRetryCountBTv4(int count, const std::string& callFrom);
    void updateIsConnectingBTv4Device(bool isConnecting, const std::string& callFrom);

    // --- Requests ---
    void scanBTv2(const std::vector<std::string>& deviceNames, const std::vector<std::string>& protocols,
                  int scanTimeout);
    void stopScanBTv2(bool isCheckMode);
    void connectBTv2(const std::shared_ptr<fnd::Object>& accessory);
    void disconnectBTv2();
    void scanBTv4(const std::vector<std::string>& deviceNames, int scanTimeout);
    void scanBTv4(const std::vector<std::string>& deviceNames);
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral);
    // A connectTimeout below 5 seconds is raised to 5.
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout);
    // Takes a general value rather than a string so that null, non-text and empty input can each
    // be reported with its own message.
    void connectBTv4withUUID(const fnd::Value& uuid, int connectTimeout);
    std::string getPeripheralUUID(const std::shared_ptr<fnd::Object>& peripheral);
    void stopScanBTv4(bool isCheckMode);
    // Returns false if there was no BTv4 mode, attempt or link to end; the scan, the retry count
    // and the remembered peripheral are cleared even then.
    bool disconnectBTv4();

    // --- Engine events ---
    void handleGACallback_onBTv2DeviceListRefresh(const fnd::Array& devices, const fnd::Array& foundDevices);
    void handleGACallback_onBTv2DeviceConnected();
    void handleGACallback_onBTv2DeviceDisconnected();
    void handleGACallback_onBTv2ScanTimeout();
    void handleGACallback_onBTv2Error(int error);
    void handleGACallback_onBTv4DeviceListRefreshWithDict(const fnd::Dictionary& dict);
    void handleGACallback_onBTv4DeviceListRefresh(const dev::BlePeripheralPtr& connected,
                                                  const std::vector<dev::BlePeripheralPtr>& foundDevices,
                                                  const std::vector<int>& rssi);
    void handleGACallback_onBTv4PeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& peripherals);
    void handleGACallback_onBTv4WillRestoreState(const fnd::Dictionary& dict);
    void handleGACallback_onBTv4DeviceConnected();
    void handleGACallback_onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& dict);
    void handleGACallback_onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& peripherals,
                                            const std::vector<int>& rssi);
    void handleGACallback_onBTv4Error(int error);
    void handleGACallback_onBTv4ReceivedRSSI(int rssi);
    void handleGACallback_onBTv4DidUpdateState(int state);

    // --- Internal operations ---
    bool isPassChecking_ScanOrConnect_BTv2();
    bool isPassCommonScanAndConnectChecking_BTv4();
    void stopScanAndClearFoundPeripheralsBTv4();
    void resetConnectingFlagAndSelectorBTv4();
    void reconnectBTv4();
    bool Reconnect_isBTv4ConnectTimeout();
    void triggerOnError(int errorType, const std::string& errorMessage);
    void triggerOnRequestPrintDebugLog(const std::string& text);
    void triggerConnectTimeout(const std::string& reason);
    void triggerOnError_CommModeError_BTv4(const std::string& callFrom);

private:
    // In seconds. It carries the time-out from connectBTv4withUUID to the handler that receives
    // the peripherals later.
    std::atomic<int> connectBTv4Timeout_{30};
    // Retries left. connectBTv4 sets it to 8, each reconnect takes one away, and disconnectBTv4
    // sets it to 0.
    std::atomic<int> connectRetryCountBTv4_{8};
    std::atomic<bool> isMonitoringBTv2_{false};
    std::atomic<bool> isMonitoringBTv4_{false};
    // While true, a second connectBTv4 is refused and a dropped link counts as a failed attempt,
    // not as a disconnection.
    std::atomic<bool> isConnectingBTv4Device_{false};
    std::atomic<bool> isRetryingConnectionBTv4_{false};
    // Mutable so that the const getters can lock it.
    mutable fnd::Mutex lock_;
    std::weak_ptr<EmvDevice_BluetoothControllerDelegate> delegate_;  // under lock_
    fnd::Dictionary connectBTv4TimerDict_;                            // under lock_
    // Holds the peripheral that reconnectBTv4 tries again; emptied on disconnect and after the
    // last retry has started.
    fnd::Dictionary tempConnectingPeripheral_;                        // under lock_
};

}  // namespace zenta
