#pragma once
// The one object through which the system drives the zf200 Bluetooth reader: scan, connect, EMV set-up,
// the reader's identity, card reads ending in the card data string, the host's answer and teardown. It
// owns the connection state (0 none, 1 connected and idle, 2 busy) that guards every operation.
//
// Operations that talk to the reader block the calling thread until it answers; the reply that ends the
// wait arrives on the main thread, so calling one there is a programming error (std::logic_error).
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/device/BlePeripheral.h"
#include "platform/foundation/Object.h"
#include "reader/zf200/FlogCardImpl.h"
#include "reader/zf200/ZkBTManager.h"

namespace zf200 {

// The reader's identity, read once per link.
struct MyDevice {
    std::string psam;
    std::string termid;
    std::string screenLight;
    std::string mySoftVersion;
    std::string hardVersion;
    std::optional<std::string> myAppVersion;
    int needUpdate = 0;
};

// Every report of the controller (skipped while no listener is set).
class MposMainListener {
public:
    virtual ~MposMainListener() = default;
    virtual void onFindDevice(const dev::BlePeripheralPtr&) {}
    virtual void onFinishFindDevice() {}
    virtual void onDeviceConnected() {}
    virtual void onDeviceDisConnected() {}
    virtual void onQmenvError(int /*code*/, const std::string& /*msg*/) {}
    virtual void onGetTrackData(const std::string& /*trackData*/, const std::string& /*bankNo*/) {}
    virtual void onBackCardNo(const std::string&) {}
    virtual void onTransStatusChange(int) {}
    virtual void onInitDeviceComplate(bool) {}
    virtual void onBackCancelFLot() {}
};

class MposMain : public fnd::Object, public ZkBTManagerDelegate, public FlotCardListener {
public:
    static constexpr const char* kNamePrefix = "ZI200Z";
    // The reader application version from which an update is no longer needed.
    static constexpr const char* kUpdateVersion = "1.5.11";
    // How long a new card read waits for the last one to finish ending on the reader: its error shown on the
    // display (five display commands on older firmware, each up to its time-out) and its end reported.
    static constexpr fnd::Duration kLoopEndWait = std::chrono::seconds(20);
    // How long a new card read waits for one stopped at its card wait to end: the reader's card wait, which the
    // stop does not cut short (up to 16 s), then the stop shown on the display.
    static constexpr fnd::Duration kStoppedReadEndWait = std::chrono::seconds(16) + kLoopEndWait;

    // The process's controller, made on first use; the listener is set on every call.
    static std::shared_ptr<MposMain> getMposMain(std::shared_ptr<MposMainListener> listener);

    void setMposMainListener(std::shared_ptr<MposMainListener> listener);
    std::shared_ptr<MposMainListener> mposMainListener() const;
    static std::string getApiVersion() { return "0.8"; }

    void startScanDevice();
    void stopScanDevice();
    int conectionDevice(const dev::BlePeripheralPtr& peripheral);
    bool getConnectState() override { return deviceStatus_ != 0; }
    int sendNullContent(int timeOutMs);
    int finishInitDevice(const std::string& terminaName, const std::string& merchId, const std::string& merchName);
    std::shared_ptr<MyDevice> getDeviceInfo();
    int getTextPan();
    int startPos(const std::string& orderId, const std::string& transLogo, const std::string& cash, int tanstype);
    int cancelWaitForCard();
    // After cancelWaitForCard, when the person cancelled the read: a card its card wait still takes goes with it
    // instead of being kept for the next read.
    void dropCardInFlight();
    // The host's answer to the read: 1 when handed to the card flow, -1 while the reader is busy, -2 when
    // the host's field 55 cannot be handed on whole (over 512 bytes, or a length without bytes).
    int sendPayResult(bool result, const std::string& desc, const std::optional<fnd::Bytes>& filed55, int length);
    void releaseDevice();
    int showMainView();
    int lcdString(int x, int y, const std::string& content);
    int setCreenLight(int value);
    void onBluteethError(const std::string& text);
    void reSetDeviceState(int state, bool isConnection);

    int deviceStatus() const { return deviceStatus_; }
    bool selectKeyStutus() const { return selectKeyStutus_; }
    std::shared_ptr<MyDevice> mDevice() const;
    void setMDevice(std::shared_ptr<MyDevice> device);

    // The card data string: "FA00" (chip) or "FB00" (stripe), the byte count as four hexadecimal digits, the data.
    static std::string cardDataString(const std::string& hexData, int type);
    // 1 when the application version (after "_V") is older than kUpdateVersion.
    static int needUpdateOf(const std::optional<std::string>& appVersion);

    // ZkBTManagerDelegate.
    void zkBTManagerStopScan() override;
    void zkBTManagerFindPeripheral(const dev::BlePeripheralPtr&) override;
    void zkBTManagerDidConnectPeripheral(const dev::BlePeripheralPtr&) override;
    void zkBTManagerDidDisconnectPeripheral(const dev::BlePeripheralPtr&) override;
    void zkBTManagerReceiveData(const fnd::Bytes&) override;

    // FlotCardListener.
    void onBankCardNo(const std::string& cardNo, bool onlyReadCard) override;
    void onBackTransStatus(int status) override;
    void onBackDesData(const std::string& hexData, const std::string& cardNo, int type) override;
    void onFlotError(int code, const std::string& msg) override;
    void onBackCancelFLot() override;
    bool isNewVersion() override;
    std::optional<std::string> getFlotDeviceInfo() override;

protected:
    void init() override;

private:
    template <class Report>
    void report(Report r) const {
        if (auto l = mposMainListener()) r(*l);
    }
    // Moves 1 to 2 in one step; refuses (with the refusal report) otherwise.
    bool claim(const char* refusal = "设备未连接或者设备处于操作中");
    int initDevice();
    // Selects the key group once per link; a failed exchange gives kLinkFailed.
    int selectKeyGroup();
    static constexpr int kLinkFailed = -1;
    int startRead(bool numberOnly, const std::string& orderId, const std::string& transLogo, const std::string& cash,
                  int type);
    static void requireOffMain(const char* operation);

    std::atomic<int> deviceStatus_{0};
    std::atomic<bool> selectKeyStutus_{false};
    mutable std::mutex m_;
    std::shared_ptr<MposMainListener> listener_;
    std::shared_ptr<MyDevice> mDevice_;
};

}  // namespace zf200
