#pragma once
// The engine's classic-Bluetooth link controller. The classic link is switched off in this system: accessory
// scanning, connection and session I/O do nothing and no accessory ever connects, so every classic send
// stops at its connection test. What remains is the controller's state and reset, the accessory name test
// and the unwrapping of classic replies (8 header bytes and 1 trailer byte around each).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"

namespace zenta {

// The receiver of the classic link's callbacks (the engine facade). Every event is optional.
class GA_GenericBTv2ControllerDelegate {
public:
    virtual ~GA_GenericBTv2ControllerDelegate() = default;
    virtual void onBTv2DeviceConnectedAndOpenedSession() {}
    virtual void onBTv2Error(int) {}
    virtual void onBTv2DataReceived(const fnd::Bytes&) {}
};

class GA_GenericBTv2Controller : public fnd::Object {
public:
    static std::shared_ptr<GA_GenericBTv2Controller> sharedInstance();
    // Forgets the shared instance; the next sharedInstance() creates a new one.
    static void releaseSharedController();

    GA_GenericBTv2Controller() = default;
    ~GA_GenericBTv2Controller() override;

    void setDelegate(std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate);
    std::shared_ptr<GA_GenericBTv2ControllerDelegate> delegate() const;
    void setObjClientCode(int code) { objClientCode_.store(code); }
    int objClientCode() const { return objClientCode_.load(); }
    bool isConnectedBTv2Device() const { return isConnectedBTv2Device_.load(); }
    void setTargetDeviceNameArray(std::vector<std::string> names);
    std::vector<std::string> targetDeviceNameArray() const;
    void setTargetProtocolStringArray(std::vector<std::string> protocols);
    std::vector<std::string> targetProtocolStringArray() const;
    void setPollingScanTimeout(int seconds) { pollingScanTimeout_.store(seconds); }
    int pollingScanTimeout() const { return pollingScanTimeout_.load(); }

    // --- Scan and connection (no classic transport here) ---
    void scanBTv2Device(const std::vector<std::string>&, const std::vector<std::string>&, int) {}
    void stopScanBTv2() { stopPollingScan_BTv2(); }
    void startpollingScan_BTv2();
    void stopPollingScan_BTv2();
    void handlePollingScanTimeout_BTv2() {}
    void pollingScan_BTv2() {}
    void addObserver_BTv2() {}
    void removeObserver_BTv2() {}
    void connectBTv2Device(const std::shared_ptr<fnd::Object>&) {}
    std::shared_ptr<fnd::Object> getConnectedEAAccessory() const { return nullptr; }
    bool isConnectedBTv2DeviceWithProtocolOfZENTA() const { return false; }
    void closeBTv2SessionAndReset();
    void performSelector_onBTv2DeviceConnectedAndOpenedSession();

    // --- Link events ---
    // Errors 0 and 1 mean the link is gone; every error is passed on.
    void onBTv2Error(int error);
    // Unwraps a classic reply and passes it on for the client codes that read the classic link.
    void onBTv2RawDataReceived(const fnd::Bytes& data);
    void sendBTv2Data(const fnd::Bytes& data, int maxSendDataBlockSize);
    void onBTv2RawDataSent(const fnd::Bytes&) {}
    void accessoryDidConnect() {}
    void accessoryDidDisconnect() {}
    // True when no filter is set, one filter is empty, or the name contains a filter (any case).
    bool isAccessoryNameValid(const std::string& name) const;

private:
    mutable fnd::Mutex lock_;
    std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate_;  // under lock_
    std::vector<std::string> targetDeviceNameArray_;            // under lock_
    std::vector<std::string> targetProtocolStringArray_;        // under lock_
    std::atomic<bool> isConnectedBTv2Device_{false};
    std::atomic<int> objClientCode_{5};
    std::atomic<int> pollingScanTimeout_{1};
};

}  // namespace zenta
