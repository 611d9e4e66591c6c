#pragma once
// The adapter of the zf200 Bluetooth reader (type 23) over the zf200 controller: it scans, connects and
// initialises the reader, reads its PSAM number, the card number and the card data (the reader takes card,
// PIN and encryption and hands back the finished string), cancels, and shows the payment outcome on the
// reader. Every controller command blocks, so each runs on a background queue and its result comes back to
// the main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"
#include "reader/manager/BTBaseManager.h"
#include "reader/zf200/MposMain.h"

class BTZF : public BTBaseManager, public zf200::MposMainListener, public ui::AlertViewDelegate {
public:
    // What the adapter uses of the controller; the application's is the controller itself, tests script one.
    class Driver {
    public:
        virtual ~Driver() = default;
        virtual void setMposMainListener(std::shared_ptr<zf200::MposMainListener> listener) = 0;
        virtual void startScanDevice() = 0;
        virtual void stopScanDevice() = 0;
        virtual int conectionDevice(const dev::BlePeripheralPtr& peripheral) = 0;
        virtual int sendNullContent(int timeOutMs) = 0;
        virtual int finishInitDevice(const std::string& terminaName, const std::string& merchId,
                                     const std::string& merchName) = 0;
        virtual std::shared_ptr<zf200::MyDevice> getDeviceInfo() = 0;
        virtual int getTextPan() = 0;
        virtual int startPos(const std::string& orderId, const std::string& transLogo, const std::string& cash,
                             int tanstype) = 0;
        virtual int cancelWaitForCard() = 0;
        // After cancelWaitForCard, when the person cancelled the read.
        virtual void dropCardInFlight() {}
        virtual int sendPayResult(bool result, const std::string& desc, const std::optional<fnd::Bytes>& filed55,
                                  int length) = 0;
        virtual void releaseDevice() = 0;
        // True when the phone's Bluetooth is switched off (a link lost then is the radio, not the reader).
        virtual bool bluetoothOff() { return false; }
    };

    static constexpr double kScanDelaySeconds = 0.5;
    static constexpr double kInitDelaySeconds = 1.0;
    static constexpr double kPsamRetrySeconds = 0.5;
    static constexpr int kPsamTries = 3;
    static constexpr int kLinkTestMs = 3000;
    static constexpr const char* kUpdatePath = "/zf200/update.html";

    static std::shared_ptr<BTZF> sharedAudioPosInstance();
    // Makes the next shared instance of this world use the driver (before the instance is first used).
    static void useDriver(std::shared_ptr<Driver> driver);
    // Enters the adapter in the facade's table for type 23.
    static void install();
    // The amount text of an order: fen as yuan with two decimals (12345 -> "123.45").
    static std::string yuan(int64_t fen);

    // --- the adapter ---
    void setListener(const std::shared_ptr<ZkPOSDelegate>& manager) override;
    void scanNewDevices() override;
    void connectBT_Peripheral(const dev::BlePeripheralPtr& peripheral) override;
    void getKsn() override;
    void getKsn_() override { getKsn(); }
    void getCardNo() override;
    void getCardData() override;
    void stopSwipe() override;
    void dropCardInFlight() override;
    void posPaySucceed(bool approved, const std::string& msg) override;

    // --- the scan screen ---
    void posDidConnect() override;
    void posConnectCancel() override;

    // --- controller callbacks ---
    void onDeviceConnected() override;
    void onDeviceDisConnected() override;
    void onFindDevice(const dev::BlePeripheralPtr& peripheral) override;
    void onQmenvError(int code, const std::string& msg) override;
    void onGetTrackData(const std::string& trackData, const std::string& bankNo) override;
    void onBackCardNo(const std::string& cardNo) override;
    void onBackCancelFLot() override;

    // The firmware alert: "确定" opens the update page.
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    // Main thread only: whether the reader has been initialised for this attachment.
    bool btConnected() const { return btConnected_; }

protected:
    void init() override;

private:
    void initialiseReader();
    void readPsam();
    void offerFirmwareUpdate();
    bool endRead(Read read);
    static bool stopAStoppedStart(const std::weak_ptr<BTZF>& self, Driver& driver, uint64_t serial);
    // Ends the read `serial` started, of this kind, when it is still the one in progress.
    bool endRead(Read read, uint64_t serial);

    std::shared_ptr<Driver> driver_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
    bool btConnected_ = false;
    std::atomic<Read> read_{Read::None};
    // Counts the card reads started (main thread): a start's late result belongs to its own read only.
    std::atomic<uint64_t> readSerial_{0};
    // The count when the phone last stopped a read: the stopped read's end is no word for a read asked since.
    std::atomic<uint64_t> stoppedSerial_{0};
    // The count when the person last cancelled a read: a card given as they did goes with that read.
    std::atomic<uint64_t> cardDroppedSerial_{0};
};
