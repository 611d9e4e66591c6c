#pragma once
// The library's Bluetooth LE central: scans, connects, finds the reader's service "FF00" with its read
// (notify) and write characteristics, writes framed commands and gathers reply notifications into packets.
// One instance per process (fnd::Shared); its central's events arrive on the main queue.
//
// A read runs the calling thread's run loop until the first notification, a time-out or the loss of the
// link, then for the continue window so that the rest of the reply comes in, and past it, within the read's
// time-out, while the packet announced by its length is not yet whole and its pieces keep coming (at most
// 5 s apart); a main-thread caller keeps
// receiving Bluetooth events meanwhile, and another thread is woken by the events that concern it.
#include <memory>
#include <optional>
#include <vector>

#include "platform/device/BleCentral.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "reader/v50/TransClient.h"

namespace v50 {

// Takes one packet off the front of received bytes: its first two bytes, big-endian, plus 2 give its
// length; a packet cut short by the end of the bytes is taken as it stands. Nothing while fewer than two
// bytes are there.
std::optional<fnd::Bytes> cutPacket(fnd::Bytes& received);

struct PeripheralInfo {
    dev::BlePeripheralPtr peripheral;
    dev::BleAdvertisement advertisementData;
    int RSSI = 0;
};

// The transport's events, passed on to the facade. Every method is optional.
class BlueToothDelegate {
public:
    virtual ~BlueToothDelegate() = default;
    virtual void onScanTimeOut() {}
    virtual void onConnectTimeOut(const dev::BlePeripheralPtr&) {}
    virtual void onReadTimeOut(const dev::BlePeripheralPtr&) {}
    virtual void centralManagerDidUpdateState(dev::BleManagerState) {}
    virtual void centralManagerDidDiscoverPeripheral(const dev::BlePeripheralPtr&, const dev::BleAdvertisement&,
                                                     int /*rssi*/) {}
    virtual void centralManagerDidConnectPeripheral(const dev::BlePeripheralPtr&) {}
    virtual void centralManagerDidFailToConnectPeripheral(const dev::BlePeripheralPtr&,
                                                          const std::optional<dev::BleError>&) {}
    virtual void centralManagerDidDisconnectPeripheral(const dev::BlePeripheralPtr&,
                                                       const std::optional<dev::BleError>&) {}
    virtual void peripheralDidDiscoverServices(const dev::BlePeripheralPtr&) {}
    virtual void peripheralDidDiscoverCharacteristicsForService(const dev::BlePeripheralPtr&,
                                                                const dev::BleServicePtr&) {}
    virtual void peripheralDidUpdateValueForCharacteristic(const dev::BlePeripheralPtr&,
                                                           const dev::BleCharacteristicPtr&,
                                                           const std::optional<dev::BleError>&) {}
    virtual void peripheralDidWriteValueForCharacteristic(const dev::BlePeripheralPtr&,
                                                          const dev::BleCharacteristicPtr&,
                                                          const std::optional<dev::BleError>&) {}
    virtual void peripheralDidUpdateNotificationStateForCharacteristic(const dev::BlePeripheralPtr&,
                                                                       const dev::BleCharacteristicPtr&,
                                                                       const std::optional<dev::BleError>&) {}
    virtual void peripheralDidReadRSSI(const dev::BlePeripheralPtr&, int /*rssi*/,
                                       const std::optional<dev::BleError>&) {}
};

class BlueToothSDK : public fnd::Object,
                     public dev::BleCentralDelegate,
                     public dev::BlePeripheralDelegate,
                     public TransDelegate {
public:
    static std::shared_ptr<BlueToothSDK> sharedInstance();

    bool scanForPeripheralsWithTimeOut(int seconds);
    void stopScanPeripherals();
    bool connect(const dev::BlePeripheralPtr& peripheral, int timeoutSeconds);
    // The given peripheral, or the current one when null.
    void disConnect(const dev::BlePeripheralPtr& peripheral);

    bool isBlueToothEnable() const;
    bool isReadWriteCharacteristicReady() const;
    bool isBlueToothConnected() const;

    dev::BlePeripheralPtr peripheral() const;
    std::vector<PeripheralInfo> peripheralInfosArr() const;
    void setDelegate(std::weak_ptr<BlueToothDelegate> delegate);

    // TransDelegate.
    using TransDelegate::writeData;
    int writeData(const Command& command, bool force) override;
    BtRsp readDataWait(int windowMs, int timeoutSeconds) override;
    bool hasData() override;
    std::optional<fnd::Bytes> readBuffer() override;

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
    void peripheralDidWriteValue(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr&,
                                 const std::optional<dev::BleError>&) override;
    void peripheralDidUpdateNotificationState(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr&,
                                              const std::optional<dev::BleError>&) override;
    void peripheralDidReadRSSI(const dev::BlePeripheralPtr&, int rssi, const std::optional<dev::BleError>&) override;

    static constexpr const char* kServiceUuid = "FF00";

protected:
    void init() override;

private:
    std::shared_ptr<BlueToothDelegate> listener() const;
    void clearLink();
    // Makes a waiting read look at its conditions again.
    void wakeReader();
    size_t bufferedBytes() const;
    // The received bytes hold the whole packet their first two bytes announce.
    bool packetComplete() const;
    void onScanTimeOut();
    void onConnectTimeOut(const dev::BlePeripheralPtr& peripheral);

    std::shared_ptr<dev::BleCentral> manager_;
    mutable fnd::Mutex m_;
    // Guarded by m_.
    dev::BlePeripheralPtr peripheral_;
    dev::BleCharacteristicPtr readCharacteristic_;
    dev::BleCharacteristicPtr writeCharacteristic_;
    bool isConnected_ = false;
    dev::BleManagerState centralState_ = dev::BleManagerState::Unknown;
    bool scanWhenOn_ = false;  // a scan asked before the radio was heard on
    std::vector<PeripheralInfo> peripheralInfos_;
    fnd::Bytes buffer_;  // received reply bytes in arrival order
    bool readFinish_ = true;
    bool isWaitingForData_ = false;
    fnd::Thread reader_;  // the thread of the read under way
    std::shared_ptr<fnd::Timer> scanTimer_;
    std::shared_ptr<fnd::Timer> connectTimer_;
    std::weak_ptr<BlueToothDelegate> delegate_;
};

}  // namespace v50
