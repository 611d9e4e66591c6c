#pragma once
// The adapter of the Corva Bluetooth reader (type 24) over the Corva Bluetooth driver: it scans for readers,
// connects one, reads its PSAM number, the card number and the card data (the reader takes the PIN), cancels,
// and turns the driver's callbacks into the base class's reports. Replies come on the driver's reply queue,
// command time-outs on main and link errors on the link thread; each is reported on the thread it came on.
#include <atomic>
#include <memory>
#include <string>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CommunicationCallBack.h"
#include "reader/corva/Transactioninfo.h"
#include "reader/manager/BTBaseManager.h"

class BTDFB : public BTBaseManager, public corva::CommunicationCallBack, public corva::DeviceSearchListener {
public:
    // What the adapter uses of the Bluetooth driver; the application's is the driver itself, tests script one.
    class Driver {
    public:
        virtual ~Driver() = default;
        virtual void setCommunication(std::weak_ptr<corva::CommunicationCallBack> listener) = 0;
        virtual void setDebug(int debug) = 0;
        virtual int searchDevices(std::shared_ptr<corva::DeviceSearchListener> listener, int timeoutMs) = 0;
        virtual void stopSearching() = 0;
        // Blocks until the link is up (0) or the attempt failed.
        virtual int openDevice(const dev::BlePeripheralPtr& device, std::weak_ptr<corva::CommunicationCallBack> cb,
                               int timeoutMs) = 0;
        virtual void closeDevice() = 0;
        virtual bool isConnected() = 0;
        virtual int Request_GetExtKsn() = 0;
        virtual int Request_GetCardNo(int timeout) = 0;
        virtual int Request_Exit() = 0;
        virtual int stat_ChipSwiper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, fnd::ByteView CtrlMode,
                                    fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time,
                                    const corva::Transactioninfo& info) = 0;
    };

    static constexpr int kSearchMs = 15000;
    static constexpr int kOpenMs = 15000;
    static constexpr int kCardNoSeconds = 60;
    static constexpr int kCardDataSeconds = 30;

    static std::shared_ptr<BTDFB> sharedAudioPosInstance();
    // Makes the next shared instance of this world use the driver (before the instance is first used).
    static void useDriver(std::shared_ptr<Driver> driver);
    // Enters the adapter in the facade's table for type 24.
    static void install();

    ~BTDFB() override;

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
    bool isConnected() const override;

    // --- the scan screen ---
    void posDidConnect() override;
    void posConnectCancel() override;

    // --- driver callbacks ---
    void dataArrive(const corva::CorvaReplyRecord* record, int status) override;
    void onWaitingForCardSwipe() override;
    void onTimeout() override;
    void onError(int code, const std::string& msg) override;
    void discoverOneDevice(const dev::BlePeripheralPtr& peripheral) override;

protected:
    void init() override;

private:
    // Ends the read if it is the one in progress; false when it is not (the report is dropped).
    bool endRead(Read read);
    // Ends the read and fails it, if it is the one in progress.
    void endAndFail(Read read, const std::string& msg);
    void reply(const corva::CorvaReplyRecord& record);
    // The reader's "waiting for the card" reply stops the driver's reply timer: the card read keeps a deadline
    // of its own from then, so a card reply lost on the way ends the read as a command time-out does.
    void armCardWait();
    // A command time-out: the open read (None when there is none) fails and the scan window opens.
    void readTimedOut(Read open);
    // Before each command the adapter sends.
    void commandOut();

    std::shared_ptr<Driver> driver_;
    // The read in progress; a report for a read that has already ended is dropped.
    std::atomic<Read> read_{Read::None};
    // Counts card reads and their waits: a deadline that is no longer the latest does nothing.
    std::atomic<uint64_t> cardWait_{0};
    // Nonzero while a read the person cancelled may still send its card: until the reader answers the exit
    // (it answers in order) or the exit's own time-out passes. The value names the cancel, so that an older
    // cancel's time-out leaves a newer one alone.
    std::atomic<uint64_t> cardInFlight_{0};
    std::atomic<uint64_t> cancels_{0};
    // The reader sent a card read's data and stays in that read until the phone ends it: the outcome, a cancel
    // or the next command.
    std::atomic<bool> cardOut_{false};
    // The exit that told the reader of the outcome is the last command out: its time-out is nobody's, as the
    // payment no longer waits for the reader.
    std::atomic<bool> endingExit_{false};
};
