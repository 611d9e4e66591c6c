#pragma once
// The Bluetooth LE central that reaches the Corva Bluetooth readers: scanning, blocking opens (by peripheral
// or by identifier) and close, discovery of the transparent-UART and Device Information services, the module
// check after each connection (revisions, and on two module generations a memory patch) that ends by turning
// reply notifications on, 'M' command frames out and 'm' reply frames reassembled in.
//
// Threads: central and peripheral events arrive on the main queue; opens and close block their caller and turn
// its run loop in 1 s turns meanwhile; complete reply frames go to the reply sink on one serial reply queue, so
// replies are parsed one at a time and in order.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/BleCentral.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sync.h"
#include "reader/corva/CommunicationCallBack.h"
#include "reader/corva/CorvaBleFrame.h"
#include "reader/corva/CorvaMyPeripheral.h"

namespace corva {

// "41" → "65": each two hex digits as one byte, written in decimal; nothing for odd length or a non-hex digit.
std::optional<std::string> stringFromHexString(std::string_view hex);

class ITBluetoothController : public dev::BleCentralDelegate,
                              public dev::BlePeripheralDelegate,
                              public MyPeripheralDelegate,
                              public ReliableBurstDataDelegate,
                              public std::enable_shared_from_this<ITBluetoothController> {
public:
    static constexpr const char* kIsscService = "49535343-FE7D-4AE5-8FA9-9FAFD205E455";
    static constexpr const char* kTransRx = "49535343-8841-43F4-A8D4-ECBE34729BB3";
    static constexpr const char* kTransTx = "49535343-1E4D-4BD9-BA61-23C647249616";
    static constexpr const char* kConnectionParameter = "49535343-6DAA-4D02-ABF6-19569ACA69FE";
    static constexpr const char* UUIDSTR_AIR_PATCH_CHAR = "49535343-ACA3-481C-91EC-D85E28A60318";
    static constexpr const char* kDeviceInformation = "180A";

    explicit ITBluetoothController(std::weak_ptr<CorvaBleReplySink> sink);
    ~ITBluetoothController() override;
    ITBluetoothController(const ITBluetoothController&) = delete;
    ITBluetoothController& operator=(const ITBluetoothController&) = delete;

    void open();
    void setDebug(int debug) { corvaLog1_.store(debug); }
    void setCommunication(std::weak_ptr<CommunicationCallBack> callback);
    std::shared_ptr<CommunicationCallBack> communication() const;
    void setItdeviceListener(std::shared_ptr<DeviceSearchListener> listener);
    std::shared_ptr<DeviceSearchListener> itdeviceListener() const;

    void startScan();
    void stopScan();
    // Blocking opens: 0 when the link is usable, -1 otherwise.
    int openDevice(const dev::BlePeripheralPtr& peripheral, std::weak_ptr<CommunicationCallBack> cb, int timeoutMs);
    int openDevice(const std::string& identifier, std::weak_ptr<CommunicationCallBack> cb, int timeoutMs);
    void closeDevice();
    bool getCommState() const { return comm_state_.load(); }
    // Frames and writes one command: 0 when nothing was written (no link, or a command over 2044 bytes),
    // else the wrapper's result.
    int sendTransparentData(fnd::ByteView command, int timeoutMs);

    // Central events (main queue).
    void centralDidUpdateState(dev::BleCentral& central) override;
    void centralDidDiscover(dev::BleCentral&, const dev::BlePeripheralPtr& p, const dev::BleAdvertisement& adv,
                            int rssi) override;
    void centralDidConnect(dev::BleCentral&, const dev::BlePeripheralPtr& p) override;
    void centralDidFailToConnect(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                                 const std::optional<dev::BleError>& e) override;
    void centralDidDisconnect(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                              const std::optional<dev::BleError>& e) override;
    // Peripheral events (main queue).
    void peripheralDidDiscoverServices(const dev::BlePeripheralPtr& p, const std::optional<dev::BleError>& e) override;
    void peripheralDidDiscoverCharacteristics(const dev::BlePeripheralPtr& p, const dev::BleServicePtr& s,
                                              const std::optional<dev::BleError>& e) override;
    void peripheralDidUpdateValue(const dev::BlePeripheralPtr& p, const dev::BleCharacteristicPtr& c,
                                  const std::optional<dev::BleError>& e) override;
    void peripheralDidUpdateNotificationState(const dev::BlePeripheralPtr& p, const dev::BleCharacteristicPtr& c,
                                              const std::optional<dev::BleError>& e) override;
    // Wrapper events.
    void didReceiveTransparentData(CorvaMyPeripheral&, fnd::ByteView data) override;
    void didUpdateTransDataNotifyStatus(CorvaMyPeripheral&, bool notify) override;
    void didUpdateHardwareRevision(CorvaMyPeripheral&, const std::string& text,
                                   const std::optional<dev::BleError>& e) override;
    void didUpdateFirmwareRevision(CorvaMyPeripheral&, const std::string& text,
                                   const std::optional<dev::BleError>& e) override;
    void didReceiveMemoryAddress(CorvaMyPeripheral&, fnd::ByteView address, int length, fnd::ByteView data) override;
    void didWriteMemoryAddress(CorvaMyPeripheral&, const std::optional<CorvaISError>& e) override;
    void reliableBurstData(ReliableBurstData&, const dev::BleCharacteristicPtr&) override {}

    std::shared_ptr<CorvaMyPeripheral> connectedPeripheral() const;
    // TRANS_TX notifies: the module check has finished and replies can arrive.
    bool repliesOn() const;
    std::vector<std::shared_ptr<CorvaMyPeripheral>> devicesList() const;

private:
    using Wrapper = std::shared_ptr<CorvaMyPeripheral>;
    // Reports a newly listed peripheral to the search listener on the main thread.
    void report(const dev::BlePeripheralPtr& p, const std::string& name);
    // The wrapper at devicesListIndex, if any.
    Wrapper indexed() const;
    Wrapper listed(const dev::BlePeripheralPtr& p, int* index = nullptr) const;
    // Turns the caller's run loop until startopen, or the time-out of (timeoutMs / 1000) whole seconds.
    int waitForOpen(int timeoutMs);
    void log(const std::string& line) const;

    const std::weak_ptr<CorvaBleReplySink> sink_;
    const std::shared_ptr<fnd::DispatchQueue> replyQueue_;
    std::atomic<int> corvaLog1_{0};
    std::atomic<bool> comm_state_{false};
    std::atomic<bool> startopen_{false};

    mutable fnd::Mutex m_;
    std::shared_ptr<dev::BleCentral> manager_;
    std::weak_ptr<CommunicationCallBack> itcommunicatCallBack_;
    std::shared_ptr<DeviceSearchListener> itdeviceListener_;
    std::vector<Wrapper> devicesList_;
    int devicesListIndex_ = 0;
    Wrapper myCurrentPeripheral_ = std::make_shared<CorvaMyPeripheral>();
    Wrapper connectedPeripheral_;
    bool isISSCPeripheral_ = false;
    std::string hardwareRevision_;
    std::string firmwareRevision_;
    std::shared_ptr<fnd::Timer> scanTimer_;
    bool scanWhenOn_ = false;  // a scan asked before the radio was heard on

    // Main queue only.
    CorvaBleFrame reassembly_;
};

}  // namespace corva
