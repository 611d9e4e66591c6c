#pragma once
// The adapter of the V50 Bluetooth reader (type 25) over the V50 library facade: it scans for readers,
// connects one, reads its PSAM number, the card number and the card data (the reader takes the PIN and
// encrypts), cancels, and turns the library's callbacks into the base class's reports. Reads run on a
// queue of their own, never on the main thread; the library's callbacks may come from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"
#include "reader/manager/BTBaseManager.h"
#include "reader/v50/QmEMV.h"

class BTV50 : public BTBaseManager, public v50::QmEMVDelegate {
public:
    // What the adapter uses of the library; the application's is the library itself, tests script one.
    class Driver {
    public:
        virtual ~Driver() = default;
        virtual void setDelegate(std::weak_ptr<v50::QmEMVDelegate> delegate) = 0;
        virtual void scanBTDevice(int seconds) = 0;
        virtual void stopScanBT() = 0;
        virtual void connectBT(const dev::BlePeripheralPtr& peripheral, int connectTimeout) = 0;
        virtual void getDeviceInfo() = 0;
        virtual void getCardNumber() = 0;
        virtual void startPOS(const std::string& orderId, const std::string& transLogo, int32_t cash,
                              int transactType) = 0;
        virtual bool cancelWaitForCard() = 0;
    };

    static constexpr double kScanDelaySeconds = 0.5;
    static constexpr int kScanSeconds = 60;
    static constexpr int kConnectSeconds = 15;

    static std::shared_ptr<BTV50> sharedAudioPosInstance();
    // Makes the next shared instance of this world use the driver (before the instance is first used).
    static void useDriver(std::shared_ptr<Driver> driver);
    // Enters the adapter in the facade's table for type 25.
    static void install();

    ~BTV50() override;

    // --- the adapter ---
    void setListener(const std::shared_ptr<ZkPOSDelegate>& manager) override;
    void scanNewDevices() override;
    void connectBT_Peripheral(const dev::BlePeripheralPtr& peripheral) override;
    void getKsn() override;
    void getKsn_() override { getKsn(); }
    void getCardNo() override;
    void getCardData() override;
    void stopSwipe() override;

    // --- the scan screen ---
    void posDidConnect() override;
    void posConnectCancel() override;

    // --- library callbacks ---
    void onQmEMVReturnDeviceInfo(const fnd::Value& info) override;
    void onQmCardNumber(const std::string& cardNo) override;
    void onQmEMVICData(const fnd::Value& data) override;
    void onQmEMVTrackData(const fnd::Value& data) override;
    void onQmEMVWaitingForCard() override;
    void onQmEMVPOSCancel(bool) override;
    void onQmEMVError(int code, const std::string& message) override;
    void onQmEMVDeviceNotConnect() override;
    void onQmEMVBTFindNewPeripheral(const dev::BlePeripheralPtr& peripheral, const dev::BleAdvertisement& advertisement,
                                    int rssi) override;
    void onQmEMVBTConnected(const dev::BlePeripheralPtr& peripheral) override;
    void onQmEMVBTDisconnected() override;
    void onQmEMVBTScanTimeout() override;
    void onQmEMVBTConnectTimeout() override;
    void onQmEMVBluetoothPowerOff() override;

protected:
    void init() override;

private:
    // Queues the read's exchange with the library behind the reads asked before it.
    void runRead(Read read, std::function<void(Driver&)> exchange);
    bool endRead(Read read);
    void failOpenRead(const std::string& msg);
    void cardData(bool chip, const fnd::Value& data);

    std::shared_ptr<Driver> driver_;
    // The library runs each read whole before it returns: reads run here, one at a time, off the main thread.
    std::shared_ptr<fnd::DispatchQueue> reads_;
    // The read in progress; a report for a read that has already ended is dropped.
    std::atomic<Read> read_{Read::None};
    // Reads asked so far, and the last of them asked when a card read was stopped.
    std::atomic<uint64_t> readsAsked_{0};
    std::atomic<uint64_t> readsStopped_{0};
};
