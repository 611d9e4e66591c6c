#pragma once
// The reader library's facade and its report protocol. The adapter takes the shared facade
// (QmEMV::sharedQmEMV(), the process's QmEMVEx), makes itself the delegate and calls it to scan, connect,
// read the device information, read a card number and run card transactions. Operations that talk to
// the reader block the calling thread until the reader has answered or the wait expired; reports reach
// the delegate on the thread that made the call or delivered the Bluetooth event.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/device/BlePeripheral.h"
#include "platform/device/BleTypes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace v50 {

// Every report is optional.
class QmEMVDelegate {
public:
    virtual ~QmEMVDelegate() = default;
    virtual void onQmEMVBatteryLow(int /*status*/) {}
    // "uid" (absent when the reader gave none), "terminalId", "psamNo".
    virtual void onQmEMVReturnDeviceInfo(const fnd::Value&) {}
    virtual void onQmCardNumber(const std::string&) {}
    // "encIC", "pan", "expireDate", "psamNo".
    virtual void onQmEMVICData(const fnd::Value&) {}
    // "encTrack", "pan", "expireDate", "psamNo".
    virtual void onQmEMVTrackData(const fnd::Value&) {}
    virtual void onQmEMVWaitingForCard() {}
    virtual void onQmEMVReturnPayResultData(const fnd::Value&) {}
    virtual void onQmEMVPOSCancel(bool) {}
    virtual void onQmEMVDeviceNotConnect() {}
    virtual void onQmEMVError(int /*code*/, const std::string& /*message*/) {}
    virtual void onQmEMVBTFindNewPeripheral(const dev::BlePeripheralPtr&, const dev::BleAdvertisement&, int /*rssi*/) {}
    virtual void onQmEMVBTConnected(const dev::BlePeripheralPtr&) {}
    virtual void onQmEMVBTDisconnected() {}
    virtual void onQmEMVBTScanTimeout() {}
    virtual void onQmEMVBTConnectTimeout() {}
    virtual void onQmEMVBluetoothPowerOff() {}
};

class QmEMV : public fnd::Object {
public:
    // The process's facade, created on first use.
    static std::shared_ptr<QmEMV> sharedQmEMV();

    // A plain facade forwards each operation to the shared one.
    virtual std::string getApiVersion();
    virtual int getQmEMVState();
    virtual void getDeviceInfo();
    virtual void getCardNumber();
    virtual bool showBalance(uint32_t amount);
    // Order identifier, trace number, amount in cents, 1 for a balance enquiry.
    virtual void startPOS(const std::string& orderId, const std::string& transLogo, int32_t cash, int transactType);
    virtual void sendPayResultWithAuthData(const std::string& authData, const std::string& authCode,
                                           const std::string& rspCode, const std::string& issuerScript,
                                           const std::string& emvResult, const std::string& reverFlag);
    virtual bool cancelWaitForCard();
    virtual bool cancelPinInput();
    virtual bool blueToothIsEnable();
    virtual bool isBTConnected();
    virtual void scanBTDevice(int seconds);
    virtual void stopScanBT();
    virtual void connectBT(const dev::BlePeripheralPtr& peripheral, int connectTimeout);
    virtual void disconnectBT();
    virtual void setDelegate(std::weak_ptr<QmEMVDelegate> delegate);
    std::shared_ptr<QmEMVDelegate> delegate() const;

private:
    mutable std::mutex delegateLock_;
    std::weak_ptr<QmEMVDelegate> delegate_;
};

}  // namespace v50
