#pragma once
// One connected ZENTA Bluetooth LE reader: the peripheral's delegate. It finds the reader service (FFA0)
// and its write (FFA2), write-without-response (FFA3) and notify characteristics, subscribes to
// notifications, writes outgoing bytes in the chunk sizes and pacing each client code needs, and passes
// received bytes, write confirmations and RSSI readings up to its peripheral delegate (the link
// controller). Platform events arrive on the central's queue; sends run on the caller's thread.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/device/BlePeripheral.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Value.h"

namespace zenta {

class GA_BTv4PeripheralService;

// The reader's GATT layout.
inline constexpr const char* kGA_ServiceUUID_ZazuDad = "FFA0";
inline constexpr const char* kGA_CharacteristicUUID_ReceiveData = "FFA1";
inline constexpr const char* kGA_CharacteristicUUID_SendData = "FFA2";
inline constexpr const char* kGA_CharacteristicUUID_SendDataWithoutResponse = "FFA3";
inline constexpr const char* kGA_ServiceUUID_PhareSettingBroadcast = "FFE0";

// What the central and the service objects report to the link controller. Every event is optional.
class PeripheralDelegate {
public:
    virtual ~PeripheralDelegate() = default;
    virtual void onPeripheralConnectivityChanged(const std::shared_ptr<GA_BTv4PeripheralService>&) {}
    virtual void onCentralManagerDidReset() {}
    virtual void onReceivedBTv4Data(const fnd::Bytes&, const std::shared_ptr<GA_BTv4PeripheralService>&) {}
    virtual void onReceivedRSSI(int) {}
    virtual void onBTv4Error_PeripheralService(int) {}
    virtual void onCharacteristicFound_SendData() {}
    virtual void onCharacteristicFound_SendDataWithoutResponse() {}
    virtual void onCharacteristicFound_ReceiveData() {}
    virtual void onDidWriteValue() {}
    virtual void onCharacteristicFound_SendData_RestoreState() {}
    virtual void onCharacteristicFound_ReceiveData_RestoreState() {}
};

// A 32-digit UUID text in its 8-4-4-4-12 form; any other text unchanged.
std::string Convert128bitUUID2PunctuatedByHyphens(const std::string& uuid);
// The platform UUID of one of the texts above.
dev::BleUuid GA_BTv4UUID(const char* text);

class GA_BTv4PeripheralService : public fnd::Object, public dev::BlePeripheralDelegate {
public:
    static std::shared_ptr<GA_BTv4PeripheralService> create(const dev::BlePeripheralPtr& peripheral,
                                                            std::weak_ptr<PeripheralDelegate> controller);
    GA_BTv4PeripheralService(dev::BlePeripheralPtr peripheral, std::weak_ptr<PeripheralDelegate> controller);
    ~GA_BTv4PeripheralService() override;

    // Class-wide write settings (client code 11): any non-zero mode writes its chunks without response;
    // the pause after every fourth such chunk is `interval` × 1.25 ms.
    static void setWriteResponseMode(int mode);
    static void setWriteWithoutResponseDelayInterval(double interval);
    // How long a chunk written with response waits for its confirmation before the send gives up.
    static constexpr fnd::Duration kWriteConfirmationTimeout = std::chrono::seconds(2);

    dev::BlePeripheralPtr peripheral() const;
    void setObjClientCode(int code) { objClientCode_.store(code); }
    int objClientCode() const { return objClientCode_.load(); }
    int didWriteValueCompletedCount() const { return didWriteValueCompletedCount_.load(); }
    std::string characteristicUUID_ReceiveData() const;

    // Forgets the peripheral (and stops being its delegate).
    void reset();
    void startDiscoverServices();
    // With response, as sendBTv4DataWithDict with {"data": data}.
    void sendBTv4Data(const fnd::Bytes& data);
    // "data" (bytes), "isWithResponse" (default true), "withoutResponseMTU" (default 100).
    void sendBTv4DataWithDict(const fnd::Dictionary& dict);
    void setCharacteristicNotifications(bool enabled);
    void enteredBackground() { setCharacteristicNotifications(false); }
    void enteredForeground() { setCharacteristicNotifications(true); }
    void setupReadCharacteristicNotify();

    // dev::BlePeripheralDelegate (the central's queue).
    void peripheralDidDiscoverServices(const dev::BlePeripheralPtr& p, const std::optional<dev::BleError>& e) override;
    void peripheralDidDiscoverCharacteristics(const dev::BlePeripheralPtr& p, const dev::BleServicePtr& service,
                                              const std::optional<dev::BleError>& e) override;
    void peripheralDidUpdateValue(const dev::BlePeripheralPtr& p, const dev::BleCharacteristicPtr& c,
                                  const std::optional<dev::BleError>& e) override;
    void peripheralDidWriteValue(const dev::BlePeripheralPtr& p, const dev::BleCharacteristicPtr& c,
                                 const std::optional<dev::BleError>& e) override;
    void peripheralDidReadRSSI(const dev::BlePeripheralPtr& p, int rssi, const std::optional<dev::BleError>& e) override;

protected:
    void init() override;

private:
    std::shared_ptr<PeripheralDelegate> controller() const { return peripheralDelegate_.lock(); }
    void writeClient11(const dev::BlePeripheralPtr& p, const dev::BleCharacteristicPtr& chr, const fnd::Bytes& data);
    void writeChunks(const dev::BlePeripheralPtr& p, const dev::BleCharacteristicPtr& chr, const fnd::Bytes& data,
                     size_t size);

    const std::weak_ptr<PeripheralDelegate> peripheralDelegate_;
    std::atomic<int> objClientCode_{7};
    std::atomic<int> didWriteValueCompletedCount_{-1};
    // One send at a time; the thread inside a send, so that a nested send from its waits is refused.
    fnd::Mutex sendLock_;
    std::atomic<std::thread::id> sendingThread_{};
    mutable fnd::Mutex lock_;  // the fields below
    dev::BlePeripheralPtr servicePeripheral_;
    dev::BleServicePtr objCBService_ZazuDad_;
    dev::BleCharacteristicPtr objCBCharacteristic_SendData_;
    dev::BleCharacteristicPtr objCBCharacteristic_ReceiveData_;
    dev::BleCharacteristicPtr objCBCharacteristic_SendDataWithoutResponse_;
    dev::BleUuid objCBUUID_ReceiveData_{kGA_CharacteristicUUID_ReceiveData};
};

}  // namespace zenta
